#pragma once

#include "doorstdata.h"
#include "journalkit.h"
#include "securitycommands.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <vector>

class DataGrid;
class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTimer;
class QTreeView;
class QVBoxLayout;
class TFormActions;
namespace dbkit {
class DataSet;
class Query;
}

// ---------------------------------------------------------------------------
// What the monitor shows of the security side, and in which colours.

// The colour of a mode (0 "Норма" ... 9 "Статус недоступен"); a mode outside
// the table (200: loop not in use; -1: a section gone) has none.
std::optional<QColor> ModeColor(int mode);
// The colour the buttons take for the mode read when the window opens: the
// usual table without the two modes 4 and 9, which keep the button's own
// colour until the mode changes; -1 silver.
std::optional<QColor> FirstBuildModeColor(int mode);
// The image of a state: 0 "Готов", 1 "Не готов", 3 "Неисправен", 4 any other.
int StateImageIndex(int state);
QIcon StateImage(int imageIndex);

// A node of the hardware tree: building, line, controller or loop.
struct THardNode {
    QString Caption;
    int CtrlId = 0;
    int ClientId = 0;
    int BuildId = 0;
    int DevId = 0;
    // The server's values as read; one outside the colour table draws red.
    int State = 0;
    int Mode = 0;
};

// A node of the section tree: sector, section or loop.
struct TSectNode {
    QString Caption;
    int CtrlId = 0;
    int DevId = 0;
    int SectionId = 0;
    int TSectionId = 0;
    int State = 0;
    int Mode = 0;
};

// A tree of node records built once; later only a node's values change and
// the views repaint that node alone.
template <class Node>
class TNodeTree : public QAbstractItemModel {
public:
    // Per level: the row height; from imageLevel on the nodes show their
    // state's image. A mode outside the colour table paints the text red
    // (redText) or the label's background red.
    TNodeTree(std::vector<int> heights, int imageLevel, bool redText, QObject* parent = nullptr)
        : QAbstractItemModel(parent), heights_(std::move(heights)), imageLevel_(imageLevel), redText_(redText)
    {
    }

    enum Roles { ModeColorRole = Qt::UserRole + 1, LevelRole };

    void clear()
    {
        beginResetModel();
        items_.clear();
        roots_.clear();
        endResetModel();
    }
    // Adds quietly: call between beginBuild and endBuild.
    void beginBuild()
    {
        beginResetModel();
        items_.clear();
        roots_.clear();
    }
    void endBuild() { endResetModel(); }
    int add(int parent, const Node& node)
    {
        std::vector<int>& siblings = parent < 0 ? roots_ : items_[size_t(parent)].children;
        const int id = int(items_.size());
        const int level = parent < 0 ? 0 : items_[size_t(parent)].level + 1;
        items_.push_back({node, parent, level, int(siblings.size()), {}});
        // siblings may have moved with the vector
        (parent < 0 ? roots_ : items_[size_t(parent)].children).push_back(id);
        return id;
    }

    int count() const { return int(items_.size()); }
    Node& node(int id) { return items_[size_t(id)].node; }
    const Node& node(int id) const { return items_[size_t(id)].node; }
    int level(int id) const { return items_[size_t(id)].level; }
    int itemOf(const QModelIndex& index) const { return index.isValid() ? int(index.internalId()) - 1 : -1; }
    QModelIndex indexOf(int id) const
    {
        return id < 0 ? QModelIndex() : createIndex(items_[size_t(id)].row, 0, quintptr(id + 1));
    }
    // Tells the views that a node's values changed.
    void changed(int id)
    {
        const QModelIndex i = indexOf(id);
        emit dataChanged(i, i);
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        const std::vector<int>& c = parent.isValid() ? items_[size_t(itemOf(parent))].children : roots_;
        if (column != 0 || row < 0 || row >= int(c.size()))
            return {};
        return createIndex(row, 0, quintptr(c[size_t(row)] + 1));
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        const int id = itemOf(child);
        return id < 0 ? QModelIndex() : indexOf(items_[size_t(id)].parent);
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (parent.column() > 0)
            return 0;
        return int(parent.isValid() ? items_[size_t(itemOf(parent))].children.size() : roots_.size());
    }
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const int id = itemOf(index);
        if (id < 0)
            return {};
        const auto& it = items_[size_t(id)];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return it.node.Caption;
        case Qt::DecorationRole:
            return it.level >= imageLevel_ ? QVariant(StateImage(StateImageIndex(it.node.State))) : QVariant();
        case ModeColorRole: {
            const auto c = ModeColor(it.node.Mode);
            if (c)
                return *c;
            return redText_ ? QVariant() : QVariant(QColor(255, 0, 0));
        }
        case Qt::ForegroundRole:
            if (redText_ && !ModeColor(it.node.Mode))
                return QColor(255, 0, 0);
            return {};
        case Qt::FontRole: {
            QFont f;
            if (it.level <= 1) {
                f.setPointSize(10);
                f.setBold(true);
                f.setUnderline(true);
            } else {
                f.setPointSize(8);
            }
            return f;
        }
        case Qt::SizeHintRole:
            return QSize(-1, heights_[size_t(std::min<int>(it.level, int(heights_.size()) - 1))]);
        case LevelRole:
            return it.level;
        default:
            return {};
        }
    }

