// Two connections, a second process and a lost connection: what the
// workstation relies on when other workstations and the hardware server work
// in the same database.
#include "SecondWorkstation.h"
#include "TestDb.h"
#include "Wait.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace dbkit;

namespace {

// Both pointers borrow connections owned by the base class. They are set after the base is
// constructed, so they are valid before SetUp runs.
struct TwoConnections : TwoAttachments {
    Database* a = mine.get();
    Database* b = &peer.db();

    void SetUp() override
    {
        // The table holds a single row, so any two open updates in these tests meet on it.
        a->executeImmediate("create table kit_row (id integer not null primary key, v integer)");
        a->executeImmediate("insert into kit_row values (1, 0)");
    }
};

// Runs isql in a process of its own on the same file through the same
// engine folder.
int runIsql(const QString& dbPath, const QString& sql)
{
    // Returns isql's exit code, or -1 if the program did not start within five seconds.
    QProcess p;
    p.start(ISQL_PROGRAM, {"-q", "-user", "SYSDBA", dbPath});
    if (!p.waitForStarted(5000))
        return -1;
    p.write(sql.toUtf8());
    // Closing the input tells isql that the script is over; otherwise it would sit waiting for
    // more until the time ran out.
    p.closeWriteChannel();
    p.waitForFinished(20000);
    if (p.exitCode() != 0)
        qWarning("%s", p.readAll().constData());
    return p.exitCode();
}

} // namespace

TEST_F(TwoConnections, ReadCommittedSeesAnotherConnectionsCommit)
{
    // This transaction stays open throughout. A snapshot transaction would go on reading 0 after
    // the other side's commit.
    Transaction readA(*a, Transaction::ReadCommittedRead);
    EXPECT_EQ(selectValue(*a, readA, "select v from kit_row where id = 1").toInt(), 0);
    Transaction writeB(*b, Transaction::ReadCommittedWrite);
    execSql(*b, writeB, "update kit_row set v = 5 where id = 1");
    EXPECT_EQ(selectValue(*a, readA, "select v from kit_row where id = 1").toInt(), 0) << "uncommitted";
    writeB.commit();
    EXPECT_TRUE(readA.isActive());
    EXPECT_EQ(selectValue(*a, readA, "select v from kit_row where id = 1").toInt(), 5)
        << "the same read transaction sees the commit";
}

TEST_F(TwoConnections, NoWaitConflictFailsAtOnceAndRollsBackCleanly)
{
    Transaction writeA(*a, Transaction::ReadCommittedWrite);
    Transaction writeB(*b, Transaction::ReadCommittedWrite);
    // The change stays uncommitted, so the row is held against the second connection.
    execSql(*a, writeA, "update kit_row set v = 1 where id = 1");
    QElapsedTimer t;
    t.start();
    try {
        execSql(*b, writeB, "update kit_row set v = 2 where id = 1");
        FAIL() << "the second update did not conflict";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("lock conflict") || e.message().contains("deadlock"))
            << e.message().toStdString();
    }
    // Both connections run in this one thread, so a waiting update could never be released by the
    // commit further down.
    EXPECT_LT(t.elapsed(), 3000) << "no wait on a lock";
    writeB.rollback();
    EXPECT_FALSE(writeB.isActive());
    writeA.commit();
    Transaction r(*b, Transaction::ReadCommittedRead);
    EXPECT_EQ(selectValue(*b, r, "select v from kit_row where id = 1").toInt(), 1);
}

TEST_F(TwoConnections, AnEventPostedByAnotherProcessArrives)
{
    EventAlerter alerter(*a);
    QStringList names;
    // A Firebird event block takes at most 15 names, so these 21 need two. ctrl17 falls in the
    // second block and ctrl3 in the first, and both are tested.
    for (int i = 0; i < 20; ++i) // more than one request's worth of names
        names << QString("ctrl%1").arg(i);
    names << "token_writed";
    alerter.setEvents(names);
    alerter.registerEvents();
    QList<QString> got;
    QObject::connect(&alerter, &EventAlerter::eventAlert, [&](const QString& n, int) { got << n; });

    // The events are released by the script's commit. ctrl17 is posted twice but may arrive as one
    // alert with a count, so the test waits for two alerts in all.
    ASSERT_EQ(runIsql(file.path(), "set term ^ ;\nexecute block as begin post_event 'ctrl17'; "
                                   "post_event 'ctrl17'; post_event 'token_writed'; post_event 'other'; end^\n"
                                   "set term ; ^\ncommit;\n"),
              0);
    ASSERT_TRUE(waitFor([&] { return got.size() >= 2; }, 10000)) << "events did not cross processes";
    EXPECT_TRUE(got.contains("ctrl17"));
    EXPECT_TRUE(got.contains("token_writed"));
    // This is checked after events of the same commit have arrived, so a late delivery would not
    // explain the absence.
    EXPECT_FALSE(got.contains("other"));

    got.clear();
    // Re-queued after the delivery: a second round arrives too.
    Transaction w(*b, Transaction::ReadCommittedWrite);
    execSql(*b, w, "execute block as begin post_event 'ctrl3'; end");
    w.commit();
    ASSERT_TRUE(waitFor([&] { return !got.isEmpty(); }, 10000));
    // The exact list also shows that nothing from the first round is announced again.
    EXPECT_EQ(got, QList<QString>{"ctrl3"});
}

TEST_F(TwoConnections, ALostConnectionIsAnnouncedOnceAndNotUsedAgain)
{
    // With the peer gone, the shutdown hits one connection alone.
    b->disconnect();
    QSignalSpy lost(a, &Database::connectionLost);
    Transaction tr(*a, Transaction::ReadCommittedRead);
    EXPECT_EQ(selectValue(*a, tr, "select v from kit_row where id = 1").toInt(), 0);

    QProcess gfix;
    // A full shutdown with no grace period cuts off the open connection at once.
    gfix.start(GFIX_PROGRAM, {"-shut", "full", "-force", "0", "-user", "SYSDBA", file.path()});
    ASSERT_TRUE(gfix.waitForFinished(30000));
    ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().toStdString();

    // Starts as false so that a query which unexpectedly succeeds fails the test as well.
    bool announcedLost = false;
    try {
        selectValue(*a, tr, "select v from kit_row where id = 1");
    } catch (const DbError& e) {
        announcedLost = e.isLostConnection();
    }
    EXPECT_TRUE(announcedLost);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_FALSE(a->isConnected());
    EXPECT_FALSE(tr.isActive());
    // Later calls fail at once without reaching the server.
    try {
        selectValue(*a, tr, "select 1 from rdb$database");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isLostConnection());
        // An empty code list tells an error raised locally from one returned by the server.
        EXPECT_TRUE(e.codes().empty()) << "no server call was made";
    }
    EXPECT_EQ(lost.count(), 1);
    // A fully shut database accepts no connections, so it is brought back online before the
    // fixture is torn down.
    QProcess::execute(GFIX_PROGRAM, {"-online", "-user", "SYSDBA", file.path()});
}
