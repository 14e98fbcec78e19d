/*
 * Edits a programmable reaction: a trigger made of controller, channel, event and token, plus the
 * numbered list of actions it starts. PrepareNew or LoadAction fills the form and opens the
 * actions in a cached data set, where adding, editing and deleting stay in memory. bbOKClick
 * validates everything, looks for another reaction with the same trigger, then writes the reaction
 * and its whole action list in one transaction. The snapshots taken on loading let that save
 * detect changes made elsewhere. The two Show functions run the dialog and return whether it was
 * saved.
 */
#include "ed_useract.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "MessageBox.h"
#include "ModalRunner.h"
#include "Query.h"
#include "Transaction.h"
#include "ed_useract_det.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "editorkit.h"
#include "fieldlimits.h"
#include "globalex.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "lookups.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"
#include "tokencodes.h"
#include "TokenField.h"
#include "tokenrowsdata.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

TfmEdUserAct* fmEdUserAct = nullptr;

namespace {

// Readers is left joined so that an action whose channel matches no reader still loads. The
// command name, controller name and state_id come from the joined tables for the grid and the
// action dialog; saving does not write them.
const QString DestSelect = QStringLiteral(
    "select a.action_id,a.ACTION_NUM,  a.DEST_COMMAND_ID, a.DEST_CTRL_ID,  a.DEST_RCN, a.DEST_BODY, r.description, "
    "t.command_name, a.oper_id, c.ctrl_name, c.state_id from user_actions_dest a left join readers r on "
    "a.dest_ctrl_id=r.ctrl_id and a.dest_rcn=r.reader_code_number join commands t on "
    "a.dest_command_id=t.command_num join controllers c on a.DEST_CTRL_ID=c.ctrl_id  where action_id=:action_id  "
    "order by action_num");
const QString DestInsert = QStringLiteral(
    "insert into user_actions_dest (action_id,   action_num,  dest_command_id, dest_ctrl_id,  dest_rcn,  dest_body,    "
    "date_record, oper_id) values (:action_id,   :action_num,    :dest_command_id, :dest_ctrl_id,  :dest_rcn,  "
    ":dest_body,   current_timestamp, :oper_id)");

// What the editor writes back of a reaction's row. Every save stamps it, so
// the stamp shows a save made elsewhere that changed only the actions, which
// are written whole with it.
const dbkit::RowColumns UserActionRow("user_actions", "action_id",
                                      {"action_name", "sender_ctrl_id", "sender_rcn", "sender_event_id",
                                       "sender_token_id", "turned_on"},
                                      {"date_record"});
// Its actions, read with it and written whole with it: the list as read is
// checked too, since not every writer of an action stamps the reaction.
const dbkit::DetailColumns UserActionDests("user_actions_dest", "action_id", "action_num",
                                           {"dest_command_id", "dest_ctrl_id", "dest_rcn", "dest_body"});

} // namespace

// Returns the first number that occurs again later, or 0 when none does: for 3, 1, 3 the search
// from index 1 finds index 2 and returns 3. A match can never be at index 0, so testing for more
// than 0 is enough. As 0 means no repeat, action numbers are expected to be non-zero.
int RepeatedNum(const QList<int>& nums)
{
    for (int i = 0; i < nums.size(); ++i)
        if (nums.indexOf(nums[i], i + 1) > 0)
            return nums[i];
    return 0;
}

// On an empty table max is null, which reads as 0, so the first id is 1. The id is not reserved:
// it is provisional, and bbOKClick works it out again in the write transaction.
int NextUserActionId()
{
    return dbkit::selectValue(DM->IBDB, DM->trRead, "select max(action_id) from user_actions").toInt() + 1;
}

// Returns the id of another reaction with exactly the same controller, channel, event and token,
// or 0. A new reaction passes actionId 0, which excludes none of the ids handed out here, as they
// start at 1. The name may be null, and is left untouched when nothing is found.
int SameTriggerAction(const TUserActTrigger& t, QString* name)
{
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select action_id, action_name from user_actions where sender_ctrl_id=:ctrl_id and "
             "sender_rcn=:rcn and sender_event_id=:event_id and sender_token_id=:token_id and "
             "action_id<>:action_id");
    q.setParam("ctrl_id", t.ctrlId);
    q.setParam("rcn", t.rcn);
    q.setParam("event_id", t.eventId);
    q.setParam("token_id", t.tokenId);
    q.setParam("action_id", t.actionId);
    q.open();
    if (q.eof())
        return 0;
    if (name)
        *name = q.value("action_name").toString();
    return q.value("action_id").toInt();
}

