/*
 * Shows which of the chosen people are inside now and which are not, on two tabs with a printable
 * list each. A refresh stores the ticked people and zones in UserIds and ZoneIds; RunReport then
 * queries those present and subtracts them from the chosen ones to get the absent, so the second
 * query depends on the rows of the first. The zone list helpers keep a check list and a list of
 * ids in step by position, and other attendance windows use them too. Closing frees the window,
 * and its destructor clears fmPlace.
 */
#include "place.h"

#include "Sql.h"
#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "Error.h"
#include "GridReport.h"
#include "Icons.h"
#include "MessageBox.h"
#include "Query.h"
#include "ReportTemplate.h"
#include "absence.h"
#include "fmDM.h"
#include "fmWait.h"
#include "activation.h"
#include "savekit.h"
#include "formhelpers.h"
#include "fr_preview.h"
#include "gridlayout.h"
#include "lookups.h"
#include "operlog.h"
#include "registry.h"
#include "session.h"
#include "theme.h"
#include "sitedata.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

TfmPlace* fmPlace = nullptr;

namespace {

// The section numbers follow the grid names and not the order of the tabs: RzDBGrid2 holds those
// present, RzDBGrid1 those absent. Under a changed name the layouts already saved would no longer
// be found.
const QString kPresentSection = QStringLiteral("gr_place2");
const QString kAbsentSection = QStringLiteral("gr_place1");
constexpr int PlaceFilterHeight = 188;

QString twoDigits(qint64 v) { return QString::number(v).rightJustified(2, '0'); }

} // namespace

// Splits the seconds by division and remainder. For 200000: 200000 / 86400 is 2 days, the
// remaining 27200 hold 7 full hours, 200000 % 3600 = 2000 holds 33 minutes, and 200000 % 60 is 20,
// which gives "2 дн 07:33:20". The days are not padded.
QString StayText(qint64 s)
{
    return QString::number(s / 86400) + " дн " + twoDigits((s % 86400) / 3600) + ":" + twoDigits((s % 3600) / 60) +
           ":" + twoDigits(s % 60);
}

// Adds the ids to params while building the text. No chosen people means no rows, but no chosen
// zones means any zone, hence the different last arguments of idIn. Grouping by user_id keeps
// namesakes apart. The difference of two timestamps is in days, so half a day times 86400 becomes
// 43200 seconds; entries dated after now are left out, which keeps the stay from being negative.
QString PresentQuery(const QList<int>& userIds, const QList<int>& zoneIds, dbkit::Params& params)
{
    // A person carrying two tokens is one person inside: his rows are folded
    // into one, with the latest of his entries.
    QString q = "select u.user_fam||' '||u.user_name||' '||u.user_sname user_name, u.user_id,  case when "
                "(u.visitor='N') then 'сотрудник' else 'посетитель' end visitor,  max(t.event_date) event_date, "
                "cast(current_timestamp-max(t.event_date) as double precision)*86400 the_time  from token_last t "
                "join tokens tt on t.token_id=tt.token_id join users u on tt.user_id=u.user_id where "
                "t.event_date<=current_timestamp and t.enter=1";
    q += Sql::idIn("tt.user_id", userIds, params, "user", Sql::IfNoIds::MatchNone);
    q += Sql::idIn("t.zone_id", zoneIds, params, "zone", Sql::IfNoIds::MatchAll);
    q += " group by u.user_id, u.user_fam, u.user_name, u.user_sname, u.visitor order by 1";
    return q;
}

// Someone inside a zone that was not chosen counts as absent too, because present holds only the
// matches of the presence query. Chosen 4, 7, 9 with 7 present gives 4, 9. The set keeps each
// lookup cheap when many people are chosen.
QList<int> AbsentIds(const QList<int>& chosen, const QList<int>& present)
{
    const QSet<int> inside(present.begin(), present.end());
    QList<int> out;
    for (int id : chosen)
        if (!inside.contains(id))
            out << id;
    return out;
}

