/*
 * Edits one department in a modal dialog: its name, firm, notes, and the default access profile
 * and work schedule of its staff. NewDep or LoadDep fills the fields and combos, and bbSaveClick
 * gathers them into a TDepartmentData for SaveDepartment. That function checks the loaded snapshot
 * and writes within one transaction, adding an access row for an operator limited to departments.
 * The dialog's members and the log change only once the save has succeeded.
 */
#include "ed_dep.h"

#include "ComboValues.h"
#include "ModalRunner.h"
#include "fmDM.h"
#include "editorkit.h"
#include "fieldlimits.h"
#include "globalex.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "lookups.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TfmEdDep* fmEdDep = nullptr;

namespace {
// The chosen record, 0 while the combo shows no name.
int comboId(const TComboValues* combo)
{
    // The text is tested first because a combo can show nothing while still holding an id. An id
    // of 12 with a name gives 12, with blank text 0, and the -1 of no choice also becomes 0.
    return combo->currentText().isEmpty() ? 0 : std::max(0, combo->currentId());
}

// What the editor writes back of a department.
const dbkit::RowColumns DepartmentRow("departments", "dep_id",
                                      {"dep_name", "notes", "firm_id", "profile_id", "exec_id"});
} // namespace

// Updates when depId is set and inserts when it is 0. The four values shared by both branches are
// set once; the notes are added per branch because they are stored differently.
void SaveDepartment(TDepartmentData& data)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    // Verified inside the write transaction and before the first statement, so a department
    // changed elsewhere stops the save with nothing written.
    data.loaded.verify(DM->IBDB, DM->trWrite);
    dbkit::Params p = dbkit::Params({{"dep_name", data.name},
                                   {"firm_id", data.firmId},
                                   {"profile_id", data.profileId},
                                   {"exec_id", data.execId}});
    if (data.depId) {
        // An edit replaces empty notes by a dash, while a new department keeps them empty. After
        // such an edit the next load shows the dash in the field.
        p.set("notes", data.notes.isEmpty() ? QStringLiteral("-") : data.notes);
        ExpectRowsAffected(DepartmentRow.update(DM->IBDB, DM->trWrite, data.depId, p));
    } else {
        const int id = int(DM->IBDB.genId("dep_id_gen", 1));
        p.set("dep_id", id);
        p.set("notes", data.notes);
        // The creator is recorded on insert only; the update branch leaves oper_id and date_record
        // as they are.
        p.set("oper_id", CurOperId);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into departments (dep_id, dep_name, notes, firm_id, profile_id,exec_id, date_record, "
                       "oper_id)  values (:dep_id, :dep_name, :notes,  :firm_id, :profile_id, :exec_id, "
                       "current_timestamp, :oper_id)",
                       p);
        // An operator scoped by department sees the department he has just
        // made.
        if (CurLevelDep == "D") {
            // The access row needs the building too, which the editor's data doesn't carry, so it
            // is read from the chosen firm. Using trWrite keeps the read in the same transaction
            // as the inserts.
            const int buildId = dbkit::selectValue(DM->IBDB, DM->trWrite,
                                                   "select build_id from firms where firm_id=:firm_id",
                                                   dbkit::Params({{"firm_id", data.firmId}}))
                                    .toInt();
            // Committed together with the department. Were it written separately, a failure in
            // between would leave a department its own creator couldn't see. The row belongs to
            // CurProfId, not to the single operator.
            dbkit::execSql(DM->IBDB, DM->trWrite,
                           "insert into oper_dep (prof_id, build_id, firm_id, dep_id) values (:prof_id, :build_id, "
                           ":firm_id, :dep_id)",
                           dbkit::Params({{"prof_id", CurProfId},
                                        {"build_id", buildId},
                                        {"firm_id", data.firmId},
                                        {"dep_id", id}}));
        }
        data.depId = id;
    }
    guard.commit();
}

TfmEdDep::TfmEdDep(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdDep");
    setWindowTitle("Подразделения - редактирование");
    auto* lay = new QVBoxLayout(this);
    auto* box = new QGroupBox("Подразделение", this);
    auto* form = new QVBoxLayout(box);
    edName = new QLineEdit(box);
    edName->setObjectName("edName");
    LimitToColumn(edName, "departments", "dep_name");
    cbFirm = new TComboValues(box);
    cbFirm->setObjectName("cbFirm");
    cbProf = new TComboValues(box);
    cbProf->setObjectName("cbProf");
    cbExec = new TComboValues(box);
    cbExec->setObjectName("cbExec");
    edNotes = new QLineEdit(box);
    edNotes->setObjectName("edNotes");
    LimitToColumn(edNotes, "departments", "notes");
    // The long captions stand above their fields.
    const std::pair<const char*, QWidget*> rows[] = {
        {"Наименование:", edName},
        {"Фирма:", cbFirm},
        {"Профиль доступа по умолчанию для сотрудников подразделения:", cbProf},
        {"Рабочий график по умолчанию для сотрудников подразделения ", cbExec},
        {"Примечание:", edNotes}};
    // The array order is the order on the form, each caption directly above its field.
    for (const auto& [caption, field] : rows) {
        form->addWidget(new QLabel(QString::fromUtf8(caption), box));
        form->addWidget(field);
    }
    lay->addWidget(box);
    lay->addLayout(SaveCancelButtons(this, &bbSave, &bbCancel, [this] { bbSaveClick(); }));
    // Enter in either text field saves, through the same slot as the button, so the name check
    // applies there as well.
    for (QLineEdit* e : {edName, edNotes})
        ConnectGuarded(e, &QLineEdit::returnPressed, this, &TfmEdDep::bbSaveClick);
    resize(480, 330);
    ApplyTheme(this);
}

