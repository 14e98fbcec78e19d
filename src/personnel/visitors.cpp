/*
 * Shows the visitors that match the filter panel, with the current one's passes below, and lets
 * the operator add, edit, block, delete and print them. Filter() collects the panel, OpenList()
 * turns it into a statement and reloads quUsers, and selectionChanged() then brings quEvents and
 * the buttons into line with the current row. Both datasets read in one transaction owned by the
 * window. After an add or edit TokenWritePending remembers that a pass awaits writing, and
 * TokenWrited() rereads the row until its flag is no longer "Y". The single window is kept in
 * fmVisitors from ShowVisitorsForm() until it closes.
 */
#include "visitors.h"

#include "EnterKey.h"
#include "PopupUnder.h"
#include "edVisitor.h"
#include "globalex.h"
#include "listfilters.h"
#include "peoplelist.h"
#include "peoplesave.h"

#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "fieldlimits.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "lookups.h"
#include "mdi.h"
#include "operlog.h"
#include "registry.h"
#include "session.h"
#include "theme.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "GridReport.h"
#include "MessageBox.h"
#include "Query.h"
#include "ReportTemplate.h"
#include "SplitPane.h"
#include "Transaction.h"
#include "fr_preview.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmVisitors* fmVisitors = nullptr;

namespace {

// The names under which the two grid layouts are kept on closing and restored on opening; a layout
// kept under one name is not found under another.
const QString VisitorsGrid = QStringLiteral("gr_visitors");
const QString VisitorsEventsGrid = QStringLiteral("gr_visitorsevent");
const int VisitorsFilterHeight = 121;

// Rows coloured by their pass: awaiting writing, failed, written with
// errors; a blocked pass wins over all of them.
class VisitorsDelegate : public DataGridDelegate {
public:
    using DataGridDelegate::DataGridDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base fills the option first, so that the pass colour set below replaces its
        // background.
        DataGridDelegate::initStyleOption(option, index);
        const dbkit::DataSet* ds = grid()->dataSet();
        // The view's row is translated to the dataset's row before any field is read. A row
        // without a counterpart, and a selected one, keep the base's look.
        const int row = grid()->dataSetRow(index.row());
        if (!ds || row < 0 || (option->state & QStyle::State_Selected))
            return;
        const QColor back = VisitorRowColor(ds->value(row, "flag").toString(), ds->value(row, "blocked").toString());
        if (back.isValid())
            option->backgroundBrush = back;
    }
};

} // namespace

// The first match wins: flag "F" on a blocked pass gives the blocked colour, not the failed one. A
// flag not listed here returns an invalid QColor, which the delegate takes as leaving the
// background alone.
QColor VisitorRowColor(const QString& flag, const QString& blocked)
{
    if (blocked == "Y")
        return QColor(0xF9, 0x92, 0x6D);
    if (flag == "Y")
        return QColor(0xCC, 0xCC, 0xFF);
    if (flag == "F")
        return QColor(0xFF, 0x85, 0x85);
    if (flag == "P")
        return QColor(0xFD, 0xF0, 0xC9);
    return {};
}

