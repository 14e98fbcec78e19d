/*
 * Shows the guarded loops as two trees, a panel of coloured section buttons, a loop grid and an
 * event journal, and sends arm, disarm and reset requests for the chosen item. Building fills the
 * trees and, beside them, hashes from database ids to tree nodes; refreshing reads modes and
 * states by controller and finds the nodes to change through those hashes, so the trees must be
 * built first. A choice in either tree reopens the loop grid with that node's condition. Reports
 * are gathered for a delayed second look, which also checks whether the set of sections changed.
 * Menu actions end in SendSecurityCommand, whichever view they came from.
 */
#include "doorst.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "Icons.h"
#include "MessageBox.h"
#include "Query.h"
#include "fmDM.h"
#include "formactions.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "globalex.h"
#include "gridlayout.h"
#include "operlog.h"
#include "registry.h"
#include "session.h"
#include "theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// Set by ShowDoorstForm and emptied by the destructor, so a null pointer means that the window has
// to be built again.
TfmDoorst* fmDoorst = nullptr;

namespace {

// These names are both written on closing and read on opening; changing one loses the layouts
// operators have already saved under it.
const QString LoopGridSection = QStringLiteral("gr_dshl");
const QString EventGridSection = QStringLiteral("gr_devents");
const QString ViewSection = QStringLiteral("doorst");

} // namespace

namespace {

// A state or mode as read: a null leaves the node as it was.
bool take(const QVariant& v, int& into)
{
    // True is returned only for a real difference, which lets takeStates keep the views quiet when
    // a report repeats known values. With `into` at 2, a null or another 2 gives false, and a 3 is
    // stored and gives true.
    if (v.isNull())
        return false;
    const int n = v.toInt();
    if (n == into)
        return false;
    into = n;
    return true;
}

// A node's mode and state as read; the views hear of the node only when
// either changed.
template <class Tree>
void takeStates(Tree* tree, int id, const QVariant& mode, const QVariant& state)
{
    // A reference, so take() writes straight into the tree's own node.
    auto& n = tree->node(id);
    // The mode is taken in a statement of its own, and the state stands first in the condition
    // below, so that both are stored: with `m ||` in front, a changed mode would skip the reading
    // of the state.
    const bool m = take(mode, n.Mode);
    if (take(state, n.State) || m)
        tree->changed(id);
}

// The columns are pairs of field name and UTF-8 caption; a field must be one that the data set's
// statement returns. The width of 100 is the same for all columns at first, until a saved layout
// is restored.
DataGrid* makeGrid(QWidget* parent, const char* name, dbkit::DataSet* ds,
                   std::initializer_list<std::pair<const char*, const char*>> columns)
{
    QList<GridColumn> list;
    for (const auto& [field, caption] : columns)
        list << GridColumn{field, QString::fromUtf8(caption), 100};
    return MakeListGrid(parent, name, list, ds);
}

// One coloured box of the legend; the colour comes from the caller, so the legend and the buttons
// can share ModeColor.
QLabel* sample(QWidget* parent, const QColor& colour, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QString("background-color: %1; border: 1px solid gray; padding: 2px 6px;").arg(colour.name()));
    return l;
}

} // namespace

// An unlisted mode gives no colour instead of a default, and the callers decide what that means:
// recolourButtons turns it into red, while buildLegend dereferences the result unchecked and so
// may name listed modes only.
std::optional<QColor> ModeColor(int mode)
{
    switch (mode) {
    case 0:
        return QColor(255, 255, 255);
    case 1:
        return QColor(173, 230, 176);
    case 2:
        return QColor(246, 237, 165);
    case 3:
        return QColor(244, 149, 158);
    case 4:
        return QColor(152, 251, 152);
    case 9:
        return QColor(192, 192, 192);
    default:
        return std::nullopt;
    }
}

// The colour a button gets when it is made. BuildSectionTree passes -1 for a null mode, which is
// grey here, whereas ModeColor has no colour for -1. Modes outside -1 to 3 leave the button
// without a colour of its own.
std::optional<QColor> FirstBuildModeColor(int mode)
{
    if (mode == -1)
        return QColor(192, 192, 192);
    if (mode >= 0 && mode <= 3)
        return ModeColor(mode);
    return std::nullopt;
}

// Gives the numbers that StateImage understands; they are not the states themselves: state 1 is
// image 0, state 3 is image 3. A state of 0, which a null becomes when the trees are built, falls
// to 4, the question mark.
int StateImageIndex(int state)
{
    switch (state) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return 4;
    }
}

// Takes an image number, not a state. The legend calls it with 0, 1 and 3 directly, so renumbering
// the images means changing StateImageIndex and the legend together.
QIcon StateImage(int imageIndex)
{
    switch (imageIndex) {
    case 0:
        return ThemeIcon("emblem-success");
    case 1:
        return ThemeIcon("emblem-warning");
    case 3:
        return ThemeIcon("emblem-error");
    default:
        return ThemeIcon("emblem-question");
    }
}

// ---------------------------------------------------------------------------

void TModeLabelDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The filled copy serves only to measure the text and its place; the base class gets the
    // untouched option and prepares its own.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QVariant colour = index.data(THardTree::ModeColorRole);
    if (colour.isValid()) {
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
        // The patch is as wide as the caption plus 10 pixels, not as wide as the row, so the
        // colour reads as a label.
        const int width = QFontMetrics(opt.font).horizontalAdvance(opt.text) + 10;
        // One pixel is left free above and below, which keeps the patches of neighbouring rows
        // apart. The fill has to come before the base class paints, or it would cover the text.
        painter->fillRect(QRect(text.left(), opt.rect.top() + 1, width, opt.rect.height() - 2),
                          colour.value<QColor>());
    }
    QStyledItemDelegate::paint(painter, option, index);
}

// ---------------------------------------------------------------------------

