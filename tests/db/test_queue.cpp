// The command queue procedures, and what every procedure does with ids that
// do not exist.
#include "DbFixture.h"

#include <QDateTime>

namespace {

struct Queue : DbFixture {
    void SetUp() override
    {
        addLine(3, "10.0.0.7");
        addController(5, 3, 1);
        addReader(5, 0);
        addToken(100, "0000000012345601");
        exec("insert into workmask (exec_id, mask_count, name) values (2, 1, 'Сутки')");
    }
};

} // namespace

TEST_F(Queue, AnImmediateCommandNamesItsLineAndHost)
{
    struct Case {
        int code, target;
        const char* macro;
        int line;
        const char* host;
    };
    const Case cases[] = {
        {12, 5, "N", 3, "10.0.0.7"},  // a controller's command
        {100, 3, "N", 3, "10.0.0.7"}, // for 100 and 603 the target is the line
        {603, 3, "N", 3, "10.0.0.7"},
        {34, 0, "Y", 0, ""},          // composite: named 'Y' in commands
        {8, 0, "N", 0, ""},           // every controller
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The fixed arguments are distinctive so that swapped columns show up: channel 1, data '01
        // 02', session 77, operator 1. Each is compared with its column below.
        const int id = value("select command_id from pr_add_control_command(:ctrl, 1, :code, '01 02', 77, 1)",
                             P({{"ctrl", c.target}, {"code", c.code}}))
                           .toInt();
        // Found by the returned id, because rows of earlier cases stay in the queue while the loop
        // runs.
        const Rows r = rows("select * from control_commands where command_id = :id", P({{"id", id}}));
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].value("ctrl_id").toInt(), c.target);
        EXPECT_EQ(r[0].value("reader_code_number").toInt(), 1);
        EXPECT_EQ(r[0].value("command_code").toInt(), c.code);
        EXPECT_EQ(r[0].value("command_data").toString(), "01 02");
        EXPECT_EQ(r[0].value("m_command").toString(), c.macro);
        // A new command carries flag 'Y' and, as checked below, a null response_data.
        EXPECT_EQ(r[0].value("flag").toString(), "Y");
        EXPECT_EQ(r[0].value("session_id").toInt(), 77);
        EXPECT_EQ(r[0].value("oper_id").toInt(), 1);
        EXPECT_EQ(r[0].value("client_id").toInt(), c.line);
        EXPECT_EQ(r[0].value("client_ip").toString(), c.host);
        EXPECT_TRUE(r[0].value("response_data").isNull());
    }
}

// Changes m_command in the commands table and looks at the mark on a command queued afterwards.
// Code 35 is turned on, 34 is turned off, and 12 is left alone as the control.
TEST_F(Queue, TheCompositeMarkIsReadFromTheCommandNames)
{
    // Making a code composite in the command names is enough.
    auto queuedMark = [&](int code) {
        const QVariant id = value("select command_id from pr_add_control_command(0, 0, :code, '', 0, 0)",
                                  P({{"code", code}}));
        return value("select m_command from control_commands where command_id = :id", P({{"id", id}})).toString();
    };
    exec("update commands set m_command = 'Y' where command_num = 35");
    EXPECT_EQ(queuedMark(35), "Y");
    exec("update commands set m_command = 'N' where command_num = 34");
    EXPECT_EQ(queuedMark(34), "N") << "the command names decide, not a leftover in m_commands";
    EXPECT_EQ(queuedMark(12), "N");
}

// The call asks for a repeating command with a period of 1.5; the fraction would be lost if the
// period were stored as a whole number. The host must come from the line of controller 5, as in
// the immediate queue.
TEST_F(Queue, ADeferredCommandKeepsItsTimeAndPeriod)
{
    const QDateTime at(QDate(2031, 5, 4), QTime(6, 30));
    const int id = value("select command_id from pr_add_control_plan(5, 0, :at, 12, '', 77, 1, 'Y', 1.5)",
                         P({{"at", at}}))
                       .toInt();
    const Rows r = rows("select * from control_plan where command_id = :id", P({{"id", id}}));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].value("time_exec").toDateTime(), at);
    EXPECT_EQ(r[0].value("repeat_flag").toString(), "Y");
    EXPECT_DOUBLE_EQ(r[0].value("delta_time").toDouble(), 1.5);
    EXPECT_EQ(r[0].value("client_ip").toString(), "10.0.0.7");
    EXPECT_EQ(r[0].value("flag").toString(), "Y");
    // A command that does not repeat is accepted with period 0, whereas 'Y' with period 0 is among
    // the refused calls of the next test. The comparison shows the later id to be the larger.
    EXPECT_GT(value("select command_id from pr_add_control_plan(5, 0, :at, 12, '', 77, 1, 'N', 0)",
                    P({{"at", at}}))
                  .toInt(),
              id)
        << "ids come from the same generator as the immediate queue";
}

