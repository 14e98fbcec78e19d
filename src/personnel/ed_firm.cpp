/*
 * Edits one firm in a modal dialog and writes it back together with its logo. The show functions
 * build the dialog, fill it through NewFirm or LoadFirm and run it; bbSaveClick copies the fields
 * into a TFirmData and SaveFirm writes that through DM->trWrite. The row snapshot taken at load
 * travels with the data, so the save can tell that the row has changed meanwhile. The logo takes a
 * path of its own: picture_ works on the cached dataset quPH and on PhotoState, and the pending
 * row reaches the database only inside SaveFirm's transaction.
 */
#include "ed_firm.h"

#include "ModalRunner.h"
#include "globalex.h"
#include "photoes.h"
#include "pictures.h"

#include "ComboValues.h"
#include "DataSet.h"
#include "Icons.h"
#include "MessageBox.h"
#include "MyDBImage.h"
#include "webcam.h"
#include "Transaction.h"
#include "fmDM.h"
#include "editorkit.h"
#include "fieldlimits.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "lookups.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

TfmEdFirm* fmEdFirm = nullptr;

namespace {
// What the editor writes back of a firm.
const dbkit::RowColumns FirmRow("firms", "firm_id",
                                {"firm_name", "notes", "build_id", "photo_id", "param1", "param2", "param3", "param4"});
} // namespace

// photoId and firmId are written into data before the commit, so they count only when the call
// returns normally. bbSaveClick copies them to the form only after a successful save.
void SaveFirm(TFirmData& data, dbkit::DataSet* pictures)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    // First, so that a refused save leaves the new logo waiting in the editor.
    data.loaded.verify(DM->IBDB, DM->trWrite);
    // Removing a logo only cuts the firm's link: photo_id is saved as 0, the value a new firm
    // starts with.
    if (data.photoState == TPictureChange::Removed)
        data.photoId = 0;
    // The id is drawn before the firm is written because both rows must carry it: if the generator
    // gives 57, the logo row and the firm both get photo_id 57. With no dataset or no pending row
    // the block is skipped and the firm keeps the photo_id it came with.
    if (data.photoState == TPictureChange::New && pictures && pictures->hasPendingUpdates()) {
        data.photoId = int(DM->IBDB.genId("photo_id_gen", 1));
        const int row = pictures->currentRow();
        pictures->setValue(row, "photo_id", data.photoId);
        pictures->setValue(row, "oper_id", CurOperId);
        pictures->applyUpdates();
    }
    // Built after the logo block, since photo_id may just have changed there. Update and insert
    // share this set; the insert adds firm_id to it.
    dbkit::Params p = dbkit::Params({{"firm_name", data.name},
                                   {"notes", data.notes},
                                   {"build_id", data.buildId},
                                   {"photo_id", data.photoId},
                                   {"param1", data.params[0]},
                                   {"param2", data.params[1]},
                                   {"param3", data.params[2]},
                                   {"param4", data.params[3]},
                                   {"oper_id", CurOperId}});
    if (data.firmId) {
        // The time and operator stamps go in as extra assignments because FirmRow lists only what
        // the operator edits.
        ExpectRowsAffected(FirmRow.update(DM->IBDB, DM->trWrite, data.firmId, p,
                                          "date_record=current_timestamp, oper_id=:oper_id"));
    } else {
        const int id = int(DM->IBDB.genId("firm_id_gen", 1));
        p.set("firm_id", id);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into firms (firm_id, firm_name, build_id, notes, date_record, oper_id, photo_id, "
                       "param1, param2, param3, param4)  values (:firm_id, :firm_name, :build_id, :notes, "
                       "current_timestamp, :oper_id, :photo_id, :param1, :param2, :param3, :param4)",
                       p);
        // An operator scoped by firm sees the firm he has just made.
        if (CurLevelDep == "F")
            dbkit::execSql(DM->IBDB, DM->trWrite,
                           "insert into oper_dep (prof_id, build_id, firm_id, dep_id) values (:prof_id, :build_id, "
                           ":firm_id, 0)",
                           dbkit::Params({{"prof_id", CurProfId}, {"build_id", data.buildId}, {"firm_id", id}}));
        data.firmId = id;
    }
    guard.commit();
    // Reached only once the commit has gone through. Settling the cached row earlier would mark
    // the logo as stored while the transaction could still fail.
    if (data.photoState == TPictureChange::New && pictures)
        pictures->commitUpdates();
}

