/*
 * Runs a small modal dialog that picks an employee's shift schedule, the date it applies from and
 * the date its days are counted from. Both entry functions go through runExec, which copies the
 * caller's record into the form and copies it back only after a save. A schedule is either weekly,
 * with a fixed reference date, or has a reference date of its own; in the second case edDaysChange
 * and DateExit keep the two dates and the day count in step. The outcome is just the filled
 * record, and storing it is left to the caller.
 */
#include "ed_userexec.h"

#include "ComboValues.h"
#include "MessageBox.h"
#include "ModalRunner.h"
#include "editorkit.h"
#include "lookups.h"
#include "rightslogic.h"
#include "theme.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TfrmEdUserExec* frmEdUserExec = nullptr;

static QDateEdit* newDateEdit(QWidget* parent, const char* name)
{
    auto* e = new QDateEdit(parent);
    e->setObjectName(name);
    e->setDisplayFormat("dd.MM.yyyy");
    e->setCalendarPopup(true);
    return e;
}

TfrmEdUserExec::TfrmEdUserExec(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmEdUserExec");
    setWindowTitle("Добавление рабочего графика");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* lay = new QVBoxLayout(this);
    laName = new QLabel(this);
    laName->setObjectName("laName");
    QFont f = laName->font();
    f.setBold(true);
    laName->setFont(f);
    lay->addWidget(laName);

    auto* grid = new QGridLayout;
    cbExec = new TComboValues(this);
    cbExec->setObjectName("cbExec");
    cbExec->setEditable(false);
    cbExec->setMinimumWidth(260);
    grid->addWidget(new QLabel("График:", this), 0, 0);
    grid->addWidget(cbExec, 0, 1, 1, 3);
    edBAction = newDateEdit(this, "edBAction");
    grid->addWidget(new QLabel("действует c:", this), 1, 0);
    grid->addWidget(edBAction, 1, 1);
    chbInd = new QCheckBox("недельный", this);
    chbInd->setObjectName("chbInd");
    // Ticked before the signals are connected: chbIndClick touches edBExec, edDays and laDays,
    // which do not exist yet at this point.
    chbInd->setChecked(true);
    grid->addWidget(chbInd, 1, 2, 1, 2);
    StaticText3 = new QLabel("начало отсчета:", this);
    StaticText3->setObjectName("StaticText3");
    edBExec = newDateEdit(this, "edBExec");
    edDays = new QLineEdit("1", this);
    edDays->setObjectName("edDays");
    edDays->setValidator(new QIntValidator(0, 100000, edDays));
    edDays->setMaximumWidth(60);
    laDays = new QLabel("(день)", this);
    grid->addWidget(StaticText3, 2, 0);
    grid->addWidget(edBExec, 2, 1);
    grid->addWidget(edDays, 2, 2);
    grid->addWidget(laDays, 2, 3);
    lay->addLayout(grid);
    lay->addLayout(SaveCancelButtons(this, &bbSave, &bbCancel, [this] { bbSaveClick(); }));
    // Drops whatever the button helper connected, so that bbCancelClick is the only handler and
    // clears Saved before the dialog closes.
    bbCancel->disconnect();
    connect(bbCancel, &QPushButton::clicked, this, &TfrmEdUserExec::bbCancelClick);

    // toggled also fires on setChecked, so runExec can switch the mode from code. textEdited fires
    // only for typing, so the setText calls elsewhere do not come back through edDaysChange.
    connect(chbInd, &QCheckBox::toggled, this, &TfrmEdUserExec::chbIndClick);
    connect(edDays, &QLineEdit::textEdited, this, &TfrmEdUserExec::edDaysChange);
    connect(edBAction, &QDateEdit::editingFinished, this, &TfrmEdUserExec::DateExit);
    connect(edBExec, &QDateEdit::editingFinished, this, &TfrmEdUserExec::DateExit);

    ApplyTheme(this);
    FillWorkmaskCombo(cbExec, -1);
    const QDate today = QDate::currentDate();
    edBAction->setDate(today);
    edBExec->setDate(today);
    // The box was ticked before its signal was connected, so the reference fields are hidden by a
    // direct call.
    chbIndClick();
    resize(460, 190);
}

TfrmEdUserExec::~TfrmEdUserExec()
{
    // Cleared only while it still points here, so the pointer to a dialog opened later survives
    // the end of this one.
    if (frmEdUserExec == this)
        frmEdUserExec = nullptr;
}

