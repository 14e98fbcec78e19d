// What the journals share: the filter toggle follows the panel itself, so
// it works the same whether or not the journal is on screen yet (a window is
// built, refreshed and only then shown); the journals listed as their
// newest rows or by a period take a period only when it can be used.

#include "DataSet.h"
#include "DateField.h"
#include "HeldImport.h"
#include "RecordReads.h"
#include "Query.h"
#include "SecondWorkstation.h"
#include "SessionFixture.h"
#include "Transaction.h"
#include "commands.h"
#include "errors.h"
#include "journalkit.h"
#include "plan.h"
#include "registry.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

TEST(JournalKit, TheFilterToggleHidesAndShowsThePanelOfAWindowNotYetShown)
{
    QWidget window;
    auto* lay = new QVBoxLayout(&window);
    auto* panel = new QGroupBox("Фильтр", &window);
    panel->setFixedHeight(170);
    lay->addWidget(panel);
    auto* button = new QToolButton(&window);
    button->setCheckable(true);
    button->setChecked(true);

    for (const bool onScreen : {false, true}) {
        SCOPED_TRACE(onScreen ? "shown" : "not shown");
        if (onScreen)
            window.show();
        EXPECT_FALSE(ToggleFilterPanel(panel, 170, button));
        EXPECT_TRUE(panel->isHidden());
        EXPECT_EQ(panel->maximumHeight(), 0);
        EXPECT_FALSE(button->isChecked());

        EXPECT_TRUE(ToggleFilterPanel(panel, 170, button));
        EXPECT_FALSE(panel->isHidden());
        EXPECT_EQ(panel->maximumHeight(), 170);
        EXPECT_TRUE(button->isChecked());
    }
}

namespace {

struct LastOrPeriod : SessionFixture {
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec({"insert into clients (client_id, client_name, client_ip, build_id) values (1, 'Линия 1', 'host-a', 0)",
              "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (7, 1, 0, "
              "'Вход 7', 0)"});
    }
    void TearDown() override
    {
        delete fmCommands;
        delete fmPlan;
        delete fmErrors;
        ClearRegistry();
        SessionFixture::TearDown();
    }
};

} // namespace

// The command journal, the deferred commands and the system messages take a
// period only with both its ends, and the system messages only with its end
// after its start; a refused period leaves the list as it was, a usable one
// is read.
TEST_F(LastOrPeriod, AJournalReadsOnlyAPeriodItCanUse)
{
    struct Journal {
        const char* name;
        std::function<QWidget*()> open;
        std::function<void()> refresh;
        std::function<int()> rows;
        const char* row; // a row of March 2026
        bool ordered;
    };
    const Journal journals[] = {
        {"commands",
         [] {
             ShowCommandsForm();
             return fmCommands;
         },
         [] { fmCommands->bbRefreshClick(); }, [] { return fmCommands->quCom->rowCount(); },
         "insert into control_commands (command_id, ctrl_id, reader_code_number, m_command, command_code, "
         "command_data, command_time, flag, oper_id, client_ip, client_id) values (1, 7, 0, 'N', 12, '', "
         "'2026-03-10 12:00:00', 'Y', 1, 'host-a', 1)",
         false},
        {"deferred commands",
         [] {
             ShowPlanForm();
             return fmPlan;
         },
         [] { fmPlan->bbRefreshClick(); }, [] { return fmPlan->quCom->rowCount(); },
         "insert into control_plan (command_id, ctrl_id, reader_code_number, m_command, command_code, command_data, "
         "command_time, time_exec, repeat_flag, delta_time, flag, oper_id, client_ip, client_id) values (1, 7, 0, "
         "'N', 12, '', '2026-03-10 11:00:00', '2026-03-10 12:00:00', 'N', 0, 'Y', 1, 'host-a', 1)",
         false},
        {"system messages",
         [] {
             ShowErrorsForm();
             return fmErrors;
         },
         [] { fmErrors->bbRefreshClick(); }, [] { return fmErrors->quErrors->rowCount(); },
         "insert into error_log (error_id, error, error_data, error_type, session_id, client_id, ctrl_id, "
         "command_num, date_record) values (1, 'Ошибка', '01', 1, 5, 1, 7, 12, '2026-03-10 10:00:00')",
         true},
    };
    for (const Journal& j : journals) {
        SCOPED_TRACE(j.name);
        auto* fields = dynamic_cast<TLastOrPeriodFields*>(j.open());
        ASSERT_NE(fields, nullptr);
        fields->chbLimit->setChecked(false);
        fields->bDate->setDate(QDate(2026, 1, 1));
        fields->eDate->setDate(QDate(2026, 12, 31));
        j.refresh();
        ASSERT_EQ(j.rows(), 0);
        exec(j.row);
        messages.clear();

        fields->eDate->setText("");
        j.refresh();
        EXPECT_EQ(messages, QStringList{"Неверно задан период!"});
        EXPECT_EQ(j.rows(), 0) << "the list stays as it was";

        fields->eDate->setDate(QDate(2026, 12, 31));
        j.refresh();
        EXPECT_EQ(j.rows(), 1);

        messages.clear();
        fields->bDate->setDate(QDate(2026, 12, 31));
        fields->eDate->setDate(QDate(2026, 1, 1));
        j.refresh();
        // Refused alike by every journal, rather than read as an empty list.
        EXPECT_EQ(messages, QStringList{"Дата конца периода меньше даты начала. Уточните."});
        EXPECT_EQ(j.rows(), 1) << "the list stays as it was";
    }
}

