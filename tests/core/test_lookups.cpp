/*
 * Fills combo boxes and check trees from a small set of buildings, firms, people and hardware, and
 * checks which records an operator is offered and which ids his ticks yield. The scope comes from
 * the profile and the two level letters given to login, so login has to precede the fill. The ids
 * collected from a tree follow one rule: ticked records win; with none ticked, an operator of full
 * scope gets an empty list, meaning no filter, while a limited one gets what the tree shows. The
 * OrAll variants take everything shown in both cases.
 */
#include "CheckTree.h"
#include "ComboValues.h"
#include "DmFixture.h"
#include "lookups.h"

#include <QListWidget>
#include <QSignalSpy>

#include <algorithm>
#include <functional>

namespace {

// One combo and one tree serve all fills of a test, so each fill has to replace what the one
// before it left.
struct Lookups : DmFixture {
    TComboValues combo;
    TCheckTree tree;

    void SetUp() override
    {
        DmFixture::SetUp();
        exec(HardwareAndPeople());
        exec(Profile(2, "B", "B", {"1, 0, 0"}, {"1, 0, 0"}));
        exec(Profile(3, "F", "C", {"2, 2, 0"}, {"2, 2, 0"}));
        exec(Profile(4, "D", "R", {"1, 3, 12"}, {"1, 1, 9"}));
    }

    static QStringList names(const TComboValues& c)
    {
        QStringList n;
        for (int i = 0; i < c.count(); ++i)
            n << c.itemText(i);
        return n;
    }
    // "text=id" of the nodes of one level, in tree order.
    QStringList level(int l) const
    {
        QStringList out;
        for (QTreeWidgetItem* n : tree.nodes(l))
            out << n->text(0) + "=" + QString::number(TCheckTree::nodeId(n));
        return out;
    }
    void tick(qint64 id, int lvl)
    {
        for (QTreeWidgetItem* n : tree.nodes(lvl))
            if (TCheckTree::nodeId(n) == id)
                n->setCheckState(0, Qt::Checked);
    }
};

} // namespace

// A wanted firm that is not in the list, such as 99, falls back to the blank row with value -1. If
// the scope leaves a single firm, that one is selected even when -1 or another firm was asked for.
TEST_F(Lookups, FirmComboFollowsTheScopeAndTakesALoneFirm)
{
    struct {
        int prof;
        const char* dep;
        int select;
        QStringList values;
        QString selected;
    } cases[] = {
        // Full scope lists every firm; the placeholder firm 0 is for keys,
        // the list's own blank row stands for "none".
        {1, "A", 3, {"-1", "1", "2", "3"}, "3"},
        {1, "A", 99, {"-1", "1", "2", "3"}, "-1"},
        {2, "B", -1, {"-1", "1", "3"}, "-1"},
        {2, "B", 1, {"-1", "1", "3"}, "1"},
        {3, "F", -1, {"-1", "2"}, "2"}, // one firm: chosen whatever was asked
        {4, "D", 1, {"-1", "3"}, "3"},
    };
    for (const auto& c : cases) {
        login(5, c.prof, c.dep, "A");
        FillFirmCombo(&combo, c.select);
        EXPECT_EQ(combo.values(), c.values) << c.dep;
        EXPECT_EQ(combo.currentValue(), c.selected) << c.dep << " " << c.select;
    }
    EXPECT_EQ(combo.itemText(0), "");
    EXPECT_FALSE(dm->quDS.isOpen());
}

// The firm argument narrows the scope but never widens it. -1 stands for any firm, while firm 2
// asked for by an operator of building 1 leaves just the blank row.
TEST_F(Lookups, DepartmentCombo)
{
    struct {
        int prof;
        const char* dep;
        int firm;
        QStringList values;
    } cases[] = {
        {1, "A", 1, {"-1", "10"}},
        {1, "A", -1, {"-1", "12", "11", "10"}}, // by name: '', Склад, Цех
        {2, "B", -1, {"-1", "12", "10"}},            // every firm of the building
        {2, "B", 2, {"-1"}},                         // a firm outside the scope
        {3, "F", -1, {"-1", "11"}},
        {4, "D", -1, {"-1", "12"}},
    };
    for (const auto& c : cases) {
        login(5, c.prof, c.dep, "A");
        FillDepCombo(&combo, c.firm, -1);
        EXPECT_EQ(combo.values(), c.values) << c.dep << " firm " << c.firm;
    }
}

