/*
 * Edits one user status, its name and note, in a modal dialog and writes it to user_signs.
 * runUsStatEditor either loads a status by id or clears the form for a new one; the id 0 stands
 * for new throughout. Loading also takes a snapshot of the row, which travels with the entered
 * text to SaveUserSign and is verified there before anything is written. The dialog closes only
 * after the save has succeeded and been logged.
 */
#include "ed_usstat.h"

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

TfmEdUsStat* fmEdUsStat = nullptr;

namespace {
// What the editor writes back of a status.
const dbkit::RowColumns UserSignRow("user_signs", "sign_id", {"sign_name", "note"});
} // namespace

void SaveUserSign(TUserSignData& data)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    // Verified inside the writing transaction and ahead of the first write, so a row changed
    // elsewhere stops the save before it alters anything.
    data.loaded.verify(DM->IBDB, DM->trWrite);
    dbkit::Params p = dbkit::Params({{"sign_name", data.name}, {"note", data.note}});
    if (data.signId) {
        ExpectRowsAffected(UserSignRow.update(DM->IBDB, DM->trWrite, data.signId, p));
    } else {
        // The id is drawn first because the insert needs it, and it is handed back through data so
        // that the editor learns it.
        const int id = int(DM->IBDB.genId("others_id_gen", 1));
        p.set("sign_id", id);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into user_signs (sign_id, sign_name, note)  values (:sign_id, :sign_name, :note)", p);
        data.signId = id;
    }
    guard.commit();
}

TfmEdUsStat::TfmEdUsStat(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdUsStat");
    setWindowTitle("Статусы - редактирование");
    // Each entry gives the object name, the caption, the column and the address of the member that
    // receives the created field.
    BuildTextFieldsEditor(this, "Статус", "user_signs",
                          {
                           {"edName", "Наименование:", "sign_name", &edName},
                           {"edNotes", "Описание:", "note", &edNotes}},
                          &bbSave, &bbCancel, [this] { bbSaveClick(); });
    resize(440, 170);
    ApplyTheme(this);
}

TfmEdUsStat::~TfmEdUsStat()
{
    if (fmEdUsStat == this)
        fmEdUsStat = nullptr;
}

void TfmEdUsStat::NewStatus()
{
    edName->clear();
    edNotes->clear();
    IsEdit = false;
    Saved = false;
    SignId = 0;
    LoadedRow = {};
}

// Starts from NewStatus so that nothing of an earlier status remains if the query finds no row.
// IsEdit and SignId are set even then, so a later save goes to the update and does not insert a
// new status.
void TfmEdUsStat::LoadStatus(int signId)
{
    NewStatus();
    WalkQuery(DM->quTRead, "select * from user_signs where sign_id=:sign_id", dbkit::Params({{"sign_id", signId}}),
              [this, signId](const dbkit::Query& q) {
                  LoadedRow = UserSignRow.taken(signId, q);
                  edName->setText(q.value("sign_name").toString());
                  edNotes->setText(q.value("note").toString());
              });
    IsEdit = true;
    SignId = signId;
}

void TfmEdUsStat::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The keyboard layout is the desktop's business here; the name field
    // takes the focus.
    edName->setFocus();
}

void TfmEdUsStat::bbSaveClick()
{
    if (!RequireText(edName, "Не указано наименование статуса"))
        return;
    // Built afresh on each click from the form's own id. SignId takes the new id only after
    // success, so a retry after a failed insert is again treated as a new status.
    TUserSignData data{IsEdit ? SignId : 0, edName->text(), edNotes->text(), LoadedRow};
    // The last argument reloads the status, which replaces the typed text and takes a fresh
    // snapshot. On false the dialog stays open and nothing is logged.
    if (!RunRowSave(this, [&] { SaveUserSign(data); }, SaveFailedHeadline, [this] { LoadStatus(SignId); }))
        return;
    AddOperLog(IsEdit ? olChanged : olAdded,
               (IsEdit ? "Изменение статуса пользователя " : "Добавление статуса пользователя ") + Quoted(data.name),
               WorkstationName);
    SignId = data.signId;
    Saved = true;
    accept();
}

static bool runUsStatEditor(int signId)
{
    std::unique_ptr<TfmEdUsStat> form(fmEdUsStat = new TfmEdUsStat);
    if (signId)
        form->LoadStatus(signId);
    else
        form->NewStatus();
    RunModal(form.get());
    return form->Saved;
}

bool ShowNewUsStatForm() { return runUsStatEditor(0); }

bool ShowEdUsStatForm(int signId) { return runUsStatEditor(signId); }
