/*
 * Loads, edits and stores the installation-wide switches and the timeout of the long operations.
 * TMainParams carries the values between the database functions and the dialog: LoadMainParams()
 * fills it, show() puts it into the controls, shown() reads it back and SaveMainParams() writes
 * it. ShowMainParamsForm() reloads the kept dialog before each run, and the dialog closes as
 * accepted only after a successful save. Saving also queues a reload for the hardware servers, in
 * the same transaction as the values.
 */
#include "mainparams.h"

#include "ModalRunner.h"
#include "Query.h"
#include "Transaction.h"
#include "commandqueue.h"
#include "fmDM.h"
#include "editorkit.h"
#include "formactions.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "theme.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfmMainParams* fmMainParams = nullptr;

namespace {

// The switches by their keys in main_params.
struct TSwitch {
    const char* param;
    bool TMainParams::*value;
};
// Loading and saving both walk this table, so a new switch needs one row here for the database
// side. The dialog does not use it: shown(), show() and the constructor need their own lines.
constexpr TSwitch Switches[] = {
    {"apb", &TMainParams::apb},
    {"user_act", &TMainParams::userAct},
    {"tok", &TMainParams::tok},
};

} // namespace

TMainParams LoadMainParams(const TMainParams& shown)
{
    // Starting from the caller's values is what lets a parameter without a row keep them.
    TMainParams p = shown;
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select * from main_params");
    for (q.open(); !q.eof(); q.next()) {
        // Trimmed because a fixed-width column would return the key padded with blanks, and "apb
        // " would match nothing. Keys that are not in the table are passed over.
        const QString param = q.value("param").toString().trimmed();
        for (const TSwitch& s : Switches)
            if (param == QLatin1String(s.param))
                p.*s.value = q.value("avalue").toInt() == 1;
    }
    q.close();
    // Command 7 speaks for all four commands that SaveMainParams() sets to the same timeout.
    const QVariant time =
        dbkit::selectValue(DM->IBDB, DM->trRead, "select time_exec from commands where command_num=7");
    if (!time.isNull())
        p.timeExec = time.toInt();
    return p;
}

void SaveMainParams(const TMainParams& params)
{
    // An exception from any step below leaves before commit(), so the switches, the timeout and
    // the queued reloads are stored together or not at all.
    dbkit::TransactionGuard guard(DM->trWrite);
    for (const TSwitch& s : Switches)
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "update or insert into main_params(param, avalue) values (:param, :avalue)  matching (param)",
                       dbkit::Params({{"param", QString::fromLatin1(s.param)}, {"avalue", params.*s.value ? 1 : 0}}));
    // A plain update, unlike the switches above: a command without a row does not get one.
    dbkit::execSql(DM->IBDB, DM->trWrite, "update commands set time_exec=:time_exec where command_num in (7,8,9,20) ",
                   dbkit::Params({{"time_exec", params.timeExec}}));
    // The hosts are read in the same transaction and collected first: the
    // queueing uses a scratch query of its own.
    QStringList hosts;
    dbkit::Query q(DM->IBDB, DM->trWrite);
    // A host with several client rows must get one reload, not one per row, hence `distinct`.
    q.setSql("select distinct client_ip from clients where client_id>0");
    for (q.open(); !q.eof(); q.next())
        hosts << q.value(0).toString();
    q.close();
    for (const QString& host : hosts)
        QueueReloadCommand(host);
    guard.commit();
}

// Radio buttons with the same parent exclude each other, so each pair gets a box of its own. In a
// shared parent, switching one parameter on would clear the choice of another.
static QGroupBox* switchGroup(QWidget* parent, const QString& title, const char* onName, const char* offName,
                              QRadioButton** on, QRadioButton** off)
{
    auto* box = new QGroupBox(title, parent);
    auto* row = new QHBoxLayout(box);
    *on = new QRadioButton("вкл", box);
    (*on)->setObjectName(onName);
    *off = new QRadioButton("выкл", box);
    (*off)->setObjectName(offName);
    row->addWidget(*on);
    row->addWidget(*off);
    row->addStretch(1);
    return box;
}

