/*
 * Lets an operator create or edit a section, with the loops it groups, and a sector, each in its
 * own modal dialog. A Show function creates the form, fills it, runs it and reports through Saved
 * whether a save took place. In the section dialog loops move between a tree of candidates and the
 * list of members; lbEnterID runs parallel to that list, so the two have to change together. The
 * moves stay in memory until bbOKClick has checked the input and handed it over with the snapshots
 * taken at loading. The tree is built after the member list, because its query takes lbEnterID.
 */
#include "ed_section.h"

#include "CheckTree.h"
#include "ComboValues.h"
#include "MessageBox.h"
#include "ModalRunner.h"
#include "Query.h"
#include "fmDM.h"
#include "editorkit.h"
#include "fieldlimits.h"
#include "globalex.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "lookups.h"
#include "operlog.h"
#include "registry.h"
#include "sectionsave.h"
#include "session.h"
#include "theme.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <memory>

// These point at the open form but do not own it: the unique_ptr in the Show functions does, and
// the destructors reset them.
TfmEdSection* fmEdSection = nullptr;
TfmEdTSection* fmEdTSection = nullptr;

namespace {

// An input the editor refuses: the message, and the field to put right.
void refuse(QWidget* field, const QString& text)
{
    // The focus moves after the message call, so the cursor ends up in the field to correct. The
    // callers write "return refuse(...)", which works because both sides return void.
    ShowMessage(text, MessageKind::Warning);
    field->setFocus();
}

} // namespace

// ---------------------------------------------------------------------------
// The section editor.

TfmEdSection::TfmEdSection(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdSection");
    setWindowTitle("Разделы");
    auto* lay = new QVBoxLayout(this);

    auto* fields = new QGridLayout;
    edName = new QLineEdit(this);
    edName->setObjectName("edName");
    LimitToColumn(edName, "sections", "section_name");
    cbTSect = new TComboValues(this);
    cbTSect->setObjectName("cbTSect");
    edNotes = new QLineEdit(this);
    edNotes->setObjectName("edNotes");
    LimitToColumn(edNotes, "sections", "notes");
    cbHost = new TComboValues(this);
    cbHost->setObjectName("cbHost");
    // Typed input reaches 999999999 at most, below the int limit of 2147483647, so toInt in
    // bbOKClick does not overflow on it; an empty field is what it has to catch.
    edNum = new QLineEdit(this);
    edNum->setObjectName("edNum");
    // A whole number that the integer column holds.
    edNum->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{1,9}"), edNum));
    edNum->setMaximumWidth(100);
    fields->addWidget(new QLabel("Наименование:", this), 0, 0);
    fields->addWidget(edName, 0, 1, 1, 3);
    fields->addWidget(new QLabel("Сектор:", this), 1, 0);
    fields->addWidget(cbTSect, 1, 1, 1, 3);
    fields->addWidget(new QLabel("Примечание:", this), 2, 0);
    fields->addWidget(edNotes, 2, 1, 1, 3);
    fields->addWidget(new QLabel("Хост:", this), 3, 0);
    fields->addWidget(cbHost, 3, 1);
    fields->addWidget(new QLabel("№ раздела", this), 3, 2, Qt::AlignRight);
    fields->addWidget(edNum, 3, 3);
    fields->setColumnStretch(1, 1);
    lay->addLayout(fields);

    auto* box = new QGroupBox("Контроллеры в составе", this);
    auto* lists = new QGridLayout(box);
    lbEnter = new QListWidget(box);
    lbEnter->setObjectName("lbEnter");
    lbEnter->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Both widgets report to eventFilter: the list for the Delete key, the tree for the moment it
    // receives the focus.
    lbEnter->installEventFilter(this);
    tvReaders = new TCheckTree(box);
    tvReaders->setObjectName("tvReaders");
    tvReaders->installEventFilter(this);
    QVBoxLayout* arrows = MoveArrows(box, &bbEnterTo, "Включить отмеченные шлейфы в раздел", &bbEnterFrom,
                                     "Исключить выделенные шлейфы из раздела");
    rbAll = new QRadioButton("Все", box);
    rbAll->setObjectName("rbAll");
    rbTime = new QRadioButton("Только свободные", box);
    rbTime->setObjectName("rbTime");
    // Set before the first FillLoopTree, which reads this button to choose its query.
    rbTime->setChecked(true);
    auto* radios = new QHBoxLayout;
    radios->addWidget(new QLabel("Шлейфы:", box));
    radios->addStretch();
    radios->addWidget(rbAll);
    radios->addWidget(rbTime);
    lists->addWidget(new QLabel("Шлейфы в составе раздела", box), 0, 0);
    lists->addLayout(radios, 0, 2);
    lists->addWidget(lbEnter, 1, 0);
    lists->addLayout(arrows, 1, 1);
    lists->addWidget(tvReaders, 1, 2);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(2, 1);
    lay->addWidget(box, 1);
    lay->addLayout(SaveCancelButtons(this, &bbSave, &bbCancel, [this] { bbOKClick(); }));

    connect(bbEnterTo, &QPushButton::clicked, this, [this] { bbEnterToClick(); });
    connect(bbEnterFrom, &QPushButton::clicked, this, [this] { bbEnterFromClick(); });
    ConnectGuarded(edName, &QLineEdit::returnPressed, this, [this] { bbOKClick(); });
    // The tree offers the loops on the lines of the chosen host.
    ConnectGuarded(cbHost, &QComboBox::currentIndexChanged, this, [this] {
        // While loading_ is set the host changes by program, and the tree would be queried with a
        // member list that is not loaded yet.
        if (!loading_)
            FillLoopTree();
    });
    resize(720, 520);
    ApplyTheme(this);

    // A host whose lines lie in two buildings has an entry for each.
    loading_ = true;
    WalkQuery(DM->quTRead, "select distinct client_ip, build_id from clients where client_id>0", {},
              [this](const dbkit::Query& q) {
                  cbHost->addValue(q.value("client_ip").toString(), q.value("build_id").toString());
              });
    // Without lines in the database there is no entry to choose; the index stays -1 and bbOKClick
    // refuses to save.
    cbHost->setCurrentIndex(cbHost->count() > 0 ? 0 : -1);
    loading_ = false;
}

