/*
 * Runs the extended working-time report window: a filter of dates, employees and rooms above two
 * stacked grids, one with the computed figures and one with the plain pass list. A refresh takes a
 * run id, fills the run's employees and rooms under that id, then opens quTime and quDetail for
 * it; the grids, their column menus and their printed reports all draw on those two datasets. The
 * "показывать подробно" box decides which grid is shown, printed and served by the column menu.
 * Grid layouts are restored in the constructor and kept on closing.
 */
#include "timet.h"

#include "place.h"
#include "urvreport.h"
#include "urvsets.h"

#include "fmDM.h"
#include "formactions.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "operlog.h"
#include "registry.h"
#include "session.h"
#include "theme.h"
#include "sitedata.h"

#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "MessageBox.h"
#include "Ruler.h"
#include "fr_preview.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// The one open window, or null. ShowTimeTForm creates it on demand and the destructor clears it.
TfrmTimeT* frmTimeT = nullptr;

namespace {

// Section names of the saved grid layouts. The constructor reads and closeEvent writes under the
// same names, so changing one loses the layouts already kept.
const QString TimeTGridSection = QStringLiteral("gr_timeT");
const QString DetailSection = QStringLiteral("gr_timeTDet");
constexpr int TimeTFilterHeight = 276;

// A null stamp gives an empty cell; otherwise the text looks like "05.03.2011 08:15:00".
QString StampText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toDateTime().toString("dd.MM.yyyy hh:mm:ss");
}

// Times are formatted by hand because QVariant's own conversion would add milliseconds: 08:30
// becomes "08:30:00", not "08:30:00.000". Values of other types keep their own text, and null
// gives an empty cell.
QString TimeTCellText(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QTime)
        return v.toTime().toString("hh:mm:ss");
    return v.toString();
}

} // namespace

