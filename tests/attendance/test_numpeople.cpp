// The people-count report: different people per day, at the entries of the
// chosen rooms, as a table and as bars.
#include "SessionFixture.h"

#include "CheckTree.h"
#include "DataSet.h"
#include "DateField.h"
#include "Query.h"
#include "fmDM.h"
#include "numpeople.h"

#include <QAbstractAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QListWidget>
#include <QPointer>
#include <QToolButton>

#include <map>

namespace {

using Counts = std::map<int, int>; // day of March 2026 -> people

// Reader 10 is the office's entry, 11 its exit, 20 the store's entry. A
// token's last pass names the office's exit reader as an entry: such a row
// must not make the exit count as a way into the office.
struct PeopleCount : SessionFixture {
    // The event log is laid out around March 1st to 3rd, the period most tests ask for. Day 1 has
    // persons 101, 102 and 103, day 2 has 101 and 102, day 3 only 101, so an unfiltered count is
    // 3, 2, 1. The row with user 0 must not raise day 1 to four.
    void SetUp() override
    {
        SessionFixture::SetUp();
        QStringList s = {"insert into zones (zone_id, zone_name) values (1, 'Офис')",
                         "insert into zones (zone_id, zone_name) values (2, 'Склад')",
                         "insert into zone_readers_ent (zone_id, reader_enter) values (1, 10)",
                         "insert into zone_readers_exit (zone_id, reader_exit) values (1, 11)",
                         "insert into zone_readers_ent (zone_id, reader_enter) values (2, 20)",
                         "insert into users (user_id, user_fam, user_name, user_sname) values (101, 'Иванов', 'И', 'И')",
                         "insert into users (user_id, user_fam, user_name, user_sname) values (102, 'Петров', 'П', 'П')",
                         "insert into users (user_id, user_fam, user_name, user_sname) values (103, 'Сидоров', 'С', 'С')",
                         "insert into tokens (token_id, token_code_number, user_id) values (30, '0000000000000030', 103)",
                         "insert into token_last (token_id, zone_id, reader_id, event_date, enter) "
                         "values (30, 1, 11, '2026-03-01 09:00:00', 1)"};
        int logId = 0;
        // Appends one insert with event code 1. The captured counter gives each row its own
        // log_id, starting at 1, so the order of the calls is also the order of the ids.
        const auto event = [&](int user, int reader, const char* at) {
            s << QString("insert into event_log (log_id, user_id, reader_id, event_date, event_code) "
                         "values (%1, %2, %3, '%4', 1)")
                     .arg(++logId)
                     .arg(user)
                     .arg(reader)
                     .arg(at);
        };
        // Ten passes from 08:00 to 08:09 by one person at one reader. A statement that counted
        // events instead of different people would give 12 for day 1, not 3.
        for (int i = 0; i < 10; ++i)
            event(101, 10, QString("2026-03-01 08:%1:00").arg(i, 2, 10, QChar('0')).toLatin1().constData());
        event(102, 20, "2026-03-01 10:00:00");
        event(103, 11, "2026-03-01 18:00:00");
        event(0, 10, "2026-03-01 20:00:00"); // an alarm: nobody
        event(101, 20, "2026-03-02 09:00:00");
        event(102, 10, "2026-03-02 00:00:00");
        // These rows sit on the edges of the period: 23:59 on the 3rd must count, while midnight
        // opening the 4th and the last second of February 28th must not. Together they catch an
        // end date taken as midnight or a bound that is off by one day.
        event(101, 10, "2026-03-03 23:59:00");
        event(102, 10, "2026-03-04 00:00:00");
        event(103, 10, "2026-02-28 23:59:59");
        exec(s);
    }

    void TearDown() override
    {
        // The window goes before the base fixture is torn down. The test that loops over access
        // levels has already deleted its window by now, so this relies on the global being null
        // again after a delete.
        delete fmNumPeople;
        SessionFixture::TearDown();
    }

