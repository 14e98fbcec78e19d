/*
 * Edits one building in a modal dialog and writes it to the buildings table. A load fills the
 * fields and keeps a snapshot of the row; the save passes both to SaveBuilding, which verifies the
 * snapshot and then updates or inserts in the same transaction. BuildId and the log are touched
 * only after that succeeds, and the show functions return Saved.
 */
#include "ed_build.h"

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

TfmEdBuild* fmEdBuild = nullptr;

namespace {
// What the editor writes back of a building.
const dbkit::RowColumns BuildingRow("buildings", "build_id", {"build_name", "notes", "addr"});
} // namespace

void SaveBuilding(TBuildingData& data)
{
    // The check and the write share trWrite, and the check comes first, so an edit never starts on
    // a row that fails it. An exception leaves the function before commit is reached.
    dbkit::TransactionGuard guard(DM->trWrite);
    data.loaded.verify(DM->IBDB, DM->trWrite);
    dbkit::Params p = dbkit::Params({{"build_name", data.name}, {"addr", data.addr}, {"notes", data.notes}});
    if (data.buildId) {
        // An update that finds no row raises no SQL error by itself, so the count is checked to
        // notice a building deleted meanwhile.
        ExpectRowsAffected(BuildingRow.update(DM->IBDB, DM->trWrite, data.buildId, p));
    } else {
        const int id = int(DM->IBDB.genId("build_id_gen", 1));
        p.set("build_id", id);
        p.set("oper_id", CurOperId);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into buildings (build_id, build_name, addr, notes, date_record, oper_id)  values "
                       "(:build_id, :build_name, :addr, :notes, current_timestamp, :oper_id)",
                       p);
        // Hands the new id back through data; bbSaveClick copies it to BuildId.
        data.buildId = id;
    }
    guard.commit();
}

TfmEdBuild::TfmEdBuild(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdBuild");
    setWindowTitle("Объекты - редактирование");
    // The helper creates the widgets and stores them through the member addresses given here, so
    // the fields can't be used before this call. Each entry also names the table column its field
    // belongs to.
    BuildTextFieldsEditor(this, "Объект", "buildings",
                          {
                           {"edName", "Наименование:", "build_name", &edName},
                           {"edAddr", "Адрес:", "addr", &edAddr},
                           {"edNotes", "Описание:", "notes", &edNotes}},
                          &bbSave, &bbCancel, [this] { bbSaveClick(); });
    resize(480, 200);
    ApplyTheme(this);
}

TfmEdBuild::~TfmEdBuild()
{
    if (fmEdBuild == this)
        fmEdBuild = nullptr;
}

void TfmEdBuild::NewBuild()
{
    edName->clear();
    edAddr->clear();
    edNotes->clear();
    EditMode = false;
    Saved = false;
    BuildId = 0;
    LoadedRow = {};
}

void TfmEdBuild::LoadBuild(int buildId)
{
    // Clears the form first. If the query finds no row, the fields are empty and LoadedRow holds
    // nothing, instead of keeping values from an earlier load.
    NewBuild();
    WalkQuery(DM->quTRead, "select * from buildings where build_id=:build_id", dbkit::Params({{"build_id", buildId}}),
              [this, buildId](const dbkit::Query& q) {
                  LoadedRow = BuildingRow.taken(buildId, q);
                  edName->setText(q.value("build_name").toString());
                  edAddr->setText(q.value("addr").toString());
                  edNotes->setText(q.value("notes").toString());
              });
    EditMode = true;
    BuildId = buildId;
}

void TfmEdBuild::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The keyboard layout is the desktop's business here; the name field
    // takes the focus.
    edName->setFocus();
}

void TfmEdBuild::bbSaveClick()
{
    if (!RequireText(edName, "Не указано наименование объекта"))
        return;
    // The id counts only in edit mode; 0 sends SaveBuilding to its insert branch.
    TBuildingData data{EditMode ? BuildId : 0, edName->text(), edAddr->text(), edNotes->text(), LoadedRow};
    if (!RunRowSave(this, [&] { SaveBuilding(data); }, SaveFailedHeadline, [this] { LoadBuild(BuildId); }))
        return;
    AddOperLog(EditMode ? olChanged : olAdded,
               (EditMode ? "Изменение объекта " : "Добавление объекта ") + Quoted(data.name), WorkstationName);
    BuildId = data.buildId;
    Saved = true;
    accept();
}

// Id 0 opens an empty form. The dialog is created anew for each call and freed on return, after
// Saved has been read.
static bool runBuildEditor(int buildId)
{
    std::unique_ptr<TfmEdBuild> form(fmEdBuild = new TfmEdBuild);
    if (buildId)
        form->LoadBuild(buildId);
    else
        form->NewBuild();
    RunModal(form.get());
    return form->Saved;
}

bool ShowNewBuildForm() { return runBuildEditor(0); }

bool ShowEdBuildForm(int buildId) { return runBuildEditor(buildId); }
