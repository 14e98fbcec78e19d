/*
 * Lists deferred and periodic commands from control_plan and lets the operator add, cancel or
 * repeat them. A refresh takes the filter from the widgets, turns it into a select with bound
 * parameters, opens the list and shows its row count. The cancel and repeat functions are handed
 * to the base journal as callbacks; each one tests the row's state inside its own SQL statement
 * and commits only when a row was changed. One window at a time is reachable through fmPlan, which
 * the destructor clears so that the next request builds a new one.
 */
#include "plan.h"

#include "MessageBox.h"
#include "commandqueue.h"
#include "explan.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "formhelpers.h"
#include "journalkit.h"
#include "lookups.h"
#include "operlog.h"
#include "session.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

TfmPlan* fmPlan = nullptr;

namespace {

} // namespace

// Conditions are appended to the text that CommandFilterWhere returns, and its values travel in p,
// so both must reach CommandQueueSql together. The left joins keep a row whose controller or
// command name is not found, while the inner join on opers drops a row without an operator. The
// period is in minutes: 1440 reads as daily and 10080 (7 * 1440) as weekly. "order by 1" means
// command_id, so that column has to stay first in the select list.
TJournalSql PlanJournalSql(const TPlanFilter& f)
{
    dbkit::Params p;
    QString where = CommandFilterWhere(f, p);
    if (f.periodicOnly)
        where += " and c.repeat_flag='Y'";
    // Unless future rows are asked for, only those whose time has come by the database server's
    // clock are listed.
    if (!f.future)
        where += " and c.time_exec<=current_timestamp";
    // A period that is not whole minutes keeps its fraction ("1.5 мин"); a
    // whole one reads as the operator typed it ("480 мин").
    return CommandQueueSql(
        {" from control_plan c left join controllers ct on c.ctrl_id=ct.ctrl_id left join commands cm on "
         "c.command_code=cm.command_num  join opers o on c.oper_id=o.oper_id  where c.command_id>0 ",
         " c.command_id, c.ctrl_id, c.command_data, ct.ctrl_name, c.command_code, c.repeat_flag, case when "
         "(c.command_code=24) then 'не истек таймаут' "
         " when (c.command_code=152) then 'не истек таймаут' else cm.command_name end command_name, c.m_command, "
         "c.command_time,c.response_time,c.response_data, c.time_exec,"
         " case when(c.flag='Y') then 'ожидание' when(c.flag='F') then 'ошибка' else 'выполнено' end flag, "
         " c.response_time_ms, c.client_ip, case when(c.repeat_flag='N') then 'разовая' when(c.repeat_flag='Y' and "
         "c.delta_time=1440) then 'ежедневно' "
         " when(c.repeat_flag='Y' and c.delta_time=10080) then 'еженедельно' "
         " when(c.delta_time=cast(c.delta_time as integer)) then cast(c.delta_time as integer)||' мин' "
         " else c.delta_time||' мин' end delta_time, o.oper_name ",
         " order by 1 desc"},
        f, where, p);
}

// The state is tested in the delete itself and not by a read beforehand, so a one-off command that
// finishes between the operator's click and this call is not removed.
bool CancelPlanCommand(int commandId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    // A one-off row that has run is history; a periodic one is cancelled
    // whatever its last answer.
    const qint64 n = dbkit::execSql(DM->IBDB, DM->trWrite,
                                    "delete from control_plan where command_id=:command_id and (flag='Y' or "
                                    "repeat_flag='Y')",
                                    dbkit::Params({{"command_id", commandId}}));
    // Leaving without a commit lets the guard end the transaction.
    if (n == 0)
        return false;
    guard.commit();
    return true;
}

// Only a row with flag 'F' matches, so a second call on the same row finds it waiting and returns
// false. The old answer is cleared together with the flag, so that the waiting row does not show
// the result of the failed run; time_exec is left as it was.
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

