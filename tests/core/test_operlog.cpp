/*
 * Exercises AddOperLog against a live database and reads the result back from oper_log. The tests
 * write through the session's data module, while the reads go through a second connection, so a
 * row or change counts only once it is committed. That split is what lets a test tell the log's
 * own commit from the caller's still open work. The last test reaches the same log through the
 * global exception handler.
 */
#include "SessionFixture.h"
#include "globalex.h"
#include "operlog.h"

#include <QPushButton>

namespace {

struct OperLog : SessionFixture {
    struct Row {
        int operId = 0;
        QString task;
        int sessionId = 0;
        QString msg;
        int type = -1;
        QDateTime date;
    };

    // The condition goes into the SQL as it stands, so pass only literal SQL. Ordering by log_id
    // lets callers match rows to calls by index.
    QList<Row> rows(const QString& where = "1=1")
    {
        auto db = other();
        dbkit::Transaction tr(*db, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(*db, tr);
        q.setSql("select oper_id, task, session_id, n_msg, msg_type, date_msg from oper_log where " + where +
                 " order by log_id");
        QList<Row> out;
        for (q.open(); !q.eof(); q.next()) {
            out.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toString(),
                        q.value(4).toInt(), q.value(5).toDateTime()});
        }
        return out;
    }
};

} // namespace

TEST_F(OperLog, ARowCarriesTheSessionAndTheServersTime)
{
    CurOperId = 3;
    CurSessionId = 77;
    // Two seconds of slack on each side absorb rounding and small differences between the server's
    // clock and this one.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    AddOperLog(olAdded, QStringLiteral("Добавлен сотрудник 'Иванов'"), WorkstationName);
    AddOperLog(olDeleted, QStringLiteral("Удален"), "other: OM");

    const auto r = rows();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].operId, 3);
    EXPECT_EQ(r[0].task, "test: OM");
    EXPECT_EQ(r[0].sessionId, 77);
    EXPECT_EQ(r[0].msg, QStringLiteral("Добавлен сотрудник 'Иванов'"));
    // The literal 7, like the 9 below, pins the number stored in the table, so renumbering the
    // constants fails here.
    EXPECT_EQ(r[0].type, 7);
    EXPECT_GE(r[0].date, before);
    EXPECT_LE(r[0].date, QDateTime::currentDateTime().addSecs(2));
    EXPECT_EQ(r[1].task, "other: OM");
    EXPECT_EQ(r[1].type, 9);
}

TEST_F(OperLog, LongMessagesAreCutTo1000CharactersApostrophesKept)
{
    // Exactly 1000 characters, 10 apostrophes and 990 x, so nothing may be cut. Doubling the
    // apostrophes before the cut would make 1010 and lose the last ten x.
    const QString quoted = QString("'").repeated(10) + QString("x").repeated(990);
    struct {
        QString msg;
        QString stored;
    } cases[] = {
        {QString("a").repeated(1200), QString("a").repeated(1000)},
        {quoted, quoted},
        {QStringLiteral("Ж").repeated(1001), QStringLiteral("Ж").repeated(1000)},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        AddOperLog(olAction, c.msg, WorkstationName);
    const auto r = rows();
    ASSERT_EQ(r.size(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(r[int(i)].msg, cases[i].stored) << i;
}

TEST_F(OperLog, LoggingNeitherCommitsNorRollsBackTheCallersWork)
{
    // Left uncommitted in trWrite on purpose: the log call must neither publish this change nor
    // end the transaction.
    dbkit::execSql(dm->IBDB, dm->trWrite, "update opers set oper_name='half-done' where oper_id=1");
    AddOperLog(olError, "fmCtrl failure", WorkstationName);

    auto db = other();
    EXPECT_NE(readValue(*db, "select oper_name from opers where oper_id=1").toString(), "half-done")
        << "the caller's open work was committed by the log";
    EXPECT_TRUE(dm->trWrite.isActive());
    dm->trWrite.rollback();
    EXPECT_NE(readValue(*db, "select oper_name from opers where oper_id=1").toString(), "half-done");
    EXPECT_EQ(rows("msg_type=3").size(), 1) << "the log row survives the caller's rollback";
}

TEST_F(OperLog, NothingIsWrittenOrRaisedWithoutAConnectionOrOnAnError)
{
    // A task longer than its column fails inside the insert.
    EXPECT_NO_THROW(AddOperLog(olAction, "too long", QString("t").repeated(300)));
    dm->IBDB.disconnect();
    EXPECT_NO_THROW(AddOperLog(olAction, "disconnected", WorkstationName));
    // DM is global, so it is put back before anything else needs it; EXPECT_NO_THROW catches a
    // throw, so the restoring line still runs.
    TDM* saved = DM;
    DM = nullptr;
    EXPECT_NO_THROW(AddOperLog(olAction, "no data module", WorkstationName));
    DM = saved;
    dm->IBDB.connect();
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(OperLog, TheExceptionHandlerRollsBackThenLogsThroughIt)
{
    InstallOperLog();
    TGlobalExHandler handler;
    QPushButton bbSave;
    bbSave.setObjectName("bbSave");
    dbkit::execSql(dm->IBDB, dm->trWrite, "update opers set oper_name='half-done' where oper_id=1");
    handler.HandleException(&bbSave, QStringLiteral("violation of FOREIGN KEY"));
    // The writer is global and would outlive this test, so it is removed before the checks.
    SetOperLogWriter(nullptr);

    const auto r = rows();
    ASSERT_EQ(r.size(), 1);
    // The sender's object name is put before the error text, hence the name given to the button
    // above.
    EXPECT_EQ(r[0].msg, "bbSave violation of FOREIGN KEY");
    EXPECT_EQ(r[0].type, olError);
    EXPECT_EQ(r[0].task, "test: OM");
    EXPECT_NE(readValue(*other(), "select oper_name from opers where oper_id=1").toString(), "half-done");
}