TfmDoorst::TfmDoorst(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmDoorst");
    setWindowTitle("Охранные шлейфы");
    setWindowIcon(ThemeIcon("security-high"));
    // Closing destroys the window, and the destructor then clears fmDoorst; the next
    // ShowDoorstForm builds everything afresh.
    setAttribute(Qt::WA_DeleteOnClose);

    // Comes first because buildRightSide hands quShl and quEvents to the grids. The menus below in
    // turn need the trees and grids to exist.
    buildDataSets();

    auto* lay = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal, this);

    buildTrees(split);
    buildRightSide(split);
    // Adding them in this order fixes index 0 as the trees and index 1 as the right side, on which
    // the stretch factor and the saved sizes rely.
    split->addWidget(pcLeft);
    split->addWidget(spRight);
    // The right side takes the extra width when the window grows; the trees keep theirs.
    split->setStretchFactor(1, 1);
    lay->addWidget(split, 1);

    buildLegend(lay);

    buildMenus();

    // A chosen node reads its loops.
    ConnectGuarded(vtvHard->selectionModel(), &QItemSelectionModel::currentChanged, this,
                   [this](const QModelIndex& i) { hardNodeChanged(i); });
    // Both connections are made while the trees are still empty, so the first node set current by
    // the build methods already opens the loop grid.
    ConnectGuarded(vtvSect->selectionModel(), &QItemSelectionModel::currentChanged, this,
                   [this](const QModelIndex& i) { sectNodeChanged(i); });

    // The database can announce a controller's change a moment before another
    // connection reads it; a second look shortly after each report catches
    // such a change instead of leaving it unseen until the controller
    // reports again.
    tmSecondLook = new QTimer(this);
    // Single shot, and lookAgainAt does not restart it while it runs: the reports arriving within
    // one interval share one look.
    tmSecondLook->setSingleShot(true);
    tmSecondLook->setInterval(150);
    ConnectGuarded(tmSecondLook, &QTimer::timeout, this, [this] { secondLook(); });
    tmSectionSet = new QTimer(this);
    tmSectionSet->setSingleShot(true);
    // The interval is worked out as the rest of a waiting time. A coarse timer may fire a little
    // early, and askSectionSet would then find the time not yet over and have to start it again.
    tmSectionSet->setTimerType(Qt::PreciseTimer);
    // Runs the same look with usually no controllers gathered; what it is for then is the
    // askSectionSet at the end.
    ConnectGuarded(tmSectionSet, &QTimer::timeout, this, [this] { secondLook(); });
    // Started by RefreshEvents itself when the journal still owes settled events, so the reading
    // goes on without waiting for another report.
    tmEventsReadOn = AddReadOnTimer(this, [this] { RefreshEvents(); });

    resize(1100, 720);
    ApplyTheme(this);
    pcLeft->resize(200, pcLeft->height());
    if (RestoreGrids) {
        RestoreViewState();
        RestoreGridLayout(RzDBGrid4, LoopGridSection);
        RestoreGridLayout(RzDBGrid1, EventGridSection);
        // Follows the restoring of the events grid, since the menu is brought in line with the
        // grid's columns as they are by then.
        SyncColumnMenu(pmColumns, RzDBGrid1, 1);
    } else {
        split->setSizes({200, 900});
        spRight->setSizes({280, 400});
    }
    SetVisButtons();
}

// The four data sets share one database and one read transaction and belong to the window. They
// are only made here; the statements are set when each is opened.
void TfmDoorst::buildDataSets()
{
    quDev = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quDev->setObjectName("quDev");
    quSect = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quSect->setObjectName("quSect");
    quShl = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quShl->setObjectName("quShl");
    // Lets a single row be read again, which refreshLoopRows uses instead of reopening the whole
    // list.
    quShl->setRefreshSql(LoopGridRowSql());
    quEvents = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quEvents->setObjectName("quEvents");
    // A long journal is read as it is scrolled; new events come in at its top.
    quEvents->setFetchBlock(500);
}

void TfmDoorst::buildTrees(QSplitter* split)
{
    pcLeft = new QTabWidget(split);
    pcLeft->setObjectName("pcLeft");
    pcLeft->setTabPosition(QTabWidget::South);
    HardTree = new THardTree({30, 20, 20, 18}, 2, true, this);
    SectTree = new TSectTree({30, 20, 18}, 0, false, this);
    const auto makeTree = [this](const char* name, QAbstractItemModel* model) {
        auto* t = new QTreeView(pcLeft);
        t->setObjectName(name);
        t->setHeaderHidden(true);
        t->setModel(model);
        // A view does not own its delegate, so the view is made the delegate's parent to have both
        // deleted together.
        t->setItemDelegate(new TModeLabelDelegate(t));
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        t->setUniformRowHeights(false);
        // The filter notes which view had the focus last, for the menu commands.
        t->installEventFilter(this);
        return t;
    };
    vtvHard = makeTree("vtvHard", HardTree);
    vtvSect = makeTree("vtvSect", SectTree);
    pcLeft->addTab(vtvHard, "Оборудование");
    pcLeft->addTab(vtvSect, "Разделы");
}

void TfmDoorst::buildRightSide(QSplitter* split)
{
    spRight = new QSplitter(Qt::Vertical, split);
    pcRight = new QTabWidget(spRight);
    pcRight->setObjectName("pcRight");
    pcRight->installEventFilter(this);
    sbSections = new QScrollArea(pcRight);
    sbSections->setObjectName("sbSections");
    // Made without a parent because setWidget below takes the panel over.
    pnButtons = new QWidget;
    pnButtons->setObjectName("pnButtons");
    sbSections->setWidget(pnButtons);
    // The panel's size is set by hand, in BuildSectionTree and fitSectorBars. A resizable widget
    // would be stretched to the viewport, and those sizes would be lost.
    sbSections->setWidgetResizable(false);
    // The viewport is watched, not the scroll area: it is the part whose size changes when a
    // scroll bar appears. eventFilter recognises it by its parent.
    sbSections->viewport()->installEventFilter(this);
    pcRight->addTab(sbSections, "Разделы");
    RzDBGrid4 = makeGrid(pcRight, "RzDBGrid4", quShl,
                         {{"dev_code_number", "N шлейфа"},
                          {"dev_name", "Устройство"},
                          {"ctrl_name", "Контроллер"},
                          {"mode_name", "Режим"},
                          {"state_name", "Состояние"},
                          {"shltype_name", "Тип зоны (для шлейфа)"},
                          {"num", "N раздела"},
                          {"section_name", "Раздел"},
                          {"resistance", "R,КОм"}});
    RzDBGrid4->setContextMenuPolicy(Qt::CustomContextMenu);
    RzDBGrid4->installEventFilter(this);
    pcRight->addTab(RzDBGrid4, "Шлейфы");

    auto* pnEvents = new QGroupBox("События", spRight);
    pnEvents->setObjectName("pnEvents");
    auto* evLay = new QVBoxLayout(pnEvents);
    RzDBGrid1 = makeGrid(pnEvents, "RzDBGrid1", quEvents,
                         {{"event_date", "Время (ctrl)"},
                          {"date_record", "Время (БД)"},
                          {"section_name", "Раздел"},
                          {"token_code_number", "Код жетона"},
                          {"user_name", "Пользователь"},
                          {"event_name", "Событие"},
                          {"ctrl_name", "Контроллер"},
                          {"dev_name", "Шлейф"}});
    RzDBGrid1->setStampFields({"event_date", "date_record"});
    evLay->addWidget(RzDBGrid1);
    spRight->addWidget(pcRight);
    spRight->addWidget(pnEvents);
}

