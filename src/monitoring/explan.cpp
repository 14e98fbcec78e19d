/*
 * Lets the operator schedule a command for an access point, to run once or repeatedly. The dialog
 * lists the readers within the operator's scope and enables the actions that the focused reader's
 * controller can carry out. On saving, bbSaveClick turns the panel into an action, a first run and
 * a TPlanRepeat, checks the scope again and calls QueuePlanCommands, which expands the action into
 * one or more plan rows inside the caller's write transaction. ShowExPlanDialog runs it modally
 * and reports through Added whether anything was queued.
 */
#include "explan.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "FormState.h"
#include "Icons.h"
#include "MessageBox.h"
#include "ModalRunner.h"
#include "Query.h"
#include "TimeEdit.h"
#include "commandqueue.h"
#include "fmDM.h"
#include "formactions.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmExPlan* fmExPlan = nullptr;

// Each plan action has its own counterpart. The return after the switch is only a fallback, so a
// new TPlanAction needs a case here, or it would be treated as opening the lock.
TUpravaAction PlanUpravaAction(TPlanAction action)
{
    switch (action) {
    case TPlanAction::Open: return TUpravaAction::Open;
    case TPlanAction::Free: return TUpravaAction::Free;
    case TPlanAction::UnFree: return TUpravaAction::UnFree;
    case TPlanAction::Ohr: return TUpravaAction::Ohr;
    case TPlanAction::UnOhr: return TUpravaAction::UnOhr;
    }
    return TUpravaAction::Open;
}

// The interval is in minutes: a day is 24 * 60 = 1440 and a week 7 * 1440 = 10080. Only Every
// looks at the number and its unit, so 3 gives 180 with hours and 3 without. Without repetition
// the flag is N and the interval 0.
TPlanRepeat PlanRepeat(bool repeat, TPlanPeriod period, int every, bool hours)
{
    if (!repeat)
        return {"N", 0};
    switch (period) {
    case TPlanPeriod::Day: return {"Y", 1440};
    case TPlanPeriod::Week: return {"Y", 10080};
    case TPlanPeriod::Every: break;
    }
    return {"Y", hours ? every * 60.0 : double(every)};
}

// Serves both the dialog's list and the check at saving. With oneReader the statement takes a
// reader_id parameter and has no order, as bbSaveClick wraps it in a count. Sharing one text keeps
// the rule for what is listed and the rule for what may be saved the same.
QString PlanReadersSql(const QString& levelReader, int profId, bool oneReader)
{
    // A deferred command is meant for later: a controller that is down now
    // is listed all the same. The operator schedules only on the hardware he
    // may control now.
    QString sql = "select ct.ctrl_id, ct.ctrl_name, ct.state_id, r.reader_id, r.description, r.reader_code_number "
                  " from (clients c join controllers ct on c.client_id=ct.client_id) "
                  " join readers r on ct.ctrl_id=r.ctrl_id "
                  " where ct.ctrl_id>0 and r.invisible='N'";
    const QString scope = ScopeCondition(TScopeList::Controllers, levelReader, profId, "ct");
    if (!scope.isEmpty())
        sql += " and " + scope;
    if (oneReader)
        return sql + " and r.reader_id=:reader_id";
    // The sort goes by position, controller name and then reader_id, so a change to the select
    // list must keep these places.
    return sql + " order by 2,4";
}

// For controllers of kind 2, arming and disarming are sent loop by loop; PlanCommands and
// QueuePlanCommands both ask here, so that the loops are read exactly when they are needed.
bool PlanActionByLoops(TPlanAction action, int ctrlKind)
{
    return ctrlKind == 2 && (action == TPlanAction::Ohr || action == TPlanAction::UnOhr);
}

