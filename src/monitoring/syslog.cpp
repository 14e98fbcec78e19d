/*
 * Builds and shows one time-ordered list of controller commands, controller events and operator
 * log entries. ReadFilter turns the panel into a TSysLogFilter, SysLogSql turns that into a union
 * of selects with bound values, and bbRefreshClick opens the result in the grid and sets the
 * total. Activating the window runs the same refresh, except for the activation that follows a
 * message box, which skipActivation_ swallows. fmSysLog keeps the form to a single window:
 * ShowSysLogForm creates it after the rights check and the destructor clears it.
 */
#include "syslog.h"

#include "Sql.h"
#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "Error.h"
#include "MessageBox.h"
#include "Query.h"
#include "TimeEdit.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "fieldlimits.h"
#include "formhelpers.h"
#include "globalex.h"
#include "gridlayout.h"
#include "journalkit.h"
#include "listfilters.h"
#include "lookups.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

TfmSysLog* fmSysLog = nullptr;

namespace {

// Key for both RestoreGridLayout in the constructor and KeepGridLayout in closeEvent; the two
// calls must go on using the same one, or a saved layout is not found again.
const QString SysLogGridSection = QStringLiteral("gr_syslog");
constexpr int SysLogFilterHeight = 170;
// The journal of a busy installation holds millions of rows over a few
// days: they are read as the operator scrolls.
constexpr int kSysLogFetchBlock = 500;

// The ids of the "События:" tree, in the order the nodes are shown.
enum TSourceNode { nodeActions = 1, nodeCtrlEvents, nodeCommands, nodeErrors };



// Fills the dop column of both command selects. It is pasted into the middle of a select list, so
// the text has to end with a comma.
const char* const kCommandDop =
    " case when(c.flag='Y') then 'синхронизация' when(c.flag='F') then 'ошибка синхронизации' else ' ' end dop, ";

// There is no else branch: a log row of a type not named here, 5 for instance, is still listed but
// with a null event_type.
const char* const kMessageType = " case when (msg_type=2) then 'действие оператора'  when (msg_type=3) then 'ошибка'  "
                                 "when (msg_type=4) then 'ошибка оператора'  when (msg_type=7) then 'добавление "
                                 "элемента'  when (msg_type=8) then 'изменение элемента'  when (msg_type=9) then "
                                 "'удаление элемента'  end event_type, ";

} // namespace

bool SysLogAllowed()
{
    // Both levels must be exactly "A"; any other value in either one refuses the journal.
    return CurLevelDep == QLatin1String("A") && CurLevelReader == QLatin1String("A");
}

