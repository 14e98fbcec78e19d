/*
 * Builds and drives the window that the event journals have in common, and turns the ticks of its
 * filter panel into lists of ids. The constructor only prepares the window and the dataset; the
 * derived constructor then calls buildJournal(), which lays out the toolbar, the filter panel, the
 * grid and the menus and calls back for the journal's own period fields. On a refresh the derived
 * class gathers the filter through readTokenCode() and readTrees(), builds its statement and opens
 * quEvents, which feeds the grid, the row menu and the print.
 */
#include "eventjournal.h"

#include "PopupUnder.h"
#include "CheckTree.h"
#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "DateField.h"
#include "GridReport.h"
#include "Icons.h"
#include "MessageBox.h"
#include "ReportTemplate.h"
#include "Ruler.h"
#include "TimeEdit.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "formhelpers.h"
#include "fr_preview.h"
#include "globalex.h"
#include "gridlayout.h"
#include "journalkit.h"
#include "lookups.h"
#include "peopletree.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"
#include "tokencodes.h"
#include "TokenField.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by the panel's construction and its toggle button, so that both work from the same
// height.
constexpr int EventJournalFilterHeight = 165;

// A tree of the filter panel in its box, with its "tick all" box working.
QVBoxLayout* addTreeBox(QWidget* panel, QHBoxLayout* row, const QString& title, const char* name, QGroupBox*& box,
                        TCheckTree*& tree, const char* treeName, QCheckBox*& all, const char* allName)
{
    box = new QGroupBox(title, panel);
    box->setObjectName(name);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(4, 2, 4, 2);
    v->setSpacing(2);
    tree = new TCheckTree(box);
    tree->setObjectName(treeName);
    tree->setHeaderHidden(true);
    all = new QCheckBox("отметить/снять все", box);
    all->setObjectName(allName);
    row->addWidget(box, 1);
    TCheckTree* t = tree;
    // The lambda outlives this call, so it carries its own copy of the tree pointer. clicked comes
    // from the user only, so ticking the box in code leaves the tree alone.
    QObject::connect(all, &QCheckBox::clicked, panel, [t](bool on) { t->setAllTicked(on); });
    // The tree and the "tick all" box have a parent but no place in the layout yet: the caller
    // adds them, in its own order and among its own widgets.
    return v;
}

} // namespace

std::unique_ptr<report::Report> EventListReport(const QList<report::PrintedColumn>& columns)
{
    report::ListReportLook look;
    look.title = "[Date] [Time] -  СОБЫТИЯ";
    look.titleWidth = 700;
    look.narrowMargins = true;
    look.summary = "Всего событий: [COUNT(MasterData1,0)]";
    return report::listReport(look, columns);
}

// look_ copies the struct but not the texts its pointers lead to, so these must outlive the
// window, as string literals do.
TEventJournal::TEventJournal(const TJournalLook& look, QWidget* parent) : QWidget(parent), look_(look)
{
    setObjectName(look.name);
    setWindowTitle(look.caption);
    setWindowIcon(ThemeIcon(look.icon));
    // Closing destroys the window, so whoever keeps a pointer to it must drop it then, as
    // ~TfmEvents() does with fmEvents.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(640, 420);
    formActions = new TFormActions(this, look.name);
    // Made before the window is laid out, so that a journal can set up its
    // list before the grid listens to it.
    quEvents = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
}

// Defined here because the header only declares report::Report, and the unique_ptr needs the whole
// type to delete it.
TEventJournal::~TEventJournal() = default;

