/*
 * The common base of the reference list windows: a main grid over quExec, optional detail grids,
 * and buttons whose work is done by the functions in look_. A window is built in steps: the
 * constructor, then the button and detail calls, then finishCreate. After that OpenList does each
 * full read, closing the details and the list, ending the window's own read transaction if it has
 * one, and opening them again on the row to keep. Add, edit and delete change data through look_
 * and then come back to OpenList.
 */
#include "reflist.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "MessageBox.h"
#include "Transaction.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "fr_preview.h"
#include "gridlayout.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QAction>
#include <QCloseEvent>
#include <QToolBar>
#include <QToolButton>

TRefListForm::TRefListForm(TRefListLook look, QWidget* parent) : QWidget(parent), look_(std::move(look))
{
    setObjectName(look_.formName);
    setWindowTitle(look_.caption);
    setAttribute(Qt::WA_DeleteOnClose);
    // The rights are looked up under rightsForm when it is given, so several windows can share one
    // set of rights; otherwise under the window's own name.
    formActions = new TFormActions(this, look_.rightsForm.isEmpty() ? look_.formName : look_.rightsForm);

    // With sharedRead, trRead stays null and the list reads in DM->trRead. The rest of the class
    // takes a null trRead to mean that the transaction is not its own to commit.
    if (!look_.sharedRead)
        trRead = std::make_unique<dbkit::Transaction>(DM->IBDB, dbkit::Transaction::ReadCommittedRead);
    quExec = new dbkit::DataSet(DM->IBDB, look_.sharedRead ? DM->trRead : *trRead, this);
    quExec->setSelectSql(look_.selectSql);
    quExec->setRefreshSql(look_.refreshSql);

    RzDBGrid1 = MakeListGrid(this, "RzDBGrid1", {}, quExec);
}

TRefListForm::~TRefListForm()
{
    // A list that reads in the window's own transaction goes before it (the
    // transaction goes before the widget's children): the grids over the
    // rows first, then the rows.
    if (!trRead)
        return;
    // The window's own handlers are gone already: nothing the rows say on
    // their way out may reach them.
    quExec->disconnect();
    for (dbkit::DataSet* rows : detailRows_)
        rows->disconnect();
    for (const auto& [grid, section] : details_)
        delete grid;
    delete RzDBGrid1;
    qDeleteAll(detailRows_);
    delete quExec;
}

