/*
 * Holds what the working-time windows share: the statements of a run, the steps that carry it out,
 * and the filter panel, columns, colours, column menu and printout. A run goes through
 * BeginUrvRun, NewUrvRunId, RunUrvReport and EndUrvRun, and its id ties the stored choices to the
 * procedures that read them. Names reach the grid in two ways: UrvSql and ZonePassesSql join them
 * in, while OpenUrvResults reads bare rows and ShowUrvNames looks the names up by id. UrvRowKind
 * alone decides what a row is, both for the colours on screen and for the total's label on paper.
 */
#include "urvreport.h"

#include "fmDM.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "lookups.h"
#include "operlog.h"
#include "peopletree.h"
#include "session.h"
#include "datetexts.h"
#include "urvsets.h"

#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "DateField.h"
#include "MessageBox.h"
#include "PeriodFields.h"
#include "Query.h"
#include "Engine.h"
#include "GridReport.h"
#include "Sql.h"
#include "Transaction.h"
#include "fmWait.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTime>
#include <QToolBar>
#include <QWidget>

#include <algorithm>


namespace {

// Gives two quoted literals with a comma between, ready for an argument list. Both days count in
// full: the same day at both ends runs from 00:00:00 to 23:59:59.
QString Period(const QDate& from, const QDate& to)
{
    return Sql::quote(DateText(from) + " 00:00:00") + ", " + Sql::quote(DateText(to) + " 23:59:59");
}

// Starts with the alias t, so it must directly follow the closing bracket of the procedure call.
// The left joins keep a row whose entry or exit reader is null, with empty names in its place. The
// aliases re and c serve the entry, rex and cx the exit.
const QString ReaderJoins = " t left join readers re on t.reader_enter=re.reader_id "
                            " left join readers rex on t.reader_exit=rex.reader_id "
                            " left join controllers c on re.ctrl_id=c.ctrl_id "
                            " left join controllers cx on rex.ctrl_id=cx.ctrl_id "
                            " left join users u on t.user_id=u.user_id "
                            " left join firms f on u.firm_id=f.firm_id "
                            " left join departments d on u.dep_id=d.dep_id ";

} // namespace

QString UrvSimpleSql(int runId, const QDate& from, const QDate& to, bool midnight)
{
    return "select * from pr_urv_simple(" + Sql::num(runId) + ", " + Period(from, to) + ", " +
           Sql::quote(midnight ? "Y" : "N") + ");";
}

// limitHours is taken as UrvLimitHours gives it, with its -1 already turned away by the caller.
// Sorting by name and then nn keeps the rows of a name together.
QString UrvSql(int runId, const QDate& from, const QDate& to, int limitHours)
{
    return "select t.*, re.description description_enter, rex.description description_exit,  c.ctrl_name "
           "ctrl_name_enter, cx.ctrl_name ctrl_name_exit,  f.firm_name, d.dep_name  from pr_urv(" +
           Sql::num(runId) + ", " + Sql::num(runId) + ", " + Period(from, to) + ", " + Sql::num(limitHours) + ")" +
           ReaderJoins + " order by t.user_name, t.nn";
}

// Unlike UrvSql, the name is put together here from the users table, and the rows run by day
// first, then by family name.
QString ZonePassesSql(int runId, const QDate& from, const QDate& to)
{
    return "select t.*, re.description description_enter, rex.description description_exit,  c.ctrl_name "
           "ctrl_name_enter, cx.ctrl_name ctrl_name_exit,  f.firm_name, d.dep_name, u.user_fam||' "
           "'||u.user_name||' '||u.user_sname user_name  from pr_make_zone_passes(" +
           Sql::num(runId) + ", " + Sql::num(runId) + ", " + Period(from, to) + ")" + ReaderJoins +
           " order by t.a_date, u.user_fam, num";
}

