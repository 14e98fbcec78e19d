// The journal purges and the archiving of the event journal into dated
// tables, driven through the window against a real database, and an
// archiving stopped half way in a process of its own and run again.
#include "SessionFixture.h"

#include "DateField.h"
#include "Peer.h"
#include "StopProcess.h"
#include "Wait.h"
#include "dbcreate.h"
#include "delarc.h"
#include "monitoring.h"
#include "registry.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// Events written on 24..27 March 2012, one of them exactly at midnight
// starting the 26th, with log ids 1..n.
const QStringList kEventTimes = {
    "2012-03-24 08:00:00", "2012-03-24 18:30:00", "2012-03-25 09:15:00", "2012-03-25 23:59:59",
    "2012-03-26 00:00:00", "2012-03-26 00:00:01", "2012-03-26 12:00:00", "2012-03-27 07:45:00",
};

struct DelArc : SessionFixture {
    void SetUp() override
    {
        SessionFixture::SetUp();
        registerMonitoringWindows();
    }
    void TearDown() override
    {
        delete fmDelArc;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    TfmDelArc& open()
    {
        EXPECT_TRUE(ShowRegisteredWindow(WellKnownForms::DelArc));
        return *fmDelArc;
    }

    // Events at the given database times (controller time one minute
    // earlier), log ids from `firstId` on.
    void writeEvents(const QStringList& times, int firstId = 1)
    {
        QStringList s;
        for (int i = 0; i < times.size(); ++i)
            s << QString("insert into event_log (log_id, event_date, event_code, date_record) "
                         "values (%1, dateadd(-1 minute to timestamp '%2'), 1, '%2')")
                     .arg(firstId + i)
                     .arg(times[i]);
        exec(s);
    }

    // The keys of a table's rows, in order.
    QList<qint64> ids(const QString& table, const QString& key = "log_id")
    {
        QList<qint64> r;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select " + key + " from " + table + " order by " + key);
        for (q.open(); !q.eof(); q.next())
            r << q.value(0).toLongLong();
        q.close();
        tr.commit();
        return r;
    }

    // An empty journal and no archive table, for the next case of a table.
    void clearJournal()
    {
        exec("delete from event_log");
        if (ArchiveTableExists(dm->IBDB, "event_log_2012_03_26"))
            exec("drop table event_log_2012_03_26");
    }

    // The archive table's indexes that are switched off.
    int inactiveIndexes()
    {
        return count("rdb$indices where rdb$relation_name='EVENT_LOG_2012_03_26' and rdb$index_inactive=1");
    }

    void grantDelete(bool granted)
    {
        exec({"insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'p2', 'A', 'A')",
              "insert into opers (oper_id, oper_name, login, prof_id) values (2, 'op2', 'op2', 2)",
              QString("insert into oper_func (prof_id, func_id, flag_insert, flag_update, flag_delete, flag_print) "
                      "values (2, 18, 'Y', 'Y', '%1', 'Y')")
                  .arg(granted ? "Y" : "N")});
        CurOperId = 2;
        CurProfId = 2;
    }
};

TEST(ArchiveNames, SuffixIsBuiltFromTheDateAlone)
{
    struct {
        QDate date;
        QString table;
    } cases[] = {
        {QDate(2012, 3, 26), "event_log_2012_03_26"},
        {QDate(2012, 11, 5), "event_log_2012_11_05"},
        {QDate(999, 1, 1), "event_log_0999_01_01"},
        {QDate(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArchiveTableName(c.date), c.table) << c.date.toString().toStdString();
}

// After the cleaning the attachment's cached pages are written out by
// reading the live journal by its key until as many pages as the cache holds
// were read: no fewer (a held page would be left for the detach), not the
// whole of a journal larger than the cache, the whole of a smaller one, and
// nothing once told to stop. A database of its own whose header gives the
// cache 100 pages, with a journal of wide rows.
TEST(ChangedPages, WrittenOutByReadingAsManyPagesAsTheCacheHolds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pages.fdb");
    dbkit::Database::createDatabase(path, "SYSDBA", {});
    constexpr int kBuffers = 100;
    SetPageBuffers(path, "SYSDBA", {}, kBuffers);
    const auto fill = [&](int rows) {
        dbkit::Database db;
        db.setDatabaseName(path);
        db.connect();
        db.executeImmediate("recreate table event_log (log_id bigint primary key, pad varchar(2000))");
        // About eight rows a page of 16 KB; a repeated 36-character text,
        // which the record compression does not shrink.
        db.executeImmediate(QString("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                                    "insert into event_log values (:i, lpad('', 1800, uuid_to_char(gen_uuid()))); "
                                    "i = i + 1; end end")
                                .arg(rows));
        db.disconnect();
    };
    const struct {
        const char* what;
        int rows;
        bool stopAtOnce;
        qint64 least, most; // pages read
    } cases[] = {
        // 40 rows a read: about 5 pages.
        {"journal of about 500 pages", 4000, false, kBuffers, kBuffers + 20},
        {"journal of about 25 pages", 200, false, 20, kBuffers - 1},
        {"told to stop", 4000, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fill(c.rows);
        dbkit::Database db;
        db.setDatabaseName(path);
        db.connect();
        ASSERT_EQ(db.pageBuffers(), kBuffers);
        int asked = 0;
        const qint64 pages = WriteOutChangedPages(db, 40, [&] {
            ++asked;
            return !c.stopAtOnce;
        });
        EXPECT_GE(pages, c.least);
        EXPECT_LE(pages, c.most);
        if (c.stopAtOnce) {
            EXPECT_EQ(asked, 1);
        }
        db.disconnect();
    }
}

// Archiving with the cut-off 26.03.2012 makes event_log_2012_03_26 with
// exactly the events written up to that day's midnight (the midnight one
// included), in steps smaller than a day, and takes them out of the live
// journal; the table has its four indexes.
TEST_F(DelArc, ArchivingMovesExactlyTheEventsUpToTheCutOff)
{
    writeEvents(kEventTimes);
    TfmDelArc& w = open();
    w.archiveStepRows = 1;
    w.edEvent->setDate(QDate(2012, 3, 26));
    w.rbArc->setChecked(true);
    w.RzBitBtn1->click();

    EXPECT_EQ(questions, QStringList{"События будут сохранены в архивной таблице. Продолжить? "});
    EXPECT_TRUE(messages.contains("Архивирование выполнено.")) << messages.join("|").toStdString();
    EXPECT_EQ(ids("event_log_2012_03_26"), (QList<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ids("event_log"), (QList<qint64>{6, 7, 8}));
    EXPECT_EQ(count("rdb$indices where rdb$relation_name='EVENT_LOG_2012_03_26' and rdb$index_name in "
                    "('I_EVENT_LOGIDDESC_2012_03_26','I_EVENT_DATE_2012_03_26','I_EVENT_CDATE_2012_03_26',"
                    "'I_EVENT_CDATEDESC_2012_03_26')"),
              4);
    // Every column came along.
    EXPECT_EQ(count("event_log_2012_03_26 a where a.date_record='2012-03-26 00:00:00' "
                    "and a.event_date='2012-03-25 23:59:00' and a.event_code=1"),
              1);
    EXPECT_EQ(count("oper_log where msg_type=9 and n_msg containing 'event_log_2012_03_26'"), 1);
}

// The plain purge keeps the event written exactly at the cut-off's midnight,
// which the archiving takes; a No changes nothing.
TEST_F(DelArc, PlainPurgeKeepsTheMidnightEventAndNoChangesNothing)
{
    writeEvents(kEventTimes);
    TfmDelArc& w = open();
    w.edEvent->setDate(QDate(2012, 3, 26));

    answerYes = false;
    w.RzBitBtn1->click();
    w.rbArc->setChecked(true);
    w.RzBitBtn1->click();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(count("event_log"), kEventTimes.size());
    EXPECT_EQ(count("rdb$relations where rdb$relation_name starting 'EVENT_LOG_2012'"), 0);

    answerYes = true;
    w.rbDel->setChecked(true);
    w.RzBitBtn1->click();
    EXPECT_EQ(questions.last(), "Точно удаляем? (удаление будет выполнено безвозвратно)");
    EXPECT_EQ(messages.last(), "Удаление выполнено.");
    EXPECT_EQ(ids("event_log"), (QList<qint64>{5, 6, 7, 8}));
}

// The command journal's purge takes only the history: executed and failed
// commands, and deferred ones that ran once. Waiting and held commands, and
// periodic ones whatever their flag, are live work and stay; so do rows
// newer than the cut-off.
TEST_F(DelArc, CommandPurgeKeepsLiveWork)
{
    exec({
        "insert into control_commands (command_id, command_code, command_time, flag) values (1, 1, '2012-03-01', 'Y')",
        "insert into control_commands (command_id, command_code, command_time, flag) values (2, 1, '2012-03-01', 'T')",
        "insert into control_commands (command_id, command_code, command_time, flag) values (3, 1, '2012-03-01', 'X')",
        "insert into control_commands (command_id, command_code, command_time, flag) values (4, 1, '2012-03-01', 'F')",
        "insert into control_commands (command_id, command_code, command_time, flag) values (5, 1, '2012-03-01', 'E')",
        "insert into control_commands (command_id, command_code, command_time, flag) values (6, 1, '2012-04-01', 'X')",
        // deferred: waiting once, waiting periodic, done once, failed once,
        // periodic with a finished flag, done after the cut-off
        "insert into control_plan (command_id, command_code, time_exec, repeat_flag, delta_time, flag) "
        "values (11, 1, '2012-03-01', 'N', 0, 'Y')",
        "insert into control_plan (command_id, command_code, time_exec, repeat_flag, delta_time, flag) "
        "values (12, 1, '2012-03-01', 'Y', 60, 'Y')",
        "insert into control_plan (command_id, command_code, time_exec, repeat_flag, delta_time, flag) "
        "values (13, 1, '2012-03-01', 'N', 0, 'X')",
        "insert into control_plan (command_id, command_code, time_exec, repeat_flag, delta_time, flag) "
        "values (14, 1, '2012-03-01', 'N', 0, 'F')",
        "insert into control_plan (command_id, command_code, time_exec, repeat_flag, delta_time, flag) "
        "values (15, 1, '2012-03-01', 'Y', 60, 'X')",
        "insert into control_plan (command_id, command_code, time_exec, repeat_flag, delta_time, flag) "
        "values (16, 1, '2012-04-01', 'N', 0, 'X')",
    });
    TfmDelArc& w = open();
    w.edCom->setDate(QDate(2012, 3, 26));
    w.RzBitBtn2->click();
    EXPECT_EQ(messages.last(), "Журнал команд очищен");
    EXPECT_EQ(ids("control_commands", "command_id"), (QList<qint64>{1, 2, 5, 6}));
    EXPECT_EQ(ids("control_plan", "command_id"), (QList<qint64>{11, 12, 15, 16}));
}

// The other purges: each takes what is at or before its cut-off; the
// foreign-token purge keeps the placeholder token and own tokens.
TEST_F(DelArc, OtherPurgesTakeTheirRowsUpToTheCutOff)
{
    exec({
        "insert into error_log (error_id, error, date_record) values (1, 'a', '2012-03-25 10:00:00')",
        "insert into error_log (error_id, error, date_record) values (2, 'b', '2012-03-26 00:00:00')",
        "insert into error_log (error_id, error, date_record) values (3, 'c', '2012-03-26 00:00:01')",
        "insert into access_rights_h (rights_id_num, reader_id, token_id, date_record) values (1, 1, 1, "
        "'2012-03-26 00:00:00')",
        "insert into access_rights_h (rights_id_num, reader_id, token_id, date_record) values (2, 1, 1, "
        "'2012-03-27 00:00:00')",
        "insert into event_error (error_id, error) values (1, 'x')",
        "insert into tokens (token_id, token_code_number, legal) values (501, '0000000000000501', 'N')",
        "insert into tokens (token_id, token_code_number, legal) values (502, '0000000000000502', 'Y')",
        "update tokens set legal='N' where token_id=0",
    });
    TfmDelArc& w = open();
    w.edError->setDate(QDate(2012, 3, 26));
    w.RzBitBtn5->click();
    EXPECT_EQ(ids("error_log", "error_id"), (QList<qint64>{3}));
    w.edToken->setDate(QDate(2012, 3, 26));
    w.RzBitBtn3->click();
    EXPECT_EQ(messages.last(), "Архив прав доступа очищен.");
    EXPECT_EQ(count("access_rights_h"), 1);
    w.RzBitBtn6->click();
    EXPECT_EQ(questions.last(), "Будет очищен журнал событий, квалифицированных системой как ошибочные. \n"
                                "Это никак не повлияет на работу. \nПродолжить?");
    EXPECT_EQ(messages.last(), "Журнал ошибочных сообщений очищен.");
    EXPECT_EQ(count("event_error"), 0);
    w.RzBitBtn4->click();
    EXPECT_EQ(messages.last(), "Список сторонних жетонов очищен.");
    EXPECT_EQ(count("tokens where token_id in (0, 502)"), 2);
    EXPECT_EQ(count("tokens where token_id=501"), 0);
    EXPECT_EQ(count("oper_log where msg_type=9"), 4);
}

// A failing archiving (a table of the archive's name that cannot take the
// events) moves nothing: the copy and the delete are undone together, the
// operator is told in Russian and the error is logged.
TEST_F(DelArc, FailedArchivingMovesNothing)
{
    writeEvents(kEventTimes);
    exec("create table event_log_2012_03_26 (log_id bigint not null primary key, note varchar(10))");
    TfmDelArc& w = open();
    w.edEvent->setDate(QDate(2012, 3, 26));
    w.rbArc->setChecked(true);
    w.RzBitBtn1->click();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().startsWith("Не удается выполнить удаление")) << messages.last().toStdString();
    EXPECT_EQ(count("event_log"), kEventTimes.size());
    EXPECT_EQ(count("event_log_2012_03_26"), 0);
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting 'fmDelArc '"), 1);
}

// When the archive table cannot be made whole (an index name of it taken by
// another table), none of it is left behind and no event moves.
TEST_F(DelArc, ArchiveTableMadeWholeOrNotAtAll)
{
    writeEvents(kEventTimes);
    exec("create table other_log (id integer)");
    exec("create index i_event_cdate_2012_03_26 on other_log (id)");
    TfmDelArc& w = open();
    w.edEvent->setDate(QDate(2012, 3, 26));
    w.rbArc->setChecked(true);
    w.RzBitBtn1->click();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().startsWith("Не удается создать архивную таблицу.")) << messages.last().toStdString();
    EXPECT_EQ(count("rdb$relations where rdb$relation_name='EVENT_LOG_2012_03_26'"), 0);
    EXPECT_EQ(count("event_log"), kEventTimes.size());
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting 'fmDelArc '"), 1);
}

// An empty date is refused before anything is asked.
TEST_F(DelArc, EmptyDateIsRefused)
{
    writeEvents(kEventTimes);
    TfmDelArc& w = open();
    w.RzBitBtn1->click();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(messages, QStringList{"Укажите дату."});
    EXPECT_EQ(count("event_log"), kEventTimes.size());
}

// Without the delete right the purge buttons are hidden, and a purge
// reached anyway refuses.
TEST_F(DelArc, PurgesNeedTheDeleteRight)
{
    writeEvents(kEventTimes);
    grantDelete(false);
    TfmDelArc& w = open();
    EXPECT_TRUE(w.RzBitBtn1->isHidden());
    EXPECT_TRUE(w.RzBitBtn4->isHidden());
    w.edEvent->setDate(QDate(2012, 3, 26));
    w.RzBitBtn1->click();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(count("event_log"), kEventTimes.size());
}

// Archives up to 26.03.2012 with the given step and returns the events of
// each committed step.
QList<qint64> archiveSteps(dbkit::Database& db, int stepRows, const TArchiveProgress& also = {})
{
    QList<qint64> steps;
    ArchiveEvents(db, QDate(2012, 3, 26), stepRows, [&](const TArchiveStep& step, bool committed) {
        if (committed)
            steps << step.moved;
        if (also)
            also(step, committed);
    });
    return steps;
}

// The keys of the events written up to the cut-off's midnight, and of the
// others.
// `n` event times `stepSecs` apart from 16 March 2012, 8:00 on.
QStringList evenlyFrom16March(int n, int stepSecs)
{
    QStringList times;
    for (int i = 0; i < n; ++i)
        times << QDateTime(QDate(2012, 3, 16), QTime(8, 0)).addSecs(i * stepSecs).toString("yyyy-MM-dd hh:mm:ss");
    return times;
}

void splitAtCutOff(const QStringList& times, QList<qint64>& before, QList<qint64>& after)
{
    for (int i = 0; i < times.size(); ++i)
        (times[i] <= "2012-03-26 00:00:00" ? before : after) << i + 1;
}

// The steps go by record time, across midnight as well; the events of one
// instant are never split between two steps, and an instant holding more
// events than a step is taken whole. Every event up to the cut-off ends in
// the archive once, the later ones stay.
TEST_F(DelArc, StepsFollowRecordTimeAndKeepAnInstantTogether)
{
    struct {
        const char* what;
        QStringList times;
        int stepRows;
        QList<qint64> steps;
    } cases[] = {
        {"across midnight",
         {"2012-03-24 23:59:58", "2012-03-24 23:59:59", "2012-03-25 00:00:00", "2012-03-25 00:00:01",
          "2012-03-25 23:59:59", "2012-03-26 00:00:00", "2012-03-26 00:00:01"},
         4,
         {4, 2}},
        {"an instant at a step's end goes to the next step",
         {"2012-03-25 10:00:00", "2012-03-25 10:01:00", "2012-03-25 10:02:00", "2012-03-25 10:02:00",
          "2012-03-25 10:02:00", "2012-03-25 10:03:00"},
         3,
         {2, 3, 1}},
        {"an instant larger than a step is taken whole",
         {"2012-03-25 10:00:00", "2012-03-25 10:01:00", "2012-03-25 10:01:00", "2012-03-25 10:01:00",
          "2012-03-25 10:01:00", "2012-03-25 10:01:00", "2012-03-25 10:02:00"},
         2,
         {1, 5, 1}},
        {"keys out of time order",
         {"2012-03-25 12:00:00", "2012-03-24 12:00:00", "2012-03-26 08:00:00", "2012-03-23 12:00:00",
          "2012-03-25 06:00:00"},
         2,
         {2, 2}},
        {"the cut-off's midnight, shared by two events",
         {"2012-03-25 12:00:00", "2012-03-26 00:00:00", "2012-03-26 00:00:00", "2012-03-26 00:00:01"},
         1,
         {1, 2}},
        {"an instant within a millisecond, larger than a step",
         {"2012-03-25 10:00:00.0000", "2012-03-25 10:00:00.1234", "2012-03-25 10:00:00.1234",
          "2012-03-25 10:00:00.1234", "2012-03-25 10:00:00.5000"},
         2,
         {1, 3, 1}},
        {"the last events within the last millisecond before the cut-off",
         {"2012-03-25 23:59:59.9995", "2012-03-25 23:59:59.9999", "2012-03-26 00:00:00.0001"},
         5,
         {2}},
        {"the cut-off's millisecond, larger than a step",
         {"2012-03-26 00:00:00", "2012-03-26 00:00:00", "2012-03-26 00:00:00.0005"},
         1,
         {2}},
        {"all in one step", {"2012-03-20 12:00:00", "2012-03-21 12:00:00", "2012-03-27 12:00:00"}, 100, {2}},
        {"nothing up to the cut-off", {"2012-03-26 00:00:01"}, 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearJournal();
        writeEvents(c.times);
        EXPECT_EQ(archiveSteps(dm->IBDB, c.stepRows), c.steps);
        QList<qint64> before, after;
        splitAtCutOff(c.times, before, after);
        EXPECT_EQ(ids("event_log_2012_03_26"), before);
        EXPECT_EQ(ids("event_log"), after);
    }
}

// A step that fails between its copy and its delete is undone whole, the
// steps before it stay done, and the archiving run again moves the rest:
// every event once, wherever the failure fell.
TEST_F(DelArc, FailedStepIsUndoneAndTheRunAgainMovesTheRest)
{
    const QStringList times = {
        "2012-03-24 08:00:00", "2012-03-24 09:00:00", "2012-03-24 09:00:00", "2012-03-24 09:00:00",
        "2012-03-25 23:59:59", "2012-03-26 00:00:00", "2012-03-26 00:00:00", "2012-03-26 10:00:00",
    };
    QList<qint64> before, after;
    splitAtCutOff(times, before, after);
    struct {
        const char* what;
        int stepRows;
        int failingStep;
        QList<qint64> archivedAfterFailure;
    } cases[] = {
        {"the first step", 2, 1, {}},
        {"a step taking an instant whole", 2, 2, {1}},
        {"the last step", 2, 4, {1, 2, 3, 4, 5}},
        {"the only step", 100, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearJournal();
        writeEvents(times);
        int stepNo = 0;
        EXPECT_THROW(archiveSteps(dm->IBDB, c.stepRows,
                                  [&](const TArchiveStep&, bool committed) {
                                      if (!committed && ++stepNo == c.failingStep)
                                          throw dbkit::DbError("сбой связи");
                                  }),
                     dbkit::DbError);
        EXPECT_EQ(ids("event_log_2012_03_26"), c.archivedAfterFailure);
        EXPECT_EQ(ids("event_log").size() + c.archivedAfterFailure.size(), times.size());

        EXPECT_EQ(inactiveIndexes(), 0);

        ArchiveEvents(dm->IBDB, QDate(2012, 3, 26), c.stepRows);
        EXPECT_EQ(ids("event_log_2012_03_26"), before);
        EXPECT_EQ(ids("event_log"), after);
    }
}

// The archive's indexes are off while the events move in, and on with every
// event in them when the archiving ends, also when a killed run left them
// off.
TEST_F(DelArc, ArchiveIndexesHoldEveryEventWhenTheArchivingEnds)
{
    writeEvents(kEventTimes);
    CreateArchiveTable(dm->IBDB, QDate(2012, 3, 26));
    exec({"insert into event_log_2012_03_26 (log_id, user_id, user_id_num, token_id, token_id_num, reader_id, "
          "reader_id_num, event_date, event_code, date_record) select log_id, user_id, user_id_num, token_id, "
          "token_id_num, reader_id, reader_id_num, event_date, event_code, date_record from event_log where log_id=1",
          "delete from event_log where log_id=1", "alter index i_event_date_2012_03_26 inactive",
          "alter index i_event_cdatedesc_2012_03_26 inactive"});
    QList<int> offDuringSteps;
    ArchiveEvents(dm->IBDB, QDate(2012, 3, 26), 2, [&](const TArchiveStep&, bool committed) {
        if (!committed)
            offDuringSteps << inactiveIndexes();
    });
    EXPECT_EQ(offDuringSteps, (QList<int>{4, 4}));
    EXPECT_EQ(inactiveIndexes(), 0);
    // Each index finds every archived event.
    struct {
        const char* index;
        const char* condition;
    } indexes[] = {
        {"I_EVENT_LOGIDDESC_2012_03_26", "log_id>0"},
        {"I_EVENT_DATE_2012_03_26", "date_record>'2000-01-01'"},
        {"I_EVENT_CDATE_2012_03_26", "event_date>'2000-01-01'"},
        {"I_EVENT_CDATEDESC_2012_03_26", "event_date>'2000-01-01'"},
    };
    for (const auto& i : indexes)
        EXPECT_EQ(count(QString("event_log_2012_03_26 where %1 plan (event_log_2012_03_26 index (%2))")
                            .arg(i.condition, i.index)),
                  5)
            << i.index;
}

// An event written while the archiving runs, with a record time the steps
// have already passed, is moved too; one written at the current time stays.
TEST_F(DelArc, EventWrittenBehindTheStepsIsMovedToo)
{
    QStringList times;
    for (int i = 0; i < 12; ++i)
        times << QDateTime(QDate(2012, 3, 24), QTime(9, 0)).addSecs(i * 3600).toString("yyyy-MM-dd hh:mm:ss");
    writeEvents(times);
    auto server = other();
    int committedSteps = 0;
    const QList<qint64> steps = archiveSteps(dm->IBDB, 5, [&](const TArchiveStep&, bool committed) {
        if (!committed || ++committedSteps != 1)
            return;
        dbkit::Transaction tr(*server, dbkit::Transaction::ReadCommittedWrite);
        dbkit::execSql(*server, tr,
                       "insert into event_log (log_id, event_date, event_code, date_record) "
                       "values (500, '2012-03-24 08:00:00', 1, '2012-03-24 08:00:00')");
        dbkit::execSql(*server, tr,
                       "insert into event_log (log_id, event_date, event_code) values (501, current_timestamp, 1)");
        tr.commit();
    });
    EXPECT_EQ(steps, (QList<qint64>{5, 5, 2, 1}));
    QList<qint64> archived;
    for (int i = 1; i <= 12; ++i)
        archived << i;
    archived << 500;
    EXPECT_EQ(ids("event_log_2012_03_26"), archived);
    EXPECT_EQ(ids("event_log"), QList<qint64>{501});
    server->disconnect();
}

// The moved events of the live journal: no step reads them again, so none
// of them is cleared from the journal's indexes during the archiving (which
// would make every step pay for those before it); the count afterwards
// clears them all at once.
TEST_F(DelArc, StepsDoNotReadTheEventsAlreadyMoved)
{
    const QStringList times = evenlyFrom16March(120, 7200);
    writeEvents(times);
    QList<qint64> before, after;
    splitAtCutOff(times, before, after);
    const QString cleared = "select coalesce(sum(r.mon$record_expunges), 0) from mon$table_stats t "
                            "join mon$record_stats r on r.mon$stat_id=t.mon$record_stat_id "
                            "join mon$attachments a on a.mon$stat_id=t.mon$stat_id "
                            "where a.mon$attachment_id=current_connection and t.mon$table_name='EVENT_LOG'";
    EXPECT_EQ(archiveSteps(dm->IBDB, 7).size(), (before.size() + 6) / 7);
    EXPECT_EQ(readValue(dm->IBDB, cleared).toLongLong(), 0);
    EXPECT_EQ(readValue(dm->IBDB, "select count(*) from event_log").toLongLong(), after.size());
    EXPECT_EQ(readValue(dm->IBDB, cleared).toLongLong(), before.size());
}

// After an archiving the moved events are cleared from the live journal's
// indexes part by part by the cleaning's reads. A cleaning stopped after a
// few parts leaves the rest to the next reader, who clears exactly what is
// left; the events are where the archiving put them either way.
TEST_F(DelArc, CleaningClearsTheMovedEventsPartByPartAndLeavesTheRestToTheNextReader)
{
    const QStringList times = evenlyFrom16March(120, 7200);
    QList<qint64> before, after;
    splitAtCutOff(times, before, after);
    const auto cleared = [](dbkit::Database& db) {
        return readValue(db, "select coalesce(sum(r.mon$record_expunges), 0) from mon$table_stats t "
                             "join mon$record_stats r on r.mon$stat_id=t.mon$record_stat_id "
                             "join mon$attachments a on a.mon$stat_id=t.mon$stat_id "
                             "where a.mon$attachment_id=current_connection and t.mon$table_name='EVENT_LOG'")
            .toLongLong();
    };
    const struct {
        const char* what;
        int partsBeforeStop; // -1: never stopped
        qint64 parts;
        qint64 clearedByCleaning;
    } cases[] = {
        {"whole", -1, (before.size() + 9) / 10, before.size()},
        {"stopped after two parts", 2, 2, 20},
        {"stopped before the first part", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearJournal();
        // What the previous case deleted is cleared here, not counted below.
        readValue(dm->IBDB, "select count(*) from event_log");
        writeEvents(times);
        ASSERT_EQ(ArchiveEvents(dm->IBDB, QDate(2012, 3, 26), 7), before.size());

        auto cleaning = other();
        int asked = 0;
        const qint64 parts = CleanArchivedEvents(*cleaning, QDate(2012, 3, 26), 10, [&] {
            return c.partsBeforeStop < 0 || asked++ < c.partsBeforeStop;
        });
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(cleared(*cleaning), c.clearedByCleaning);
        cleaning->disconnect();

        auto nextReader = other();
        EXPECT_EQ(readValue(*nextReader, "select count(*) from event_log").toLongLong(), after.size());
        EXPECT_EQ(cleared(*nextReader), before.size() - c.clearedByCleaning);
        nextReader->disconnect();
        EXPECT_EQ(ids("event_log_2012_03_26"), before);
        EXPECT_EQ(ids("event_log"), after);
    }
}

// The window reports the archiving done once the events are moved; its
// status line says the journal is being cleaned until the cleaning in the
// background ends. Closed meanwhile, it stops the cleaning and nothing is
// lost or doubled.
TEST_F(DelArc, TheWindowCleansInTheBackgroundAndMayBeClosedMeanwhile)
{
    const QStringList times = evenlyFrom16March(200, 3600);
    QList<qint64> before, after;
    splitAtCutOff(times, before, after);
    for (bool closeAtOnce : {false, true}) {
        SCOPED_TRACE(closeAtOnce ? "closed at once" : "left open");
        clearJournal();
        writeEvents(times);
        TfmDelArc& w = open();
        w.archiveStepRows = 50;
        w.cleanPartRows = 3;
        w.edEvent->setDate(QDate(2012, 3, 26));
        w.rbArc->setChecked(true);
        messages.clear();
        w.RzBitBtn1->click();
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.last(), "Архивирование выполнено.");
        if (closeAtOnce) {
            delete fmDelArc;
        } else {
            EXPECT_EQ(w.lbStatus->text(), "Идет очистка журнала событий от перенесенных в архив записей...");
            ASSERT_TRUE(waitFor([&] { return !w.cleaner->isRunning(); }, 30000));
            ASSERT_TRUE(waitFor([&] { return w.lbStatus->text() == "Очистка журнала событий завершена."; }));
            delete fmDelArc;
        }
        EXPECT_EQ(ids("event_log_2012_03_26"), before);
        EXPECT_EQ(ids("event_log"), after);
    }
}

// Another workstation reading the archive table of an archiving that is
// being completed does not stop it.
TEST_F(DelArc, ArchivingCompletesWhileTheArchiveIsRead)
{
    writeEvents(kEventTimes);
    CreateArchiveTable(dm->IBDB, QDate(2012, 3, 26));
    auto reader = other();
    dbkit::Transaction tr(*reader, dbkit::Transaction::ReadCommittedRead);
    dbkit::Query q(*reader, tr);
    q.setSql("select log_id from event_log_2012_03_26 where date_record>'2000-01-01' order by date_record");
    q.open();
    EXPECT_EQ(ArchiveEvents(dm->IBDB, QDate(2012, 3, 26), 2), 5);
    q.close();
    tr.commit();
    reader->disconnect();
    EXPECT_EQ(ids("event_log_2012_03_26"), (QList<qint64>{1, 2, 3, 4, 5}));
}

// An archiving stopped half way, in the middle of a step, and run again
// ends with every event exactly once: in the archive when written up to the
// cut-off, in the live journal otherwise. The hardware server's events
// written meanwhile stay in the live journal.
TEST_F(DelArc, InterruptedArchivingResumesWithEveryEventOnce)
{
    if (!QFile::exists(ARCHIVE_RUNNER))
        SKIP_WITHOUT_PEER("orvex-archive-runner is not built");
    // 300 events over ten days of March (30 a day), then 20 after the
    // cut-off.
    QStringList times;
    for (int i = 0; i < 300; ++i)
        times << QDateTime(QDate(2012, 3, 16 + i / 30), QTime(8, 0).addSecs((i % 30) * 60))
                     .toString("yyyy-MM-dd hh:mm:ss");
    for (int i = 0; i < 20; ++i)
        times << QDateTime(QDate(2012, 3, 26), QTime(9, 0).addSecs(i)).toString("yyyy-MM-dd hh:mm:ss");
    writeEvents(times);

    QProcess runner;
    runner.start(ARCHIVE_RUNNER, {file.path(), "2012-03-26", "7", "5"});
    ASSERT_TRUE(runner.waitForStarted(5000));
    QByteArray out;
    while (!out.contains("paused") && runner.state() == QProcess::Running) {
        runner.waitForReadyRead(1000);
        out += runner.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("paused")) << out.toStdString() << runner.readAllStandardError().toStdString();

    // Five steps of seven are done. While the sixth is open its copy is not
    // seen; every event is once.
    const auto live = [&] { return ids("event_log"); };
    const auto archived = [&] { return ids("event_log_2012_03_26"); };
    EXPECT_EQ(archived().size(), 35);
    EXPECT_EQ(live().size() + archived().size(), 320);
    exec("insert into event_log (log_id, event_date, event_code) values (1000, current_timestamp, 1)");

    StopProcess(runner);
    EXPECT_EQ(runner.exitCode(), 3) << runner.readAllStandardError().toStdString();
    EXPECT_EQ(archived().size(), 35);
    EXPECT_EQ(live().size(), 286);

    EXPECT_EQ(ArchiveEvents(dm->IBDB, QDate(2012, 3, 26), 7), 265);
    QList<qint64> before, after;
    for (int i = 1; i <= 300; ++i)
        before << i;
    for (int i = 301; i <= 320; ++i)
        after << i;
    after << 1000;
    EXPECT_EQ(archived(), before);
    EXPECT_EQ(live(), after);
}

} // namespace

// The window closes from its own button, keeping what was typed for the
// next showing.
TEST_F(DelArc, CloseButtonHidesTheWindowAndKeepsTheDates)
{
    TfmDelArc& w = open();
    ASSERT_TRUE(w.isVisible());
    w.edEvent->setDate(QDate(2024, 3, 1));
    w.bbClose->click();
    EXPECT_FALSE(w.isVisible());
    ShowDelArcForm();
    ASSERT_EQ(fmDelArc, &w) << "the same window shows again";
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.edEvent->date(), QDate(2024, 3, 1));
}