// Makes each call with one bad argument and checks the message as well as the refusal, so that a
// call rejected for another reason does not pass.
TEST_F(Queue, ProceduresRefuseIdsThatDoNotExistAndWriteNothing)
{
    struct Case {
        const char* sql;
        const char* message;
    };
    // 999 exists neither as controller, line nor token, while 5 and schedule 2 do. The same 999 is
    // reported as a missing controller for code 12 but as a missing line for code 100, since the
    // code decides what the target means.
    const Case cases[] = {
        {"select command_id from pr_add_control_command(999, 0, 12, '', 0, 0)", "Контроллер 999 не найден"},
        {"select command_id from pr_add_control_command(999, 0, 100, '', 0, 0)", "Линия связи 999 не найдена"},
        {"select command_id from pr_add_control_command(5, 0, null, '', 0, 0)", "Не указан код команды"},
        {"select command_id from pr_add_control_plan(999, 0, '2031-01-01 00:00:00', 12, '', 0, 0, 'N', 0)",
         "Контроллер 999 не найден"},
        {"select command_id from pr_add_control_plan(5, 0, '2031-01-01 00:00:00', 12, '', 0, 0, 'Y', 0)",
         "не указан период"},
        {"select command_id from pr_add_control_plan(5, 0, null, 12, '', 0, 0, 'N', 0)", "Не указано время"},
        {"execute procedure put_token_commands(999)", "Жетон 999 не найден"},
        {"execute procedure put_token_commands_ctrl(999)", "Контроллер 999 не найден"},
        {"execute procedure put_invis_rights(999)", "Жетон 999 не найден"},
        {"execute procedure pr_writectrlparams(999)", "Контроллер 999 не найден"},
        {"execute procedure pr_writeleds(999)", "Контроллер 999 не найден"},
        {"execute procedure pr_write_sched(999)", "Контроллер 999 не найден"},
        {"execute procedure pr_write_exec(999, 2)", "Контроллер 999 не найден"},
        {"execute procedure pr_write_exec(5, 99)", "Сменный график 99 не найден"},
        {"execute procedure pr_write_event('2012-03-26 10:00:00', '', 1, 999, 0)", "Контроллер 999 не найден"},
        {"execute procedure pr_write_event('2012-03-26 10:00:00', '', 9999, 5, 0)", "Неизвестный код события 9999"},
        {"execute procedure pr_write_event(null, '', 1, 5, 0)", "Не указано время события"},
    };
    // Joins three row counts into one string such as "0/0/0", so a single comparison covers both
    // queues and the journal. rdb$database holds one row, which makes the select return one value.
    const QString tally = "select (select count(*) from control_commands) || '/' || "
                          "(select count(*) from control_plan) || '/' || (select count(*) from event_log) "
                          "from rdb$database";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // Taken anew for each case, so a call that was wrongly accepted does not make the
        // following cases fail as well.
        const QString before = value(tally).toString();
        try {
            // A selectable procedure runs when its first row is fetched.
            if (QString(c.sql).startsWith("select"))
                value(c.sql);
            else
                exec(c.sql);
            // Reached when nothing was thrown. ADD_FAILURE records the failure and carries on, so
            // the tally is still compared.
            ADD_FAILURE() << "accepted";
        } catch (const dbkit::DbError& e) {
            // Looks for the text inside the message, since the database may surround an
            // exception's text with its own lines.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message), Qt::CaseInsensitive))
                << e.message().toStdString();
        }
        EXPECT_EQ(value(tally).toString(), before) << "a refused call leaves no row behind";
    }
}

// The counterpart of the refusals above: id 0 is a legal "nothing" for these procedures, and so
// are schedules 0 and 255, whereas 99 is refused. del_token also accepts the unknown token 999,
// unlike put_token_commands.
TEST_F(Queue, PlaceholderIdsAreAcceptedAndDoNothing)
{
    const char* calls[] = {
        "execute procedure put_token_commands(0)",
        "execute procedure put_token_commands_ctrl(0)",
        "execute procedure put_invis_rights(0)",
        "execute procedure del_token(0, '2000-01-01 00:00:00', 1)",
        "execute procedure del_token(999, '2000-01-01 00:00:00', 1)",
        "execute procedure pr_writectrlparams(0)",
        "execute procedure pr_writeleds(0)",
        "execute procedure pr_write_sched(0)",
        "execute procedure pr_write_exec(0, 2)",
        "execute procedure pr_write_exec(5, 0)",
        "execute procedure pr_write_exec(5, 255)",
    };
    for (const char* sql : calls) {
        SCOPED_TRACE(sql);
        EXPECT_NO_THROW(exec(sql));
        // Compared with 0 and not with an earlier count, so the rows added in SetUp must not queue
        // anything themselves. Checking after each call names the one that wrote a row.
        EXPECT_EQ(count("select count(*) from control_commands"), 0);
        EXPECT_EQ(count("select count(*) from control_plan"), 0);
    }
    // Procedures that return rows answer an unknown id or code with an empty set and no exception;
    // count(*) forces them to run to the end.
    EXPECT_EQ(count("select count(*) from pr_get_schedules(999)"), 0);
    EXPECT_EQ(count("select count(*) from pr_get_access_rights('FFFFFFFFFFFFFFFF', 'A', 1)"), 0);
    EXPECT_EQ(count("select count(*) from pr_get_access_profiles(999, 'A', 1)"), 0);
    EXPECT_EQ(count("select count(*) from pr_get_access_rights_func_h(999, current_timestamp)"), 0);
}
