/*
 * Runs the zone window: it lists the zones, shows the entry and exit readers of the current one,
 * deletes zones and prints a report of zones by reader. ShowZonesForm keeps one window in fmZones
 * and reopens its list on each call, while the base form works from the queries and callbacks the
 * constructor hands it. A row move or reset in quZone leads to ShowZoneReaders, which refills both
 * lists. Printing runs its own query, turns the rows into report lines and binds them to the
 * preview's data link while the template is shown. ZoneListScope limits the readers in the lists
 * and in the report alike.
 */
#include "zones.h"

#include "ed_zone.h"
#include "globalex.h"

#include "fmDM.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "mdi.h"
#include "operlog.h"
#include "registry.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"

#include "DataGrid.h"
#include "DataLink.h"
#include "DataSet.h"
#include "MessageBox.h"
#include "Query.h"
#include "ReportTemplate.h"
#include "Transaction.h"
#include "fr_preview.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmZones* fmZones = nullptr;

namespace {

const QString ZonesGridSection = QStringLiteral("gr_zones");

// The zone report's lines: a zone's heading, a side's heading, a reader.
class ZoneReportSource : public report::DataSource {
public:
    struct Line {
        QString zone, notes, side, reader;
    };
    explicit ZoneReportSource(QList<Line> lines) : lines_(std::move(lines)) {}
    int rowCount() const override { return lines_.size(); }
    int fieldIndex(const QString& name) const override
    {
        static const QStringList fields{"zone_name", "notes", "side", "description"};
        // The names above are in lower case, so lowering the argument makes the lookup
        // case-insensitive. An unknown name gives -1, as DataSource requires.
        return fields.indexOf(name.toLower());
    }
    QVariant value(int row, int field) const override { return text(row, field); }
    QString text(int row, int field) const override
    {
        const Line& l = lines_.at(row);
        // The case numbers are positions in the name list of fieldIndex, so a field added or moved
        // there must be changed here too.
        switch (field) {
        case 0: return l.zone;
        case 1: return l.notes;
        case 2: return l.side;
        case 3: return l.reader;
        }
        return {};
    }

private:
    QList<Line> lines_;
};

} // namespace

QString ZoneListScope()
{
    // Level "B" adds no condition. Otherwise the text is pasted into queries that call the readers
    // table r, so a query using it must keep that alias.
    return CurLevelReader == "B" ? QString() : ScopeFilter(TScopeList::Readers, "r");
}

void DeleteZone(int zoneId)
{
    // The three deletes share one transaction and the commit comes last, so the zone and its
    // reader rows go together. The reader rows are deleted before the zone they point to.
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = dbkit::Params({{"zone_id", zoneId}});
    dbkit::execSql(DM->IBDB, DM->trWrite, "delete from zone_readers_ent where zone_id=:zone_id", p);
    dbkit::execSql(DM->IBDB, DM->trWrite, "delete from zone_readers_exit where zone_id=:zone_id", p);
    // Only this row count is checked: a zone may have no readers, so deleting nothing from the two
    // tables above is normal.
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from zones where zone_id=:zone_id", p));
    guard.commit();
}

namespace {
// The zone's own reader lists go with it unsaid; what the zone trigger takes
// from elsewhere is told.
const TDeleteEffects& ZoneDeleteEffects()
{
    // Each effect pairs a count query on :id with three wordings for the Russian number forms, as
    // for 1, 3 and 5. Tokens need all three (1 жетон, 3 жетона, 5 жетонов), while the second and
    // third wording for passes are the same.
    static const TDeleteEffects effects{
        {"select count(*) from tokens where one_time_zone=:id",
         "Зона указана в %1 разовом пропуске: он останется без зоны.",
         "Зона указана в %1 разовых пропусках: они останутся без зоны.",
         "Зона указана в %1 разовых пропусках: они останутся без зоны."},
        {"select count(*) from token_last where zone_id=:id",
         "В зоне отмечен %1 жетон: его последнее местонахождение будет забыто.",
         "В зоне отмечены %1 жетона: их последнее местонахождение будет забыто.",
         "В зоне отмечены %1 жетонов: их последнее местонахождение будет забыто."}};
    return effects;
}
} // namespace