// Person 105 is the visitor. With the last argument true he is left out, and asking for him then
// selects the blank row instead of some neighbour.
TEST_F(Lookups, PeopleComboLeavesVisitorsOutOnRequest)
{
    login(5, 2, "B", "A");
    FillUserCombo(&combo, 106, false);
    EXPECT_EQ(combo.values(), (QStringList{"-1", "105", "101", "102", "106"}));
    EXPECT_EQ(combo.currentText(), "Яковлев Яков Яковлевич");
    FillUserCombo(&combo, 105, true);
    EXPECT_EQ(combo.values(), (QStringList{"-1", "101", "102", "106"}));
    EXPECT_EQ(combo.currentValue(), "-1") << "the visitor is not in the list";
}

TEST_F(Lookups, HardwareCombosFollowTheReaderScope)
{
    struct {
        int prof;
        const char* level;
        QStringList readers, ctrls, lines, builds;
    } cases[] = {
        {1, "A", {"-1", "70", "71", "90", "80"}, {"-1", "7", "8", "9"}, {"-1", "1", "2"}, {"-1", "1", "2"}},
        {2, "B", {"-1", "70", "71", "90"}, {"-1", "7", "9"}, {"-1", "1"}, {"-1", "1"}},
        {3, "C", {"-1", "80"}, {"-1", "8"}, {"-1", "2"}, {"-1", "2"}},
        {4, "R", {"-1", "90"}, {"-1", "9"}, {"-1", "1"}, {"-1", "1"}},
    };
    for (const auto& c : cases) {
        login(5, c.prof, "A", c.level);
        FillReaderCombo(&combo, 0);
        QStringList r = combo.values();
        // The sort starts behind the first entry, so the check still sees that the blank row comes
        // first.
        if (QString(c.level) != "A")
            std::sort(r.begin() + 1, r.end()); // unordered outside the full scope
        EXPECT_EQ(r, c.readers) << c.level;
        FillCtrlCombo(&combo, 9);
        QStringList k = combo.values();
        std::sort(k.begin() + 1, k.end());
        EXPECT_EQ(k, c.ctrls) << c.level;
        EXPECT_EQ(combo.currentValue(), c.ctrls.contains("9") ? "9" : "-1");
        FillClientCombo(&combo, 0);
        EXPECT_EQ(combo.values(), c.lines) << c.level;
        FillBuildCombo(&combo, 0);
        EXPECT_EQ(combo.values(), c.builds) << c.level;
    }
}

// Profile 2 opens reader 80, which lies outside building 1, so it is withheld from that operator.
// Its row for reader 70 has flag 0 and grants nothing, so it does not bring the profile back.
// Profile 1 opens reader 70 alone and stays.
TEST_F(Lookups, ProfilesGrantingOutsideTheScopeAreNotOffered)
{
    exec({"insert into profiles (profile_id, profile_name) values (1, 'Корпус А')",
          "insert into profiles (profile_id, profile_name) values (2, 'Склад')",
          "insert into access_profiles (reader_id, profile_id, access_flag) values (70, 1, 1)",
          "insert into access_profiles (reader_id, profile_id, access_flag) values (80, 2, 1)",
          "insert into access_profiles (reader_id, profile_id, access_flag) values (70, 2, 0)"});
    login(5, 2, "A", "B");
    FillProfileCombo(&combo, 2);
    EXPECT_EQ(combo.values(), (QStringList{"-1", "0", "1"}));
    EXPECT_EQ(combo.currentValue(), "-1");
    login(1, 1, "A", "A");
    FillProfileCombo(&combo, 2);
    EXPECT_EQ(combo.values(), (QStringList{"-1", "0", "1", "2"}));
    EXPECT_EQ(combo.currentValue(), "2");
}

// These lists have no blank row, so an empty table gives an empty combo. They differ when the
// wanted value is missing: zones fall back to the first entry, the LED list to no selection.
TEST_F(Lookups, ListsWithoutANoneRow)
{
    FillZoneCombo(&combo, 5);
    EXPECT_EQ(combo.count(), 0);
    exec({"insert into zones (zone_id, zone_name) values (5, 'Холл')",
          "insert into zones (zone_id, zone_name) values (6, 'Архив')"});
    FillZoneCombo(&combo, 5);
    EXPECT_EQ(combo.currentValue(), "5");
    FillZoneCombo(&combo, 42);
    EXPECT_EQ(combo.currentIndex(), 0) << "no match: the first zone";
    FillLedCombo(&combo, 42);
    EXPECT_EQ(combo.currentIndex(), -1) << "no match: nothing";
    FillCtrlModeCombo(&combo, 2);
    EXPECT_EQ(combo.currentText(), "Турникет");
}

