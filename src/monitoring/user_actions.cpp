/*
 * Lists programmed reactions in an MDI window: the upper grid shows what sets each one off, the
 * lower grid the commands it sends. ShowUserActForm keeps one window in fmUserAct and has
 * OpenLists read both lists, the reactions before the actions that depend on the current one.
 * Adding and editing go through dialogs, deleting through DeleteUserAction, and a successful
 * change ends in OpenLists again, which also ends the old read transaction. Edit and delete are
 * enabled only while there is a reaction to work on.
 */
#include "user_actions.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "MessageBox.h"
#include "Query.h"
#include "Transaction.h"
#include "ed_useract.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "operlog.h"
#include "registry.h"
#include "session.h"
#include "theme.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmUserAct* fmUserAct = nullptr;

namespace {

const QString UpperSection = QStringLiteral("gr_usacts");
const QString LowerSection = QStringLiteral("gr_usactd");

} // namespace

// Child rows go first, so that no action is left, even for a moment, without its reaction. Both
// deletes share one transaction and nothing is kept unless commit() is reached.
void DeleteUserAction(int actionId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = dbkit::Params({{"action_id", actionId}});
    dbkit::execSql(DM->IBDB, DM->trWrite, "delete from user_actions_dest where action_id=:action_id", p);
    // Only this delete's row count is checked; the one above may rightly remove nothing, when a
    // reaction has no actions.
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from user_actions where action_id=:action_id", p));
    guard.commit();
}

