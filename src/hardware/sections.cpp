#include "sections.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "MessageBox.h"
#include "Query.h"
#include "Sql.h"
#include "client.h"
#include "commandqueue.h"
#include "ed_section.h"
#include "fmDM.h"
#include "formguards.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "operlog.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmSections* fmSections = nullptr;
TfmTSections* fmTSections = nullptr;

namespace {

const QString SectionGrid = QStringLiteral("gr_section");
const QString TSectionGrid = QStringLiteral("gr_tsection");

QString joinIds(const QList<int>& ids)
{
    QStringList parts;
    for (int id : ids)
        parts << Sql::num(id);
    return parts.join(",");
}

// The sections (alias "s") that hold a loop on a controller of the scope.
QString sectionsWithScopedLoops(const QString& levelReader, int profId)
{
    return "select d.section_id from devices d join controllers c on c.ctrl_id=d.ctrl_id where " +
           ScopeCondition(TScopeList::Controllers, levelReader, profId, "c");
}

// The hosts of the sections the condition names, each once, without the
// empty one (a section bound to no host has no hardware server to tell).
QStringList sectionHosts(const QString& where, const dbkit::Params& p)
{
    QStringList hosts;
    dbkit::Query q(DM->IBDB, DM->trWrite);
    q.setSql("select distinct client_ip from sections where " + where);
    q.params() = p;
    q.open();
    for (; !q.eof(); q.next()) {
        const QString host = q.value(0).toString();
        if (!host.isEmpty())
            hosts << host;
    }
    return hosts;
}

void reloadHosts(const QStringList& hosts)
{
    for (const QString& host : hosts)
        QueueReloadCommand(host);
    if (!hosts.isEmpty())
        NotifyCommandServer();
}

// "controller - loop" for each loop of the section, in the operator's scope.
void fillLoopList(QListWidget* list, int sectionId)
{
    list->clear();
    if (sectionId <= 0)
        return;
    list->setEnabled(false);
    try {
        WalkQuery(DM->quTRead, SectionLoopListSql(sectionId, CurLevelReader, CurProfId), {},
                  [list](const dbkit::Query& q) {
                      list->addItem(q.value("ctrl_name").toString() + " - " + q.value("dev_name").toString());
                  });
    } catch (...) {
        list->setEnabled(true);
        throw;
    }
    list->setEnabled(true);
}

// "Удалить зону" of either window: asks, deletes, logs; true when deleted.
bool deleteSectionAsked(QWidget* form, int sectionId, const QString& name)
{
    if (sectionId <= 0)
        return false;
    return DeleteAsked(form, "Удалить раздел " + Quoted(name) + "? Шлейфы раздела останутся без раздела.",
                       [&] { DeleteSection(sectionId); }, "Не удается удалить раздел.",
                       "Раздел " + Quoted(name) + " id=" + QString::number(sectionId) + " удален");
}

QToolBar* makeBar(QWidget* parent)
{
    auto* bar = new QToolBar(parent);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return bar;
}

DataGrid* makeGrid(QWidget* parent, const char* name, const QList<GridColumn>& columns, dbkit::DataSet* ds)
{
    auto* grid = new DataGrid(parent);
    grid->setObjectName(name);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setColumns(columns);
    grid->setDataSet(ds);
    return grid;
}

QWidget* titled(QWidget* parent, const QString& title, QWidget* content, QWidget* bar = nullptr)
{
    auto* box = new QWidget(parent);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new QLabel(title, box));
    if (bar)
        lay->addWidget(bar);
    content->setParent(box);
    lay->addWidget(content, 1);
    return box;
}

QListWidget* makeLoopList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName("lbLoops");
    list->setSelectionMode(QAbstractItemView::NoSelection);
    return list;
}

} // namespace

QString SectionScopeSql(const QString& levelReader, int profId, const QString& alias)
{
    const QString p = alias.isEmpty() ? QString() : alias + ".";
    if (levelReader == "A")
        return {};
    if (levelReader == "B")
        return " and " + p + "build_id=any(select build_id from oper_readers where prof_id=" + Sql::num(profId) + ")";
    if (levelReader == "C" || levelReader == "R")
        return " and " + p + "section_id in (" + sectionsWithScopedLoops(levelReader, profId) + ")";
    // A damaged profile shows nothing rather than everything.
    return " and 1=0";
}

