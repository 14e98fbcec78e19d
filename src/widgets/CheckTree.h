#pragma once

#include <QTreeWidget>

// A tree of check boxes whose every node carries the id of the record it
// stands for. A parent shows "partly ticked" when some of its children are
// ticked, and ticking a parent ticks its children.
class TCheckTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TCheckTree(QWidget* parent = nullptr);

    // A node not yet in any tree (fillers build whole branches and add them
    // at once, which is much faster for long lists).
    static QTreeWidgetItem* makeNode(const QString& text, qint64 id);
    // A node under `parent`, or at the top when parent is null.
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text, qint64 id);

    static qint64 nodeId(const QTreeWidgetItem* node);
    // 0 for a top node.
    static int nodeLevel(const QTreeWidgetItem* node);
    static bool isTicked(const QTreeWidgetItem* node);
    static bool isPartlyTicked(const QTreeWidgetItem* node);

    // Every node, parents before their children, in the order shown; only
    // the nodes of one level when level >= 0.
    QList<QTreeWidgetItem*> nodes(int level = -1) const;
    QTreeWidgetItem* firstNode() const { return topLevelItem(0); }
    void setAllTicked(bool ticked);

    // Selects the first node of that level with that id, else the first node
    // of the tree; true when the node was found.
    bool selectNode(int level, qint64 id);
};
