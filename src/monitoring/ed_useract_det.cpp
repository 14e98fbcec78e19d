/*
 * Edits one target action of a reaction and translates between what the operator picks and what is
 * stored: a command code with its data, and a channel byte. Two constant tables serve the
 * translation in both directions. In the dialog the controller decides the kind, and the kind
 * decides the channel list, the command list and which inputs are enabled, so the controller has
 * to be set before a channel or a command is selected. OK collects the inputs into Act and raises
 * Saved; the entry functions at the end copy Act back to the caller on that flag.
 */
#include "ed_useract_det.h"

#include "ComboValues.h"
#include "MessageBox.h"
#include "ModalRunner.h"
#include "Query.h"
#include "fmDM.h"
#include "editorkit.h"
#include "globalex.h"
#include "savekit.h"
#include "formhelpers.h"
#include "scopes.h"
#include "theme.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

TfrmEdUserAct1* frmEdUserAct1 = nullptr;

namespace {

// The code alone does not identify a command: 23 and 24 each stand in two rows, and the body tells
// those rows apart.
struct TCommandRow {
    int item;
    int code;
    const char* body;
};

// Kinds 0 and 1 drive doors; kind 2 (security) drives loops by mask.
const TCommandRow DoorCommands[] = {
    {uaOpen, 12, ""}, {uaBlock, 13, ""}, {uaFreeOn, 23, "00"},
    {uaFreeOff, 23, "01"}, {uaArm, 24, "00"}, {uaDisarm, 24, "01"},
};
// The data of arming runs the other way round from the doors: "01" arms here, "00" arms there. A
// body can therefore be read only together with its kind and code.
const TCommandRow LoopCommands[] = {
    {uaArm, 219, "01"},
    {uaDisarm, 219, "00"},
    {uaReset, 218, ""},
};

// Hands the rows of the kind's table to `f` in order and stops at the first one it accepts. A kind
// other than 0, 1 and 2 has no table, so `f` is not called and the result is false.
template <class F>
bool ForKind(int kind, F f)
{
    if (kind == 0 || kind == 1) {
        for (const TCommandRow& r : DoorCommands)
            if (f(r))
                return true;
    } else if (kind == 2) {
        for (const TCommandRow& r : LoopCommands)
            if (f(r))
                return true;
    }
    return false;
}

} // namespace

bool UserActCommand(int kind, int item, int* code, QString* body)
{
    // The outputs are written on a match and otherwise keep the caller's values. Item uaArm gives
    // 24 and "00" on kind 0 but 219 and "01" on kind 2; uaOpen on kind 2 finds no row.
    return ForKind(kind, [&](const TCommandRow& r) {
        if (r.item != item)
            return false;
        *code = r.code;
        *body = QString::fromLatin1(r.body);
        return true;
    });
}

int UserActItem(int kind, int code, const QString& body)
{
    int item = 0;
    ForKind(kind, [&](const TCommandRow& r) {
        // Blanks around the stored data are ignored, so "01 " still matches "01".
        if (r.code != code || body.trimmed() != QLatin1String(r.body))
            return false;
        item = r.item;
        return true;
    });
    // Still 0 when no row matched; the items start at 1, so 0 cannot be mistaken for a command.
    return item;
}

int NextUserActNum(const QList<int>& taken)
{
    // Starting from 0 makes the first number 1. Gaps are not refilled: 1, 2 and 5 taken gives 6.
    int highest = 0;
    for (const int n : taken)
        highest = std::max(highest, n);
    return highest + 1;
}

int LoopMask(const bool loops[8])
{
    int mask = 0;
    // Index i is loop i + 1. Loops 1 and 3 ticked give 0x80 | 0x20 = 160, all eight give 255.
    for (int i = 0; i < 8; ++i)
        if (loops[i])
            mask |= 0x80 >> i;
    return mask;
}