void TEventJournal::buildJournal(const QList<GridColumn>& columns, const QList<ColumnMenuItem>& columnMenu)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);

    // Refresh (F5), the filter and ruler toggles shown pressed while on, the
    // column menu, column fitting, print under the print right, close.
    RzToolbar1 = new QToolBar(this);
    RzToolbar1->setObjectName("RzToolbar1");
    AddToolButtons(
        RzToolbar1, formActions,
        {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh, Qt::Key_F5},
         {"bbFilter", "Показать/убрать фильтр", "view-filter", {}, [this] { bbFilterClick(); }, &bbFilter},
         {"bbAccess", "Видимость полей", "view-visible", {}, [this] { bbAccessClick(); }, &bbAccess},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
          [this] { BtnSetTabsClick(); }, &BtnSetTabs},
         {"tbMeg", "Показать/скрыть линейку", "measure", {}, [this] { tbMegClick(); }, &tbMeg},
         {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); }, &bbPrint},
         {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    for (QToolButton* b : {bbFilter, tbMeg})
        b->setCheckable(true);
    bbFilter->setChecked(true);
    lay->addWidget(RzToolbar1);

    buildFilterPanel();
    lay->addWidget(paFilter);

    RzDBGrid1 = new DataGrid(this);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setColumns(columns);
    // Qt runs slots in the order they were connected, so what a journal connects to quEvents
    // before buildJournal() runs ahead of the grid's own slots. TfmEvents needs this to have its
    // column numbers ready before cells are drawn.
    RzDBGrid1->setDataSet(quEvents);
    RzDBGrid1->dataModel()->setDateTimeFormat("dd.MM.yyyy hh:mm:ss");
    // Read-only, whole rows, one at a time, its own context menu, the
    // selected cell in the theme's colours.
    RzDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    RzDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RzDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    ApplySelectedCellColors(RzDBGrid1);
    lay->addWidget(RzDBGrid1, 1);

    frxRuler1 = new TRuler(this);
    frxRuler1->setObjectName("frxRuler1");
    frxRuler1->setVisible(false);
    lay->addWidget(frxRuler1);
    laCount = new QLabel("Число событий: 0", this);
    laCount->setObjectName("laCount");
    lay->addWidget(laCount);

    // The column menu: one item per column, in the journal's order.
    PopupMenu1 = RzDBGrid1->createColumnMenu(this, 0);
    PopupMenu1->setObjectName("PopupMenu1");
    ArrangeColumnMenu(PopupMenu1, columnMenu);
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName("PopupMenu3");
    actCopyKey =
        PopupMenu3->addAction(ThemeIcon("edit-copy"), look_.copyKeyText, this, [this] { actCopyKeyClick(); });
    actCopyKey->setObjectName("MenuItem7");
    // Only connected here, not called: an override may use menu items that are added after
    // buildJournal() returns, as TfmEvents does with N1.
    connect(PopupMenu3, &QMenu::aboutToShow, this, [this] { updateGridMenu(); });
    // For a scroll area the position comes in the viewport's coordinates, so it is mapped from the
    // viewport and not from the grid itself.
    connect(RzDBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu3->popup(RzDBGrid1->viewport()->mapToGlobal(at)); });

    resize(1100, 640);
    ApplyTheme(this);
    RzDBGrid1->measureTitles();
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid1, look_.gridSection);
    // Runs after the layout is restored, so that the menu's ticks follow the columns as they now
    // stand.
    SyncColumnMenu(PopupMenu1, RzDBGrid1, look_.firstSyncedColumnItem);
    // The blank is the value of "(все события)", the combo's starting choice, so the tree and the
    // combo agree from the start.
    FillEventCodeTree(tvEvent, ' ');
    FillReaderDeviceTree(tvReaders);
    SetVisButtons();
}