// A space as mark takes all codes, a letter those marked with it. The combo has one entry more
// than the table has matching rows because of its blank row.
TEST_F(Lookups, EventCodesByMark)
{
    const int all = count("event_codes");
    const int marked = count("event_codes where users='Y'");
    ASSERT_GT(marked, 0);
    FillEventCodeCombo(&combo, ' ');
    EXPECT_EQ(combo.count(), all + 1);
    EXPECT_EQ(combo.currentValue(), "-1");
    FillEventCodeCombo(&combo, 'Y');
    EXPECT_EQ(combo.count(), marked + 1);
    // A quote as mark is treated like any other character: it matches no code and does not disturb
    // the query.
    FillEventCodeCombo(&combo, '\'');
    EXPECT_EQ(combo.count(), 0) << "no rows: not even the none row";

    FillEventCodeTree(&tree, 'Y');
    EXPECT_EQ(tree.topLevelItemCount(), marked);
    const QList<QTreeWidgetItem*> nodes = tree.nodes();
    // A tree filled for a mark starts with everything ticked, one filled for all codes with
    // nothing ticked.
    EXPECT_TRUE(std::all_of(nodes.begin(), nodes.end(), TCheckTree::isTicked));
    const QList<int> codes = CheckedEventCodeList(&tree);
    EXPECT_EQ(codes.size(), marked);
    EXPECT_EQ(codes.first(), int(TCheckTree::nodeId(tree.firstNode())));
    FillEventCodeTree(&tree, ' ');
    EXPECT_FALSE(TCheckTree::isTicked(tree.firstNode()));
    EXPECT_EQ(CheckedEventCodeList(&tree), QList<int>{});
}

TEST_F(Lookups, SelectingAComboValue)
{
    FillFirmCombo(&combo, 1);
    // Qt emits activated for a choice by the user, not for a change made by code.
    // SelectComboValueClick therefore has to emit it itself, and must not when the value is
    // unknown.
    QSignalSpy activated(&combo, &QComboBox::activated);
    SelectComboValueClick(&combo, "77");
    EXPECT_EQ(combo.currentValue(), "1") << "an unknown value changes nothing";
    EXPECT_EQ(activated.count(), 0);
    SelectComboValueClick(&combo, "2");
    EXPECT_EQ(combo.currentText(), "Бета");
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].toInt(), combo.currentIndex());

    SelectComboValue(&combo, "3");
    EXPECT_EQ(combo.currentText(), "Гамма");
    // "03" is not taken for 3. Had the values been compared as numbers this would count as a
    // match.
    SelectComboValue(&combo, "03");
    EXPECT_EQ(combo.currentText(), "Гамма") << "values compare exactly";
}

TEST_F(Lookups, UserTreeByFirmAndDepartment)
{
    login(5, 2, "B", "A");
    // The two -1 mean any firm and any department. The first flag leaves visitors out, which is
    // why 105 is missing below; the second would give a flat list of people.
    FillUserTree(&tree, -1, -1, true, false);
    EXPECT_EQ(level(0), (QStringList{"Альфа=1", "Гамма=3"}));
    EXPECT_EQ(level(1), (QStringList{"Цех=10", "(не определено)=12"}));
    EXPECT_EQ(level(2), (QStringList{"Иванов Иван Иванович=101", "Петров Пётр Петрович=102",
                                     "Яковлев Яков Яковлевич=106"}));
    EXPECT_TRUE(tree.isEnabled());

    // Nothing ticked: a restricted operator's filter still covers the tree.
    EXPECT_EQ(CheckedIdList(&tree, false), (QList<int>{101, 102, 106}));
    tick(102, 2);
    EXPECT_EQ(CheckedIdList(&tree, false), QList<int>{102});
    // The firm of person 102 also has 101, who is not ticked, so the firm shows as partly ticked
    // and not as ticked.
    EXPECT_TRUE(TCheckTree::isPartlyTicked(tree.topLevelItem(0)));

    tree.setCurrentItem(tree.nodes(2).last());
    // The rebuild has to find the selected node again by its id, as the old items are replaced.
    FillUserTree(&tree, -1, -1, true, false);
    EXPECT_EQ(TCheckTree::nodeId(tree.currentItem()), 106) << "the selection survives the rebuild";

    login(1, 1, "A", "A");
    FillUserTree(&tree, -1, -1, false, true);
    // The flat list has people at the top level, all six of them here, visitor included.
    // CheckedIdList takes the same flag to know on which level the people are.
    EXPECT_EQ(tree.topLevelItemCount(), 6);
    EXPECT_EQ(CheckedIdList(&tree, true), QList<int>{}) << "full scope, nothing ticked: no filter";
}