// The range test comes first because a shift by a negative count is undefined. With mask 160, loop
// 3 tests 0x20 and is in, loop 2 tests 0x40 and is not.
bool LoopInMask(int mask, int loop) { return loop >= 1 && loop <= 8 && (mask & (0x80 >> (loop - 1))) != 0; }

// Does not clear the combo first, unlike FillUserActChannelCombo.
void FillUserActCtrlCombo(TComboValues* combo, bool targetsOnly)
{
    QStringList names, values;
    WalkQuery(DM->quTRead,
              "select ctrl_id, ctrl_name, state_id from controllers where ctrl_id>0" +
                  QString(targetsOnly ? " and state_id in (0, 1, 2)" : "") + ScopeFilter(TScopeList::Controllers) +
                  " order by ctrl_name",
              {}, [&](const dbkit::Query& r) {
                  // Names and values are paired by position, so both lists must grow together for
                  // each row.
                  names << r.value("ctrl_name").toString();
                  values << QString::number(r.value("state_id").toInt()) + QString::number(r.value("ctrl_id").toInt());
              });
    combo->addValues(names, values);
}

// Only the first character is taken as the kind, so the format works for one-digit kinds: "215"
// splits into 2 and 15.
bool SplitCtrlValue(const QString& value, int* kind, int* ctrlId)
{
    if (value.size() < 2 || value == "-1")
        return false;
    // From here both outputs are overwritten even if the split fails, so they count only when the
    // result is true. "20" yields id 0 and is refused.
    bool okKind = false, okId = false;
    *kind = value.left(1).toInt(&okKind);
    *ctrlId = value.mid(1).toInt(&okId);
    return okKind && okId && *ctrlId > 0;
}

void FillUserActChannelCombo(TComboValues* combo, int kind, int ctrlId)
{
    combo->clearValues();
    QStringList names, values;
    // Both selects name their columns `code` and `name`, which lets one row handler serve loops
    // and readers.
    const QString sql = kind == 2
                            ? "select dev_code_number code, dev_name name from devices where ctrl_id=:ctrl_id "
                              "order by dev_code_number"
                            : "select reader_code_number code, description name from readers where ctrl_id=:ctrl_id "
                              "order by reader_code_number";
    WalkQuery(DM->quTRead, sql, dbkit::Params({{"ctrl_id", ctrlId}}), [&](const dbkit::Query& r) {
        names << r.value("name").toString();
        values << QString::number(r.value("code").toInt());
    });
    combo->addValues(names, values);
}

