/*
 * Checks how commands for the hardware server are queued in the database. The queueing functions
 * work inside dm->trWrite, which the caller starts and then commits or rolls back; rows and the
 * wake-up event become visible to others only with the commit. Immediate commands and reload
 * requests go to control_commands, deferred ones to control_plan. Results are read through the
 * fixture's value() and count(), each in a transaction of its own, so they show committed rows
 * only.
 */
#include "DmFixture.h"
#include "commandqueue.h"

#include "Wait.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

// Adds controllers 7, 8 and 9 and their two lines to the fresh database. The base SetUp must come
// first, since exec() needs the connection it opens.
struct CommandQueue : DmFixture {
    void SetUp() override
    {
        DmFixture::SetUp();
        exec(HardwareAndPeople());
    }
};

} // namespace

TEST_F(CommandQueue, QueuedCommandsReachTheServerOnlyWithTheCommit)
{
    dm->trWrite.start();
    const int first = AddControlCommand(cmdOpenLock, 7, 0, "");
    const int second = AddControlCommand(cmdWriteParam2, 8, 1, "04 00 00 02");
    NotifyCommandServer();
    EXPECT_NE(first, second);
    // trWrite is still open here, and count() reads in a separate read-committed transaction.
    EXPECT_EQ(count("control_commands"), 0) << "another connection sees nothing before the commit";

    dm->trWrite.commit();
    EXPECT_EQ(count("control_commands where flag='Y'"), 2);

    // Line and host are not passed by the caller; they follow from the controller. Controller 8
    // belongs to client 2, whose address is 10.0.0.2. The codes are written as numbers, so a
    // changed value of cmdOpenLock (12) or cmdWriteParam2 (149) fails here.
    struct {
        int id, ctrl, reader, code;
        const char* data;
        int line;
        const char* host;
    } rows[] = {
        {first, 7, 0, 12, "", 1, "10.0.0.1"},
        {second, 8, 1, 149, "04 00 00 02", 2, "10.0.0.2"},
    };
    for (const auto& r : rows) {
        const QString where = " from control_commands where command_id=" + QString::number(r.id);
        EXPECT_EQ(value("select ctrl_id" + where).toInt(), r.ctrl);
        EXPECT_EQ(value("select reader_code_number" + where).toInt(), r.reader);
        EXPECT_EQ(value("select command_code" + where).toInt(), r.code);
        EXPECT_EQ(value("select command_data" + where).toString(), r.data);
        EXPECT_EQ(value("select m_command" + where).toString(), "N");
        // Session 77 and operator 1 are the globals set by the fixture, not arguments of the call.
        EXPECT_EQ(value("select session_id" + where).toInt(), 77);
        EXPECT_EQ(value("select oper_id" + where).toInt(), 1);
        EXPECT_EQ(value("select client_id" + where).toInt(), r.line) << "the line that serves the controller";
        EXPECT_EQ(value("select client_ip" + where).toString(), r.host);
        // NULL means that no answer has come yet; an empty string would not pass.
        EXPECT_TRUE(value("select response_data" + where).isNull());
    }
}

TEST_F(CommandQueue, AFailedBatchIsRolledBackWhole)
{
    dm->trWrite.start();
    AddControlCommand(cmdOpenLock, 7, 0, "");
    // The throw leaves the transaction open, so ending it is up to the caller. The rollback then
    // takes the valid first command with it.
    EXPECT_THROW(AddControlCommand(cmdOpenLock, 4242, 0, ""), dbkit::DbError) << "no such controller";
    dm->trWrite.rollback();
    EXPECT_EQ(count("control_commands"), 0);
}

TEST_F(CommandQueue, DataIsStoredAsGivenEvenWithQuotes)
{
    // The data is bound, not pasted into the statement.
    const QString data = "01', 0, 0); delete from controllers; --";
    dm->trWrite.start();
    const int id = AddControlCommand(cmdTablo, 7, 0, data);
    dm->trWrite.commit();
    EXPECT_EQ(value("select command_data from control_commands where command_id=" + QString::number(id)).toString(),
              data);
    // Controllers 7, 8 and 9 are all still there, so the text was not run as a statement.
    EXPECT_EQ(count("controllers where ctrl_id>0"), 3);
}