namespace {

// The look of a live list at what came: keys written by one transaction and
// committed after higher keys of another.
struct LiveKeys : SessionFixture {
    static QString event(qint64 id)
    {
        return QString("insert into event_log (log_id, event_date, event_code) values (%1, current_timestamp, 30)")
            .arg(id);
    }
    using Runs = QList<QPair<qint64, qint64>>;
    using Span = QPair<qint64, qint64>;
    static constexpr Span none{1, 0};
    // A look whose keys the list read: the runs found key by key.
    static Runs take(TNewRowsTracker& t, qint64 floor = 0)
    {
        return takeAll(t, floor).runs;
    }
    static TLiveKeys takeAll(TNewRowsTracker& t, qint64 floor = 0)
    {
        const TLiveLook look = t.look(floor);
        t.take(look);
        return look.come;
    }
};

} // namespace

TEST_F(LiveKeys, AMissingKeyIsLookedForUntilNobodyCanWriteItOrItIsOld)
{
    exec({event(1), event(2)});
    qint64 now = 0;
    TNewRowsTracker t("event_log", "log_id");
    t.setClock([&] { return now; });
    t.restart();
    EXPECT_EQ(t.newest(), 2);
    // A fresh read while nobody writes: nothing below the newest key is
    // missing, nothing is read again.
    EXPECT_TRUE(t.holes().isEmpty());
    EXPECT_FALSE(takeAll(t).any());

    SecondWorkstation late(file), undone(file), server(file), idle(file);
    dbkit::Transaction lateTr(late.db(), dbkit::Transaction::ReadCommittedWrite);
    dbkit::Transaction undoneTr(undone.db(), dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(late.db(), lateTr, event(3));
    dbkit::execSql(undone.db(), undoneTr, event(4));
    server.commit({event(5), event(6)});
    EXPECT_EQ(take(t), (Runs{{5, 6}}));
    EXPECT_EQ(t.holes(), (Runs{{3, 4}}));

    lateTr.commit();
    EXPECT_EQ(take(t), (Runs{{3, 3}}));
    EXPECT_EQ(t.holes(), (Runs{{4, 4}}));

    // Rolled back: with nobody left who could write it, read once as a
    // whole and no more.
    undoneTr.rollback();
    TLiveKeys read = takeAll(t);
    EXPECT_TRUE(read.runs.isEmpty());
    EXPECT_EQ(read.settled, Span(4, 4));
    EXPECT_TRUE(t.holes().isEmpty());
    EXPECT_FALSE(takeAll(t).any());

    // Held by a transaction left open, however long: looked for until it
    // commits (an import may run for many minutes).
    dbkit::Transaction open(idle.db(), dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(idle.db(), open, event(7));
    server.commit({event(8)});
    EXPECT_EQ(take(t), (Runs{{8, 8}}));
    EXPECT_EQ(t.holes(), (Runs{{7, 7}}));
    for (const qint64 minutes : {1, 11, 60 * 24}) {
        now = minutes * 60 * 1000;
        EXPECT_FALSE(takeAll(t).any()) << minutes << " min";
        EXPECT_EQ(t.holes(), (Runs{{7, 7}})) << minutes << " min";
    }
    open.commit();
    read = takeAll(t);
    EXPECT_EQ(read.settled, Span(7, 7));
    EXPECT_TRUE(t.holes().isEmpty());

    // A list read afresh while a key is held looks again at the keys before
    // its newest, and reads them as a whole once nobody holds them.
    dbkit::Transaction held(late.db(), dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(late.db(), held, event(10));
    server.commit({event(11)});
    t.restart();
    EXPECT_EQ(t.newest(), 11);
    EXPECT_EQ(take(t), (Runs{{1, 3}, {5, 8}, {11, 11}}));
    EXPECT_EQ(t.holes(), (Runs{{4, 4}, {9, 10}}));
    held.commit();
    read = takeAll(t);
    EXPECT_TRUE(read.runs.isEmpty());
    EXPECT_EQ(read.settled, Span(4, 10));
    EXPECT_TRUE(t.holes().isEmpty());

    // What lies below the lowest row a full list holds cannot join it.
    SecondWorkstation writer(file);
    dbkit::Transaction writing(writer.db(), dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(writer.db(), writing, event(12));
    server.commit({event(13), event(15)});
    EXPECT_EQ(take(t), (Runs{{13, 13}, {15, 15}}));
    EXPECT_EQ(t.holes(), (Runs{{12, 12}, {14, 14}}));
    writing.commit();
    read = takeAll(t, 13);
    EXPECT_TRUE(read.runs.isEmpty());
    EXPECT_EQ(read.settled, Span(14, 14)) << "key 12 lies below the floor";
}

// A look that the list did not take moves nothing: the next one finds the
// same keys.
TEST_F(LiveKeys, ALookNotTakenIsLookedAtAgain)
{
    exec(event(1));
    TNewRowsTracker t("event_log", "log_id");
    t.restart();
    take(t);
    SecondWorkstation held(file);
    held.hold({event(2)});
    exec({event(3), event(4)});
    const TLiveLook first = t.look();
    EXPECT_EQ(first.come.runs, (Runs{{3, 4}}));
    EXPECT_EQ(t.newest(), 1);
    EXPECT_EQ(t.look().come.runs, first.come.runs);
    t.take(first);
    EXPECT_EQ(t.newest(), 4);
    EXPECT_EQ(t.holes(), (Runs{{2, 2}}));
}

TEST_F(LiveKeys, TheKeysLookedForAreBounded)
{
    exec(event(1));
    TNewRowsTracker t("event_log", "log_id");
    t.restart();
    take(t);
    // Every other key of a thousand never commits.
    dm->IBDB.executeImmediate("execute block as declare i integer = 3; begin while (i <= 2001) do begin "
                              "insert into event_log (log_id, event_date, event_code) values (:i, current_timestamp, 30); "
                              "i = i + 2; end end");
    const TLiveLook look = t.look();
    t.take(look);
    const TLiveKeys& come = look.come;
    EXPECT_EQ(come.runs.size(), 1000);
    // Past the bound the ranges join; none is dropped, the oldest
    // included.
    const Runs holes = t.holes();
    ASSERT_EQ(holes.size(), TNewRowsTracker::MaxHoleRuns);
    EXPECT_EQ(holes.first().first, 2);
    EXPECT_EQ(holes.last(), qMakePair(qint64(2000), qint64(2000)));
    // The list reads what came in a statement of a few ranges.
    dbkit::Params p;
    const QString condition = come.condition("log_id", p);
    EXPECT_EQ(condition.count(" between "), TLiveKeys::MaxRanges);
    EXPECT_EQ(dbkit::selectValue(dm->IBDB, dm->trRead, "select count(*) from event_log where " + condition, p).toInt(),
              1000);
    // Nobody writes the missing keys: every one of them settles.
    EXPECT_EQ(takeAll(t).settled, Span(2, 2000));
    EXPECT_TRUE(t.holes().isEmpty());
}

// A transaction that holds a wide run of keys (a large import) costs a look
// no more than a bounded number of keys, held or committed, as planned and
// as the engine reads records. Once it commits and nobody else who could
// write those keys is left, the run is read once as a whole; while another
// transaction stays open it is found a slice a look, its newest keys first.
TEST_F(LiveKeys, AWideHeldRunCostsALookABoundedNumberOfKeys)
{
    constexpr qint64 held = 3 * TNewRowsTracker::SliceKeys;
    constexpr qint64 bound =
        TNewRowsTracker::RecentKeys + TNewRowsTracker::NewKeys + TNewRowsTracker::SliceKeys + 1;
    // What reading the engine's own figures costs.
    constexpr qint64 monitoring = 100;
    const struct {
        const char* what;
        bool otherOpen;
    } cases[] = {
        {"nobody else writes", false},
        {"another transaction stays open", true},
    };
    qint64 base = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec(event(base + 1));
        TNewRowsTracker t("event_log", "log_id");
        t.restart();
        take(t);
        const auto boundedLook = [&](const char* when, int look) {
            const qint64 before = RecordsRead(dm->IBDB);
            const TLiveKeys come = takeAll(t);
            EXPECT_LE(t.lastKeysLookedAt(), bound) << when << ", look " << look;
            EXPECT_LE(RecordsRead(dm->IBDB) - before, bound + monitoring) << "records, " << when << ", look " << look;
            return come;
        };
        SecondWorkstation import(file), other(file);
        dbkit::Transaction otherTr(other.db(), dbkit::Transaction::ReadCommittedWrite);
        if (c.otherOpen)
            dbkit::selectValue(other.db(), otherTr, "select 1 from rdb$database");
        dbkit::Transaction importTr(import.db(), dbkit::Transaction::ReadCommittedWrite);
        WriteImport(import.db(), importTr, base + 2, held);
        exec(event(base + held + 2));
        for (int look = 0; look < 3; ++look)
            EXPECT_EQ(boundedLook("held", look).runs,
                      look == 0 ? (Runs{{base + held + 2, base + held + 2}}) : Runs{});
        EXPECT_EQ(t.holes(), (Runs{{base + 2, base + held + 1}}));

        importTr.commit();
        if (!c.otherOpen) {
            const TLiveKeys read = boundedLook("settled", 0);
            EXPECT_TRUE(read.runs.isEmpty());
            EXPECT_EQ(read.settled, Span(base + 2, base + held + 1));
        }
        qint64 came = 0;
        for (int look = 0; look < held / TNewRowsTracker::MinSliceKeys + 2 && !t.holes().isEmpty(); ++look) {
            const TLiveKeys read = boundedLook("committed", look);
            EXPECT_FALSE(read.hasSettled()) << "look " << look;
            if (look == 0)
                EXPECT_EQ(read.runs.last().second, base + held + 1) << "the newest first";
            for (const auto& r : read.runs)
                came += r.second - r.first + 1;
        }
        EXPECT_TRUE(t.holes().isEmpty());
        EXPECT_EQ(came, c.otherOpen ? held : 0);
        otherTr.rollback();
        base += held + 2;
    }
}
