// The presence report: who of the chosen employees is inside now, counted
// once each, and who is not.
#include "SessionFixture.h"

#include "CheckTree.h"
#include "DataSet.h"
#include "PreviewTexts.h"
#include "place.h"

#include <QLabel>
#include <QTabWidget>
#include <QListWidget>
#include <QToolButton>

#include <set>

namespace {

// Employee 2 carries two tokens, both last entering the office (two and one
// hours ago); 12 last left the office; 45 entered the store; 60's entry is
// stamped in the future (a controller clock ahead) and does not count.
struct Presence : SessionFixture {
    // Rows are built relative to the database's own clock, so the ages of the passes hold whenever
    // the test runs. Zone 2 has no readers of its own here; being inside is read from token_last,
    // and the reader tables only have to be filled for the window to open.
    void SetUp() override
    {
        SessionFixture::SetUp();
        QStringList s = {"insert into zones (zone_id, zone_name) values (1, 'Офис')",
                         "insert into zones (zone_id, zone_name) values (2, 'Склад')",
                         "insert into zone_readers_ent (zone_id, reader_enter) values (1, 10)",
                         "insert into zone_readers_exit (zone_id, reader_exit) values (1, 11)"};
        for (const auto& [id, fam] : std::initializer_list<std::pair<int, const char*>>{
                 {2, "Андреев"}, {12, "Борисов"}, {45, "Васильев"}, {60, "Григорьев"}})
            s << QString("insert into users (user_id, user_fam, user_name, user_sname) values (%1, '%2', 'А', 'Б')")
                     .arg(id)
                     .arg(fam);
        // The time goes into the statement without quotes because it is an SQL expression, not a
        // literal. The placeholders do not follow the parameter order: the zone fills %2, the time
        // %3 and the enter flag %4. Enter is 1 for a last pass inwards and 0 for one outwards.
        const auto token = [&](int tokenId, int userId, int zone, int enter, const char* when) {
            s << QString("insert into tokens (token_id, token_code_number, user_id) values (%1, '%2', %3)")
                     .arg(tokenId)
                     .arg(tokenId, 16, 10, QChar('0'))
                     .arg(userId);
            s << QString("insert into token_last (token_id, zone_id, reader_id, event_date, enter) values (%1, %2, "
                         "10, %3, %4)")
                     .arg(tokenId)
                     .arg(zone)
                     .arg(when)
                     .arg(enter);
        };
        token(20, 2, 1, 1, "dateadd(-2 hour to current_timestamp)");
        token(21, 2, 1, 1, "dateadd(-1 hour to current_timestamp)");
        token(120, 12, 1, 0, "dateadd(-3 hour to current_timestamp)");
        token(450, 45, 2, 1, "dateadd(-30 minute to current_timestamp)");
        token(600, 60, 1, 1, "dateadd(1 hour to current_timestamp)");
        exec(s);
    }

    void TearDown() override
    {
        delete fmPlace;
        SessionFixture::TearDown();
    }

    // A set hides repeated persons, so a test that cares about duplicates must check rowCount as
    // well.
    static std::set<int> ids(dbkit::DataSet* ds)
    {
        std::set<int> out;
        for (int r = 0; r < ds->rowCount(); ++r)
            out.insert(ds->value(r, "user_id").toInt());
        return out;
    }

    // Sets both states, not just the ticked one, so a call replaces the previous choice. Tests
    // that reuse one window for several cases depend on that.
    void tickPeople(const std::set<int>& people)
    {
        for (QTreeWidgetItem* n : fmPlace->tvUsers->nodes(2))
            n->setCheckState(0, people.count(int(TCheckTree::nodeId(n))) ? Qt::Checked : Qt::Unchecked);
    }