TfmEdSection::~TfmEdSection()
{
    // The pointer is cleared only while it still refers to this form, so destroying an older form
    // leaves a newer one reachable.
    if (fmEdSection == this)
        fmEdSection = nullptr;
}

// Resets what an earlier section could have left behind. The member list and EditMode are reset
// before FillLoopTree, since both go into its query; the host stays as the constructor chose it.
void TfmEdSection::NewSection()
{
    EditMode = false;
    SectionId = 0;
    Saved = false;
    edName->clear();
    edNotes->clear();
    lbEnter->clear();
    lbEnterID.clear();
    lbToDelete.clear();
    LoadedRow = {};
    LoadedLoops = {};
    FillLoopTree();
    SetNextNumber();
}

// The number is a proposal that the operator may overwrite; bbOKClick checks on saving whether it
// has been taken in the meantime.
void TfmEdSection::SetNextNumber() { edNum->setText(QString::number(NextSectionNumber())); }

// Needs SectionId set beforehand. It reads the row, then the member loops, then the tree that
// depends on them, and also serves bbOKClick as the reload step of a save. If the row no longer
// exists, the callback does not run and LoadedRow stays empty.
void TfmEdSection::LoadSection()
{
    EditMode = true;
    Saved = false;
    lbToDelete.clear();
    LoadedRow = {};
    // Choosing the host below raises currentIndexChanged; the flag holds back the tree until
    // lbEnterID has been read, and FillLoopTree is then called once at the end.
    loading_ = true;
    WalkQuery(DM->quTRead,
              "select section_name, build_id, tsection_id, num, notes, client_ip from sections where "
              "section_id=:section_id",
              dbkit::Params({{"section_id", SectionId}}), [this](const dbkit::Query& q) {
                  LoadedRow = SectionRow.taken(SectionId, q);
                  edName->setText(q.value("section_name").toString());
                  edNotes->setText(q.value("notes").toString());
                  edNum->setText(q.value("num").toString());
                  FillTSectionCombo(cbTSect, q.value("tsection_id").toInt());
                  // The host's entry of the section's own building; re-saving
                  // must not move the section to another building.
                  const QString host = q.value("client_ip").toString();
                  const QString build = q.value("build_id").toString();
                  // The first entry with the right host is taken and then replaced by later ones
                  // until the building fits too. With entries (A, 1) and (A, 2) and a section of
                  // building 2, pick goes from 0 to 1 and stays there. If no entry of the host has
                  // that building, its last entry is chosen.
                  int pick = -1;
                  for (int i = 0; i < cbHost->count(); ++i)
                      if (cbHost->itemText(i) == host && (pick < 0 || cbHost->value(pick) != build))
                          pick = i;
                  if (pick >= 0)
                      cbHost->setCurrentIndex(pick);
              });
    loading_ = false;

    // Both lists are emptied together and filled row by row together, so that index i means the
    // same loop in each.
    lbEnter->clear();
    lbEnterID.clear();
    lbEnter->setEnabled(false);
    WalkQuery(DM->quTRead, EdSectionLoopsSql(SectionId, CurLevelReader, CurProfId), {},
              [this](const dbkit::Query& q) {
                  lbEnter->addItem(q.value("name").toString());
                  lbEnterID << q.value("dev_id").toInt();
              });
    // The snapshot is taken from the ids just read, with the same level and profile as the query,
    // so it describes the members as this operator was shown them, before the first move.
    LoadedLoops = SectionLoops.taken(SectionId, lbEnterID, SectionLoopsScope(CurLevelReader, CurProfId));
    lbEnter->setEnabled(true);
    FillLoopTree();
}

