// The stand-in as the workstation meets it: a separate orvex-devpoll process
// on the same database file, commands queued and answered through the
// database, and the database's events arriving in an EventAlerter.
#include "FbServer.h"
#include "StandIn.h"
#include "StopProcess.h"
#include "Peer.h"
#include "TestDb.h"
#include "Wait.h"

#include "protocol.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace dbkit;

namespace {

const QString kHost = "devpoll-test";
const QString kToken = "0100000000000001"; // rights on controller 1, channel 0
// No row of tokens has this code, so a pass with it is an unknown token and its event is recorded
// with user 0.
const QString kStranger = "0100000000000009";

// Records every event it is told about.
struct Listener {
    EventAlerter alerter;
    // Names in order of arrival, kept for the Listener's whole life. waitFor() therefore succeeds
    // at once for a name that has already come, and cannot tell a second arrival from the first.
    QStringList seen;
    Listener(Database& db, const QStringList& names) : alerter(db)
    {
        // The slot is connected before the events are registered, so the first alert already finds
        // it. The lambda keeps this, so the Listener must stay where it was built.
        alerter.setEvents(names);
        QObject::connect(&alerter, &EventAlerter::eventAlert, [this](const QString& n, int) { seen << n; });
        alerter.registerEvents();
    }
    bool waitFor(const QString& name)
    {
        return waitForStandIn([&] { return seen.contains(name); });
    }
};

// Each test gets its own database, its own connection and its own process. A test writes rows
// through db, the process answers them in the same file, and the test polls with value() until the
// answer shows. file is declared before db because db is opened from it, and so it also outlives
// db when the fixture is destroyed.
struct Devpoll : ::testing::Test {
    TestDb file;
    std::unique_ptr<Database> db = file.connect();
    QProcess proc;

    // Does not start the process, so a test can still add the rows that must be there when it
    // comes up. Token 70 belongs to user 7 and gets no rights here; a test that needs them calls
    // grantRights() or inserts them itself. Rows that others refer to come first: lines, then
    // controllers, then their readers.
    void SetUp() override
    {
        // One line of this host with a universal controller (1: two channels,
        // address 1), a security controller (2: loops 1..3, the first two in
        // section 1 of sector 1) and an access controller at address 5 (3);
        // a second line of another host with controller 4.
        for (const char* sql : {
                 "insert into clients (client_id, client_name, client_ip, com_number, build_id) "
                 "values (1, 'Линия 1', 'devpoll-test', 5, 0)",
                 "insert into clients (client_id, client_name, client_ip, com_number, build_id) "
                 "values (2, 'Линия 2', 'elsewhere', 6, 0)",
                 "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
                 "values (1, 1, 0, 1, 'Вход', 1, 0, 4097)",
                 "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num, ohr) "
                 "values (2, 1, 0, 0, 'Охрана', 3, 2, 4098, 'Y')",
                 "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
                 "values (3, 1, 0, 5, 'Склад', 1, 1, 4099)",
                 "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
                 "values (4, 2, 0, 1, 'Чужой', 1, 1, 4100)",
                 "insert into readers (reader_id, ctrl_id, description, reader_code_number, opening_time) "
                 "values (10, 1, 'вход', 0, 1)",
                 "insert into readers (reader_id, ctrl_id, description, reader_code_number, opening_time) "
                 "values (11, 1, 'выход', 1, 1)",
                 "insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                 "values (20, 2, 'Считыватель', 0)",
                 "insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                 "values (30, 3, 'вход', 0)",
                 "insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                 "values (40, 4, 'вход', 0)",
                 "insert into tsections (tsection_id, tsection_name) values (1, 'Корпус')",
                 "insert into sections (section_id, section_name, num, tsection_id) values (1, 'Склад', 1, 1)",
                 "insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, shl_type, section_id) "
                 "values (201, 2, 'шлейф1', 1, 1, 1)",
                 "insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, shl_type, section_id) "
                 "values (202, 2, 'шлейф2', 2, 1, 1)",
                 "insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, shl_type, section_id) "
                 "values (203, 2, 'шлейф3', 3, 1, 0)",
                 "insert into users (user_id, user_fam, user_name) values (7, 'Иванов', 'Иван')",
                 "insert into tokens (token_id, token_code_number, token_code_mix, user_id) "
                 "values (70, '0100000000000001', '0000000000000A01', 7)",
             })
            db->executeImmediate(sql);
    }

    void TearDown() override
    {
        // Read before the process is stopped, so the printed log ends with what it had said up to
        // then, without the messages of its shutdown.
        if (HasFailure())
            std::fprintf(stderr, "orvex-devpoll's log:\n%s\n", qPrintable(logged()));
        // Done here rather than left to the destructors, so that the process is off the database
        // before db and file go away.
        StopProcess(proc);
    }

    // Rights of token 70 on controller 1, channel 0 only.
    void grantRights(const QString& flag)
    {
        // With 'Y' the rights are still to be sent to the controller. With 'N' they count as
        // written, which gives the controller a memory that already holds the token when the
        // process starts. Any flag but 'Y' is set by a second statement, after the insert.
        db->executeImmediate("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) "
                             "values (10, 70, 1, 255, 'Y')");
        if (flag != "Y")
            db->executeImmediate("update access_rights set flag = " + Sql::quote(flag) + " where token_id = 70");
    }

    // The whole log so far. Reading the process's error output empties it, so each piece can be
    // had once; collecting the pieces here lets a test search or count over the entire run,
    // however often it looks.
    QString log;

    // What the stand-in logged so far.
    QString logged()
    {
        log += QString::fromUtf8(proc.readAllStandardError());
        return log;
    }

    void start(const QStringList& extra = {})
    {
        proc.start(DEVPOLL_PROGRAM, QStringList{"--db", file.path(), "--host", kHost, "--poll-ms", "200"} + extra);
        ASSERT_TRUE(proc.waitForStarted(StandInWaitMs));
        ASSERT_TRUE(waitForStandIn(
            [&] { return value("select status from state_cl where client_id = 1").toInt() == 1; }))
            << "the line never came online: " << logged().toStdString();
    }

    // Each call has a transaction of its own that ends on return. Polling with it shows what the
    // process has committed meanwhile, and the test holds no transaction open between two looks.
    QVariant value(const QString& sql, const Params& params = {})
    {
        Transaction tr(*db, Transaction::ReadCommittedRead);
        return selectValue(*db, tr, sql, params);
    }

    // The values are bound by name because the orders differ: this function takes code, ctrl, rcn,
    // while pr_add_control_command takes ctrl, rcn, code. The names must match those in the SQL of
    // queue() and queueMany().
    static Params commandParams(int code, int ctrl, int rcn, const QString& data)
    {
        Params p;
        p.set("ctrl", ctrl);
        p.set("rcn", rcn);
        p.set("code", code);
        p.set("data", data);
        return p;
    }

