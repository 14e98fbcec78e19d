#include "timet.h"

#include "urvreport.h"

#include "fmDM.h"
#include "formguards.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "lookups.h"
#include "operlog.h"
#include "registry.h"
#include "session.h"
#include "theme.h"
#include "tokenhelpers.h"
#include "users.h"

#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "MessageBox.h"
#include "Query.h"
#include "ReportTemplate.h"
#include "fmWait.h"
#include "fr_preview.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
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

TfrmTimeT* frmTimeT = nullptr;

namespace {

const QString GridSection = QStringLiteral("gr_timeT");
const QString DetailSection = QStringLiteral("gr_timeTDet");
constexpr int FilterHeight = 276;

QString StampText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toDateTime().toString("dd.MM.yyyy hh:mm:ss");
}

QString TimeText(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QTime)
        return v.toTime().toString("hh:mm:ss");
    return v.toString();
}

// The report template of a grid: the caption memo, a title and a value memo
// per column.
std::unique_ptr<report::Report> GridTemplate(DataGrid* grid)
{
    auto r = std::make_unique<report::Report>();
    report::Page& page = r->addPage("Page1");
    page.setOrientation(report::Orientation::Landscape);
    page.addBand(report::BandKind::ReportTitle, "ReportTitle1", 36)
        .addMemo("meCapt")
        .at(0, 0, 700, 30)
        .withFont("Arial", 14, true);
    report::Band& head = page.addBand(report::BandKind::PageHeader, "PageHeader1", 30);
    report::Band& data = page.addBand(report::BandKind::MasterData, "MasterData1", 18);
    for (const GridColumn& c : grid->designColumns()) {
        head.addMemo("c" + c.fieldName).at(0, 0, c.width, 30).withText(c.caption).withFont("Arial", 8, true).withFrame(
            report::Frame::All);
        data.addMemo("t" + c.fieldName).at(0, 0, c.width, 18).withText("[" + c.fieldName + "]").withFrame(
            report::Frame::All);
    }
    return r;
}

// The menu of a grid's columns, in the order and with the captions given.
QMenu* ColumnMenu(QWidget* parent, DataGrid* grid, const QList<QPair<QString, QString>>& items)
{
    auto* menu = new QMenu(parent);
    for (const auto& [field, caption] : items) {
        QAction* a = menu->addAction(caption);
        a->setObjectName("mi" + field);
        a->setCheckable(true);
        a->setChecked(true);
        QObject::connect(a, &QAction::triggered, menu, [grid, a, field = field] {
            grid->setFieldVisible(field, a->isChecked());
        });
    }
    return menu;
}

} // namespace