// When everyone chosen is present, ids is empty. MatchNone then gives an empty list, where
// matching all would name every person in the table.
QString AbsentQuery(const QList<int>& ids, dbkit::Params& params)
{
    return "select u.user_id, u.user_fam||' '||u.user_name||' '||u.user_sname user_name,  case when "
           "(u.visitor='N') then 'сотрудник' else 'посетитель' end visitor from users u where 1=1" +
           Sql::idIn("u.user_id", ids, params, "user", Sql::IfNoIds::MatchNone) + " order by 2";
}

void AddZoneChoice(QWidget* panel, QBoxLayout* row, int stretch, QListWidget*& clbZone, QCheckBox*& chbZone)
{
    auto* zones = new QGroupBox("Помещения:", panel);
    auto* zv = new QVBoxLayout(zones);
    zv->setContentsMargins(4, 2, 4, 2);
    // The click handler below keeps this copy of the pointer, because clbZone refers to the
    // caller's variable and the handler runs long after this function has returned.
    QListWidget* list = clbZone = new QListWidget(zones);
    clbZone->setObjectName("clbZone");
    chbZone = new QCheckBox("Отметить/снять все", zones);
    chbZone->setObjectName("chbZone");
    zv->addWidget(clbZone, 1);
    zv->addWidget(chbZone);
    row->addWidget(zones, stretch);
    // Unlike toggled, clicked is not sent by setChecked, so code can set the box without changing
    // the zones. With list as the receiver the connection ends when the list is deleted.
    QObject::connect(chbZone, &QCheckBox::clicked, list, [list](bool on) { TickAllZones(list, on); });
}