private:
    struct Item {
        Node node;
        int parent;
        int level;
        int row;
        std::vector<int> children;
    };
    std::vector<Item> items_;
    std::vector<int> roots_;
    std::vector<int> heights_;
    int imageLevel_;
    bool redText_;
};

using THardTree = TNodeTree<THardNode>;
using TSectTree = TNodeTree<TSectNode>;

// Paints behind each node's text a label in the colour of its mode.
class TModeLabelDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A section's button: its id and the mode it shows (-1: the section or its
// mode was not found).
class TSectBtn : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    int SectId = 0;
    int SectMode = 0;
};

// A sector's bar (SectId is the sector's id).
class TSectTBtn : public TSectBtn {
    Q_OBJECT
public:
    using TSectBtn::TSectBtn;
};

// The security-subsystem monitor: the loops of the security controllers by
// hardware and by sections, a button per section and a bar per sector in
// the colour of its mode, the loops' states and the security journal. It
// builds its trees and buttons once; events then change states and colours
// of the controller that reported.
class TfmDoorst : public QWidget {
    Q_OBJECT
public:
    explicit TfmDoorst(QWidget* parent = nullptr);
    ~TfmDoorst() override;

    QTabWidget* pcLeft;
    QTreeView* vtvHard;
    QTreeView* vtvSect;
    THardTree* HardTree;
    TSectTree* SectTree;
    QTabWidget* pcRight;
    QScrollArea* sbSections = nullptr;
    QWidget* pnButtons = nullptr; // holds the section buttons and sector bars
    DataGrid* RzDBGrid4; // loops
    DataGrid* RzDBGrid1; // events
    QSplitter* spRight;
    QWidget* pnLegend;

    dbkit::DataSet* quDev;
    dbkit::DataSet* quSect;
    dbkit::DataSet* quShl;
    dbkit::DataSet* quEvents;

    QMenu* pmTree; // the trees' and the loop grid's
    QMenu* pmSect; // the section buttons' and sector bars'
    QMenu* pmColumns;
    QAction* N2;
    QAction* N3;
    QAction* N1;
    QAction* MenuItem1;
    QAction* MenuItem2;
    QAction* MenuItem3;

    // Every command is bound to the exec right of "fmHard".
    TFormActions* formActions;

    std::vector<TSectBtn*> SectButtons;
    std::vector<TSectTBtn*> TSectButtons;
    int SectCount = 0;
    int TSectCount = 0;

    // The view the trees' menu acts on (the one that had the focus last).
    QPointer<QWidget> MenuSource;
    // The button the buttons' menu was opened on.
    QPointer<TSectBtn> MenuButton;

    void BuildHardwareTree();
    void BuildSectionTree();
    void FreeSectionButtons();
    void OpenEvents();
    // Takes in the journal's rows that came since the last look, those that
    // committed after newer ones included.
    void RefreshEvents();