TfrmTimeT::TfrmTimeT(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmTimeT");
    setWindowTitle("Учет рабочего времени (расширенный)");
    // Closing destroys the window, so the next showing builds a new one with a fresh filter and no
    // results.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);

    toolBar = new QToolBar(this);
    toolBar->setObjectName("RzToolbar1");
    formActions = new TFormActions(this, "frmTimeT");
    AddUrvButtons(this, false);
    lay->addWidget(toolBar);

    // The call fills in paFilter and the other fields passed to it, so it must come before the
    // controls below, which take paFilter as their parent.
    QGridLayout* fl =
        AddUrvFilterPanel(this, TimeTFilterHeight, {paFilter, bDate, eDate, tvUsers, chbUsers, chbUserAlf}, 3);
    chbAll = new QCheckBox("показывать подробно", paFilter);
    chbAll->setObjectName("chbAll");
    fl->addWidget(chbAll, 2, 0, 1, 2);
    auto* lim = new QHBoxLayout;
    chbLim = new QCheckBox("лимит времени", paFilter);
    chbLim->setObjectName("chbLim");
    edLim = new QLineEdit("12", paFilter);
    edLim->setObjectName("edLim");
    edLim->setMaximumWidth(40);
    // The validator still lets the field stand empty, so the refresh has to check the text again
    // through UrvLimitHours.
    edLim->setValidator(new QIntValidator(0, 9999, edLim));
    lim->addWidget(chbLim);
    lim->addWidget(edLim);
    lim->addWidget(new QLabel("часов", paFilter));
    lim->addStretch(1);
    fl->addLayout(lim, 3, 0, 1, 2, Qt::AlignTop);

    fl->addWidget(new QLabel("Помещения:", paFilter), 0, 2);
    clbZone = new QListWidget(paFilter);
    clbZone->setObjectName("clbZone");
    fl->addWidget(clbZone, 1, 2, 3, 1);
    chbZone = new QCheckBox("Отметить/снять все", paFilter);
    chbZone->setObjectName("chbZone");
    fl->addWidget(chbZone, 4, 2, Qt::AlignTop);

    fl->setColumnStretch(2, 1);
    lay->addWidget(paFilter);

    quTime = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quTime->setObjectName("quTime");
    quDetail = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quDetail->setObjectName("quDetail");
    // Both grids are given this pointer below, and each refresh passes the same object to
    // OpenUrvResults. Replacing it after the grids are set up would leave them with a dangling
    // pointer.
    names_ = std::make_unique<TUrvNames>();
    grids = new QStackedWidget(this);
    RzDBGrid1 = new DataGrid(grids);
    RzDBGrid1->setObjectName("RzDBGrid1");
    // The leading columns of both grids. A field added here also needs a place in the two column
    // menus below.
    const QList<GridColumn> passes{{"a_date", "Дата", 80},
                                   {"user_name", "Пользователь", 180},
                                   {"time_enter", "Вход", 140},
                                   {"time_exit", "Выход", 140}};
    RzDBGrid1->setColumns(passes +
                          QList<GridColumn>{{"s_time_stay", "Пребывание", 76},
                                            {"s_time_absence", "Отсутствие", 76},
                                            {"s_time_presence", "Присутствие", 76}} +
                          UrvPlaceColumns() +
                          QList<GridColumn>{{"begin_work", "Начало смены", 80},
                                            {"end_work", "Конец смены", 80},
                                            {"s_time_work", "Продолжительность смены", 80},
                                            {"s_time_stay_ab", "После начала смены", 80}} +
                          UrvFigureColumns() + QList<GridColumn>{{"s_time_stay_ab_d", "После начала смены(лим)", 80}});
    RzDBGrid2 = new DataGrid(grids);
    RzDBGrid2->setObjectName("RzDBGrid2");
    RzDBGrid2->setColumns(passes + UrvPlaceColumns());
    for (DataGrid* g : {RzDBGrid1, RzDBGrid2}) {
        g->setFieldText("a_date",
                        [](const QVariant& v) { return v.isNull() ? QString() : v.toDate().toString("dd.MM.yyyy"); });
        g->setFieldText("time_enter", StampText);
        g->setFieldText("time_exit", StampText);
    }
    for (const char* f : {"begin_work", "end_work", "dinner"})
        RzDBGrid1->setFieldText(f, TimeTCellText);
    SetupUrvGrid(RzDBGrid1, quTime, true);
    SetupUrvGrid(RzDBGrid2, quDetail, false);
    ShowUrvNames(RzDBGrid1, names_.get(), false);
    ShowUrvNames(RzDBGrid2, names_.get(), true);
    ShowUrvDurations(RzDBGrid1);
    grids->addWidget(RzDBGrid1);
    grids->addWidget(RzDBGrid2);
    lay->addWidget(grids, 1);

    frxRuler1 = new TRuler(this);
    frxRuler1->setObjectName("frxRuler1");
    frxRuler1->setVisible(false);
    lay->addWidget(frxRuler1);

    // The last list words some entries more fully than the grid's titles: s_time_stay_ab is "После
    // начала смены" in the grid and "Отработано после начала смены" in the menu.
    PopupMenu1 = UrvColumnMenu(this, RzDBGrid1,
                               {"a_date",           "user_name",       "dep_name",          "time_enter",
                                "time_exit",        "s_time_stay",     "s_time_absence",    "s_time_presence",
                                "description_enter", "description_exit", "ctrl_name_enter", "ctrl_name_exit",
                                "begin_work",       "end_work",        "s_time_work",       "s_time_stay_ab",
                                "dinner",           "in_graf",         "opozd",             "uhod",
                                "pere",             "nedo",            "s_time_stay_d",     "s_time_work_d",
                                "in_graf_d",        "pere_d",          "nedo_d",            "s_time_stay_ab_d"},
                               {{"s_time_stay_ab", "Отработано после начала смены"},
                                {"dinner", "Длительность обеда"},
                                {"in_graf", "Отработано в рамках графика"},
                                {"s_time_stay_d", "Пребывание (за вычетом обеда)"},
                                {"s_time_work_d", "Продолжительность смены (за вычетом обеда)"},
                                {"in_graf_d", "Отработано в рамках графика (за вычетом обеда)"},
                                {"pere_d", "Переработка (с учетом обеда)"},
                                {"nedo_d", "Недоработка (за вычетом обеда)"},
                                {"s_time_stay_ab_d", "Отработано после начала смены (за вычетом обеда)"}});
    PopupMenu1->setObjectName("PopupMenu1");
    PopupMenu2 = UrvColumnMenu(this, RzDBGrid2,
                               {"a_date", "user_name", "dep_name", "time_enter", "time_exit", "description_enter",
                                "description_exit", "ctrl_name_enter", "ctrl_name_exit"},
                               {});
    PopupMenu2->setObjectName("PopupMenu2");

    frxReport1 = UrvGridReport(RzDBGrid1);
    // The pass list goes day by day, so its rows are headed by their day.
    frxReport2 = UrvGridReport(RzDBGrid2, "a_date");

    resize(1150, 700);
    ApplyTheme(this);
    GetZoneList();
    // Order matters from here: a restored layout must come after the columns are set and measured,
    // or it would be overwritten, and the menus are synchronised last so that they match the
    // columns finally shown.
    RzDBGrid1->measureTitles();
    if (RestoreGrids) {
        RestoreGridLayout(RzDBGrid1, TimeTGridSection);
        RestoreGridLayout(RzDBGrid2, DetailSection);
    }
    SyncColumnMenu(PopupMenu1, RzDBGrid1, 1);
    SyncColumnMenu(PopupMenu2, RzDBGrid2, 1);

    // clicked, unlike toggled, is emitted for the user's action and not for setChecked, so setting
    // a box from code does not run these handlers.
    connect(chbZone, &QCheckBox::clicked, this, [this] { chbZoneClick(); });
    connect(chbAll, &QCheckBox::clicked, this, [this] { chbAllClick(); });
    connect(chbLim, &QCheckBox::clicked, this, [this] { chbAllClick(); });
}