TfmEdUserAct::TfmEdUserAct(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdUserAct");
    setWindowTitle("Программируемые действия");
    auto* lay = new QVBoxLayout(this);

    auto* nameBox = new QGroupBox("Описание программируемой реакции", this);
    auto* nameLay = new QVBoxLayout(nameBox);
    edName = new QLineEdit(nameBox);
    edName->setObjectName("edName");
    LimitToColumn(edName, "user_actions", "action_name");
    nameLay->addWidget(edName);
    lay->addWidget(nameBox);

    auto* trigBox = new QGroupBox("При возникновении в системе сочетания следующих факторов", this);
    auto* form = new QFormLayout(trigBox);
    cbCtrlS = new TComboValues(trigBox);
    cbCtrlS->setObjectName("cbCtrlS");
    form->addRow("Контроллер", cbCtrlS);
    cbReadersS = new TComboValues(trigBox);
    cbReadersS->setObjectName("cbReadersS");
    form->addRow("считыватель", cbReadersS);
    cbEvents = new TComboValues(trigBox);
    cbEvents->setObjectName("cbEvents");
    form->addRow("Событие", cbEvents);
    edToken = new QLineEdit(trigBox);
    edToken->setObjectName("edToken");
    LimitToColumn(edToken, "tokens", "token_code_number");
    TokenCodeInput(edToken);
    form->addRow("жетон-источник события", edToken);
    chbOn = new QCheckBox("Активно", trigBox);
    chbOn->setObjectName("chbOn");
    chbOn->setChecked(true);
    form->addRow(chbOn);
    lay->addWidget(trigBox);
    // The channels follow the controller as soon as it is chosen.
    ConnectGuarded(cbCtrlS, &QComboBox::activated, this, &TfmEdUserAct::cbCtrlSExit);

    auto* destBox = new QGroupBox("выполнить следующие действия:", this);
    auto* destLay = new QVBoxLayout(destBox);
    auto* bar = new QToolBar(destBox);
    // The three only change the list held here; the reaction's save is
    // what writes, and the list window guards who may start it.
    formActions = new TFormActions(this, "fmUserAct");
    AddToolButtons(bar, formActions,
                   {{"bbAdd", "Добавить действие", "list-add", {}, [this] { bbAddClick(); }, &bbAdd, Qt::Key_Insert},
                    {"bbEdit", "Изменить действие", "document-edit", {}, [this] { bbEditClick(); }, &bbEdit},
                    {"bbDel", "Удалить действие", "list-remove", {}, [this] { bbDelClick(); }, &bbDel,
                     Qt::Key_Delete}});
    destLay->addWidget(bar);
    quDest = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quDest->setSelectSql(DestSelect);
    // Edits to the list stay in memory until bbOKClick writes the rows with its own statements, so
    // cancelling the dialog leaves the table as it was.
    quDest->setCachedUpdates(true);
    RzDBGrid2 = new DataGrid(destBox);
    RzDBGrid2->setObjectName("RzDBGrid2");
    RzDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    RzDBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RzDBGrid2->setColumns(
        {{"action_num", "Номер", 60}, {"command_name", "Команда", 220}, {"ctrl_name", "Контроллер", 200}});
    RzDBGrid2->setDataSet(quDest);
    formActions->bindActivation(RzDBGrid2, formActions->action("bbEdit"));
    destLay->addWidget(RzDBGrid2, 1);
    lay->addWidget(destBox, 1);

    lay->addLayout(SaveCancelButtons(this, &bbOK, &bbCancel, [this] { bbOKClick(); }));
    bbOK->setObjectName("bbOK");
    bbCancel->setObjectName("bbCancel");
    // Cancel must go through bbCancelClick alone, which clears Saved before rejecting.
    disconnect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bbCancel, &QPushButton::clicked, this, &TfmEdUserAct::bbCancelClick);
    resize(560, 520);
    ApplyTheme(this);
}

TfmEdUserAct::~TfmEdUserAct()
{
    if (fmEdUserAct == this)
        fmEdUserAct = nullptr;
}

void TfmEdUserAct::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edName->setFocus();
}

// Closed first so that the new id takes effect when the query opens again; any unsaved edits to
// the list belong to the old opening.
void TfmEdUserAct::OpenDest(int id)
{
    quDest->close();
    quDest->setParam("action_id", id);
    quDest->open();
    quDest->first();
}

