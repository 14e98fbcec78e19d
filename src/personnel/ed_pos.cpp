/*
 * Edits the name and notes of one position in a modal dialog. The show functions create the form,
 * prepare it with NewPos or LoadPos and report whether it was saved. bbSaveClick hands the fields
 * and the snapshot taken at load to SavePosition, which checks the snapshot, then updates or
 * inserts the row in DM->trWrite.
 */
#include "ed_pos.h"

#include "ModalRunner.h"
#include "fmDM.h"
#include "editorkit.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TfmEdPos* fmEdPos = nullptr;

namespace {
// What the editor writes back of a position.
const dbkit::RowColumns PositionRow("positions", "pos_id", {"pos_name", "notes"});
} // namespace

void SavePosition(TPositionData& data)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    // Checked inside the write transaction and before any statement, so a row changed elsewhere is
    // not overwritten.
    data.loaded.verify(DM->IBDB, DM->trWrite);
    dbkit::Params p = dbkit::Params({{"pos_name", data.name}, {"notes", data.notes}, {"oper_id", CurOperId}});
    if (data.posId) {
        ExpectRowsAffected(PositionRow.update(DM->IBDB, DM->trWrite, data.posId, p,
                                              "date_record=current_timestamp, oper_id=:oper_id"));
    } else {
        const int id = int(DM->IBDB.genId("pos_id_gen", 1));
        // Only the insert needs pos_id among its parameters; the update gets the id as an
        // argument.
        p.set("pos_id", id);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into positions (pos_id, pos_name, notes, date_record, oper_id)  values (:pos_id, "
                       ":pos_name, :notes, current_timestamp, :oper_id)",
                       p);
        data.posId = id;
    }
    guard.commit();
}

TfmEdPos::TfmEdPos(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdPos");
    setWindowTitle("Должности - редактирование");
    // Each entry ties an object name, a label and a column to the member that receives the edit.
    // The pointers must be filled here, as NewPos and showEvent use them unchecked.
    BuildTextFieldsEditor(this, "Должность", "positions",
                          {
                           {"edName", "Наименование:", "pos_name", &edName},
                           {"edNotes", "Примечание:", "notes", &edNotes}},
                          &bbSave, &bbCancel, [this] { bbSaveClick(); });
    resize(440, 170);
    ApplyTheme(this);
}

TfmEdPos::~TfmEdPos()
{
    if (fmEdPos == this)
        fmEdPos = nullptr;
}

void TfmEdPos::NewPos()
{
    edName->clear();
    edNotes->clear();
    EditMode = false;
    Saved = false;
    PosId = 0;
    LoadedRow = {};
}

// NewPos clears everything first, so a missing row leaves empty fields and no snapshot. EditMode
// and PosId are set last because NewPos resets them.
void TfmEdPos::LoadPos(int posId)
{
    NewPos();
    WalkQuery(DM->quTRead, "select * from positions where pos_id=:pos_id", dbkit::Params({{"pos_id", posId}}),
              [this, posId](const dbkit::Query& q) {
                  LoadedRow = PositionRow.taken(posId, q);
                  edName->setText(q.value("pos_name").toString());
                  edNotes->setText(q.value("notes").toString());
              });
    EditMode = true;
    PosId = posId;
}

void TfmEdPos::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The keyboard layout is the desktop's business here; the name field
    // takes the focus.
    edName->setFocus();
}

void TfmEdPos::bbSaveClick()
{
    if (!RequireText(edName, "Не указано наименование должности"))
        return;
    // The values follow the order of the members in TPositionData. Name and notes are both
    // QString, so swapping them would still compile.
    TPositionData data{EditMode ? PosId : 0, edName->text(), edNotes->text(), LoadedRow};
    if (!RunRowSave(this, [&] { SavePosition(data); }, SaveFailedHeadline, [this] { LoadPos(PosId); }))
        return;
    AddOperLog(EditMode ? olChanged : olAdded,
               (EditMode ? "Изменение должности  " : "Добавление должности  ") + Quoted(data.name), WorkstationName);
    // The new id and Saved are taken over only after a successful save; a failed one leaves the
    // editor open as it was.
    PosId = data.posId;
    Saved = true;
    accept();
}

// An id of 0 means a new position, so ShowEdPosForm(0) would open an empty editor.
static bool runPosEditor(int posId)
{
    std::unique_ptr<TfmEdPos> form(fmEdPos = new TfmEdPos);
    if (posId)
        form->LoadPos(posId);
    else
        form->NewPos();
    RunModal(form.get());
    return form->Saved;
}

bool ShowNewPosForm() { return runPosEditor(0); }

bool ShowEdPosForm(int posId) { return runPosEditor(posId); }