void TfrmEdUserExec::chbIndClick()
{
    const bool own = !chbInd->isChecked();
    StaticText3->setVisible(own);
    edBExec->setVisible(own);
    edDays->setVisible(own);
    laDays->setVisible(own);
    adjustSize();
}

// Moves the start and leaves the reference alone: with a reference of 01.03.2024, typing 10 gives
// a start of 11.03.2024. Empty text fails the conversion and changes nothing.
void TfrmEdUserExec::edDaysChange()
{
    bool ok = false;
    const int days = edDays->text().toInt(&ok);
    if (ok)
        edBAction->setDate(edBExec->date().addDays(days));
}

// The reverse of edDaysChange: derives the day count from the dates. A start before the reference
// is pulled up to it, so a reference of 10.03 with a start of 05.03 ends as 10.03 and 0 days.
void TfrmEdUserExec::DateExit()
{
    if (chbInd->isChecked())
        return;
    if (edBExec->date() > edBAction->date()) {
        ShowMessage("Начало действия не может быть меньше начала отсчета.", MessageKind::Warning);
        edBAction->setDate(edBExec->date());
    }
    edDays->setText(QString::number(edBExec->date().daysTo(edBAction->date())));
}

void TfrmEdUserExec::bbSaveClick()
{
    // A row without a schedule would reach the reports as schedule -1.
    if (cbExec->currentId() <= 0) {
        ShowMessage("Не выбран сменный график!", MessageKind::Warning);
        cbExec->setFocus();
        return;
    }
    if (chbInd->isChecked()) {
        Rec.begin_exec = WeeklyReferenceDate().startOfDay();
    } else {
        // Checked again because DateExit skips the comparison while the box is ticked: the dates
        // may be out of order when it is unticked just before saving.
        if (edBAction->date() < edBExec->date()) {
            ShowMessage("Начало действия не может быть меньше начала отсчета.", MessageKind::Warning);
            edBExec->setFocus();
            return;
        }
        Rec.begin_exec = edBExec->date().startOfDay();
    }
    // The start keeps the time of day the record brought when its date is
    // unchanged: a row added today does not collide with the default row.
    const QDate start = edBAction->date();
    // For example, a record of 05.03.2024 14:30 keeps 14:30 if the date stays, and becomes the
    // start of 06.03.2024 if the date is moved by a day.
    Rec.begin_action = Rec.begin_action.isValid() && Rec.begin_action.date() == start ? Rec.begin_action
                                                                                       : start.startOfDay();
    // user_id is not touched here, so it stays as the caller gave it.
    Rec.exec_id = cbExec->currentId();
    Rec.name = cbExec->currentText();
    Saved = true;
    accept();
}

void TfrmEdUserExec::bbCancelClick()
{
    Saved = false;
    reject();
}

// The form edits its own copy of the record, so a cancel leaves the caller's one unchanged. The
// unique_ptr owns the form, and the global only points to it while it lives.
static bool runExec(TUserExec& Rec, const QString& FullName, bool edit)
{
    std::unique_ptr<TfrmEdUserExec> f(frmEdUserExec = new TfrmEdUserExec);
    f->laName->setText(FullName);
    f->Rec = Rec;
    f->EditMode = edit;
    f->Saved = false;
    if (edit) {
        f->edBAction->setDate(Rec.begin_action.date());
        f->edBExec->setDate(Rec.begin_exec.date());
        // The constructor left the box ticked, so only a record with its own reference causes a
        // toggle, which brings the hidden fields back.
        f->chbInd->setChecked(IsWeeklyReference(Rec.begin_exec));
        // Setting dates from code does not emit editingFinished, so the day count has to be worked
        // out here.
        f->edDays->setText(QString::number(f->edBExec->date().daysTo(f->edBAction->date())));
    } else {
        // A new row starts now whatever the record brought.
        f->Rec.begin_action = QDateTime();
    }
    SelectComboValue(f->cbExec, QString::number(Rec.exec_id));
    RunModal(f.get());
    const bool saved = f->Saved;
    if (saved)
        Rec = f->Rec;
    return saved;
}

bool ShowNewUserExecForm(TUserExec& Rec, const QString& FullName) { return runExec(Rec, FullName, false); }

bool ShowEdUserExecForm(TUserExec& Rec, const QString& FullName) { return runExec(Rec, FullName, true); }