// Collects the selects of the ticked sources and joins them. Each member must deliver the same
// seven columns in the same order: the_time, event_type, oper_id, the_event, dop, oper_name, task.
// Every member repeats these names because a union takes them from whichever select comes first,
// and that depends on the ticks. With nothing ticked, five selects are joined: two for commands,
// one for controller events and two for the log.
TSysLogSql SysLogSql(const TSysLogFilter& f)
{
    TSysLogSql out;
    dbkit::Params& p = out.params;
    // Also keeps the member list from ever being empty: either one flag is set or this is true, so
    // there is always a select in front of the "order by".
    const bool all = !f.actions && !f.ctrlEvents && !f.commands && !f.errors;
    p.set("date_from", f.begin);
    p.set("date_to", f.end);
    // Both ends of the period are included. Every member uses the same two parameter names, so the
    // dates are bound once however many selects are joined.
    const auto period = [](const QString& column) {
        return " and " + column + " >=:date_from and " + column + " <=:date_to";
    };
    // Goes into the command and log selects but not into the controller events, whose rows carry 0
    // as oper_id: ticking an operator does not narrow those.
    const QString opers = Sql::idIn("c.oper_id", f.operIds, p, "oper", Sql::IfNoIds::MatchAll);
    // The pattern is cast to a text of its own: bound bare, it takes the
    // length of the column it is compared with, and a search longer than a
    // surname or a token code would fail instead of finding nothing.
    const QString like = QStringLiteral(" like cast(:%1 as varchar(2100)) escape '\\' ");
    if (!f.text.isEmpty()) {
        // Commands and people as typed; the log in any case.
        p.set("text_like", LikeContains(f.text));
        p.set("text_lower", LikeContains(f.text.toLower()));
    }
    const QString commandText =
        f.text.isEmpty() ? QString() : " and c.command_data" + like.arg("text_like");
    const QString logConditions =
        opers + (f.text.isEmpty() ? QString() : " and lower(c.n_msg)" + like.arg("text_lower"));

    QStringList members;
    if (all || f.commands) {
        // Rows flagged 'Y' are left out of both command selects. The inner join drops a command
        // whose code has no entry in commands, while the left join on opers keeps one whose
        // operator is not found.
        members << "select c.command_time the_time, 'команда' event_type, c.oper_id, cm.command_name||' '||c.command_data "
                   "the_event, " +
                       QString(kCommandDop) +
                       " o.oper_name, ' ' task  from control_commands c join commands cm on "
                       "c.command_code=cm.command_num and c.m_command=cm.m_command left join opers o on "
                       "c.oper_id=o.oper_id where c.flag<>'Y' " +
                       period("c.command_time") + opers + commandText;
        members << "select c.time_exec the_time, 'отложенная команда' event_type, c.oper_id, "
                   "cm.command_name||' '||c.command_data the_event, " +
                       QString(kCommandDop) +
                       " o.oper_name, ' ' task from control_plan c join commands cm on c.command_code=cm.command_num "
                       "left join opers o on c.oper_id=o.oper_id where c.m_command='N' and c.flag<>'Y'" +
                       period("c.command_time") + opers + commandText;
    }
    if (all || f.ctrlEvents) {
        // An event of nobody (an unknown token) still names what happened.
        QString m = " select case when(c.event_date='2000-01-01 00:00:00') then c.event_date else c.date_record end "
                    "the_time, 'событие линии связи' event_type, 0 oper_id, "
                    " coalesce(u.user_fam||' '||u.user_name||' - ', '')||cm.name the_event, r.description dop, ' ' "
                    "oper_name, ' ' task "
                    " from event_log c join event_codes cm on c.event_code=cm.event_code join readers_h r on "
                    "c.reader_id_num=r.reader_id_num"
                    " left join users_h u on c.user_id_num=u.user_id_num where c.log_id>0 " +
                    period("c.event_date") + " and c.event_date>'2000-01-01 00:00:00'  ";
        // Matches a surname or a token code. The outer parentheses hold the two alternatives
        // together: without them the "or" would let in rows of any date whose token matches.
        if (!f.text.isEmpty())
            m += " and (u.user_fam" + like.arg("text_like") +
                 " or c.token_id in (select token_id from tokens where token_code_number" + like.arg("text_like") +
                 "))";
        members << m;
    }
    // Ends in a bare "where", so the condition on msg_type that follows must not begin with "and";
    // the period and the other conditions come after it.
    const QString logSelect = " select c.date_msg the_time, " + QString(kMessageType) +
                              " c.oper_id, c.n_msg the_event, '' dop, o.oper_name, c.task "
                              " from oper_log c left join opers o on c.oper_id=o.oper_id where ";
    // Type 3 belongs to the errors member below, so no log row is asked for twice. Type 4, an
    // operator's error, counts as an action, and types 0 and 1 appear in neither member.
    if (all || f.actions)
        members << logSelect + "c.msg_type not in (0,1,3)" + period("c.date_msg") + logConditions;
    if (all || f.errors)
        members << logSelect + "c.msg_type=3" + period("c.date_msg") + logConditions;

    // A plain union also merges rows that are equal in all seven columns. The count wraps this
    // very text, so it counts the merged list and the same bound values serve both statements. The
    // order is by column 1, the_time.
    const QString unionText = members.join(" union ");
    out.select = unionText + " order by 1 desc ";
    out.count = "select count(*) from (" + unionText + ")";
    return out;
}

