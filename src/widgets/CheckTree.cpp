/*
 * A tree widget with check boxes, where the id of a node lies in the user role of column 0 and its
 * tick in the check state of the same column. Qt's auto-tristate flag, set on each node made here,
 * carries ticks between parents and children, so no code here does it. Listing and selecting both
 * go through one recursive walk, which can be limited to a single level.
 */
#include "CheckTree.h"

#include <QHeaderView>

TCheckTree::TCheckTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    // Lets the view measure one row and use its height for all, which speeds up long lists; it
    // holds only while the rows are equally high.
    setUniformRowHeights(true);
}

QTreeWidgetItem* TCheckTree::makeNode(const QString& text, qint64 id)
{
    auto* node = new QTreeWidgetItem(QStringList{text});
    node->setData(0, Qt::UserRole, id);
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
    node->setCheckState(0, Qt::Unchecked);
    return node;
}

QTreeWidgetItem* TCheckTree::addNode(QTreeWidgetItem* parent, const QString& text, qint64 id)
{
    QTreeWidgetItem* node = makeNode(text, id);
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    return node;
}

// A null node gives 0, which looks the same as a node whose id is 0.
qint64 TCheckTree::nodeId(const QTreeWidgetItem* node)
{
    return node ? node->data(0, Qt::UserRole).toLongLong() : 0;
}

int TCheckTree::nodeLevel(const QTreeWidgetItem* node)
{
    int level = 0;
    for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

bool TCheckTree::isTicked(const QTreeWidgetItem* node)
{
    return node && node->checkState(0) == Qt::Checked;
}

bool TCheckTree::isPartlyTicked(const QTreeWidgetItem* node)
{
    return node && node->checkState(0) == Qt::PartiallyChecked;
}

namespace {

// A negative level takes every node. With level 1, a top node (depth 0) is passed over but
// entered, its children are taken, and the walk stops there without visiting grandchildren.
void collect(QTreeWidgetItem* node, int depth, int level, QList<QTreeWidgetItem*>& out)
{
    if (level < 0 || depth == level)
        out.append(node);
    if (level >= 0 && depth >= level)
        return;
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), depth + 1, level, out);
}

} // namespace

QList<QTreeWidgetItem*> TCheckTree::nodes(int level) const
{
    QList<QTreeWidgetItem*> out;
    for (int i = 0; i < topLevelItemCount(); ++i)
        collect(topLevelItem(i), 0, level, out);
    return out;
}

void TCheckTree::setAllTicked(bool ticked)
{
    // Top nodes pass the state down to their children.
    for (int i = 0; i < topLevelItemCount(); ++i)
        topLevelItem(i)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

bool TCheckTree::selectNode(int level, qint64 id)
{
    for (QTreeWidgetItem* node : nodes(level)) {
        if (nodeId(node) == id) {
            setCurrentItem(node);
            scrollToItem(node);
            return true;
        }
    }
    // The current node moves even when false is returned; in an empty tree nothing is selected.
    if (QTreeWidgetItem* first = firstNode())
        setCurrentItem(first);
    return false;
}