// The base form gets everything specific to zones here. The key column zone_id is also the
// parameter of refreshSql, which reads a single row again. The edit callback refuses an id of 0 or
// less before any form opens, and remove is the transactional DeleteZone.
TfmZones::TfmZones(QWidget* parent)
    : TRefListForm({.formName = "fmZones",
                    .caption = "Помещения",
                    .key = "zone_id",
                    .nameField = "zone_name",
                    .selectSql = "select * from zones order by zone_name",
                    .refreshSql = "select * from zones where zone_id=:zone_id",
                    .sharedRead = true,
                    .gridSection = ZonesGridSection,
                    .add = [](int& id) { return ShowNewZoneForm(id); },
                    .edit = [](int id) { return id > 0 && ShowEdZoneForm(id); },
                    .deleteAsk = [](const QString& name) { return "Удалить зону " + name + " ?"; },
                    .deleteEffects = ZoneDeleteEffects(),
                    .remove = DeleteZone,
                    .deleteHeadline = "Не удается удалить зону.",
                    .deleteLog = [](int, const QString& name) { return "Удаление зоны " + Quoted(name); }},
                   parent)
{
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    beginButtons(bar, "Новая зона", "Удалить зону", true, "document-new");
    fitButton(bar);
    printButton(bar);
    closeButton(bar, "RzToolButton1");
    RzToolButton1 = bbClose;
    lay->addWidget(bar);
    addRowAction("bbPrint");

    auto* split = new QSplitter(Qt::Vertical, this);
    RzDBGrid1->setParent(split);
    RzDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RzDBGrid1->setColumns({{"zone_name", "Помещение", 220}, {"notes", "Описание", 300}});

    auto* box = new QGroupBox("Определение помещения", split);
    auto* boxLay = new QHBoxLayout(box);
    // Builds one captioned list and returns it. Both columns get stretch 1, so they share the
    // box's width equally, and selection is off because the lists are only for reading.
    const auto list = [box, boxLay](const char* name, const QString& caption) {
        auto* col = new QVBoxLayout;
        col->addWidget(new QLabel(caption, box));
        auto* l = new QListWidget(box);
        l->setObjectName(name);
        l->setSelectionMode(QAbstractItemView::NoSelection);
        col->addWidget(l, 1);
        boxLay->addLayout(col, 1);
        return l;
    };
    lbEnter = list("lbEnter", "Считыватели, ведущие внутрь помещения:");
    lbExit = list("lbExit", "Считыватели, ведущие из помещения:");
    // Adding the widgets explicitly fixes their order whatever order they were parented in: grid
    // above, box below. The sizes that follow are given in that same order, 300 for the grid and
    // 200 for the box.
    split->addWidget(RzDBGrid1);
    split->addWidget(box);
    split->setSizes({300, 200});
    lay->addWidget(split, 1);
    resize(640, 560);

    // Connected only after lbEnter and lbExit are set, because ShowZoneReaders clears both without
    // a null check.
    ConnectGuarded(quZone, &dbkit::DataSet::currentRowChanged, this, &TfmZones::ShowZoneReaders);
    ConnectGuarded(quZone, &dbkit::DataSet::reset, this, &TfmZones::ShowZoneReaders);

    buildReport();
    finishCreate();
}

TfmZones::~TfmZones()
{
    // The pointer is cleared only by the window it names, so the next ShowZonesForm builds a new
    // one instead of using a destroyed window.
    if (fmZones == this)
        fmZones = nullptr;
}

// Builds the template once; each print reuses it with fresh rows. The bracketed names in the data
// band must match the field names of ZoneReportSource, or the memo prints empty. The four columns
// meet edge to edge at 160, 340 and 500 and end at 700, the width of the title line and the
// footer.
void TfmZones::buildReport()
{
    frZones = std::make_unique<report::Report>();
    report::Page& page = frZones->addPage("Page1");
    report::Band& title = page.addBand(report::BandKind::ReportTitle, "ReportTitle1", 30);
    title.addMemo("meTitle").at(0, 0, 500, 24).withFont("Arial", 12, true).withText("Зоны доступа");
    title.addMemo("meDate").at(500, 0, 200, 24).withText("[Date]").withAlign(Qt::AlignRight | Qt::AlignVCenter);
    report::Band& data = page.addBand(report::BandKind::MasterData, "MasterData1", 18);
    data.addMemo("meZone").at(0, 0, 160, 18).withText("[zone_name]").withFont("Arial", 10, true);
    data.addMemo("meNotes").at(160, 0, 180, 18).withText("[notes]");
    data.addMemo("meSide").at(340, 0, 160, 18).withText("[side]");
    data.addMemo("meReader").at(500, 0, 200, 18).withText("[description]");
    page.addBand(report::BandKind::PageFooter, "PageFooter1", 20)
        .addMemo("meFoot")
        .at(0, 0, 700, 18)
        .withText("[<Page#>]")
        .withAlign(Qt::AlignRight | Qt::AlignVCenter);
}