TfrmEdUserAct1::TfrmEdUserAct1(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmEdUserAct1");
    setWindowTitle("Добавление программируемой реакции");
    // Asking for the title alone leaves the title bar without a close button. Esc still rejects
    // the dialog, and Saved then stays false.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edNum = new QSpinBox(this);
    edNum->setObjectName("edNum");
    edNum->setRange(1, 9999);
    edNum->setValue(1);
    form->addRow("Номер", edNum);
    cbCommands = new TComboValues(this);
    cbCommands->setObjectName("cbCommands");
    form->addRow("Команда:", cbCommands);
    cbCtrlD = new TComboValues(this);
    cbCtrlD->setObjectName("cbCtrlD");
    form->addRow("Контроллер", cbCtrlD);
    cbReadersD = new TComboValues(this);
    cbReadersD->setObjectName("cbReadersD");
    form->addRow("считыватель", cbReadersD);
    lay->addLayout(form);
    auto* loops = new QGroupBox("Шлейфы:", this);
    auto* grid = new QGridLayout(loops);
    chbAll1 = new QCheckBox("ВСЕ", loops);
    chbAll1->setObjectName("chbAll1");
    grid->addWidget(chbAll1, 0, 0, 1, 4);
    for (int i = 0; i < 8; ++i) {
        chbDev[i] = new QCheckBox(QString::number(i + 1), loops);
        chbDev[i]->setObjectName(QString("chb%1Dev1").arg(i + 1));
        grid->addWidget(chbDev[i], 1 + i / 4, i % 4);
    }
    lay->addWidget(loops);
    // `clicked` answers the operator and not setChecked, so LoadAct can set this box without
    // starting chbAll1Click.
    connect(chbAll1, &QCheckBox::clicked, this, &TfrmEdUserAct1::chbAll1Click);
    // The command and channel lists follow the controller as soon as it is
    // chosen, not only when the focus leaves the combo.
    ConnectGuarded(cbCtrlD, &QComboBox::activated, this, &TfrmEdUserAct1::cbCtrlDExit);
    lay->addStretch();
    lay->addLayout(SaveCancelButtons(this, &BitBtn1, &BitBtn2, [this] { BitBtn1Click(); }));
    BitBtn1->setObjectName("BitBtn1");
    BitBtn2->setObjectName("BitBtn2");
    // Cancel must go through BitBtn2Click, which clears Saved and rejects by itself; a direct link
    // to reject beside it would reject twice.
    disconnect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmEdUserAct1::BitBtn2Click);

    // The values come out as 1 to 7 from the count before each addition, so the names must stand
    // in the order of TUserActItem. FillCommandCombo replaces this list once a controller is set.
    for (const char* name : {"Открыть замок", "Заблокировать замок", "Свободный проход", "Отмена свободного прохода",
                             "Поставить на охрану", "Снять с охраны", "Сброс тревоги"})
        cbCommands->addValue(QString::fromUtf8(name), QString::number(cbCommands->count() + 1));
    FillUserActCtrlCombo(cbCtrlD, true);
    resize(420, 300);
    ApplyTheme(this);
}

TfrmEdUserAct1::~TfrmEdUserAct1()
{
    if (frmEdUserAct1 == this)
        frmEdUserAct1 = nullptr;
}

// Each entry offered for a kind needs a row in that kind's command table, or UserActCommand
// refuses it when the operator presses OK.
void TfrmEdUserAct1::FillCommandCombo(int kind)
{
    cbCommands->clearValues();
    if (kind == 2) {
        cbCommands->addValue("Постановка на охрану", QString::number(uaArm));
        cbCommands->addValue("Снять с охраны", QString::number(uaDisarm));
        cbCommands->addValue("Сброс тревоги", QString::number(uaReset));
    } else {
        cbCommands->addValue("Открыть замок", QString::number(uaOpen));
        cbCommands->addValue("Заблокировать", QString::number(uaBlock));
        cbCommands->addValue("Свободный проход", QString::number(uaFreeOn));
        cbCommands->addValue("Отмена свободного прохода", QString::number(uaFreeOff));
        cbCommands->addValue("Постановка на охрану", QString::number(uaArm));
        cbCommands->addValue("Снять с охраны", QString::number(uaDisarm));
    }
    // The previous command does not survive a refill; the first of the new list is selected.
    cbCommands->setCurrentIndex(0);
}

// Brings everything that depends on the controller into line with it. A value that does not split
// leaves the inputs as they were.
void TfrmEdUserAct1::cbCtrlDExit()
{
    int kind = 0, ctrlId = 0;
    if (!SplitCtrlValue(cbCtrlD->currentValue(), &kind, &ctrlId))
        return;
    // Disabled boxes keep their ticks; BitBtn1Click reads them for kind 2 alone.
    for (QCheckBox* c : chbDev)
        c->setEnabled(kind == 2);
    chbAll1->setEnabled(kind == 2);
    cbReadersD->setEnabled(kind != 2);
    FillUserActChannelCombo(cbReadersD, kind, ctrlId);
    FillCommandCombo(kind);
}