void TRefListForm::beginButtons(QToolBar* bar, const char* addHint, const char* deleteHint, bool keys,
                                const char* addIcon)
{
    // Key_unknown stands for "no shortcut" when the window does not want the Insert and Delete
    // keys.
    const Qt::Key insertKey = keys ? Qt::Key_Insert : Qt::Key_unknown;
    const Qt::Key deleteKey = keys ? Qt::Key_Delete : Qt::Key_unknown;
    AddToolButtons(bar, formActions,
                   {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
                    {"bbAdd", addHint, addIcon, TFuncFlag::Insert, [this] { bbAddClick(); }, &bbAdd, insertKey},
                    {"bbEdit", "Изменить", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
                    {"bbDel", deleteHint, "edit-delete", TFuncFlag::Delete, [this] { bbDelClick(); }, &bbDel,
                     deleteKey}});
}

void TRefListForm::endButtons(QToolBar* bar)
{
    fitButton(bar);
    closeButton(bar);
}

void TRefListForm::fitButton(QToolBar* bar)
{
    AddToolButtons(bar, formActions,
                   {{"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
                     [this] { BtnSetTabsClick(); }, &BtnSetTabs}});
}

// The same actions and handlers as beginButtons with refresh placed last; a window calls one or
// the other. The Insert and Delete keys are always bound here.
void TRefListForm::beginEditFirstButtons(QToolBar* bar, const char* addHint, const char* editHint,
                                         const char* deleteHint, const char* addIcon)
{
    AddToolButtons(bar, formActions,
                   {{"bbAdd", addHint, addIcon, TFuncFlag::Insert, [this] { bbAddClick(); }, &bbAdd,
                     Qt::Key_Insert},
                    {"bbEdit", editHint, "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
                    {"bbDel", deleteHint, "edit-delete", TFuncFlag::Delete, [this] { bbDelClick(); }, &bbDel,
                     Qt::Key_Delete},
                    {"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh}});
}

void TRefListForm::printButton(QToolBar* bar, report::Report* report, const QString& name)
{
    // Only the pointer is kept, so the report must live as long as the button can be clicked.
    printReport_ = report;
    printName_ = name;
    AddToolButtons(bar, formActions,
                   {{"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); },
                     &bbPrint}});
}

void TRefListForm::closeButton(QToolBar* bar, const char* name)
{
    AddToolButtons(bar, formActions, {{name, "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
}

// Call before finishCreate, which measures and restores the grids known by then. An empty section
// means that this grid's layout is neither restored nor kept.
void TRefListForm::addDetail(DataGrid* grid, dbkit::DataSet* rows, const QString& section)
{
    details_.append({grid, section});
    detailRows_ << rows;
}

// The name must be one formActions knows, because SetVisButtons uses the action found without
// testing it.
void TRefListForm::addRowAction(const char* name) { rowActions_ << name; }

// Comes after the buttons and details have been added: it looks up bbEdit and walks details_. It
// does not open the list.
void TRefListForm::finishCreate(bool bindEdit)
{
    if (bindEdit)
        formActions->bindActivation(RzDBGrid1, formActions->action("bbEdit"));
    // Button states depend on whether there are rows, so they are worked out again whenever the
    // rows are reset.
    connect(quExec, &dbkit::DataSet::reset, this, &TRefListForm::SetVisButtons);
    ApplyTheme(this);
    RzDBGrid1->measureTitles();
    for (const auto& [grid, section] : details_)
        grid->measureTitles();
    restoreLayouts();
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

void TRefListForm::restoreLayouts()
{
    if (!RestoreGrids)
        return;
    RestoreGridLayout(RzDBGrid1, look_.gridSection);
    for (const auto& [grid, section] : details_)
        if (!section.isEmpty())
            RestoreGridLayout(grid, section);
}

int TRefListForm::currentId() const
{
    // -1 means no row, because 0 passes as an id in this class: the handlers stop only below 0.
    return quExec->isOpen() && !quExec->eof() ? quExec->field(look_.key).toInt() : -1;
}

void TRefListForm::OpenList(int id)
{
    // Read before the close, since a closed list has no current row. An id of 7 asks for row 7; a
    // negative id with row 4 current keeps row 4; a negative id on an empty list leaves the
    // position as it opens.
    const int current = currentId();
    const QVariant keep = id >= 0 ? QVariant(id) : current >= 0 ? QVariant(current) : QVariant();
    for (dbkit::DataSet* rows : detailRows_)
        rows->close();
    quExec->close();
    // Committed only once the details and the list are closed, as they read in this transaction.
    if (trRead)
        trRead->commit();
    quExec->open();
    if (keep.isValid())
        quExec->locate(look_.key, keep);
    // The details follow the current row from here on.
    for (dbkit::DataSet* rows : detailRows_)
        if (!rows->isOpen())
            rows->open();
    SetVisButtons();
    listOpened();
}

void TRefListForm::SetVisButtons()
{
    formActions->apply();
    // Comes after apply(), which sets the buttons by rights; this then takes the rows into
    // account.
    EnableForRows(formActions, quExec);
    const bool rows = quExec->isOpen() && quExec->rowCount() > 0;
    for (const char* name : rowActions_)
        formActions->action(name)->setEnabled(rows);
}

void TRefListForm::FormActivate()
{
    RunActivation(this, [this] {
        SetVisButtons();
        if (restoreOnActivation_)
            restoreLayouts();
    });
}

void TRefListForm::bbRefreshClick()
{
    read([this] { OpenList(); });
}

void TRefListForm::bbAddClick()
{
    read([this] {
        // add() fills in the new row's id, and the list is read again standing on it. When it
        // returns false the list stays as it is.
        int id = 0;
        if (look_.add(id))
            OpenList(id);
    });
}

void TRefListForm::bbEditClick()
{
    const int id = currentId();
    if (id < 0)
        return;
    read([this, id] {
        if (look_.edit(id))
            OpenList(id);
    });
}

void TRefListForm::bbDelClick()
{
    const int id = currentId();
    const QAction* del = formActions->action("bbDel");
    // The button's state is tested here too, so a call that does not come through the button
    // cannot pass a disabled one.
    if (id < 0 || (del && !del->isEnabled()))
        return;
    if (deleteRow(id, quExec->field(look_.nameField).toString()))
        read([this] { OpenList(); });
}

// Goes through refusal, question, save and log in that order, and each step can end it with false.
// The caller reads the list again only on true.
bool TRefListForm::deleteRow(int id, const QString& name)
{
    const QString& failed = look_.deleteHeadline;
    if (look_.deleteRefusal) {
        QString why;
        // A check that fails counts like a refusal: without an answer nothing is deleted.
        if (!RunGuarded(this, [&] { why = look_.deleteRefusal(id); }, failed))
            return false;
        if (!why.isEmpty()) {
            ShowMessage(why, MessageKind::Warning);
            return false;
        }
    }
    const QString question = look_.deleteAsk ? look_.deleteAsk(name) : look_.deleteQuestion + " " + Quoted(name) + "?";
    if (!AskDelete(this, question, id, look_.deleteEffects, failed))
        return false;
    // Kept apart from `done`: when deleteConfirm says no, the lambda ends without an error and
    // RunSave succeeds although nothing was removed.
    bool confirmed = true;
    const bool done = RunSave(
        this,
        [&] {
            confirmed = !look_.deleteConfirm || look_.deleteConfirm(id);
            if (confirmed)
                look_.remove(id);
        },
        failed);
    if (!done || !confirmed)
        return false;
    // Logged only once the row is really gone, under the name read before the deletion.
    AddOperLog(olDeleted, look_.deleteLog(id, name), WorkstationName);
    return true;
}

void TRefListForm::read(const std::function<void()>& work)
{
    // Without a headline of its own a failed read goes to the program's
    // handler, as the window's other failures do.
    if (look_.readHeadline.isEmpty())
        work();
    else
        RunGuarded(this, work, look_.readHeadline);
}

void TRefListForm::BtnSetTabsClick()
{
    RzDBGrid1->fitColumns();
    for (const auto& [grid, section] : details_)
        grid->fitColumns();
}

void TRefListForm::bbPrintClick()
{
    if (!printReport_)
        return;
    TfmPreview* preview = EnsurePreviewForm();
    // The preview's dataset is bound to this list only while the report is shown; unbinding keeps
    // the preview from holding on to quExec after this window is freed.
    preview->frxDBDataset1.bindDataSet(quExec);
    ShowReportStandalone(*printReport_, printName_);
    preview->frxDBDataset1.unbind();
}

void TRefListForm::bbCloseClick() { CloseMdiChild(this); }

void TRefListForm::closeEvent(QCloseEvent* e)
{
    // The same order as in OpenList: details, list, then the transaction they read in.
    for (dbkit::DataSet* rows : detailRows_)
        rows->close();
    quExec->close();
    // Tested because the window may close without its transaction running, for example when the
    // list was never opened.
    if (trRead && trRead->isActive())
        trRead->commit();
    KeepGridLayout(RzDBGrid1, look_.gridSection);
    for (const auto& [grid, section] : details_)
        if (!section.isEmpty())
            KeepGridLayout(grid, section);
    QWidget::closeEvent(e);
}