// Widgets come first, the logo dataset after them, and picture_ is attached last because it needs
// both the image and the dataset.
TfmEdFirm::TfmEdFirm(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdFirm");
    setWindowTitle("Фирмы - редактирование");
    auto* lay = new QVBoxLayout(this);
    auto* box = new QGroupBox("Фирма", this);
    auto* body = new QHBoxLayout(box);
    auto* form = new QFormLayout;
    edName = new QLineEdit(box);
    edName->setObjectName("edName");
    LimitToColumn(edName, "firms", "firm_name");
    cbBuild = new TComboValues(box);
    cbBuild->setObjectName("cbBuild");
    edNotes = new QPlainTextEdit(box);
    edNotes->setObjectName("edNotes");
    edNotes->setFixedHeight(70);
    LimitToColumn(edNotes, "firms", "notes");
    form->addRow("Наименование:", edName);
    form->addRow("Объект:", cbBuild);
    form->addRow("Описание:", edNotes);
    auto* params = new QFormLayout;
    // Addresses of the members, so one loop can create each edit and store it: i = 0 fills
    // edParam1, limits it to column param1 and labels it 1.
    QLineEdit** edits[] = {&edParam1, &edParam2, &edParam3, &edParam4};
    for (int i = 0; i < 4; ++i) {
        QLineEdit* e = *edits[i] = new QLineEdit(box);
        e->setObjectName(QString("edParam%1").arg(i + 1));
        LimitToColumn(e, "firms", QString("param%1").arg(i + 1));
        params->addRow(QString::number(i + 1), e);
        ConnectGuarded(e, &QLineEdit::returnPressed, this, &TfmEdFirm::bbSaveClick);
    }
    auto* paramBox = new QGroupBox("Параметры:", box);
    paramBox->setLayout(params);
    form->addRow(paramBox);
    body->addLayout(form, 1);

    // The logo, with its menu on the button and on the picture.
    TPictureMenuHandlers logoMenu;
    logoMenu.loadFile = [this](const QString& file) { LoadLogoFile(file); };
    logoMenu.loadTitle = "Логотип";
    logoMenu.paste = [this] { miPasteClick(); };
    logoMenu.remove = [this] { miDeletePhotoClick(); };
    const TPictureColumn logo = NewPictureColumn(
        this, box, {"PhotoImage", QSize(160, 160), "Нет логотипа", "Логотип...", "insert-image"}, logoMenu);
    PhotoImage = logo.image;
    bbPhoto = logo.button;
    logo.layout->insertWidget(0, new QLabel("Логотип:", box));
    body->addLayout(logo.layout);
    lay->addWidget(box);
    lay->addLayout(SaveCancelButtons(this, &bbSave, &bbCancel, [this] { bbSaveClick(); }));
    // Enter saves from the name and the parameter edits. The notes field is multi-line and keeps
    // Enter for line breaks.
    ConnectGuarded(edName, &QLineEdit::returnPressed, this, &TfmEdFirm::bbSaveClick);

    trPhoto = std::make_unique<dbkit::Transaction>(DM->IBDB, dbkit::Transaction::ReadCommittedWriteWait);
    quPH = new dbkit::DataSet(DM->IBDB, *trPhoto, this);
    quPH->setSelectSql("select photo_id, photo, date_record, oper_id from photoes where photo_id=:photo_id");
    // No columns are named, so the four values must follow the order of the columns in photoes.
    quPH->setInsertSql("insert into photoes values (:photo_id, :photo,current_timestamp, :oper_id)");
    // With cached updates a chosen picture stays in memory until SaveFirm applies it, which lets
    // done() drop it when the editor is cancelled.
    quPH->setCachedUpdates(true);
    // Reads use trPhoto, but changes go out through the transaction SaveFirm commits. This is what
    // makes the logo and the firm succeed or fail together.
    quPH->setUpdateTransaction(&DM->trWrite);
    PhotoImage->setDataField("photo");
    PhotoImage->setDataSource(quPH);
    picture_.attach(PhotoImage, quPH);

    resize(640, 400);
    ApplyTheme(this);
}

// trPhoto is a member and dies before the base class does, so the image is unhooked and the
// dataset closed here, while their transaction still exists.
TfmEdFirm::~TfmEdFirm()
{
    PhotoImage->setDataSource(nullptr);
    quPH->close();
    // An exception must not leave a destructor. Nothing of the firm depends on this commit, as its
    // changes went through DM->trWrite.
    try {
        trPhoto->commit();
    } catch (...) {
    }
    // Cleared only when it still points here, so a newer editor's pointer survives.
    if (fmEdFirm == this)
        fmEdFirm = nullptr;
}

