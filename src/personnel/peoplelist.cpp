/*
 * Gives the employee, visitor and token lists their shared behaviour: building the filter panel,
 * reading a list again, deleting a person, printing, blocking tokens and pausing the refresh
 * button. Nothing is remembered here between calls; the form, dataset, actions and timer come from
 * the caller. Reading and deleting run under guards that take a headline for failures and return
 * false, so a caller goes on only after true. After a deletion the caller can read the list again
 * and stand on the person returned in `previous`.
 */
#include "peoplelist.h"

#include "block_token.h"

#include "fieldlimits.h"
#include "formactions.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "listfilters.h"
#include "mdi.h"
#include "peoplesave.h"
#include "tokenrowsdata.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "ReportTemplate.h"
#include "fr_preview.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

TComboValues* typedCombo(QWidget* parent, const char* name)
{
    auto* c = new TComboValues(parent);
    c->setObjectName(name);
    c->setEditable(true);
    // Enter in the field must not add a typed fragment to the list of choices.
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

} // namespace

// Takes two grid columns, the caption in `column` and the field in the next, so pairs start at 0
// and 2 and the stretch set on columns 1 and 3 goes to the fields.
void TPersonFilterPanel::put(const QString& caption, QWidget* field, int row, int column) const
{
    grid->addWidget(new QLabel(caption, frame), row, column);
    grid->addWidget(field, row, column + 1);
}

// The widgets belong to the frame and the frame to the form, so Qt frees them; the returned struct
// only points to them and may be copied. Row 0 holds the title and rows 1 to 3 the fields.
TPersonFilterPanel BuildPersonFilterPanel(QWidget* form, const char* thirdName, const QString& thirdCaption,
                                          int height)
{
    TPersonFilterPanel p;
    p.frame = new QFrame(form);
    p.frame->setObjectName("paFilter");
    p.frame->setFrameShape(QFrame::StyledPanel);
    p.grid = new QGridLayout(p.frame);
    p.grid->setContentsMargins(6, 4, 6, 4);
    auto* title = new QLabel("Фильтр", p.frame);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    p.grid->addWidget(title, 0, 0, 1, 2);

    p.edFam = lineEdit(p.frame, "edFam");
    p.edName = lineEdit(p.frame, "edName");
    p.edOtch = lineEdit(p.frame, "edOtch");
    p.third = lineEdit(p.frame, thirdName);
    LimitToColumn(p.edFam, "users", "user_fam");
    LimitToColumn(p.edName, "users", "user_name");
    LimitToColumn(p.edOtch, "users", "user_sname");
    p.cbFirm = typedCombo(p.frame, "cbFirm");
    p.cbDep = typedCombo(p.frame, "cbDep");
    LimitToColumn(p.cbFirm, "firms", "firm_name");
    LimitToColumn(p.cbDep, "departments", "dep_name");

    p.put("Фамилия", p.edFam, 1, 0);
    p.put("Имя", p.edName, 2, 0);
    p.put("Отч", p.edOtch, 3, 0);
    p.put("Фирма", p.cbFirm, 1, 2);
    p.put("Подразделение", p.cbDep, 2, 2);
    p.put(thirdCaption, p.third, 3, 2);
    p.grid->setColumnStretch(1, 1);
    p.grid->setColumnStretch(3, 1);
    // The height is fixed, so a list that adds rows through put() must pass one that has room for
    // them.
    p.frame->setFixedHeight(height);
    return p;
}

void TPersonFilterPanel::watchBy(QObject* form) const
{
    for (QWidget* w : std::initializer_list<QWidget*>{edFam, edName, edOtch, third, cbFirm, cbDep})
        w->installEventFilter(form);
}

// Meant to be called for every event the form's filter sees: it acts only when the firm field
// loses focus and does not consume the event.
void RefillDepsOnFirmExit(QObject* watched, QEvent* e, TComboValues* cbFirm, TComboValues* cbDep)
{
    if (watched == cbFirm && e->type() == QEvent::FocusOut)
        RefillDepsOfFirm(cbFirm, cbDep);
}

std::unique_ptr<report::Report> DatedPeopleListReport(const QString& title, const QList<report::PrintedColumn>& columns)
{
    report::ListReportLook look;
    look.title = title;
    look.dateText = "[Date] [Time]";
    look.landscape = true;
    return report::listReport(look, columns);
}

