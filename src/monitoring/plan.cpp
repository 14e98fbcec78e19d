#include "plan.h"

#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "MessageBox.h"
#include "Sql.h"
#include "TimeEdit.h"
#include "commandqueue.h"
#include "explan.h"
#include "fmDM.h"
#include "formguards.h"
#include "formhelpers.h"
#include "gridlayout.h"
#include "journalkit.h"
#include "listfilters.h"
#include "lookups.h"
#include "operlog.h"
#include "scopes.h"
#include "session.h"
#include "theme.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmPlan* fmPlan = nullptr;

namespace {

const QString GridSection = QStringLiteral("gr_plan");
const QString StateWaiting = QStringLiteral("ожидание");
const QString StateFailed = QStringLiteral("ошибка");
constexpr int FilterHeight = 170;

} // namespace

TJournalSql PlanJournalSql(const TPlanFilter& f)
{
    TJournalSql out;
    dbkit::Params& p = out.params;
    const QString from = " from control_plan c left join controllers ct on c.ctrl_id=ct.ctrl_id left join commands "
                         "cm on c.command_code=cm.command_num  join opers o on c.oper_id=o.oper_id  where "
                         "c.command_id>0 ";
    QString where;
    if (f.hostChosen) {
        where += " and c.client_ip=:client_ip";
        p.set("client_ip", f.host);
    }
    const QString scope = ScopeCondition(TScopeList::Controllers, f.levelReader, f.profId, "ct");
    if (!scope.isEmpty())
        where += " and " + scope;
    if (!f.lastOnly) {
        where += " and c.command_time >=:from_time and c.command_time <=:to_time";
        p.set("from_time", f.from);
        p.set("to_time", f.to);
    }
    if (f.periodicOnly)
        where += " and c.repeat_flag='Y'";
    if (!f.operIds.isEmpty())
        where += " and c.oper_id in (" + BindIdPlaces(p, "oper", f.operIds) + ")";
    if (!f.commandCodes.isEmpty())
        where += " and (c.command_code in (" + BindIdPlaces(p, "code", f.commandCodes) + ") ) ";
    if (!f.data.isEmpty()) {
        where += " and c.command_data like :command_data escape '\\'";
        p.set("command_data", LikeContains(f.data));
    }
    if (!f.future)
        where += " and c.time_exec<=current_timestamp";
    const QString first = f.lastOnly ? QStringLiteral("select first (:last_n) ") : QStringLiteral("select ");
    if (f.lastOnly)
        p.set("last_n", qMax(0, f.last));
    // A period that is not whole minutes keeps its fraction ("1.5 мин"); a
    // whole one reads as the operator typed it ("480 мин").
    out.select =
        first +
        " c.command_id, c.ctrl_id, c.command_data, ct.ctrl_name, c.command_code, c.repeat_flag, case when "
        "(c.command_code=24) then 'не истек таймаут' "
        " when (c.command_code=152) then 'не истек таймаут' else cm.command_name end command_name, c.m_command, "
        "c.command_time,c.response_time,c.response_data, c.time_exec,"
        " case when(c.flag='Y') then 'ожидание' when(c.flag='F') then 'ошибка' else 'выполнено' end flag, "
        " c.response_time_ms, c.client_ip, case when(c.repeat_flag='N') then 'разовая' when(c.repeat_flag='Y' and "
        "c.delta_time=1440) then 'ежедневно' "
        " when(c.repeat_flag='Y' and c.delta_time=10080) then 'еженедельно' "
        " when(c.delta_time=cast(c.delta_time as integer)) then cast(c.delta_time as integer)||' мин' "
        " else c.delta_time||' мин' end delta_time, o.oper_name " +
        from + where + " order by 1 desc";
    out.count = f.lastOnly ? "select count(*) from (" + first + " c.command_id" + from + where + " order by 1 desc)"
                           : "select count(*)" + from + where;
    return out;
}

bool CancelPlanCommand(int commandId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    // A one-off row that has run is history; a periodic one is cancelled
    // whatever its last answer.
    const qint64 n = dbkit::execSql(DM->IBDB, DM->trWrite,
                                    "delete from control_plan where command_id=:command_id and (flag='Y' or "
                                    "repeat_flag='Y')",
                                    dbkit::Params({{"command_id", commandId}}));
    if (n == 0)
        return false;
    guard.commit();
    return true;
}

bool RepeatPlanCommand(int commandId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const qint64 n = dbkit::execSql(DM->IBDB, DM->trWrite,
                                    "update control_plan set flag='Y', response_data=null, response_time=null, "
                                    "response_time_ms=null where command_id=:command_id and flag='F'",
                                    dbkit::Params({{"command_id", commandId}}));
    if (n == 0)
        return false;
    guard.commit();
    return true;
}