// Rebuilds the tree for the chosen host, the radio button and the current member list. The focused
// node is remembered by level and id, not by pointer, because clear() destroys the items; the
// level is needed since a controller and a loop may have the same id.
void TfmEdSection::FillLoopTree()
{
    QTreeWidgetItem* focused = tvReaders->currentItem();
    const int level = focused ? TCheckTree::nodeLevel(focused) : 0;
    const qint64 id = focused ? TCheckTree::nodeId(focused) : 0;
    tvReaders->clear();
    tvReaders->setEnabled(false);
    const QString host = cbHost->currentIndex() >= 0 ? cbHost->currentText() : QString();
    QTreeWidgetItem* ctrl = nullptr;
    // Starts a controller node when ctrl_id changes from one row to the next, which relies on the
    // query keeping a controller's rows together. Ids 4, 4, 7 give two nodes, whereas 4, 7, 4
    // would give three.
    int lastCtrl = -1;
    WalkQuery(DM->quTRead,
              LoopTreeSql(rbTime->isChecked(), lbEnterID, host, CurLevelReader, CurProfId, EditMode ? SectionId : 0),
              {}, [&](const dbkit::Query& q) {
                  const int ctrlId = q.value("ctrl_id").toInt();
                  if (!ctrl || ctrlId != lastCtrl) {
                      ctrl = tvReaders->addNode(nullptr, q.value("ctrl_name").toString(), ctrlId);
                      lastCtrl = ctrlId;
                  }
                  tvReaders->addNode(ctrl,
                                     q.value("dev_code_number").toString() + " - " + q.value("dev_name").toString(),
                                     q.value("dev_id").toInt());
              });
    // With nothing to offer the tree stays disabled, as set before the query.
    if (tvReaders->topLevelItemCount() == 0)
        return;
    tvReaders->expandAll();
    tvReaders->setEnabled(true);
    tvReaders->selectNode(level, id);
}

// Moves the ticked loops into the member list. The node list is collected first and holds leaves,
// so deleting one leaves the other pointers valid. Going backwards, ticked loops A, B, C are
// appended as C, B, A.
void TfmEdSection::bbEnterToClick()
{
    tvReaders->setEnabled(false);
    const QList<QTreeWidgetItem*> loops = tvReaders->nodes(1);
    for (auto it = loops.crbegin(); it != loops.crend(); ++it) {
        QTreeWidgetItem* node = *it;
        if (!TCheckTree::isTicked(node))
            continue;
        // The text and the id are appended in the same step, which keeps lbEnter and lbEnterID
        // aligned; the text has to be read before the node is deleted.
        lbEnter->addItem(node->parent()->text(0) + " " + node->text(0));
        lbEnterID << int(TCheckTree::nodeId(node));
        delete node;
    }
    // Controller nodes remain even when their last loop has moved, so the tree is enabled again as
    // long as it has a controller.
    tvReaders->setEnabled(tvReaders->topLevelItemCount() > 0);
}

// Expects valid row numbers in ascending order. They are removed from the end so that the
// remaining ones stay right: for rows 1 and 3, removing 1 first would shift the old row 4 into
// place 3.
void TfmEdSection::removeFromSection(const QList<int>& rows)
{
    if (rows.isEmpty())
        return;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const int r = *it;
        const int id = lbEnterID.takeAt(r);
        if (!lbToDelete.contains(id))
            lbToDelete << id;
        // takeItem passes the ownership of the item to the caller, so it has to be deleted here.
        delete lbEnter->takeItem(r);
    }
    // The tree is queried again with the shortened member list, so that its offer matches what the
    // section now holds.
    FillLoopTree();
}