TEST_F(Lookups, TwoFirmsOfOneNameKeepTheirPeopleApart)
{
    // Firms 1 and 2 now share a name, and so do their departments 10 and 11. Grouping by name
    // would merge them, so nodes have to be told apart by id.
    exec({"update firms set firm_name='Альфа' where firm_id=2", "update departments set dep_name='Цех' where dep_id=11"});
    FillUserTree(&tree, -1, -1, false, false);
    EXPECT_EQ(level(0), (QStringList{"Альфа=1", "Альфа=2", "Гамма=3"}));
    for (QTreeWidgetItem* user : tree.nodes(2)) {
        // Two steps up, from person to department to firm. The firm found there is compared with
        // the one stored for the person.
        const QString firm = QString::number(TCheckTree::nodeId(user->parent()->parent()));
        EXPECT_EQ(value(QString("select firm_id from users where user_id=%1").arg(TCheckTree::nodeId(user))).toString(),
                  firm);
    }
}

TEST_F(Lookups, ReaderTreeLevelsAndScopes)
{
    FillReaderTree(&tree);
    EXPECT_EQ(level(0), (QStringList{"Корпус А=1", "Корпус Б=2"}));
    EXPECT_EQ(level(1), (QStringList{"Линия 1=1", "Линия 2=2"}));
    EXPECT_EQ(level(2), (QStringList{"Вход 7=7", "Склад 8=8"})) << "security controllers are left out";
    EXPECT_EQ(level(3), (QStringList{"Вход=70", "Выход=71", "Склад=80"})) << "hidden readers too";
    EXPECT_EQ(CheckedReaderIdList(&tree), QList<int>{});

    tree.setCurrentItem(tree.nodes(2).at(0));
    FillReaderTree(&tree);
    // Both id and level are checked, because the id alone does not identify a node in this tree.
    EXPECT_EQ(TCheckTree::nodeId(tree.currentItem()), 7);
    EXPECT_EQ(TCheckTree::nodeLevel(tree.currentItem()), 2);

    login(5, 3, "A", "C");
    FillReaderTree(&tree);
    // Reader 81 is absent from the tree of full scope above but appears for an operator limited to
    // its line.
    EXPECT_EQ(level(3), (QStringList{"Склад=80", "Склад скрытый=81"}));
    EXPECT_EQ(CheckedReaderIdList(&tree), (QList<int>{80, 81}));
    tick(81, 3);
    EXPECT_EQ(CheckedReaderIdList(&tree), QList<int>{81});
    EXPECT_EQ(CheckedCtrlIdList(&tree), QList<int>{8}) << "a partly ticked controller counts";

    login(5, 4, "A", "R");
    FillReaderTree(&tree);
    EXPECT_EQ(tree.topLevelItemCount(), 0) << "only a security controller in scope";
    // A tree without nodes is disabled, so the operator cannot work in an empty one.
    EXPECT_FALSE(tree.isEnabled());
}

// A reader and a loop may have the same id, so the leaves carry shifted ones: reader 70 is node
// 170 and loop 70 is node 270. The two lists take the shift off again and return 70 in either
// case.
TEST_F(Lookups, ReaderAndLoopTreeTellsReadersFromLoops)
{
    FillReaderDeviceTree(&tree);
    EXPECT_EQ(level(2), (QStringList{"Вход 7=7", "Охрана 9=9", "Склад 8=8"}));
    QStringList leaves = level(3);
    EXPECT_TRUE(leaves.contains("Вход=170"));
    EXPECT_TRUE(leaves.contains("Шлейф 1=270"));
    EXPECT_TRUE(leaves.contains("Пульт=190"));
    tick(170, 3);
    EXPECT_EQ(CheckedReaderList(&tree), QList<int>{70});
    EXPECT_EQ(CheckedDeviceList(&tree), QList<int>{}) << "full scope, no loop ticked";

    login(5, 2, "A", "B");
    FillReaderDeviceTree(&tree);
    // Each kind falls back on its own when nothing of it is ticked, so both lists are full here.
    EXPECT_EQ(CheckedDeviceList(&tree), QList<int>{70}) << "restricted: every loop shown";
    EXPECT_EQ(CheckedReaderList(&tree), (QList<int>{70, 71, 90}));
}