    // Runs the report's statement directly, without the window. The key is the day number alone,
    // so a period must stay within one month, or equal day numbers would overwrite each other.
    Counts counts(const TNumPeopleFilter& f)
    {
        const TNumPeopleQuery q = NumPeopleQuery(f);
        dbkit::Query qu(DM->IBDB, DM->trRead);
        qu.setSql(q.sql);
        qu.params() = q.params;
        Counts out;
        for (qu.open(); !qu.eof(); qu.next())
            out[qu.value("a_date").toDate().day()] = qu.value("co").toInt();
        return out;
    }

    static Counts shown(dbkit::DataSet* ds)
    {
        Counts out;
        for (int r = 0; r < ds->rowCount(); ++r)
            out[ds->value(r, "a_date").toDate().day()] = ds->value(r, "co").toInt();
        return out;
    }
};

TEST_F(PeopleCount, PeoplePerDayByRoomAndPerson)
{
    // An empty list has two meanings, told apart by the flag beside it: flag off means no limit,
    // flag on means limited to nothing and gives no rows. For both rooms, day 1 counts 101 at
    // reader 10 and 102 at reader 20, but not 103 at exit reader 11, hence 2.
    const struct {
        const char* what;
        TPeopleFilter people;
        bool zonesLimited;
        QList<int> zones;
        Counts expected;
    } cases[] = {
        {"everybody everywhere, the end date included", {}, false, {}, {{1, 3}, {2, 2}, {3, 1}}},
        {"office entries only, not its exit", {}, true, {1}, {{1, 1}, {2, 1}, {3, 1}}},
        {"store", {}, true, {2}, {{1, 1}, {2, 1}}},
        {"both rooms", {}, true, {1, 2}, {{1, 2}, {2, 2}, {3, 1}}},
        {"one person", {true, {102}}, false, {}, {{1, 1}, {2, 1}}},
        {"one person in the store", {true, {101}}, true, {2}, {{2, 1}}},
        {"limited to no room", {}, true, {}, {}},
        {"limited to nobody", {true, {}}, false, {}, {}},
    };
    for (const auto& c : cases) {
        TNumPeopleFilter f;
        f.from = QDate(2026, 3, 1);
        f.to = QDate(2026, 3, 3);
        f.people = c.people;
        f.zonesLimited = c.zonesLimited;
        f.zoneIds = c.zones;
        EXPECT_EQ(counts(f), c.expected) << c.what;
    }
}

TEST_F(PeopleCount, WindowFillsTableAndBarsAndKeepsThemWhenClosed)
{
    ShowNumPeopleForm();
    ASSERT_NE(fmNumPeople, nullptr);
    TfmNumPeople* w = fmNumPeople;
    EXPECT_EQ(w->windowTitle(), "Число посетителей на объекте");
    w->bDate->setDate(QDate(2026, 3, 1));
    w->eDate->setDate(QDate(2026, 3, 3));
    // Item i of the visible list belongs to the zone id held as text in lbZone[i]; the two lists
    // must keep the same order for the ticks to reach the right room.
    for (int i = 0; i < w->clbZone->count(); ++i)
        w->clbZone->item(i)->setCheckState(w->lbZone[i] == "1" ? Qt::Checked : Qt::Unchecked);
    w->bbRefresh->click();
    EXPECT_EQ(shown(w->quTime), (Counts{{1, 1}, {2, 1}, {3, 1}}));
    // QPointer turns null when its object is destroyed, which lets the check after the second
    // refresh see whether the old axes were really freed.
    QList<QPointer<QAbstractAxis>> firstAxes;
    for (QAbstractAxis* axis : w->DBChart1->chart()->axes())
        firstAxes << axis;
    ASSERT_EQ(firstAxes.size(), 2);

    // No room: everybody, with ten events of one person counted once.
    for (int i = 0; i < w->clbZone->count(); ++i)
        w->clbZone->item(i)->setCheckState(Qt::Unchecked);
    w->bbRefresh->click();
    EXPECT_EQ(shown(w->quTime), (Counts{{1, 3}, {2, 2}, {3, 1}}));
    EXPECT_EQ(w->DBChart1->chart()->axes().size(), 2);
    for (const QPointer<QAbstractAxis>& axis : firstAxes)
        EXPECT_TRUE(axis.isNull()) << "the last refresh's axes are freed, not kept aside";
    const QList<QAbstractSeries*> series = w->DBChart1->chart()->series();
    ASSERT_EQ(series.size(), 1);
    // value(0) yields null when there is no bar set, so the assertion after it stops the test
    // before a bad access. Bars follow the days: index 0 is the 1st with 3 people, index 2 the 3rd
    // with 1.
    const QBarSet* bars = static_cast<QBarSeries*>(series.front())->barSets().value(0);
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 3);
    EXPECT_EQ(bars->at(0), 3);
    EXPECT_EQ(bars->at(2), 1);

