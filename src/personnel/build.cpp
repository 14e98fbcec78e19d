/*
 * Lists the buildings an operator may see beside the firms of the selected one, and lets him add,
 * edit and delete buildings. LoadBuildings opens the data set with SQL narrowed to the session's
 * scopes; a row change or a reset of that data set refills the firm list through LoadFirmList. The
 * button handlers learn the selected building from currentBuildId, where 0 stands for none, and
 * pass the work to the edit forms or to DeleteBuilding. The window is shared through fmBuild:
 * ShowBuildForm creates it when the pointer is null, and the destructor clears the pointer because
 * closing frees the window.
 */
#include "build.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "MessageBox.h"
#include "ed_build.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "globalex.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "operlog.h"
#include "rights.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"

#include "Sql.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmBuild* fmBuild = nullptr;

namespace {
// The constructor restores the grid layout from this section and closeEvent keeps it there, so
// both must use the same name.
const QString BuildGridSection = QStringLiteral("gr_build");
}

QString BuildingsSql(const QString& levelDep, const QString& levelReader, int profId)
{
    // Both branches sort with "order by 2", which is addr by its place in this list. Moving a
    // column here changes the sort order.
    const QString columns = "select build_id, addr, build_name, notes from buildings where ";
    // One scope of "A" is enough to drop the filter, whatever the other holds. The build_id>0 test
    // stays in both branches to keep out the placeholder row.
    if (levelDep == "A" || levelReader == "A")
        return columns + "build_id>0 order by 2";
    // With profId 7 a building passes if oper_dep or oper_readers has a row for prof_id=7. The
    // subqueries only test membership, so a building named in both tables is still listed once,
    // and a profile with no rows gets an empty list.
    const QString n = Sql::num(profId);
    return columns + "build_id>0 and ((build_id=any (select build_id from oper_dep where prof_id=" + n +
           ")) or (build_id=any (select build_id from oper_readers where prof_id=" + n + "))) order by 2";
}

QString BuildingFirmsSql(int buildId)
{
    // ScopeFilter's text continues the where clause, so it has to stand before "order by", and the
    // alias passed to it must match the "f" of the from clause.
    return "select f.firm_id, f.firm_name from firms f where f.firm_id>0 and f.build_id=" + Sql::num(buildId) +
           ScopeFilter(TScopeList::Firms, "f") + " order by 2";
}

void DeleteBuilding(int buildId)
{
    // All the statements run in trWrite and the commit comes last, so an exception from any of
    // them skips it and no half-done removal is committed.
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = dbkit::Params({{"build_id", buildId}});
    // Rows that point at the building are dealt with before the building itself. Lines, firms and
    // zones move to building 0, while scope rows are deleted, as they mean nothing without their
    // building.
    for (const char* sql : {"update clients set build_id=0 where build_id=:build_id",
                            "update firms set build_id=0 where build_id=:build_id",
                            "delete from oper_readers where build_id=:build_id",
                            "delete from oper_dep where build_id=:build_id",
                            "update zones set build_id=0 where build_id=:build_id"})
        dbkit::execSql(DM->IBDB, DM->trWrite, QString::fromUtf8(sql), p);
    // Only this row count is checked: the statements above may rightly match nothing, for instance
    // when a building has no zones.
    ExpectRowsAffected(
        dbkit::execSql(DM->IBDB, DM->trWrite, "delete from buildings where build_id=:build_id", p));
    guard.commit();
}