// Creates the widgets first, then fills them, and hooks activation last, because the hook's
// refresh reads the period fields, both trees, the text field and the data set.
TfmSysLog::TfmSysLog(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmSysLog");
    setWindowTitle("Системный журнал");
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(501, 501);
    auto* lay = new QVBoxLayout(this);

    RzToolbar1 = new QToolBar(this);
    RzToolbar1->setObjectName("RzToolbar1");
    formActions = new TFormActions(this, "fmSysLog");
    AddToolButtons(RzToolbar1, formActions,
                   {{"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
                    {"bbFilter", "Показать/скрыть фильтр", "view-filter", {}, [this] { bbFilterClick(); }, &bbFilter},
                    {"BtnSetTabs", "Выровнять ширину столбцов по значению", "zoom-fit-width", {},
                     [this] { BtnSetTabsClick(); }, &BtnSetTabs},
                    {"bbClose", "Закрыть", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    lay->addWidget(RzToolbar1);

    paFilter = new QGroupBox("Фильтр", this);
    paFilter->setObjectName("paFilter");
    paFilter->setFixedHeight(SysLogFilterHeight);
    auto* row = new QHBoxLayout(paFilter);

    auto* period = new QGroupBox("Период", paFilter);
    auto* pg = new QGridLayout(period);
    AddPeriodFields(period, pg, 0, true, bDate, bTime, eDate, eTime);
    pg->setRowStretch(2, 1);
    row->addWidget(period);

    const auto box = [&](const QString& title) {
        auto* b = new QGroupBox(title, paFilter);
        auto* v = new QVBoxLayout(b);
        v->setContentsMargins(4, 2, 4, 2);
        row->addWidget(b, 1);
        return std::pair{b, v};
    };
    auto [operBox, ov] = box("Операторы");
    tvOper = new TCheckTree(operBox);
    tvOper->setObjectName("tvOper");
    tvOper->setHeaderHidden(true);
    ov->addWidget(tvOper);
    auto [eventBox, ev] = box("События:");
    tvEvent = new TCheckTree(eventBox);
    tvEvent->setObjectName("tvEvent");
    tvEvent->setHeaderHidden(true);
    ev->addWidget(tvEvent);
    auto [msgBox, mv] = box("Контекстно:");
    edMsg = new QLineEdit(msgBox);
    edMsg->setObjectName("edMsg");
    mv->addWidget(edMsg);
    mv->addStretch();
    lay->addWidget(paFilter);

    quErrors = new dbkit::DataSet(DM->IBDB, DM->trRead, this);
    quErrors->setFetchBlock(kSysLogFetchBlock);
    // Later blocks are fetched while the operator scrolls, outside the try block of
    // bbRefreshClick, so their failures need a reporter of their own.
    ReportFetchFailures(quErrors, this, "Не удается дочитать системный журнал.");
    RzDBGrid2 = new DataGrid(this);
    RzDBGrid2->setObjectName("RzDBGrid2");
    RzDBGrid2->setColumns({{"the_time", "Время", 125},
                           {"oper_name", "Оператор", 110},
                           {"event_type", "Тип сообщения", 130},
                           {"the_event", "Событие", 330},
                           {"dop", "Доп. данные", 130},
                           {"task", "Приложение", 110}});
    RzDBGrid2->setStampFields({"the_time"});
    RzDBGrid2->setDataSet(quErrors);
    ApplySelectedCellColors(RzDBGrid2);
    lay->addWidget(RzDBGrid2, 1);
    laCount = new QLabel("Всего:", this);
    laCount->setObjectName("laCount");
    lay->addWidget(laCount);
    ConnectGuarded(edMsg, &QLineEdit::returnPressed, this, &TfmSysLog::bbRefreshClick);
    resize(1000, 640);

    // Creation.
    ApplyTheme(this);
    // The window starts with actions and errors ticked. Clearing every tick widens the list to all
    // four sources instead of emptying it.
    tvEvent->addNode(nullptr, "Действия операторов", nodeActions)->setCheckState(0, Qt::Checked);
    tvEvent->addNode(nullptr, "События контроллеров", nodeCtrlEvents);
    tvEvent->addNode(nullptr, "Команды контроллеров", nodeCommands);
    tvEvent->addNode(nullptr, "Ошибки", nodeErrors)->setCheckState(0, Qt::Checked);
    SetWholeDays({bDate, bTime, eDate, eTime}, 2);
    LimitToColumn(edMsg, "oper_log", "n_msg");
    RzDBGrid2->measureTitles();
    if (RestoreGrids)
        RestoreGridLayout(RzDBGrid2, SysLogGridSection);
    FillOperTree(tvOper);
    // The count belongs to the list as the window shows it in front; behind
    // another window it would tell of a list the next activation reads anew.
    activationHook = CallOnActivation(this, [this] { FormActivate(); }, [this] { laCount->clear(); });
}

TfmSysLog::~TfmSysLog()
{
    // Compared first, so that freeing a window other than the registered one leaves the pointer
    // alone.
    if (fmSysLog == this)
        fmSysLog = nullptr;
}

bool TfmSysLog::ReadFilter(TSysLogFilter& f)
{
    // Reset before anything is read, so a refused period leaves no ticks or text from an earlier
    // call in f.
    f = {};
    if (!ReadPeriod({bDate, bTime, eDate, eTime}, f.begin, f.end, "Неверно указан период.", MessageKind::Warning,
                    true))
        return false;
    for (QTreeWidgetItem* n : tvEvent->nodes()) {
        if (!TCheckTree::isTicked(n))
            continue;
        switch (TCheckTree::nodeId(n)) {
        case nodeActions:
            f.actions = true;
            break;
        case nodeCtrlEvents:
            f.ctrlEvents = true;
            break;
        case nodeCommands:
            f.commands = true;
            break;
        case nodeErrors:
            f.errors = true;
            break;
        }
    }
    f.operIds = TickedIds(tvOper);
    f.text = edMsg->text();
    return true;
}

// Runs from the toolbar button, from Enter in the text field and from FormActivate. The label is
// written only after both the list and the count have been read.
void TfmSysLog::bbRefreshClick()
{
    TSysLogFilter f;
    if (!ReadFilter(f)) {
        // The message box took the activation away: its return must not
        // read the same period again and show the same message for ever.
        skipActivation_ = true;
        return;
    }
    try {
        const TSysLogSql sql = SysLogSql(f);
        OpenJournal(quErrors, RzDBGrid2, sql.select, sql.params);
        count_ = JournalCount(quErrors, sql);
        laCount->setText("Всего: " + QString::number(count_));
    } catch (const dbkit::DbError& e) {
        // Set before the report is shown, since closing its box can activate the window again
        // while ReportReadFailure is still running.
        skipActivation_ = true;
        ReportReadFailure(this, "Не удается прочитать системный журнал.", e.message());
    }
}

void TfmSysLog::bbFilterClick()
{
    ToggleFilterPanel(paFilter, SysLogFilterHeight);
}

void TfmSysLog::BtnSetTabsClick()
{
    RzDBGrid2->fitColumns();
}

void TfmSysLog::bbCloseClick()
{
    CloseMdiChild(this);
}

void TfmSysLog::FormActivate()
{
    // Reads and clears the flag in one step: a single activation is swallowed and the next one
    // reads the journal again.
    if (std::exchange(skipActivation_, false))
        return;
    bbRefreshClick();
}

void TfmSysLog::closeEvent(QCloseEvent* e)
{
    // The layout is saved before the data set is closed. Once the event is accepted,
    // WA_DeleteOnClose frees the window, and with it the grid.
    KeepGridLayout(RzDBGrid2, SysLogGridSection);
    quErrors->close();
    QWidget::closeEvent(e);
}

void ShowSysLogForm()
{
    if (!SysLogAllowed()) {
        ShowMessage("Недостаточно прав для просмотра системных журналов", MessageKind::Warning);
        return;
    }
    // An open window is reused. After a close the destructor has set the pointer to null, so the
    // next call builds a new one. The rights above are checked on each call, even when the window
    // is already open.
    if (!fmSysLog)
        fmSysLog = new TfmSysLog;
    ShowAsMdiChild(fmSysLog);
}