TfmPlan::TfmPlan(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmPlan");
    setWindowTitle("Отложенные команды");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);

    auto* bar = new QToolBar(this);
    formActions = new TFormActions(this, "fmPlan");
    AddToolButtons(
        bar, formActions,
        {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
         {"bbFilter", "Показать/скрыть фильтр", "view-filter", {}, [this] { bbFilterClick(); }, &bbFilter},
         {"bbAccess", "Видимость полей", "view-list-details", {}, [this] { bbAccessClick(); }, &bbAccess},
         {"bbAdd", "Добавить отложенную команду", "appointment-new", TFuncFlag::Insert, [this] { bbAddClick(); },
          &bbAdd, Qt::Key_Insert},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {}, [this] { BtnSetTabsClick(); },
          &BtnSetTabs},
         {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    lay->addWidget(bar);

    // The filter panel.
    paFilter = new QGroupBox("Фильтр", this);
    paFilter->setObjectName("paFilter");
    paFilter->setFixedHeight(FilterHeight);
    auto* fl = new QHBoxLayout(paFilter);
    auto* left = new QGridLayout;
    left->addWidget(new QLabel("Период", paFilter), 0, 0, 1, 3);
    AddPeriodFields(paFilter, left, 1, false, bDate, bTime, eDate, eTime);
    AddLastRowsFields(paFilter, 20, chbLimit, edWork);
    left->addLayout(LastRowsLine(paFilter, chbLimit, edWork, "событий"), 3, 0, 1, 3);
    chbFuture = new QCheckBox("вкл. будущих периодов", paFilter);
    chbFuture->setObjectName("chbFuture");
    chbEx = new QCheckBox("Только периодические", paFilter);
    chbEx->setObjectName("chbEx");
    left->addWidget(chbFuture, 4, 0, 1, 3);
    left->addWidget(chbEx, 5, 0, 1, 3);
    fl->addLayout(left);

    QGridLayout* right = AddCommandFilterColumns(paFilter, fl, tvOper, CheckBox2, tvCommands, cbHost, edData);
    right->setRowStretch(2, 1);
    lay->addWidget(paFilter);

    // The list.
    auto* journal = new QGroupBox("Журнал", this);
    auto* jl = new QVBoxLayout(journal);
    quCom = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quCom->setFetchBlock(500);
    ReportFetchFailures(quCom, this, "Не удается дочитать журнал отложенных команд.");
    RzDBGrid1 = new DataGrid(journal);
    RzDBGrid1->setObjectName("RzDBGrid1");
    RzDBGrid1->setColumns({{"command_time", "Время создания", 125},
                           {"command_name", "Команда", 200},
                           {"ctrl_name", "Контроллер", 120},
                           {"delta_time", "Периодичность", 100},
                           {"response_time", "Время (последнего) выполнения", 195},
                           {"flag", "Статус", 80},
                           {"time_exec", "Время (следующего) выполнения", 195},
                           {"response_time_ms", "Ответ, мс", 70},
                           {"oper_name", "Оператор", 110},
                           {"client_ip", "Хост", 90}});
    RzDBGrid1->setStampFields({"command_time", "response_time", "time_exec"});
    RzDBGrid1->setDataSet(quCom);
    jl->addWidget(RzDBGrid1, 1);
    laCount = new QLabel("Всего:", journal);
    laCount->setObjectName("laCount");
    jl->addWidget(laCount);
    lay->addWidget(journal, 1);

    // The column menu: the journal's own names and order; the period always
    // shows.
    pmColumns = RzDBGrid1->createColumnMenu(this, 0);
    pmColumns->setObjectName("pmColumns");
    const std::pair<const char*, const char*> items[] = {
        {"mictrl_name", "Контроллер"},   {"micommand_name", "Команда"},          {"micommand_time", "Время выдачи"},
        {"mitime_exec", "Время выполнения"}, {"miflag", "Статус"},                {"miresponse_time", "Ответ"},
        {"miresponse_time_ms", "Ответ, мс"}, {"mioper_name", "Оператор"},         {"miclient_ip", "Хост"}};
    const QList<QAction*> made = pmColumns->actions();
    for (QAction* a : made)
        pmColumns->removeAction(a);
    for (const auto& [name, text] : items)
        for (QAction* a : made)
            if (a->objectName() == name) {
                a->setText(text);
                pmColumns->addAction(a);
            }

    PopupMenu1 = AddCommandRowMenu(this, formActions, RzDBGrid1, quCom, miCancel, miOneMore,
                                   {[this] { PopupMenu1Popup(); }, [this] { miCancelClick(); },
                                    [this] { miOneMoreClick(); }});
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { tvCommands->setAllTicked(on); });
    connect(cbHost, &QComboBox::activated, this, [this] { bbRefreshClick(); });
    resize(1280, 620);

    // Creation.
    ApplyTheme(this);
    SetWholeDays({bDate, bTime, eDate, eTime}, 2);
    LimitToColumn(edData, "control_plan", "command_data");
    FillOperTree(tvOper);
    FillCommandTree(tvCommands, ' ', lbCommands);
    RzDBGrid1->measureTitles();
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid1, GridSection);
    SyncColumnMenu(pmColumns, RzDBGrid1, 0);
    FillHostCombo(cbHost, "select distinct client_ip from clients where client_id>0");
    formActions->apply();
    CallOnActivation(this, [this] { FormActivate(); });
}

