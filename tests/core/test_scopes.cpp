/*
 * Runs the SQL conditions that limit a list to an operator's scope against a small database and
 * compares the ids that come back. The fixture loads hardware, people and profiles 2 to 5, and
 * ids() turns ScopeCondition's text for one list, letter and profile into a query. The last test
 * compares text instead: ScopeFilter is given neither letter nor profile and takes them from the
 * operator set by login().
 */
#include "DmFixture.h"
#include "scopes.h"

#include <set>

namespace {

struct Scopes : DmFixture {
    void SetUp() override
    {
        DmFixture::SetUp();
        exec(HardwareAndPeople());
        exec(Profile(2, "B", "B", {"1, 0, 0"}, {"1, 0, 0"}));
        exec(Profile(3, "F", "C", {"2, 2, 0"}, {"2, 2, 0"}));
        exec(Profile(4, "D", "R", {"1, 3, 12"}, {"1, 1, 9"}));
        exec(Profile(5, "B", "B", {}, {})); // a level without any scope row
    }

    // Appends the condition to a plain select of the positive keys. Empty text adds no limit and
    // so returns all of those rows, which means that a scope allowing nothing must arrive here as
    // a condition no row meets.
    std::set<int> ids(const QString& table, const QString& key, TScopeList list, const QString& level, int prof)
    {
        std::set<int> out;
        const QString cond = ScopeCondition(list, level, prof);
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select " + key + " from " + table + " where " + key + ">0" + (cond.isEmpty() ? "" : " and " + cond));
        for (q.open(); !q.eof(); q.next())
            out.insert(q.value(0).toInt());
        return out;
    }
};

struct ListOf {
    const char* table;
    const char* key;
    TScopeList list;
};
const ListOf firms{"firms", "firm_id", TScopeList::Firms};
const ListOf deps{"departments", "dep_id", TScopeList::Departments};
const ListOf people{"users", "user_id", TScopeList::People};
const ListOf buildings{"buildings", "build_id", TScopeList::Buildings};
const ListOf lines{"clients", "client_id", TScopeList::Clients};
const ListOf ctrls{"controllers", "ctrl_id", TScopeList::Controllers};
const ListOf readers{"readers", "reader_id", TScopeList::Readers};

} // namespace

TEST_F(Scopes, EachLetterLimitsEachList)
{
    // Letter A ignores the profile's rows: for profile 4 it gives controllers 7, 8 and 9, where R
    // gives 9 alone. Profile 5 has letter B but no rows, and must get an empty set rather than the
    // full list.
    struct {
        ListOf list;
        const char* level;
        int prof;
        std::set<int> expected;
    } cases[] = {
        {firms, "A", 2, {1, 2, 3}},
        {firms, "B", 2, {1, 3}},
        {firms, "F", 3, {2}},
        {firms, "D", 4, {3}},
        {deps, "B", 2, {10, 12}},
        {deps, "F", 3, {11}},
        {deps, "D", 4, {12}},
        {people, "A", 2, {101, 102, 103, 104, 105, 106}},
        {people, "B", 2, {101, 102, 105, 106}},
        {people, "F", 3, {103, 104}},
        {people, "D", 4, {105, 106}},
        {people, "B", 5, {}},
        {buildings, "B", 2, {1}},
        {buildings, "C", 3, {2}},
        {buildings, "R", 4, {1}},
        {lines, "B", 2, {1}},
        {lines, "C", 3, {2}},
        {lines, "R", 4, {1}},
        {ctrls, "A", 4, {7, 8, 9}},
        {ctrls, "B", 2, {7, 9}},
        {ctrls, "C", 3, {8}},
        {ctrls, "R", 4, {9}},
        {readers, "B", 2, {70, 71, 90}},
        {readers, "C", 3, {80, 81}},
        {readers, "R", 4, {90}},
        {readers, "B", 5, {}},
        // A letter the profile cannot have shows nothing, not everything.
        {firms, "", 2, {}},
        {people, "R", 4, {}},
        {ctrls, "F", 3, {}},
        {readers, "x", 2, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(c.list.table, c.list.key, c.list.list, c.level, c.prof), c.expected)
            << c.list.table << " " << c.level << " profile " << c.prof;
}

TEST_F(Scopes, TheOperatorsLettersPickTheFilter)
{
    login(7, 2, "B", "R");
    // The alias passed in has to qualify the column, here as u.firm_id.
    EXPECT_TRUE(ScopeFilter(TScopeList::People, "u").startsWith(" and u.firm_id =any("));
    EXPECT_TRUE(ScopeFilter(TScopeList::Controllers).startsWith(" and ctrl_id in (select ctrl_id from oper_readers "
                                                                "where prof_id=2"));
    // Letter A gives empty text, so the filter can be appended to a query as it is.
    login(1, 1, "A", "A");
    EXPECT_EQ(ScopeFilter(TScopeList::People), "");
    EXPECT_EQ(ScopeFilter(TScopeList::Readers), "");
}
