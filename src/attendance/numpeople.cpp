/*
 * Counts the different people seen on each day of a period and shows the counts as a table and a
 * bar chart. A refresh reads the filter panel into a TNumPeopleFilter, NumPeopleQuery turns that
 * into a statement with bound parameters, and the data set quTime runs it. The grid is attached to
 * quTime directly, while the chart is rebuilt when quTime signals a reset, so both show the same
 * rows. One window at a time is held in fmNumPeople; it outlives closing and comes back with its
 * old filter and result.
 */
#include "numpeople.h"

#include "Sql.h"
#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "DateField.h"
#include "Error.h"
#include "Icons.h"
#include "MessageBox.h"
#include "PeriodFields.h"
#include "fmDM.h"
#include "fmWait.h"
#include "actionbuttons.h"
#include "globalex.h"
#include "savekit.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "lookups.h"
#include "operlog.h"
#include "peopletree.h"
#include "place.h"
#include "registry.h"
#include "session.h"
#include "theme.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

TfmNumPeople* fmNumPeople = nullptr;

namespace {

const QString NumPeopleGridSection = QStringLiteral("gr_numpeople");

} // namespace

// Builds the statement and its parameters together: the idIn calls return a condition for the text
// and put their ids into q.params, so the two must be used as a pair. A person passing ten times
// in one day counts once for that day, and once again on each further day he is seen. A day
// without a matching event gives no row.
TNumPeopleQuery NumPeopleQuery(const TNumPeopleFilter& f)
{
    TNumPeopleQuery q;
    // The end date is counted in full, and events without a person (alarms,
    // doors left open) are nobody to count.
    q.sql = "select count(distinct user_id) co, cast(event_date as date) a_date  from event_log where "
            "event_date>=:date_from and event_date<:date_to and user_id>0";
    q.params.set("date_from", QDateTime(f.from, QTime(0, 0)));
    // The upper bound is exclusive and lies one day after the last date: for 1 to 31 March it is 1
    // April 00:00, so an event on 31 March at 23:59 still counts.
    q.params.set("date_to", QDateTime(f.to.addDays(1), QTime(0, 0)));
    // When the people are limited but no ids are given, MatchNone makes the condition match
    // nobody. Without a limit no condition is added at all.
    if (f.people.limited)
        q.sql += Sql::idIn("user_id", f.people.ids, q.params, "user", Sql::IfNoIds::MatchNone);
    // A room is entered through the readers configured as its entries.
    if (f.zonesLimited)
        q.sql += " and reader_id in ( select z.reader_enter from zone_readers_ent z where 1=1" +
                 Sql::idIn("z.zone_id", f.zoneIds, q.params, "zone", Sql::IfNoIds::MatchNone) + ") ";
    // The 2 stands for the second column, a_date. The rows come in day order, and the bars of the
    // chart follow them.
    q.sql += " group by cast(event_date as date) order by 2";
    return q;
}

TfmNumPeople::TfmNumPeople(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("fmNumPeople");
    setWindowTitle("Число посетителей на объекте");
    setWindowIcon(ThemeIcon("office-chart-bar"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);

    auto* bar = new QToolBar(this);
    bar->setObjectName("RzToolbar1");
    // AddToolButtons needs formActions, so it is made first. It also stores each button through
    // the address given, which is why bbFilter can be used right after the call.
    formActions = new TFormActions(this, "fmNumPeople");
    AddToolButtons(bar, formActions,
                   {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh,
                     Qt::Key_F5},
                    {"bbFilter", "Показать/скрыть фильтр", "view-filter", {}, [this] { bbFilterClick(); },
                     &bbFilter},
                    {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    bbFilter->setCheckable(true);
    bbFilter->setChecked(true);
    lay->addWidget(bar);

    buildFilterPanel();
    lay->addWidget(paFilter);

    quTime = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    RzDBGrid1 = new DataGrid(split);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    RzDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RzDBGrid1->setColumns({{"a_date", "Дата", 90}, {"co", "Количество", 90}});
    RzDBGrid1->setDataSet(quTime);
    RzDBGrid1->dataModel()->setDateFormat("dd.MM.yyyy");
    auto* chart = new QChart;
    chart->setTitle("Количество посетителей на объекте");
    chart->legend()->hide();
    DBChart1 = new QChartView(chart, split);
    DBChart1->setObjectName("DBChart1");
    DBChart1->setRenderHint(QPainter::Antialiasing);
    split->addWidget(RzDBGrid1);
    split->addWidget(DBChart1);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 600});
    lay->addWidget(split, 1);
    // A successful refresh does not call fillChart itself: this connection is what redraws the
    // chart.
    connect(quTime, &dbkit::DataSet::reset, this, &TfmNumPeople::fillChart);

    resize(900, 620);

    ApplyTheme(this);
    GetZoneList();
    RzDBGrid1->measureTitles();
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid1, NumPeopleGridSection);
    const QDate today = QDate::currentDate();
    // addMonths keeps to real dates: opened on 31 March, the period starts on the last day of
    // February.
    bDate->setDate(today.addMonths(-1));
    eDate->setDate(today);
}

// Clears the global pointer, so that the next ShowNumPeopleForm makes a new window and does not
// use a freed one.
TfmNumPeople::~TfmNumPeople()
{
    if (fmNumPeople == this)
        fmNumPeople = nullptr;
}