TfmEdDep::~TfmEdDep()
{
    // Clears the global pointer only if it still names this dialog.
    if (fmEdDep == this)
        fmEdDep = nullptr;
}

// The firm the caller was looking at is preselected but can be changed; the save takes the firm
// from the combo and not from FirmId. No profile or schedule is proposed.
void TfmEdDep::NewDep(int firmId)
{
    FillFirmCombo(cbFirm, firmId);
    FillProfileCombo(cbProf, 0);
    FillWorkmaskCombo(cbExec, -1);
    edName->clear();
    edNotes->clear();
    EditMode = false;
    Saved = false;
    DepId = 0;
    FirmId = firmId;
    BuildId = 0;
    LoadedRow = {};
}

void TfmEdDep::LoadDep(int depId)
{
    // These starting values stand when no row is found, and the combos are then filled with no
    // department's choices. A row whose exec_id is null gives 0, not -1.
    int firmId = 0, profileId = 0, execId = -1;
    edName->clear();
    edNotes->clear();
    LoadedRow = {};
    // The inner join supplies the firm's building. A department without a matching firm yields no
    // row, so the text fields stay empty and LoadedRow stays blank.
    WalkQuery(DM->quTOuterRead,
              "select d.*, f.build_id from departments d join firms f on d.firm_id=f.firm_id where dep_id=:dep_id",
              dbkit::Params({{"dep_id", depId}}), [&](const dbkit::Query& q) {
                  LoadedRow = DepartmentRow.taken(depId, q);
                  edName->setText(q.value("dep_name").toString());
                  edNotes->setText(q.value("notes").toString());
                  BuildId = q.value("build_id").toInt();
                  firmId = q.value("firm_id").toInt();
                  profileId = q.value("profile_id").toInt();
                  execId = q.value("exec_id").toInt();
              });
    // Filled after the query, when the ids to select are known.
    FillFirmCombo(cbFirm, firmId);
    FillProfileCombo(cbProf, profileId);
    FillWorkmaskCombo(cbExec, execId);
    EditMode = true;
    Saved = false;
    DepId = depId;
    FirmId = firmId;
}

void TfmEdDep::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The keyboard layout is the desktop's business here; the name field
    // takes the focus.
    edName->setFocus();
}

// Stops at an empty name, then saves and logs. If the row changed meanwhile, the reload passed to
// RunRowSave reads the department again and renews LoadedRow, so the next attempt is compared with
// the current row.
void TfmEdDep::bbSaveClick()
{
    if (!RequireText(edName, "Не указано наименование подразделения"))
        return;
    TDepartmentData data{EditMode ? DepId : 0, edName->text(), edNotes->text(), comboId(cbFirm), comboId(cbProf),
                         comboId(cbExec), LoadedRow};
    if (!RunRowSave(this, [&] { SaveDepartment(data); }, SaveFailedHeadline, [this] { LoadDep(DepId); }))
        return;
    AddOperLog(EditMode ? olChanged : olAdded,
               (EditMode ? "Изменение подразделения " : "Добавление подразделения ") + Quoted(data.name),
               WorkstationName);
    DepId = data.depId;
    // The operator may have picked another firm in the combo, so FirmId follows what was stored.
    FirmId = data.firmId;
    Saved = true;
    accept();
}

// Creates the dialog, lets the caller's function fill it, and only then shows it. If the load
// throws, the unique_ptr frees the form and the exception goes on to the caller.
static bool runDepEditor(const std::function<void(TfmEdDep&)>& load)
{
    std::unique_ptr<TfmEdDep> form(fmEdDep = new TfmEdDep);
    load(*form);
    RunModal(form.get());
    return form->Saved;
}

bool ShowNewDepForm(int firmId)
{
    return runDepEditor([firmId](TfmEdDep& f) { f.NewDep(firmId); });
}

bool ShowEdDepForm(int depId)
{
    return runDepEditor([depId](TfmEdDep& f) { f.LoadDep(depId); });
}