void TEventJournal::buildFilterPanel()
{
    // The panel at its fixed height, its groups side by side.
    auto* panel = new QGroupBox("Фильтр", this);
    panel->setObjectName("paFilter");
    panel->setFixedHeight(EventJournalFilterHeight);
    paFilter = panel;
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(10);

    auto* period = new QGroupBox("Период", panel);
    period->setObjectName("gbPeriod");
    auto* pg = new QGridLayout(period);
    pg->setContentsMargins(4, 2, 4, 2);
    pg->setVerticalSpacing(2);
    // The hook must also create bDate, bTime, eDate and eTime, which are connected below.
    // TfmEvents fills rows 0 to 3 and returns 4, so the token field goes into row 4 across three
    // columns.
    const int tokenAt = addPeriodFields(period, pg);
    auto* tokenRow = new QHBoxLayout;
    edToken = new QLineEdit(period);
    edToken->setObjectName("edToken");
    edToken->setMaxLength(16);
    tokenRow->addWidget(new QLabel("Жетон:", period));
    tokenRow->addWidget(edToken);
    pg->addLayout(tokenRow, tokenAt, 0, 1, 3);
    row->addWidget(period);
    TokenCodeInput(edToken);
    // Enter in the period or the token refreshes.
    for (QLineEdit* e : {static_cast<QLineEdit*>(bDate), static_cast<QLineEdit*>(bTime),
                         static_cast<QLineEdit*>(eDate), static_cast<QLineEdit*>(eTime), edToken})
        ConnectGuarded(e, &QLineEdit::returnPressed, this, [this] { bbRefreshClick(); });

    // People, kinds of events and devices.
    gbUsers = AddPeopleTreeBox(panel, row, 1, "Пользователи",
                               {.byNameText = "по алф",
                                .byNameName = "CheckBox4",
                                .tickAllText = "отметить/снять все",
                                .tickAllName = "CheckBox1",
                                .tickAllTabsFirst = true,
                                .noVisitors = false,
                                .byNameTicksAll = true},
                               {tvUsers, chbUsersByName, chbUsersAll});
    gbUsers->setObjectName("gbUsers");
    gbUsers->layout()->setSpacing(2);

    QVBoxLayout* kv =
        addTreeBox(panel, row, "События", "gbEvents", gbEvents, tvEvent, "tvEvent", chbEventsAll, "CheckBox2");
    cbUsersEvent = new TComboValues(gbEvents);
    cbUsersEvent->setObjectName("cbUsersEvent");
    cbUsersEvent->addValues({"Пользовательские", "Системные", "(все события)"}, {"Y", "N", " "});
    cbUsersEvent->setCurrentIndex(2);
    kv->addWidget(cbUsersEvent);
    kv->addWidget(tvEvent, 1);
    kv->addWidget(chbEventsAll);
    // activated comes only from the user's choice, so setCurrentIndex() does not refill the tree;
    // buildJournal() fills it the first time.
    ConnectGuarded(cbUsersEvent, &QComboBox::activated, this, &TEventJournal::cbUsersEventChange);

    QVBoxLayout* dv = addTreeBox(panel, row, "Устройства", "gbReaders", gbReaders, tvReaders, "tvReaders",
                                 chbReadersAll, "CheckBox3");
    chbAllCtrl = new QCheckBox("общие", gbReaders);
    chbAllCtrl->setObjectName("chbAllCtrl");
    chbAllCtrl->setChecked(true);
    dv->addWidget(tvReaders, 1);
    auto* dr = new QHBoxLayout;
    dr->addWidget(chbAllCtrl);
    dr->addWidget(chbReadersAll);
    dv->addLayout(dr);
}

// Sets either userIds or peopleScope and leaves the other as it came, so the caller passes a
// freshly reset filter. The period is not touched.
void TEventJournal::readTrees(TEventTreeFilter& f) const
{
    f.eventCodes = CheckedEventCodeList(tvEvent);

    // A restricted operator who ticks nobody sees the people of his scope:
    // the scope goes into the statement as a condition instead of the ids of
    // everybody in it.
    bool anyPerson = false;
    for (QTreeWidgetItem* n : tvUsers->nodes())
        if (TCheckTree::isTicked(n)) {
            anyPerson = true;
            break;
        }
    // The alias "u" must be the one the statement gives to the users table: events.cpp puts this
    // condition inside an exists over "users u". An empty condition adds nothing there.
    if (anyPerson)
        f.userIds = CheckedIdList(tvUsers, chbUsersByName->isChecked());
    else
        f.peopleScope = ScopeCondition(TScopeList::People, "u");

    f.ctrlIds = CheckedCtrlIdList(tvReaders);
    f.readerIds = CheckedReaderList(tvReaders);
    f.devIds = CheckedDeviceList(tvReaders);
    // An empty list means no condition at all, so 0 joins only a list that has ids; alone it would
    // narrow the journal to events of no reader. With reader 5 and loop 9 ticked the lists become
    // 0,5 and 0,9, and an event of reader 5 with dev_id 0 meets both conditions.
    if (chbAllCtrl->isChecked()) {
        if (!f.readerIds.isEmpty())
            f.readerIds.prepend(0);
        if (!f.devIds.isEmpty())
            f.devIds.prepend(0);
    }
}