    // Queues like the workstation's AddControlCommand + NotifyCommandServer.
    qint64 queue(int code, int ctrl, int rcn, const QString& data)
    {
        // The new row and the call of skd_command share one commit, so whatever the procedure
        // announces takes effect together with the row. Announced from an earlier transaction, the
        // process could look before there is anything to find.
        Transaction tr(*db, Transaction::ReadCommittedWrite);
        const Params p = commandParams(code, ctrl, rcn, data);
        const qint64 id = selectValue(*db, tr,
                                      "select command_id from pr_add_control_command(:ctrl, :rcn, :code, :data, 0, 0)", p)
                              .toLongLong();
        execSql(*db, tr, "execute procedure skd_command");
        tr.commit();
        return id;
    }

    // Several commands in one save, as a window that sends to a group does.
    std::vector<qint64> queueMany(int n, int code, int ctrl, int rcn, const QString& data)
    {
        // One commit makes all n rows visible at the same moment, so the process can take them as
        // one batch. The tests that hold or cancel rows behind a slow command depend on this. The
        // ids come back in the order the rows were queued.
        Transaction tr(*db, Transaction::ReadCommittedWrite);
        const Params p = commandParams(code, ctrl, rcn, data);
        std::vector<qint64> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back(selectValue(*db, tr,
                                      "select command_id from pr_add_control_command(:ctrl, :rcn, :code, :data, 0, 0)",
                                      p)
                              .toLongLong());
        execSql(*db, tr, "execute procedure skd_command");
        tr.commit();
        return ids;
    }

    // Times the lock of a channel was opened, as its events record it.
    int openings(int reader)
    {
        // Takes a reader_id, not a channel number: 10 is channel 0 of controller 1 and 11 is its
        // channel 1.
        Params p;
        p.set("reader", reader);
        return value("select count(*) from event_log where reader_id = :reader and event_code = 36", p).toInt();
    }

    // The flag tells how far a command is: 'Y' waits to be run, 'T' is held, 'X' is done, 'F'
    // failed, and 'E' answers an address that is already taken.
    QString flagOf(qint64 id)
    {
        Params p;
        p.set("id", id);
        return value("select flag from control_commands where command_id = :id", p).toString();
    }

    // "0" for a command that was done, a code such as "03" or the word "timeout" for one that
    // failed, and empty while there is no answer.
    QString answerOf(qint64 id)
    {
        Params p;
        p.set("id", id);
        return value("select response_data from control_commands where command_id = :id", p).toString();
    }

    // Waits until the command leaves 'Y' and returns its flag.
    QString await(qint64 id)
    {
        // The result of the wait is not checked here. When time runs out the function returns "Y",
        // and the caller's comparison reports it. Any other flag ends the wait, 'T' included.
        waitForStandIn([&] { return flagOf(id) != "Y"; });
        return flagOf(id);
    }

    // Every scenario gets a file name of its own. The file is closed when f goes out of scope on
    // return, so the text is on disk before a process is started with the path.
    QString writeScenario(const QString& text)
    {
        const QString path = testTempDir() + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".txt";
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return path;
    }
};

} // namespace

TEST_F(Devpoll, QueuedOpenLockIsDoneAndAnnounced)
{
    start();
    // Registered after start(), because coming online announces ctrl1 too. A Listener made earlier
    // could take that for the change of the lock.
    Listener events(*db, {"command_executed", "ctrl1"});
    const qint64 id = queue(devpoll::cmdOpenLock, 1, 0, "");
    EXPECT_EQ(await(id), "X");
    EXPECT_EQ(answerOf(id), "0");
    Params p;
    p.set("id", id);
    EXPECT_FALSE(value("select response_time from control_commands where command_id = :id", p).isNull());
    EXPECT_TRUE(events.waitFor("command_executed"));
    EXPECT_TRUE(events.waitFor("ctrl1")) << "the lock's state changed";
    // The opened lock is a state change and an event of its own.
    EXPECT_EQ(value("select count(*) from event_log where ctrl_id = 1 and reader_id = 10 and event_code = 36").toInt(), 1);
    EXPECT_TRUE(waitForStandIn(
        [&] { return value("select lock_state from state_r where reader_id = 10").toInt() == 0; }))
        << "the lock closes again after its opening time";
}

TEST_F(Devpoll, HeldRowStaysUntilReleased)
{
    start();
    qint64 held;
    {
        // The row is queued and set to 'T' in one transaction, so the process cannot see it as 'Y'
        // and run it before it is held.
        Transaction tr(*db, Transaction::ReadCommittedWrite);
        held = selectValue(*db, tr, "select command_id from pr_add_control_command(3, 0, 13, '', 0, 0)").toLongLong();
        execSql(*db, tr, "update control_commands set flag = 'T' where ctrl_id = 3 and flag = 'Y'");
        execSql(*db, tr, "execute procedure skd_command");
        tr.commit();
    }
    // Queued behind the held row and for the same controller. Its answer shows that the process
    // passed the held row by instead of waiting for it.
    const qint64 later = queue(devpoll::cmdOpenLock, 3, 0, "");
    EXPECT_EQ(await(later), "X") << "a held row does not stop the queue";
    EXPECT_EQ(flagOf(held), "T");
    EXPECT_TRUE(answerOf(held).isEmpty());

    // skd_command is not called this time, so the row is found by the regular poll and not by a
    // notice.
    db->executeImmediate("update control_commands set flag = 'Y' where ctrl_id = 3 and flag = 'T'");
    EXPECT_EQ(await(held), "X") << "released, it runs at the next poll";
}

TEST_F(Devpoll, RowsHeldOrCancelledWhileTheLineWaitsAreNotRun)
{
    // Each opening takes the line a second, so the rows behind the first one
    // are still in the stand-in's batch when the operator holds or cancels
    // them.
    start({"--answer", "code=12:slow=1000"});
    // ids[0] is to run, ids[1] to ids[3] will be held, and ids[4] and ids[5] will be deleted.
    const std::vector<qint64> ids = queueMany(6, devpoll::cmdOpenLock, 1, 0, "");
    // The first answer is the sign that the batch is being worked through. The slow answers leave
    // time to change the other rows before they are run.
    ASSERT_EQ(await(ids[0]), "X");
    {
        Transaction tr(*db, Transaction::ReadCommittedWrite);
        // All five changes are committed together, so the process cannot meet a state where some
        // rows are changed and others still wait. Indexes 1 to 3 become 'T'; 4 and 5 are deleted.
        for (size_t i = 1; i < ids.size(); ++i) {
            Params p;
            p.set("id", ids[i]);
            execSql(*db, tr,
                    i <= 3 ? "update control_commands set flag = 'T' where command_id = :id"
                           : "delete from control_commands where command_id = :id",
                    p);
        }
        tr.commit();
    }
    // Rows are taken in order: once a later command is answered, the held
    // and cancelled ones have had their turn.
    EXPECT_EQ(await(queue(devpoll::cmdBlockLock, 3, 0, "")), "X");
    EXPECT_EQ(openings(10), 1) << "only the first door opening";
    for (size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(flagOf(ids[i]), "T") << i;
        EXPECT_TRUE(answerOf(ids[i]).isEmpty()) << i;
    }
    // Six rows were queued and two deleted, which leaves 4. The blocking command has another code
    // and is not counted.
    EXPECT_EQ(value("select count(*) from control_commands where command_code = 12").toInt(), 4);
    EXPECT_TRUE(logged().contains("no longer waiting; skipped"));

    // Released, each opens the door once.
    db->executeImmediate("update control_commands set flag = 'Y' where flag = 'T'");
    for (size_t i = 1; i <= 3; ++i)
        EXPECT_EQ(await(ids[i]), "X") << i;
    // One opening from the start of the test and one for each of the three released rows: 1 + 3 =
    // 4. A row that ran twice would make it more.
    EXPECT_EQ(openings(10), 4);
}