TEST_F(CommandQueue, DeferredCommandsKeepTheirTimeAndPeriod)
{
    // The time goes in as text and must come back as the same timestamp. The 1.5 minutes show that
    // a fraction of the period is not cut off.
    struct {
        const char* when;
        const char* repeat;
        double minutes;
        double stored;
    } cases[] = {
        {"2031-05-06 07:08:09", "Y", 30, 30.0},
        {"2031-05-06 07:08:10", "Y", 1.5, 1.5},
        {"2031-05-06 07:08:11", "N", 0, 0.0},
    };
    dm->trWrite.start();
    QList<int> ids;
    for (const auto& c : cases)
        ids << AddControlPlan(cmdArm, 7, 1, "01", c.when, c.repeat, c.minutes);
    dm->trWrite.commit();

    EXPECT_EQ(count("control_commands"), 0) << "deferred commands wait in control_plan";
    // ids were collected in the order of cases, so the same index pairs a row with its input.
    for (int i = 0; i < ids.size(); ++i) {
        const auto& c = cases[i];
        const QString where = " from control_plan where command_id=" + QString::number(ids[i]);
        EXPECT_EQ(value("select time_exec" + where).toDateTime(), QDateTime::fromString(c.when, "yyyy-MM-dd hh:mm:ss"));
        EXPECT_EQ(value("select repeat_flag" + where).toString(), c.repeat);
        EXPECT_DOUBLE_EQ(value("select delta_time" + where).toDouble(), c.stored);
        EXPECT_EQ(value("select command_code" + where).toInt(), 24);
        EXPECT_EQ(value("select reader_code_number" + where).toInt(), 1);
        EXPECT_EQ(value("select command_data" + where).toString(), "01");
        EXPECT_EQ(value("select flag" + where).toString(), "Y");
        EXPECT_EQ(value("select oper_id" + where).toInt(), 1);
        EXPECT_EQ(value("select session_id" + where).toInt(), 77);
    }
}

TEST_F(CommandQueue, AHostHasOneReloadRow)
{
    dm->trWrite.start();
    QueueReloadCommand("10.0.0.1");
    dm->trWrite.commit();
    const int firstId = value("select command_id from control_commands").toInt();
    // Makes the row look handled long ago: another flag, an answer and an old time. Each of these
    // must be reset by the next request, or the server would take it for a finished one.
    exec("update control_commands set flag='X', response_data='0', command_time='2001-01-01 00:00:00'");

    // A different session shows whether the row was written anew or kept from the first request.
    CurSessionId = 78;
    dm->trWrite.start();
    QueueReloadCommand("10.0.0.1");
    QueueReloadCommand("10.0.0.2");
    dm->trWrite.commit();

    EXPECT_EQ(count("control_commands where client_ip='10.0.0.1'"), 1);
    EXPECT_EQ(count("control_commands"), 2);
    const QString row = " from control_commands where client_ip='10.0.0.1'";
    EXPECT_GT(value("select command_id" + row).toInt(), firstId) << "a new id";
    EXPECT_EQ(value("select flag" + row).toString(), "Y") << "waiting again";
    EXPECT_TRUE(value("select response_data" + row).isNull());
    EXPECT_GT(value("select command_time" + row).toDateTime().date().year(), 2001);
    EXPECT_EQ(value("select session_id" + row).toInt(), 78);
    EXPECT_EQ(value("select command_code" + row).toInt(), cmdReloadServer);
    // A reload concerns the host as a whole, so it is addressed by client_ip alone and controller
    // and line stay 0.
    EXPECT_EQ(value("select ctrl_id" + row).toInt(), 0);
    EXPECT_EQ(value("select client_id" + row).toInt(), 0);
}

TEST_F(CommandQueue, TheWakeUpArrivesAfterTheCommit)
{
    dbkit::EventAlerter alerter(dm->IBDB);
    int woken = 0;
    QObject::connect(&alerter, &dbkit::EventAlerter::eventAlert, [&](const QString& name, int) {
        if (name == "skd_command")
            ++woken;
    });
    // The names are set before registration, and both come before the event is posted, so that it
    // cannot be missed.
    alerter.setEvents({"skd_command"});
    alerter.registerEvents();
    dm->trWrite.start();
    AddControlCommand(cmdReadAllParams, 7, 0, "");
    NotifyCommandServer();
    // Gives a wake-up sent too early the chance to be delivered; without running the event loop
    // the zero below would prove nothing.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(woken, 0);
    dm->trWrite.commit();
    // The event arrives asynchronously after the commit, so the test has to wait for it. Any
    // number of wake-ups above zero is accepted.
    EXPECT_TRUE(waitFor([&] { return woken > 0; }));
}