QString TSectionScopeSql(const QString& levelReader, int profId)
{
    if (levelReader == "A")
        return {};
    if (levelReader == "B")
        return " and build_id=any(select build_id from oper_readers where prof_id=" + Sql::num(profId) + ")";
    if (levelReader == "C" || levelReader == "R")
        return " and tsection_id in (select s.tsection_id from sections s where s.section_id in (" +
               sectionsWithScopedLoops(levelReader, profId) + "))";
    return " and 1=0";
}

QString LoopScopeSql(const QString& levelReader, int profId, const QString& ctrlAlias)
{
    if (levelReader == "A")
        return {};
    if (levelReader == "B")
        return " and " + ctrlAlias +
               ".client_id=any(select client_id from clients where build_id=any(select build_id from oper_readers "
               "where prof_id=" +
               Sql::num(profId) + ")) ";
    if (levelReader == "C" || levelReader == "R")
        return " and " + ScopeCondition(TScopeList::Controllers, levelReader, profId, ctrlAlias) + " ";
    return " and 1=0 ";
}

QString SectionListSql(const QString& levelReader, int profId)
{
    return "select s.*, ts.tsection_name from sections s join tsections ts on s.tsection_id=ts.tsection_id where "
           "s.section_id>0" +
           SectionScopeSql(levelReader, profId, "s") + " order by s.section_name";
}

QString TSectionListSql(const QString& levelReader, int profId)
{
    return "select * from tsections where tsection_id>0 " + TSectionScopeSql(levelReader, profId) +
           " order by tsection_name";
}

QString TSectionSectionsSql(const QString& levelReader, int profId)
{
    return "select * from sections where tsection_id=:mas_tsection_id " + SectionScopeSql(levelReader, profId) +
           " order by section_name";
}

QString SectionLoopListSql(int sectionId, const QString& levelReader, int profId)
{
    return "select c.ctrl_id, c.ctrl_name, d.dev_name from devices d join controllers c on d.ctrl_id=c.ctrl_id "
           "where d.section_id=" +
           Sql::num(sectionId) + LoopScopeSql(levelReader, profId, "c") + " order by 2";
}

QString EdSectionLoopsSql(int sectionId, const QString& levelReader, int profId)
{
    return "select ct.ctrl_name||' '||d.dev_name name, ct.ctrl_id, d.dev_id  from controllers ct join devices d on "
           "d.ctrl_id=ct.ctrl_id where d.section_id=" +
           Sql::num(sectionId) + LoopScopeSql(levelReader, profId, "ct") + " order by 1";
}

QString LoopTreeSql(bool freeOnly, const QList<int>& shown, const QString& host, const QString& levelReader,
                    int profId, int ownSection)
{
    QString sql = "SELECT ct.ctrl_name, ct.ctrl_id, d.dev_id, d.dev_code_number, d.dev_name  from controllers ct join "
                  "devices d on d.ctrl_id=ct.ctrl_id where d.dev_id>0 and d.shl_type>0 ";
    if (freeOnly && ownSection > 0)
        sql += " and d.section_id in (0, " + Sql::num(ownSection) + ") ";
    else if (freeOnly)
        sql += " and d.section_id=0 ";
    sql += " and ct.state_id in (0, 2, 3, 4)";
    if (!shown.isEmpty())
        sql += " and d.dev_id not in (" + joinIds(shown) + ")";
    if (!host.isEmpty())
        sql += " and ct.client_id in (select client_id from clients where client_ip=" + Sql::quote(host) + ")";
    sql += LoopScopeSql(levelReader, profId, "ct");
    return sql + " order by ct.ctrl_id, d.dev_id";
}

int NextSectionNumber()
{
    const QVariant max = dbkit::selectValue(DM->IBDB, DM->trRead, "select max(num) num from sections");
    return max.isNull() ? 1 : max.toInt() + 1;
}

bool SectionNumberTaken(int num, int exceptId)
{
    return dbkit::selectValue(DM->IBDB, DM->trRead,
                              "select count(*) from sections where num=:num and section_id<>:section_id",
                              NamedParams({{"num", num}, {"section_id", exceptId}}))
               .toInt() > 0;
}