TfmUserAct::TfmUserAct(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmUserAct");
    setWindowTitle("Программируемые реакции");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    formActions = new TFormActions(this, "fmUserAct");
    AddToolButtons(bar, formActions,
                   {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
                    {"bbAdd", "Добавить", "document-new", TFuncFlag::Insert, [this] { bbAddClick(); }, &bbAdd,
                     Qt::Key_Insert},
                    {"bbEdit", "Изменить", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
                    {"bbDelToken", "Удалить", "edit-delete", TFuncFlag::Delete, [this] { bbDelTokenClick(); },
                     &bbDelToken, Qt::Key_Delete},
                    {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
                     [this] { BtnSetTabsClick(); }, &BtnSetTabs},
                    {"bbClose", "Закрыть", "window-close", {}, [this] { CloseMdiChild(this); }, &bbClose}});
    lay->addWidget(bar);

    // The lists read in a transaction of their own so that the editors'
    // writes never wait for them.
    trRead = std::make_unique<dbkit::Transaction>(DM->IBDB, dbkit::Transaction::ReadCommittedRead);
    quZone = new dbkit::DataSet(DM->IBDB, *trRead, this);
    // The channel is a device when the controller's state_id is 2 and a reader otherwise; both are
    // left joined, so an unknown channel leaves the name empty instead of hiding the reaction.
    // Controller, event and token are inner joined and must exist for the row to show. The sort
    // goes by position and a.* comes first, so a change to the columns of user_actions can change
    // the order.
    quZone->setSelectSql(
        "select a.*, c.ctrl_name, case when(c.state_id=2) then d.dev_name else r.description end description, e.name, "
        "t.token_code_number from user_actions a join controllers c on a.sender_ctrl_id=c.ctrl_id left join readers r "
        "on a.sender_ctrl_id=r.ctrl_id and a.sender_rcn=r.reader_code_number left join devices d on "
        "a.sender_ctrl_id=d.ctrl_id and a.sender_rcn=d.dev_code_number join event_codes e on "
        "a.sender_event_id=e.event_code join tokens t on a.sender_token_id=t.token_id order by 5, 2");
    quDest = new dbkit::DataSet(DM->IBDB, *trRead, this);
    quDest->setSelectSql(
        "select a.*, c.ctrl_name, case when(c.state_id=2) then d.dev_name else r.description end description, "
        "com.command_name from user_actions_dest a join controllers c on a.dest_ctrl_id=c.ctrl_id left join readers r "
        "on a.dest_ctrl_id=r.ctrl_id and a.dest_rcn=r.reader_code_number left join devices d on "
        "a.dest_ctrl_id=d.ctrl_id and a.dest_rcn=d.dev_code_number join commands com on "
        "a.dest_command_id=com.command_num where a.action_id=:mas_action_id order by action_num");
    // Supplies :mas_action_id from the current reaction, so moving in the upper list changes what
    // the lower one shows.
    quDest->setMaster(quZone);

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* upper = new QWidget(split);
    auto* upperLay = new QVBoxLayout(upper);
    upperLay->setContentsMargins(0, 0, 0, 0);
    upperLay->addWidget(new QLabel("Список", upper));
    RzDBGrid1 = MakeListGrid(upper, "RzDBGrid1");
    RzDBGrid1->setColumns({{"action_name", "Наименование", 200},
                           {"ctrl_name", "Контроллер", 160},
                           {"description", "Канал", 140},
                           {"name", "Событие", 160},
                           {"token_code_number", "Код жетона", 140}});
    RzDBGrid1->setDataSet(quZone);
    upperLay->addWidget(RzDBGrid1, 1);
    auto* lower = new QWidget(split);
    auto* lowerLay = new QVBoxLayout(lower);
    lowerLay->setContentsMargins(0, 0, 0, 0);
    lowerLay->addWidget(new QLabel("Описание", lower));
    RzDBGrid2 = MakeListGrid(lower, "RzDBGrid2");
    RzDBGrid2->setColumns({{"action_num", "Номер", 60},
                           {"command_name", "Команда", 220},
                           {"ctrl_name", "Контроллер", 160},
                           {"description", "Канал", 140}});
    RzDBGrid2->setDataSet(quDest);
    lowerLay->addWidget(RzDBGrid2, 1);
    split->addWidget(upper);
    split->addWidget(lower);
    // Extra height is shared 3 to 2: of 100 added pixels the upper list takes about 60 and the
    // lower about 40.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    lay->addWidget(split, 1);
    formActions->bindActivation(RzDBGrid1, formActions->action("bbEdit"));
    connect(quZone, &dbkit::DataSet::reset, this, &TfmUserAct::UpdateButtons);

    resize(860, 560);
    ApplyTheme(this);
    RzDBGrid1->measureTitles();
    RzDBGrid2->measureTitles();
    if (RestoreGrids) {
        RestoreGridLayout(RzDBGrid1, UpperSection);
        RestoreGridLayout(RzDBGrid2, LowerSection);
    }
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

TfmUserAct::~TfmUserAct()
{
    // WA_DeleteOnClose frees the window on closing, so the global has to be cleared for
    // ShowUserActForm to build a new one; the test leaves it alone when it points to another
    // window.
    if (fmUserAct == this)
        fmUserAct = nullptr;
}

void TfmUserAct::OpenLists(const QVariant& keepId)
{
    // The current id has to be taken before the lists close. A caller that has just added or
    // edited a reaction passes its id instead.
    const QVariant keep = keepId.isValid() ? keepId : quZone->currentValue("action_id");
    // The dependent list closes before its master and opens after it; the transaction is committed
    // in between, while neither list is using it.
    quDest->close();
    quZone->close();
    if (trRead->isActive())
        trRead->commit();
    quZone->open();
    // The actions follow the current reaction from here on.
    quDest->open();
    if (keep.isValid())
        quZone->locate("action_id", keep);
    UpdateButtons();
}

void TfmUserAct::SetVisButtons()
{
    // apply() comes first so that the row test in UpdateButtons has the last word on edit and
    // delete.
    formActions->apply();
    UpdateButtons();
}

void TfmUserAct::UpdateButtons()
{
    // Edit and delete need a reaction to act on.
    const bool any = quZone->isOpen() && quZone->rowCount() > 0;
    formActions->action("bbEdit")->setEnabled(any);
    formActions->action("bbDelToken")->setEnabled(any);
}

void TfmUserAct::FormActivate()
{
    try {
        SetVisButtons();
    } catch (const dbkit::DbError& err) {
        AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
    }
}

void TfmUserAct::bbRefreshClick()
{
    try {
        OpenLists();
    } catch (const dbkit::DbError& e) {
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        ShowMessage("Не удается прочитать список реакций.\n\n" + DbErrorText(e), MessageKind::Error);
    }
}

void TfmUserAct::bbAddClick()
{
    try {
        int id = 0;
        // A true result reloads the lists and moves to id, so that the new reaction becomes
        // current; otherwise they stay as they are.
        if (ShowNewUserActForm(id))
            OpenLists(id);
    } catch (const dbkit::DbError& e) {
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        ShowMessage(DbErrorText(e), MessageKind::Error);
    }
}

void TfmUserAct::bbEditClick()
{
    if (!quZone->isOpen() || quZone->eof())
        return;
    const int id = quZone->field("action_id").toInt();
    try {
        if (ShowEdUserActForm(id))
            OpenLists(id);
    } catch (const dbkit::DbError& e) {
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        ShowMessage(DbErrorText(e), MessageKind::Error);
    }
}

void TfmUserAct::bbDelTokenClick()
{
    if (!quZone->isOpen() || quZone->eof())
        return;
    const int id = quZone->field("action_id").toInt();
    const QString name = quZone->field("action_name").toString();
    if (!AskYesNo("Удалить программируемую реакцию " + Quoted(name) + "?"))
        return;
    // The log entry and the reload wait for a successful delete. id and name were copied above
    // because the reload drops the row they came from; OpenLists still looks for that id and finds
    // no match.
    if (!RunSave(this, [id] { DeleteUserAction(id); }, "Реакция не удалена."))
        return;
    AddOperLog(olAction, "Удаление прогр. реакции " + Quoted(name), WorkstationName);
    bbRefreshClick();
}

void TfmUserAct::BtnSetTabsClick() { RzDBGrid1->fitColumns(); }

void TfmUserAct::closeEvent(QCloseEvent* e)
{
    KeepGridLayout(RzDBGrid1, UpperSection);
    KeepGridLayout(RzDBGrid2, LowerSection);
    // The lists close while trRead still exists: as a member it is destroyed before the datasets,
    // which are child objects freed by the base class.
    quDest->close();
    quZone->close();
    QWidget::closeEvent(e);
}

void ShowUserActForm()
{
    if (!fmUserAct)
        fmUserAct = new TfmUserAct;
    // An open window is read again and keeps its current row. If the read fails the window is
    // still shown, and its refresh button can try again.
    try {
        fmUserAct->OpenLists();
    } catch (const dbkit::DbError& e) {
        AddOperLog(olError, "fmUserAct " + e.message(), WorkstationName);
        ShowMessage("Не удается прочитать список реакций.\n\n" + DbErrorText(e), MessageKind::Error);
    }
    ShowAsMdiChild(fmUserAct);
}
