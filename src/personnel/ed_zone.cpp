/*
 * Edits a zone: its name, building, notes, and the readers that lead into and out of it. Readers
 * move between two lists and a tree of controllers; the tree offers only those on neither list, so
 * the lists must be filled before it is built. LoadZone keeps snapshots of the row and of both
 * sides, and RzBitBtn1Click passes them with the form's contents to SaveZone. That function
 * verifies the snapshots, then writes the row and the differences of each side in one transaction.
 * Queries on readers carry the operator's scope, so the editor shows and changes only what he may
 * see.
 */
#include "ed_zone.h"

#include "ModalRunner.h"
#include "fmDM.h"
#include "editorkit.h"
#include "fieldlimits.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "lookups.h"
#include "operlog.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"

#include "CheckTree.h"
#include "ComboValues.h"
#include "Icons.h"
#include "Query.h"
#include "Sql.h"
#include "Transaction.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

TfmEdZone* fmEdZone = nullptr;

namespace {

// Writes the operator's changes of one side of the zone.
void saveSide(const TZoneData& zone, const QList<int>& readers, const dbkit::DetailColumns& side,
              const dbkit::DetailSnapshot& loaded)
{
    // With readers 3 and 5 loaded and 5 and 9 now listed, 9 is added, 3 is removed and the row of
    // 5 is left as it is. The two extra assignments stamp the time and the operator.
    side.saveMembers(DM->IBDB, DM->trWrite, zone.zoneId, loaded.added(readers), loaded.removed(readers),
                     {"date_record=current_timestamp", "oper_id=:oper_id"},
                     dbkit::Params({{"oper_id", CurOperId}}));
}

QToolButton* arrow(QWidget* parent, const char* name, const char* icon, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(ThemeIcon(icon));
    b->setToolTip(hint);
    return b;
}

// Relies on each list item carrying its reader id under Qt::UserRole, which both loadList and
// moveChecked set.
QList<int> listIds(const QListWidget* list)
{
    QList<int> ids;
    for (int i = 0; i < list->count(); ++i)
        ids << list->item(i)->data(Qt::UserRole).toInt();
    return ids;
}

// What the editor writes back of a zone's row.
const dbkit::RowColumns ZoneRow("zones", "zone_id", {"zone_name", "build_id", "notes"});

// Ids 7 and 12 give '7','12'. An empty list gives an empty string, which a caller must test for,
// since "not in ()" is not valid SQL.
QString quotedIds(const QListWidget* list)
{
    QStringList parts;
    for (int id : listIds(list))
        parts << Sql::quote(QString::number(id));
    return parts.join(',');
}

} // namespace

QString ZoneEditorScope() { return ScopeFilter(TScopeList::Readers, "r"); }

const dbkit::DetailColumns ZoneEnterReaders("zone_readers_ent", "zone_id", "reader_enter");
const dbkit::DetailColumns ZoneExitReaders("zone_readers_exit", "zone_id", "reader_exit");

// The condition names the side's table without an alias, so the query it is added to must do the
// same. It has to select the same readers as loadList: the snapshots pair the listed ids with this
// condition, and a difference between the two would look like a change made elsewhere.
QString ZoneReadersScope(const dbkit::DetailColumns& side)
{
    return "exists (select r.reader_id from readers r join controllers ct on r.ctrl_id=ct.ctrl_id where "
           "r.reader_id=" +
           side.table() + "." + side.keyColumn() + ZoneEditorScope() + ")";
}

void SaveZone(TZoneData& zone)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    // All three snapshots are verified before the first write, in the transaction that does the
    // writing, so a conflict on either side also stops the change of the zone's row.
    zone.loaded.verify(DM->IBDB, DM->trWrite);
    zone.loadedEnter.verify(DM->IBDB, DM->trWrite);
    zone.loadedExit.verify(DM->IBDB, DM->trWrite);
    dbkit::Params p = dbkit::Params({{"zone_name", zone.name},
                                   {"build_id", zone.buildId > 0 ? zone.buildId : 0},
                                   {"notes", zone.notes},
                                   {"oper_id", CurOperId}});
    if (zone.zoneId) {
        // oper_id is not among the columns of ZoneRow, so its assignment is passed separately,
        // while its value comes from the same parameters.
        ExpectRowsAffected(ZoneRow.update(DM->IBDB, DM->trWrite, zone.zoneId, p, "oper_id=:oper_id"));
    } else {
        const int id = int(DM->IBDB.genId("ZONE_ID_GEN", 1));
        p.set("zone_id", id);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into zones (zone_id, zone_name, build_id, notes, date_record, oper_id)  values "
                       "(:zone_id, :zone_name, :build_id, :notes, current_timestamp, :oper_id)",
                       p);
        // Must be set before the sides are saved: saveSide writes the reader rows under
        // zone.zoneId, which is still 0 for a new zone.
        zone.zoneId = id;
    }
    saveSide(zone, zone.enter, ZoneEnterReaders, zone.loadedEnter);
    saveSide(zone, zone.exit, ZoneExitReaders, zone.loadedExit);
    guard.commit();
}

