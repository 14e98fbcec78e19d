// A person leaves the same rows behind whichever way he is deleted: alone
// from the employee or visitor list, or with his firm or department. Each
// way runs on a database of its own holding the same person in the same
// situation, and every table the deletes touch is compared row by row.
#include "DmFixture.h"

#include "Query.h"
#include "Transaction.h"
#include "peoplesave.h"

#include <QMap>
#include <QRegularExpression>

#include <functional>

namespace {

// What the deletes touch, each table with the columns that say what a row
// means (no generated keys, no moments of writing).
const struct {
    const char* table;
    const char* sql;
} Tables[] = {
    {"users", "select user_id, firm_id, dep_id, visitor from users order by user_id"},
    {"tokens", "select token_id, user_id, profile_id, beg_date, end_date, give_date, rem_date, one_time, blocked, flag "
               "from tokens order by token_id"},
    {"access_rights", "select token_id, reader_id, access_flag, schedule_flag, apb_flag, exec_id, ohr_flag, flag from "
                      "access_rights order by token_id, reader_id"},
    {"control_commands", "select ctrl_id, reader_code_number, command_code, command_data, flag from control_commands "
                         "order by ctrl_id, command_code, reader_code_number, command_data"},
    {"control_plan", "select ctrl_id, reader_code_number, command_code, command_data, flag from control_plan order "
                     "by ctrl_id, command_code, reader_code_number, command_data"},
    {"event_log", "select log_id, user_id, token_id from event_log order by log_id"},
    {"event_log_ohr", "select log_id, user_id, token_id from event_log_ohr order by log_id"},
    {"event_alarm", "select log_id, user_id, token_id from event_alarm order by log_id"},
    {"opers", "select oper_id, user_id from opers order by oper_id"},
    {"user_exec", "select user_exec_num, user_id from user_exec order by user_exec_num"},
    {"wt_absence", "select rec_num, user_id from wt_absence order by rec_num"},
    {"real_access_rights", "select token_id, reader_id from real_access_rights order by token_id, reader_id"},
    {"token_last", "select token_id, reader_id from token_last order by token_id"},
};

using Snapshot = QMap<QString, QStringList>;

// Rows as the failure message shows them.
std::string shown(const QStringList& rows)
{
    return rows.join(" / ").toStdString();
}

// Whom each case deletes, in which firm and department, and how alone.
struct Person {
    const char* what;
    int userId;
    int firmId;
    int depId;
    std::function<void(int)> deleteAlone;
};

struct PeopleDeletes : DmFixture {
    // A database of its own for each way of deleting.
    void attach(const TestDb& db)
    {
        dm->IBDB.disconnect();
        dm = std::make_unique<TDM>();
        DM = dm.get();
        dm->IBDB.setDatabaseName(db.path());
        dm->IBDB.setUserName("SYSDBA");
        dm->IBDB.connect();
    }

    // A person in his firm's only department, and nobody else there: deleting
    // the firm or the department with its people deletes him alone. His token
    // holds rights on controllers 7 and 8 (anti-passback and a shift schedule
    // on one), has a deferred write waiting on controller 9 that its rights no
    // longer name, a pass, a security event and an alarm in the journals, an
    // operator account bound to him, a schedule row and an absence.
    void arrange(const Person& p)
    {
        exec(HardwareAndPeople());
        const QString u = QString::number(p.userId);
        // The others of his firm and department go elsewhere.
        exec(QString("update users set firm_id=2, dep_id=11 where user_id<>%1 and (firm_id=%2 or dep_id=%3)")
                 .arg(u)
                 .arg(p.firmId)
                 .arg(p.depId));
        exec({"insert into profiles values (1, 'Офис', '', current_timestamp, 1)",
              "insert into tokens (token_id, token_code_number, token_code_mix, user_id, profile_id, beg_date, "
              "end_date, give_date, flag) values (501, '0100000000000501', '000000000000A501', " +
                  u + ", 1, '2020-01-01', '2030-01-01', '2020-01-01', 'N')",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, exec_id, "
              "ohr_flag, flag) values (70, 501, 1, 255, 'E', 3, 0, 'N')",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, exec_id, "
              "ohr_flag, flag) values (80, 501, 1, 255, 'N', 0, 0, 'N')",
              // Rights are born pending: these were written since.
              "update access_rights set flag='N' where token_id=501",
              "update tokens set flag='N' where token_id=501",
              "insert into control_plan (command_id, ctrl_id, reader_code_number, command_code, command_data, "
              "time_exec, flag) values (900, 9, 501, 7, '01 00 00 00 00 00 05 01 00 00 00 00 00 00 A5 01', "
              "'2030-01-01', 'Y')",
              "insert into real_access_rights (reader_id, token_id, access_flag, schedule_flag, ctrl_id) "
              "values (70, 501, 1, 255, 7)",
              "insert into token_last (token_id, zone_id, reader_id, enter) values (501, 0, 70, 1)",
              "insert into event_log (log_id, user_id, token_id, reader_id, ctrl_id, event_date, event_code) "
              "values (1, " + u + ", 501, 70, 7, current_timestamp, 1)",
              "insert into event_log_ohr (log_id, user_id, token_id, reader_id, ctrl_id, event_date, event_code) "
              "values (1, " + u + ", 501, 90, 9, current_timestamp, 1)",
              "insert into event_alarm (log_id, event_date, event_code, user_id, token_id) "
              "values (1, current_timestamp, 21, " + u + ", 501)",
              "insert into opers (oper_id, oper_name, login, prof_id, user_id) values (5, 'Он', 'he', 1, " + u + ")",
              "insert into user_exec (user_exec_num, user_id, exec_id) values (1, " + u + ", 0)",
              "insert into wt_absence (rec_num, user_id, cause) values (1, " + u + ", 'H')"});
    }

