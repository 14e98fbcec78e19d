/*
 * Drives the people tree and its two check boxes against database data: switching between grouping
 * by firm and a flat list of people, ticking everybody, and the order of the boxes in their row
 * and in the focus chain. SetUp() loads the data first. Each case then calls build(), which leaves
 * pointers to the new widgets in the fixture, clicks the boxes, and reads the tree back through
 * level() and ticked().
 */
#include "CheckTree.h"
#include "DmFixture.h"
#include "peopletree.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

struct PeopleTree : DmFixture {
    QWidget panel;
    // Null until build() fills them, and replaced by each later build(). The fixture doesn't own
    // the widgets: built under a caller's window, they die with it and these pointers dangle.
    TCheckTree* tree = nullptr;
    QCheckBox* byName = nullptr;
    QCheckBox* tickAll = nullptr;
    // The row of boxes is the caller's to place; here nobody places it.
    // After the panel: it goes first.
    std::unique_ptr<QHBoxLayout> boxes;

    void SetUp() override
    {
        DmFixture::SetUp();
        exec(HardwareAndPeople());
    }

    // The boxes named for what they do, the rest as `set` says.
    QHBoxLayout* build(const std::function<void(TPeopleTreeLook&)>& set, QWidget* parent = nullptr)
    {
        TPeopleTreeLook look{.byNameText = "по алф",
                             .byNameName = "byName",
                             .tickAllText = "отметить/снять все",
                             .tickAllName = "tickAll"};
        set(look);
        // The new row is made before reset() deletes the old one. Deleting a layout leaves its
        // widgets alive, so after a second build() on the panel the earlier tree is still there,
        // and only the pointers tell which is current.
        boxes.reset(AddPeopleTree(parent ? parent : &panel, look, {tree, byName, tickAll}));
        return boxes.get();
    }
    // "text=id" of the nodes of one level, in tree order.
    QStringList level(int l) const
    {
        QStringList out;
        for (QTreeWidgetItem* n : tree->nodes(l))
            out << n->text(0) + "=" + QString::number(TCheckTree::nodeId(n));
        return out;
    }
    int ticked() const
    {
        int n = 0;
        for (QTreeWidgetItem* node : tree->nodes())
            n += TCheckTree::isTicked(node);
        return n;
    }
};

} // namespace

TEST_F(PeopleTree, ByNameListsThePeopleFlatAndTickAllTicksEverybody)
{
    struct {
        bool noVisitors;
        QStringList flat;
    } cases[] = {
        {true, {"Иванов Иван Иванович=101", "Орлова Анна Павловна=104", "Петров Пётр Петрович=102",
                "Сидоров Сидор Сидорович=103", "Яковлев Яков Яковлевич=106"}},
        {false, {"Гость Гость Гостевич=105", "Иванов Иван Иванович=101", "Орлова Анна Павловна=104",
                 "Петров Пётр Петрович=102", "Сидоров Сидор Сидорович=103", "Яковлев Яков Яковлевич=106"}},
    };
    for (const auto& c : cases) {
        build([&](TPeopleTreeLook& l) { l.noVisitors = c.noVisitors; });
        EXPECT_EQ(tree->objectName(), "tvUsers");
        EXPECT_EQ(level(0), (QStringList{"Альфа=1", "Бета=2", "Гамма=3"})) << "by firm and department at first";

        byName->click();
        EXPECT_EQ(level(-1), c.flat) << c.noVisitors;
        EXPECT_EQ(ticked(), 0);
        tickAll->click();
        EXPECT_EQ(ticked(), c.flat.size());
        tickAll->click();
        EXPECT_EQ(ticked(), 0);

        // The second click above left the tick-all box off, so after the regrouping a single click
        // turns it on again.
        byName->click();
        EXPECT_EQ(level(0), (QStringList{"Альфа=1", "Бета=2", "Гамма=3"}));
        tickAll->click();
        EXPECT_EQ(ticked(), tree->nodes().size()) << "firms and departments with their people";
    }
}

TEST_F(PeopleTree, AFlatListThatTicksAllComesTicked)
{
    build([](TPeopleTreeLook& l) {
        l.noVisitors = false;
        l.byNameTicksAll = true;
    });
    byName->click();
    EXPECT_EQ(tree->topLevelItemCount(), 6);
    EXPECT_EQ(ticked(), 6);
    byName->click();
    EXPECT_EQ(ticked(), 0) << "the tree by firm comes afresh";
}

TEST_F(PeopleTree, TheBoxesStandAndTakeTheFocusInTheirOrder)
{
    // The third case tells the two settings apart: byName stands first in the row while tickAll
    // takes the focus first.
    struct {
        bool byNameFirst, tickAllTabsFirst;
        QStringList row, tabs;
    } cases[] = {
        {true, false, {"byName", "tickAll"}, {"byName", "tickAll"}},
        {false, false, {"tickAll", "byName"}, {"tickAll", "byName"}},
        {true, true, {"byName", "tickAll"}, {"tickAll", "byName"}},
    };
    for (const auto& c : cases) {
        // A fresh window for each pass keeps earlier trees and boxes out of the focus chain walked
        // below.
        QWidget window;
        QHBoxLayout* row = build(
            [&](TPeopleTreeLook& l) {
                l.byNameFirst = c.byNameFirst;
                l.tickAllTabsFirst = c.tickAllTabsFirst;
            },
            &window);
        // Fatal, because itemAt() gives null past the end and the next check dereferences both
        // items.
        ASSERT_EQ(row->count(), 2);
        EXPECT_EQ((QStringList{row->itemAt(0)->widget()->objectName(), row->itemAt(1)->widget()->objectName()}),
                  c.row);
        QStringList tabs;
        // The chain is a ring, so the walk ends on coming back to the window. The filter drops the
        // tree's inner widgets, such as its viewport.
        for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain())
            if (qobject_cast<QCheckBox*>(w) || w == tree)
                tabs << w->objectName();
        EXPECT_EQ(tabs, QStringList{"tvUsers"} + c.tabs);
        boxes.reset(); // before the window its items stand for
    }
}