namespace {
// What leaves the building with it: DeleteBuilding's own statements and the
// building trigger's.
const TDeleteEffects& BuildingDeleteEffects()
{
    // An entry holds a count query on :id and three texts for the Russian number forms, as in 1
    // фирма, 3 фирмы, 5 фирм, with %1 for the count. The last query joins two tables with "union
    // all" but counts distinct profiles, so a profile with rows in both counts once. The list is
    // built on the first call and lives on, which keeps the returned reference valid.
    static const TDeleteEffects effects{
        {"select count(*) from firms where build_id=:id", "К объекту относится %1 фирма: она останется без объекта.",
         "К объекту относятся %1 фирмы: они останутся без объекта.",
         "К объекту относятся %1 фирм: они останутся без объекта."},
        {"select count(*) from clients where build_id=:id",
         "К объекту относится %1 линия связи: она останется без объекта.",
         "К объекту относятся %1 линии связи: они останутся без объекта.",
         "К объекту относятся %1 линий связи: они останутся без объекта."},
        {"select count(*) from controllers where build_id=:id",
         "К объекту относится %1 контроллер: он останется без объекта.",
         "К объекту относятся %1 контроллера: они останутся без объекта.",
         "К объекту относятся %1 контроллеров: они останутся без объекта."},
        {"select count(*) from zones where build_id=:id", "К объекту относится %1 зона: она останется без объекта.",
         "К объекту относятся %1 зоны: они останутся без объекта.",
         "К объекту относятся %1 зон: они останутся без объекта."},
        {"select count(*) from sections where build_id=:id",
         "К объекту относится %1 раздел: он останется без объекта.",
         "К объекту относятся %1 раздела: они останутся без объекта.",
         "К объекту относятся %1 разделов: они останутся без объекта."},
        {"select count(*) from tsections where build_id=:id",
         "К объекту относится %1 сектор: он останется без объекта.",
         "К объекту относятся %1 сектора: они останутся без объекта.",
         "К объекту относятся %1 секторов: они останутся без объекта."},
        {"select count(distinct prof_id) from (select prof_id from oper_readers where build_id=:id union all "
         "select prof_id from oper_dep where build_id=:id)",
         "Объект входит в область видимости %1 профиля операторов: из нее он будет убран.",
         "Объект входит в области видимости %1 профилей операторов: из них он будет убран.",
         "Объект входит в области видимости %1 профилей операторов: из них он будет убран."}};
    return effects;
}
} // namespace