QList<TQueuedCommand> PlanCommands(TPlanAction action, int kind, int rcn, const QList<int>& loops)
{
    // Outside the loop case the loops are ignored and UpravaCommands decides. In it, arming loops
    // 1, 2 and 5 gives three commands, each with the loop's number and the same number through
    // Hex2 as data. No loops give an empty list, which bbSaveClick reports to the operator.
    if (!PlanActionByLoops(action, kind))
        return UpravaCommands(PlanUpravaAction(action), kind, rcn);
    // No loop is chosen in the dialog: the controller as a whole is armed or
    // disarmed, one loop after another.
    const int code = action == TPlanAction::Ohr ? cmdArmSecurity : cmdDisarmSecurity;
    QList<TQueuedCommand> rows;
    for (int loop : loops)
        rows << TQueuedCommand{code, loop, Hex2(loop)};
    return rows;
}

// Reads through trWrite, the transaction bbSaveClick opens for the save, so it is meant to be
// called while that one is active. The order by number becomes the order in which the commands are
// queued.
QList<int> PlanLoops(int ctrlId)
{
    QList<int> loops;
    dbkit::Query q(DM->IBDB, DM->trWrite);
    q.setSql("select dev_code_number from devices where ctrl_id=:ctrl_id and dev_id>0 and shl_type>0 "
             "order by dev_code_number");
    q.setParam("ctrl_id", ctrlId);
    for (q.open(); !q.eof(); q.next())
        loops << q.value(0).toInt();
    return loops;
}

// Adds one plan row per command, all with the same first run and repetition, and returns their
// ids. It does not commit: the caller does, so that the loops of one controller are scheduled
// together or not at all. An empty result means that there was nothing to queue.
QList<int> QueuePlanCommands(TPlanAction action, const TUpravaReader& r, const QDateTime& firstRun,
                             const TPlanRepeat& repeat)
{
    const QString at = firstRun.toString("yyyy-MM-dd hh:mm:ss");
    const QList<int> loops = PlanActionByLoops(action, r.kind) ? PlanLoops(r.ctrlId) : QList<int>{};
    QList<int> ids;
    for (const TQueuedCommand& c : PlanCommands(action, r.kind, r.readerCodeNumber, loops))
        ids << AddControlPlan(c.code, r.ctrlId, c.readerNum, c.data, at, repeat.flag, repeat.minutes);
    return ids;
}

