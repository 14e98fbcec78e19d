// The rights grids' selectable procedures: one row per reader in the
// operator's scope, in the zone-column or zone-row layout, now or at a
// moment of the past.
#include "DbFixture.h"

#include <QDateTime>
#include <QThread>

#include <map>

namespace {

// Line 1: access controller 5 (channel 50 in use, 51 unused) and security
// controller 8 (channel 80); line 2: controller 6 (channel 60) and
// controller 9 out of service (channel 90). Token 100 has rights on 50 and
// 80, profile 7 rows on 50 and 51.
struct RightsViews : DbFixture {
    // Reader ids are the controller number times ten plus the channel, so addReader(5, 1) makes 51
    // and addReader(9, 0) makes 90. The tests name readers by these ids alone.
    void SetUp() override
    {
        addLine(1);
        addLine(2);
        addController(5, 1, 1);
        addReader(5, 0);
        addReader(5, 1, "Y");
        addController(8, 1, 2);
        addReader(8, 0);
        addController(6, 2, 1);
        addReader(6, 0);
        addController(9, 2, 1, "T");
        addReader(9, 0);
        addToken(100, kTokenCode);
        addRight(50, 100, "N", 1);
        addRight(80, 100, "N", 0, 5);
        // The right on 50 was stored with flag 'N', that is, as already written. Changing its
        // schedule here is what turns the flag to 'Y', which ATokensRightsByScope checks.
        exec("update access_rights set exec_id = 1 where reader_id = 50");
        exec("insert into profiles values (7, 'Охрана', '', current_timestamp, 1)");
        exec("insert into access_profiles (reader_id, profile_id, access_flag, exec_id) values (50, 7, 1, 1)");
        exec("insert into access_profiles (reader_id, profile_id, access_flag, exec_id) values (51, 7, 1, 255)");
    }

    // reader id -> the rows listed for it
    std::map<int, Rows> byReader(const QString& sql, const dbkit::Params& params = {})
    {
        // Rows are appended in the order the query returns them, so the order within one reader
        // survives the grouping. The zone test depends on this when it takes index i for zone i +
        // 1.
        std::map<int, Rows> out;
        for (const Row& r : rows(sql, params))
            out[r.value("reader_id").toInt()].push_back(r);
        return out;
    }
    // A std::map walks its keys in ascending order, so expected lists must be ascending too, and
    // the order in which a procedure returns its readers is not tested. Repeated rows for a reader
    // do not show here; tests that care check the size of the group.
    static std::vector<int> keys(const std::map<int, Rows>& m)
    {
        std::vector<int> k;
        for (const auto& [id, rs] : m)
            k.push_back(id);
        return k;
    }
};

} // namespace

