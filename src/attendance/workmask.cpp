/*
 * Shows the shift schedules with the days of the current one below, refuses to delete a schedule
 * still in use, and sends the schedules to the controllers on request. The upper list and its add,
 * edit and delete callbacks are described to the base list form; the constructor adds the lower
 * grid, whose data set has the upper one as its master. Sending walks the rows loaded in the upper
 * list, with one write transaction per schedule.
 */
#include "workmask.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "MessageBox.h"
#include "Query.h"
#include "commandqueue.h"
#include "ed_workmask.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "operlog.h"
#include "session.h"
#include "workdays.h"

#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmWorkMask* fmWorkMask = nullptr;

namespace {

const QString MaskSection = QStringLiteral("gr_wmask");
const QString DaysSection = QStringLiteral("gr_wdays");
const QString WorkMaskReadHeadline = QStringLiteral("Не удается прочитать сменные графики.");

int countOf(const QString& sql, int execId)
{
    return dbkit::selectValue(DM->IBDB, DM->trRead, sql, dbkit::Params({{"exec_id", execId}})).toInt();
}

// The statement must take :exec_id and give the name in its first column; the names come back
// quoted, ready for a message.
QStringList namesOf(const QString& sql, int execId)
{
    QStringList names;
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql(sql);
    q.setParam("exec_id", execId);
    for (q.open(); !q.eof(); q.next())
        names << Quoted(q.value(0).toString());
    return names;
}

} // namespace

QString WorkMaskDeleteRefusal(int execId)
{
    // An employee counts once, however many rows of user_exec give him this schedule.
    const int assigned = countOf("select count(distinct user_id) from user_exec where exec_id=:exec_id", execId);
    // Gathers the other kinds of use, one phrase each; a kind with no rows adds nothing.
    QStringList uses;
    if (const int n = countOf("select count(*) from users where exec_id=:exec_id and user_id>0", execId))
        uses << "у сотрудников: " + QString::number(n);
    if (const QStringList deps =
            namesOf("select dep_name from departments where exec_id=:exec_id and dep_id>0 order by 1", execId);
        !deps.isEmpty())
        uses << "в отделах: " + deps.join(", ");
    // The subselect keeps a profile from being listed twice when several of its access_profiles
    // rows name the schedule.
    if (const QStringList profs = namesOf("select p.profile_name from profiles p where p.profile_id in (select "
                                          "a.profile_id from access_profiles a where a.exec_id=:exec_id) order by 1",
                                          execId);
        !profs.isEmpty())
        uses << "в профилях доступа: " + profs.join(", ");
    if (const int n = countOf("select count(distinct token_id) from access_rights where exec_id=:exec_id", execId))
        uses << "в правах доступа жетонов: " + QString::number(n);
    // Rows in user_exec lead the message and the rest follows on a second line. With 3 employees
    // there and 2 in users, the text opens with "3 пользователей имеют этот график" and the second
    // line ends in "у сотрудников: 2.".
    if (assigned > 0) {
        QString text = QString::number(assigned) + " пользователей имеют этот график. Удаление невозможно.";
        if (!uses.isEmpty())
            text += "\nГрафик используется также " + uses.join("; ") + ".";
        return text;
    }
    if (!uses.isEmpty())
        return "Сменный график используется " + uses.join("; ") + ". Удаление невозможно.";
    return {};
}

void DeleteWorkMask(int execId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = dbkit::Params({{"exec_id", execId}});
    // The days go while the schedule they name still exists. Their count is not checked, so a
    // schedule without days passes; the schedule's own row must be there. Both deletes share the
    // transaction, so a failure of the second keeps the days as well.
    dbkit::execSql(DM->IBDB, DM->trWrite, "delete from wm_days where exec_id=:exec_id", p);
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from workmask where exec_id=:exec_id", p));
    guard.commit();
}

int WriteWorkMask(int execId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    QList<int> ctrls;
    {
        // The numbers are collected first and the query ends with this block, so no cursor is open
        // while the procedure runs on the same transaction.
        dbkit::Query q(DM->IBDB, DM->trWrite);
        q.setSql("select ctrl_id, state_id from controllers where ctrl_id>0 and state_id>0 order by ctrl_id");
        for (q.open(); !q.eof(); q.next())
            ctrls << q.value(0).toInt();
    }
    for (int ctrl : ctrls)
        dbkit::execSql(DM->IBDB, DM->trWrite, "execute procedure pr_write_exec (:ctrl_id, :exec_id)",
                       dbkit::Params({{"ctrl_id", ctrl}, {"exec_id", execId}}));
    // Called before the commit: an exception here leaves the commit unreached, and no controller
    // gets the schedule.
    NotifyCommandServer();
    guard.commit();
    // 0 when no controller matched; the transaction is committed all the same.
    return int(ctrls.size());
}