void TickAllZones(QListWidget* list, bool ticked)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// Both lists are cleared first, so a second call replaces the zones and does not append them
// again. A database error is not caught here and goes to the caller.
void FillZoneList(QListWidget* list, QStringList& ids)
{
    list->clear();
    ids.clear();
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select zone_id, zone_name from zones  order by zone_name");
    for (q.open(); !q.eof(); q.next()) {
        // Giving the item its list as parent appends it and makes the list its owner. The id has
        // to be added in the same pass to keep the positions equal.
        auto* item = new QListWidgetItem(q.value(1).toString(), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Qt draws a check box only for an item that has a check state, so the state is set even
        // though the zone starts unticked.
        item->setCheckState(Qt::Unchecked);
        ids << q.value(0).toString();
    }
    if (list->count() > 0)
        list->setCurrentRow(0);
}

TfmPlace::TfmPlace(QWidget* parent)
    : TPeopleReportForm("fmPlace", "Присутствующие и отсутствующие", "system-users", parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);

    QToolBar* bar = beginButtons("Показать/скрыть фильтр");
    endButtons(bar);
    lay->addWidget(bar);

    buildFilterPanel();
    lay->addWidget(paFilter);

    quTime = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quTime2 = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    pcMain = new QTabWidget(this);
    pcMain->setObjectName("pcMain");
    // Builds one tab page and hands the new grid and the new counter back through the reference
    // parameters, so the members are set once both calls below are done.
    const auto page = [this](const QString& title, const char* name, DataGrid*& grid, const char* gridName,
                             QLabel*& count, const char* countName) {
        auto* w = new QWidget(pcMain);
        w->setObjectName(name);
        auto* v = new QVBoxLayout(w);
        v->setContentsMargins(2, 2, 2, 2);
        auto* head = new QLabel(title, w);
        QFont f = head->font();
        f.setBold(true);
        head->setFont(f);
        v->addWidget(head);
        grid = new DataGrid(w);
        grid->setObjectName(gridName);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->addWidget(grid, 1);
        count = new QLabel("Всего: 0", w);
        count->setObjectName(countName);
        v->addWidget(count);
        return w;
    };
    tsPresent = page("Отчет о присутствующих", "tsPresent", RzDBGrid2, "RzDBGrid2", laCount, "laCount");
    tsAbsent = page("Отчет об отсутствующих", "tsAbsent", RzDBGrid1, "RzDBGrid1", laCount2, "laCount2");
    pcMain->addTab(tsPresent, ThemeIcon("user-available"), "Присутствующие");
    pcMain->addTab(tsAbsent, ThemeIcon("user-offline"), "Отсутствующие");
    RzDBGrid2->setColumns({{"user_name", "Пользователь", 240},
                           {"event_date", "Время прихода", 140},
                           {"visitor", "Признак", 90},
                           {"s_the_time", "Пребывание", 110}});
    RzDBGrid2->setDataSet(quTime);
    RzDBGrid2->dataModel()->setDateTimeFormat("dd.MM.yyyy hh:mm:ss");
    // s_the_time is not a column of the query: its text is worked out for each row from the_time,
    // rounded to whole seconds.
    RzDBGrid2->dataModel()->setRowText("s_the_time", [this](int row) {
        return StayText(std::llround(quTime->value(row, "the_time").toDouble()));
    });
    RzDBGrid1->setColumns({{"user_name", "Пользователь", 240}});
    RzDBGrid1->setDataSet(quTime2);
    lay->addWidget(pcMain, 1);

    // These name the same fields as the columns of the grid each report is printed with:
    // frxReport1 goes with RzDBGrid2, frxReport2 with RzDBGrid1.
    frxReport1 = CaptionedPeopleReport("Присутствующие в зоне", {{"user_name", "Пользователь"},
                                                         {"event_date", "Время прихода"},
                                                         {"visitor", "Признак"},
                                                         {"s_the_time", "Пребывание"}});
    frxReport2 = CaptionedPeopleReport("Отсутствующие", {{"user_name", "Пользователь"}});
    resize(760, 600);

    ApplyTheme(this);
    GetZoneList();
    FillUserTree(tvUsers, 0, 0, true, false);
    // The titles are measured before the saved layouts are restored, so the user's own widths have
    // the last word.
    RzDBGrid2->measureTitles();
    RzDBGrid1->measureTitles();
    if (RestoreGrids) {
        RestoreGridLayout(RzDBGrid2, kPresentSection);
        RestoreGridLayout(RzDBGrid1, kAbsentSection);
    }
    // Hooked up at the end, when everything FormActivate works with has been built.
    activationHook = CallOnActivation(this, [this] { FormActivate(); });
}

TfmPlace::~TfmPlace()
{
    if (fmPlace == this)
        fmPlace = nullptr;
}

void TfmPlace::buildFilterPanel()
{
    QHBoxLayout* row = beginFilterPanel(PlaceFilterHeight);

    auto* users = new QGroupBox("Пользователи", paFilter);
    auto* uv = new QVBoxLayout(users);
    uv->setContentsMargins(4, 2, 4, 2);
    tvUsers = new TCheckTree(users);
    tvUsers->setObjectName("tvUsers");
    tvUsers->setHeaderHidden(true);
    chbUsers = new QCheckBox("Отметить/снять все", users);
    chbUsers->setObjectName("chbUsers");
    uv->addWidget(tvUsers, 1);
    uv->addWidget(chbUsers);
    row->addWidget(users, 3);
    connect(chbUsers, &QCheckBox::clicked, this, [this](bool on) { tvUsers->setAllTicked(on); });

    AddZoneChoice(paFilter, row, 2, clbZone, chbZone);
}

void TfmPlace::GetZoneList()
{
    FillZoneList(clbZone, lbZone);
}

// An id is found by the position of its item, so the loop ends with the shorter of the two lists.
// PresentQuery takes an empty result to mean any zone.
QList<int> TfmPlace::ZoneListIn() const
{
    QList<int> out;
    for (int i = 0; i < clbZone->count() && i < lbZone.size(); ++i)
        if (clbZone->item(i)->checkState() == Qt::Checked)
            out << lbZone[i].toInt();
    return out;
}