// The order matters: controller, then its lists, then channel and command, because cbCtrlDExit
// refills both lists and resets the command.
void TfrmEdUserAct1::LoadAct(const TUserAct& act)
{
    Act = act;
    edNum->setValue(act.num);
    // Rebuilds the value FillUserActCtrlCombo made, kind digit first.
    cbCtrlD->selectValue(QString::number(act.kind) + QString::number(act.ctrlId));
    // Called directly because `activated` reports the operator's own choice, not a selection made
    // by code.
    cbCtrlDExit();
    if (act.kind == 2) {
        chbAll1->setChecked(act.channel == 255);
        for (int i = 0; i < 8; ++i)
            chbDev[i]->setChecked(LoopInMask(act.channel, i + 1));
    } else {
        cbReadersD->selectValue(QString::number(act.channel));
    }
    // A stored pair that no table row holds gives 0, a value no entry of the list carries.
    cbCommands->selectValue(QString::number(UserActItem(act.kind, act.commandCode, act.body)));
}

void TfrmEdUserAct1::chbAll1Click()
{
    for (QCheckBox* c : chbDev)
        c->setChecked(chbAll1->isChecked());
}

// Each failed check shows its message and returns with the dialog still open. Act is written after
// the last check, so it never holds half an edit.
void TfrmEdUserAct1::BitBtn1Click()
{
    int kind = 0, ctrlId = 0;
    if (!SplitCtrlValue(cbCtrlD->currentValue(), &kind, &ctrlId)) {
        ShowMessage("Не выбран контроллер!");
        return;
    }
    int code = 0;
    QString body;
    // A combo value that is not a number reads as 0, which matches no row and ends in the same
    // message.
    if (!UserActCommand(kind, cbCommands->currentValue().toInt(), &code, &body)) {
        ShowMessage("Не выбрана команда!");
        return;
    }
    int channel = 0;
    if (kind == 2) {
        bool loops[8];
        for (int i = 0; i < 8; ++i)
            loops[i] = chbDev[i]->isChecked();
        channel = LoopMask(loops);
        // A zero mask means no box is ticked, so the command would have no loop to act on.
        if (channel == 0) {
            ShowMessage("Не выбран ни один шлейф!");
            return;
        }
    } else {
        if (cbReadersD->currentIndex() < 0) {
            ShowMessage("Не выбран считыватель!");
            return;
        }
        channel = cbReadersD->currentValue().toInt();
    }
    Act.num = edNum->value();
    Act.kind = kind;
    Act.ctrlId = ctrlId;
    Act.ctrlName = cbCtrlD->currentText();
    Act.commandCode = code;
    Act.commandName = cbCommands->currentText();
    Act.body = body;
    Act.channel = quint8(channel);
    // RunDetEditor reads this flag rather than the dialog's result, so it has to be set before the
    // dialog closes.
    Saved = true;
    accept();
}

void TfrmEdUserAct1::BitBtn2Click()
{
    Saved = false;
    reject();
}

namespace {

// Runs the dialog for both entry functions. `act` is overwritten only after a save, so a cancelled
// edit leaves the caller's copy untouched. `taken` matters for a new action alone.
bool RunDetEditor(TUserAct& act, bool existing, const QList<int>& taken = {})
{
    // The pointer owns the dialog, and the global refers to it until the destructor clears it on
    // return.
    std::unique_ptr<TfrmEdUserAct1> f(frmEdUserAct1 = new TfrmEdUserAct1);
    if (existing)
        f->LoadAct(act);
    else {
        f->edNum->setValue(NextUserActNum(taken));
        // The commands and channels offered are those of the controller
        // shown, from the start.
        f->cbCtrlD->setCurrentIndex(f->cbCtrlD->count() > 0 ? 0 : -1);
        f->cbCtrlDExit();
    }
    RunModal(f.get());
    const bool saved = f->Saved;
    if (saved)
        act = f->Act;
    return saved;
}

} // namespace

bool ShowNewUserActDetForm(TUserAct& act, const QList<int>& taken) { return RunDetEditor(act, false, taken); }

bool ShowEdUserActDetForm(TUserAct& act) { return RunDetEditor(act, true); }