int SaveSection(const TSectionData& data)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    int id = data.id;
    dbkit::Params p = NamedParams({{"section_name", data.name},
                                   {"tsection_id", data.tsectionId},
                                   {"build_id", data.buildId},
                                   {"notes", data.notes},
                                   {"num", data.num},
                                   {"client_ip", data.host},
                                   {"oper_id", CurOperId}});
    if (id) {
        // Released first: a loop taken out and put back stays in the section.
        if (!data.released.isEmpty())
            dbkit::execSql(DM->IBDB, DM->trWrite,
                           "update devices set section_id=0, date_record=current_timestamp, oper_id=:oper_id where "
                           "dev_id in (" +
                               joinIds(data.released) + ") and section_id=:section_id",
                           NamedParams({{"oper_id", CurOperId}, {"section_id", id}}));
        p.set("section_id", id);
        ExpectRowsAffected(dbkit::execSql(
            DM->IBDB, DM->trWrite,
            "update sections set section_name=:section_name, tsection_id=:tsection_id, build_id=:build_id, "
            "notes=:notes, num=:num, client_ip=:client_ip, oper_id=:oper_id where section_id=:section_id",
            p));
    } else {
        id = dbkit::selectValue(DM->IBDB, DM->trWrite, "select gen_id(zone_id_gen, 1) from rdb$database").toInt();
        p.set("section_id", id);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into sections (section_id, section_name, tsection_id, build_id, notes, date_record, "
                       "oper_id, client_ip, num)  values (:section_id, :section_name, :tsection_id, :build_id, "
                       ":notes, current_timestamp, :oper_id, :client_ip, :num)",
                       p);
    }
    if (!data.loops.isEmpty()) {
        const qint64 rows = dbkit::execSql(DM->IBDB, DM->trWrite,
                                           "update devices set section_id=:section_id, date_record=current_timestamp, "
                                           "oper_id=:oper_id where dev_id in (" +
                                               joinIds(data.loops) + ")",
                                           NamedParams({{"section_id", id}, {"oper_id", CurOperId}}));
        // A loop deleted meanwhile with its controller cannot join.
        if (rows != data.loops.size())
            ExpectRowsAffected(0);
    }
    QueueReloadCommand(data.host);
    NotifyCommandServer();
    guard.commit();
    return id;
}

int SaveTSection(const TTSectionData& data)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    int id = data.id;
    dbkit::Params p = NamedParams(
        {{"tsection_name", data.name}, {"build_id", data.buildId}, {"notes", data.notes}, {"oper_id", CurOperId}});
    if (id) {
        p.set("tsection_id", id);
        ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite,
                                          "update tsections set tsection_name=:tsection_name, build_id=:build_id, "
                                          "notes=:notes, oper_id=:oper_id where tsection_id=:tsection_id",
                                          p));
    } else {
        id = dbkit::selectValue(DM->IBDB, DM->trWrite, "select gen_id(tsection_id_gen, 1) from rdb$database").toInt();
        p.set("tsection_id", id);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into tsections (tsection_id, tsection_name, build_id, notes, date_record, oper_id)  "
                       "values (:tsection_id, :tsection_name, :build_id, :notes, current_timestamp, :oper_id)",
                       p);
    }
    guard.commit();
    return id;
}

void DeleteSection(int sectionId)
{
    // The placeholder row 0 stands for "no section" and is never deleted.
    if (sectionId <= 0)
        ExpectRowsAffected(0);
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = NamedParams({{"section_id", sectionId}});
    const QStringList hosts = sectionHosts("section_id=:section_id", p);
    dbkit::execSql(DM->IBDB, DM->trWrite, "update devices set section_id=0 where section_id=:section_id", p);
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from sections where section_id=:section_id", p));
    // The hardware server would otherwise keep serving a section that is gone.
    reloadHosts(hosts);
    guard.commit();
}

int TSectionSectionCount(int tsectionId)
{
    return dbkit::selectValue(DM->IBDB, DM->trRead, "select count(*) from sections where tsection_id=:tsection_id",
                              NamedParams({{"tsection_id", tsectionId}}))
        .toInt();
}

void DeleteTSection(int tsectionId, int expectedSections)
{
    if (tsectionId <= 0)
        ExpectRowsAffected(0);
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = NamedParams({{"tsection_id", tsectionId}});
    const QStringList hosts = sectionHosts("tsection_id=:tsection_id", p);
    dbkit::execSql(DM->IBDB, DM->trWrite,
                   "update devices set section_id=0 where section_id in (select section_id from sections where "
                   "tsection_id=:tsection_id)",
                   p);
    const qint64 sections =
        dbkit::execSql(DM->IBDB, DM->trWrite, "delete from sections where tsection_id=:tsection_id", p);
    if (sections != expectedSections)
        throw dbkit::DbError("Состав сектора изменился на другом рабочем месте. Обновите список и повторите "
                             "удаление.");
    ExpectRowsAffected(
        dbkit::execSql(DM->IBDB, DM->trWrite, "delete from tsections where tsection_id=:tsection_id", p));
    reloadHosts(hosts);
    guard.commit();
}