TfmExPlan::TfmExPlan(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmExPlan");
    setWindowTitle("Добавить отложенную команду");
    setWindowIcon(ThemeIcon("appointment-new"));
    auto* lay = new QVBoxLayout(this);

    auto* channel = new QGroupBox("Канал", this);
    auto* cl = new QVBoxLayout(channel);
    grReaders = new DataGrid(channel);
    grReaders->setObjectName("grReaders");
    grReaders->setColumns({{"ctrl_name", "Контроллер", 200}, {"description", "Считыватель", 200}});
    quReaders = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    grReaders->setDataSet(quReaders);
    cl->addWidget(grReaders);
    lay->addWidget(channel, 1);

    auto* middle = new QHBoxLayout;
    auto* actions = new QGroupBox("Действие", this);
    auto* al = new QVBoxLayout(actions);
    // Qt makes radio buttons of one parent exclusive, so the parent passed here decides which
    // buttons form a choice: the actions, the period or the unit.
    const auto radio = [](QWidget* parent, const char* name, const QString& text) {
        auto* rb = new QRadioButton(text, parent);
        rb->setObjectName(name);
        return rb;
    };
    rbOpen = radio(actions, "rbOpen", "Открыть замок");
    rbFree = radio(actions, "rbFree", "Поставить в режим свободного прохода");
    rbUnfree = radio(actions, "rbUnfree", "Вывести из режима свободного прохода");
    rbOhr = radio(actions, "rbOhr", "Поставить на охрану");
    rbUnOhr = radio(actions, "rbUnOhr", "Снять с охраны");
    for (QRadioButton* rb : {rbOpen, rbFree, rbUnfree, rbOhr, rbUnOhr})
        al->addWidget(rb);
    rbOpen->setChecked(true);
    al->addStretch(1);
    middle->addWidget(actions, 1);

    auto* params = new QGroupBox("Параметры", this);
    auto* pl = new QGridLayout(params);
    pl->addWidget(new QLabel("Первое выполнение:", params), 0, 0);
    bDate = new TDateField(params);
    bDate->setObjectName("bDate");
    bTime = new TTimeEdit(TTimeEdit::Precision::Seconds, params);
    bTime->setObjectName("bTime");
    pl->addWidget(bDate, 0, 1);
    pl->addWidget(bTime, 0, 2);
    chbRepeat = new QCheckBox("Повторять действие", params);
    chbRepeat->setObjectName("chbRepeat");
    pl->addWidget(chbRepeat, 1, 0, 1, 3);
    auto* period = new QWidget(params);
    auto* perl = new QGridLayout(period);
    perl->setContentsMargins(16, 0, 0, 0);
    rbDay = radio(period, "rbDay", "Ежедневно");
    rbWeek = radio(period, "rbWeek", "Еженедельно");
    rbHM = radio(period, "rbHM", "Каждые");
    rbDay->setChecked(true);
    edSCol = new QSpinBox(period);
    edSCol->setObjectName("edSCol");
    // The lower bound keeps the interval above zero; the upper one limits it to 8 hours, or 480
    // minutes.
    edSCol->setRange(1, 8);
    edSCol->setValue(3);
    // The unit is a choice of its own, apart from the period's buttons.
    auto* unit = new QWidget(period);
    auto* ul = new QHBoxLayout(unit);
    ul->setContentsMargins(0, 0, 0, 0);
    rbHour = radio(unit, "rbHour", "часов");
    rbMinute = radio(unit, "rbMinute", "минут");
    rbHour->setChecked(true);
    ul->addWidget(rbHour);
    ul->addWidget(rbMinute);
    perl->addWidget(rbDay, 0, 0, 1, 3);
    perl->addWidget(rbWeek, 1, 0, 1, 3);
    perl->addWidget(rbHM, 2, 0);
    perl->addWidget(edSCol, 2, 1);
    perl->addWidget(unit, 2, 2);
    pl->addWidget(period, 2, 0, 1, 3);
    pl->setRowStretch(3, 1);
    middle->addWidget(params, 1);
    lay->addLayout(middle);

    bbSave = new QPushButton(ThemeIcon("list-add"), "Добавить команду", this);
    bbSave->setObjectName("bbSave");
    bbCancel = new QPushButton(ThemeIcon("dialog-cancel"), "Отмена", this);
    bbCancel->setObjectName("bbCancel");
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(bbSave);
    bottom->addWidget(bbCancel);
    lay->addLayout(bottom);

    formActions = new TFormActions(this, "fmPlan");
    formActions->bindButton(bbSave, formActions->add("bbSave", "Добавить команду", TFuncFlag::Insert,
                                                     [this] { bbSaveClick(); }));
    connect(bbCancel, &QPushButton::clicked, this, &TfmExPlan::bbCancelClick);
    connect(quReaders, &dbkit::DataSet::currentRowChanged, this, &TfmExPlan::EnableActions);
    connect(quReaders, &dbkit::DataSet::reset, this, &TfmExPlan::EnableActions);
    resize(700, 560);

    // The list is loaded only after the radio buttons exist, because LoadReaders calls
    // EnableActions, which touches all five of them.
    LoadReaders();
    ApplyTheme(this);
    if (RestoreGrids)
        RestoreGridLayout(grReaders, "gr_explan");
    formActions->apply();
    new TFormState(this, &DM->rzIni, "formstate_explen");
}

TfmExPlan::~TfmExPlan()
{
    if (fmExPlan == this)
        fmExPlan = nullptr;
}

void TfmExPlan::LoadReaders()
{
    quReaders->close();
    quReaders->setSelectSql(PlanReadersSql(CurLevelReader, CurProfId));
    quReaders->open();
    EnableActions();
}

bool TfmExPlan::FocusedReader(TUpravaReader* r) const
{
    // On false the caller's structure is left untouched, so its fields may be used only after a
    // true result.
    if (!quReaders->isOpen() || quReaders->eof() || quReaders->rowCount() == 0)
        return false;
    *r = UpravaReaderOfRow(*quReaders, quReaders->currentRow());
    return true;
}

TPlanAction TfmExPlan::ChosenAction() const
{
    if (rbFree->isChecked())
        return TPlanAction::Free;
    if (rbUnfree->isChecked())
        return TPlanAction::UnFree;
    if (rbOhr->isChecked())
        return TPlanAction::Ohr;
    if (rbUnOhr->isChecked())
        return TPlanAction::UnOhr;
    return TPlanAction::Open;
}