// Both snapshots are emptied because a new reaction has no stored row to compare with. The blank
// controller entry is added first, so index 0 shows it and makes the user choose.
void TfmEdUserAct::PrepareNew()
{
    IsNew = true;
    LoadedRow = {};
    LoadedDest = {};
    cbCtrlS->clearValues();
    cbCtrlS->addValue("", "-1");
    FillUserActCtrlCombo(cbCtrlS, false);
    cbCtrlS->setCurrentIndex(0);
    FillEventCodeCombo(cbEvents, ' ');
    ActionId = NextUserActionId();
    // Id 0 belongs to no reaction numbered here, so this opens an empty list that bbAddClick can
    // append to.
    OpenDest(0);
}

// Fills the form for an existing reaction, and runs again as the reload step of a save. The order
// matters: the combos need their entries before a value can be selected in them, and the channel
// list depends on the controller.
void TfmEdUserAct::LoadAction(int id)
{
    IsNew = false;
    ActionId = id;
    LoadedRow = {};
    dbkit::Query q(DM->IBDB, DM->trRead);
    // The joins are inner, so the reaction is found only while its controller, event and token
    // rows exist. One saved without a token holds sender_token_id 0 and needs a tokens row with
    // that id to load.
    q.setSql("select a.*, c.ctrl_name, e.name event_name, t.token_code_number from user_actions a  join controllers c "
             "on a.sender_ctrl_id=c.ctrl_id join event_codes e on a.sender_event_id=e.event_code  join tokens t on "
             "a.sender_token_id=t.token_id where action_id=:action_id");
    q.setParam("action_id", id);
    q.open();
    cbCtrlS->clearValues();
    cbCtrlS->addValue("", "-1");
    FillUserActCtrlCombo(cbCtrlS, false);
    FillEventCodeCombo(cbEvents, ' ');
    if (!q.eof()) {
        LoadedRow = UserActionRow.taken(id, q);
        edName->setText(q.value("action_name").toString());
        const int ctrlId = q.value("sender_ctrl_id").toInt();
        // A combo value packs the controller's kind and id together, while the row stores only the
        // id, so the entry is found by unpacking each value.
        for (int i = 0; i < cbCtrlS->count(); ++i) {
            int kind = 0, cid = 0;
            if (SplitCtrlValue(cbCtrlS->value(i), &kind, &cid) && cid == ctrlId) {
                cbCtrlS->setCurrentIndex(i);
                break;
            }
        }
        // Selecting an entry from code does not emit activated, so the channels have to be filled
        // here, before the stored one is selected.
        cbCtrlSExit();
        cbReadersS->selectValue(QString::number(q.value("sender_rcn").toInt()));
        cbEvents->selectValue(QString::number(q.value("sender_event_id").toInt()));
        edToken->setText(q.value("token_code_number").toString().trimmed());
        chbOn->setChecked(q.value("turned_on").toString().trimmed() == "Y");
    }
    q.close();
    OpenDest(id);
    // Taken straight after opening, while the list still equals the table; later the user's own
    // edits would be mixed in.
    LoadedDest = UserActionDests.taken(id, *quDest);
}

// Rebuilds the channel list for the chosen controller. When the choice does not unpack into a kind
// and an id, the list is emptied, and bbOKClick then refuses the save.
void TfmEdUserAct::cbCtrlSExit()
{
    int kind = 0, ctrlId = 0;
    if (!SplitCtrlValue(cbCtrlS->currentValue(), &kind, &ctrlId)) {
        cbReadersS->clearValues();
        return;
    }
    FillUserActChannelCombo(cbReadersS, kind, ctrlId);
}

// Copies an action into a row, including the names the grid shows, since the cached row does not
// run the joins again. It leaves action_id and oper_id alone, so an edited action keeps the
// operator who added it.
void TfmEdUserAct::putAct(int row, const TUserAct& act)
{
    quDest->setValue(row, "action_num", act.num);
    quDest->setValue(row, "dest_command_id", act.commandCode);
    quDest->setValue(row, "dest_ctrl_id", act.ctrlId);
    quDest->setValue(row, "dest_rcn", int(act.channel));
    quDest->setValue(row, "dest_body", act.body);
    quDest->setValue(row, "command_name", act.commandName);
    quDest->setValue(row, "ctrl_name", act.ctrlName);
    quDest->setValue(row, "state_id", act.kind);
}

QList<int> TfmEdUserAct::actionNums() const
{
    QList<int> nums;
    for (int row = 0; row < quDest->rowCount(); ++row)
        nums << quDest->value(row, "action_num").toInt();
    return nums;
}