// The list leaves out schedules numbered 0 or below, and since Button1Click walks the list's rows,
// those are not sent to the controllers either.
TfmWorkMask::TfmWorkMask(QWidget* parent)
    : TRefListForm({.formName = "fmWorkMask",
                    .caption = "Сменные графики",
                    .key = "exec_id",
                    .selectSql = "select exec_id, name, notes, dopusk, mask_count\n"
                                 "from workmask where exec_id>0 order by name",
                    .refreshSql = "select exec_id, name, notes, dopusk from workmask where exec_id=:exec_id",
                    .gridSection = MaskSection,
                    .readHeadline = WorkMaskReadHeadline,
                    .add = ShowNewWorkMaskForm,
                    .edit = ShowEdWorkMaskForm,
                    .deleteRefusal = WorkMaskDeleteRefusal,
                    .deleteQuestion = "Удалить сменный график",
                    .remove = DeleteWorkMask,
                    .deleteHeadline = "Не удается удалить сменный график.",
                    .deleteLog =
                        [](int id, const QString& name) {
                            return "Удаление сменного графика " + Quoted(name) + " id=" + QString::number(id);
                        }},
                   parent)
{
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    beginButtons(bar, "Новый сменный график...", "Удалить график");
    AddToolButtons(bar, formActions,
                   {{"bbWorkDays", "Редактор рабочих смен", "x-office-calendar", {}, [this] { bbWorkDaysClick(); },
                     &bbWorkDays},
                    // Writing the schedules queues commands to the controllers.
                    {"Button1", "Записать графики в контроллеры", "document-send", TFuncFlag::Exec,
                     [this] { Button1Click(); }, &Button1}});
    endButtons(bar);
    lay->addWidget(bar);
    addRowAction("Button1");

    quDays = new dbkit::DataSet(DM->IBDB, *trRead, this);
    // The :mas_exec_id parameter stands for exec_id of the master's current row, so the days
    // change with the schedule selected above. They are sorted by the second column, day_num.
    quDays->setSelectSql("select w.day_id, w.day_num, d.name, d.notes, d.begin_work, d.end_work, d.dinner from "
                         "wm_days w join workdays d on w.day_id=d.day_id\n"
                         "where w.exec_id=:mas_exec_id order by 2");
    quDays->setMaster(quExec);

    auto* split = new QSplitter(Qt::Vertical, this);
    RzDBGrid1->setColumns({{"name", "Наименование", 220}, {"dopusk", "Допуск, мин", 90}, {"notes", "Примечание", 300}});
    split->addWidget(RzDBGrid1);

    auto* bottom = new QWidget(split);
    auto* bottomLay = new QVBoxLayout(bottom);
    bottomLay->setContentsMargins(0, 0, 0, 0);
    bottomLay->addWidget(new QLabel("Рабочие смены", bottom));
    dbgrid1 = new DataGrid(bottom);
    dbgrid1->setObjectName("dbgrid1");
    dbgrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgrid1->setColumns({{"day_num", "N", 40},
                         {"name", "Рабочая смена", 200},
                         {"notes", "Описание", 240},
                         {"begin_work", "Начало", 80},
                         {"end_work", "Окончание", 80}});
    dbgrid1->setDataSet(quDays);
    bottomLay->addWidget(dbgrid1, 1);
    split->addWidget(bottom);
    lay->addWidget(split, 1);
    resize(720, 560);
    addDetail(dbgrid1, quDays, DaysSection);
    restoreLayoutsOnActivation();
    finishCreate();
}

TfmWorkMask::~TfmWorkMask()
{
    // Clears the global only when it points here, so that ShowWorkMaskForm does not reuse a
    // destroyed window.
    if (fmWorkMask == this)
        fmWorkMask = nullptr;
}

void TfmWorkMask::bbWorkDaysClick() { ShowWorkDaysForm(); }

void TfmWorkMask::Button1Click()
{
    // With no schedules loaded there is nothing to send, and no log entry is made.
    if (!quExec->isOpen() || quExec->rowCount() == 0)
        return;
    // Each schedule on its own: one that fails is told and dropped, and the
    // others still reach the controllers.
    bool anyWritten = false;
    // Takes every row of the list, whichever one is selected.
    for (int r = 0; r < quExec->rowCount(); ++r) {
        const int execId = quExec->value(r, "exec_id").toInt();
        const QString name = quExec->value(r, "name").toString();
        // The operator |= evaluates its right side each time; a short-circuiting || with
        // anyWritten first would skip all schedules after the first success.
        anyWritten |= RunSave(this, [execId] { WriteWorkMask(execId); },
                              "Не удается записать сменный график " + Quoted(name) + ".");
    }
    // One entry covers the whole run, and a single success is enough for it: of 5 schedules with 2
    // failing, 3 are written, 2 errors are shown and one entry is logged.
    if (anyWritten)
        AddOperLog(olAction, "Запись сменных графиков в контроллеры", WorkstationName);
}

void ShowWorkMaskForm()
{
    if (!fmWorkMask)
        fmWorkMask = new TfmWorkMask;
    AddOperLog(olAction, "Просмотр справочника сменных графиков", WorkstationName);
    fmWorkMask->OpenList();
    ShowAsMdiChild(fmWorkMask);
}