// Walking the list from the top gives the ascending order that removeFromSection expects.
void TfmEdSection::bbEnterFromClick()
{
    QList<int> rows;
    for (int r = 0; r < lbEnter->count(); ++r)
        if (lbEnter->item(r)->isSelected())
            rows << r;
    removeFromSection(rows);
}

// Delete takes out the current item, while the button takes out the whole selection. The key is
// consumed even when no item is current. When the tree gets the focus, NoUpdate drops the current
// item but keeps the selection, so the button still has rows to work on.
bool TfmEdSection::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == lbEnter && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        const int r = lbEnter->currentRow();
        if (r >= 0)
            removeFromSection({r});
        return true;
    }
    // Working in the tree, the operator is done with the list's current item:
    // a Delete later must not take it out.
    if (watched == tvReaders && e->type() == QEvent::FocusIn)
        lbEnter->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return QDialog::eventFilter(watched, e);
}

void TfmEdSection::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edName->setFocus();
}

// The checks run from the form's own fields to the database, and a refusal or failure returns with
// the dialog still open. The dialog closes through accept() after a successful save.
void TfmEdSection::bbOKClick()
{
    // Trimming serves the test only: a name of blanks is refused, but an accepted name is stored
    // as typed.
    if (edName->text().trimmed().isEmpty())
        return refuse(edName, "Не указано название.");
    bool isNumber = false;
    const int num = edNum->text().toInt(&isNumber);
    if (!isNumber)
        return refuse(edNum, "Не указан номер раздела.");
    if (cbTSect->currentIndex() < 0)
        return refuse(cbTSect, "Не указан сектор.");
    // The section's commands go to the hardware server of this host.
    if (cbHost->currentIndex() < 0)
        return refuse(cbHost, "Не указан хост.");
    // The lookup goes through RunSave with an error text, so a database failure ends the save
    // here. An edited section passes its own id, a new one 0, to tell its own number from another
    // section's.
    bool taken = false;
    if (!RunSave(this, [&] { taken = SectionNumberTaken(num, EditMode ? SectionId : 0); },
                 "Не удается сохранить раздел."))
        return;
    // Tested before the monitor is touched, so that a duplicate number does not cost the operator
    // that window.
    if (taken)
        return refuse(edNum, "Раздел с номером " + QString::number(num) + " уже существует.");

    // The monitor builds its section buttons only when it opens.
    if (QWidget* monitor = WindowInstance(WellKnownForms::Doorst)) {
        if (!AskYesNo("Перед сохранением раздела окно \"Охранная подсистема\" будет закрыто. Продолжить?"))
            return;
        // The window is closed before the save starts and does not come back if the save then
        // fails.
        CloseMdiChild(monitor);
    }

    TSectionData data;
    data.id = EditMode ? SectionId : 0;
    data.name = edName->text();
    data.tsectionId = cbTSect->currentValue().toInt();
    // The entry of cbHost supplies both values: its text is the host and its value the building,
    // so they belong to the same line.
    data.buildId = cbHost->currentValue().toInt();
    data.host = cbHost->currentText();
    data.notes = edNotes->text();
    data.num = num;
    data.loops = lbEnterID;
    data.loaded = LoadedRow;
    data.loadedLoops = LoadedLoops;
    int id = 0;
    // id is filled inside the callback and used after success only. LoadSection is passed along as
    // the way to read the stored section into the form again.
    if (!RunRowSave(this, [&] { id = SaveSection(data); }, "Не удается сохранить раздел.",
                    [this] { LoadSection(); }))
        return;
    SectionId = id;
    EditMode = true;
    AddOperLog(olAction, "Сохранение раздела " + Quoted(data.name), WorkstationName);
    // Set before accept(), because the Show functions read it once the modal loop has ended.
    Saved = true;
    accept();
}

// sectionId is written after a save only; on cancel the caller's value stays untouched.
bool ShowNewSectionForm(int& sectionId)
{
    std::unique_ptr<TfmEdSection> form(fmEdSection = new TfmEdSection);
    FillTSectionCombo(form->cbTSect, 0);
    form->NewSection();
    RunModal(form.get());
    if (form->Saved)
        sectionId = form->SectionId;
    return form->Saved;
}