    QStringList rows(const QString& sql)
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql(sql);
        q.open();
        QStringList out;
        for (; !q.eof(); q.next()) {
            QStringList row;
            for (int i = 0; i < q.columnCount(); ++i)
                row << (q.value(i).isNull() ? QStringLiteral("null") : q.value(i).toString());
            out << row.join('|');
        }
        return out;
    }

    Snapshot afterDelete(const Person& p, const std::function<void()>& del)
    {
        TestDb db;
        attach(db);
        arrange(p);
        del();
        EXPECT_FALSE(dm->trWrite.isActive()) << "the delete commits its own work";
        Snapshot s;
        for (const auto& t : Tables)
            s[t.table] = rows(t.sql);
        attach(file);
        return s;
    }
};

const Person People[] = {
    {"employee", 101, 1, 10, [](int id) { DeleteUser(id); }},
    {"visitor", 105, 3, 12, [](int id) { DeleteVisitor(id); }},
};

TEST_F(PeopleDeletes, APersonLeavesTheSameRowsAloneOrWithHisFirmOrDepartment)
{
    for (const Person& p : People) {
        SCOPED_TRACE(p.what);
        const Snapshot alone = afterDelete(p, [&] { p.deleteAlone(p.userId); });

        // Withdrawn: the token stays free, without holder, profile or dates,
        // its rights zeroed and pending, taken out of both controllers, no
        // deferred write left to put it back; the journals keep the token
        // under nobody; nothing else names him.
        const QStringList token = alone["tokens"].filter(QRegularExpression("^501\\|"));
        ASSERT_EQ(token.size(), 1);
        EXPECT_TRUE(token[0].startsWith("501|0|0|null|null|null|null|")) << token[0].toStdString();
        EXPECT_EQ(shown(alone["access_rights"]), "501|70|0|0|N|0|0|Y / 501|80|0|0|N|0|0|Y");
        EXPECT_EQ(shown(alone["control_plan"]), "");
        QStringList removals;
        for (const QString& c : alone["control_commands"])
            if (c.section('|', 2, 2) == "32")
                removals << c.section('|', 0, 1);
        EXPECT_EQ(shown(removals), "7|501 / 8|501");
        for (const char* journal : {"event_log", "event_log_ohr", "event_alarm"})
            EXPECT_EQ(shown(alone[journal]), "1|0|501") << journal;
        EXPECT_EQ(shown(alone["opers"].filter(QRegularExpression("^5\\|"))), "5|0");
        EXPECT_EQ(shown(alone["user_exec"]), "");
        EXPECT_EQ(shown(alone["wt_absence"]), "");

        const struct {
            const char* way;
            std::function<void()> run;
        } ways[] = {
            {"with his firm", [&] { DeleteFirm(p.firmId, true); }},
            {"with his department", [&] { DeleteDepartment(p.depId, true); }},
        };
        for (const auto& w : ways) {
            SCOPED_TRACE(w.way);
            const Snapshot with = afterDelete(p, w.run);
            for (const auto& t : Tables)
                EXPECT_EQ(shown(with[t.table]), shown(alone[t.table])) << t.table;
        }
    }
}

} // namespace