TEST_F(Devpoll, DeferredRowsMovedOrCancelledWhileTheLineWaitsAreNotRun)
{
    start({"--answer", "code=12:slow=1000"});
    std::vector<qint64> ids;
    {
        Transaction tr(*db, Transaction::ReadCommittedWrite);
        Params p;
        // A time one second in the past makes all three rows due at once, so the process can pick
        // them up together.
        p.set("due", QDateTime::currentDateTime().addSecs(-1));
        for (int i = 0; i < 3; ++i)
            ids.push_back(selectValue(*db, tr,
                                      "select command_id from pr_add_control_plan(1, 0, :due, 12, '', 0, 0, 'N', 0)",
                                      p)
                              .toLongLong());
        tr.commit();
    }
    // Deferred commands live in control_plan with ids of their own, so flagOf() and await(), which
    // read control_commands, cannot be used for them.
    const auto planFlag = [&](qint64 id) {
        Params p;
        p.set("id", id);
        return value("select flag from control_plan where command_id = :id", p).toString();
    };
    // As soon as the first row is done the other two are changed, while the slow answer still
    // keeps the line busy: one is moved an hour ahead, the other deleted.
    ASSERT_TRUE(waitForStandIn([&] { return planFlag(ids[0]) == "X"; }));
    {
        Transaction tr(*db, Transaction::ReadCommittedWrite);
        Params p;
        p.set("id", ids[1]);
        p.set("later", QDateTime::currentDateTime().addSecs(3600));
        execSql(*db, tr, "update control_plan set time_exec = :later where command_id = :id", p);
        Params q;
        q.set("id", ids[2]);
        execSql(*db, tr, "delete from control_plan where command_id = :id", q);
        tr.commit();
    }
    // An ordinary command serves as a marker: once it is answered, the deferred rows taken before
    // it have had their turn, and the count of openings can be trusted to be final.
    EXPECT_EQ(await(queue(devpoll::cmdBlockLock, 3, 0, "")), "X");
    EXPECT_EQ(openings(10), 1);
    Params p;
    p.set("id", ids[1]);
    EXPECT_EQ(planFlag(ids[1]), "Y") << "moved to later: waits for its new time";
    EXPECT_TRUE(value("select response_time from control_plan where command_id = :id", p).isNull());
}

TEST_F(Devpoll, ALockedStateRowIsRetriedNotFailed)
{
    start();
    // A workstation in the middle of a save that touches the channel's live
    // state: the stand-in cannot write the opened lock until it is done.
    Transaction hold(*db, Transaction::ReadCommittedWrite);
    // The update stays uncommitted and so keeps the row of reader 10 locked. The process has to
    // write that same row to record the opened lock.
    execSql(*db, hold, "update state_r set date_record = current_timestamp where reader_id = 10");
    const qint64 id = queue(devpoll::cmdOpenLock, 1, 0, "");
    // Two messages are needed: the first shows that the attempt met the lock, the second that it
    // was made again.
    ASSERT_TRUE(waitForStandIn([&] { return logged().count("locked by another transaction") >= 2; }))
        << "tried again while the row is held";
    // Still 'Y' while the row is locked: a lock held by somebody else is not an answer of the
    // controller and must not turn the command into 'F'.
    EXPECT_EQ(flagOf(id), "Y");
    hold.commit();

    EXPECT_EQ(await(id), "X");
    EXPECT_EQ(answerOf(id), "0");
    // Each attempt writes its event along with the state, so a failed one has to be undone whole.
    // If it were not, the two or more failed attempts would be counted here as openings.
    EXPECT_EQ(openings(10), 1) << "the attempts that failed left no event behind";
}

TEST_F(Devpoll, ARowRewrittenMeanwhileRunsWithWhatWasSaved)
{
    // The line is busy with a slow command on controller 3 while free
    // passage on channel 1 is queued and then rewritten to "off" by a save
    // that is still open when the stand-in reaches the row.
    start({"--answer", "ctrl=3:slow=1000"});
    // Takes the line for a second. That time lets the update below lock the second command's row
    // before the process reaches it.
    const qint64 busy = queue(devpoll::cmdBlockLock, 3, 0, "");
    const qint64 id = queue(devpoll::cmdFreePass, 1, 0, "01");
    Transaction hold(*db, Transaction::ReadCommittedWrite);
    Params p;
    p.set("id", id);
    // Data "01" turns free passage on and "00" turns it off. The process may have read "01"
    // already, but the row now belongs to an open transaction that says "00".
    execSql(*db, hold, "update control_commands set command_data = '00' where command_id = :id", p);
    // The message proves that the process reached the row while the change was uncommitted.
    // Committing sooner would not test the case.
    ASSERT_TRUE(waitForStandIn([&] { return logged().contains("locked by another transaction"); }));
    EXPECT_EQ(await(busy), "X");
    hold.commit();

    EXPECT_EQ(await(id), "X");
    // Code 38 records free passage off and code 37 on. One 38 and no 37 means the row was read
    // again after the lock was gone, and the data taken earlier was dropped.
    EXPECT_EQ(value("select count(*) from event_log where reader_id = 10 and event_code = 38").toInt(), 1)
        << "free passage off, as saved";
    EXPECT_EQ(value("select count(*) from event_log where reader_id = 10 and event_code = 37").toInt(), 0);
}