// Builds the window but does not read the list; ShowVisitorsForm() does that. The toolbar has to
// come before buildFilterPanel(), which presses bbFilter, and the actions before UpdateButtons(),
// which looks them up.
TfmVisitors::TfmVisitors(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmVisitors");
    setWindowTitle("Посетители");
    // Closing destroys the window, and the destructor then resets fmVisitors, so the next
    // ShowVisitorsForm() builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(501, 501);
    resize(980, 640);

    // Read committed lets each reread see what other connections have committed since; refreshing
    // a row after a dialog depends on that.
    trRead = std::make_unique<dbkit::Transaction>(DM->IBDB, dbkit::Transaction::ReadCommittedRead);
    quUsers = new dbkit::DataSet(DM->IBDB, *trRead, this);
    // Set once, because rereading one row does not depend on the filter; the select statement is
    // set anew in each OpenList().
    quUsers->setRefreshSql(VisitorRowRefreshSql());
    quEvents = new dbkit::DataSet(DM->IBDB, *trRead, this);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    toolBar = new QToolBar(this);
    toolBar->setObjectName("toolBar");
    formActions = new TFormActions(this, "fmVisitors");
    // The first string of an entry is the key by which UpdateButtons() and eventFilter() find the
    // action, so a renamed entry must be renamed there too. Entries with {} in place of a flag
    // name no right.
    AddToolButtons(
        toolBar, formActions,
        {{"bbRefresh", "Обновить окно", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
         {"bbAdd", "Добавить нового посетителя", "contact-new", TFuncFlag::Insert, [this] { bbAddClick(); }, &bbAdd,
          Qt::Key_Insert},
         {"bbEdit", "Изменить данные посетителя", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); },
          &bbEdit},
         {"bbBlock", "Временно заблокировать пропуск", "object-locked", TFuncFlag::Exec, [this] { bbBlockClick(); },
          &bbBlock},
         {"bbDel", "Удалить посетителя", "edit-delete", TFuncFlag::Delete, [this] { bbDelClick(); }, &bbDel,
          Qt::Key_Delete},
         {"bbFilter", "Показать/скрыть фильтр", "view-filter", {}, [this] { bbFilterClick(); }, &bbFilter},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
          [this] { BtnSetTabsClick(); }, &BtnSetTabs},
         {"RzToolButton3", "Показать/скрыть дополнительную информацию", "view-split-top-bottom", {},
          [this] { RzToolButton3Click(); }, &RzToolButton3},
         {"bbAccess", "Видимость полей", "view-list-details", TFuncFlag::Exec, [this] { bbAccessClick(); },
          &bbAccess},
         {"bbPrint", "Печать списка...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); }, &bbPrint},
         {"bbClose", "Закрыть", "window-close", {}, [this] { CloseMdiChild(this); }, &bbClose}});
    bbFilter->setCheckable(true);
    RzToolButton3->setCheckable(true);
    lay->addWidget(toolBar);

    buildFilterPanel();
    lay->addWidget(paFilter);

    RzSizePanel1 = new QSplitter(Qt::Vertical, this);
    RzSizePanel1->setObjectName("RzSizePanel1");
    auto* upper = new QWidget(RzSizePanel1);
    upper->setMinimumHeight(201);
    auto* ul = new QVBoxLayout(upper);
    ul->setContentsMargins(0, 0, 0, 0);
    RzDBGrid1 = new DataGrid(upper);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setColumns({{"user_fam", "Фамилия", 110},
                           {"user_name", "Имя", 90},
                           {"user_sname", "Отчество", 100},
                           {"firm_name", "Фирма", 110},
                           {"dep_name", "Подразделение", 110},
                           {"passport", "Паспорт", 90},
                           {"notes", "Цель визита", 120},
                           {"token_code_card", "Код жетона", 90},
                           {"beg_date", "Начало доступа", 130},
                           {"end_date", "Окончание доступа", 130},
                           {"profile_name", "Права доступа", 110},
                           {"token_stat_name", "Статус жетона", 100},
                           {"give_date", "Выдан", 130},
                           {"the_flag", "Статус записи", 100}});
    RzDBGrid1->setStampFields({"beg_date", "end_date", "give_date"});
    RzDBGrid1->setItemDelegate(new VisitorsDelegate(RzDBGrid1));
    RzDBGrid1->setDataSet(quUsers);
    RzDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    RzDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ul->addWidget(RzDBGrid1, 1);
    laCount = new QLabel(upper);
    laCount->setObjectName("laCount");
    ul->addWidget(laCount);

    paDetail = new QWidget(RzSizePanel1);
    paDetail->setObjectName("paDetail");
    auto* dl = new QVBoxLayout(paDetail);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->addWidget(new QLabel("Дополнительные данные", paDetail));
    RzDBGrid2 = new DataGrid(paDetail);
    RzDBGrid2->setObjectName("RzDBGrid2");
    RzDBGrid2->setColumns({{"event_date", "Время (ctrl)", 130},
                           {"description", "Точка доступа", 120},
                           {"token_code_number", "Код жетона", 130},
                           {"event_name", "Событие", 160},
                           {"date_record", "Время (БД)", 130},
                           {"ctrl_name", "Контроллер", 120}});
    RzDBGrid2->setStampFields({"event_date", "date_record"});
    RzDBGrid2->setDataSet(quEvents);
    RzDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dl->addWidget(RzDBGrid2, 1);
    RzSizePanel1->addWidget(upper);
    RzSizePanel1->addWidget(paDetail);
    RzSizePanel1->setSizes({420, DetailHeight});
    // The lower pane starts out shown, so its button starts pressed; later the state comes from
    // TogglePane().
    RzToolButton3->setChecked(true);
    lay->addWidget(RzSizePanel1, 1);

    Timer1 = RefreshRestTimer(this, formActions);

    PopupMenu1 = RzDBGrid1->createColumnMenu(this, 1);
    PopupMenu1->setObjectName("PopupMenu1");
    buildReport();

    // A double click or Enter edits the visitor under the edit right; on an
    // empty list it adds one, still only where editing is allowed.
    ConnectGuarded(quUsers, &dbkit::DataSet::currentRowChanged, this, &TfmVisitors::selectionChanged);
    // A reload is followed as well as a move of the current row, so the passes below do not stay
    // with a visitor from the old list.
    ConnectGuarded(quUsers, &dbkit::DataSet::reset, this, &TfmVisitors::selectionChanged);
    // An item view receives its mouse events on the viewport, so the double click has to be caught
    // there.
    RzDBGrid1->viewport()->installEventFilter(this);
    RzDBGrid1->installEventFilter(this);

    ApplyTheme(this);
    // Measured after the theme is applied, so that the titles are measured in the look they are
    // shown in.
    RzDBGrid1->measureTitles();
    RzDBGrid2->measureTitles();
    if (RestoreGrids) {
        RestoreGridLayout(RzDBGrid1, VisitorsGrid);
        RestoreGridLayout(RzDBGrid2, VisitorsEventsGrid);
    } else {
        RzDBGrid1->fitColumns();
        RzDBGrid2->fitColumns();
    }
    // Follows the restoring or fitting above, so the menu reflects the columns as they now stand.
    SyncColumnMenu(PopupMenu1, RzDBGrid1, 1);
    // The list is still closed here, so this disables the actions that need it until OpenList()
    // has run.
    UpdateButtons();
    // Hooked up last, when everything FormActivate() touches (the actions, the firm combo, the
    // count label) exists.
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