// The result has three meanings: 0 is no limit, a positive number is the limit in hours, and -1 is
// a text that can't be used. With the limit on, " 12 " gives 12, while "", "abc" and "-3" give -1;
// a typed 0 is the same as no limit.
int UrvLimitHours(bool limited, const QString& text)
{
    if (!limited)
        return 0;
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

// A generator hands out each number once, so runs going on at the same time don't mix their work
// rows.
int NewUrvRunId()
{
    return int(dbkit::nextId(DM->IBDB, DM->trRead, "others_id_gen"));
}

void TUrvNames::clear()
{
    readers_.clear();
    people_.clear();
}

// Readers are loaded whole, but people only as far as urv_user lists them for this run. It must
// therefore be called after the run's employees are stored and before DeleteUrvWorkSets. Clearing
// first keeps names of an earlier run from staying behind.
void TUrvNames::read(int runId)
{
    clear();
    WalkQuery(DM->quTOuterRead,
              "select r.reader_id, r.description, c.ctrl_name from readers r "
              "left join controllers c on c.ctrl_id = r.ctrl_id",
              {}, [this](const dbkit::Query& q) {
                  readers_.insert(q.value(0).toInt(), {q.value(1).toString(), q.value(2).toString()});
              });
    // The name as the passes' statement builds it.
    WalkQuery(DM->quTOuterRead,
              "select uu.user_id, u.user_fam || ' ' || u.user_name || ' ' || u.user_sname, f.firm_name, "
              "d.dep_name from urv_user uu "
              "left join users u on u.user_id = uu.user_id left join firms f on f.firm_id = u.firm_id "
              "left join departments d on d.dep_id = u.dep_id where uu.id = :run",
              dbkit::Params({{"run", runId}}), [this](const dbkit::Query& q) {
                  people_.insert(q.value(0).toInt(),
                                 {q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
              });
}

namespace {

// A record's name by its id: empty without the id or the record.
template <class Record>
QString NameOf(const QHash<int, Record>& records, const QVariant& id, QString Record::*name)
{
    // Without this test a null id would turn into 0 and could match a record with that id.
    if (id.isNull())
        return {};
    const auto it = records.constFind(id.toInt());
    return it == records.constEnd() ? QString() : it.value().*name;
}

} // namespace

QString TUrvNames::readerDescription(const QVariant& readerId) const
{
    return NameOf(readers_, readerId, &Reader::description);
}

QString TUrvNames::readerCtrlName(const QVariant& readerId) const
{
    return NameOf(readers_, readerId, &Reader::ctrlName);
}

QString TUrvNames::firmName(const QVariant& userId) const
{
    return NameOf(people_, userId, &Person::firm);
}

QString TUrvNames::depName(const QVariant& userId) const
{
    return NameOf(people_, userId, &Person::dep);
}

QString TUrvNames::fullName(const QVariant& userId) const
{
    return NameOf(people_, userId, &Person::name);
}

// Has to run as the open step of RunUrvReport, while the work set still exists: the names and both
// procedures depend on it. Both sets are fetched whole for the same reason.
void OpenUrvResults(dbkit::DataSet* days, dbkit::DataSet* passes, TUrvNames& names, int runId, const QDate& from,
                    const QDate& to, int limitHours)
{
    const dbkit::Params period = dbkit::Params({{"run", runId},
                                              {"t1", DateText(from) + " 00:00:00"},
                                              {"t2", DateText(to) + " 23:59:59"},
                                              {"lim", limitHours}});
    names.read(runId);
    days->setSelectSql("select t.* from pr_urv_secs(:run, :run, :t1, :t2, :lim) t order by t.user_name, t.nn");
    days->params() = period;
    days->open();
    days->fetchAll();
    // The users table is joined only to sort by family name; nothing of it is selected.
    passes->setSelectSql("select t.* from pr_make_zone_passes(:run, :run, :t1, :t2) t "
                         "left join users u on u.user_id = t.user_id order by t.a_date, u.user_fam, t.num");
    passes->params() = period;
    passes->open();
    passes->fetchAll();
}

// The grid must already have its data set, because the pointer is taken here once. The callbacks
// also keep the names pointer, so that object has to live as long as they are used. Since they
// look up at each call, a later read into the same object shows without setting them again.
void ShowUrvNames(DataGrid* grid, const TUrvNames* names, bool passes)
{
    dbkit::DataSetModel* model = grid->dataModel();
    dbkit::DataSet* ds = grid->dataSet();
    const auto byId = [ds](const char* idField, QString (TUrvNames::*name)(const QVariant&) const,
                           const TUrvNames* n) {
        return [ds, idField, name, n](int row) { return (n->*name)(ds->value(row, idField)); };
    };
    model->setRowText("description_enter", byId("reader_enter", &TUrvNames::readerDescription, names));
    model->setRowText("description_exit", byId("reader_exit", &TUrvNames::readerDescription, names));
    model->setRowText("ctrl_name_enter", byId("reader_enter", &TUrvNames::readerCtrlName, names));
    model->setRowText("ctrl_name_exit", byId("reader_exit", &TUrvNames::readerCtrlName, names));
    model->setRowText("firm_name", byId("user_id", &TUrvNames::firmName, names));
    model->setRowText("dep_name", byId("user_id", &TUrvNames::depName, names));
    // The day rows bring a user_name of their own; the rows of the passes have only the id to find
    // it by.
    if (passes)
        model->setRowText("user_name", byId("user_id", &TUrvNames::fullName, names));
}

// Hours are not wrapped at a day and grow past two digits: 3725 seconds give 01:02:05 and 360000
// give 100:00:00. Null stays empty, so a missing figure differs from a zero one.
QString UrvDurationText(const QVariant& secs)
{
    if (secs.isNull())
        return {};
    // The procedures' figures are never negative; their text of the totals
    // writes one as nought.
    const qint64 s = std::max<qint64>(0, secs.toLongLong());
    return QString("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Meant for rows that hold their figures as seconds. The callbacks may keep the field pointers, as
// string literals last as long as the program. The dinner column is not in the list and keeps its
// own text.
void ShowUrvDurations(DataGrid* grid)
{
    dbkit::DataSetModel* model = grid->dataModel();
    dbkit::DataSet* ds = grid->dataSet();
    for (const char* field : {"s_time_stay", "s_time_absence", "s_time_presence", "s_time_work", "s_time_stay_ab",
                              "in_graf", "opozd", "uhod", "pere", "nedo", "s_time_stay_d", "s_time_work_d",
                              "in_graf_d", "pere_d", "nedo_d", "s_time_stay_ab_d"})
        model->setRowText(field, [ds, field](int row) { return UrvDurationText(ds->value(row, field)); });
}

// The fill comes before the open, since the select reads what the fill stored under the run id.
// The result tells only how these two went; the clean-up doesn't change it.
bool RunUrvReport(QWidget* form, int runId, bool zones, const std::function<void()>& fill,
                  const std::function<void()>& open)
{
    const bool ok = RunSave(
        form,
        [&] {
            fill();
            open();
        },
        "Не удается получить отчет.");
    // The rows were read whole, so the work set can go now; a failure here
    // must not hide the report, it is only logged.
    try {
        // Done after a failed run as well, because the fill may have stored rows before the open
        // failed.
        DeleteUrvWorkSets(runId, zones);
    } catch (const std::exception& e) {
        AddOperLog(olError, form->objectName() + " " + QString::fromUtf8(e.what()), WorkstationName);
    }
    return ok;
}

// The order of the tests matters. A "y" makes a summary whatever the shift says, another mark
// makes a plain row, and only a null or "n" leaves the choice to the end of the shift. So null
// with 18:00 is Plain, and null with 00:00 or no time at all is NoShift.
TUrvRowKind UrvRowKind(const QVariant& sumstr, const QVariant& endWork)
{
    const QString kind = sumstr.toString().trimmed();
    if (kind.compare("y", Qt::CaseInsensitive) == 0)
        return TUrvRowKind::Summary;
    if (!sumstr.isNull() && kind != "n")
        return TUrvRowKind::Plain;
    const QTime end = endWork.toTime();
    return !end.isValid() || end == QTime(0, 0) ? TUrvRowKind::NoShift : TUrvRowKind::Plain;
}

void TUrvGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    dbkit::DataSet* ds = grid()->dataSet();
    const int row = ds ? grid()->dataSetRow(index.row()) : -1;
    // A view row with no data set row behind it is painted the usual way, before any value is
    // read.
    if (row < 0 || row >= ds->rowCount())
        return DataGridDelegate::paint(painter, option, index);
    // A data set may lack the sumstr column; the null then leaves the choice to end_work.
    const QVariant sumstr = ds->indexOf("sumstr") >= 0 ? ds->value(row, "sumstr") : QVariant();
    const TUrvRowKind kind = UrvRowKind(sumstr, ds->value(row, "end_work"));
    if (kind == TUrvRowKind::Plain)
        return DataGridDelegate::paint(painter, option, index);
    painter->fillRect(option.rect, kind == TUrvRowKind::Summary ? UrvSummaryColor() : UrvNoShiftColor());
    const QString field = fieldOf(index);
    // The cell keeps just its colour, so a day without a shift doesn't show midnight as its start
    // and end.
    if (kind == TUrvRowKind::NoShift && (field == "begin_work" || field == "end_work"))
        return;
    // The colour is already on the cell, so the base paints from a copy without a background brush
    // that could cover it.
    QStyleOptionViewItem plain(option);
    plain.backgroundBrush = Qt::NoBrush;
    DataGridDelegate::paint(painter, plain, index);
}

// The fields are references to the form's own pointers, so the form's widgets are set when this
// returns. The people's label takes row 0 of their column, the tree rows 1 to 3 and its boxes row
// 4. The layout is handed back so that a form can add its own controls in the free cells.
QGridLayout* AddUrvFilterPanel(QWidget* form, int height, const TUrvFilterFields& f, int usersColumn)
{
    f.paFilter = new QFrame(form);
    f.paFilter->setObjectName("paFilter");
    f.paFilter->setFrameShape(QFrame::StyledPanel);
    f.paFilter->setFixedHeight(height);
    auto* fl = new QGridLayout(f.paFilter);
    AddPeriodFields(f.paFilter, fl, 0, false, "c", f.bDate, f.eDate);
    fl->setRowStretch(4, 1);

    fl->addWidget(new QLabel("Сотрудники", f.paFilter), 0, usersColumn);
    QHBoxLayout* boxes = AddPeopleTree(f.paFilter,
                                       {.byNameText = "по алф.",
                                        .byNameName = "chbUserAlf",
                                        .tickAllText = "Отметить/снять все",
                                        .tickAllName = "chbUsers",
                                        .byNameFirst = false},
                                       {f.tvUsers, f.chbUserAlf, f.chbUsers});
    fl->addWidget(f.tvUsers, 1, usersColumn, 3, 1);
    boxes->addStretch(1);
    fl->addLayout(boxes, 4, usersColumn, Qt::AlignTop);
    fl->setColumnStretch(usersColumn, 2);

    // The period starts as the last month up to today. addMonths falls back to the month's last
    // day where needed: 31 March gives 28 or 29 February.
    f.bDate->setDate(QDate::currentDate().addMonths(-1));
    f.eDate->setDate(QDate::currentDate());
    return fl;
}

// The field names must match the aliases in UrvSql and ZonePassesSql and the fields ShowUrvNames
// fills.
QList<GridColumn> UrvPlaceColumns()
{
    return {{"dep_name", "Подразделение", 120},
            {"description_enter", "Счит. - вход", 100},
            {"description_exit", "Счит. - выход", 100},
            {"ctrl_name_enter", "Контр. - вход", 100},
            {"ctrl_name_exit", "Контр. - выход", 100}};
}

// The fields ending in _d are the figures with dinner taken into account; their short titles carry
// the mark (о).
QList<GridColumn> UrvFigureColumns()
{
    return {{"dinner", "Обед", 64},
            {"in_graf", "В рамках графика", 80},
            {"opozd", "Опоздание", 70},
            {"uhod", "Ранний уход", 70},
            {"pere", "Переработка", 70},
            {"nedo", "Недоработка", 70},
            {"s_time_stay_d", "(о) Пребывание", 80},
            {"s_time_work_d", "(о) Продолжительность смены", 80},
            {"in_graf_d", "(о) В рамках графика", 80},
            {"pere_d", "(о) Переработка", 80},
            {"nedo_d", "(о) Недоработка", 80}};
}

void SetupUrvGrid(DataGrid* grid, dbkit::DataSet* ds, bool coloured)
{
    grid->setProperty("Tag", 1);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ApplySelectedCellColors(grid);
    // A view doesn't own its delegate, so the grid is made its parent and frees it.
    if (coloured)
        grid->setItemDelegate(new TUrvGridDelegate(grid));
    grid->setDataSet(ds);
}

// An empty order gives an item for each design column in the grid's order; otherwise only the
// listed fields get one. A caption comes from captions first and falls back to the column's title.
QMenu* UrvColumnMenu(QWidget* parent, DataGrid* grid, const QStringList& order,
                     const QHash<QString, QString>& captions)
{
    QStringList fields = order;
    QHash<QString, QString> titles;
    for (const GridColumn& c : grid->designColumns()) {
        titles.insert(c.fieldName, c.caption);
        if (order.isEmpty())
            fields << c.fieldName;
    }
    auto* menu = new QMenu(parent);
    for (const QString& field : fields) {
        QAction* a = menu->addAction(captions.value(field, titles.value(field)));
        a->setObjectName("mi" + field);
        a->setCheckable(true);
        a->setChecked(true);
        // The triggered signal comes from the user's choice and not from setChecked, so ticks set
        // from code don't change the columns.
        QObject::connect(a, &QAction::triggered, menu,
                         [grid, a, field] { grid->setFieldVisible(field, a->isChecked()); });
    }
    return menu;
}

// The callbacks keep the grid pointer, so the grid must outlive the report. Columns and widths are
// copied from the design now, while the row kinds are read from the grid during printing.
std::unique_ptr<report::Report> UrvGridReport(const DataGrid* grid, const QString& groupField)
{
    auto r = std::make_unique<report::Report>();
    report::Page& page = r->addPage("Page1");
    page.setOrientation(report::Orientation::Landscape);
    page.addBand(report::BandKind::ReportTitle, "ReportTitle1", 36)
        .addMemo("meCapt")
        .at(0, 0, 700, 30)
        .withFont("Arial", 14, true)
        .stretch = true;
    report::Band& head = page.addBand(report::BandKind::PageHeader, "PageHeader1", 30);
    // Whose (or which day's) rows these are, over the first of them and
    // again on every page and every turn of columns that goes on with them.
    report::Band& group = page.addBand(report::BandKind::GroupHeader, "GroupHeader1", 22);
    group.groupField = groupField;
    group.addMemo("meGroup")
        .at(0, 2, page.printableWidthPx(), 20)
        .withText("[" + groupField + "]")
        .withFont("Arial", 10, true)
        .stretch = true;
    report::Band& data = page.addBand(report::BandKind::MasterData, "MasterData1", 18);
    QList<report::PrintedColumn> printed;
    for (const GridColumn& c : grid->designColumns())
        printed << report::PrintedColumn{c.fieldName, c.caption, c.width};
    report::addListColumns(head, data, printed);
    // A person's total row says what it is in its first printed column,
    // which a total leaves empty.
    const report::Report* shown = r.get();
    // Runs after addListColumns, which puts the memos into the band. A memo's name is one
    // character followed by its field, hence the mid(1). The plain pointers kept here stay good
    // when the report is returned, because moving the unique_ptr doesn't move the report.
    for (const auto& m : data.memos()) {
        const QString field = m->name.mid(1);
        const report::Memo* memo = m.get();
        m->onText = [grid, shown, memo, field](const report::RowContext& ctx) {
            const QString text = ctx.text(field);
            if (!text.isEmpty() || !UrvPrintedRowIsSummary(grid, ctx.row()))
                return text;
            // Any visible memo further left means this is not the first printed column. With memos
            // at 0, 80 and 260 and the first hidden, the one at 80 gets the word.
            for (const auto& other : shown->findBand("MasterData1")->memos())
                if (other->visible && other->left < memo->left)
                    return text;
            return QStringLiteral("Итого:");
        };
    }
    report::addPageNumbers(page);
    return r;
}

// Takes a row of the grid's model and maps it to the data set first, as the two may be in
// different order. Without a data set, a valid row or a sumstr column the answer is no.
bool UrvPrintedRowIsSummary(const DataGrid* grid, int modelRow)
{
    const dbkit::DataSet* ds = grid->dataSet();
    const int row = ds ? grid->dataSetRow(modelRow) : -1;
    if (row < 0 || row >= ds->rowCount() || ds->indexOf("sumstr") < 0)
        return false;
    return UrvRowKind(ds->value(row, "sumstr"), ds->value(row, "end_work")) == TUrvRowKind::Summary;
}

QString UrvPrintedTitle(const QString& caption, const QDate& from, const QDate& to)
{
    return caption + " с " + from.toString("dd.MM.yyyy") + " по " + to.toString("dd.MM.yyyy");
}

// On false the bar and the results are as they were; on true the caller owes an EndUrvRun.
bool BeginUrvRun(TDateField* bDate, TDateField* eDate, QToolBar* bar, std::initializer_list<dbkit::DataSet*> results)
{
    if (!bDate->isComplete() || !eDate->isComplete()) {
        ShowMessage("Не указан период.", MessageKind::Warning);
        return false;
    }
    if (!PeriodInOrder(bDate->date().startOfDay(), eDate->date().startOfDay())) {
        eDate->setFocus();
        return false;
    }
    // Hidden before events are processed, so that a waiting click can't start a second run from
    // the bar.
    bar->setVisible(false);
    for (dbkit::DataSet* ds : results)
        ds->close();
    // The run blocks the event loop, so the emptied grids are painted now, and the wait window by
    // the second call.
    QApplication::processEvents();
    ShowWaitWindow();
    QApplication::processEvents();
    return true;
}

// Needed after a failed run too, or the wait window would stay up and the toolbar hidden.
void EndUrvRun(QToolBar* bar)
{
    HideWaitWindow();
    bar->setVisible(true);
}