// The helpers assign the member pointers passed to them, so nothing may use the dates, the zone
// list or the people tree before this has run.
void TfmNumPeople::buildFilterPanel()
{
    paFilter = new QGroupBox("Фильтр", this);
    paFilter->setObjectName("paFilter");
    paFilter->setFixedHeight(170);
    auto* row = new QHBoxLayout(paFilter);
    row->setContentsMargins(4, 2, 4, 2);

    auto* period = new QGroupBox("Период", paFilter);
    auto* pg = new QGridLayout(period);
    pg->setContentsMargins(4, 2, 4, 2);
    AddPeriodFields(period, pg, 0, true, "c", bDate, eDate);
    for (TDateField* d : {bDate, eDate})
        ConnectGuarded(d, &QLineEdit::returnPressed, this, &TfmNumPeople::bbRefreshClick);
    pg->setRowStretch(2, 1);
    row->addWidget(period);

    AddZoneChoice(paFilter, row, 2, clbZone, chbZone);

    AddPeopleTreeBox(paFilter, row, 3, "Подразделения:",
                     {.byNameText = "по алф.",
                      .byNameName = "chbAlf",
                      .tickAllText = "Отметить/снять все",
                      .tickAllName = "chbUsers"},
                     {tvUsers, chbAlf, chbUsers});
}

void TfmNumPeople::GetZoneList()
{
    FillZoneList(clbZone, lbZone);
}

// The filter is reset first, so nothing of an earlier one survives. After false it holds no usable
// selection, because the people and zones are read only once the period is accepted.
bool TfmNumPeople::ReadFilter(TNumPeopleFilter& f)
{
    f = {};
    if (!ReadDatePeriod(bDate, eDate, f.from, f.to))
        return false;
    f.people = TickedPeople(tvUsers, chbAlf->isChecked());
    f.zoneIds = CheckedListIds(lbZone, clbZone);
    // An operator limited to some readers who ticks no room counts at the
    // entries of every room, and never beyond them.
    f.zonesLimited = !f.zoneIds.isEmpty() || CurLevelReader != "A";
    return true;
}

// Reads the filter before touching the data set, so a period that is refused leaves the former
// table and chart as they were.
void TfmNumPeople::bbRefreshClick()
{
    TNumPeopleFilter f;
    if (!ReadFilter(f))
        return;
    const TNumPeopleQuery q = NumPeopleQuery(f);
    // The wait window has to be taken down on both ways out; on failure that happens before the
    // message is shown.
    ShowWaitWindow();
    try {
        quTime->close();
        quTime->setSelectSql(q.sql);
        quTime->params() = q.params;
        quTime->open();
    } catch (const dbkit::DbError& e) {
        HideWaitWindow();
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        ShowMessage("Не удается подсчитать посетителей.\n\n" + DbErrorText(e), MessageKind::Error);
        // No new result was opened, so the chart is redrawn by hand; fillChart leaves it empty
        // when quTime is not open.
        fillChart();
        return;
    }
    HideWaitWindow();
}

// Rebuilds the chart from nothing, with one bar per row. The series takes over the bar set, and
// the chart takes over the series and the axes, so only axes removed from the chart are deleted
// here.
void TfmNumPeople::fillChart()
{
    QChart* chart = DBChart1->chart();
    chart->removeAllSeries();
    // The chart gives up a removed axis, unlike a series: each refresh would
    // leave the last two behind.
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    if (!quTime->isOpen())
        return;
    auto* set = new QBarSet("Количество");
    QStringList days;
    int most = 0;
    for (int r = 0; r < quTime->rowCount(); ++r) {
        const int co = quTime->value(r, "co").toInt();
        *set << co;
        most = std::max(most, co);
        // Labels and bars are matched by position, and a category axis ignores a repeated label.
        // Grouping by date gives every row a day of its own, so the two stay in step.
        days << quTime->value(r, "a_date").toDate().toString("dd:MM:yy");
    }
    auto* series = new QBarSeries;
    series->setObjectName("Series1");
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsFormat("@value");
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(days);
    x->setLabelsAngle(-90);
    // Qt attaches a series only to an axis that is already on the chart, so addAxis comes first;
    // the same goes for the value axis below.
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis;
    y->setLabelFormat("%d");
    // One more than the largest count leaves room above the tallest bar: a maximum of 17 asks for
    // 0 to 18, which applyNiceNumbers may then widen to round steps. An open result without rows
    // gives 0 to 1, so the range is not empty.
    y->setRange(0, std::max(most + 1, 1));
    y->applyNiceNumbers();
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
}

void TfmNumPeople::bbFilterClick()
{
    paFilter->setVisible(!paFilter->isVisible());
    // The mark on the button is taken from the panel's real state after the change, so the two
    // agree whatever the click did to the button.
    bbFilter->setChecked(paFilter->isVisible());
}

void TfmNumPeople::bbCloseClick() { close(); }

void TfmNumPeople::closeEvent(QCloseEvent* e)
{
    // The window is kept with its filter and result for the next showing.
    KeepGridLayout(RzDBGrid1, NumPeopleGridSection);
    QWidget::closeEvent(e);
}

void ShowNumPeopleForm()
{
    if (!fmNumPeople)
        fmNumPeople = new TfmNumPeople;
    ShowAsOwnWindow(fmNumPeople);
    NotifyWindowShown(WellKnownForms::NumPeople);
}
