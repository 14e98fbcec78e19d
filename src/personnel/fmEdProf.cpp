/*
 * Edits an access profile, its name, note and rights rows, in a modal dialog that also creates new
 * profiles and clones existing ones. The three Show functions go through runProfileEditor, which
 * loads the dialog in one of these ways, runs it and passes the number back after a save. The
 * profile's row belongs to the caller's list, while the rights rows live in the dialog's own
 * quAccess. Until a save succeeds, changes to both are pending, and every other way out cancels
 * them.
 */
#include "fmEdProf.h"

#include "FormState.h"
#include "globalex.h"

#include "DataSet.h"
#include "MessageBox.h"
#include "ModalRunner.h"
#include "fmDM.h"
#include "fieldlimits.h"
#include "saveruns.h"
#include "operlog.h"
#include "profilelogic.h"
#include "rightsgrid.h"
#include "session.h"
#include "theme.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

TfrmEdProf* frmEdProf = nullptr;

TfrmEdProf::TfrmEdProf(dbkit::DataSet* quProf, QWidget* parent) : QDialog(parent), quProf_(quProf)
{
    setObjectName("frmEdProf");
    resize(760, 560);
    auto* lay = new QVBoxLayout(this);
    auto* top = new QGroupBox("Профиль", this);
    auto* form = new QFormLayout(top);
    edName = new QLineEdit(top);
    edName->setObjectName("edName");
    LimitToColumn(edName, "profiles", "profile_name");
    edName1 = new QLineEdit(top);
    edName1->setObjectName("edName1");
    LimitToColumn(edName1, "profiles", "notes");
    form->addRow("Наименование:", edName);
    form->addRow("Примечание:", edName1);
    lay->addWidget(top);

    auto* mid = new QGroupBox("Доступ", this);
    auto* midLay = new QVBoxLayout(mid);
    rights = new TRightsGrid(TRightsLayout::ZoneRow, TRightsGrid::Mode::Profile, mid);
    midLay->addWidget(rights);
    lay->addWidget(mid, 1);

    auto* bottom = new QHBoxLayout;
    PB = new QProgressBar(this);
    PB->setObjectName("PB");
    PB->setRange(0, 100);
    PB->hide();
    bottom->addWidget(PB, 1);
    bottom->addStretch();
    bbSave = new QPushButton("Сохранить", this);
    bbSave->setObjectName("bbSave");
    bbCancel = new QPushButton("Отмена", this);
    bbCancel->setObjectName("bbCancel");
    bottom->addWidget(bbSave);
    bottom->addWidget(bbCancel);
    lay->addLayout(bottom);
    ConnectGuarded(bbSave, &QPushButton::clicked, this, &TfrmEdProf::BitBtn1Click);
    connect(bbCancel, &QPushButton::clicked, this, &TfrmEdProf::BitBtn2Click);

    quAccess = NewProfileGrid();
    ApplyTheme(this);
    // Without the data module there are no settings to keep the window's state in, so the dialog
    // goes without it.
    if (DM)
        new TFormState(this, &DM->rzIni, "formstate_edprofile");
}

TfrmEdProf::~TfrmEdProf()
{
    // The grid is a child widget and is freed by the base class, after this class's members,
    // quAccess among them. It has to let go of the data set first.
    rights->setDataSet(nullptr);
    quAccess->close();
    if (frmEdProf == this)
        frmEdProf = nullptr;
}

void TfrmEdProf::showListRow()
{
    edName->setText(quProf_->field("profile_name").toString());
    edName1->setText(quProf_->field("notes").toString());
}

void TfrmEdProf::startNew()
{
    setWindowTitle("Новый профиль доступа");
    IsNew = true;
    // The number is drawn before anything is saved, because the rights rows need it as soon as
    // they are loaded. A cancelled profile leaves a gap in the numbering.
    ProfileId = int(DM->IBDB.genId("profile_id_gen", 1));
    const int row = quProf_->appendRow();
    quProf_->setValue(row, "profile_id", ProfileId);
    quProf_->setValue(row, "profile_name", "Новый профиль");
    quProf_->setValue(row, "notes", "-");
    quProf_->setValue(row, "oper_id", CurOperId);
    // The new row becomes the current one, since showListRow and CloneProfile work on the list's
    // current row. Until the save it is a pending row, which discard takes back.
    quProf_->setCurrentRow(row);
}

void TfrmEdProf::NewProfile()
{
    startNew();
    rights->beginBulk();
    LoadNewProfileRows(*quAccess, ProfileId);
    rights->setDataSet(quAccess.get());
    rights->endBulk();
    showListRow();
}

void TfrmEdProf::CloneProfile(int sourceId)
{
    startNew();
    quProf_->setValue(quProf_->currentRow(), "date_record", QDateTime::currentDateTime());
    rights->beginBulk();
    // The rights come from sourceId but are loaded for the new ProfileId. Name and note are not
    // taken from the source: they are the defaults set by startNew.
    LoadCloneRows(*quAccess, sourceId, ProfileId);
    rights->setDataSet(quAccess.get());
    rights->endBulk();
    showListRow();
}