TEST_F(RightsViews, ATokensRightsByScope)
{
    // Profile 4 gets no oper_readers row below, so it stands for an operator whose scope is empty.
    for (int prof : {2, 3, 4, 5})
        exec("insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (:p, 'Оператор', 'A', 'A')",
             P({{"p", prof}}));
    exec("insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (2, 0, 2, 0)");
    exec("insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (3, 0, 0, 8)");
    // Line 2 stands in building 1; its controllers' own build_id says 0.
    exec("insert into buildings (build_id, build_name) values (1, 'Корпус')");
    exec("update clients set build_id = 1 where client_id = 2");
    // With the controllers' own building cleared, reader 60 can be found for profile 5 only
    // through its line. A procedure that looked at controllers.build_id would return nothing for
    // building 1.
    exec("update controllers set build_id = 0");
    exec("insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (5, 1, 0, 0)");
    struct Case {
        const char* scope;
        int prof;
        std::vector<int> readers;
    };
    const Case cases[] = {
        {"A", 1, {50, 60, 80}}, // 51 unused and 90 out of service carry no right
        {"C", 2, {60}},
        {"R", 3, {80}},
        {"B", 4, {}},
        {"B", 5, {60}},
        {"a", 1, {50, 60, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        const auto got = byReader("select * from pr_get_access_rights(:code, :scope, :prof)",
                                  P({{"code", kTokenCode.toLower()}, {"scope", c.scope}, {"prof", c.prof}}));
        EXPECT_EQ(keys(got), c.readers);
    }

    const auto all = byReader("select * from pr_get_access_rights(:code, 'A', 1)", P({{"code", kTokenCode}}));
    const Row& door = all.at(50).front();
    EXPECT_EQ(door.value("access_flag").toInt(), 1);
    EXPECT_EQ(door.value("exec_id").toInt(), 1);
    EXPECT_EQ(door.value("mask_name").toString(), "40-часовая неделя");
    EXPECT_EQ(door.value("ctrl_name").toString(), "Контроллер 5");
    EXPECT_EQ(door.value("flag").toString(), "Y") << "its schedule changed after it was written";
    const Row& none = all.at(60).front();
    EXPECT_EQ(none.value("access_flag").toInt(), 0) << "a reader without a row offers an empty right";
    EXPECT_EQ(none.value("mask_name").toString(), "круглосуточно");

    // A right left on a channel no longer in use stays visible, so that it
    // can be withdrawn.
    exec("update readers set invisible = 'Y' where reader_id = 80");
    // Reader 80 is now as unused as 51, but 51 stays hidden because the token has no right there.
    EXPECT_EQ(keys(byReader("select * from pr_get_access_rights(:code, 'A', 1)", P({{"code", kTokenCode}}))),
              (std::vector<int>{50, 60, 80}));
}

TEST_F(RightsViews, TheZoneRowLayoutListsEachZoneOfASecurityController)
{
    const auto got = byReader("select * from pr_get_access_rights_func(:code, 'A', 1)", P({{"code", kTokenCode}}));
    ASSERT_EQ(keys(got), (std::vector<int>{50, 60, 80}));
    EXPECT_EQ(got.at(50).size(), 1u);
    EXPECT_EQ(got.at(50).front().value("zone_num").toInt(), 1);
    // The size is asserted, not merely expected, because the loop indexes all eight rows.
    ASSERT_EQ(got.at(80).size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(got.at(80)[i].value("zone_num").toInt(), i + 1);
        EXPECT_EQ(got.at(80)[i].value("ohr_flag").toInt(), 5) << "every zone row carries the reader's whole ohr_flag";
    }
    // Reader 60 has no stored right, so this date is one the procedure supplies itself.
    EXPECT_EQ(got.at(60).front().value("begin_exec").toDateTime(), QDateTime(QDate(2012, 3, 26), QTime(0, 0)));
}

TEST_F(RightsViews, AProfilesRows)
{
    // Reader 51 is unused but has a profile row; 90 has none but its channel is in use, although
    // its controller is out of service. The local name hides the rows() helper for the rest of
    // this test.
    const auto rows = byReader("select * from pr_get_access_profiles(7, 'A', 1)");
    EXPECT_EQ(keys(rows), (std::vector<int>{50, 51, 60, 80, 90})) << "every reader the profile names, and those in use";
    EXPECT_EQ(rows.at(51).front().value("access_flag").toInt(), 1);
    EXPECT_EQ(rows.at(80).front().value("access_flag").toInt(), 0);

    const auto zones = byReader("select * from pr_get_access_profiles_func(7, 'A', 1)");
    EXPECT_EQ(zones.at(80).size(), 8u);
    const Row& r = zones.at(50).front();
    // In this procedure the old columns repeat the current values. In pr_get_access_rights_func_h
    // they hold the previous version instead.
    EXPECT_EQ(r.value("access_flag_old"), r.value("access_flag"));
    EXPECT_EQ(r.value("apb_flag_old"), r.value("apb_flag"));
}

TEST_F(RightsViews, RightsAsTheyStoodAtAMoment)
{
    // The pauses put the noted moment strictly between the fixture's rows and the updates below.
    // Without them two changes could carry the same millisecond and the history lookup would have
    // no clear answer.
    QThread::msleep(5);
    const QDateTime before = value("select current_timestamp from rdb$database").toDateTime();
    QThread::msleep(5);
    exec("update access_rights set access_flag = 3 where reader_id = 50 and token_id = 100");
    exec("update readers set description = 'Новое имя' where reader_id = 50");

    const auto then = byReader("select * from pr_get_access_rights_func_h(100, :t)", P({{"t", before}}));
    // Reader 60 is missing: the view of a past moment lists stored rights and does not offer empty
    // ones.
    ASSERT_EQ(keys(then), (std::vector<int>{50, 80}));
    EXPECT_EQ(then.at(50).front().value("access_flag").toInt(), 1);
    // The reader's name must come from its own history, since both the right and the description
    // were changed after the moment asked for.
    EXPECT_EQ(then.at(50).front().value("description").toString(), "Точка 50");
    EXPECT_EQ(then.at(80).size(), 8u);

    const auto now = byReader("select * from pr_get_access_rights_func_h(100, current_timestamp)");
    EXPECT_EQ(now.at(50).front().value("access_flag").toInt(), 3);
    EXPECT_EQ(now.at(50).front().value("access_flag_old").toInt(), 1) << "the version before it";
    EXPECT_EQ(now.at(50).front().value("description").toString(), "Новое имя");

    // This moment lies before the first version of any right, so there is nothing to list.
    const QDateTime longAgo(QDate(2001, 1, 1), QTime(0, 0));
    EXPECT_TRUE(byReader("select * from pr_get_access_rights_func_h(100, :t)", P({{"t", longAgo}})).empty());
}