// The base gets the journal's texts, rights and callbacks first; the buttons and columns added
// here build on the tool bar and actions it provides.
TfmPlan::TfmPlan(QWidget* parent)
    : TCommandJournal({"fmPlan", "Отложенные команды", "control_plan", "gr_plan",
                       "Не удается дочитать журнал отложенных команд.",
                       "select distinct client_ip from clients where client_id>0", QSize(1280, 620),
                       {cmdWriteRights, cmdWriteRightsBatch}, true,
                       "Отменить можно только ожидающую или периодическую команду.",
                       "Команда уже ожидает выполнения.", CancelPlanCommand, RepeatPlanCommand},
                      parent)
{
    // Only bbAdd carries a right (Insert) and a shortcut key; the other buttons have an empty flag
    // set.
    AddToolButtons(
        toolBar, formActions,
        {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
         {"bbFilter", "Показать/скрыть фильтр", "view-filter", {}, [this] { bbFilterClick(); }, &bbFilter},
         {"bbAccess", "Видимость полей", "view-list-details", {}, [this] { bbAccessClick(); }, &bbAccess},
         {"bbAdd", "Добавить отложенную команду", "appointment-new", TFuncFlag::Insert, [this] { bbAddClick(); },
          &bbAdd, Qt::Key_Insert},
         {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {}, [this] { BtnSetTabsClick(); },
          &BtnSetTabs},
         {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    // The first name in each entry must match a column or alias of the select in PlanJournalSql:
    // delta_time and flag, for instance, are the texts made by its case expressions, not the raw
    // fields.
    buildJournal({{"command_time", "Время создания", 125},
                  {"command_name", "Команда", 200},
                  {"ctrl_name", "Контроллер", 120},
                  {"delta_time", "Периодичность", 100},
                  {"response_time", "Время (последнего) выполнения", 195},
                  {"flag", "Статус", 80},
                  {"time_exec", "Время (следующего) выполнения", 195},
                  {"response_time_ms", "Ответ, мс", 70},
                  {"oper_name", "Оператор", 110},
                  {"client_ip", "Хост", 90}},
                 {"command_time", "response_time", "time_exec"});

    // The column menu: the journal's own names and order; the period always
    // shows.
    ArrangeColumnMenu(pmColumns, {{"ctrl_name", "Контроллер"},
                                  {"command_name", "Команда"},
                                  {"command_time", "Время выдачи"},
                                  {"time_exec", "Время выполнения"},
                                  {"flag", "Статус"},
                                  {"response_time", "Ответ"},
                                  {"response_time_ms", "Ответ, мс"},
                                  {"oper_name", "Оператор"},
                                  {"client_ip", "Хост"}});
    // The widest text of each column is remembered from the first list on:
    // a later list never narrows what the fitting gives.
    RzDBGrid1->keepFitWidths();

    FillOperTree(tvOper);
    formActions->apply();
}

TfmPlan::~TfmPlan()
{
    // Another instance may be the registered one, so the pointer is cleared only when it is this
    // window's own.
    if (fmPlan == this)
        fmPlan = nullptr;
}

// Fills grid rows 3 to 5 across three columns, below rows 0 to 2. The two boxes are created here,
// and Filter() reads them without a null check, so it must not run before this method has.
void TfmPlan::addLeftFields(QGridLayout* left)
{
    left->addLayout(LastRowsLine(paFilter, chbLimit, edWork, "событий"), 3, 0, 1, 3);
    chbFuture = new QCheckBox("вкл. будущих периодов", paFilter);
    chbFuture->setObjectName("chbFuture");
    chbEx = new QCheckBox("Только периодические", paFilter);
    chbEx->setObjectName("chbEx");
    left->addWidget(chbFuture, 4, 0, 1, 3);
    left->addWidget(chbEx, 5, 0, 1, 3);
}

void TfmPlan::addRightFields(QGridLayout* right)
{
    // Row 2 takes the spare height, which keeps the fields above it together at the top.
    right->setRowStretch(2, 1);
}

TPlanFilter TfmPlan::Filter() const
{
    // readFilter fills the part shared with the other command journals; the two boxes of this
    // window are added after it.
    TPlanFilter f;
    readFilter(f);
    f.future = chbFuture->isChecked();
    f.periodicOnly = chbEx->isChecked();
    return f;
}

void TfmPlan::bbRefreshClick()
{
    const TPlanFilter f = Filter();
    // An unusable limit or period ends the refresh before the query, so the list and its total
    // stay as they were.
    if (!LastOrPeriodUsable(f.lastOnly, f.from, f.to, false))
        return;
    laCount->setText("Всего: " + QString::number(openList(PlanJournalSql(f))));
    PopupMenu1Popup();
}

void TfmPlan::bbAddClick()
{
    // The list is read again only when the dialog reports true; a cancelled dialog costs no query.
    if (ShowExPlanDialog())
        bbRefreshClick();
}

void TfmPlan::FormActivate()
{
    // Rights are applied before the list is read, and each run of this step reads the list afresh.
    RunActivation(this, [this] {
        formActions->apply();
        bbRefreshClick();
    });
}

void ShowPlanForm()
{
    // An open window is reused with its filter; a new one is made only after the former was
    // destroyed.
    if (!fmPlan)
        fmPlan = new TfmPlan;
    ShowAsMdiChild(fmPlan);
}