void PrintListGrid(report::Report& report, DataGrid* grid, const QString& caption)
{
    const dbkit::DataSet* rows = grid->dataSet();
    if (!rows || !rows->isOpen() || rows->rowCount() == 0)
        return;
    PrintGridReport(report, grid, caption);
}

bool ReopenPeopleList(QObject* form, dbkit::DataSet& list, const std::function<void()>& open, const QString& headline)
{
    // Remembered by user_id, as row numbers shift when the list is read again; 0 means there was
    // no current person.
    const int keep = list.isOpen() && !list.eof() ? list.field("user_id").toInt() : 0;
    const bool opened = RunSave(
        form,
        [&] {
            list.close();
            open();
            // If person 57 was current and the new filter leaves him out, the list goes to its
            // first row.
            if (keep > 0 && !list.locate("user_id", keep))
                list.first();
        },
        headline);
    // `open` may fail after the list itself was read, for instance in a count beside it, so the
    // list is closed here.
    if (!opened)
        list.close();
    return opened;
}

// Everything needed later is read from the list before the deletion. `previous` is set even when
// the operator refuses: on row 3 it is the person on row 2, on row 0 it is 0.
bool DeletePersonAsked(QObject* form, const dbkit::DataSet& list, TPeopleOf of, const QString& headline,
                       int& previous)
{
    const int row = list.currentRow();
    previous = row > 0 ? list.value(row - 1, "user_id").toInt() : 0;
    const int id = list.field("user_id").toInt();
    const QString fam = list.field("user_fam").toString();
    const QString logName =
        fam + " " + list.field("user_name").toString() + " " + list.field("user_sname").toString();
    // The plan only words the question; the status line uses `done`, which the deletion itself
    // returns, because the tokens may have changed while the question stood open.
    TTokenWithdrawal plan;
    if (!RunGuarded(form, [&] { plan = PlanPeopleWithdrawal(of, id); }, headline))
        return false;
    const QString question = WithTokenFate("Удалить пользователя " + fam + " ?", plan);
    TTokenWithdrawal done;
    const auto del = [&] { done = of == TPeopleOf::Visitor ? DeleteVisitor(id) : DeleteUser(id); };
    if (!DeleteAsked(form, question, del, headline, logName + " удален."))
        return false;
    ShowWithdrawnTokens(done);
    return true;
}

void ShowWithdrawnTokens(const TTokenWithdrawal& done)
{
    if (!done.removed.isEmpty() || !done.kept.isEmpty())
        ShowStatusText(TokenWithdrawalStatus(done));
}

QString TokenBlockHint(bool blocked)
{
    return blocked ? QStringLiteral("Разблокировать жетон") : QStringLiteral("Заблокировать жетон");
}

// `blocked` is the state the caller knows and picks the direction. If unblocking fails, `changed`
// keeps its false.
bool ToggleTokenBlock(QObject* form, int tokenId, bool blocked, const QString& code, const QString& holder)
{
    bool changed = false;
    if (blocked)
        RunSave(form, [&] { changed = UnblockToken(tokenId); }, "Не удается разблокировать пропуск.");
    else
        changed = ShowBlockTokenForm(tokenId, code, holder);
    return changed;
}

QTimer* RefreshRestTimer(QObject* parent, TFormActions* actions)
{
    auto* timer = new QTimer(parent);
    timer->setObjectName("Timer1");
    timer->setInterval(1000);
    timer->setSingleShot(true);
    // The parent is the connection's context, so the slot is not called once the parent is gone;
    // `actions` must live as long as the parent.
    QObject::connect(timer, &QTimer::timeout, parent, [actions, timer] { EndRefreshRest(actions, timer); });
    return timer;
}

void RestRefresh(TFormActions* actions, QTimer* timer)
{
    actions->action("bbRefresh")->setEnabled(false);
    // Starting a timer that already runs begins its second anew.
    timer->start();
}

// Run by the timer, or by a caller that wants to end the rest early; stopping first keeps a
// pending timeout from enabling the button again later.
void EndRefreshRest(TFormActions* actions, QTimer* timer)
{
    timer->stop();
    actions->action("bbRefresh")->setEnabled(true);
}