    void tickZones(const std::set<int>& zones)
    {
        for (int i = 0; i < fmPlace->clbZone->count(); ++i)
            fmPlace->clbZone->item(i)->setCheckState(zones.count(fmPlace->lbZone[i].toInt()) ? Qt::Checked
                                                                                           : Qt::Unchecked);
    }
};

TEST(PresenceText, StayIsDaysAndTwoDigitTime)
{
    // The first case worked through: 93909 less one day of 86400 leaves 7509 seconds, which is 2
    // hours, 5 minutes and 9 seconds. The day count is not padded; 86399 and 0 pin both ends of a
    // day.
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {{93909, "1 дн 02:05:09"}, {0, "0 дн 00:00:00"}, {59, "0 дн 00:00:59"},
                 {86399, "0 дн 23:59:59"}, {86400 * 12 + 600, "12 дн 00:10:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(StayText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(PresenceText, AbsentAreTheChosenNotPresentWholeIdsOnly)
{
    // The result keeps the order of the chosen list, not a sorted one: {12, 2, 45} without 2 gives
    // {12, 45}. Ids are compared as whole numbers.
    const struct {
        QList<int> chosen, present, absent;
    } cases[] = {
        {{2, 12, 45}, {2}, {12, 45}},
        {{12, 2, 45}, {2}, {12, 45}},   // 2 inside 12 is not touched
        {{2, 12, 45}, {2, 12, 45}, {}}, // everybody inside
        {{2, 12}, {}, {2, 12}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AbsentIds(c.chosen, c.present), c.absent);
}

TEST_F(Presence, EachPersonIsCountedOnceWithHisLatestEntry)
{
    ShowPlaceForm();
    ASSERT_NE(fmPlace, nullptr);
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Просмотр отчета о присутствующих'"), 1);
    tickPeople({2, 12, 45, 60});
    // With no room ticked the report covers both of them, which is why 45, last seen entering the
    // store, is present.
    tickZones({});
    fmPlace->bbRefresh->click();
    // The row count is checked beside the ids because two rows for employee 2, one per token,
    // would still give the same set.
    ASSERT_EQ(fmPlace->quTime->rowCount(), 2);
    EXPECT_EQ(ids(fmPlace->quTime), (std::set<int>{2, 45}));
    EXPECT_EQ(fmPlace->laCount->text(), "Всего: 2");
    // Andreev's row is that of his later token: about an hour inside.
    ASSERT_TRUE(fmPlace->quTime->locate("user_id", 2));
    // The stay is in seconds. The later token gives about 3600; the earlier one would give about
    // 7200 and fall outside the bounds, which leave some room for a slow run.
    const double stay = fmPlace->quTime->field("the_time").toDouble();
    EXPECT_GT(stay, 3590);
    EXPECT_LT(stay, 3700);
    EXPECT_EQ(fmPlace->quTime->field("visitor").toString(), "сотрудник");
    EXPECT_EQ(fmPlace->quTime->field("user_name").toString(), "Андреев А Б");
    // The second list is the ticked people minus those present: 12 has left, and 60 is not counted
    // as inside because of the future stamp.
    EXPECT_EQ(ids(fmPlace->quTime2), (std::set<int>{12, 60}));
    EXPECT_EQ(fmPlace->laCount2->text(), "Всего: 2");
}

TEST_F(Presence, FiltersOfPeopleAndZones)
{
    // Absent means not in the ticked rooms, not out of the building: with only room 1 ticked, 45
    // is listed as absent although he is in the store. One window serves the whole table, so
    // leftovers of an earlier case, such as an old absent list when everybody is inside, would
    // show up here.
    const struct {
        std::set<int> people, zones, present, absent;
    } cases[] = {
        {{2, 12, 45}, {}, {2, 45}, {12}},
        {{2, 12, 45}, {1}, {2}, {12, 45}},
        {{2, 12, 45}, {2}, {45}, {2, 12}},
        {{2, 12, 45}, {1, 2}, {2, 45}, {12}},
        {{12}, {}, {}, {12}},
        {{2, 45}, {}, {2, 45}, {}}, // everybody inside: nobody absent
    };
    ShowPlaceForm();
    for (const auto& c : cases) {
        tickPeople(c.people);
        tickZones(c.zones);
        fmPlace->bbRefresh->click();
        EXPECT_EQ(ids(fmPlace->quTime), c.present);
        EXPECT_EQ(ids(fmPlace->quTime2), c.absent);
    }
}

TEST_F(Presence, NobodyChosenIsToldAndNothingRuns)
{
    ShowPlaceForm();
    tickPeople({});
    // Clears what opening the window may have reported, so that the exact comparison below sees
    // only the refresh.
    messages.clear();
    fmPlace->bbRefresh->click();
    EXPECT_EQ(messages, QStringList{"Выберите подразделения."});
    EXPECT_FALSE(fmPlace->quTime->isOpen());
}

// Each list prints under its own title; the caption it prints under only
// names the report in the preview.
TEST_F(Presence, EachListPrintsUnderItsOwnTitle)
{
    ShowPlaceForm();
    tickPeople({2, 12, 45});
    tickZones({});
    fmPlace->bbRefresh->click();
    const struct {
        QWidget* tab;
        const char* title;
        const char* name;
    } cases[] = {{fmPlace->tsPresent, "Присутствующие в зоне", "Присутствующие"},
                 {fmPlace->tsAbsent, "Отсутствующие", "Отсутствующие"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The current tab decides which of the two lists the same print handler takes.
        fmPlace->pcMain->setCurrentWidget(c.tab);
        const QStringList texts = PreviewTexts([] { fmPlace->bbPrintClick(); });
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_EQ(texts.first(), c.title);
        ASSERT_TRUE(fmPreview);
        EXPECT_EQ(fmPreview->ReportName, c.name);
    }
}

TEST_F(Presence, WithoutRoomReadersTheWindowDoesNotOpen)
{
    // Entry reader 10 is still there: missing exit readers alone are enough to refuse the report.
    // The global stays null, and the delete in TearDown then does nothing.
    exec("delete from zone_readers_exit");
    ShowPlaceForm();
    EXPECT_EQ(fmPlace, nullptr);
    EXPECT_EQ(messages,
              QStringList{"Не заполнен справочник помещений! Получение расширенного отчета невозможно."});
}

} // namespace