void TfmDoorst::buildLegend(QVBoxLayout* lay)
{
    pnLegend = new QWidget(this);
    pnLegend->setObjectName("pnLegend");
    auto* leg = new QHBoxLayout(pnLegend);
    leg->setContentsMargins(4, 2, 4, 2);
    // The colours are dereferenced without a test, so a mode added to this list needs its case in
    // ModeColor first.
    for (const auto& [mode, text] : std::initializer_list<std::pair<int, const char*>>{
             {0, "Норма"}, {1, "На охране"}, {3, "Тревога"}, {2, "Невзятие"}, {9, "Статус недоступен"}})
        leg->addWidget(sample(pnLegend, *ModeColor(mode), QString::fromUtf8(text)));
    leg->addSpacing(16);
    // These are image numbers: "Готов" is image 0, which StateImageIndex gives for state 1.
    for (const auto& [image, text] :
         std::initializer_list<std::pair<int, const char*>>{{0, "Готов"}, {1, "Не готов"}, {3, "Неисправен"}}) {
        auto* icon = new QLabel(pnLegend);
        icon->setPixmap(StateImage(image).pixmap(16, 16));
        leg->addWidget(icon);
        leg->addWidget(new QLabel(QString::fromUtf8(text), pnLegend));
    }
    leg->addStretch(1);
    lay->addWidget(pnLegend);
}

void TfmDoorst::buildMenus()
{
    // Commands: the trees' and grid's menu, and the buttons' menu; both need
    // the exec right, checked again whenever one runs.
    formActions = new TFormActions(this, "fmHard");
    // The captions repeat, but the two groups need separate actions: the first three act on the
    // tree or grid noted in MenuSource, the last three on the button noted in MenuButton.
    N2 = formActions->add("N2", "Поставить на охрану", TFuncFlag::Exec, [this] { N2Click(); });
    N3 = formActions->add("N3", "Снять с охраны", TFuncFlag::Exec, [this] { N3Click(); });
    N1 = formActions->add("N1", "Сброс тревоги", TFuncFlag::Exec, [this] { N1Click(); });
    MenuItem1 = formActions->add("MenuItem1", "Поставить на охрану", TFuncFlag::Exec, [this] { MenuItem1Click(); });
    MenuItem2 = formActions->add("MenuItem2", "Снять с охраны", TFuncFlag::Exec, [this] { MenuItem2Click(); });
    MenuItem3 = formActions->add("MenuItem3", "Сброс тревоги", TFuncFlag::Exec, [this] { MenuItem3Click(); });
    N2->setIcon(ThemeIcon("security-high"));
    N3->setIcon(ThemeIcon("security-low"));
    N1->setIcon(ThemeIcon("edit-clear"));
    MenuItem1->setIcon(N2->icon());
    MenuItem2->setIcon(N3->icon());
    MenuItem3->setIcon(N1->icon());
    pmTree = new QMenu(this);
    pmTree->setObjectName("pmTree");
    pmTree->addActions({N2, N3, N1});
    pmSect = new QMenu(this);
    pmSect->setObjectName("pmSect");
    pmSect->addActions({MenuItem1, MenuItem2, MenuItem3});
    for (QWidget* v : std::initializer_list<QWidget*>{vtvHard, vtvSect, RzDBGrid4})
        connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& at) {
            MenuSource = v;
            // Scroll areas report the position of a context menu in viewport coordinates; mapping
            // it through the view itself would shift the menu by headers and frame. The cast holds
            // because the list has only the two trees besides the grid.
            QWidget* viewport = v == RzDBGrid4 ? RzDBGrid4->viewport() : static_cast<QTreeView*>(v)->viewport();
            pmTree->popup(viewport->mapToGlobal(at));
        });
    pmColumns = RzDBGrid1->createColumnMenu(this);
    pmColumns->setObjectName("pmColumns");
    // The section column is taken out of the menu, so the operator cannot switch it there. The
    // search gives null if the menu has no such entry.
    if (QAction* section = pmColumns->findChild<QAction*>("misection_name"))
        pmColumns->removeAction(section);
    RzDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RzDBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmColumns->popup(RzDBGrid1->viewport()->mapToGlobal(at)); });
}

TfmDoorst::~TfmDoorst()
{
    // The pointer is cleared only if it still points here, so that destroying another instance
    // leaves the current window known.
    if (fmDoorst == this)
        fmDoorst = nullptr;
}

void TfmDoorst::SetVisButtons() { formActions->apply(); }

