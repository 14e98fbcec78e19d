/*
 * Edits one named group of controllers as two lists, members and available, each paired with a
 * list of ids in which position r belongs to row r. NewGroup or LoadGroup fills the form, the
 * arrow handlers move rows between the lists in memory only, and bbSaveClick hands the result to
 * SaveCtrlGroup together with what was loaded. The functions at the end run the form modally and
 * report whether a save succeeded. Code that adds or removes a row must do the same to the id at
 * that position, since ids are looked up by row number.
 */
#include "ed_ctrlgr.h"

#include "ModalRunner.h"
#include "Query.h"
#include "ctrlgrsave.h"
#include "fmDM.h"
#include "editorkit.h"
#include "fieldlimits.h"
#include "globalex.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

TfmEd_ctrlgr* fmEd_ctrlgr = nullptr;

namespace {

// Fills the list and its ids from a statement of (name, id) rows.
void fillList(QListWidget* list, QList<int>& ids, const QString& sql)
{
    // The list and its ids are emptied and filled in step, so the id of row r is ids[r]. The
    // statement must return the name first and the id second.
    list->clear();
    ids.clear();
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql(sql);
    q.open();
    while (!q.eof()) {
        list->addItem(q.value(0).toString());
        ids << q.value(1).toInt();
        q.next();
    }
}

// Rows come back in ascending order; the move handlers rely on this when they walk the result from
// its end.
QList<int> selectedRows(QListWidget* list)
{
    QList<int> rows;
    for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->isSelected())
            rows << r;
    return rows;
}

} // namespace

TfmEd_ctrlgr::TfmEd_ctrlgr(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEd_ctrlgr");
    setWindowTitle("Именованная группа контроллеров");
    auto* lay = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    edName = new QLineEdit(this);
    edName->setObjectName("edName");
    LimitToColumn(edName, "ctrl_groups", "ctrlgr_name");
    edNotes = new QLineEdit(this);
    edNotes->setObjectName("edNotes");
    LimitToColumn(edNotes, "ctrl_groups", "note");
    fields->addWidget(new QLabel("Наименование:", this), 0, 0);
    fields->addWidget(edName, 0, 1);
    fields->addWidget(new QLabel("Описание", this), 1, 0);
    fields->addWidget(edNotes, 1, 1);
    lay->addLayout(fields);

    auto* lists = new QGridLayout;
    lbMembers = new QListWidget(this);
    lbMembers->setObjectName("lbMembers");
    lbAvailable = new QListWidget(this);
    lbAvailable->setObjectName("lbAvailable");
    for (QListWidget* l : {lbMembers, lbAvailable}) {
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->installEventFilter(this);
    }
    QVBoxLayout* arrows = MoveArrows(this, &bbEnterTo, "Добавить в группу", &bbEnterFrom, "Исключить из группы");
    lists->addWidget(new QLabel("Контроллеры в составе группы", this), 0, 0);
    lists->addWidget(new QLabel("Доступные контроллеры", this), 0, 2);
    lists->addWidget(lbMembers, 1, 0);
    lists->addLayout(arrows, 1, 1);
    lists->addWidget(lbAvailable, 1, 2);
    lay->addLayout(lists, 1);
    connect(bbEnterTo, &QPushButton::clicked, this, [this] { bbEnterToClick(); });
    ConnectGuarded(bbEnterFrom, &QPushButton::clicked, this, [this] { bbEnterFromClick(); });
    ConnectGuarded(edName, &QLineEdit::returnPressed, this, [this] { bbSaveClick(); });

    lay->addLayout(SaveCancelButtons(this, &bbSave, &bbCancel, [this] { bbSaveClick(); }));
    resize(560, 420);
    ApplyTheme(this);
}

TfmEd_ctrlgr::~TfmEd_ctrlgr()
{
    // The global is cleared only while it still points to this form, so destroying an older form
    // does not drop the pointer to a newer one.
    if (fmEd_ctrlgr == this)
        fmEd_ctrlgr = nullptr;
}

// The member ids are emptied before ReadAvailable runs, because it leaves out of the available
// list whatever MemberIds holds.
void TfmEd_ctrlgr::NewGroup()
{
    EditMode = false;
    GroupId = 0;
    Saved = false;
    lbMembers->clear();
    MemberIds.clear();
    RemovedIds.clear();
    LoadedRow = {};
    LoadedMembers = {};
    ReadAvailable();
}

// Discards pending moves and takes the stored state afresh; it also serves as the reload callback
// of the save. If the group has no row, LoadedRow stays empty and the two text fields keep what
// they held.
void TfmEd_ctrlgr::LoadGroup(int groupId)
{
    EditMode = true;
    GroupId = groupId;
    Saved = false;
    RemovedIds.clear();
    LoadedRow = {};
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select ctrlgr_name,ctrlgr_id, note from ctrl_groups where ctrlgr_id=:ctrlgr_id");
    q.setParam("ctrlgr_id", groupId);
    q.open();
    if (!q.eof()) {
        LoadedRow = CtrlGroupRow.taken(groupId, q);
        edName->setText(q.value("ctrlgr_name").toString());
        edNotes->setText(q.value("note").toString());
    }
    q.close();
    fillList(lbMembers, MemberIds, CtrlGrMembersSql(groupId, CurLevelReader, CurProfId));
    // Taken straight after the members are read and before any row can move, so it records the
    // stored membership, under the same level and profile as the list's statement.
    LoadedMembers = CtrlGroupMembers.taken(groupId, MemberIds, CtrlGrMembersScope(CurLevelReader, CurProfId));
    ReadAvailable();
}

