/*
 * Builds a filter's tree of people with its two check boxes and connects them. Ticking the by-name
 * box refills the tree as a flat list, unticking it brings the grouped one back, and the tick-all
 * box sets or clears the ticks in whichever is shown. The widgets are handed back through the
 * caller's pointer references.
 */
#include "peopletree.h"

#include "CheckTree.h"
#include "globalex.h"
#include "lookups.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

QHBoxLayout* AddPeopleTree(QWidget* parent, const TPeopleTreeLook& look, const TPeopleTreeFields& f)
{
    f.tree = new TCheckTree(parent);
    f.tree->setObjectName("tvUsers");
    f.tree->setHeaderHidden(true);
    // Made in their tab order.
    const auto byName = [&] {
        f.byName = new QCheckBox(look.byNameText, parent);
        f.byName->setObjectName(look.byNameName);
    };
    const auto tickAll = [&] {
        f.tickAll = new QCheckBox(look.tickAllText, parent);
        f.tickAll->setObjectName(look.tickAllName);
    };
    // Qt tabs in order of creation, so this sets the tab order and the layout below the places.
    // With byNameFirst and tickAllTabsFirst both set, the by-name box stands left but is reached
    // second.
    if (look.byNameFirst && !look.tickAllTabsFirst) {
        byName();
        tickAll();
    } else {
        tickAll();
        byName();
    }
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(look.byNameFirst ? f.byName : f.tickAll);
    boxes->addWidget(look.byNameFirst ? f.tickAll : f.byName);

    // The handlers outlive this call, so they hold copies of the pointer and the flags, not
    // references to `look` or `f`.
    TCheckTree* tree = f.tree;
    QObject::connect(f.tickAll, &QCheckBox::clicked, tree, [tree](bool on) { tree->setAllTicked(on); });
    // The flat list holds people only, so its ticks are people's ids.
    ConnectGuarded(f.byName, &QCheckBox::clicked, tree,
                   [tree, noVisitors = look.noVisitors, ticksAll = look.byNameTicksAll](bool flat) {
                       FillUserTree(tree, 0, 0, noVisitors, flat);
                       if (flat && ticksAll)
                           tree->setAllTicked(true);
                   });
    FillUserTree(tree, 0, 0, look.noVisitors, false);
    return boxes;
}

QGroupBox* AddPeopleTreeBox(QWidget* panel, QBoxLayout* row, int stretch, const QString& title,
                            const TPeopleTreeLook& look, const TPeopleTreeFields& f)
{
    auto* box = new QGroupBox(title, panel);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(4, 2, 4, 2);
    QHBoxLayout* boxes = AddPeopleTree(box, look, f);
    v->addWidget(f.tree, 1);
    v->addLayout(boxes);
    row->addWidget(box, stretch);
    return box;
}