TfmEdZone::TfmEdZone(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmEdZone");
    setWindowTitle("Зоны");
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edName = new QLineEdit(this);
    edName->setObjectName("edName");
    edNotes = new QLineEdit(this);
    edNotes->setObjectName("edNotes");
    cbBuild = new TComboValues(this);
    cbBuild->setObjectName("cbBuild");
    LimitToColumn(edName, "zones", "zone_name");
    LimitToColumn(edNotes, "zones", "notes");
    form->addRow("Наименование:", edName);
    form->addRow("Примечание:", edNotes);
    form->addRow("Объект:", cbBuild);
    lay->addLayout(form);

    auto* grid = new QGridLayout;
    lbEnter = new QListWidget(this);
    lbEnter->setObjectName("lbEnter");
    lbExit = new QListWidget(this);
    lbExit->setObjectName("lbExit");
    tvReaders = new TCheckTree(this);
    tvReaders->setObjectName("tvReaders");
    tvReaders->setHeaderHidden(true);
    // The lists stand to the left of the tree, so the arrow that adds readers points left and the
    // one that removes them points right.
    bbEnterTo = arrow(this, "bbEnterTo", "go-previous", "Добавить отмеченные считыватели");
    bbEnterFrom = arrow(this, "bbEnterFrom", "go-next", "Убрать считыватель из списка");
    bbExitTo = arrow(this, "bbExitTo", "go-previous", "Добавить отмеченные считыватели");
    bbExitFrom = arrow(this, "bbExitFrom", "go-next", "Убрать считыватель из списка");
    grid->addWidget(new QLabel("Считыватели, ведущие внутрь зоны:", this), 0, 0);
    // Each list spans two rows, with one button at the bottom of the upper row and the other at
    // the top of the lower, so the pair meets at the middle of the list. The tree spans all five
    // rows beside both lists.
    grid->addWidget(lbEnter, 1, 0, 2, 1);
    grid->addWidget(bbEnterTo, 1, 1, Qt::AlignBottom);
    grid->addWidget(bbEnterFrom, 2, 1, Qt::AlignTop);
    grid->addWidget(new QLabel("Считыватели, ведущие из зоны:", this), 3, 0);
    grid->addWidget(lbExit, 4, 0, 2, 1);
    grid->addWidget(bbExitTo, 4, 1, Qt::AlignBottom);
    grid->addWidget(bbExitFrom, 5, 1, Qt::AlignTop);
    grid->addWidget(new QLabel("Все считыватели:", this), 0, 2);
    grid->addWidget(tvReaders, 1, 2, 5, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    lay->addLayout(grid, 1);
    lay->addLayout(SaveCancelButtons(this, &RzBitBtn1, &RzBitBtn2, [this] { RzBitBtn1Click(); }));
    RzBitBtn1->setObjectName("RzBitBtn1");
    RzBitBtn2->setObjectName("RzBitBtn2");

    connect(bbEnterTo, &QToolButton::clicked, this, &TfmEdZone::bbEnterToClick);
    connect(bbEnterFrom, &QToolButton::clicked, this, &TfmEdZone::bbEnterFromClick);
    connect(bbExitTo, &QToolButton::clicked, this, &TfmEdZone::bbExitToClick);
    connect(bbExitFrom, &QToolButton::clicked, this, &TfmEdZone::bbExitFromClick);
    // The filter gives these three widgets the shared selection and the Delete key handled in
    // eventFilter.
    for (QWidget* w : std::initializer_list<QWidget*>{lbEnter, lbExit, tvReaders})
        w->installEventFilter(this);
    resize(720, 520);
    ApplyTheme(this);
}

TfmEdZone::~TfmEdZone()
{
    if (fmEdZone == this)
        fmEdZone = nullptr;
}

// Resets the whole form, snapshots included, so that a new zone is not compared with one loaded
// before. The tree comes last because it leaves out the readers still on the lists.
void TfmEdZone::NewZone()
{
    EditMode = false;
    ZoneId = 0;
    LoadedBuildId = 0;
    LoadedRow = {};
    LoadedEnter = {};
    LoadedExit = {};
    Saved = false;
    edName->clear();
    edNotes->clear();
    lbEnter->clear();
    lbExit->clear();
    FillBuildCombo(cbBuild, -1);
    cbBuild->setCurrentIndex(-1);
    BuildReaderTree();
}

// Reads the zone from the ZoneId member, which must be set before the call. The table and column
// are spliced into the SQL because parameters cannot stand for names, so pass only fixed names
// from the code. Unlike the tree, the list also shows readers marked invisible if they belong to
// the zone.
void TfmEdZone::loadList(QListWidget* list, const QString& table, const QString& column)
{
    list->clear();
    WalkQuery(DM->quTRead,
              "select left(ct.ctrl_name||' - '||r.description, 125) name, r.reader_id  from (" + table +
                  " z join readers r on z." + column + "=r.reader_id) join controllers ct on r.ctrl_id=ct.ctrl_id "
                  " where z.zone_id=:zone_id" + ZoneEditorScope() + " order by 1",
              dbkit::Params({{"zone_id", ZoneId}}), [list](const dbkit::Query& q) {
                  auto* item = new QListWidgetItem(q.value("name").toString(), list);
                  item->setData(Qt::UserRole, q.value("reader_id").toInt());
              });
}

// The order matters: NewZone clears the form, ZoneId is needed by loadList, the snapshots take
// their ids from the filled lists, and the tree leaves out what the lists hold. If the zone is
// gone, the fields stay empty but EditMode is still set, so a save does not insert a new zone.
void TfmEdZone::LoadZone(int zoneId)
{
    NewZone();
    EditMode = true;
    ZoneId = zoneId;
    int build = -1;
    WalkQuery(DM->quTRead, "select zone_name, build_id, notes from zones where zone_id=:zone_id",
              dbkit::Params({{"zone_id", zoneId}}), [&](const dbkit::Query& q) {
                  LoadedRow = ZoneRow.taken(zoneId, q);
                  edName->setText(q.value("zone_name").toString());
                  edNotes->setText(q.value("notes").toString());
                  build = q.value("build_id").toInt();
              });
    FillBuildCombo(cbBuild, build);
    // Kept as read, whether or not the combo offers this building; the save compares the two.
    LoadedBuildId = build;
    loadList(lbEnter, "zone_readers_ent", "reader_enter");
    loadList(lbExit, "zone_readers_exit", "reader_exit");
    LoadedEnter = ZoneEnterReaders.taken(zoneId, listIds(lbEnter), ZoneReadersScope(ZoneEnterReaders));
    LoadedExit = ZoneExitReaders.taken(zoneId, listIds(lbExit), ZoneReadersScope(ZoneExitReaders));
    BuildReaderTree();
}

QString TfmEdZone::EnterListIn() const { return quotedIds(lbEnter); }

QString TfmEdZone::ExitListIn() const { return quotedIds(lbExit); }

void TfmEdZone::BuildReaderTree()
{
    // The level and id are copied now because clear() deletes the item. Both are needed, as a
    // controller and a reader may have the same number. Ticks are not carried over to the rebuilt
    // tree.
    QTreeWidgetItem* was = tvReaders->currentItem();
    const int wasLevel = was ? TCheckTree::nodeLevel(was) : -1;
    const qint64 wasId = was ? TCheckTree::nodeId(was) : 0;
    QString sql = "SELECT ct.ctrl_name, ct.ctrl_id, r.reader_id, r.description  from controllers ct join readers r on "
                  "r.ctrl_id=ct.ctrl_id where r.reader_id>0 and r.invisible='N' ";
    const QString enter = EnterListIn();
    const QString exit = ExitListIn();
    // A reader on either list is left out, so it cannot be picked for the other side as well.
    if (!enter.isEmpty())
        sql += " and r.reader_id not in (" + enter + ")";
    if (!exit.isEmpty())
        sql += " and r.reader_id not in (" + exit + ")";
    sql += ZoneEditorScope() + " order by ct.ctrl_name, r.description";
    tvReaders->clear();
    QTreeWidgetItem* top = nullptr;
    QString ctrlName;
    bool first = true;
    WalkQuery(DM->quTRead, sql, {}, [&](const dbkit::Query& q) {
        const QString name = q.value("ctrl_name").toString();
        // Rows come sorted by controller name, so a new name opens a new top node: rows A, A, B
        // give A with two readers and B with one. The first flag is needed for a leading empty
        // name, which would equal the initial ctrlName and leave top null.
        if (first || name != ctrlName) {
            top = tvReaders->addNode(nullptr, name, q.value("ctrl_id").toInt());
            ctrlName = name;
            first = false;
        }
        tvReaders->addNode(top, q.value("description").toString(), q.value("reader_id").toInt());
    });
    tvReaders->expandAll();
    tvReaders->selectNode(wasLevel, wasId);
}

// Moves the ticked readers from the tree to a list. Level 1 holds the readers and level 0 their
// controllers, so a ticked controller is not moved itself. The walk runs backwards, so the readers
// are appended in the reverse of their tree order.
void TfmEdZone::moveChecked(QListWidget* to)
{
    const QList<QTreeWidgetItem*> readers = tvReaders->nodes(1);
    for (auto it = readers.crbegin(); it != readers.crend(); ++it) {
        QTreeWidgetItem* node = *it;
        if (!TCheckTree::isTicked(node))
            continue;
        // The text is the reader's description alone; the controller's name is put in front once
        // the zone is loaded again by loadList.
        auto* item = new QListWidgetItem(node->text(0), to);
        item->setData(Qt::UserRole, int(TCheckTree::nodeId(node)));
        // Fetched before the node is deleted. The controller is deleted only when its last reader
        // has gone, since deleting it earlier would destroy nodes that the readers list still
        // points to.
        QTreeWidgetItem* parent = node->parent();
        delete node;
        if (parent && parent->childCount() == 0)
            delete parent;
    }
}

// Deleting the item takes it off the list, and the rebuilt tree then offers the reader again if it
// passes the tree's own filters. An invisible reader therefore does not come back once removed.
void TfmEdZone::removeSelected(QListWidget* from)
{
    QListWidgetItem* item = from->currentItem();
    if (!item)
        return;
    delete item;
    BuildReaderTree();
}

void TfmEdZone::bbEnterToClick() { moveChecked(lbEnter); }
void TfmEdZone::bbEnterFromClick() { removeSelected(lbEnter); }
void TfmEdZone::bbExitToClick() { moveChecked(lbExit); }
void TfmEdZone::bbExitFromClick() { removeSelected(lbExit); }

bool TfmEdZone::eventFilter(QObject* watched, QEvent* e)
{
    // The arrow buttons are not watched, so moving the focus to one keeps the current item that
    // removeSelected needs. The event itself is passed on.
    if (e->type() == QEvent::FocusIn) {
        // One list's selection at a time, none while in the tree.
        if (watched == lbEnter || watched == tvReaders)
            lbExit->setCurrentItem(nullptr);
        if (watched == lbExit || watched == tvReaders)
            lbEnter->setCurrentItem(nullptr);
    }
    // Delete does the same as the remove button of the list in focus, and is consumed so that the
    // list does not handle it too.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete &&
        (watched == lbEnter || watched == lbExit)) {
        removeSelected(static_cast<QListWidget*>(watched));
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TfmEdZone::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The keyboard layout is the desktop's business here; the name field
    // takes the focus.
    edName->setFocus();
}

void TfmEdZone::RzBitBtn1Click()
{
    TZoneData zone;
    zone.zoneId = EditMode ? ZoneId : 0;
    zone.name = edName->text();
    zone.notes = edNotes->text();
    // No choice counts as 0. If the zone was loaded with building 7 and the combo has no 7, an
    // empty choice saves 7 again; if the combo does have it, an empty choice saves 0.
    int build = cbBuild->currentIndex() >= 0 ? cbBuild->currentId() : 0;
    // A building outside the operator's scope is not in his list: the zone
    // keeps it unless he chose another.
    if (build <= 0 && LoadedBuildId > 0 && cbBuild->findValue(QString::number(LoadedBuildId)) < 0)
        build = LoadedBuildId;
    zone.buildId = build > 0 ? build : 0;
    zone.enter = listIds(lbEnter);
    zone.exit = listIds(lbExit);
    zone.loaded = LoadedRow;
    zone.loadedEnter = LoadedEnter;
    zone.loadedExit = LoadedExit;
    // The save works on the local zone by reference, so a new id arrives in zone.zoneId and
    // reaches the form only after success. The last argument reloads the zone, dropping unsaved
    // edits and taking fresh snapshots.
    if (!RunRowSave(this, [&] { SaveZone(zone); }, SaveFailedHeadline, [this] { LoadZone(ZoneId); }))
        return;
    AddOperLog(olAction, "Сохранение зоны " + Quoted(zone.name), WorkstationName);
    ZoneId = zone.zoneId;
    Saved = true;
    accept();
}

static bool runZoneEditor(int& zoneId)
{
    std::unique_ptr<TfmEdZone> form(fmEdZone = new TfmEdZone);
    if (zoneId)
        form->LoadZone(zoneId);
    else
        form->NewZone();
    RunModal(form.get());
    // Written back after a cancel too: a cancelled new zone gives 0, so callers should go by the
    // returned flag.
    zoneId = form->ZoneId;
    return form->Saved;
}

bool ShowNewZoneForm(int& zoneId)
{
    // A leftover id from the caller would open that zone for editing, so it is zeroed first.
    zoneId = 0;
    return runZoneEditor(zoneId);
}

bool ShowEdZoneForm(int zoneId) { return runZoneEditor(zoneId); }