int TfmZones::currentZoneId() const
{
    // Gives 0 when the list is closed or has no current row, and callers take 0 as "no zone". The
    // open check comes first, so a closed dataset is never asked for its position or a field.
    return !quZone->isOpen() || quZone->eof() ? 0 : quZone->field("zone_id").toInt();
}

void TfmZones::ShowZoneReaders()
{
    // Cleared before the zone is looked up, so an empty list of zones also leaves both reader
    // lists empty.
    lbEnter->clear();
    lbExit->clear();
    const int id = currentZoneId();
    if (!id)
        return;
    // The table and column names are pasted into the SQL and must stay literals from this
    // function; the zone id is bound as a parameter. The scope text follows the where clause, as
    // it is either empty or starts with "and". Sorting is by column 2, the reader id, not by the
    // shown name.
    const auto fill = [id](QListWidget* list, const QString& table, const QString& column) {
        WalkQuery(DM->quTRead,
                  "select left(ct.ctrl_name||' - '||r.description, 125) name, r.reader_id  from (" + table +
                      " z join readers r on z." + column +
                      "=r.reader_id) join controllers ct on r.ctrl_id=ct.ctrl_id where z.zone_id=:zone_id" +
                      ZoneListScope() + " order by 2",
                  dbkit::Params({{"zone_id", id}}),
                  [list](const dbkit::Query& q) { list->addItem(q.value("name").toString()); });
    };
    fill(lbEnter, "zone_readers_ent", "reader_enter");
    fill(lbExit, "zone_readers_exit", "reader_exit");
}

void TfmZones::bbPrintClick()
{
    // The scope joins the join condition, so that each side lists only the
    // readers the operator may see.
    const QString scope = ZoneListScope();
    // The fifth column marks the side, 0 for entry and 1 for exit. Sorting by 1 and 5 keeps a
    // zone's rows together with entry first, which the heading logic below depends on. The joins
    // are inner, so a zone without readers in scope does not appear.
    const QString sql =
        "select zz.zone_name, zz.notes, z.reader_enter, r.description, 0 ext from zone_readers_ent z join readers r "
        "on z.reader_enter=r.reader_id " + scope + " join zones zz on zz.zone_id=z.zone_id  union all "
        " select zz.zone_name, zz.notes, z.reader_exit, r.description, 1 ext from zone_readers_exit z join readers r "
        "on z.reader_exit=r.reader_id " + scope + " join zones zz on zz.zone_id=z.zone_id  order by 1, 5";
    QList<ZoneReportSource::Line> lines;
    const bool read = RunSave(
        this,
        [&] {
            QString zone, side;
            // Without this flag a first zone with an empty name would equal the initial value of
            // zone and lose its notes.
            bool first = true;
            // Turns sorted rows into lines that name a zone and side only when they change. Zone A
            // with entry readers r1 and r2 and exit reader r3 gives three lines: A, entry, r1;
            // then r2 alone; then exit, r3.
            WalkQuery(DM->quTRead, sql, {}, [&](const dbkit::Query& q) {
                ZoneReportSource::Line l;
                const QString name = q.value("zone_name").toString();
                const QString s = q.value("ext").toInt() == 0 ? "Считыватели на вход:" : "Считыватели на выход:";
                // A group's headings only on its first line.
                if (first || name != zone) {
                    l.zone = name;
                    l.notes = q.value("notes").toString();
                    // Forgetting the side makes a new zone print its side heading even when the
                    // previous zone ended on the same side.
                    side.clear();
                }
                if (s != side)
                    l.side = s;
                l.reader = q.value("description").toString();
                zone = name;
                side = s;
                first = false;
                lines << l;
            });
        },
        "Не удается построить отчет.");
    // After a failed read the preview is left untouched, so no partly read report is shown.
    if (!read)
        return;
    TfmPreview* preview = EnsurePreviewForm();
    // The link owns the source from bind to unbind, which destroys it, so the rows can be read
    // only during the call in between.
    preview->frxDBDataset1.bind(std::make_unique<ZoneReportSource>(lines));
    ShowReportStandalone(*frZones, "Зоны доступа");
    preview->frxDBDataset1.unbind();
}

void ShowZonesForm()
{
    // An existing window is reused, but its list is opened again on each call, before the window
    // is shown.
    if (!fmZones)
        fmZones = new TfmZones;
    fmZones->OpenZones();
    ShowAsOwnWindow(fmZones);
    NotifyWindowShown(fmZones->objectName());
}