// The row is appended only after the dialog is confirmed, so cancelling leaves no blank action
// behind. The dialog is given the numbers already in use.
void TfmEdUserAct::bbAddClick()
{
    TUserAct act;
    if (!ShowNewUserActDetForm(act, actionNums()))
        return;
    const int row = quDest->appendRow();
    // For a new reaction this id is still provisional; the save writes every action under the
    // final id instead of this one.
    quDest->setValue(row, "action_id", ActionId);
    quDest->setValue(row, "oper_id", CurOperId);
    putAct(row, act);
    quDest->setCurrentRow(row);
}

void TfmEdUserAct::bbEditClick()
{
    if (quDest->eof())
        return;
    // Remembered before the dialog opens, so the result goes back to the row it was read from.
    const int row = quDest->currentRow();
    TUserAct act;
    act.num = quDest->field("action_num").toInt();
    act.ctrlId = quDest->field("dest_ctrl_id").toInt();
    act.commandCode = quDest->field("dest_command_id").toInt();
    // A channel is held in eight bits, 0 to 255; a larger stored number would keep only its low
    // byte, so 300 would become 44.
    act.channel = quint8(quDest->field("dest_rcn").toInt());
    act.kind = quDest->field("state_id").toInt();
    act.body = quDest->field("dest_body").toString().trimmed();
    act.ctrlName = quDest->field("ctrl_name").toString();
    act.commandName = quDest->field("command_name").toString();
    // This dialog is not told the numbers of the other actions, so an edit can create a repeat;
    // bbOKClick catches it before writing.
    if (!ShowEdUserActDetForm(act))
        return;
    putAct(row, act);
}

void TfmEdUserAct::bbDelClick()
{
    if (quDest->eof())
        return;
    quDest->deleteRow(quDest->currentRow());
}