bool ShowEdSectionForm(int sectionId)
{
    std::unique_ptr<TfmEdSection> form(fmEdSection = new TfmEdSection);
    // The id comes first, since LoadSection reads the row it names.
    form->SectionId = sectionId;
    form->LoadSection();
    RunModal(form.get());
    return form->Saved;
}

// ---------------------------------------------------------------------------
// The sector editor.

TfmEdTSection::TfmEdTSection(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdTSection");
    setWindowTitle("Сектор");
    auto* lay = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    edName = new QLineEdit(this);
    edName->setObjectName("edName");
    LimitToColumn(edName, "tsections", "tsection_name");
    edNotes = new QLineEdit(this);
    edNotes->setObjectName("edNotes");
    LimitToColumn(edNotes, "tsections", "notes");
    cbBuild = new TComboValues(this);
    cbBuild->setObjectName("cbBuild");
    fields->addWidget(new QLabel("Наименование:", this), 0, 0);
    fields->addWidget(edName, 0, 1);
    fields->addWidget(new QLabel("Примечание:", this), 1, 0);
    fields->addWidget(edNotes, 1, 1);
    fields->addWidget(new QLabel("Объект:", this), 2, 0);
    fields->addWidget(cbBuild, 2, 1);
    fields->setColumnStretch(1, 1);
    lay->addLayout(fields);
    lay->addStretch();
    lay->addLayout(SaveCancelButtons(this, &bbSave, &bbCancel, [this] { bbOKClick(); }));
    // Enter in the name field takes the same path as the save button, including its checks.
    ConnectGuarded(edName, &QLineEdit::returnPressed, this, [this] { bbOKClick(); });
    resize(440, 170);
    ApplyTheme(this);
}

TfmEdTSection::~TfmEdTSection()
{
    if (fmEdTSection == this)
        fmEdTSection = nullptr;
}

// Needs TSectionId set beforehand, and is also the reload step that bbOKClick passes to the save.
// The building list is filled in the callback, where the stored building is known and can be
// preselected.
void TfmEdTSection::LoadTSection()
{
    EditMode = true;
    Saved = false;
    LoadedRow = {};
    WalkQuery(DM->quTRead, "select tsection_name, build_id, notes from tsections where tsection_id=:tsection_id",
              dbkit::Params({{"tsection_id", TSectionId}}), [this](const dbkit::Query& q) {
                  LoadedRow = TSectionRow.taken(TSectionId, q);
                  edName->setText(q.value("tsection_name").toString());
                  edNotes->setText(q.value("notes").toString());
                  FillBuildCombo(cbBuild, q.value("build_id").toInt());
              });
}

void TfmEdTSection::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edName->setFocus();
}

// Follows the section editor's pattern with fewer checks: the name is required, the building is
// not.
void TfmEdTSection::bbOKClick()
{
    if (edName->text().trimmed().isEmpty())
        return refuse(edName, "Не указано название.");
    TTSectionData data;
    data.id = EditMode ? TSectionId : 0;
    data.name = edName->text();
    data.notes = edNotes->text();
    // The empty first entry stands for "no building" (-1).
    data.buildId = cbBuild->currentIndex() >= 0 ? cbBuild->currentValue().toInt() : 0;
    // For a new sector this snapshot is still empty, as LoadTSection has not run.
    data.loaded = LoadedRow;
    int id = 0;
    if (!RunRowSave(this, [&] { id = SaveTSection(data); }, "Не удается сохранить сектор.",
                    [this] { LoadTSection(); }))
        return;
    TSectionId = id;
    EditMode = true;
    AddOperLog(olAction, "Сохранение сектора " + Quoted(data.name), WorkstationName);
    Saved = true;
    accept();
}

bool ShowNewTSectionForm(int& tsectionId)
{
    std::unique_ptr<TfmEdTSection> form(fmEdTSection = new TfmEdTSection);
    // A new sector skips LoadTSection, so the building list has to be filled here before the form
    // is shown.
    FillBuildCombo(form->cbBuild, 0);
    form->EditMode = false;
    form->TSectionId = 0;
    form->Saved = false;
    RunModal(form.get());
    if (form->Saved)
        tsectionId = form->TSectionId;
    return form->Saved;
}

bool ShowEdTSectionForm(int tsectionId)
{
    std::unique_ptr<TfmEdTSection> form(fmEdTSection = new TfmEdTSection);
    form->TSectionId = tsectionId;
    form->LoadTSection();
    RunModal(form.get());
    return form->Saved;
}
