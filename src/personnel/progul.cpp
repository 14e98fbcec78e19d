/*
 * Shows a modal dialog that records one period of absence of an employee as a row of wt_absence.
 * ShowProgulForm creates the dialog, fills the employee list, runs it and hands back Saved. The
 * save button leads to bbSaveClick, which checks the right and the fields, inserts the row in a
 * transaction of DM->trWrite and only then sets Saved and closes. A failed check or a failed save
 * leaves the dialog open with what was typed.
 */
#include "progul.h"

#include "ComboValues.h"
#include "DateField.h"
#include "MessageBox.h"
#include "ModalRunner.h"
#include "fmDM.h"
#include "editorkit.h"
#include "fieldlimits.h"
#include "formhelpers.h"
#include "rights.h"
#include "saveruns.h"
#include "lookups.h"
#include "session.h"
#include "theme.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

TfrmProgul* frmProgul = nullptr;

TfrmProgul::TfrmProgul(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmProgul");
    setWindowTitle("Невыходы по уважительным причинам");
    // CustomizeWindowHint with the title hint alone drops the close button from the title bar,
    // which leaves the dialog's own buttons and the Escape key as ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    cbUser = new TComboValues(this);
    cbUser->setObjectName("cbUser");
    cbUser->setMinimumWidth(320);
    form->addRow("Сотрудник", cbUser);
    auto* dates = new QHBoxLayout;
    bDate = new TDateField(this);
    bDate->setObjectName("bDate");
    eDate = new TDateField(this);
    eDate->setObjectName("eDate");
    dates->addWidget(new QLabel("дата", this));
    dates->addWidget(bDate);
    dates->addWidget(new QLabel("по", this));
    dates->addWidget(eDate);
    dates->addStretch();
    lay->addLayout(form);
    lay->addLayout(dates);

    auto* causes = new QGroupBox(this);
    auto* causeLay = new QHBoxLayout(causes);
    rbOtp = new QRadioButton("Отпуск", causes);
    rbOtp->setObjectName("rbOtp");
    rbBol = new QRadioButton("Больничный", causes);
    rbBol->setObjectName("rbBol");
    rbKom = new QRadioButton("Командировка", causes);
    rbKom->setObjectName("rbKom");
    rbDr = new QRadioButton("Другое", causes);
    rbDr->setObjectName("rbDr");
    // The four buttons share the group box as parent, and Qt makes such radio buttons exclusive,
    // so choosing one clears the others without a QButtonGroup.
    for (QRadioButton* b : {rbOtp, rbBol, rbKom, rbDr})
        causeLay->addWidget(b);
    // One cause is set from the start, so a cause is selected at any moment and Cause() needs no
    // "none" result.
    rbOtp->setChecked(true);
    lay->addWidget(causes);

    auto* noteForm = new QFormLayout;
    edNotes = new QLineEdit(this);
    edNotes->setObjectName("edNotes");
    // The limit is taken from the table's column, so it is applied only when the data module
    // exists; without it the dialog can still be built.
    if (DM)
        LimitToColumn(edNotes, "wt_absence", "note");
    noteForm->addRow("Причина:", edNotes);
    lay->addLayout(noteForm);
    lay->addLayout(SaveCancelButtons(this, &bbSave, &bbCancel, [this] { bbSaveClick(); }));

    ApplyTheme(this);
    bDate->setDate(QDate::currentDate());
    // The proposed period ends a day after it begins: opened on the 31st, it offers the 31st to
    // the 1st of the next month.
    eDate->setDate(bDate->date().addDays(1));
    resize(480, 200);
}

// The global is cleared only while it still points here, so destroying an older dialog does not
// wipe the pointer to a newer one.
TfrmProgul::~TfrmProgul()
{
    if (frmProgul == this)
        frmProgul = nullptr;
}

// The vacation button is not tested: 'H' is what remains when the other three are off.
QChar TfrmProgul::Cause() const
{
    if (rbBol->isChecked())
        return 'B';
    if (rbKom->isChecked())
        return 'K';
    if (rbDr->isChecked())
        return 'W';
    return 'H';
}

// Checks run from the right to the fields and stop at the first failure, so the operator sees one
// message at a time with the focus on the field to fill in. Nothing is written until all of them
// pass.
void TfrmProgul::bbSaveClick()
{
    // Recording an absence is an insert into the absence journal.
    if (!ActionGranted(ReadFormRights("fmAbsence").Insert()))
        return;
    // The order is compared only when both dates are complete; a missing date falls through to its
    // own message below.
    if (bDate->isComplete() && eDate->isComplete()
        && !PeriodInOrder(bDate->date().startOfDay(), eDate->date().startOfDay()))
        return;
    if (!bDate->isComplete()) {
        ShowMessage("Не указана дата начала периода!", MessageKind::Warning);
        bDate->setFocus();
        return;
    }
    if (cbUser->currentId() <= 0) {
        ShowMessage("Не выбран сотрудник!", MessageKind::Warning);
        cbUser->setFocus();
        return;
    }
    if (!eDate->isComplete()) {
        ShowMessage("Не указана дата окончания периода!", MessageKind::Warning);
        eDate->setFocus();
        return;
    }
    // "Другое" says nothing by itself, so it needs a note. Spaces alone count as empty, but the
    // note is stored as typed, untrimmed.
    if (rbDr->isChecked() && edNotes->text().trimmed().isEmpty()) {
        ShowMessage("Не указана причина невыхода!", MessageKind::Warning);
        edNotes->setFocus();
        return;
    }
    const bool ok = RunSave(this, [this] {
        dbkit::Transaction& tr = DM->trWrite;
        dbkit::TransactionGuard guard(tr);
        // The key comes from a generator, which a rollback does not turn back, so a failed save
        // can leave a gap in the numbers.
        const qint64 recNum = DM->IBDB.genId("others_id_gen", 1);
        dbkit::execSql(DM->IBDB, tr,
                       "insert into wt_absence (rec_num, date_beg, date_end, user_id, date_record, cause, note, "
                       "oper_id)  values (:rec_num, :date_beg, :date_end, :user_id, current_timestamp, :cause, "
                       ":note, :oper_id)",
                       dbkit::Params({{"rec_num", recNum},
                                    {"date_beg", bDate->date()},
                                    {"date_end", eDate->date()},
                                    {"user_id", cbUser->currentId()},
                                    {"cause", QString(Cause())},
                                    {"note", edNotes->text()},
                                    {"oper_id", CurOperId}}));
        guard.commit();
    }, "Невыход не сохранен.");
    if (!ok)
        return;
    Saved = true;
    accept();
}

// The dialog is owned by the local pointer and reachable through frmProgul until this function
// returns. True means that a row was committed, not merely that the dialog was closed.
bool ShowProgulForm(int UserId)
{
    std::unique_ptr<TfrmProgul> f(frmProgul = new TfrmProgul);
    FillUserCombo(f->cbUser, -1, true);
    // An id of zero or below skips the search; an id the list does not hold makes selectValue
    // fail. Both fall back to the first entry.
    if (UserId <= 0 || !f->cbUser->selectValue(QString::number(UserId)))
        f->cbUser->setCurrentIndex(0);
    f->UserId = UserId;
    f->Saved = false;
    RunModal(f.get());
    const bool saved = f->Saved;
    return saved;
}