TfmVisitors::~TfmVisitors()
{
    if (fmVisitors == this)
        fmVisitors = nullptr;
}

void TfmVisitors::buildFilterPanel()
{
    const TPersonFilterPanel p =
        AddPersonFilterPanel(this, &TfmVisitors::edPassport, "edPassport", "Паспорт", VisitorsFilterHeight);
    LimitToColumn(edPassport, "users", "passport");
    chbVyd = new QCheckBox("выданные", paFilter);
    chbVyd->setObjectName("chbVyd");
    chbZayav = new QCheckBox("заявки на выдачу пропуска", paFilter);
    chbZayav->setObjectName("chbZayav");
    p.grid->addWidget(chbVyd, 1, 4);
    p.grid->addWidget(chbZayav, 2, 4);
    p.watchBy(this);
    // The panel starts out shown, so its button starts pressed.
    bbFilter->setChecked(true);
}

// Eleven of the grid's fourteen columns are in the report; the pass status, the issue date and the
// record status are on the screen only.
void TfmVisitors::buildReport()
{
    frUsers = DatedPeopleListReport("ПОСЕТИТЕЛИ", {{"user_fam", "Фамилия"},
                                             {"user_name", "Имя"},
                                             {"user_sname", "Отчество"},
                                             {"firm_name", "Фирма"},
                                             {"dep_name", "Подразделение"},
                                             {"passport", "Паспорт"},
                                             {"notes", "Цель визита"},
                                             {"token_code_card", "Код жетона"},
                                             {"beg_date", "Начало доступа"},
                                             {"end_date", "Окончание доступа"},
                                             {"profile_name", "Права доступа"}});
}

// The panel is read afresh on each call, so a reload after adding or deleting a visitor also picks
// up filter text typed in the meantime.
TVisitorFilter TfmVisitors::Filter() const
{
    TVisitorFilter f;
    ReadPersonFilter(this, f);
    f.passport = edPassport->text();
    f.issued = chbVyd->isChecked();
    f.requests = chbZayav->isChecked();
    return f;
}

// 0 stands for a closed list as well as for no current row, and the callers test for it before
// they use the id. isOpen() is asked first, so a closed set is not asked for its position.
int TfmVisitors::rowUserId() const
{
    return !quUsers->isOpen() || quUsers->eof() ? 0 : quUsers->field("user_id").toInt();
}

// A NULL token_id converts to 0 and so counts as no pass, just like a stored 0.
bool TfmVisitors::rowHasPass() const
{
    return rowUserId() && quUsers->field("token_id").toInt() > 0;
}