TfmBuild::TfmBuild(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmBuild");
    setWindowTitle("Объекты");
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(501, 501);
    resize(760, 520);

    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    formActions = new TFormActions(this, "fmBuild");
    // Buildings are added only by an operator who sees all the hardware.
    QAction* add = formActions->add("bbAdd", "Новый объект...", TFuncFlag::Insert,
                                    [] { return CurLevelReader == "A"; },
                                    [this] { bbAddClick(); });
    bbAdd = AddActionButton(bar, add, "document-new");
    formActions->setKey(add, Qt::Key_Insert);
    // The address at the end of an entry is the member that receives the created button. Refresh
    // and Close name no right.
    AddToolButtons(bar, formActions,
                   {{"bbEdit", "Изменить...", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
                    {"bbDel", "Удалить объект", "edit-delete", TFuncFlag::Delete, [this] { bbDelClick(); }, &bbDel,
                     Qt::Key_Delete},
                    {"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
                    {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    lay->addWidget(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(split);
    auto* leftLay = new QVBoxLayout(left);
    leftLay->setContentsMargins(0, 0, 0, 0);
    leftLay->addWidget(new QLabel("Объекты", left));
    quBuild = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    // Rereads one row by key after an edit, so it must return the same columns as BuildingsSql.
    quBuild->setRefreshSql("select build_id, addr, build_name, notes from buildings where build_id=:build_id");
    RzDBGrid2 = new DataGrid(left);
    RzDBGrid2->setObjectName("RzDBGrid2");
    RzDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid2->setColumns(
        {{"build_name", "Наименование", 180}, {"addr", "Адрес", 200}, {"notes", "Примечание", 150}});
    RzDBGrid2->setDataSet(quBuild);
    leftLay->addWidget(RzDBGrid2, 1);
    auto* right = new QWidget(split);
    auto* rightLay = new QVBoxLayout(right);
    rightLay->setContentsMargins(0, 0, 0, 0);
    rightLay->addWidget(new QLabel("Фирмы", right));
    lbFirm = new QListWidget(right);
    lbFirm->setObjectName("lbFirm");
    lbFirm->setSelectionMode(QAbstractItemView::NoSelection);
    rightLay->addWidget(lbFirm, 1);
    split->addWidget(left);
    split->addWidget(right);
    split->setSizes({560, 200});
    lay->addWidget(split, 1);

    // Activating a row runs the same action object as the Edit button, so both depend on one
    // right.
    formActions->bindActivation(RzDBGrid2, formActions->action("bbEdit"));
    // Two signals are needed: after a reset the row number may be the same although another
    // building now stands there.
    ConnectGuarded(quBuild, &dbkit::DataSet::currentRowChanged, this, &TfmBuild::LoadFirmList);
    ConnectGuarded(quBuild, &dbkit::DataSet::reset, this, &TfmBuild::LoadFirmList);

    ApplyTheme(this);
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid2, BuildGridSection);
    // The callback holds this, so the hook is a member and cannot outlast the window.
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

TfmBuild::~TfmBuild()
{
    // The test keeps another instance, created directly, from clearing the pointer to the shared
    // one.
    if (fmBuild == this)
        fmBuild = nullptr;
}

void TfmBuild::LoadBuildings()
{
    // The SQL is built anew from the session's scopes on each load, so a change in them takes
    // effect here. The selected row is not kept; a caller that needs it must locate it again.
    quBuild->close();
    quBuild->setSelectSql(BuildingsSql(CurLevelDep, CurLevelReader, CurProfId));
    quBuild->open();
}

void TfmBuild::LoadFirmList()
{
    // Cleared before the id is tested, so that with no building selected the list is empty and
    // does not show the previous building's firms.
    lbFirm->clear();
    const int id = currentBuildId();
    if (!id)
        return;
    WalkQuery(DM->quTRead, BuildingFirmsSql(id), {},
              [this](const dbkit::Query& q) { lbFirm->addItem(q.value("firm_name").toString()); });
}

int TfmBuild::currentBuildId() const
{
    // Zero can mean "none" because the list holds only build_id>0. isOpen is tested first:
    // ShowBuildForm calls this on a new window whose data set has not been opened yet.
    return !quBuild->isOpen() || quBuild->eof() ? 0 : quBuild->field("build_id").toInt();
}

void TfmBuild::FormActivate()
{
    RunActivation(this, [this] { SetVisButtons(); });
}

void TfmBuild::SetVisButtons() { formActions->apply(); }

void TfmBuild::bbAddClick()
{
    // A new building is not among the loaded rows, so the whole list is read again.
    if (ShowNewBuildForm())
        LoadBuildings();
}

void TfmBuild::bbEditClick()
{
    const int id = currentBuildId();
    if (id && ShowEdBuildForm(id)) {
        // Only the edited row is reread. The firms are reloaded by hand because the selection has
        // not moved.
        quBuild->refreshRow(quBuild->currentRow());
        LoadFirmList();
    }
}

void TfmBuild::bbDelClick()
{
    const int id = currentBuildId();
    if (!id)
        return;
    // Read before the deletion, since the question and the log text both need the name.
    const QString name = quBuild->field("build_name").toString();
    if (!DeleteAsked(this, "Удалить объект " + name + " ?", id, BuildingDeleteEffects(), [id] { DeleteBuilding(id); },
                     "Не удается удалить объект.", "Удаление объекта " + Quoted(name)))
        return;
    LoadBuildings();
}

// Reruns the SQL set by the last LoadBuildings; it does not pick up scopes changed since then.
void TfmBuild::bbRefreshClick() { quBuild->reopen("build_id"); }

void TfmBuild::bbCloseClick()
{
    AddOperLog(olAction, "Закрытие справочника объектов", WorkstationName);
    CloseMdiChild(this);
}

void TfmBuild::closeEvent(QCloseEvent* e)
{
    KeepGridLayout(RzDBGrid2, BuildGridSection);
    quBuild->close();
    QWidget::closeEvent(e);
}

void ShowBuildForm()
{
    if (!fmBuild)
        fmBuild = new TfmBuild;
    AddOperLog(olAction, "Просмотр справочника объектов", WorkstationName);
    // Remembered before LoadBuildings reopens the data set and loses the place. For a new window
    // it is 0 and nothing is located.
    const int id = fmBuild->currentBuildId();
    fmBuild->LoadBuildings();
    if (id)
        fmBuild->quBuild->locate("build_id", id);
    ShowAsMdiChild(fmBuild);
}