TfrmTimeT::~TfrmTimeT()
{
    if (frmTimeT == this)
        frmTimeT = nullptr;
}

void TfrmTimeT::GetZoneList()
{
    FillZoneList(clbZone, lbZone);
}

// Once BeginUrvRun has succeeded, each return below goes through restore, which ends the run on
// the toolbar. A new early return must do the same.
void TfrmTimeT::bbRefreshClick()
{
    if (!BeginUrvRun(bDate, eDate, toolBar, {quTime, quDetail}))
        return;
    const auto restore = [this] { EndUrvRun(toolBar); };
    int runId = 0;
    if (!RunSave(this, [&] { runId = NewUrvRunId(); }, "Не удается получить отчет.")) {
        restore();
        return;
    }
    // A negative result means the limit cannot be used, and the run stops before any work rows are
    // filled.
    const int limit = UrvLimitHours(chbLim->isChecked(), edLim->text());
    if (limit < 0) {
        restore();
        return;
    }
    // The dates are copied once, so the query and the printed title speak of the same period even
    // if the filter is edited later.
    const QDate from = bDate->date();
    const QDate to = eDate->date();
    // The first step stores the chosen employees and rooms under runId; the second opens both
    // datasets for that id, so the steps cannot be swapped.
    const bool ok = RunUrvReport(
        this, runId, true,
        [&] {
            FillUrvUsers(runId, tvUsers, chbUserAlf->isChecked());
            FillUrvZones(runId, lbZone, clbZone);
        },
        [&] { OpenUrvResults(quTime, quDetail, *names_, runId, from, to, limit); });
    // After a failure both datasets are closed, so no partial result stays on screen and
    // bbPrintClick, which tests quTime, declines to print.
    if (!ok) {
        quTime->close();
        quDetail->close();
    } else {
        printedFrom_ = from;
        printedTo_ = to;
    }
    restore();
}

void TfrmTimeT::bbPrintClick()
{
    if (!quTime->isOpen()) {
        ShowMessage("Сначала сформируйте отчет!", MessageKind::Warning);
        return;
    }
    // The title takes the period of the last successful run, not the filter. After a run for
    // March, moving the filter to April still prints March.
    const QString title = UrvPrintedTitle("Учет рабочего времени (расширенный)", printedFrom_, printedTo_);
    if (chbAll->isChecked())
        PrintGridReport(*frxReport2, RzDBGrid2, title);
    else
        PrintGridReport(*frxReport1, RzDBGrid1, title);
}

void TfrmTimeT::bbFilterClick()
{
    paFilter->setVisible(!paFilter->isVisible());
}

void TfrmTimeT::BtnSetTabsClick()
{
    RzDBGrid1->fitColumns();
    RzDBGrid2->fitColumns();
}

void TfrmTimeT::bbAccessClick()
{
    // The menu must belong to the grid in view, since each one switches the columns of its own
    // grid.
    QMenu* menu = grids->currentWidget() == RzDBGrid2 ? PopupMenu2 : PopupMenu1;
    menu->popup(QCursor::pos() + QPoint(0, 50));
}

void TfrmTimeT::bbRulerClick()
{
    frxRuler1->setVisible(!frxRuler1->isVisible());
}

void TfrmTimeT::bbCloseClick()
{
    CloseMdiChild(this);
}

void TfrmTimeT::chbZoneClick()
{
    TickAllZones(clbZone, chbZone->isChecked());
}

// Only the visible page changes. A refresh opens both datasets, so no new run is needed; the hour
// limit is read at the next refresh.
void TfrmTimeT::chbAllClick()
{
    grids->setCurrentWidget(chbAll->isChecked() ? static_cast<QWidget*>(RzDBGrid2) : RzDBGrid1);
}

// The layouts are kept here because the grids still exist; the window is deleted once the close is
// accepted.
void TfrmTimeT::closeEvent(QCloseEvent* e)
{
    quTime->close();
    quDetail->close();
    KeepGridLayout(RzDBGrid1, TimeTGridSection);
    KeepGridLayout(RzDBGrid2, DetailSection);
    QWidget::closeEvent(e);
}

void ShowTimeTForm()
{
    // Checked before anything is created, so a refusal leaves neither a window nor a log entry.
    if (!ZonesConfigured()) {
        ShowMessage("Не заполнен справочник помещений! Получение расширенного отчета невозможно.",
                    MessageKind::Warning);
        return;
    }
    // An open window is reused with its filter and results; only a closed one is built anew.
    if (!frmTimeT)
        frmTimeT = new TfrmTimeT;
    // Every showing is a viewing, as for the other reports.
    AddOperLog(olAction, "Просмотр расширенного учета рабочего времени", WorkstationName);
    ShowAsMdiChild(frmTimeT);
    NotifyWindowShown(frmTimeT->objectName());
}