// The reading is handed to ReopenPeopleList() as a callback, together with the text for a failure.
// It fetches all rows at once because UpdateButtons() shows rowCount() as the number of visitors.
void TfmVisitors::OpenList()
{
    ReopenPeopleList(
        this, *quUsers,
        [&] {
            // Statement and parameters come from the same call and must be set together: which
            // parameters are needed depends on the text built for the filter.
            const TVisitorListQuery q = VisitorsListQuery(Filter());
            quUsers->setSelectSql(q.sql);
            quUsers->params() = q.params;
            quUsers->open();
            quUsers->fetchAll();
        },
        "Не удается построить список посетителей.");
    // Needed for an empty result too: with no current visitor it closes the old passes and opens
    // no others.
    selectionChanged();
    UpdateButtons();
}

// CurrentUserId changes only when there is a row, so an emptied list leaves it at the last visitor
// stood on.
void TfmVisitors::selectionChanged()
{
    const int id = rowUserId();
    if (id)
        CurrentUserId = id;
    reopenEvents();
    UpdateButtons();
}

// Closed before anything else, so that without a current visitor, or after a failed read, the
// previous one's passes do not stay on screen. A database error goes to the operation log and not
// to the caller, so moving through the list is not interrupted by it.
void TfmVisitors::reopenEvents()
{
    quEvents->close();
    const int id = rowUserId();
    if (!id)
        return;
    quEvents->setSelectSql(VisitorEventsSql());
    quEvents->params() = dbkit::Params({{"user_id", id}});
    try {
        quEvents->open();
    } catch (const dbkit::DbError& err) {
        AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
    }
}

void TfmVisitors::RefreshEvents()
{
    if (quUsers->isOpen())
        reopenEvents();
}

// Does nothing unless a pass is awaited. It rereads the current row: while the flag is still "Y"
// the waiting goes on and the next call reads again; another value, or no row left, ends it.
void TfmVisitors::TokenWrited()
{
    if (!TokenWritePending || !rowUserId())
        return;
    quUsers->refreshRow(quUsers->currentRow());
    if (quUsers->eof() || quUsers->field("flag").toString() != "Y")
        TokenWritePending = false;
    UpdateButtons();
}

// Adding needs only an open list, the other actions set here need a row. On an open but empty list
// Add stays enabled, the rest are disabled and the label shows 0. A row whose pass is already
// blocked disables bbBlock and changes its hint.
void TfmVisitors::UpdateButtons()
{
    const bool open = quUsers->isOpen();
    const bool rows = open && quUsers->rowCount() > 0;
    formActions->action("bbAdd")->setEnabled(open);
    for (const char* name : {"bbEdit", "bbDel", "bbPrint", "bbAccess"})
        formActions->action(name)->setEnabled(rows);
    // Only a visitor holding a pass that is not blocked yet has something to
    // block; the placeholder token is nobody's pass.
    const bool pass = rows && rowHasPass();
    const bool blocked = pass && quUsers->field("blocked").toString() == "Y";
    QAction* block = formActions->action("bbBlock");
    block->setEnabled(pass && !blocked);
    block->setToolTip(TokenBlockHint(blocked));
    bbBlock->setToolTip(block->toolTip());
    laCount->setText("Показано посетителей: " + QString::number(open ? quUsers->rowCount() : 0));
}

// The operator's rights show as visibility, which eventFilter() reads back for bbEdit;
// UpdateButtons() deals with the enabled state alone.
void TfmVisitors::SetVisButtons() { formActions->apply(); }

// The list is not read again here, so the cleared firm takes effect at the next OpenList().
void TfmVisitors::FormActivate()
{
    RunActivation(this, [this] {
        SetVisButtons();
        // Refilled with no firm chosen: a text kept from before would filter
        // by name fragment and could widen the list.
        FillFirmCombo(cbFirm, -1);
        cbFirm->setCurrentIndex(-1);
        cbFirm->setEditText(QString());
    });
    UpdateButtons();
}

bool TfmVisitors::eventFilter(QObject* watched, QEvent* e)
{
    // Enter in a watched field applies the filter at once and goes no further. The grid is
    // excepted, so that Enter on a row does not reload the list.
    if (watched != RzDBGrid1 && IsEnterPress(e)) {
        bbRefreshClick();
        return true;
    }
    if (watched == RzDBGrid1->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        // Editing's right governs the double click either way.
        if (formActions->action("bbEdit")->isVisible()) {
            // With no current visitor the double click adds one. When the edit action is hidden,
            // the event passes on to the grid untouched.
            formActions->action(rowUserId() ? "bbEdit" : "bbAdd")->trigger();
            return true;
        }
    }
    // Reached by the events not consumed above; the window's usual handling follows.
    RefillDepsOnFirmExit(watched, e, cbFirm, cbDep);
    return QWidget::eventFilter(watched, e);
}

