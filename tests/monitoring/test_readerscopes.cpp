// The operator's reader scope in the lists that build their own statements
// (controller groups, security sections, the command journal and the remote
// control): each takes the one scope condition, so an operator limited to a
// line sees that line's hardware, and a profile whose letter is damaged (or
// nobody logged in) sees nothing at all.
#include "DmFixture.h"

#include "Query.h"
#include "Transaction.h"
#include "commands.h"
#include "ctrlgr.h"
#include "sections.h"
#include "uprava.h"

#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct ReaderScopes : DmFixture {
    void SetUp() override
    {
        DmFixture::SetUp();
        exec(HardwareAndPeople());
        // Profile 2 sees line 1 only (controllers 7 and 9).
        exec(Profile(2, "A", "C", {}, {"1, 1, 0"}));
        exec({"update state_c set status_id=1",
              "insert into tsections (tsection_id, tsection_name, build_id) values (1, 'Корпус А', 1)",
              "insert into tsections (tsection_id, tsection_name, build_id) values (2, 'Корпус Б', 2)",
              "insert into sections (section_id, section_name, tsection_id, build_id) values (1, 'Пульт', 1, 1)",
              "update devices set section_id=1 where dev_id=70",
              "insert into ctrl_groups (ctrlgr_id, ctrlgr_name) values (1, 'Все')",
              "insert into control_commands (command_id, ctrl_id, command_code, oper_id) values (1, 7, 12, 1)",
              "insert into control_commands (command_id, ctrl_id, command_code, oper_id) values (2, 8, 12, 1)",
              "insert into control_commands (command_id, ctrl_id, command_code, oper_id) values (3, 9, 12, 1)"});
    }

    // The column `column` of every row `sql` returns.
    QSet<int> ids(const QString& sql, const char* column, const dbkit::Params& params = {})
    {
        QSet<int> out;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql(sql);
        q.params() = params;
        q.open();
        for (; !q.eof(); q.next())
            out << q.value(column).toInt();
        tr.commit();
        return out;
    }
};

TEST_F(ReaderScopes, EachListShowsTheOperatorsLineAndADamagedLetterShowsNothing)
{
    struct List {
        const char* name;
        std::function<QSet<int>(const QString& level, int prof)> read;
    };
    const List lists[] = {
        {"controllers to add to a group",
         [&](const QString& l, int p) { return ids(CtrlGrAvailableSql(1, l, p), "ctrl_id"); }},
        {"security sections", [&](const QString& l, int p) { return ids(TSectionListSql(l, p), "tsection_id"); }},
        {"command journal",
         [&](const QString& l, int p) {
             TCommandFilter f;
             f.levelReader = l;
             f.profId = p;
             f.last = 100;
             const TJournalSql sql = CommandJournalSql(f);
             return ids(sql.select, "ctrl_id", sql.params);
         }},
        {"remote control readers",
         [&](const QString& l, int p) { return ids(UpravaReadersSql(l, p, false, false), "reader_id"); }},
    };
    const struct {
        QString level;
        int prof;
        bool sees;       // sees anything at all
        bool onlyLine1;  // limited to line 1
    } cases[] = {
        {"A", 1, true, false},
        {"C", 2, true, true},
        {"X", 2, false, false}, // a letter no profile may hold
        {"", 2, false, false},  // no letter at all
        {"a", 2, false, false}, // letters are upper case
    };
    for (const List& list : lists) {
        const QSet<int> all = list.read("A", 1);
        ASSERT_FALSE(all.isEmpty()) << list.name;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(list.name) + " at '" + c.level.toStdString() + "'");
            const QSet<int> seen = list.read(c.level, c.prof);
            if (!c.sees) {
                EXPECT_TRUE(seen.isEmpty());
                continue;
            }
            EXPECT_FALSE(seen.isEmpty());
            if (c.onlyLine1)
                EXPECT_TRUE(all.contains(seen) && seen.size() < all.size()) << seen.size() << " of " << all.size();
            else
                EXPECT_EQ(seen, all);
        }
    }
}

} // namespace