TfmMainParams::TfmMainParams(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmMainParams");
    setWindowTitle("Общие настройки системы");
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(switchGroup(this, "Глобальный антипассбек", "rbApbOn", "rbApbOff", &rbApbOn, &rbApbOff));
    lay->addWidget(switchGroup(this, "Обработка программируемых воздействий", "rbPrOn", "rbPrOff", &rbPrOn, &rbPrOff));
    lay->addWidget(switchGroup(this, "Игнорирование жетонов неподдерживаемых протоколов", "rbTokOn", "rbTokOff",
                               &rbTokOn, &rbTokOff));

    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(new QLabel("Таймаут длительных операций ", this));
    edTime1 = new QSpinBox(this);
    edTime1->setObjectName("edTime1");
    // The spin box clamps what show() puts into it: a stored 15000 would appear as 10000, and
    // shown() would then return 10000.
    edTime1->setRange(0, 10000);
    edTime1->setSingleStep(100);
    timeRow->addWidget(edTime1);
    timeRow->addWidget(new QLabel("мс", this));
    timeRow->addStretch(1);
    lay->addLayout(timeRow);
    lay->addStretch(1);

    // "Сохранить" runs through its action below, which checks the right to
    // change the parameters again when the button is pressed.
    lay->addLayout(SaveCancelButtons(this, &bbSave, &bbCancel, [] {}));
    formActions = new TFormActions(this, objectName());
    formActions->bindButton(bbSave,
                            formActions->add("bbSave", bbSave->text(), TFuncFlag::Update, [this] { bbSaveClick(); }));

    // Gives each pair a checked button from the start, so shown() has definite values to hand to
    // the first LoadMainParams() as its fallback.
    show(TMainParams{});
    resize(460, 300);
    ApplyTheme(this);
}

TfmMainParams::~TfmMainParams()
{
    // Lets ShowMainParamsForm() create a new dialog instead of using a deleted one.
    if (fmMainParams == this)
        fmMainParams = nullptr;
}

TMainParams TfmMainParams::shown() const
{
    // Reading the "on" buttons is enough, since show() has checked one button of each pair and the
    // pair is exclusive.
    TMainParams p;
    p.apb = rbApbOn->isChecked();
    p.userAct = rbPrOn->isChecked();
    p.tok = rbTokOn->isChecked();
    p.timeExec = edTime1->value();
    return p;
}

// This name hides QWidget::show() inside the class: here it fills the controls and does not make
// the dialog visible. Checking one button of a pair unchecks the other, so only the chosen one is
// set.
void TfmMainParams::show(const TMainParams& p)
{
    (p.apb ? rbApbOn : rbApbOff)->setChecked(true);
    (p.userAct ? rbPrOn : rbPrOff)->setChecked(true);
    (p.tok ? rbTokOn : rbTokOff)->setChecked(true);
    edTime1->setValue(p.timeExec);
}

void TfmMainParams::LoadParams()
{
    formActions->apply();
    // The present contents of the controls serve as the fallback for parameters that have no row.
    show(LoadMainParams(shown()));
}

void TfmMainParams::bbSaveClick()
{
    // The values are taken once, before the save starts. If it fails, the dialog stays open with
    // the operator's input still in the controls.
    const TMainParams p = shown();
    if (!RunSave(this, [&] { SaveMainParams(p); }))
        return;
    accept();
}

void ShowMainParamsForm()
{
    if (!fmMainParams)
        fmMainParams = new TfmMainParams;
    fmMainParams->LoadParams();
    // The kept dialog still carries the result of its previous run, which is Accepted after a
    // save, so it is set back before the next one.
    fmMainParams->setResult(QDialog::Rejected);
    RunModal(fmMainParams);
}
