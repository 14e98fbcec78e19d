/*
 * Shows the list of work shifts and keeps a shift that schedules use from being deleted. The
 * window is mostly a description handed to the base list form: statements, captions, and callbacks
 * for adding, editing and deleting. The refusal callback looks up the schedules holding the shift,
 * and the delete callback removes the row in a write transaction of its own. The show function
 * keeps its window in a global pointer, which the destructor clears.
 */
#include "workdays.h"

#include "DataGrid.h"
#include "MessageBox.h"
#include "Query.h"
#include "ed_workday.h"
#include "fmDM.h"
#include "savekit.h"
#include "formhelpers.h"
#include "operlog.h"
#include "registry.h"
#include "session.h"

#include <QToolBar>
#include <QVBoxLayout>

TfmWorkDays* fmWorkDays = nullptr;

namespace {

const QString WorkDaysGridSection = QStringLiteral("gr_wddays");
const QString WorkDaysReadHeadline = QStringLiteral("Не удается прочитать рабочие смены.");

} // namespace

QStringList WorkDayUsers(int dayId)
{
    QStringList names;
    dbkit::Query q(DM->IBDB, DM->trRead);
    // A schedule that uses the shift on several days is listed once, thanks to distinct.
    q.setSql("select distinct m.name from wm_days w join workmask m on m.exec_id=w.exec_id where w.day_id=:day_id "
             "order by 1");
    q.setParam("day_id", dayId);
    for (q.open(); !q.eof(); q.next())
        names << Quoted(q.value(0).toString());
    return names;
}

QString WorkDayDeleteRefusal(int dayId)
{
    // Every schedule offers the day off on its free days.
    if (dayId == 0)
        return QStringLiteral("Нельзя удалить \"Выходной\".");
    const QStringList users = WorkDayUsers(dayId);
    if (!users.isEmpty())
        return "Нельзя удалить смену, задействованную в рабочих графиках: " + users.join(", ") + ".";
    return {};
}

void DeleteWorkDay(int dayId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    // The row count is checked before the commit, so an exception from the statement or from the
    // check leaves the commit unreached.
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from workdays where day_id=:day_id",
                                      dbkit::Params({{"day_id", dayId}})));
    guard.commit();
}

TfmWorkDays::TfmWorkDays(QWidget* parent)
    : TRefListForm({.formName = "fmWorkDays",
                    .caption = "Рабочие смены",
                    .rightsForm = "fmWorkMask",
                    .key = "day_id",
                    .selectSql = "select * from workdays order by name",
                    .refreshSql = "select * from workdays where day_id=:day_id",
                    .gridSection = WorkDaysGridSection,
                    .readHeadline = WorkDaysReadHeadline,
                    .add =
                        [](int& id) {
                            ShowNewWorkDayForm(id);
                            // Success is read from the id the form hands back through the
                            // reference: 0, the number of the day off, counts as nothing added.
                            return id != 0;
                        },
                    .edit =
                        [](int id) {
                            // Every schedule offers the day off as it is.
                            if (id == 0) {
                                ShowMessage("Нельзя отредактировать \"Выходной\".");
                                return false;
                            }
                            return ShowEdWorkDayForm(id);
                        },
                    .deleteRefusal = WorkDayDeleteRefusal,
                    .deleteQuestion = "Удалить рабочую смену",
                    .remove = DeleteWorkDay,
                    .deleteHeadline = "Не удается удалить рабочую смену.",
                    .deleteLog =
                        [](int id, const QString& name) {
                            return "Удал. раб смена: id=" + QString::number(id) + " " + Quoted(name);
                        }},
                   parent)
{
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    beginButtons(bar, "Новая рабочая смена", "Удалить смену");
    endButtons(bar);
    lay->addWidget(bar);
    RzDBGrid1->setColumns({{"name", "Рабочая смена", 200},
                           {"notes", "Описание", 260},
                           {"begin_work", "Начало", 80},
                           {"end_work", "Окончание", 80}});
    lay->addWidget(RzDBGrid1, 1);
    resize(680, 420);
    restoreLayoutsOnActivation();
    finishCreate();
}

TfmWorkDays::~TfmWorkDays()
{
    // Only the window the global points to clears it; the next ShowWorkDaysForm then builds a new
    // one instead of using a dangling pointer.
    if (fmWorkDays == this)
        fmWorkDays = nullptr;
}

void ShowWorkDaysForm()
{
    if (!fmWorkDays)
        fmWorkDays = new TfmWorkDays;
    AddOperLog(olAction, "Просмотр справочника рабочих смен", WorkstationName);
    // A window that already exists is reused, but its list is opened again at each call.
    fmWorkDays->OpenList();
    ShowAsMdiChild(fmWorkDays);
    NotifyWindowShown(WellKnownForms::WorkDays);
}