bool TfmDoorst::eventFilter(QObject* watched, QEvent* e)
{
    // The bars span the page control, however the window's parts are sized.
    // The page control hears of its new size before it lays out its pages,
    // so the scroll box's own resize is the one that counts.
    if (e->type() == QEvent::Resize && (watched == pcRight || (sbSections && watched->parent() == sbSections)))
        fitSectorBars();
    // By the time a command runs, the focus may have moved to the menu. The last of the three
    // views that had it is therefore remembered and asked first by treeRequest.
    if (e->type() == QEvent::FocusIn && (watched == vtvHard || watched == vtvSect || watched == RzDBGrid4))
        MenuSource = static_cast<QWidget*>(watched);
    // The filter only listens: the event goes on to the watched widget as usual.
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// Building.

void TfmDoorst::BuildHardwareTree()
{
    // The hashes hold node numbers of the tree about to be replaced; left in place, a refresh
    // would change nodes that no longer belong to those ids.
    HardByCtrl.clear();
    HardLoopByDev.clear();
    quDev->close();
    // The rows have to come grouped by building, line and controller: a new parent is opened
    // whenever the id differs from the row before, so scattered rows would give the same parent
    // twice.
    quDev->setSelectSql(HardwareTreeSql());
    quDev->open();
    // Stays disabled if nothing was read, and also if the reading below fails; it is enabled again
    // only at the end, with at least one node.
    vtvHard->setEnabled(false);
    HardTree->beginBuild();
    int build = -1, line = -1, ctrl = -1;
    QVariant prevBuild, prevClient, prevCtrl;
    for (int r = 0; r < quDev->rowCount(); ++r) {
        const auto v = [&](const char* f) { return quDev->value(r, f); };
        THardNode n;
        n.BuildId = v("build_id").toInt();
        // The test for a negative number makes the first row open a building whatever its id is,
        // even a null one.
        if (build < 0 || v("build_id") != prevBuild) {
            build = HardTree->add(-1, {v("build_name").toString(), 0, 0, n.BuildId, 0, 0, 0});
            prevBuild = v("build_id");
            prevClient = prevCtrl = QVariant();
        }
        n.ClientId = v("client_id").toInt();
        if (line < 0 || v("client_id") != prevClient) {
            line = HardTree->add(build, {v("client_name").toString(), 0, n.ClientId, n.BuildId, 0, 0, 0});
            prevClient = v("client_id");
            prevCtrl = QVariant();
        }
        n.CtrlId = v("ctrl_id").toInt();
        if (ctrl < 0 || v("ctrl_id") != prevCtrl) {
            ctrl = HardTree->add(line, {v("ctrl_name").toString(), n.CtrlId, n.ClientId, n.BuildId, 0,
                                        v("lstate").toInt(), v("ctrl_mode").toInt()});
            // The controller's own node goes into the same list as its loops; takeCtrlRow picks it
            // out again by its level.
            HardByCtrl[n.CtrlId] << ctrl;
            prevCtrl = v("ctrl_id");
        }
        n.Caption = v("dev_name").toString();
        n.DevId = v("dev_id").toInt();
        n.State = v("dev_state").toInt();
        n.Mode = v("dev_mode").toInt();
        // A row stands for one loop, so a loop node is added for each row, under the parents
        // opened last.
        const int loop = HardTree->add(ctrl, n);
        HardByCtrl[n.CtrlId] << loop;
        HardLoopByDev[n.DevId] = loop;
    }
    HardTree->endBuild();
    if (HardTree->count() == 0)
        return;
    vtvHard->setEnabled(true);
    vtvHard->expandAll();
    // Making the first building current fires hardNodeChanged, which opens the loop grid with that
    // building's loops.
    vtvHard->setCurrentIndex(HardTree->indexOf(0));
}

TSectBtn* TfmDoorst::addButton(bool sector, int id, int mode, const QString& caption)
{
    // The type of the button is all that tells a sector from a section later: buttonRequest
    // chooses the command's target by it. `SectId` holds a sector's or a section's id accordingly.
    TSectBtn* b = sector ? new TSectTBtn(caption, pnButtons) : new TSectBtn(caption, pnButtons);
    b->SectId = id;
    // Kept to compare with later reads; recolourButtons repaints only on a difference. -1 stands
    // for a null mode.
    b->SectMode = mode;
    b->setObjectName(QString(sector ? "tsect%1" : "sect%1").arg(id));
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont f = b->font();
    f.setBold(true);
    f.setPointSize(8);
    b->setFont(f);
    paintButton(b, FirstBuildModeColor(mode));
    connect(b, &QWidget::customContextMenuRequested, this, [this, b](const QPoint& at) {
        // Noted when the menu opens, because the action that runs afterwards does not say which
        // button it was for.
        MenuButton = b;
        pmSect->popup(b->mapToGlobal(at));
    });
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    b->show();
    return b;
}

void TfmDoorst::paintButton(TSectBtn* b, std::optional<QColor> colour)
{
    // The colour is kept as a property beside the style sheet, so it can be read back without
    // parsing the sheet. Without a colour, the property is removed and the empty sheet gives the
    // button its ordinary look.
    b->setProperty("modeColor", colour ? QVariant(*colour) : QVariant());
    b->setStyleSheet(colour ? QString("background-color: %1; border: 1px solid gray;").arg(colour->name())
                            : QString());
    b->update();
}

void TfmDoorst::FreeSectionButtons()
{
    for (TSectBtn* b : SectButtons)
        delete b;
    for (TSectTBtn* b : TSectButtons)
        delete b;
    // Emptied together with the deletion: fitSectorBars walks these lists on every resize and
    // would otherwise meet deleted buttons.
    SectButtons.clear();
    TSectButtons.clear();
}

void TfmDoorst::BuildSectionTree()
{
    // The old buttons go before new ones are made, otherwise both sets would lie on the panel at
    // the same places.
    FreeSectionButtons();
    SectLoopsByDev.clear();
    SectBySection.clear();
    SectByTSection.clear();
    quSect->close();
    quSect->setSelectSql(SectionTreeSql());
    SectCount = SectionCount();
    TSectCount = SectorCount();
    SectButtons.reserve(size_t(SectCount));
    TSectButtons.reserve(size_t(TSectCount));
    quSect->open();
    SectTree->beginBuild();
    // The page control may not have been laid out yet and be very narrow; the floor of 400 keeps
    // the buttons from falling into one column.
    const int rightWidth = std::max(pcRight->width(), 400);
    const int barWidth = std::max(RzDBGrid4->width(), rightWidth - 20) - 4;
    // Both count in cells of 40 pixels, on the panel and not in the tree.
    int row = 0, column = 0;
    int sector = -1, section = -1;
    QVariant prevSector, prevSection;
    for (int r = 0; r < quSect->rowCount(); ++r) {
        const auto v = [&](const char* f) { return quSect->value(r, f); };
        TSectNode n;
        n.TSectionId = v("tsection_id").toInt();
        // As in the hardware tree, this needs rows grouped by sector and, within it, by section.
        if (sector < 0 || v("tsection_id") != prevSector) {
            sector = SectTree->add(-1, {v("tsection_name").toString(), 0, 0, 0, n.TSectionId,
                                        v("tstate_id").toInt(), v("tmode_id").toInt()});
            SectByTSection[n.TSectionId] = sector;
            prevSector = v("tsection_id");
            prevSection = QVariant();
            // `row` still points at the last line of the previous sector's buttons, so it is moved
            // on. The first bar lies at 0 and its buttons at 40; the second sector raises row from
            // 1 to 2, and its bar lies at 80 with the buttons from 120.
            if (row > 0)
                ++row;
            // The button gets -1 for a null mode and starts grey, while the tree node above takes
            // the null as 0. The cast is sound because addButton makes a TSectTBtn when its first
            // argument is true.
            auto* bar = static_cast<TSectTBtn*>(
                addButton(true, n.TSectionId, v("tmode_id").isNull() ? -1 : v("tmode_id").toInt(),
                          v("tsection_name").toString()));
            bar->setGeometry(0, row * 40, barWidth, 25);
            TSectButtons.push_back(bar);
            column = 0;
            ++row;
        }
        n.SectionId = v("section_id").toInt();
        if (section < 0 || v("section_id") != prevSection) {
            section = SectTree->add(sector, {v("section_name").toString(), 0, 0, n.SectionId, n.TSectionId,
                                             v("state_id").toInt(), v("mode_id").toInt()});
            SectBySection[n.SectionId] = section;
            prevSection = v("section_id");
            // With a width of 400, columns 0 to 9 fit (9 * 40 + 40 = 400), and the eleventh button
            // of a sector begins a new line.
            if (column * 40 + 40 > rightWidth) {
                column = 0;
                ++row;
            }
            // The button carries the short section number to fit its 30 pixels; the full name is
            // in the tooltip.
            TSectBtn* b = addButton(false, n.SectionId, v("mode_id").isNull() ? -1 : v("mode_id").toInt(),
                                    v("num").toString());
            b->setToolTip(v("section_name").toString());
            b->setGeometry(column * 40 + 20, row * 40, 30, 30);
            SectButtons.push_back(b);
            ++column;
        }
        n.Caption = v("dev_name").toString();
        n.CtrlId = v("ctrl_id").toInt();
        n.DevId = v("dev_id").toInt();
        n.State = v("dev_state").toInt();
        n.Mode = v("dev_mode").toInt();
        // A list, unlike HardLoopByDev: a loop that appears under several sections has a node in
        // each, and a refresh has to reach them all.
        SectLoopsByDev[n.DevId] << SectTree->add(section, n);
    }
    SectTree->endBuild();
    // `row` is the index of the last line used, hence the one more: a single sector with one line
    // of buttons ends at row 1 and needs 80 pixels.
    pnButtons->resize(std::max(barWidth + 4, rightWidth - 20), (row + 1) * 40);
    if (SectTree->count() == 0)
        return;
    vtvSect->expandAll();
    // The loop grid starts with the loops of the first sector.
    vtvSect->setCurrentIndex(SectTree->indexOf(0));
}

// ---------------------------------------------------------------------------
// The loop grid follows the node chosen in either tree.

void TfmDoorst::SetLoops(const QString& condition, int id)
{
    // The condition and its id belong together: the id is bound to the one parameter of the
    // statement built from this condition.
    LoopCondition = condition;
    LoopConditionId = id;
    // Read before the data set is closed, so that choosing another node keeps the order the
    // operator set. On the first opening there is none to keep.
    const QList<GridSortKey> sort = quShl->isOpen() ? RzDBGrid4->sortKeys() : QList<GridSortKey>{};
    quShl->close();
    quShl->setSelectSql(LoopGridSql(condition));
    quShl->params().clear();
    quShl->setParam("id", id);
    RzDBGrid4->measureTitles();
    quShl->open();
    // Keys are put back only if the first one names a field; an empty or "Unknown" one would ask
    // for sorting by a column that is not there.
    if (!sort.isEmpty() && !sort.first().field.isEmpty() && sort.first().field != "Unknown")
        RzDBGrid4->setSortKeys(sort);
}

void TfmDoorst::hardNodeChanged(const QModelIndex& index)
{
    const int id = HardTree->itemOf(index);
    // No node is current, for example while the tree is being rebuilt; the grid then keeps its
    // present loops.
    if (id < 0)
        return;
    const THardNode& n = HardTree->node(id);
    const int level = HardTree->level(id);
    // A loop shows the loops of its controller.
    SetLoops(HardNodeLoopCondition(level), level == 0 ? n.BuildId : level == 1 ? n.ClientId : n.CtrlId);
}

void TfmDoorst::sectNodeChanged(const QModelIndex& index)
{
    const int id = SectTree->itemOf(index);
    if (id < 0)
        return;
    const TSectNode& n = SectTree->node(id);
    const int level = SectTree->level(id);
    // Condition and id must be chosen from the same level. Unlike in the hardware tree, a loop
    // chosen here shows itself alone, by its own id.
    SetLoops(SectNodeLoopCondition(level), level == 0 ? n.TSectionId : level == 1 ? n.SectionId : n.DevId);
}

// ---------------------------------------------------------------------------
// The journal.

void TfmDoorst::OpenEvents()
{
    // Starts the journal from scratch, also when it was open: rows, parameters and the look's
    // bounds are all set anew.
    quEvents->close();
    quEvents->setSelectSql(SecurityJournalSql());
    quEvents->params().clear();
    RzDBGrid1->measureTitles();
    // Looked at before the list is read: what commits meanwhile is taken in
    // by the next refresh (and left out there when the list holds it).
    LiveEvents.restart();
    quEvents->open();
}

void TfmDoorst::RefreshEvents()
{
    // Covers a first opening that failed: the next refresh then opens the journal instead of
    // adding to it.
    if (!quEvents->isOpen())
        return OpenEvents();
    // Below the part read so far the list reads on by itself, but its
    // cursor is a snapshot: what commits there later comes through the look.
    const int read = quEvents->rowCount();
    TLiveBounds bounds;
    // The key of the last row read marks where the unread part begins. After a first block of 500
    // rows ending at log_id 9500, `unread` is 9500; when the list is empty or read to its end, it
    // is 0.
    bounds.unread = quEvents->canFetchMore() && read > 0 ? quEvents->value(read - 1, "log_id").toLongLong() : 0;
    // Every row of the ranges is read and checked against the condition.
    bounds.sliceSettled = true;
    TLiveLook look = LiveEvents.look(bounds);
    // Without new keys there is nothing to select, and the journal's query is spared.
    if (look.come.any()) {
        dbkit::Params p;
        // condition() fills `p` while it makes the text, so it has to run before the parameters
        // are passed on.
        const QString sql = SecurityJournalSql(look.come.condition("e.log_id", p));
        int beyondRead = 0;
        quEvents->mergeRowsFrom(sql, p, "log_id", &beyondRead);
        // A late row below the part of the journal read so far: the list is
        // read again, the current row kept, and holds then all that settled.
        if (beyondRead > 0) {
            quEvents->reopen("log_id");
            look.listedAfresh();
        }
    }
    // Only now: a read that failed leaves the keys to the next look.
    LiveEvents.take(look);
    if (LiveEvents.owesSettled())
        tmEventsReadOn->start();
}

// ---------------------------------------------------------------------------
// Refreshing: only what the reporting controller touches.

void TfmDoorst::RefreshSectionTree(int ctrlId)
{
    // Here, as in the other refresh methods, a ctrlId of 0 means every controller.
    takeLoopStates(ctrlId, SectTree);
    takeSectionStates(ctrlId);
}

void TfmDoorst::takeLoopStates(int ctrlId, TSectTree* sect, THardTree* hard)
{
    dbkit::Params p;
    p.set("ctrl", ctrlId);
    // One reading serves both trees; a tree passed as null is left alone.
    reads_.walk(LoopStatesSql(ctrlId != 0), p, [&](const dbkit::Query& q) { takeLoopRow(q, 0, sect, hard); });
}

void TfmDoorst::takeLoopRow(const dbkit::Query& q, int from, TSectTree* sect, THardTree* hard)
{
    // `from` is the column where the loop's part of the row begins: 0 in the statement for loops
    // alone, 1 in the joint statement, whose column 0 tells the kind of row. Then follow mode and
    // state.
    const int dev = q.value(from).toInt();
    if (sect)
        for (int id : SectLoopsByDev.value(dev))
            takeStates(sect, id, q.value(from + 1), q.value(from + 2));
    if (const int id = hard ? HardLoopByDev.value(dev, -1) : -1; id >= 0)
        takeStates(hard, id, q.value(from + 1), q.value(from + 2));
}

void TfmDoorst::takeSectionStates(int ctrlId)
{
    // A section deleted meanwhile is known only by its absence, so only a
    // whole read (ctrlId 0) tells it: a button whose section is gone turns
    // red then.
    dbkit::Params p;
    p.set("ctrl", ctrlId);
    TSectionModes modes;
    reads_.walk(SectionStatesSql(ctrlId != 0), p, [&](const dbkit::Query& q) { takeSectionRow(q, 0, modes); });
    // The modes are collected first and the buttons painted after the reading, since a missing
    // section can be told only when all rows are in.
    recolourButtons(modes, ctrlId == 0);
}

void TfmDoorst::takeSectionRow(const dbkit::Query& q, int from, TSectionModes& modes)
{
    // Six columns from `from` on: section, its mode and state, then its sector with mode and
    // state.
    const int s = q.value(from).toInt();
    // A null mode is noted as -1 for the button, while the tree node keeps its former mode,
    // because take() passes over nulls.
    modes.sections[s] = q.value(from + 1).isNull() ? -1 : q.value(from + 1).toInt();
    if (const int node = SectBySection.value(s, -1); node >= 0)
        takeStates(SectTree, node, q.value(from + 1), q.value(from + 2));
    // A section without a sector has nothing more to give.
    if (q.value(from + 3).isNull())
        return;
    const int t = q.value(from + 3).toInt();
    // A sector comes again with each of its sections read, and the last row counts.
    modes.sectors[t] = q.value(from + 4).isNull() ? -1 : q.value(from + 4).toInt();
    if (const int node = SectByTSection.value(t, -1); node >= 0)
        takeStates(SectTree, node, q.value(from + 4), q.value(from + 5));
}

void TfmDoorst::recolourButtons(const TSectionModes& modes, bool whole)
{
    // Only the buttons whose mode changed are painted again; after a whole
    // read, those not read are gone.
    const auto recolour = [&](TSectBtn* b, const QHash<int, int>& read) {
        // After a partial read, absence means only that the section was not asked for, so the
        // button keeps its colour.
        if (!whole && !read.contains(b->SectId))
            return;
        // After a whole read, a missing id becomes -1. A button with mode 1 whose section is gone
        // then differs, and turns red because ModeColor(-1) gives nothing; one that was already at
        // -1 stays as it is.
        const int mode = read.value(b->SectId, -1);
        if (mode == b->SectMode)
            return;
        b->SectMode = mode;
        paintButton(b, ModeColor(mode).value_or(QColor(255, 0, 0)));
    };
    for (TSectBtn* b : SectButtons)
        recolour(b, modes.sections);
    for (TSectTBtn* b : TSectButtons)
        recolour(b, modes.sectors);
}

void TfmDoorst::RefreshSectionButtons() { RefreshSectionTree(0); }

void TfmDoorst::RefreshController(int ctrlId, bool again)
{
    // The whole refresh reads each kind of state by its own statement and asks for no second look.
    if (ctrlId == 0) {
        RefreshSectionTree(0);
        RefreshCtrlNodes(0);
        RefreshLoops(0);
        return;
    }
    // Asked for before the reading, so that the second look takes place even if the reading below
    // throws.
    lookAgainAt(ctrlId);
    // With `again` set, only the delayed look is wanted; the states are not read now.
    if (again)
        return;
    takeControllerStates({ctrlId});
    RefreshLoops(ctrlId);
}

void TfmDoorst::takeControllerStates(const QList<int>& ctrlIds)
{
    // A look reads its controllers a batch at a time, in one statement
    // prepared once: the batch's last places repeat its first controller.
    const int count = ctrlIds.size() == 1 ? 1 : kLookBatch;
    // An empty list runs no statement at all.
    for (qsizetype from = 0; from < ctrlIds.size(); from += count) {
        dbkit::Params p;
        // The statement has a fixed number of places, so the missing ones are filled up: were the
        // batch 4, six controllers would go as 1, 2, 3, 4 and then 5, 6, 5, 5. Repeating an id in
        // the parameters asks for nothing new.
        for (int i = 0; i < count; ++i)
            p.set(QString("c%1").arg(i), ctrlIds.value(from + i, ctrlIds[from]));
        TSectionModes modes;
        reads_.walk(ControllerStatesSql(count), p, [&](const dbkit::Query& q) {
            // Column 0 gives the kind of row, and the other columns are laid out as in the
            // separate statements, one place further on.
            switch (q.value(0).toInt()) {
            case 0:
                takeLoopRow(q, 1, SectTree, HardTree);
                return;
            case 1:
                takeSectionRow(q, 1, modes);
                return;
            default:
                takeCtrlRow(q, 1);
            }
        });
        // Never as a whole read: the batch covers some controllers, and every other button would
        // turn red.
        recolourButtons(modes, false);
    }
}

void TfmDoorst::secondLook()
{
    // Emptied before the reading starts, so that a controller reporting meanwhile lands in a new
    // set and gets a look of its own.
    const QSet<int> ids = std::exchange(secondLook_, {});
    try {
        // The order within a QSet is arbitrary; sorting makes the batches the same for the same
        // controllers.
        QList<int> sorted(ids.begin(), ids.end());
        std::sort(sorted.begin(), sorted.end());
        takeControllerStates(sorted);
        refreshLoopRows(ids);
        // Comes last and is left out if one of the reads before it throws.
        askSectionSet();
    } catch (const dbkit::DbError& err) {
        // This runs from a timer, without the operator having asked for anything, so a failure
        // goes to the log and not into a message box. The controllers of this look are not put
        // back.
        AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
    }
}

void TfmDoorst::askSectionSet()
{
    // A section deleted meanwhile turns red after a report whoever reported.
    // Telling it costs a pass over every section, so the set is asked at
    // most once a second (a look sooner leaves it to a look of its own) and
    // read whole only when it changed.
    if (sectionSetAsked_.isValid() && sectionSetAsked_.elapsed() < kSectionSetMs) {
        // Only the rest of the time is waited for: asked 400 ms after the last time with a limit
        // of 1000, the timer gets 600. A timer already running covers this request too.
        if (!tmSectionSet->isActive())
            tmSectionSet->start(int(kSectionSetMs - sectionSetAsked_.elapsed()));
        return;
    }
    // The clock starts before the reading, so a failing statement is held to the same pace as one
    // that succeeds.
    sectionSetAsked_.start();
    QVariantList set;
    reads_.walk(SectionSetSql(), {}, [&](const dbkit::Query& q) {
        // All the columns of all the rows go into one flat list, which is enough to tell whether
        // anything differs.
        for (int i = 0; i < q.columnCount(); ++i)
            set << q.value(i);
    });
    if (set != sectionSet_) {
        takeSectionStates(0);
        // Kept only after the whole reading went through; if that throws, the next asking still
        // finds a difference and tries again.
        sectionSet_ = set;
    }
}

void TfmDoorst::lookAgainAt(int ctrlId)
{
    secondLook_.insert(ctrlId);
    // A running timer is not started anew, or a steady flow of reports would put the look off for
    // ever. Reports at 0 and 100 ms are both served by the look at 150 ms.
    if (!tmSecondLook->isActive())
        tmSecondLook->start();
}

void TfmDoorst::RefreshCtrlNodes(int ctrlId)
{
    if (ctrlId > 0)
        lookAgainAt(ctrlId);
    // The null leaves the section tree alone: this refresh concerns only the hardware tree.
    takeLoopStates(ctrlId, nullptr, HardTree);
    takeCtrlStates(ctrlId);
}

void TfmDoorst::takeCtrlStates(int ctrlId)
{
    dbkit::Params p;
    p.set("ctrl", ctrlId);
    reads_.walk(CtrlStatesSql(ctrlId != 0), p, [this](const dbkit::Query& q) { takeCtrlRow(q, 0); });
}

void TfmDoorst::takeCtrlRow(const dbkit::Query& q, int from)
{
    for (int id : HardByCtrl.value(q.value(from).toInt())) {
        // The hash lists the controller's loops too; their states come from the loop rows and must
        // not be overwritten with the controller's.
        if (HardTree->level(id) != 2)
            continue;
        takeStates(HardTree, id, q.value(from + 1), q.value(from + 2));
    }
}

void TfmDoorst::RefreshLoops(int ctrlId)
{
    // The grid has no list until a node is chosen; SetLoops will then read the present states
    // anyway.
    if (!quShl->isOpen())
        return;
    if (ctrlId == 0) {
        // Read again as a whole by the key of the loop, since any row may have changed.
        quShl->reopen("dev_id");
        return;
    }
    refreshLoopRows({ctrlId});
}

void TfmDoorst::refreshLoopRows(const QSet<int>& ctrlIds)
{
    if (!quShl->isOpen())
        return;
    // Rows of those controllers only, each re-read by its key; the grid is
    // walked once however many controllers a look has.
    const int ctrl = quShl->indexOf("ctrl_id");
    // Walked from the end, so that a row dropping out of the list would not shift those still to
    // be visited.
    for (int r = quShl->rowCount() - 1; r >= 0; --r)
        if (ctrlIds.contains(quShl->value(r, ctrl).toInt()))
            quShl->refreshRow(r);
}

// ---------------------------------------------------------------------------
// Commands.

bool TfmDoorst::SendSecurityCommand(const QString& action, const QString& target, int id)
{
    // The texts are turned into values first; an unknown action or target ends here with false and
    // without a message.
    const auto a = SecActionFromText(action);
    const auto t = SecTargetFromText(target);
    if (!a || !t)
        return false;
    TSecResult result = TSecResult::Nothing;
    // False means that the sending itself failed; `result` is then not to be used.
    if (!RunSave(this, [&] { result = SendSecurityRequest(*a, *t, id); }, "Команда не отправлена."))
        return false;
    // The request ran but was not queued, for a reason the result tells. Only a queued request
    // gives true.
    if (result != TSecResult::Queued) {
        ShowMessage(SecResultMessage(result), MessageKind::Warning);
        return false;
    }
    return true;
}

void TfmDoorst::treeRequest(TSecAction action)
{
    const QString a = SecActionText(action);
    // The view noted from the focus or the menu comes first; the present focus is asked only when
    // none was noted.
    QWidget* source = MenuSource ? MenuSource.data() : focusWidget();
    if (source == vtvSect) {
        const int id = SectTree->itemOf(vtvSect->currentIndex());
        if (id < 0)
            return (void)ShowMessage("Не выбран узел!");
        const TSectNode& n = SectTree->node(id);
        // The level decides both the target's name and which id of the node goes with it; the two
        // must be changed together.
        switch (SectTree->level(id)) {
        case 0:
            SendSecurityCommand(a, "tsect", n.TSectionId);
            return;
        case 1:
            SendSecurityCommand(a, "sect", n.SectionId);
            return;
        default:
            SendSecurityCommand(a, "dev", n.DevId);
            return;
        }
    }
    if (source == vtvHard) {
        const int id = HardTree->itemOf(vtvHard->currentIndex());
        if (id < 0)
            return (void)ShowMessage("Не выбран узел!");
        const THardNode& n = HardTree->node(id);
        switch (HardTree->level(id)) {
        case 0:
            // A building has no command target, so the operator is told to choose something below
            // it.
            ShowMessage("Команда не отправлена: для здания команды не передаются, выберите линию, контроллер "
                        "или шлейф.",
                        MessageKind::Warning);
            return;
        case 1:
            SendSecurityCommand(a, "client", n.ClientId);
            return;
        case 2:
            SendSecurityCommand(a, "ctrl", n.CtrlId);
            return;
        default:
            SendSecurityCommand(a, "dev", n.DevId);
            return;
        }
    }
    if (source == RzDBGrid4) {
        // An open but empty list has no current row to take the loop's id from.
        if (!quShl->isOpen() || quShl->eof())
            return (void)ShowMessage("Не выбран шлейф!");
        SendSecurityCommand(a, "dev", quShl->field("dev_id").toInt());
        return;
    }
    ShowMessage("Не выбран узел!");
}

void TfmDoorst::buttonRequest(TSecAction action)
{
    if (!MenuButton)
        return;
    // The sector button is a kind of section button, so the test has to be for the sector type.
    SendSecurityCommand(SecActionText(action), qobject_cast<TSectTBtn*>(MenuButton.data()) ? "tsect" : "sect",
                        MenuButton->SectId);
}

void TfmDoorst::N2Click() { treeRequest(TSecAction::Arm); }
void TfmDoorst::N3Click() { treeRequest(TSecAction::Disarm); }
void TfmDoorst::N1Click() { treeRequest(TSecAction::Reset); }
void TfmDoorst::MenuItem1Click() { buttonRequest(TSecAction::Arm); }
void TfmDoorst::MenuItem2Click() { buttonRequest(TSecAction::Disarm); }
void TfmDoorst::MenuItem3Click() { buttonRequest(TSecAction::Reset); }

// ---------------------------------------------------------------------------
// Place and closing.

void TfmDoorst::RestoreViewState()
{
    const IniFile& v = DM->rzView;
    // The horizontal splitter is a local of the constructor, so it is reached through the tab
    // widget it holds.
    auto* split = static_cast<QSplitter*>(pcLeft->parentWidget());
    const int left = v.readInteger(ViewSection, "pg1w", 200);
    // The floor keeps the right side visible when the saved width comes from a larger window: at a
    // width of 1100, a saved 200 gives 900, and a saved 1000 gives 200 instead of 100.
    split->setSizes({left, std::max(width() - left, 200)});
    const int top = v.readInteger(ViewSection, "pg2h", 280);
    spRight->setSizes({top, std::max(height() - top, 120)});
    // Anything but 0 selects the second tab, so an odd saved number cannot name a tab that does
    // not exist.
    pcLeft->setCurrentIndex(v.readInteger(ViewSection, "pg1tsh", 0) == 0 ? 0 : 1);
    pcRight->setCurrentIndex(v.readInteger(ViewSection, "pg2tsh", 0) == 0 ? 0 : 1);
}

void TfmDoorst::SaveViewState()
{
    IniFile& v = DM->rzView;
    // The keys are those RestoreViewState reads, and the sizes are those of the first part of each
    // splitter, from which the other part is worked out.
    v.writeInteger(ViewSection, "pg1w", pcLeft->width());
    v.writeInteger(ViewSection, "pg2h", pcRight->height());
    v.writeInteger(ViewSection, "pg1tsh", pcLeft->currentIndex());
    v.writeInteger(ViewSection, "pg2tsh", pcRight->currentIndex());
}

void TfmDoorst::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    fitSectorBars();
}