// Also the first step of LoadFirm, so a field added to the editor has to be reset here or a reload
// could show its old value.
void TfmEdFirm::NewFirm()
{
    FillBuildCombo(cbBuild, -1);
    edName->clear();
    edNotes->clear();
    for (QLineEdit* e : {edParam1, edParam2, edParam3, edParam4})
        e->clear();
    EditMode = false;
    Saved = false;
    FirmId = 0;
    PhotoId = 0;
    PhotoState = TPictureChange::Unchanged;
    LoadedRow = {};
    picture_.open(0);
}

// Starts from an empty form, so a firm that is no longer there leaves blank fields and an empty
// snapshot. The id must come by value: the reload in bbSaveClick passes the member FirmId, which
// NewFirm sets to 0 before the query runs.
void TfmEdFirm::LoadFirm(int firmId)
{
    NewFirm();
    int buildId = -1;
    WalkQuery(DM->quTRead, "select * from firms where firm_id=:firm_id", dbkit::Params({{"firm_id", firmId}}),
              [&](const dbkit::Query& q) {
                  // Taken from the very row that fills the fields, so the later check compares
                  // against what the operator saw.
                  LoadedRow = FirmRow.taken(firmId, q);
                  edName->setText(q.value("firm_name").toString());
                  edNotes->setPlainText(q.value("notes").toString());
                  edParam1->setText(q.value("param1").toString());
                  edParam2->setText(q.value("param2").toString());
                  edParam3->setText(q.value("param3").toString());
                  edParam4->setText(q.value("param4").toString());
                  PhotoId = q.value("photo_id").toInt();
                  buildId = q.value("build_id").toInt();
              });
    // Waits for the query because the building is known only then; -1 remains when no row was
    // found.
    FillBuildCombo(cbBuild, buildId);
    picture_.open(PhotoId);
    // Set after NewFirm, which resets both. In the other order a save would insert a second firm.
    EditMode = true;
    FirmId = firmId;
}

void TfmEdFirm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The keyboard layout is the desktop's business here; the name field
    // takes the focus.
    edName->setFocus();
}

void TfmEdFirm::LoadLogoFile(const QString& fileName)
{
    picture_.loadFile(fileName);
}

void TfmEdFirm::miPasteClick()
{
    // A pasted logo is always a new picture of the store, as a loaded one is.
    picture_.pasteClipboard();
}

void TfmEdFirm::miDeletePhotoClick()
{
    picture_.remove();
}

void TfmEdFirm::bbSaveClick()
{
    if (!RequireText(edName, "Не указано наименование фирмы"))
        return;
    TFirmData data;
    data.firmId = EditMode ? FirmId : 0;
    data.name = edName->text();
    // Index 0 and -1 (nothing selected) are both stored as building 0; ids are taken from index 1
    // on.
    data.buildId = cbBuild->currentIndex() > 0 ? cbBuild->currentId() : 0;
    data.notes = edNotes->toPlainText();
    const QLineEdit* params[] = {edParam1, edParam2, edParam3, edParam4};
    for (int i = 0; i < 4; ++i)
        data.params[i] = params[i]->text();
    data.photoId = PhotoId;
    data.photoState = PhotoState;
    data.loaded = LoadedRow;
    // A webcam left previewing would hold the camera while the editor saves.
    if (data.photoState == TPictureChange::New && fmWebCam)
        fmWebCam->StopPreview();
    // On failure the dialog stays open, and neither the log nor the form's ids are touched.
    if (!RunRowSave(this, [&] { SaveFirm(data, quPH); }, "Не удается сохранить данные.",
                    [this] { LoadFirm(FirmId); }))
        return;
    AddOperLog(EditMode ? olChanged : olAdded,
               (EditMode ? "Изменение фирмы " : "Добавление фирмы ") + Quoted(data.name), WorkstationName);
    FirmId = data.firmId;
    PhotoId = data.photoId;
    PhotoState = TPictureChange::Unchanged;
    // Must precede accept(), which runs done(): with Saved still false the dataset's updates would
    // be cancelled there.
    Saved = true;
    accept();
}

void TfmEdFirm::done(int r)
{
    // A picture not saved is thrown away with the editor's run.
    if (!Saved)
        quPH->cancelUpdates();
    QDialog::done(r);
}

// An id of 0 opens an empty editor. Saved is read before the unique_ptr destroys the form, whose
// destructor also clears fmEdFirm.
static bool runFirmEditor(int firmId)
{
    std::unique_ptr<TfmEdFirm> form(fmEdFirm = new TfmEdFirm);
    if (firmId)
        form->LoadFirm(firmId);
    else
        form->NewFirm();
    RunModal(form.get());
    return form->Saved;
}

bool ShowNewFirmForm() { return runFirmEditor(0); }

bool ShowEdFirmForm(int firmId) { return runFirmEditor(firmId); }