TEST_F(Devpoll, TokenWrittenByPutTokenCommandsLeavesY)
{
    // Flag 'Y' marks the rights as not yet written, which gives put_token_commands something to
    // send.
    grantRights("Y");
    start();
    Listener events(*db, {"token_writed"});
    {
        Transaction tr(*db, Transaction::ReadCommittedWrite);
        execSql(*db, tr, "execute procedure put_token_commands(70)");
        execSql(*db, tr, "execute procedure skd_command");
        tr.commit();
    }
    EXPECT_EQ(value("select count(*) from control_commands where command_code = 7 and ctrl_id = 1").toInt(), 1);
    // The token's flag leaves 'Y' when its write command has been answered. Both the token and its
    // rights must then read 'N', the same mark the other tests use for rights the controller
    // holds.
    EXPECT_TRUE(waitForStandIn([&] { return value("select flag from tokens where token_id = 70").toString() != "Y"; }));
    EXPECT_EQ(value("select flag from tokens where token_id = 70").toString(), "N");
    EXPECT_EQ(value("select flag from access_rights where token_id = 70").toString(), "N");
    EXPECT_TRUE(events.waitFor("token_writed"));

    // What was written is what the controller reports back (command 29).
    const qint64 read = queue(devpoll::cmdReadTokens, 1, 0, "1");
    EXPECT_EQ(await(read), "X");
    // The report has a row for each channel. Reader 10 shows what grantRights() gave, access 1 and
    // schedule 255; reader 11 was given nothing and reports access 0.
    EXPECT_EQ(value("select access_flag from real_access_rights where reader_id = 10 and token_id = 70").toInt(), 1);
    EXPECT_EQ(value("select schedule_flag from real_access_rights where reader_id = 10 and token_id = 70").toInt(), 255);
    EXPECT_EQ(value("select access_flag from real_access_rights where reader_id = 11 and token_id = 70").toInt(), 0);

    // A memory cleared with the guard holds nothing any more; a wrong guard
    // is refused and clears nothing.
    const qint64 wrong = queue(devpoll::cmdClearMemory, 1, 0, "00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(await(wrong), "F");
    EXPECT_EQ(answerOf(wrong), "03");
    // The table keeps the rows of earlier reports, so it is emptied before each new reading. Two
    // rows afterwards, one for each channel, can come from the controller's memory alone and show
    // that the wrong guard cleared nothing.
    db->executeImmediate("delete from real_access_rights");
    EXPECT_EQ(await(queue(devpoll::cmdReadTokens, 1, 0, "1")), "X");
    EXPECT_EQ(value("select count(*) from real_access_rights").toInt(), 2);
    EXPECT_EQ(await(queue(devpoll::cmdClearMemory, 1, 0, kClearMemoryGuard)), "X");
    // Emptied again for the same reason: without this the two rows of the last reading would
    // remain and hide that the memory is now clear.
    db->executeImmediate("delete from real_access_rights");
    EXPECT_EQ(await(queue(devpoll::cmdReadTokens, 1, 0, "1")), "X");
    EXPECT_EQ(value("select count(*) from real_access_rights").toInt(), 0);
}

TEST_F(Devpoll, DeferredRunsWhenDueAndPeriodicRunsAgain)
{
    start();
    const QDateTime now = QDateTime::currentDateTime();
    qint64 once, periodic, later;
    {
        Transaction tr(*db, Transaction::ReadCommittedWrite);
        Params p;
        // One second in the past, so the single and the periodic command are both due at the first
        // look.
        p.set("due", now.addSecs(-1));
        once = selectValue(*db, tr,
                           "select command_id from pr_add_control_plan(1, 0, :due, 12, '', 0, 0, 'N', 0)", p)
                   .toLongLong();
        // The last two arguments make the command periodic with a period in minutes: 0.02 * 60 =
        // 1.2 seconds. The single commands pass 'N' and 0.
        periodic = selectValue(*db, tr,
                               "select command_id from pr_add_control_plan(1, 1, :due, 23, '01', 0, 0, 'Y', 0.02)", p)
                       .toLongLong();
        p.set("due", now.addSecs(3600));
        later = selectValue(*db, tr,
                            "select command_id from pr_add_control_plan(1, 0, :due, 13, '', 0, 0, 'N', 0)", p)
                    .toLongLong();
        tr.commit();
    }
    Params p;
    p.set("id", once);
    EXPECT_TRUE(waitForStandIn(
        [&] { return value("select flag from control_plan where command_id = :id", p).toString() != "Y"; }));
    EXPECT_EQ(value("select flag from control_plan where command_id = :id", p).toString(), "X");
    EXPECT_EQ(value("select response_data from control_plan where command_id = :id", p).toString(), "0");

    p.set("id", periodic);
    EXPECT_TRUE(waitForStandIn(
        [&] { return !value("select response_time from control_plan where command_id = :id", p).isNull(); }));
    // The first time of answer is kept, and the wait below is for a later one. A second run has no
    // other mark, because a periodic command keeps its flag.
    const QDateTime first = value("select response_time from control_plan where command_id = :id", p).toDateTime();
    EXPECT_TRUE(waitForStandIn(
        [&] { return value("select response_time from control_plan where command_id = :id", p).toDateTime() > first; }))
        << "a period of 1.2 s runs it again";
    // A periodic command goes back to waiting: its flag stays 'Y' and time_exec moves on. The
    // single command above ended as 'X'.
    EXPECT_EQ(value("select flag from control_plan where command_id = :id", p).toString(), "Y");
    EXPECT_GT(value("select time_exec from control_plan where command_id = :id", p).toDateTime(), first);
    EXPECT_EQ(value("select state_id from state_r where reader_id = 11").toInt(), 2) << "free passage on channel 2";

    p.set("id", later);
    EXPECT_EQ(value("select flag from control_plan where command_id = :id", p).toString(), "Y") << "not due yet";
    EXPECT_TRUE(value("select response_data from control_plan where command_id = :id", p).isNull());
}

TEST_F(Devpoll, ScenarioPassesAreJudgedByTheControllersMemory)
{
    grantRights("N"); // written before the stand-in started: the controller holds it
    // Each pass line names a controller, a channel and a token. Token 70 has rights on channel 0
    // only, so the same token is let in by the first line and refused by the second.
    const QString scenario = writeScenario("1.5 1 0 " + kToken + " pass\n"
                                           "1.5 1 1 " + kToken + " pass   # no rights on channel 2\n"
                                           "1.5 1 0 " + kStranger + " pass\n"
                                           "1.5 2 1 loop 3 24\n");
    // Registered before start(), since the scenario runs by its own clock and an event could pass
    // before a later Listener was ready.
    Listener events(*db, {"event_pass", "event_no_pass", "event_alarm"});
    start({"--scenario", scenario});
    EXPECT_TRUE(events.waitFor("event_pass"));
    // The scenario has four lines, so the rows are compared once four events are in the journal.
    // Checking after event_pass alone could come too early for the others.
    EXPECT_TRUE(waitForStandIn(
        [&] { return value("select count(*) from event_log where ctrl_id in (1, 2)").toInt() >= 4; }));

    // A refused token still names its owner, user 7, as long as the controller knows the token.
    // The stranger has no owner and is recorded with user 0.
    const struct {
        int reader;
        int code;
        int user;
    } expected[] = {{10, devpoll::evPass, 7}, {11, devpoll::evNoRights, 7}, {10, devpoll::evUnknownToken, 0}};
    for (const auto& e : expected) {
        Params p;
        p.set("reader", e.reader);
        p.set("code", e.code);
        p.set("user", e.user);
        EXPECT_EQ(value("select count(*) from event_log where reader_id = :reader and event_code = :code "
                        "and user_id = :user",
                        p)
                      .toInt(),
                  1)
            << e.reader << " " << e.code;
    }
    EXPECT_TRUE(events.waitFor("event_no_pass"));
    EXPECT_TRUE(events.waitFor("event_alarm"));
    EXPECT_EQ(value("select count(*) from event_log_ohr where dev_id = 201 and event_code = 24").toInt(), 1);
    EXPECT_EQ(value("select count(*) from event_alarm where dev_id = 201").toInt(), 1);
    // The line "loop 3 24" puts the loop into mode 3 with event 24. Loop 1 is device 201, which
    // lies in section 1 of sector 1, so the same mode 3 must show on the device, the section and
    // the sector.
    EXPECT_EQ(value("select dev_mode from state_d where dev_id = 201").toInt(), 3);
    EXPECT_EQ(value("select mode_id from sections where section_id = 1").toInt(), 3) << "the section shows the alarm";
    EXPECT_EQ(value("select mode_id from tsections where tsection_id = 1").toInt(), 3);
}

// Controller 1 is universal: a pass needs the pass bit and one of the time
// zones its time byte names to be open. Slot 1 is open every day but today,
// slot 2 always; the controller holds them as the database records them.
TEST_F(Devpoll, ScenarioPassOutsideTheTimeZoneIsRefused)
{
    // Qt counts Monday as 1, the weekday mask as bit 0. On a Wednesday today is 3 - 1 = 2, the bit
    // is 1 << 2 = 4, and the mask becomes 127 - 4 = 123: every day but Wednesday.
    const int today = QDate::currentDate().dayOfWeek() - 1;
    Params p;
    p.set("notToday", 0x7F & ~(1 << today));
    Transaction tr(*db, Transaction::ReadCommittedWrite);
    execSql(*db, tr,
            "insert into schedules (schedule_id, name, from_time, to_time, weekday) "
            "values (10, 'не сегодня', '00:00:00', '23:59:59', :notToday)",
            p);
    execSql(*db, tr,
            "insert into schedules (schedule_id, name, from_time, to_time, weekday) "
            "values (11, 'всегда', '00:00:00', '23:59:59', 127)");
    // Puts schedule 10 into slot 1 and schedule 11 into slot 2 of controller 1. The rights below
    // refer to the slots, not to the schedule ids: schedule_flag 1 means slot 1 and 2 means slot
    // 2.
    execSql(*db, tr, "update or insert into sched_flags (ctrl_id, schedule_id1, schedule_id2) values (1, 10, 11) "
                     "matching (ctrl_id)");
    // The two channels have the same token and the same pass bit and differ only in the slot, so
    // the slot alone can decide the two passes differently.
    execSql(*db, tr, "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) "
                     "values (10, 70, 1, 1, 'N')");
    execSql(*db, tr, "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) "
                     "values (11, 70, 1, 2, 'N')");
    tr.commit();
    db->executeImmediate("update access_rights set flag = 'N' where token_id = 70"); // written before the start
    const QString scenario = writeScenario("1.5 1 0 " + kToken + " pass   # slot 1: closed today\n"
                                           "1.5 1 1 " + kToken + " pass   # slot 2: open\n");
    start({"--scenario", scenario});
    // Each channel has one pass in the scenario. With two events in the journal there is one for
    // each reader, and the queries below can read event_code without a further condition.
    ASSERT_TRUE(waitForStandIn([&] { return value("select count(*) from event_log where ctrl_id = 1").toInt() >= 2; }));
    EXPECT_EQ(value("select event_code from event_log where reader_id = 10").toInt(), devpoll::evOutsideZone);
    EXPECT_EQ(value("select event_code from event_log where reader_id = 11").toInt(), devpoll::evPass);
}

TEST_F(Devpoll, SecurityCommandsChangeLoopsAndSections)
{
    start();
    Listener events(*db, {"ctrl2", "dev2"});
    // The second byte is a mask with loop 1 in the lowest bit: 03 is binary 11, loops 1 and 2.
    // Loop 4 would be 08.
    EXPECT_EQ(await(queue(devpoll::cmdZoneMask, 2, 0, "01 03")), "X"); // arm loops 1 and 2
    EXPECT_TRUE(events.waitFor("dev2"));
    EXPECT_EQ(value("select dev_mode from state_d where dev_id = 201").toInt(), 1);
    EXPECT_EQ(value("select dev_mode from state_d where dev_id = 202").toInt(), 1);
    EXPECT_EQ(value("select dev_mode from state_d where dev_id = 203").toInt(), 0);
    // Both loops of section 1 are armed, so the section counts as armed. The controller has a
    // third loop outside any section, and its own mode stays 0 until that one is armed too.
    EXPECT_EQ(value("select mode_id from sections where section_id = 1").toInt(), 1);
    EXPECT_EQ(value("select ctrl_mode from state_c where ctrl_id = 2").toInt(), 0) << "loop 3 is still disarmed";

    EXPECT_EQ(await(queue(devpoll::cmdDisarmSecurity, 2, 255, "00")), "X"); // every loop
    EXPECT_EQ(value("select mode_id from sections where section_id = 1").toInt(), 0);
    // One event for each loop the command named, the third included, although that loop was not
    // armed before.
    EXPECT_EQ(value("select count(*) from event_log_ohr where ctrl_id = 2 and event_code = 28").toInt(), 3);
}

TEST_F(Devpoll, InjectedFaultsAnswerAsTold)
{
    // Rules are separated by semicolons and pick commands by code or by controller. The first lets
    // command 12 time out after 300 ms; the second makes controller 3 answer "04" to whatever it
    // is sent.
    start({"--answer", "code=12:timeout=300;ctrl=3:04"});
    Listener events(*db, {"command_executed"});
    const qint64 timedOut = queue(devpoll::cmdOpenLock, 1, 0, "");
    EXPECT_EQ(await(timedOut), "F");
    EXPECT_EQ(answerOf(timedOut), "timeout");
    EXPECT_TRUE(events.waitFor("command_executed"));
    // A timeout is recorded in error_log as well as in the command's own answer.
    EXPECT_EQ(value("select count(*) from error_log where ctrl_id = 1 and command_num = 12").toInt(), 1);

    const qint64 refused = queue(devpoll::cmdBlockLock, 3, 0, "");
    EXPECT_EQ(await(refused), "F");
    EXPECT_EQ(answerOf(refused), "04");
    // The same command 13 that controller 3 has just refused: this shows that the second rule goes
    // by controller and not by code.
    EXPECT_EQ(await(queue(devpoll::cmdBlockLock, 1, 0, "")), "X") << "other codes and controllers are untouched";
}

// Each executed command leaves one line in the log: what, where, and how it
// ended.
TEST_F(Devpoll, EachExecutedCommandIsLoggedWithItsOutcome)
{
    start({"--answer", "code=12:timeout=300"});
    const qint64 timedOut = queue(devpoll::cmdOpenLock, 1, 0, "");
    EXPECT_EQ(await(timedOut), "F");
    const qint64 blocked = queue(devpoll::cmdBlockLock, 1, 0, "");
    EXPECT_EQ(await(blocked), "X");
    const struct {
        qint64 id;
        // %1 is the place of the command's id, which is known only after the command was queued.
        // arg() puts it in below.
        QString line;
    } cases[] = {
        {timedOut, "command %1 (code 12, data \"\") controller 1 reader 0: failed, answer \"timeout\""},
        {blocked, "command %1 (code 13, data \"\") controller 1 reader 0: done, answer \"0\""},
    };
    for (const auto& c : cases) {
        const QString line = c.line.arg(c.id);
        // The flag comes through the database and the log through a pipe, so a command can read as
        // done before its line has arrived here. Hence a wait and not a plain check.
        ASSERT_TRUE(::waitFor([&] { return logged().contains(line); })) << line.toStdString();
        EXPECT_EQ(logged().count(line), 1) << line.toStdString();
    }
}

TEST_F(Devpoll, MalformedDataIsAnswered03)
{
    start();
    // Besides bad data the table holds data that must be accepted, with and without spaces between
    // the bytes. An unknown command code is told apart from bad data: 999 gets "02", not "03".
    const struct {
        int code;
        int ctrl;
        int rcn;
        const char* data;
        const char* answer;
    } cases[] = {
        {devpoll::cmdOpenLock, 1, 0, "ZZ", "03"},
        {devpoll::cmdWriteRights, 1, 70, "01 02 03", "03"},
        {devpoll::cmdFreePass, 1, 0, "", "03"},
        {devpoll::cmdReadTokens, 1, 0, "2", "03"},
        {devpoll::cmdZoneMask, 2, 0, "09 01", "03"},
        {devpoll::cmdSetMode, 1, 0, "01 07", "03"},
        {devpoll::cmdFire, 1, 0, "00 00 00 00", "03"},
        {devpoll::cmdOpenLock, 1, 5, "", "03"}, // no such channel
        {devpoll::cmdTablo, 1, 0, "06", "03"}, // a board text without a letter lights nothing
        {devpoll::cmdTablo, 1, 0, "0600C0", "0"},
        {21, 1, 0, "04 00 00 02", "0"},
        {21, 1, 0, "04; drop table", "03"},
        {999, 1, 0, "", "02"},
    };
    for (const auto& c : cases) {
        const qint64 id = queue(c.code, c.ctrl, c.rcn, c.data);
        // The flag is awaited before the answer is read, because until the command has been run
        // there is no answer to compare.
        const QString flag = await(id);
        EXPECT_EQ(answerOf(id), c.answer) << c.code << " \"" << c.data << "\"";
        // Answer "0" goes with flag 'X' and any other answer with 'F'; a row of the table needs no
        // flag of its own.
        EXPECT_EQ(flag, QString(c.answer) == "0" ? "X" : "F") << c.code;
    }
    // After all the malformed commands the process must still be there: bad data fails its
    // command, not the program.
    EXPECT_EQ(proc.state(), QProcess::Running);
}

TEST_F(Devpoll, AddressTakenOnTheLineIsE)
{
    start();
    Listener events(*db, {"addr_finished"});
    // A taken address has a flag of its own, 'E', so that it can be told from a command that
    // failed with 'F'.
    const qint64 taken = queue(devpoll::cmdAddrMode, 1, 0, "05"); // controller 3 has address 5
    EXPECT_EQ(await(taken), "E");
    EXPECT_TRUE(events.waitFor("addr_finished"));
    EXPECT_EQ(await(queue(devpoll::cmdSetAddr, 1, 0, "06")), "X");
    // The address must be two digits: "06" is accepted above, "6" is not.
    EXPECT_EQ(await(queue(devpoll::cmdSetAddr, 1, 0, "6")), "F");
}

TEST_F(Devpoll, LineSearchFillsFindCtrl)
{
    start();
    // Left over from an earlier search of the same port and line. The new search has to remove it
    // before it enters its own finds, or the total below would be 6.
    db->executeImmediate("insert into find_ctrl (com_port, client_id, ser_num) values (5, 1, 1)");
    const qint64 id = queue(devpoll::cmdFindCtrls, 1, 2, "");
    EXPECT_EQ(await(id), "X");
    EXPECT_EQ(value("select count(*) from find_ctrl where ser_num = 1").toInt(), 0) << "the old search is gone";
    EXPECT_EQ(value("select count(*) from find_ctrl where com_port = 5 and client_id = 1").toInt(), 5)
        << "three configured controllers and two new ones";
    // Serial number 4099 is controller 3, which SetUp places at address 5, so the search reports
    // configured controllers with their real addresses.
    EXPECT_EQ(value("select addr from find_ctrl where ser_num = 4099").toInt(), 5);
    EXPECT_EQ(value("select substring(hard_version from 1 for 2) from find_ctrl where ser_num = 4098").toString(), "03");
}

TEST_F(Devpoll, ServesOnlyItsHostAndStopsWithDevpollClosed)
{
    // Registered before start(), unlike in the test of the opened lock: here the announcement of
    // coming online is what the test wants to hear.
    Listener events(*db, {"devpoll_closed", "ctrl1"});
    start();
    EXPECT_TRUE(events.waitFor("ctrl1")) << "coming online is a state change";
    EXPECT_EQ(value("select status_id from state_c where ctrl_id = 1").toInt(), 1);
    // 10 is the state of a controller that the process has not touched; a served one has 1 while
    // online and 9 after the process has stopped.
    EXPECT_EQ(value("select status_id from state_c where ctrl_id = 4").toInt(), 10) << "another host's controller";
    // Queued before the host's own command. When the later one is answered and this one is still
    // 'Y', it was left alone and not merely waiting for its turn.
    const qint64 foreign = queue(devpoll::cmdOpenLock, 4, 0, "");
    EXPECT_EQ(await(queue(devpoll::cmdOpenLock, 1, 0, "")), "X");
    EXPECT_EQ(flagOf(foreign), "Y");

    // Asks the process to end by itself. It then has time to mark its line and controllers with 9
    // and to announce devpoll_closed, which a killed process could not do.
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(10000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);
    EXPECT_TRUE(events.waitFor("devpoll_closed"));
    EXPECT_EQ(value("select status from state_cl where client_id = 1").toInt(), 9);
    EXPECT_EQ(value("select status_id from state_c where ctrl_id = 1").toInt(), 9);
}

// Getting ready to answer (the journal's first event written and undone
// once the line is online) leaves nothing behind: the first command's event
// is the only one in the journal and the only one announced.
TEST_F(Devpoll, GettingReadyWritesAndAnnouncesNoEvent)
{
    Listener events(*db, {"event_pass", "event_no_pass", "event_alarm"});
    int announced = 0;
    // A second slot beside the Listener's own, because seen keeps the names but not the counts.
    // One alert can stand for several postings of an event, and the sum would show them.
    QObject::connect(&events.alerter, &EventAlerter::eventAlert, [&](const QString&, int count) { announced += count; });
    start();
    EXPECT_EQ(await(queue(devpoll::cmdOpenLock, 1, 0, "")), "X");
    ASSERT_TRUE(events.waitFor("event_no_pass"));
    // Posts an event by hand as an end mark. Once it has arrived, an announcement made earlier by
    // the process should have arrived as well, so the sum can be checked.
    db->executeImmediate("execute block as begin post_event 'event_pass'; end");
    ASSERT_TRUE(events.waitFor("event_pass")) << "a later event arrives";
    // One for the opening of the lock, announced as event_no_pass, and one for the event posted by
    // hand: 1 + 1 = 2. A third would come from getting ready.
    EXPECT_EQ(announced, 2) << events.seen.join(",").toStdString();
    EXPECT_EQ(value("select count(*) from event_log").toInt(), 1);
    EXPECT_EQ(openings(10), 1);
}

TEST_F(Devpoll, LostDatabaseIsRetriedWithBackOffAndServedAgain)
{
    start();
    QProcess gfix;
    // A full shutdown with no waiting time cuts every connection to the database, this test's own
    // included. Until it is online again value() and queue() cannot be used, so the checks read
    // the log.
    gfix.start(GFIX_PROGRAM, {"-shut", "full", "-force", "0", "-user", "SYSDBA", file.path()});
    ASSERT_TRUE(gfix.waitForFinished(30000));
    ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();
    EXPECT_TRUE(waitForStandIn([&] { return logged().contains("database unavailable"); }));
    // Attempts after 1, 2 and 4 seconds: a busy loop would log hundreds.
    QThread::msleep(2500);
    const int attempts = int(logged().count("retrying in"));
    EXPECT_GE(attempts, 1);
    EXPECT_LE(attempts, 3) << logged().toStdString();
    EXPECT_EQ(proc.state(), QProcess::Running);

    ASSERT_EQ(QProcess::execute(GFIX_PROGRAM, {"-online", "-user", "SYSDBA", file.path()}), 0);
    // The old connection was cut by the shutdown. The helpers go through db, so it has to be
    // replaced before the next command is queued.
    db = file.connect();
    // start() has already seen the line come online once, so the second "online:" is the sign of
    // the new connection.
    EXPECT_TRUE(waitForStandIn([&] { return logged().count("online:") == 2; })) << "attached again";
    EXPECT_EQ(await(queue(devpoll::cmdOpenLock, 1, 0, "")), "X");
}

TEST_F(Devpoll, BadInputStopsBeforeWritingAnything)
{
    const QString badScenario = writeScenario("1 1 0 - 20\n2 1 0 door ajar\n");
    const struct {
        QStringList args;
        QString named;
    } cases[] = {
        {{"--scenario", badScenario}, badScenario + ":2:"},
        {{"--answer", "code=12:timeout;code=13:later"}, "answer rule 2"},
        {{"--poll-ms", "0"}, "--poll-ms"},
        {{"--frobnicate"}, "unknown argument"},
    };
    for (const auto& c : cases) {
        QProcess p;
        // Started here and not by start(), which waits for a line to come online; these processes
        // have to end before that.
        p.start(DEVPOLL_PROGRAM, QStringList{"--db", file.path(), "--host", kHost} + c.args);
        ASSERT_TRUE(p.waitForFinished(10000));
        // Code 2 stands for a command line or input that is refused. A database that cannot be
        // served ends the process with 1, and an orderly stop with 0.
        EXPECT_EQ(p.exitCode(), 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(c.named)) << c.named.toStdString();
    }
    // Status 0 for lines and 10 for controllers are the values the database has before a process
    // serves it, so nothing may differ from them.
    EXPECT_EQ(value("select count(*) from state_cl where status <> 0").toInt(), 0) << "nothing written";
    EXPECT_EQ(value("select count(*) from state_c where ctrl_id > 0 and status_id <> 10").toInt(), 0);
    EXPECT_EQ(value("select count(*) from event_log").toInt(), 0);
}

TEST(DevpollDatabase, UnreachableDatabaseIsRetriedWithBackOff)
{
    QProcess p;
    // Port 1 of this machine normally has no listener, so each attempt is refused at once and the
    // times in the log come from the back-off, not from slow connections.
    p.start(DEVPOLL_PROGRAM, {"--db", "127.0.0.1/1:/nowhere/orvex.fdb", "--host", kHost});
    ASSERT_TRUE(p.waitForStarted(5000));
    // Attempts at 0, 1 and 3 seconds: a busy loop would log hundreds.
    QThread::msleep(3500);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString log = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(log.contains("retrying in 1 s")) << log.toStdString();
    EXPECT_TRUE(log.contains("retrying in 2 s")) << log.toStdString();
    // Three attempts fit into the 3.5 seconds, the third announcing a wait of its own. The limit
    // of 4 leaves room for one more and still catches a loop without pauses.
    EXPECT_LE(log.count("retrying in"), 4) << log.toStdString();
    // The stop was asked for while the process waited between attempts, and that counts as an
    // orderly end too.
    EXPECT_EQ(p.exitCode(), 0);
}

// A database that refuses the stand-in for a reason that waiting cannot
// mend ends it at once, with the reason, instead of a retry every 30 s.
TEST(DevpollDatabase, AFileThatIsNoDatabaseEndsItAtOnce)
{
    const QString dir = testTempDir() + "/" + QUuid::createUuid().toString(QUuid::Id128);
    // mkpath makes a directory with the name of a database file, the last of the four cases.
    QDir().mkpath(dir + "/folder.fdb");
    const struct {
        QString name;
        QByteArray content;
    } cases[] = {
        {"text.fdb", "orvex\n"},
        {"zeros.fdb", QByteArray(65536, '\0')},
        {"letters.fdb", QByteArray(65536, 'Z')},
        {"folder.fdb", {}},
    };
    // All at once: where a Firebird server runs on this machine, the
    // client library also asks it about a file the embedded engine
    // refused, which now and then costs seconds.
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const auto& c : cases) {
        const QString path = dir + "/" + c.name;
        // The folder's case has a null content, which is not the same as an empty file: nothing is
        // written, as the path is already a directory and could not be opened as a file.
        if (!c.content.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        // A QProcess can be neither copied nor moved, so the vector holds pointers. They are added
        // in the order of cases, which lets the loop below pair them by index.
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(DEVPOLL_PROGRAM, {"--db", path, "--host", kHost});
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        QProcess& p = *runs[i];
        const QString path = dir + "/" + cases[i].name;
        // A stand-in that retried would still be waiting for its database.
        ASSERT_TRUE(p.waitForFinished(20000)) << path.toStdString();
        const QString log = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << path.toStdString();
        // Code 1 means that the database was refused for good. Waiting for a server that may come
        // back shows as "retrying" in the log, which must be absent here.
        EXPECT_EQ(p.exitCode(), 1) << path.toStdString();
        EXPECT_TRUE(log.contains("cannot serve " + path + ": it is not a database")) << log.toStdString();
        EXPECT_FALSE(log.contains("retrying")) << log.toStdString();
    }
}

TEST(DevpollDatabase, AWrongPasswordEndsItAtOnce)
{
    FbServer server;
    QString why;
    if (!server.start(testTempDir() + "/devpoll-server", &why))
        SKIP_WITHOUT_PEER(why.toStdString());
    TestDb file;
    // A stand-in that says it retries is started again; a run that is only
    // slow (a sanitizer build) is waited for.
    QString log;
    int code = -1;
    // code stays -1 until a run ends by itself. A run that begins to retry, or is still there
    // after a minute, is stopped and the next one started, up to 50 times.
    for (int attempt = 0; attempt < 50 && code == -1; ++attempt) {
        QProcess p;
        p.start(DEVPOLL_PROGRAM, {"--db", server.databaseName(file.path()), "--host", kHost, "--user", "SYSDBA",
                                  "--password", "not-the-password"});
        ASSERT_TRUE(p.waitForStarted(30000));
        QByteArray said;
        const QDeadlineTimer slowest(60000);
        bool ended = false;
        // Waits in steps of 100 ms and collects the log in between. The wait comes first in the
        // condition, so ended is up to date whichever of the three reasons ends the loop.
        while (!(ended = p.waitForFinished(100)) && !said.contains("retrying") && !slowest.hasExpired())
            said += p.readAllStandardError();
        if (!ended) {
            StopProcess(p);
            continue;
        }
        // said has what the loop took from the log. The rest, written just before the process
        // ended, is still to be read, and the reason for the refusal may be in either part.
        log = QString::fromUtf8(said + p.readAllStandardError());
        code = p.exitCode();
    }
    EXPECT_EQ(code, 1) << log.toStdString();
    EXPECT_TRUE(log.contains("the user name or password was refused")) << log.toStdString();
    EXPECT_FALSE(log.contains("retrying")) << log.toStdString();
}

// Programmable reactions: when an event of the scenario matches a switched-on
// reaction's trigger (controller, channel or loop, event, and its token or
// any), its actions are queued in number order and run like any command. A
// reaction for another token, or switched off, does nothing.
TEST_F(Devpoll, ReactionsRunWhenTheirEventHappens)
{
    // The two actions of reaction 5 are inserted in reverse, number 2 before number 1. If they
    // were queued in the order of the rows and not of action_num, the loops would be armed before
    // the alarm is reset.
    for (const char* sql : {
             "update main_params set avalue = 1 where param = 'user_act'",
             // 1: a stranger on channel 0 of controller 1 opens channel 1
             // and frees the access controller's door.
             "insert into user_actions (action_id, action_name, sender_ctrl_id, sender_rcn, sender_event_id, "
             "sender_token_id, turned_on) values (1, 'чужой', 1, 0, 6, 0, 'Y')",
             "insert into user_actions_dest (action_id, action_num, dest_command_id, dest_ctrl_id, dest_rcn, "
             "dest_body) values (1, 1, 12, 1, 1, '')",
             "insert into user_actions_dest (action_id, action_num, dest_command_id, dest_ctrl_id, dest_rcn, "
             "dest_body) values (1, 2, 23, 3, 0, '00')",
             // 2: token 70 refused on channel 1 blocks the access
             // controller's door.
             "insert into user_actions (action_id, action_name, sender_ctrl_id, sender_rcn, sender_event_id, "
             "sender_token_id, turned_on) values (2, 'свой', 1, 1, 6, 70, 'Y')",
             "insert into user_actions_dest (action_id, action_num, dest_command_id, dest_ctrl_id, dest_rcn, "
             "dest_body) values (2, 1, 13, 3, 0, '')",
             // 3: the same event for token 70 on channel 0: not presented.
             "insert into user_actions (action_id, action_name, sender_ctrl_id, sender_rcn, sender_event_id, "
             "sender_token_id, turned_on) values (3, 'не тот жетон', 1, 0, 6, 70, 'Y')",
             "insert into user_actions_dest (action_id, action_num, dest_command_id, dest_ctrl_id, dest_rcn, "
             "dest_body) values (3, 1, 24, 1, 0, '00')",
             // 4: switched off.
             "insert into user_actions (action_id, action_name, sender_ctrl_id, sender_rcn, sender_event_id, "
             "sender_token_id, turned_on) values (4, 'выключена', 1, 1, 6, 0, 'N')",
             "insert into user_actions_dest (action_id, action_num, dest_command_id, dest_ctrl_id, dest_rcn, "
             "dest_body) values (4, 1, 24, 1, 1, '00')",
             // 5: an alarm of loop 3 resets it (mask: loop 3) and arms
             // loops 1 and 2 (mask: loops 1 and 2), in that order.
             "insert into user_actions (action_id, action_name, sender_ctrl_id, sender_rcn, sender_event_id, "
             "sender_token_id, turned_on) values (5, 'тревога', 2, 3, 24, 0, 'Y')",
             "insert into user_actions_dest (action_id, action_num, dest_command_id, dest_ctrl_id, dest_rcn, "
             "dest_body) values (5, 2, 219, 2, 192, '01')",
             "insert into user_actions_dest (action_id, action_num, dest_command_id, dest_ctrl_id, dest_rcn, "
             "dest_body) values (5, 1, 218, 2, 32, '')",
         })
        db->executeImmediate(sql);
    // grantRights() is not called, so the controller knows neither token and both passes give the
    // same event. Reactions 1 to 4 are then told apart by channel, token and switch alone.
    const QString scenario = writeScenario("1.5 1 0 " + kStranger + " pass\n"
                                           "1.5 1 1 " + kToken + " pass   # no rights written: unknown here\n"
                                           "1.5 2 3 loop 3 24\n");
    start({"--scenario", scenario});
    ASSERT_TRUE(waitForStandIn(
        [&] {
            // Five commands are expected: two from reaction 1, one from reaction 2 and two from
            // reaction 5. Waiting for the events of both armed loops as well makes sure the last
            // command has had its effect.
            return value("select count(*) from control_commands where flag <> 'Y'").toInt() >= 5 &&
                   value("select count(*) from event_log_ohr where ctrl_id = 2 and event_code = 27").toInt() >= 2;
        }));
    // Joins the queued commands in order of their ids into one text. The actions' loop masks count
    // from the highest bit, the commands' from the lowest: 32 (00100000) is loop 3 and becomes 04,
    // 192 (11000000) is loops 1 and 2 and becomes 03. Free passage with body '00' is queued with
    // data 01, which turns it on.
    EXPECT_EQ(value("select list(command_code || ':' || ctrl_id || ':' || reader_code_number || ':' || command_data || "
                    "':' || flag, ' ') from (select * from control_commands order by command_id)")
                  .toString(),
              "12:1:1::X 23:3:0:01:X 13:3:0::X 219:2:0:03 04:X 219:2:0:01 03:X");
    EXPECT_EQ(openings(11), 1);
    // Controller 3 got two commands from two different reactions, free passage and then the block,
    // and each leaves one event.
    EXPECT_EQ(value("select count(*) from event_log where ctrl_id = 3 and event_code in (37, 39)").toInt(), 2);
    EXPECT_EQ(value("select count(*) from event_log_ohr where dev_id = 203 and event_code = 41").toInt(), 1);
    EXPECT_EQ(value("select dev_mode from state_d where dev_id = 201").toInt(), 1);
    EXPECT_EQ(value("select dev_mode from state_d where dev_id = 202").toInt(), 1);
}

// With the installation's switch off the stand-in carries out no reaction.
// The actions would be queued in the event's own transaction, so the event
// being there is enough to know none was.
TEST_F(Devpoll, ReactionsWaitForTheInstallationsSwitch)
{
    // The reaction and the pass are those of reaction 1 in the test above, which does queue its
    // commands. The switch set to 0 is the difference that has to keep the command table empty.
    for (const char* sql : {
             "update main_params set avalue = 0 where param = 'user_act'",
             "insert into user_actions (action_id, action_name, sender_ctrl_id, sender_rcn, sender_event_id, "
             "sender_token_id, turned_on) values (1, 'чужой', 1, 0, 6, 0, 'Y')",
             "insert into user_actions_dest (action_id, action_num, dest_command_id, dest_ctrl_id, dest_rcn, "
             "dest_body) values (1, 1, 12, 1, 1, '')",
         })
        db->executeImmediate(sql);
    start({"--scenario", writeScenario("1.5 1 0 " + kStranger + " pass\n")});
    ASSERT_TRUE(waitForStandIn([&] { return value("select count(*) from event_log where ctrl_id = 1").toInt() >= 1; }));
    EXPECT_EQ(value("select count(*) from control_commands").toInt(), 0);
}