void TfmDoorst::fitSectorBars()
{
    // A resize can arrive while the window is still being built, before there is a panel to fit.
    if (!pnButtons)
        return;
    // No wider than the scroll box shows, or it would scroll sideways.
    const int w = std::min(pcRight->width() - 20, sbSections->viewport()->width() - 2);
    for (TSectTBtn* b : TSectButtons)
        b->resize(w, b->height());
    // Section buttons keep their places: the last column stays reachable.
    int right = w;
    // The panel must reach past the rightmost button: one in column 9 lies at 380 and is 30 wide,
    // so its right edge is 409 and the panel becomes at least 413 wide.
    for (TSectBtn* b : SectButtons)
        right = std::max(right, b->geometry().right() + 4);
    pnButtons->resize(right, pnButtons->height());
}

void TfmDoorst::closeEvent(QCloseEvent* e)
{
    // The list is emptied as well, so a resize arriving during the closing finds no buttons.
    FreeSectionButtons();
    // The layouts are kept while the grids still have their data sets open.
    KeepGridLayout(RzDBGrid4, LoopGridSection);
    KeepGridLayout(RzDBGrid1, EventGridSection);
    // The view state is written through DM, which has to exist still when the window closes.
    if (DM)
        SaveViewState();
    quDev->close();
    quEvents->close();
    quSect->close();
    quShl->close();
    QWidget::closeEvent(e);
}

void ShowDoorstForm()
{
    // An existing window is brought up as it stands, without reading anything again.
    if (!fmDoorst) {
        fmDoorst = new TfmDoorst;
        try {
            // The order matters for the loop grid: both builds set a current node, and the section
            // tree, coming second, leaves the loops of its first sector. A failure skips the steps
            // after it.
            fmDoorst->BuildHardwareTree();
            fmDoorst->BuildSectionTree();
            fmDoorst->OpenEvents();
        } catch (const dbkit::DbError& err) {
            AddOperLog(olError, fmDoorst->objectName() + " " + err.message(), WorkstationName);
            ShowMessage("Не удается открыть окно \"Охранная подсистема\".\n" + err.reason(), MessageKind::Error);
        }
    }
    // Reached after a failure too: the window appears with whatever could be read, once the
    // message has been closed.
    ShowAsMdiChild(fmDoorst);
    NotifyWindowShown(WellKnownForms::Doorst);
}