void TfmVisitors::bbRefreshClick()
{
    RestRefresh(formActions, Timer1);
    OpenList();
}

// The form returns the new id through its argument. The list is rebuilt because the new visitor
// has no row in it yet; then the row is looked up, and a flag of "Y" starts the wait for its pass.
void TfmVisitors::bbAddClick()
{
    int id = 0;
    if (!ShowNewVisitorForm(id))
        return;
    OpenList();
    quUsers->locate("user_id", id);
    TokenWritePending = !quUsers->eof() && quUsers->field("flag").toString() == "Y";
    selectionChanged();
}

void TfmVisitors::bbEditClick()
{
    const int id = rowUserId();
    if (!id || !ShowEdVisitorForm(id))
        return;
    // The row is found again by id and reread alone, which keeps the list and its place without
    // running the whole statement.
    if (quUsers->locate("user_id", id))
        quUsers->refreshRow(quUsers->currentRow());
    TokenWritePending = !quUsers->eof() && quUsers->field("flag").toString() == "Y";
    selectionChanged();
}

void TfmVisitors::bbBlockClick()
{
    if (!rowHasPass())
        return;
    // The id is taken before the dialog and used afterwards to find the row again, so the refresh
    // does not depend on where the list stands by then.
    const int user = rowUserId();
    const int token = quUsers->field("token_id").toInt();
    const bool changed =
        ToggleTokenBlock(this, token, quUsers->field("blocked").toString() == "Y",
                         quUsers->field("token_code_mix").toString(), quUsers->field("user_name").toString());
    if (changed && quUsers->locate("user_id", user))
        quUsers->refreshRow(quUsers->currentRow());
    UpdateButtons();
}

void TfmVisitors::bbDelClick()
{
    const int id = rowUserId();
    if (!id)
        return;
    int previous = 0;
    // Fills previous with the id to stand on after the deletion. If it returns 17, the rebuilt
    // list is searched for 17; if it returns 0, or 17 is not in the new list, the first row
    // becomes current.
    if (!DeletePersonAsked(this, *quUsers, TPeopleOf::Visitor, "Не удается удалить посетителя.", previous))
        return;
    // Closed before the rebuild, so that rowUserId() gives 0 and the deleted visitor no longer
    // counts as the current one.
    quUsers->close();
    OpenList();
    if (!previous || !quUsers->locate("user_id", previous))
        quUsers->first();
    UpdateButtons();
}

// Hiding the panel does not clear it: Filter() goes on reading its fields.
void TfmVisitors::bbFilterClick()
{
    const bool show = !paFilter->isVisible();
    paFilter->setVisible(show);
    bbFilter->setChecked(show);
}

void TfmVisitors::BtnSetTabsClick()
{
    RzDBGrid1->fitColumns();
    RzDBGrid2->fitColumns();
}

void TfmVisitors::RzToolButton3Click()
{
    RzToolButton3->setChecked(TogglePane(RzSizePanel1, 1, DetailHeight));
}

void TfmVisitors::bbAccessClick()
{
    PopupUnder(PopupMenu1, bbAccess);
}

void TfmVisitors::bbPrintClick()
{
    PrintListGrid(*frUsers, RzDBGrid1, "Посетители");
}

void TfmVisitors::closeEvent(QCloseEvent* e)
{
    // The layouts are stored first, while both grids still have their datasets open.
    KeepGridLayout(RzDBGrid1, VisitorsGrid);
    KeepGridLayout(RzDBGrid2, VisitorsEventsGrid);
    // The passes are closed before the list they depend on, and both while the transaction they
    // read in still exists.
    quEvents->close();
    quUsers->close();
    QWidget::closeEvent(e);
}

// The list is read on each call, so a window already open is brought up to date too, and it is
// filled before it is shown.
void ShowVisitorsForm()
{
    if (!fmVisitors)
        fmVisitors = new TfmVisitors;
    fmVisitors->OpenList();
    ShowAsMdiChild(fmVisitors);
    NotifyWindowShown(fmVisitors->objectName());
}