// ---------------------------------------------------------------------------
// The sections window.

TfmSections::TfmSections(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmSections");
    setWindowTitle("Разделы");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    auto* bar = makeBar(this);
    formActions = new TFormActions(this, "fmSections");
    AddToolButtons(
        bar, formActions,
        {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
         {"bbAdd", "Новая зона", "list-add", TFuncFlag::Insert, [this] { bbAddClick(); }, &bbAdd, Qt::Key_Insert},
         {"bbEdit", "Изменить", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
         {"bbDel", "Удалить зону", "edit-delete", TFuncFlag::Delete, [this] { bbDelClick(); }, &bbDel,
          Qt::Key_Delete},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {}, [this] { BtnSetTabsClick(); },
          &BtnSetTabs},
         {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    lay->addWidget(bar);

    quZone = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quZone->setObjectName("quZone");
    quZone->setSelectSql(SectionListSql(CurLevelReader, CurProfId));

    auto* split = new QSplitter(Qt::Vertical, this);
    grSections = makeGrid(split, "grSections",
                          {{"num", "Номер", 60},
                           {"section_name", "Раздел", 200},
                           {"tsection_name", "Сектор", 160},
                           {"notes", "Описание", 240}},
                          quZone);
    split->addWidget(titled(split, "Разделы", grSections));
    lbLoops = makeLoopList(split);
    split->addWidget(titled(split, "Каналы в составе раздела", lbLoops));
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    lay->addWidget(split, 1);
    resize(720, 520);

    formActions->bindActivation(grSections, formActions->action("bbEdit"));
    connect(quZone, &dbkit::DataSet::currentRowChanged, this, &TfmSections::currentChanged);
    connect(quZone, &dbkit::DataSet::reset, this, &TfmSections::currentChanged);

    ApplyTheme(this);
    if (RestoreGrids)
        RestoreGridLayout(grSections, SectionGrid);
    CallOnActivation(this, [this] { FormActivate(); });
}

TfmSections::~TfmSections()
{
    if (fmSections == this)
        fmSections = nullptr;
}

void TfmSections::currentChanged()
{
    const int id = quZone->isOpen() && !quZone->eof() ? quZone->field("section_id").toInt() : 0;
    const bool moved = id != SectionId || lbLoops->count() == 0;
    SectionId = id;
    UpdateButtons();
    if (moved) {
        try {
            FillLoopList();
        } catch (const dbkit::DbError& err) {
            AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
        }
    }
}

void TfmSections::FillLoopList() { fillLoopList(lbLoops, SectionId); }

void TfmSections::OpenList()
{
    const int keep = SectionId;
    quZone->close();
    grSections->measureTitles();
    quZone->open();
    if (keep)
        quZone->locate("section_id", keep);
    SectionId = -1; // the loop list is read again
    currentChanged();
}

void TfmSections::UpdateButtons()
{
    EnableForRows(formActions, quZone);
}

void TfmSections::SetVisButtons()
{
    formActions->apply();
    UpdateButtons();
}

void TfmSections::FormActivate()
{
    RunActivation(this, [this] { SetVisButtons(); });
}

void TfmSections::bbRefreshClick() { OpenList(); }

void TfmSections::bbAddClick()
{
    int id = 0;
    if (!ShowNewSectionForm(id))
        return;
    SectionId = id;
    OpenList();
}

void TfmSections::bbEditClick()
{
    if (SectionId > 0 && ShowEdSectionForm(SectionId))
        OpenList();
}

void TfmSections::bbDelClick()
{
    if (SectionId <= 0)
        return;
    if (!deleteSectionAsked(this, SectionId, quZone->field("section_name").toString()))
        return;
    SectionId = 0;
    OpenList();
}

void TfmSections::BtnSetTabsClick() { grSections->fitColumns(); }

void TfmSections::bbCloseClick() { CloseMdiChild(this); }

void TfmSections::closeEvent(QCloseEvent* e)
{
    KeepGridLayout(grSections, SectionGrid);
    quZone->close();
    QWidget::closeEvent(e);
}

void ShowSectionsForm()
{
    if (!fmSections)
        fmSections = new TfmSections;
    fmSections->OpenList();
    ShowAsMdiChild(fmSections);
}

// ---------------------------------------------------------------------------
// The sectors window.

TfmTSections::TfmTSections(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmTSections");
    setWindowTitle("Разделы");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    auto* bar = makeBar(this);
    formActions = new TFormActions(this, "fmTSections");
    AddToolButtons(
        bar, formActions,
        {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
         {"bbAdd", "Новый сектор", "list-add", TFuncFlag::Insert, [this] { bbAddClick(); }, &bbAdd},
         {"bbEdit", "Изменить", "document-edit", TFuncFlag::Update, [this] { bbEditClick(); }, &bbEdit},
         {"bbDel", "Удалить сектор", "edit-delete", TFuncFlag::Delete, [this] { bbDelClick(); }, &bbDel},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {}, [this] { BtnSetTabsClick(); },
          &BtnSetTabs},
         {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    lay->addWidget(bar);

    auto* sectionBar = makeBar(this);
    sectionActions = new TFormActions(this, "fmSections");
    AddToolButtons(sectionBar, sectionActions,
                   {{"bbAddSection", "Новая зона", "list-add", TFuncFlag::Insert, [this] { bbAddSectionClick(); },
                     &bbAddSection},
                    {"bbEditSection", "Изменить", "document-edit", TFuncFlag::Update,
                     [this] { bbEditSectionClick(); }, &bbEditSection},
                    {"bbDelSection", "Удалить зону", "edit-delete", TFuncFlag::Delete, [this] { bbDelSectionClick(); },
                     &bbDelSection}});

    trOwnRead = std::make_unique<dbkit::Transaction>(DM->IBDB, dbkit::Transaction::ReadCommittedRead);
    quTSections = new dbkit::DataSet(DM->IBDB, *trOwnRead, this);
    quTSections->setObjectName("quTSections");
    quTSections->setSelectSql(TSectionListSql(CurLevelReader, CurProfId));
    quSections = new dbkit::DataSet(DM->IBDB, *trOwnRead, this);
    quSections->setObjectName("quSections");
    quSections->setSelectSql(TSectionSectionsSql(CurLevelReader, CurProfId));
    quSections->setMaster(quTSections);

    auto* split = new QSplitter(Qt::Vertical, this);
    grTSections =
        makeGrid(split, "grTSections", {{"tsection_name", "Секторы", 240}, {"notes", "Описание", 300}}, quTSections);
    split->addWidget(titled(split, "Секторы", grTSections));
    grSections = makeGrid(
        split, "grSections",
        {{"num", "Номер", 60}, {"section_name", "Раздел", 200}, {"notes", "Описание", 280}}, quSections);
    split->addWidget(titled(split, "Разделы в составе сектора", grSections, sectionBar));
    lbLoops = makeLoopList(split);
    split->addWidget(titled(split, "Каналы в составе раздела", lbLoops));
    lay->addWidget(split, 1);
    resize(680, 620);

    formActions->bindActivation(grTSections, formActions->action("bbEdit"));
    sectionActions->bindActivation(grSections, sectionActions->action("bbEditSection"));
    // Insert and Delete act on the grid that has the focus: a key meant for a
    // section must never delete its sector.
    grTSections->installEventFilter(this);
    grSections->installEventFilter(this);
    connect(quTSections, &dbkit::DataSet::currentRowChanged, this, &TfmTSections::tsectionChanged);
    connect(quTSections, &dbkit::DataSet::reset, this, &TfmTSections::tsectionChanged);
    connect(quSections, &dbkit::DataSet::currentRowChanged, this, &TfmTSections::sectionChanged);
    connect(quSections, &dbkit::DataSet::reset, this, &TfmTSections::sectionChanged);

    ApplyTheme(this);
    if (RestoreGrids)
        RestoreGridLayout(grTSections, TSectionGrid);
    CallOnActivation(this, [this] { FormActivate(); });
}

TfmTSections::~TfmTSections()
{
    // The datasets read in the window's transaction, which goes before the
    // widget's children: the grids over them go first, then the datasets.
    delete grSections;
    delete grTSections;
    delete quSections;
    delete quTSections;
    if (fmTSections == this)
        fmTSections = nullptr;
}

void TfmTSections::tsectionChanged()
{
    TSectionId = quTSections->isOpen() && !quTSections->eof() ? quTSections->field("tsection_id").toInt() : 0;
    UpdateButtons();
}

void TfmTSections::sectionChanged()
{
    SectionId = quSections->isOpen() && !quSections->eof() ? quSections->field("section_id").toInt() : 0;
    UpdateButtons();
    try {
        FillLoopList();
    } catch (const dbkit::DbError& err) {
        AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
    }
}

void TfmTSections::FillLoopList() { fillLoopList(lbLoops, SectionId); }

void TfmTSections::OpenList()
{
    const int keep = TSectionId;
    quTSections->close();
    grTSections->measureTitles();
    quTSections->open();
    if (keep)
        quTSections->locate("tsection_id", keep);
    if (!quSections->isOpen())
        quSections->open();
    tsectionChanged();
    sectionChanged();
}

void TfmTSections::reopenSections(int locateId)
{
    quSections->close();
    quSections->open();
    if (locateId)
        quSections->locate("section_id", locateId);
    sectionChanged();
}

void TfmTSections::UpdateButtons()
{
    EnableForRows(formActions, quTSections);
    // A new section can go into any sector; editing and deleting need one to
    // stand on (never the placeholder 0).
    EnableForRows(sectionActions, quSections, {"bbEditSection", "bbDelSection"});
}

void TfmTSections::SetVisButtons()
{
    formActions->apply();
    sectionActions->apply();
    UpdateButtons();
}

bool TfmTSections::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && (watched == grTSections || watched == grSections)) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        const bool sectors = watched == grTSections;
        QAction* a = nullptr;
        if (key == Qt::Key_Insert)
            a = sectors ? formActions->action("bbAdd") : sectionActions->action("bbAddSection");
        else if (key == Qt::Key_Delete)
            a = sectors ? formActions->action("bbDel") : sectionActions->action("bbDelSection");
        if (a) {
            a->trigger();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TfmTSections::FormActivate()
{
    RunActivation(this, [this] { SetVisButtons(); });
}

void TfmTSections::bbRefreshClick() { OpenList(); }

void TfmTSections::bbAddClick()
{
    int id = 0;
    if (!ShowNewTSectionForm(id))
        return;
    TSectionId = id;
    OpenList();
}

void TfmTSections::bbEditClick()
{
    if (TSectionId > 0 && ShowEdTSectionForm(TSectionId))
        OpenList();
}

void TfmTSections::bbDelClick()
{
    const int id = TSectionId;
    if (id <= 0)
        return;
    const QString name = quTSections->field("tsection_name").toString();
    int sections = 0;
    if (!RunSave(this, [&] { sections = TSectionSectionCount(id); }, "Не удается удалить сектор."))
        return;
    const QString question =
        sections ? "Удалить сектор " + Quoted(name) + " вместе с входящими в него разделами (" +
                       QString::number(sections) + ")? Шлейфы этих разделов останутся без раздела."
                 : "Удалить сектор " + Quoted(name) + "?";
    if (!DeleteAsked(this, question, [&] { DeleteTSection(id, sections); }, "Не удается удалить сектор.",
                     "Сектор " + Quoted(name) + " id=" + QString::number(id) + " удален, удалено разделов: " +
                         QString::number(sections)))
        return;
    TSectionId = 0;
    OpenList();
}

void TfmTSections::BtnSetTabsClick() { grTSections->fitColumns(); }

void TfmTSections::bbCloseClick() { CloseMdiChild(this); }

void TfmTSections::bbAddSectionClick()
{
    int id = 0;
    if (!ShowNewSectionForm(id))
        return;
    reopenSections(id);
    // The editor has told the new section's host; the host of the section
    // the list now stands on is told as well (the same queue row when both
    // are one host).
    const QString host =
        quSections->isOpen() && !quSections->eof() ? quSections->field("client_ip").toString() : QString();
    if (!host.isEmpty())
        RunSave(this, [&] { ReloadHardwareServer(host); }, "Не удается поставить в очередь команду перезагрузки.");
}

void TfmTSections::bbEditSectionClick()
{
    if (SectionId > 0 && ShowEdSectionForm(SectionId))
        reopenSections(SectionId);
}

void TfmTSections::bbDelSectionClick()
{
    if (SectionId <= 0)
        return;
    if (!deleteSectionAsked(this, SectionId, quSections->field("section_name").toString()))
        return;
    reopenSections(0);
}

void TfmTSections::closeEvent(QCloseEvent* e)
{
    KeepGridLayout(grTSections, TSectionGrid);
    quSections->close();
    quTSections->close();
    if (trOwnRead->isActive())
        trOwnRead->commit();
    QWidget::closeEvent(e);
}

void ShowTSectionsForm()
{
    if (!fmTSections) {
        fmTSections = new TfmTSections;
        fmTSections->OpenList();
    }
    ShowAsMdiChild(fmTSections);
}