void TfrmEdProf::EditProfile(int profileId)
{
    setWindowTitle("Редактирование профиля доступа");
    IsNew = false;
    ProfileId = profileId;
    // The list is moved to the profile first, so that showListRow takes its texts from the right
    // row.
    quProf_->locate("profile_id", profileId);
    // Read before the rights rows: a save made elsewhere in between can only
    // refuse this editor's save, never slip past it.
    LoadedRow = dbkit::RowSnapshot("profiles", "profile_id", profileId);
    const bool found = LoadedRow.read(DM->IBDB, DM->trRead, {"profile_name", "notes", "date_record"});
    // The rights as they were on opening are handed to the save with LoadedRow, so it can compare
    // against both.
    LoadedRights = ReadProfileRights(profileId);
    LoadProfileRows(*quAccess, profileId);
    rights->setDataSet(quAccess.get());
    quAccess->first();
    showListRow();
    // The list may be older than the row: the editor shows what it guards.
    if (found) {
        edName->setText(LoadedRow.value("profile_name").toString());
        edName1->setText(LoadedRow.value("notes").toString());
    }
}

void TfrmEdProf::BitBtn1Click()
{
    if (edName->text().isEmpty()) {
        ShowMessage("Не указано наименование профиля.", MessageKind::Warning);
        edName->setFocus();
        return;
    }
    if (edName1->text().isEmpty())
        edName1->setText(" ");
    const int row = quProf_->findRow("profile_id", ProfileId);
    TProfileSave s;
    s.profileId = ProfileId;
    s.isNew = IsNew;
    s.name = edName->text();
    s.notes = edName1->text();
    // A new profile has no earlier state to compare with, so the loaded row and rights are passed
    // for an existing one only.
    if (!IsNew) {
        s.loaded = LoadedRow;
        s.loadedRights = LoadedRights;
    }
    // The operator recorded in the list's row is kept. CurOperId steps in when the profile is not
    // in the list (row is -1) or the field is null.
    s.operId = row >= 0 && !quProf_->isNull(row, "oper_id") ? quProf_->value(row, "oper_id").toInt() : CurOperId;
    const auto confirm = [](int tokens) {
        return AskYesNo("Измененные права доступа будут применены к " + QString::number(tokens) +
                        " картам. Продолжить сохранение профиля?");
    };
    const auto progress = [this](int done, int all) {
        if (!PB->isVisible()) {
            PB->setValue(0);
            PB->show();
        }
        // The floating-point factor keeps the fraction until rounding: 3 of 8 is 37.5 and shows as
        // 38. Events are processed so that the bar is repainted, but without user input, so no
        // click or key can reach the dialog in the middle of a save.
        PB->setValue(int(std::lround(100.0 * done / all)));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    bool saved = false;
    // The disabled button is also the sign of a running save that closeEvent looks at, so it must
    // be enabled again on every way on from here.
    bbSave->setEnabled(false);
    // Nothing of a failed save stays; the operator may correct and save again.
    RunRowSave(this, [&] { saved = SaveProfile(s, *quAccess, confirm, progress); }, "Профиль доступа не сохранен.",
               [this] {
                   // The pending rights are dropped before the reload. EditProfile then takes a
                   // new LoadedRow and LoadedRights, against which the next attempt is compared.
                   quAccess->cancelUpdates();
                   EditProfile(ProfileId);
               });
    bbSave->setEnabled(true);
    PB->setValue(0);
    PB->hide();
    // `saved` stays false unless SaveProfile returned true; the dialog then remains open.
    if (!saved)
        return;
    // The list's row gets the values that were saved, and committing settles them, so a later
    // cancelUpdates on the list does not take them back.
    if (row >= 0) {
        quProf_->setValue(row, "profile_name", s.name);
        quProf_->setValue(row, "notes", s.notes);
    }
    quProf_->commitUpdates();
    Saved = true;
    accept();
}

void TfrmEdProf::discard()
{
    // For a new or cloned profile, cancelling the list's updates also removes the row that
    // startNew appended.
    quAccess->cancelUpdates();
    quProf_->cancelUpdates();
}

void TfrmEdProf::BitBtn2Click() { reject(); }

void TfrmEdProf::reject()
{
    // The Cancel button, Escape and closing the window all end here, so unsaved changes are
    // dropped in one place.
    if (!Saved)
        discard();
    QDialog::reject();
}

void TfrmEdProf::closeEvent(QCloseEvent* e)
{
    // A save in progress keeps the dialog open.
    if (!bbSave->isEnabled()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

static bool runProfileEditor(dbkit::DataSet* list, QWidget* parent, int& profileId,
                             const std::function<void(TfrmEdProf&)>& load)
{
    // Without a list there is no row to edit, so no dialog is made. profileId is written after a
    // save only; on cancel the caller keeps its value. The results are read before the dialog is
    // deleted, and its destructor clears frmEdProf.
    if (!list)
        return false;
    frmEdProf = new TfrmEdProf(list, parent);
    bool saved = false;
    try {
        load(*frmEdProf);
        RunModal(frmEdProf);
        saved = frmEdProf->Saved;
        if (saved)
            profileId = frmEdProf->ProfileId;
    } catch (...) {
        // Loading can throw as well as the modal run. The dialog is freed before the exception
        // goes on to the caller.
        delete frmEdProf;
        throw;
    }
    delete frmEdProf;
    return saved;
}

bool ShowNewProfForm(dbkit::DataSet* list, QWidget* parent, int& profileId)
{
    return runProfileEditor(list, parent, profileId, [](TfrmEdProf& f) { f.NewProfile(); });
}

bool ShowCloneProfForm(dbkit::DataSet* list, QWidget* parent, int& profileId)
{
    // The source number is copied because profileId is a reference that receives the clone's
    // number after the save.
    const int source = profileId;
    return runProfileEditor(list, parent, profileId, [source](TfrmEdProf& f) { f.CloneProfile(source); });
}

bool ShowEdProfForm(dbkit::DataSet* list, QWidget* parent, int& profileId)
{
    const int id = profileId;
    return runProfileEditor(list, parent, profileId, [id](TfrmEdProf& f) { f.EditProfile(id); });
}