// Runs the checks that need no database first, then resolves the token and compares triggers, and
// only then opens the write transaction. A failed check shows its message and returns with the
// dialog and the list intact, so the user can correct it and try again.
void TfmEdUserAct::bbOKClick()
{
    if (quDest->rowCount() == 0) {
        ShowMessage("Не указано ни одного действия!");
        return;
    }
    // Numbers may meet while two actions trade them; what is saved holds
    // each once, or the table's key would refuse it in the server's words.
    if (const int num = RepeatedNum(actionNums()); num != 0) {
        ShowMessage(QString("Номер действия %1 повторяется!").arg(num));
        RzDBGrid2->setFocus();
        return;
    }
    TUserActTrigger t;
    // A new reaction must not use its provisional id here: another workstation may have saved that
    // id meanwhile, and the search for the same trigger would then skip it.
    t.actionId = IsNew ? 0 : ActionId;
    t.name = edName->text();
    int kind = 0;
    // An empty choice used to become controller 1 and event -1; a reaction
    // must name where it is triggered.
    if (!SplitCtrlValue(cbCtrlS->currentValue(), &kind, &t.ctrlId)) {
        ShowMessage("Не выбран контроллер!");
        cbCtrlS->setFocus();
        return;
    }
    if (cbReadersS->currentIndex() < 0) {
        // For a controller of kind 2 the channel is a loop; for the others it is a reader. The
        // kind comes from the unpacked controller choice above.
        ShowMessage(kind == 2 ? "Не выбран шлейф!" : "Не выбран считыватель!");
        cbReadersS->setFocus();
        return;
    }
    t.rcn = cbReadersS->currentValue().toInt();
    t.eventId = cbEvents->currentId();
    // The list's blank entry can carry the value -1, so having an entry selected is not enough.
    if (cbEvents->currentIndex() < 0 || cbEvents->currentValue() == "-1") {
        ShowMessage("Не выбрано событие!");
        cbEvents->setFocus();
        return;
    }
    // An empty field is allowed and is saved as token id 0, while text that does not convert to a
    // code is refused. The two cases are told apart by testing the typed text first.
    const QString typed = edToken->text().trimmed();
    QString code;
    if (!typed.isEmpty()) {
        code = TokenCodeFromInput(typed);
        if (code.isEmpty()) {
            ShowMessage("Неверный код жетона!");
            edToken->setFocus();
            return;
        }
    }
    t.turnedOn = chbOn->isChecked();

    int otherId = 0;
    QString other;
    // The token has to be resolved before the comparison because its id is part of the trigger. A
    // code not known yet may be added at this point, even if the save is then refused.
    if (!RunSave(this, [&] {
            t.tokenId = code.isEmpty() ? 0 : FindOrAddToken(code);
            otherId = SameTriggerAction(t, &other);
        }))
        return;
    // Saving over another reaction's trigger would take that reaction's
    // place and leave its actions to nobody: say which one it is.
    if (otherId != 0) {
        ShowMessage("Это сочетание факторов уже задано в реакции " + Quoted(other) + ".");
        cbCtrlS->setFocus();
        return;
    }

    // Both snapshots are checked before anything is written, so a change elsewhere to the reaction
    // or to its actions stops the save. An exception leaves the block before the commit.
    bool ok = RunRowSave(this, [&] {
        dbkit::TransactionGuard guard(DM->trWrite);
        LoadedRow.verify(DM->IBDB, DM->trWrite);
        LoadedDest.verify(DM->IBDB, DM->trWrite);
        int id = ActionId;
        // Another workstation may have taken the id seen when the editor
        // opened; a new reaction takes the next free one now.
        if (IsNew)
            id = std::max(id, dbkit::selectValue(DM->IBDB, DM->trWrite, "select max(action_id) from user_actions")
                                      .toInt() +
                                  1);
        const dbkit::Params values({{"action_id", id},
                                    {"action_name", t.name},
                                    {"sender_ctrl_id", t.ctrlId},
                                    {"sender_rcn", t.rcn},
                                    {"sender_event_id", t.eventId},
                                    {"sender_token_id", t.tokenId},
                                    {"oper_id", CurOperId},
                                    {"turned_on", t.turnedOn ? "Y" : "N"}});
        if (IsNew) {
            dbkit::execSql(DM->IBDB, DM->trWrite,
                           "insert into user_actions (action_id, action_name,  sender_ctrl_id, sender_rcn, "
                           "sender_event_id, sender_token_id, date_record, oper_id, turned_on)  values (:action_id, "
                           ":action_name, :sender_ctrl_id, :sender_rcn, :sender_event_id, :sender_token_id, "
                           "current_timestamp, :oper_id, :turned_on)",
                           values);
        } else {
            // Stamps the time and the operator on every save, even when only the actions changed,
            // so that other open editors notice it.
            ExpectRowsAffected(UserActionRow.update(DM->IBDB, DM->trWrite, id, values,
                                                    "date_record=current_timestamp, oper_id=:oper_id"));
        }
        // The actions are written whole: renumbering two of them must not
        // trip over the number the other still holds.
        dbkit::execSql(DM->IBDB, DM->trWrite, "delete from user_actions_dest where action_id=:action_id",
                       dbkit::Params({{"action_id", id}}));
        // Each action goes in under the final id, not the action_id held in its row, which may be
        // out of date for a new reaction. The operator is taken from the row, so untouched actions
        // keep theirs.
        for (int row = 0; row < quDest->rowCount(); ++row)
            dbkit::execSql(DM->IBDB, DM->trWrite, DestInsert,
                           dbkit::Params({{"action_id", id},
                                        {"action_num", quDest->value(row, "action_num")},
                                        {"dest_command_id", quDest->value(row, "dest_command_id")},
                                        {"dest_ctrl_id", quDest->value(row, "dest_ctrl_id")},
                                        {"dest_rcn", quDest->value(row, "dest_rcn")},
                                        {"dest_body", quDest->value(row, "dest_body").toString().trimmed()},
                                        {"oper_id", quDest->value(row, "oper_id")}}));
        guard.commit();
        // Set only after the commit: a failed attempt keeps the old id for the retry, and a
        // successful one gives the caller the id really stored.
        ActionId = id;
    }, SaveFailedHeadline, [this] { LoadAction(ActionId); });
    if (!ok)
        return;
    // Logging and closing the list come only after success; until then the cached rows are needed
    // for another try.
    AddOperLog(olAction, "Сохранение прогр. реакции " + Quoted(t.name), WorkstationName);
    quDest->commitUpdates();
    quDest->close();
    Saved = true;
    accept();
}

void TfmEdUserAct::bbCancelClick()
{
    Saved = false;
    reject();
}

// The id is handed back even when the user cancels, and then it is just the provisional one; use
// it only when the result is true.
bool ShowNewUserActForm(int& actionId)
{
    std::unique_ptr<TfmEdUserAct> f(fmEdUserAct = new TfmEdUserAct);
    f->PrepareNew();
    RunModal(f.get());
    actionId = f->ActionId;
    return f->Saved;
}

// LoadAction must run before the dialog opens, since it sets ActionId and the snapshots that the
// save relies on.
bool ShowEdUserActForm(int actionId)
{
    std::unique_ptr<TfmEdUserAct> f(fmEdUserAct = new TfmEdUserAct);
    f->LoadAction(actionId);
    RunModal(f.get());
    return f->Saved;
}