    // Bring the states of controller ctrlId's loops, sections and sectors
    // up to date (0: of everything shown).
    void RefreshSectionTree(int ctrlId = 0);
    void RefreshCtrlNodes(int ctrlId);
    void RefreshLoops(int ctrlId = 0);
    void RefreshSectionButtons();
    // Everything controller ctrlId shows (0: everything shown): both trees,
    // the buttons and the loop grid, with a second look shortly after. A
    // report answered again (again) is left to the second look alone.
    void RefreshController(int ctrlId, bool again = false);

    void SetVisButtons();
    // One request; says in Russian why nothing was sent. True when queued.
    bool SendSecurityCommand(const QString& action, const QString& target, int id);

    void N2Click();
    void N3Click();
    void N1Click();
    void MenuItem1Click();
    void MenuItem2Click();
    void MenuItem3Click();

    void RestoreViewState();
    void SaveViewState();

    // The loops the grid shows now: condition and id.
    QString LoopCondition;
    int LoopConditionId = 0;
    void SetLoops(const QString& condition, int id);

    // What the journal has still to read.
    TNewRowsTracker LiveEvents{"event_log_ohr", "log_id"};

    // Node lookups, filled when the trees are built.
    QHash<int, QList<int>> HardByCtrl; // controller and loop nodes
    QHash<int, int> HardLoopByDev;
    QHash<int, QList<int>> SectLoopsByDev;
    QHash<int, int> SectBySection;
    QHash<int, int> SectByTSection;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The parts of the window, in the order the constructor builds them.
    void buildDataSets();
    // The left pages: the hardware tree and the section tree.
    void buildTrees(QSplitter* split);
    // The right side: the section buttons and the loop grid above the
    // event journal.
    void buildRightSide(QSplitter* split);
    // The colours and state pictures explained under the window.
    void buildLegend(QVBoxLayout* lay);
    // The command menus of the trees, the grid and the buttons, and the
    // journal's column menu.
    void buildMenus();
    TStateReads reads_;
    // The reads of the refreshes: the loops of controller ctrlId (0: all)
    // into the trees given, its sections (0: all, those gone turning red)
    // and its controller node.
    void takeLoopStates(int ctrlId, TSectTree* sect, THardTree* hard = nullptr);
    void takeSectionStates(int ctrlId);
    void takeCtrlStates(int ctrlId);
    // A row's loop, mode and state from column from, into the trees given.
    void takeLoopRow(const dbkit::Query& q, int from, TSectTree* sect, THardTree* hard);
    // The modes the sections and sectors were read in, for their buttons.
    struct TSectionModes {
        QHash<int, int> sections, sectors;
    };
    // A row's section, mode, state and sector, mode, state from column from.
    void takeSectionRow(const dbkit::Query& q, int from, TSectionModes& modes);
    // After a whole read (whole), a button whose section was not read is
    // gone and turns red.
    void recolourButtons(const TSectionModes& modes, bool whole);
    // A row's controller, mode and state from column from.
    void takeCtrlRow(const dbkit::Query& q, int from);
    // Controllers' loops, sections and nodes, read together.
    void takeControllerStates(const QList<int>& ctrlIds);
    static constexpr int kLookBatch = 16;
    // The loop grid's rows of the controllers given, re-read.
    void refreshLoopRows(const QSet<int>& ctrlIds);
    void lookAgainAt(int ctrlId);
    void secondLook();
    QSet<int> secondLook_;
    // The section set as the last whole read found it, and when it was
    // last asked.
    QVariantList sectionSet_;
    QElapsedTimer sectionSetAsked_;
    static constexpr qint64 kSectionSetMs = 1000;
    QTimer* tmSectionSet;
    void askSectionSet();
    QTimer* tmSecondLook;
    QTimer* tmEventsReadOn;
    void treeRequest(TSecAction action);
    void buttonRequest(TSecAction action);
    void hardNodeChanged(const QModelIndex& index);
    void sectNodeChanged(const QModelIndex& index);
    TSectBtn* addButton(bool sector, int id, int mode, const QString& caption);
    void paintButton(TSectBtn* b, std::optional<QColor> colour);
    void fitSectorBars();
};

extern TfmDoorst* fmDoorst;

void ShowDoorstForm();