void TfmEd_ctrlgr::ReadAvailable()
{
    fillList(lbAvailable, AvailableIds, CtrlGrAvailableSql(GroupId, CurLevelReader, CurProfId));
    // A controller shown among the members (added in this edit and not yet
    // saved) is not offered a second time.
    for (int r = lbAvailable->count() - 1; r >= 0; --r)
        if (MemberIds.contains(AvailableIds[r])) {
            // takeItem hands ownership of the item to the caller, hence the delete. Going from the
            // last row down keeps the rows still to be checked at their numbers.
            delete lbAvailable->takeItem(r);
            AvailableIds.removeAt(r);
        }
}

void TfmEd_ctrlgr::bbEnterToClick()
{
    const QList<int> rows = selectedRows(lbAvailable);
    // Taken from the highest row down so that a removal does not shift the rows still waiting.
    // With rows 1 and 3 chosen, 3 goes first and 1 stays valid; the other way round, old row 3
    // would have become 2. The moved controllers therefore join the members in reverse order.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const int r = *it;
        const int id = AvailableIds.takeAt(r);
        QListWidgetItem* item = lbAvailable->takeItem(r);
        lbMembers->addItem(item->text());
        delete item;
        MemberIds << id;
        // A controller that is a member again must leave RemovedIds, or the next exclusion would
        // offer it as available while it is still a member.
        RemovedIds.removeAll(id);
    }
}

// RemovedIds gathers exclusions over the whole edit, not just this click: ReadAvailable rebuilds
// the list each time, so stored members excluded earlier have to be put back again too.
void TfmEd_ctrlgr::bbEnterFromClick()
{
    const QList<int> rows = selectedRows(lbMembers);
    if (rows.isEmpty())
        return;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const int r = *it;
        const int id = MemberIds.takeAt(r);
        delete lbMembers->takeItem(r);
        if (!RemovedIds.contains(id))
            RemovedIds << id;
    }
    // The controllers taken out are offered again: read the list anew and
    // put back those stored as members that are no members any more.
    ReadAvailable();
    // A new group has no stored members, so the reread list needs nothing added.
    if (!EditMode)
        return;
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql(CtrlGrMembersSql(GroupId, CurLevelReader, CurProfId));
    q.open();
    while (!q.eof()) {
        const int id = q.value(1).toInt();
        // The second test prevents a duplicate row when ReadAvailable has already offered the
        // controller.
        if (RemovedIds.contains(id) && !AvailableIds.contains(id)) {
            lbAvailable->addItem(q.value(0).toString());
            AvailableIds << id;
        }
        q.next();
    }
}

void TfmEd_ctrlgr::bbSaveClick()
{
    if (!RequireText(edName, "Не указано название."))
        return;
    TCtrlGroupData data;
    data.id = EditMode ? GroupId : 0;
    data.name = edName->text();
    data.note = edNotes->text();
    data.members = MemberIds;
    data.loaded = LoadedRow;
    data.loadedMembers = LoadedMembers;
    int id = 0;
    // The lambda writes the saved id into the local variable; on failure the method returns with
    // the form open and GroupId and Saved unchanged.
    if (!RunRowSave(this, [&] { id = SaveCtrlGroup(data); }, "Не удается сохранить группу контроллеров.",
                    [this] { LoadGroup(GroupId); }))
        return;
    GroupId = id;
    AddOperLog(olAction, "Сохранение именованной группы контроллеров " + Quoted(data.name), WorkstationName);
    Saved = true;
    accept();
}

bool TfmEd_ctrlgr::eventFilter(QObject* watched, QEvent* e)
{
    // Delete pressed in either list excludes the rows selected among the members, and the key goes
    // no further.
    if ((watched == lbMembers || watched == lbAvailable) && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        bbEnterFromClick();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TfmEd_ctrlgr::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    edName->setFocus();
}

// groupId carries the group to load when editing and receives the saved id; without a save it
// keeps its value. The unique_ptr destroys the form on return, and its destructor resets the
// global.
static bool runCtrlGrEditor(int& groupId, bool edit)
{
    std::unique_ptr<TfmEd_ctrlgr> form(fmEd_ctrlgr = new TfmEd_ctrlgr);
    if (edit)
        form->LoadGroup(groupId);
    else
        form->NewGroup();
    RunModal(form.get());
    if (form->Saved)
        groupId = form->GroupId;
    return form->Saved;
}

// Zeroed first, so a caller that gets false finds 0 here.
bool ShowNewCtrlGrForm(int& groupId)
{
    groupId = 0;
    return runCtrlGrEditor(groupId, false);
}

bool ShowEdCtrlGrForm(int groupId) { return runCtrlGrEditor(groupId, true); }