// True with an empty code means no token filter, and blanks alone count as nothing typed. On false
// the caller must give up the refresh, as the operator has already been told.
bool TEventJournal::readTokenCode(QString& code)
{
    code.clear();
    const QString typed = edToken->text().trimmed();
    if (typed.isEmpty())
        return true;
    code = TokenCodeFromInput(typed);
    if (!code.isEmpty())
        return true;
    ShowMessage("Неверный код жетона!", MessageKind::Warning);
    edToken->setFocus();
    return false;
}

// Gives the dataset's own value. A journal whose statement lacks a shown column overrides this, as
// TfmEvents does to look up token_code_number by the token's id.
QString TEventJournal::cellText(int row, const QString& field) const
{
    return quEvents->value(row, field).toString();
}

void TEventJournal::updateGridMenu()
{
    // False for a closed list, an empty one and a position past the end; the test of token_id
    // below relies on it to have a row to read.
    const bool row = quEvents->isOpen() && quEvents->rowCount() > 0 && !quEvents->eof();
    actCopyKey->setEnabled(row && quEvents->field("token_id").toInt() > 0);
}

void TEventJournal::actCopyKeyClick()
{
    // Worked out again at the click, since a live refresh may have changed the list while the menu
    // stood open.
    updateGridMenu();
    if (actCopyKey->isEnabled())
        QGuiApplication::clipboard()->setText(cellText(quEvents->currentRow(), "token_code_number"));
}

void TEventJournal::SetVisButtons()
{
    formActions->apply();
}

void TEventJournal::bbFilterClick()
{
    ToggleFilterPanel(paFilter, EventJournalFilterHeight, bbFilter);
}

void TEventJournal::bbAccessClick()
{
    PopupUnder(PopupMenu1, bbAccess);
}

void TEventJournal::BtnSetTabsClick()
{
    RzDBGrid1->fitColumns();
}

void TEventJournal::tbMegClick()
{
    // isHidden() tells the ruler's own state, whereas isVisible() would also be false while the
    // window itself is not shown. The button is then set from the result: a hidden ruler is shown
    // and the button ends up pressed.
    frxRuler1->setVisible(frxRuler1->isHidden());
    tbMeg->setChecked(!frxRuler1->isHidden());
}

void TEventJournal::bbPrintClick()
{
    // Without an open list there is nothing to print. frxReport1 is dereferenced below, so the
    // journal's constructor must have set it.
    if (!quEvents->isOpen())
        return;
    PrintGridReport(*frxReport1, RzDBGrid1, look_.printTitle);
}

void TEventJournal::bbCloseClick()
{
    CloseMdiChild(this);
}

void TEventJournal::cbUsersEventChange()
{
    const QString flag = cbUsersEvent->currentValue();
    // The flag is "Y", "N" or a blank; an empty value is taken as the blank, since at(0) needs at
    // least one character.
    FillEventCodeTree(tvEvent, flag.isEmpty() ? QChar(' ') : flag.at(0));
}

void TEventJournal::closeEvent(QCloseEvent* e)
{
    KeepGridLayout(RzDBGrid1, look_.gridSection);
    // The list is closed while the window still exists; once the close is accepted,
    // WA_DeleteOnClose has Qt delete the window together with the dataset.
    quEvents->close();
    QWidget::closeEvent(e);
}