TfrmTimeT::TfrmTimeT(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmTimeT");
    setWindowTitle("Учет рабочего времени (расширенный)");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);

    toolBar = new QToolBar(this);
    toolBar->setObjectName("RzToolbar1");
    formActions = new TFormActions(this, "frmTimeT");
    AddToolButtons(toolBar, formActions,
                   {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh, Qt::Key_F5},
                    {"bbPrint", "Печать отчета...", "document-print", TFuncFlag::Print, [this] { bbPrintClick(); },
                     &bbPrint},
                    {"bbFilter", "Показать/скрыть фильтр", "view-filter", {}, [this] { bbFilterClick(); }, &bbFilter},
                    {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
                     [this] { BtnSetTabsClick(); }, &BtnSetTabs},
                    {"bbAccess", "Видимость полей", "view-visible", {}, [this] { bbAccessClick(); }, &bbAccess},
                    {"bbRuler", "Показать/скрыть линейку", "measure", {}, [this] { bbRulerClick(); }, &bbRuler},
                    {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    lay->addWidget(toolBar);

    paFilter = new QFrame(this);
    paFilter->setObjectName("paFilter");
    paFilter->setFrameShape(QFrame::StyledPanel);
    paFilter->setFixedHeight(FilterHeight);
    auto* fl = new QGridLayout(paFilter);
    fl->addWidget(new QLabel("c", paFilter), 0, 0);
    bDate = new TDateField(paFilter);
    bDate->setObjectName("bDate");
    fl->addWidget(bDate, 0, 1);
    fl->addWidget(new QLabel("по", paFilter), 1, 0);
    eDate = new TDateField(paFilter);
    eDate->setObjectName("eDate");
    fl->addWidget(eDate, 1, 1);
    chbAll = new QCheckBox("показывать подробно", paFilter);
    chbAll->setObjectName("chbAll");
    fl->addWidget(chbAll, 2, 0, 1, 2);
    auto* lim = new QHBoxLayout;
    chbLim = new QCheckBox("лимит времени", paFilter);
    chbLim->setObjectName("chbLim");
    edLim = new QLineEdit("12", paFilter);
    edLim->setObjectName("edLim");
    edLim->setMaximumWidth(40);
    edLim->setValidator(new QIntValidator(0, 9999, edLim));
    lim->addWidget(chbLim);
    lim->addWidget(edLim);
    lim->addWidget(new QLabel("часов", paFilter));
    lim->addStretch(1);
    fl->addLayout(lim, 3, 0, 1, 2);
    fl->setRowStretch(4, 1);

    fl->addWidget(new QLabel("Помещения:", paFilter), 0, 2);
    clbZone = new QListWidget(paFilter);
    clbZone->setObjectName("clbZone");
    fl->addWidget(clbZone, 1, 2, 3, 1);
    chbZone = new QCheckBox("Отметить/снять все", paFilter);
    chbZone->setObjectName("chbZone");
    fl->addWidget(chbZone, 4, 2, Qt::AlignTop);

    fl->addWidget(new QLabel("Сотрудники", paFilter), 0, 3);
    tvUsers = new TCheckTree(paFilter);
    tvUsers->setObjectName("tvUsers");
    tvUsers->setHeaderHidden(true);
    fl->addWidget(tvUsers, 1, 3, 3, 1);
    auto* boxes = new QHBoxLayout;
    chbUsers = new QCheckBox("Отметить/снять все", paFilter);
    chbUsers->setObjectName("chbUsers");
    chbUserAlf = new QCheckBox("по алф.", paFilter);
    chbUserAlf->setObjectName("chbUserAlf");
    boxes->addWidget(chbUsers);
    boxes->addWidget(chbUserAlf);
    boxes->addStretch(1);
    fl->addLayout(boxes, 4, 3, Qt::AlignTop);
    fl->setColumnStretch(2, 1);
    fl->setColumnStretch(3, 2);
    lay->addWidget(paFilter);

    quTime = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quDetail = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    grids = new QStackedWidget(this);
    RzDBGrid1 = new DataGrid(grids);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setProperty("Tag", 1);
    RzDBGrid1->setColumns({{"a_date", "Дата", 80},
                           {"user_name", "Пользователь", 180},
                           {"time_enter", "Вход", 140},
                           {"time_exit", "Выход", 140},
                           {"s_time_stay", "Пребывание", 76},
                           {"s_time_absence", "Отсутствие", 76},
                           {"s_time_presence", "Присутствие", 76},
                           {"dep_name", "Подразделение", 120},
                           {"description_enter", "Счит. - вход", 100},
                           {"description_exit", "Счит. - выход", 100},
                           {"ctrl_name_enter", "Контр. - вход", 100},
                           {"ctrl_name_exit", "Контр. - выход", 100},
                           {"begin_work", "Начало смены", 80},
                           {"end_work", "Конец смены", 80},
                           {"s_time_work", "Продолжительность смены", 80},
                           {"s_time_stay_ab", "После начала смены", 80},
                           {"dinner", "Обед", 64},
                           {"in_graf", "В рамках графика", 80},
                           {"opozd", "Опоздание", 70},
                           {"uhod", "Ранний уход", 70},
                           {"pere", "Переработка", 70},
                           {"nedo", "Недоработка", 70},
                           {"s_time_stay_d", "(о) Пребывание", 80},
                           {"s_time_work_d", "(о) Продолжительность смены", 80},
                           {"in_graf_d", "(о) В рамках графика", 80},
                           {"pere_d", "(о) Переработка", 80},
                           {"nedo_d", "(о) Недоработка", 80},
                           {"s_time_stay_ab_d", "После начала смены(лим)", 80}});
    RzDBGrid2 = new DataGrid(grids);
    RzDBGrid2->setObjectName("RzDBGrid2");
    RzDBGrid2->setProperty("Tag", 1);
    RzDBGrid2->setColumns({{"a_date", "Дата", 80},
                           {"user_name", "Пользователь", 180},
                           {"time_enter", "Вход", 140},
                           {"time_exit", "Выход", 140},
                           {"dep_name", "Подразделение", 120},
                           {"description_enter", "Счит. - вход", 100},
                           {"description_exit", "Счит. - выход", 100},
                           {"ctrl_name_enter", "Контр. - вход", 100},
                           {"ctrl_name_exit", "Контр. - выход", 100}});
    for (DataGrid* g : {RzDBGrid1, RzDBGrid2}) {
        g->setFieldText("a_date",
                        [](const QVariant& v) { return v.isNull() ? QString() : v.toDate().toString("dd.MM.yyyy"); });
        g->setFieldText("time_enter", StampText);
        g->setFieldText("time_exit", StampText);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        ApplySelectedCellColors(g);
    }
    for (const char* f : {"begin_work", "end_work", "dinner"})
        RzDBGrid1->setFieldText(f, TimeText);
    RzDBGrid1->setItemDelegate(new TUrvGridDelegate(RzDBGrid1));
    RzDBGrid1->setDataSet(quTime);
    RzDBGrid2->setDataSet(quDetail);
    grids->addWidget(RzDBGrid1);
    grids->addWidget(RzDBGrid2);
    lay->addWidget(grids, 1);

    frxRuler1 = new TRuler(this);
    frxRuler1->setObjectName("frxRuler1");
    frxRuler1->setVisible(false);
    lay->addWidget(frxRuler1);

    PopupMenu1 = ColumnMenu(this, RzDBGrid1,
                            {{"a_date", "Дата"},
                             {"user_name", "Пользователь"},
                             {"dep_name", "Подразделение"},
                             {"time_enter", "Вход"},
                             {"time_exit", "Выход"},
                             {"s_time_stay", "Пребывание"},
                             {"s_time_absence", "Отсутствие"},
                             {"s_time_presence", "Присутствие"},
                             {"description_enter", "Счит. - вход"},
                             {"description_exit", "Счит. - выход"},
                             {"ctrl_name_enter", "Контр. - вход"},
                             {"ctrl_name_exit", "Контр. - выход"},
                             {"begin_work", "Начало смены"},
                             {"end_work", "Конец смены"},
                             {"s_time_work", "Продолжительность смены"},
                             {"s_time_stay_ab", "Отработано после начала смены"},
                             {"dinner", "Длительность обеда"},
                             {"in_graf", "Отработано в рамках графика"},
                             {"opozd", "Опоздание"},
                             {"uhod", "Ранний уход"},
                             {"pere", "Переработка"},
                             {"nedo", "Недоработка"},
                             {"s_time_stay_d", "Пребывание (за вычетом обеда)"},
                             {"s_time_work_d", "Продолжительность смены (за вычетом обеда)"},
                             {"in_graf_d", "Отработано в рамках графика (за вычетом обеда)"},
                             {"pere_d", "Переработка (с учетом обеда)"},
                             {"nedo_d", "Недоработка (за вычетом обеда)"},
                             {"s_time_stay_ab_d", "Отработано после начала смены (за вычетом обеда)"}});
    PopupMenu1->setObjectName("PopupMenu1");
    PopupMenu2 = ColumnMenu(this, RzDBGrid2,
                            {{"a_date", "Дата"},
                             {"user_name", "Пользователь"},
                             {"dep_name", "Подразделение"},
                             {"time_enter", "Вход"},
                             {"time_exit", "Выход"},
                             {"description_enter", "Счит. - вход"},
                             {"description_exit", "Счит. - выход"},
                             {"ctrl_name_enter", "Контр. - вход"},
                             {"ctrl_name_exit", "Контр. - выход"}});
    PopupMenu2->setObjectName("PopupMenu2");

    frxReport1 = GridTemplate(RzDBGrid1);
    frxReport2 = GridTemplate(RzDBGrid2);

    resize(1150, 700);
    ApplyTheme(this);
    GetZoneList();
    FillUserTree(tvUsers, -1, -1, true, false);
    RzDBGrid1->measureTitles();
    if (RestoreGrids) {
        RestoreGridLayout(RzDBGrid1, GridSection);
        RestoreGridLayout(RzDBGrid2, DetailSection);
    }
    SyncColumnMenu(PopupMenu1, RzDBGrid1, 1);
    SyncColumnMenu(PopupMenu2, RzDBGrid2, 1);
    bDate->setDate(QDate::currentDate().addMonths(-1));
    eDate->setDate(QDate::currentDate());

    connect(chbZone, &QCheckBox::clicked, this, [this] { chbZoneClick(); });
    connect(chbUsers, &QCheckBox::clicked, this, [this] { chbUsersClick(); });
    connect(chbUserAlf, &QCheckBox::clicked, this, [this] { chbUserAlfClick(); });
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
    clbZone->clear();
    lbZone.clear();
    const QString sql = "select zone_id, zone_name from zones  order by zone_name";
    WalkQuery(DM->quTOuterRead, sql, {}, [this](const dbkit::Query& q) {
        auto* item = new QListWidgetItem(q.value("zone_name").toString(), clbZone);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        lbZone << q.value("zone_id").toString();
    });
    if (clbZone->count() > 0)
        clbZone->setCurrentRow(0);
}

void TfrmTimeT::bbRefreshClick()
{
    if (!bDate->isComplete() || !eDate->isComplete()) {
        ShowMessage("Не указан период.", MessageKind::Warning);
        return;
    }
    toolBar->setVisible(false);
    quTime->close();
    quDetail->close();
    QApplication::processEvents();
    ShowWaitWindow();
    QApplication::processEvents();
    const auto restore = [this] {
        HideWaitWindow();
        toolBar->setVisible(true);
    };
    int runId = 0;
    if (!RunSave(this, [&] { runId = NewUrvRunId(); }, "Не удается получить отчет.")) {
        restore();
        return;
    }
    const int limit = UrvLimitHours(chbLim->isChecked(), edLim->text());
    if (limit < 0) {
        restore();
        return;
    }
    const QDate from = bDate->date();
    const QDate to = eDate->date();
    const bool ok = RunUrvReport(
        this, runId, true,
        [&] {
            FillUrvUsers(runId, tvUsers, chbUserAlf->isChecked());
            FillUrvZones(runId, lbZone, clbZone);
        },
        [&] {
            quTime->setSelectSql(UrvSql(runId, from, to, limit));
            quTime->open();
            quTime->fetchAll();
            quDetail->setSelectSql(ZonePassesSql(runId, from, to));
            quDetail->open();
            quDetail->fetchAll();
        });
    if (!ok) {
        quTime->close();
        quDetail->close();
    }
    restore();
}

void TfrmTimeT::bbPrintClick()
{
    if (!quTime->isOpen()) {
        ShowMessage("Сначала сформируйте отчет!", MessageKind::Warning);
        return;
    }
    if (chbAll->isChecked())
        PrintGridReport(*frxReport2, RzDBGrid2, "Учет рабочего времени (расширенный)");
    else
        PrintGridReport(*frxReport1, RzDBGrid1, "Учет рабочего времени (расширенный)");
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
    clbZone->setEnabled(false);
    for (int i = 0; i < clbZone->count(); ++i)
        clbZone->item(i)->setCheckState(chbZone->isChecked() ? Qt::Checked : Qt::Unchecked);
    clbZone->setEnabled(true);
}

void TfrmTimeT::chbUsersClick()
{
    tvUsers->setEnabled(false);
    tvUsers->setAllTicked(chbUsers->isChecked());
    tvUsers->setEnabled(true);
}

void TfrmTimeT::chbUserAlfClick()
{
    FillUserTree(tvUsers, -1, -1, true, chbUserAlf->isChecked());
}

void TfrmTimeT::chbAllClick()
{
    grids->setCurrentWidget(chbAll->isChecked() ? static_cast<QWidget*>(RzDBGrid2) : RzDBGrid1);
}

void TfrmTimeT::closeEvent(QCloseEvent* e)
{
    quTime->close();
    quDetail->close();
    KeepGridLayout(RzDBGrid1, GridSection);
    KeepGridLayout(RzDBGrid2, DetailSection);
    QWidget::closeEvent(e);
}

void ShowTimeTForm()
{
    if (!ZonesConfigured()) {
        ShowMessage("Не заполнен справочник помещений! Получение расширенного отчета невозможно.",
                    MessageKind::Warning);
        return;
    }
    if (!frmTimeT) {
        frmTimeT = new TfrmTimeT;
        AddOperLog(olAction, "Просмотр расширенного учета рабочего времени", WorkstationName);
    }
    ShowAsMdiChild(frmTimeT);
    NotifyWindowShown(frmTimeT->objectName());
}
