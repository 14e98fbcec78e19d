/*
 * Edits one event kind in a modal dialog and writes it back only if the row still matches what was
 * read. ShowEdRefeventsForm sets the code, loads the row with its snapshot and runs the dialog.
 * Saving passes the fields and that snapshot to SaveEventKind, which checks and updates in one
 * write transaction. The Saved flag carries the outcome back to the caller.
 */
#include "ed_refevents.h"

#include "ModalRunner.h"
#include "Query.h"
#include "Transaction.h"
#include "fmDM.h"
#include "editorkit.h"
#include "fieldlimits.h"
#include "globalex.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TfmEdRefevents* fmEdRefevents = nullptr;

namespace {
// What the editor writes back of an event kind.
const dbkit::RowColumns EventKindRow("event_codes", "event_code", {"name", "note", "alarm"});
} // namespace

// The check comes before the update and in the same transaction. If either throws, commit is not
// reached.
void SaveEventKind(const TEventKindEdit& kind)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    kind.loaded.verify(DM->IBDB, DM->trWrite);
    ExpectRowsAffected(EventKindRow.update(
        DM->IBDB, DM->trWrite, kind.eventCode,
        dbkit::Params({{"name", kind.name}, {"note", kind.note}, {"alarm", kind.alarm ? "Y" : "N"}})));
    guard.commit();
}

TfmEdRefevents::TfmEdRefevents(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdRefevents");
    setWindowTitle("Событие - редактирование");
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edName = new QLineEdit(this);
    edName->setObjectName("edName");
    LimitToColumn(edName, "event_codes", "name");
    form->addRow("Наименование:", edName);
    edNotes = new QLineEdit(this);
    edNotes->setObjectName("edNotes");
    LimitToColumn(edNotes, "event_codes", "note");
    form->addRow("Описание:", edNotes);
    lay->addLayout(form);
    chbAlarm = new QCheckBox("Оповещать при возникновении", this);
    chbAlarm->setObjectName("chbAlarm");
    lay->addWidget(chbAlarm);
    lay->addStretch();
    lay->addLayout(SaveCancelButtons(this, &bbSave, &RzBitBtn2, [this] { bbSaveClick(); }));
    RzBitBtn2->setObjectName("RzBitBtn2");
    // The cancel button clears the saved flag before the dialog closes.
    disconnect(RzBitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TfmEdRefevents::RzBitBtn2Click);
    for (QLineEdit* e : {edName, edNotes})
        ConnectGuarded(e, &QLineEdit::returnPressed, this, &TfmEdRefevents::bbSaveClick);
    resize(420, 150);
    ApplyTheme(this);
}

TfmEdRefevents::~TfmEdRefevents()
{
    // The global is cleared only if it still points here, so destroying an older editor does not
    // wipe the pointer to a newer one.
    if (fmEdRefevents == this)
        fmEdRefevents = nullptr;
}

// Needs EventCode set beforehand. It also serves as the reload step handed to RunRowSave, so it
// overwrites what the user has typed.
void TfmEdRefevents::LoadEventCode()
{
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select * from event_codes where event_code=:event_code");
    q.setParam("event_code", EventCode);
    q.open();
    // Cleared first so that a row that is gone does not leave the snapshot of an earlier read
    // behind; the fields then stay as they were.
    LoadedRow = {};
    if (q.eof())
        return;
    LoadedRow = EventKindRow.taken(EventCode, q);
    edName->setText(q.value("name").toString());
    edNotes->setText(q.value("note").toString());
    // Padding and letter case are ignored, so "Y " and "y" both tick the box; null leaves it
    // clear.
    chbAlarm->setChecked(q.value("alarm").toString().trimmed().toLower() == "y");
}

void TfmEdRefevents::bbSaveClick()
{
    if (!RequireText(edName, "Не указано наименование события"))
        return;
    // The snapshot travels with the new values, so the save compares against the row these edits
    // started from.
    const TEventKindEdit kind{EventCode, edName->text(), edNotes->text(), chbAlarm->isChecked(), LoadedRow};
    if (!RunRowSave(this, [&] { SaveEventKind(kind); }, SaveFailedHeadline, [this] { LoadEventCode(); }))
        return;
    // Logged only after a successful save; a failed one returns above and leaves the dialog open.
    AddOperLog(olChanged, "Изменение события  \"" + kind.name + "\"", WorkstationName);
    Saved = true;
    accept();
}

void TfmEdRefevents::RzBitBtn2Click()
{
    Saved = false;
    reject();
}

void TfmEdRefevents::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edName->setFocus();
}

bool ShowEdRefeventsForm(int eventCode)
{
    // The dialog stays alive until this function returns, so Saved can still be read after it has
    // closed.
    std::unique_ptr<TfmEdRefevents> form(fmEdRefevents = new TfmEdRefevents);
    form->Saved = false;
    form->EventCode = eventCode;
    form->LoadEventCode();
    RunModal(form.get());
    return form->Saved;
}