TfmPlan::~TfmPlan()
{
    if (fmPlan == this)
        fmPlan = nullptr;
}

TPlanFilter TfmPlan::Filter() const
{
    TPlanFilter f;
    f.lastOnly = chbLimit->isChecked();
    f.last = edWork->value();
    f.from = QDateTime(bDate->date(), bTime->time());
    f.to = QDateTime(eDate->date(), eTime->time());
    f.future = chbFuture->isChecked();
    f.periodicOnly = chbEx->isChecked();
    f.hostChosen = cbHost->currentIndex() >= 0;
    f.host = cbHost->currentText();
    f.levelReader = CurLevelReader;
    f.profId = CurProfId;
    f.operIds = TickedIds(tvOper);
    for (const QString& code : CheckedCommandList(tvCommands, lbCommands).split(',', Qt::SkipEmptyParts))
        f.commandCodes << code.toInt();
    f.data = edData->text();
    return f;
}

void TfmPlan::bbRefreshClick()
{
    const TPlanFilter f = Filter();
    if (!f.lastOnly && (!f.from.isValid() || !f.to.isValid())) {
        ShowMessage("Неверно задан период!");
        return;
    }
    const TJournalSql sql = PlanJournalSql(f);
    OpenJournal(quCom, RzDBGrid1, sql.select, sql.params);
    laCount->setText("Всего: " + QString::number(JournalCount(quCom, sql)));
    PopupMenu1Popup();
}

void TfmPlan::bbFilterClick()
{
    ToggleFilterPanel(paFilter, FilterHeight);
}

void TfmPlan::bbAccessClick() { PopupUnder(pmColumns, bbAccess); }

void TfmPlan::bbAddClick()
{
    if (ShowExPlanDialog())
        bbRefreshClick();
}

void TfmPlan::BtnSetTabsClick() { RzDBGrid1->fitColumns(); }

void TfmPlan::bbCloseClick() { CloseMdiChild(this); }

void TfmPlan::FormActivate()
{
    try {
        formActions->apply();
        bbRefreshClick();
    } catch (const dbkit::DbError& err) {
        AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
        ShowMessage("Не удается прочитать журнал отложенных команд.\n\n" + DbErrorText(err), MessageKind::Error);
    }
}

QString TfmPlan::stateText() const
{
    if (!quCom->isOpen() || quCom->eof() || quCom->rowCount() == 0)
        return {};
    return quCom->field("flag").toString().trimmed().toLower();
}

bool TfmPlan::periodic() const
{
    return quCom->isOpen() && !quCom->eof() && quCom->rowCount() > 0 &&
           quCom->field("repeat_flag").toString().trimmed().toUpper() == "Y";
}

void TfmPlan::PopupMenu1Popup()
{
    miCancel->setEnabled(stateText() == StateWaiting || periodic());
    miOneMore->setEnabled(stateText() == StateFailed);
}

void TfmPlan::miCancelClick()
{
    if (!quCom->isOpen() || quCom->eof() || quCom->rowCount() == 0)
        return;
    const int code = quCom->field("command_code").toInt();
    if (code == cmdWriteRights || code == cmdWriteRightsBatch) {
        ShowMessage("Нельзя отменить запись прав!");
        return;
    }
    if (stateText() != StateWaiting && !periodic()) {
        ShowMessage("Отменить можно только ожидающую или периодическую команду.");
        return;
    }
    if (!AskYesNo("Отменить команду \"" + quCom->field("command_name").toString() + "\"?"))
        return;
    const int id = quCom->field("command_id").toInt();
    bool cancelled = false;
    if (!RunSave(this, [&] { cancelled = CancelPlanCommand(id); }, "Команда не отменена."))
        return;
    if (!cancelled)
        ShowMessage("Команда уже выполнена: отменить ее нельзя.");
    bbRefreshClick();
}

void TfmPlan::miOneMoreClick()
{
    if (!quCom->isOpen() || quCom->eof() || stateText() != StateFailed)
        return;
    const int id = quCom->field("command_id").toInt();
    bool repeated = false;
    if (!RunSave(this, [&] { repeated = RepeatPlanCommand(id); }, "Команда не повторена."))
        return;
    if (!repeated)
        ShowMessage("Команда уже ожидает выполнения.");
    bbRefreshClick();
}

void TfmPlan::closeEvent(QCloseEvent* e)
{
    KeepGridLayout(RzDBGrid1, GridSection);
    quCom->close();
    QWidget::closeEvent(e);
}

void ShowPlanForm()
{
    if (!fmPlan)
        fmPlan = new TfmPlan;
    ShowAsMdiChild(fmPlan);
}