    // Closing only hides this window: the global still points to the same object, and showing it
    // again brings back the three rows without another refresh.
    w->close();
    EXPECT_EQ(fmNumPeople, w);
    ShowNumPeopleForm();
    EXPECT_EQ(fmNumPeople, w);
    EXPECT_EQ(w->quTime->rowCount(), 3);
}

TEST_F(PeopleCount, OperatorLimitedToReadersCountsAtRoomEntriesOnly)
{
    const struct {
        const char* level;
        Counts expected;
    } cases[] = {
        {"A", {{1, 3}, {2, 2}, {3, 1}}}, // no reader condition at all
        {"R", {{1, 2}, {2, 2}, {3, 1}}}, // every room's entries: the office's exit is left out
    };
    // The login comes before the window is opened, and the window is deleted at the end of each
    // round, so each level is tested on a freshly built form. At level R person 103, seen on day 1
    // only at reader 11, drops out, and 3 becomes 2.
    for (const auto& c : cases) {
        login(1, 1, "A", c.level);
        ShowNumPeopleForm();
        fmNumPeople->bDate->setDate(QDate(2026, 3, 1));
        fmNumPeople->eDate->setDate(QDate(2026, 3, 3));
        fmNumPeople->bbRefresh->click();
        EXPECT_EQ(shown(fmNumPeople->quTime), c.expected) << c.level;
        delete fmNumPeople;
    }
}

TEST_F(PeopleCount, AlphabeticListTicksPeopleOnly)
{
    ShowNumPeopleForm();
    TfmNumPeople* w = fmNumPeople;
    w->bDate->setDate(QDate(2026, 3, 1));
    w->eDate->setDate(QDate(2026, 3, 3));
    w->chbAlf->click();
    // In the alphabetic view the nodes are taken without a level, unlike the nodes(2) used on the
    // department tree. Only 101 is ticked, who has an event on each of the three days.
    for (QTreeWidgetItem* n : w->tvUsers->nodes())
        n->setCheckState(0, TCheckTree::nodeId(n) == 101 ? Qt::Checked : Qt::Unchecked);
    w->bbRefresh->click();
    EXPECT_EQ(shown(w->quTime), (Counts{{1, 1}, {2, 1}, {3, 1}}));
}

TEST_F(PeopleCount, ReversedPeriodIsRefused)
{
    ShowNumPeopleForm();
    fmNumPeople->bDate->setDate(QDate(2026, 3, 5));
    fmNumPeople->eDate->setDate(QDate(2026, 3, 1));
    fmNumPeople->bbRefresh->click();
    // The refusal must come before the query opens, so the dataset is still closed afterwards.
    EXPECT_EQ(messages, QStringList{"Дата конца периода меньше даты начала. Уточните."});
    EXPECT_FALSE(fmNumPeople->quTime->isOpen());
}

} // namespace