TEST_F(Lookups, CommandAndOperatorTrees)
{
    // Filled along with the tree, one entry for each node in the same order. CheckedCommandList
    // needs it to tell plain commands, marked "N", from composite ones.
    QStringList macro;
    FillCommandTree(&tree, ' ', macro);
    ASSERT_EQ(macro.size(), tree.topLevelItemCount());
    ASSERT_GT(tree.topLevelItemCount(), 0);
    EXPECT_EQ(CheckedCommandList(&tree, macro), QList<int>{});
    tree.setAllTicked(true);
    EXPECT_EQ(CheckedCommandList(&tree, macro).size(), macro.count("N")) << "composite commands are left out";

    FillCommandTree(&tree, 'N', macro);
    EXPECT_TRUE(TCheckTree::isTicked(tree.firstNode()));

    // A deleted operator keeps his row in the table and must not be offered in the tree.
    exec("insert into opers (oper_id, oper_name, login, prof_id, deleted) values (9, 'Бывший', 'old', 1, 'Y')");
    FillOperTree(&tree);
    EXPECT_EQ(level(0), (QStringList{"Администратор=1"}));
    tick(1, 0);
    EXPECT_EQ(CheckedOperIdList(&tree), QList<int>{1});
}

// Each tick pattern against the ids the filters are to see: nothing, some,
// everything, a parent ticked whole or only partly, for an operator of every
// record and for one limited to some. Order does not matter to a filter.
TEST_F(Lookups, IdListsFollowTheTicksAndTheScope)
{
    // Names a node by level and id. The level -1 ticks the whole tree, and the id is then ignored.
    struct Tick {
        int level; // -1: every node
        qint64 id;
    };
    // One fill gives two lists. What first and second hold depends on the functions handed to run,
    // such as controllers and readers of the reader tree.
    struct Case {
        const char* what;
        int prof;
        const char* dep;
        const char* reader;
        QList<Tick> ticks;
        QList<int> first, second;
    };
    const auto sorted = [](QList<int> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // The order is fixed: the fill reads the scope set by login, and ticks can only be placed on
    // nodes that the fill has made.
    const auto run = [&](const Case& c, const std::function<void()>& fill,
                         const std::function<QList<int>()>& first, const std::function<QList<int>()>& second) {
        login(5, c.prof, c.dep, c.reader);
        fill();
        for (const Tick& t : c.ticks)
            t.level < 0 ? tree.setAllTicked(true) : tick(t.id, t.level);
        EXPECT_EQ(sorted(first()), c.first) << c.what;
        EXPECT_EQ(sorted(second()), c.second) << c.what;
    };

    // People by firm and department; the second list is that of the flat tree.
    const Case people[] = {
        {"all people, none ticked", 1, "A", "A", {}, {}, {}},
        {"all people, one ticked", 1, "A", "A", {{2, 103}}, {103}, {103}},
        {"all people, a department ticked", 1, "A", "A", {{1, 10}}, {101, 102}, {}},
        {"all people, everyone ticked", 1, "A", "A", {{-1, 0}}, {101, 102, 103, 104, 105, 106},
         {101, 102, 103, 104, 105, 106}},
        {"all people, a firm partly ticked", 1, "A", "A", {{2, 101}}, {101}, {101}},
        {"some firms, none ticked", 2, "B", "A", {}, {101, 102, 105, 106}, {101, 102, 105, 106}},
        {"some firms, one ticked", 2, "B", "A", {{2, 106}}, {106}, {106}},
    };
    TCheckTree flat;
    // Ticking department 10 yields 101 and 102 in the tree of three levels, as a tick passes down
    // to the children. The flat tree has no departments, so for that case its list stays empty.
    for (const Case& c : people)
        run(
            c,
            [&] {
                FillUserTree(&tree, -1, -1, false, false);
                FillUserTree(&flat, -1, -1, false, true);
                // run ticks the member tree alone, so the flat one is ticked here. A person sits
                // on level 2 in the large tree and on the top level here, so the id is compared
                // without looking for the level; a department tick is passed over.
                for (const Tick& t : c.ticks)
                    for (QTreeWidgetItem* n : flat.nodes())
                        if (t.level < 0 || (t.level == 2 && TCheckTree::nodeId(n) == t.id))
                            n->setCheckState(0, Qt::Checked);
            },
            [&] { return CheckedIdList(&tree, false); }, [&] { return CheckedIdList(&flat, true); });

    // Controllers (partly ticked ones count) and readers.
    const Case readers[] = {
        {"all doors, none ticked", 1, "A", "A", {}, {}, {}},
        {"all doors, one reader ticked", 1, "A", "A", {{3, 70}}, {7}, {70}},
        {"all doors, a controller ticked", 1, "A", "A", {{2, 8}}, {8}, {80}},
        {"all doors, everything ticked", 1, "A", "A", {{-1, 0}}, {7, 8}, {70, 71, 80}},
        {"one line, none ticked", 3, "A", "C", {}, {8}, {80, 81}},
        {"one line, one reader ticked", 3, "A", "C", {{3, 80}}, {8}, {80}},
    };
    // One ticked reader, 70, already brings in its controller 7. The other way round, ticking
    // controller 8 gives its reader 80.
    for (const Case& c : readers)
        run(c, [&] { FillReaderTree(&tree); }, [&] { return CheckedCtrlIdList(&tree); },
            [&] { return CheckedReaderIdList(&tree); });

    // Readers and loops of one tree, each kind with a fallback of its own.
    const Case loops[] = {
        {"every controller, none ticked", 1, "A", "A", {}, {}, {}},
        {"every controller, the security one ticked", 1, "A", "A", {{2, 9}}, {90}, {70}},
        {"every controller, everything ticked", 1, "A", "A", {{-1, 0}}, {70, 71, 80, 81, 90}, {70}},
        {"one building, a loop ticked", 2, "A", "B", {{3, 270}}, {70, 71, 90}, {70}},
        {"one building, a reader ticked", 2, "A", "B", {{3, 171}}, {71}, {70}},
    };
    // Ticking loop 270 gives loop 70, while the readers, of which none is ticked, fall back to 70,
    // 71 and 90. Ticking node 171 turns this round: reader 71 is the filter and the loops fall
    // back.
    for (const Case& c : loops)
        run(c, [&] { FillReaderDeviceTree(&tree); }, [&] { return CheckedReaderList(&tree); },
            [&] { return CheckedDeviceList(&tree); });

    QListWidget zones;
    for (const char* z : {"Холл", "Архив"})
        (new QListWidgetItem(z, &zones))->setCheckState(Qt::Unchecked);
    login(5, 2, "A", "B");
    // The ids come as a list parallel to the rows of the widget: "5" belongs to the first row and
    // "6" to the second, so both must be in the same order.
    EXPECT_EQ(CheckedListIds({"5", "6"}, &zones), (QList<int>{5, 6})) << "a limited operator: every zone shown";
    zones.item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(CheckedListIds({"5", "6"}, &zones), QList<int>{5});
}

TEST_F(Lookups, WorkSetIdsTakeEverythingShownWhenNothingIsTicked)
{
    // Limited for people but of full scope for readers. The zone list follows the reader scope, so
    // this login shows the two ways of collecting ids side by side.
    login(5, 2, "B", "A");
    FillUserTree(&tree, -1, -1, false, false);
    EXPECT_EQ(CheckedIdsOrAll(&tree, 2).size(), 4);
    tick(101, 2);
    EXPECT_EQ(CheckedIdsOrAll(&tree, 2), QList<int>{101});

    QListWidget zones;
    for (const char* z : {"Холл", "Архив"}) {
        auto* it = new QListWidgetItem(z, &zones);
        it->setCheckState(Qt::Unchecked);
    }
    // With nothing ticked this returns both zones, where the plain version below returns an empty
    // list for the same operator. As soon as a zone is ticked the two agree.
    EXPECT_EQ(CheckedListIdsOrAll({"5", "6"}, &zones), (QList<int>{5, 6}));
    EXPECT_EQ(CheckedListIds({"5", "6"}, &zones), QList<int>{}) << "an operator of every reader filters nothing";
    zones.item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(CheckedListIdsOrAll({"5", "6"}, &zones), QList<int>{6});
    EXPECT_EQ(CheckedListIds({"5", "6"}, &zones), QList<int>{6});
}