// Works from the stored UserIds and ZoneIds, not from the ticks on screen, so the caller has to
// set them first. Database errors pass through to bbRefreshClick.
void TfmPlace::RunReport()
{
    quTime->close();
    // The query builder adds to these parameters, so those of the last run have to go: after a run
    // over 50 people, one over 3 could otherwise carry ids its statement does not use.
    quTime->params().clear();
    quTime->setSelectSql(PresentQuery(UserIds, ZoneIds, quTime->params()));
    quTime->open();
    QList<int> present;
    for (int r = 0; r < quTime->rowCount(); ++r)
        present << quTime->value(r, "user_id").toInt();
    laCount->setText("Всего: " + QString::number(quTime->rowCount()));

    quTime2->close();
    quTime2->params().clear();
    quTime2->setSelectSql(AbsentQuery(AbsentIds(UserIds, present), quTime2->params()));
    quTime2->open();
    laCount2->setText("Всего: " + QString::number(quTime2->rowCount()));
}

void TfmPlace::bbRefreshClick()
{
    // The old results are closed and pending events handled before the query blocks the window, so
    // the grids can be seen empty during the wait. They stay empty when no one is ticked.
    quTime->close();
    quTime2->close();
    QCoreApplication::processEvents();
    UserIds = CheckedIdList(tvUsers, false);
    ZoneIds = ZoneListIn();
    if (UserIds.isEmpty()) {
        ShowMessage("Выберите подразделения.");
        return;
    }
    ShowWaitWindow();
    try {
        RunReport();
    } catch (const dbkit::DbError& e) {
        HideWaitWindow();
        AddOperLog(olError, objectName() + " " + e.message(), WorkstationName);
        ShowMessage("Не удается получить отчет о присутствующих.\n\n" + DbErrorText(e), MessageKind::Error);
        return;
    }
    HideWaitWindow();
}

void TfmPlace::bbPrintClick()
{
    // The tab in front decides what is printed. A result that is not open and one without rows are
    // both refused.
    const bool present = pcMain->currentWidget() == tsPresent;
    dbkit::DataSet* ds = present ? quTime : quTime2;
    if (!ds->isOpen() || ds->rowCount() == 0) {
        ShowMessage("Нет данных для печати.");
        return;
    }
    if (present)
        PrintGridReport(*frxReport1, RzDBGrid2, "Присутствующие");
    else
        PrintGridReport(*frxReport2, RzDBGrid1, "Отсутствующие");
}

// Fits the grid on the tab behind as well, so it is ready when the user switches.
void TfmPlace::BtnSetTabsClick()
{
    RzDBGrid2->fitColumns();
    RzDBGrid1->fitColumns();
}

void TfmPlace::closeEvent(QCloseEvent* e)
{
    // The layouts are saved whatever RestoreGrids says; that setting only decides whether they are
    // applied to a new window.
    KeepGridLayout(RzDBGrid2, kPresentSection);
    KeepGridLayout(RzDBGrid1, kAbsentSection);
    quTime->close();
    quTime2->close();
    QWidget::closeEvent(e);
}

// Without configured zones no window is made and nothing is logged. FormActivate is also called
// directly after showing, so the buttons are brought up to date even if no activation event
// arrives.
void ShowPlaceForm()
{
    if (!ZonesConfigured()) {
        ShowMessage("Не заполнен справочник помещений! Получение расширенного отчета невозможно.",
                    MessageKind::Warning);
        return;
    }
    if (!fmPlace)
        fmPlace = new TfmPlace;
    AddOperLog(olAction, "Просмотр отчета о присутствующих", WorkstationName);
    ShowAsMdiChild(fmPlace);
    fmPlace->FormActivate();
    NotifyWindowShown(WellKnownForms::Place);
}