void TfmExPlan::EnableActions()
{
    TUpravaReader r;
    const bool any = FocusedReader(&r);
    const std::pair<QRadioButton*, TPlanAction> buttons[] = {{rbOpen, TPlanAction::Open},
                                                             {rbFree, TPlanAction::Free},
                                                             {rbUnfree, TPlanAction::UnFree},
                                                             {rbOhr, TPlanAction::Ohr},
                                                             {rbUnOhr, TPlanAction::UnOhr}};
    // The kind is looked at only when a reader is focused, since r is not filled otherwise. A
    // button that is disabled here may still be checked, which is why bbSaveClick tests the chosen
    // action again.
    for (const auto& [button, action] : buttons)
        button->setEnabled(any && UpravaActionEnabled(PlanUpravaAction(action), r.kind));
}

void TfmExPlan::bbSaveClick()
{
    TUpravaReader r;
    if (!FocusedReader(&r)) {
        ShowMessage("Не выбран считыватель.");
        return;
    }
    const TPlanAction action = ChosenAction();
    // A controller of this kind has no such command: nothing would be
    // queued, so the operator is told instead of a silent success.
    if (!UpravaActionEnabled(PlanUpravaAction(action), r.kind)) {
        ShowMessage("Контроллер \"" + r.ctrlName + "\" не выполняет это действие. Выберите другое действие.");
        return;
    }
    const QDate date = bDate->date();
    const QTime time = bTime->time();
    if (!date.isValid() || !time.isValid()) {
        ShowMessage("Укажите дату и время первого выполнения.");
        (date.isValid() ? static_cast<QWidget*>(bTime) : bDate)->setFocus();
        return;
    }
    const TPlanRepeat repeat =
        PlanRepeat(chbRepeat->isChecked(), rbWeek->isChecked() ? TPlanPeriod::Week
                                           : rbHM->isChecked() ? TPlanPeriod::Every
                                                               : TPlanPeriod::Day,
                   edSCol->value(), rbHour->isChecked());
    // Both flags live outside the lambda so that the reasons are shown after RunSave returns, not
    // while the write transaction is open. Either refusal leaves the lambda without a commit, and
    // only a non-empty list of ids reaches it.
    bool inScope = false;
    bool queued = false;
    if (!RunSave(
            this,
            [&] {
                dbkit::TransactionGuard guard(DM->trWrite);
                // The operator's scope is read again at the moment of the
                // save: the list may be older than a change of his profile.
                inScope = dbkit::selectValue(DM->IBDB, DM->trWrite,
                                             "select count(*) from (" +
                                                 PlanReadersSql(CurLevelReader, CurProfId, true) + ")",
                                             dbkit::Params({{"reader_id", r.readerId}}))
                              .toInt() > 0;
                if (!inScope)
                    return;
                queued = !QueuePlanCommands(action, r, QDateTime(date, time), repeat).isEmpty();
                if (queued)
                    guard.commit();
            },
            "Команда не добавлена."))
        return;
    // This test must come before the one for queued, which is false here as well and would blame
    // missing loops for a refusal by scope.
    if (!inScope) {
        ShowMessage("Считыватель \"" + r.description + "\" вне вашей зоны доступа: команда не добавлена.");
        return;
    }
    if (!queued) {
        ShowMessage("У контроллера \"" + r.ctrlName + "\" нет используемых шлейфов: команда не добавлена.");
        return;
    }
    Added = true;
    accept();
}

void TfmExPlan::bbCancelClick()
{
    Added = false;
    reject();
}

bool ShowExPlanDialog()
{
    fmExPlan = new TfmExPlan;
    fmExPlan->Added = false;
    RunModal(fmExPlan);
    // The pointer is tested because the destructor clears it if the dialog was destroyed while it
    // ran; that counts as nothing added, and the delete below then does nothing.
    const bool added = fmExPlan ? fmExPlan->Added : false;
    delete fmExPlan;
    fmExPlan = nullptr;
    return added;
}
