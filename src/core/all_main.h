#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QWidget>

#include <vector>

// What the navigator shows for one operator: the tree, and the visibility of
// the main-menu items that the rights govern.
struct TNavigatorNode {
    QString caption;
    QStringList children; // empty for an entry at the root
    bool group = false;
};
struct TNavigatorPlan {
    std::vector<TNavigatorNode> roots;
    QHash<QString, bool> menuVisible; // item or group name -> visible
};

// Builds the plan from flag_browse by menu_name (the first rights row of each
// menu item), the profile and the operator.
TNavigatorPlan PlanNavigator(const QHash<QString, QString>& browseByMenu, int profId, int operId);
// The rights rows of CurOperId's profile, as PlanNavigator takes them.
QHash<QString, QString> ReadBrowseRights();
// The form a node opens, or empty when it opens nothing.
QString NavigatorNodeForm(const QString& caption);

// The navigator: one tree of every window the operator may open.
class TfmManager : public QWidget {
    Q_OBJECT
public:
    explicit TfmManager(QWidget* parent = nullptr);
    ~TfmManager() override;

    QTreeWidget* RzTreeView1 = nullptr;

    void Fill(const TNavigatorPlan& plan);
    // Entry nodes whose window is not in this build stay disabled with the
    // "not implemented" hint.
    void UpdateImplemented();
    // Null when nothing is shown under that caption.
    QTreeWidgetItem* findNode(const QString& caption) const;

    void RzTreeView1DblClick();

protected:
    void closeEvent(QCloseEvent* e) override;
};

extern TfmManager* fmManager;

// Creates the navigator on first use, rebuilds the tree, sets the menu items'
// visibility and brings the navigator to the front.
void BuildNavigator();
// Brings the navigator to the front.
void ShowNavigatorWindow();
