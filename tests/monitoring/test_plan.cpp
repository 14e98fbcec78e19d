// Deferred and periodic commands: the dialog that schedules them, the
// journal that lists, cancels and repeats them, and the stand-in that runs
// them.

#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "ModalRunner.h"
#include "Peer.h"
#include "SessionFixture.h"
#include "StopProcess.h"
#include "TimeEdit.h"
#include "StandIn.h"
#include "Wait.h"
#include "commandqueue.h"
#include "explan.h"
#include "formactions.h"
#include "monitoring.h"
#include "plan.h"
#include "registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Turns the dialog's repeat choice into the stored flag and a period in minutes. A day is 24 * 60
// = 1440 and a week 7 * 1440 = 10080, whatever number stands beside them, here 3. Under Every the
// number counts: 8 hours give 8 * 60 = 480, 3 minutes give 3.
TEST(PlanRepeat, FlagAndPeriodInMinutes)
{
    const struct {
        bool repeat;
        TPlanPeriod period;
        int every;
        bool hours;
        TPlanRepeat expected;
    } cases[] = {
        {false, TPlanPeriod::Every, 8, true, {"N", 0}}, // a period without "Повторять действие" runs once
        {true, TPlanPeriod::Day, 3, true, {"Y", 1440}},
        {true, TPlanPeriod::Week, 3, true, {"Y", 10080}},
        {true, TPlanPeriod::Every, 8, true, {"Y", 480}},
        {true, TPlanPeriod::Every, 3, false, {"Y", 3}},
        {true, TPlanPeriod::Every, 1, false, {"Y", 1}},
    };
    // The loop sets no trace, so the streamed period, number and unit are what tells a failing row
    // from the others.
    for (const auto& c : cases)
        EXPECT_EQ(PlanRepeat(c.repeat, c.period, c.every, c.hours), c.expected)
            << int(c.period) << " " << c.every << " " << c.hours;
}

// Line 1 on host-a with controllers 7 (kind 0), 8 (kind 1) and 10 (kind 3)
// in building 1, line 2 on host-b with controller 9 (kind 2) in building 2;
// operator 2 beside the administrator.
struct PlanJournal : SessionFixture {
    // Reader 72 is marked invisible, and the scope test expects it in no operator's list. Readers
    // 70 and 71 sit on channels 0 and 1 of one controller, which is what makes the saved command
    // codes differ between them.
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec({"insert into buildings (build_id, build_name) values (1, 'Корпус А')",
              "insert into buildings (build_id, build_name) values (2, 'Корпус Б')",
              "insert into clients (client_id, client_name, client_ip, build_id) values (1, 'Линия 1', 'host-a', 1)",
              "insert into clients (client_id, client_name, client_ip, build_id) values (2, 'Линия 2', 'host-b', 2)",
              "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (7, 1, 1, "
              "'Вход 7', 0)",
              "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (8, 1, 1, "
              "'Склад 8', 1)",
              "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (9, 2, 2, "
              "'Охрана 9', 2)",
              "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (10, 1, 1, "
              "'Дверь 10', 3)",
              "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (70, 7, 'Вход', 0)",
              "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (71, 7, 'Выход', 1)",
              "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (80, 8, 'Склад', 0)",
              "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (90, 9, 'Пост', 0)",
              "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (100, 10, 'Дверь', "
              "0)",
              "insert into readers (reader_id, ctrl_id, description, reader_code_number, invisible) values (72, 7, "
              "'Скрытый', 2, 'Y')",
              "insert into opers (oper_id, oper_name, login, pswd, prof_id, pos_id, user_id, deleted) values (2, "
              "'Дежурный', 'duty', '', 1, 0, 0, 'N')"});
    }

    // The window goes before the session is torn down, because its data sets work on the session's
    // database. Deleting a null fmPlan does nothing, so a test that has already closed the journal
    // can end here too.
    void TearDown() override
    {
        // The runner's lambda refers to locals of the test by reference, so it must not outlive
        // the test body.
        SetModalRunner(nullptr);
        delete fmPlan;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    // A deferred row as the hardware server leaves it.
    void row(int id, int ctrl, int code, const QString& flag, const QString& repeat = "N", double delta = 0,
             const QString& execTime = "2026-03-10 12:00:00", int oper = 1, const QString& host = "host-a",
             const QString& data = "", const QString& created = "2026-03-10 11:00:00")
    {
        // The call with four strings fills %4 to %7 in one go, and the later calls go on with %8
        // to %11. Text is pasted between quotes as it is, so data must hold no quote, nor a
        // percent sign followed by a digit, which a later arg would take for a place marker. "5%"
        // passes because a quote follows it. The client_id stays 1 whatever host is given.
        exec(QString("insert into control_plan (command_id, ctrl_id, reader_code_number, m_command, command_code, "
                     "command_data, command_time, time_exec, repeat_flag, delta_time, flag, oper_id, client_ip, "
                     "client_id) values (%1, %2, 0, 'N', %3, '%4', '%5', '%6', '%7', %8, '%9', %10, '%11', 1)")
                 .arg(id)
                 .arg(ctrl)
                 .arg(code)
                 .arg(data, created, execTime, repeat)
                 .arg(delta)
                 .arg(flag)
                 .arg(oper)
                 .arg(host));
    }

    // FormActivate is called directly, so the list is read without waiting for the window system
    // to activate the window. Tests that need other rights, rows or a fresh set of filters must
    // prepare them before this call.
    TfmPlan& open()
    {
        ShowPlanForm();
        fmPlan->FormActivate();
        return *fmPlan;
    }

    // Keeps the order of the grid, so comparing with a list checks the sorting as well as the
    // selection; the tests expect the highest id first.
    QList<int> listed()
    {
        QList<int> ids;
        for (int r = 0; r < fmPlan->quCom->rowCount(); ++r)
            ids << fmPlan->quCom->value(r, "command_id").toInt();
        return ids;
    }

    // The menu and key handlers act on the current row, so this comes before each of them. A
    // failed ASSERT leaves only this helper, and the calling test runs on with whatever row was
    // current.
    void standOn(int id) { ASSERT_TRUE(fmPlan->quCom->locate("command_id", id)); }

    // The text goes into the set clause unchanged, for example "flag_insert='N', flag_delete='N'".
    // It touches profile 1 alone, and only its line for the journal window.
    void revoke(const QString& flags)
    {
        exec("update oper_func set " + flags +
             " where prof_id=1 and func_id=(select func_id from skud_func where form_name='fmPlan')");
    }

    // Runs the add dialog from the journal's button; `fill` sets it up and the
    // dialog's own button is pressed. Returns whether the dialog said added.
    bool addThroughDialog(const std::function<void(TfmExPlan&)>& fill, bool* stayedOpen = nullptr)
    {
        // Runs in place of the dialog's own modal loop. A dialog of another type fails the test
        // and is rejected, so the code that opened it still gets an answer and returns.
        SetModalRunner([&](QDialog* d) {
            auto* f = qobject_cast<TfmExPlan*>(d);
            EXPECT_TRUE(f);
            if (!f)
                return int(QDialog::Rejected);
            fill(*f);
            f->bbSave->click();
            // The save button is clicked once. A refused save leaves the result other than
            // Accepted, and that is what counts as staying open here.
            if (stayedOpen)
                *stayedOpen = f->result() != QDialog::Accepted;
            return f->result();
        });
        // The answer comes from the number of rows before and after, not from the dialog's result.
        // A save that queues two rows, as arming two loops does, therefore counts as added just
        // like one row.
        const int before = count("control_plan");
        // The button's action is triggered rather than the dialog built directly, so the journal's
        // own check of the insert right is part of the path.
        fmPlan->formActions->action("bbAdd")->trigger();
        SetModalRunner(nullptr);
        return count("control_plan") > before;
    }

    static void chooseReader(TfmExPlan& f, int readerId) { ASSERT_TRUE(f.quReaders->locate("reader_id", readerId)); }
    // The dialog starts with no first run chosen and refuses to save without one, so a test that
    // expects a row must call this in its fill function.
    static void firstRun(TfmExPlan& f, const QDateTime& at)
    {
        f.bDate->setDate(at.date());
        f.bTime->setTime(at.time());
    }
};

// Saves one command per row of the table and compares both the stored columns and what the journal
// shows. For controller 7 the second channel's code is the first one's plus 128: opening is 12 and
// 140, free passage 23 and 151, arming 24 and 152. Controller 8 keeps the first code and carries
// the point's number in the data, "00" or "01".
TEST_F(PlanJournal, EachScheduleIsSavedAndListedAsChosen)
{
    exec({"set generator command_id_gen to 100",
          "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (81, 8, 'Склад выход', "
          "1)"});
    open();
    // The journal leaves out rows due in the future unless asked, so the check of the list below
    // needs this moment to lie behind the clock.
    const QDateTime due(QDate(2026, 3, 1), QTime(8, 30, 0));
    // PeriodNotTicked chooses hours and a number but leaves the repeat box off. Its row must come
    // out as a single run, flag N and period 0, although 8 hours are set in the dialog.
    enum class P { Once, Day, Week, Hours, Minutes, PeriodNotTicked };
    const struct {
        const char* name;
        int reader;
        // A pointer to member lets the table name a button before any dialog exists; it is applied
        // to the real dialog inside the fill function.
        QRadioButton* TfmExPlan::*action;
        P period;
        int every;
        int code;
        const char* data;
        const char* flag;
        double delta;
        const char* shownPeriod;
        const char* shownName; // empty: the command's own name
    } cases[] = {
        {"open once", 70, &TfmExPlan::rbOpen, P::Once, 3, 12, "", "N", 0, "разовая", ""},
        {"open on the second channel", 71, &TfmExPlan::rbOpen, P::Once, 3, 140, "", "N", 0, "разовая", ""},
        {"open on an access controller", 80, &TfmExPlan::rbOpen, P::Once, 3, 12, "00", "N", 0, "разовая", ""},
        {"free passage daily", 70, &TfmExPlan::rbFree, P::Day, 3, 23, "01", "Y", 1440, "ежедневно", ""},
        {"free passage off weekly", 71, &TfmExPlan::rbUnfree, P::Week, 3, 151, "00", "Y", 10080, "еженедельно", ""},
        // The access controller is told its point by number, on the first
        // code for either point, the same for on and off.
        {"free passage on an access controller", 80, &TfmExPlan::rbFree, P::Once, 3, 23, "00", "N", 0, "разовая", ""},
        {"free passage on its second point", 81, &TfmExPlan::rbFree, P::Once, 3, 23, "01", "N", 0, "разовая", ""},
        {"free passage off on an access controller", 80, &TfmExPlan::rbUnfree, P::Once, 3, 23, "00", "N", 0,
         "разовая", ""},
        {"free passage off on its second point", 81, &TfmExPlan::rbUnfree, P::Once, 3, 23, "01", "N", 0, "разовая",
         ""},
        {"arm every 8 hours", 70, &TfmExPlan::rbOhr, P::Hours, 8, 24, "01", "Y", 480, "480 мин",
         "не истек таймаут"},
        {"disarm every 3 minutes", 71, &TfmExPlan::rbUnOhr, P::Minutes, 3, 152, "00", "Y", 3, "3 мин",
         "не истек таймаут"},
        {"a period without repetition", 70, &TfmExPlan::rbOpen, P::PeriodNotTicked, 8, 12, "", "N", 0, "разовая",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(addThroughDialog([&](TfmExPlan& f) {
            chooseReader(f, c.reader);
            (f.*c.action)->setChecked(true);
            firstRun(f, due);
            f.chbRepeat->setChecked(c.period != P::Once && c.period != P::PeriodNotTicked);
            // Day has no line of its own: it is the period left when neither the week nor the
            // hours-and-minutes button is chosen, and the daily row's 1440 depends on that.
            f.rbWeek->setChecked(c.period == P::Week);
            f.rbHM->setChecked(c.period == P::Hours || c.period == P::Minutes || c.period == P::PeriodNotTicked);
            f.edSCol->setValue(c.every);
            // With this button off, the number counts as hours. So 8 is stored as 480, while 3
            // with the button on is stored as 3.
            f.rbMinute->setChecked(c.period == P::Minutes);
        }));
        // The row just saved has the highest id, and the table keeps the rows of the earlier
        // cases, so the maximum picks the right one.
        const int id = value("select max(command_id) from control_plan").toInt();
        const QString where = QString("control_plan where command_id=%1").arg(id);
        EXPECT_EQ(value("select command_code from " + where).toInt(), c.code);
        EXPECT_EQ(value("select command_data from " + where).toString(), QString(c.data));
        EXPECT_EQ(value("select repeat_flag from " + where).toString(), QString(c.flag));
        EXPECT_DOUBLE_EQ(value("select delta_time from " + where).toDouble(), c.delta);
        EXPECT_EQ(value("select time_exec from " + where).toDateTime(), due);
        EXPECT_EQ(value("select flag from " + where).toString(), "Y");
        EXPECT_EQ(value("select oper_id from " + where).toInt(), 1);
        // The journal read its list again and shows the row.
        ASSERT_EQ(listed().value(0), id);
        // In the journal's data set this field is display text, not the stored number: 0 reads as
        // a single run, 1440 and 10080 as daily and weekly, and other periods as minutes, for
        // example "480 мин".
        EXPECT_EQ(fmPlan->quCom->value(0, "delta_time").toString(), QString(c.shownPeriod));
        if (*c.shownName) {
            EXPECT_EQ(fmPlan->quCom->value(0, "command_name").toString(), QString(c.shownName));
        }
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

// Covers the two ways a controller's kind decides the outcome: the kind may need another command
// for the same action, or may be unable to do the action at all.
TEST_F(PlanJournal, ADoorControllerGetsItsOwnCommandsAndImpossibleActionsAreRefused)
{
    open();
    const QDateTime due(QDate(2026, 3, 1), QTime(8, 30, 0));
    // A one-door controller opens its lock with its own command.
    ASSERT_TRUE(addThroughDialog([&](TfmExPlan& f) {
        chooseReader(f, 100);
        f.rbOpen->setChecked(true);
        firstRun(f, due);
    }));
    EXPECT_EQ(value("select command_code from control_plan where ctrl_id=10").toInt(), cmdOpenLockEx);

    // What a controller's kind cannot do is neither offered nor queued, and
    // the operator is told; the dialog stays open with his choice.
    const struct {
        int reader;
        QRadioButton* TfmExPlan::*action;
    } refused[] = {{80, &TfmExPlan::rbOhr}, {80, &TfmExPlan::rbUnOhr}, {90, &TfmExPlan::rbOpen},
                   {90, &TfmExPlan::rbFree}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.reader);
        messages.clear();
        // Both flags start at the value that would fail the checks below, so a dialog that never
        // ran cannot pass for one that refused.
        bool stayedOpen = false;
        bool offered = true;
        EXPECT_FALSE(addThroughDialog(
            [&](TfmExPlan& f) {
                chooseReader(f, c.reader);
                // Read before the button is set. A disabled button can still be checked from code,
                // so the save that follows meets an impossible choice and has to refuse it by
                // itself, not merely rely on the greyed button.
                offered = (f.*c.action)->isEnabled();
                (f.*c.action)->setChecked(true);
                firstRun(f, due);
            },
            &stayedOpen));
        EXPECT_FALSE(offered);
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.first().contains("не выполняет это действие")) << messages.first().toStdString();
    }

    // No first run, no command.
    messages.clear();
    // Only the reader is chosen, and the action stays as the dialog presets it, so the missing
    // date is what stops the save.
    EXPECT_FALSE(addThroughDialog([&](TfmExPlan& f) { chooseReader(f, 70); }));
    EXPECT_EQ(messages, QStringList{"Укажите дату и время первого выполнения."});
}

// The security controller 9 has loops 1 and 3 in use and loop 5 unused; the
// security controller 11 has no loop in use.
TEST_F(PlanJournal, ASecurityControllerIsArmedAndDisarmedLoopByLoop)
{
    // A loop counts as used when its shl_type is not 0, so 1 and 4 qualify on controller 9.
    // Controller 11 does have a loop row, but with type 0, which must be treated like having none.
    exec({"insert into devices (dev_id, ctrl_id, dev_code_number, shl_type) values (91, 9, 1, 1)",
          "insert into devices (dev_id, ctrl_id, dev_code_number, shl_type) values (93, 9, 3, 4)",
          "insert into devices (dev_id, ctrl_id, dev_code_number, shl_type) values (95, 9, 5, 0)",
          "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (11, 2, 2, "
          "'Охрана 11', 2)",
          "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (110, 11, 'Пост 2', 0)",
          "insert into devices (dev_id, ctrl_id, dev_code_number, shl_type) values (111, 11, 1, 0)"});
    open();
    const QDateTime due(QDate(2026, 3, 1), QTime(8, 30, 0));
    const struct {
        const char* name;
        QRadioButton* TfmExPlan::*action;
        // One save queues one row per used loop, in the order of the loop numbers. Loop 3 gives
        // "214 3 03" when arming: the number goes into the reader column and again, as two digits,
        // into the data. Loop 5 gives no row.
        QStringList rows; // code, reader number and data of each row, in the order queued
    } cases[] = {
        {"arm", &TfmExPlan::rbOhr, {"214 1 01", "214 3 03"}},
        {"disarm", &TfmExPlan::rbUnOhr, {"215 1 01", "215 3 03"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The query below reads the whole table, so the rows of the case before must be gone.
        exec("delete from control_plan");
        ASSERT_TRUE(addThroughDialog([&](TfmExPlan& f) {
            chooseReader(f, 90);
            (f.*c.action)->setChecked(true);
            firstRun(f, due);
        }));
        QStringList rows;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        // Ids grow as the rows are queued, so sorting by them shows the order in which the save
        // wrote the loops.
        q.setSql("select command_code, reader_code_number, command_data, ctrl_id, time_exec from control_plan "
                 "order by command_id");
        for (q.open(); !q.eof(); q.next()) {
            rows << QString("%1 %2 %3").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toString());
            EXPECT_EQ(q.value(3).toInt(), 9);
            EXPECT_EQ(q.value(4).toDateTime(), due);
        }
        EXPECT_EQ(rows, c.rows);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();

    // Nothing to arm: the operator is told, and the dialog stays open.
    exec("delete from control_plan");
    bool stayedOpen = false;
    EXPECT_FALSE(addThroughDialog(
        [&](TfmExPlan& f) {
            chooseReader(f, 110);
            f.rbOhr->setChecked(true);
            firstRun(f, due);
        },
        &stayedOpen));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(messages, QStringList{"У контроллера \"Охрана 11\" нет используемых шлейфов: команда не добавлена."});
    // The refusal must not leave the shared write transaction open, or the next write would start
    // inside an unfinished one.
    EXPECT_FALSE(dm->trWrite.isActive());
}

TEST_F(PlanJournal, TheDialogOffersAndQueuesOnlyReadersInTheOperatorsScope)
{
    // The last number of each triple is a controller: at level R, "1, 1, 8" and "1, 1, 10" bring
    // the readers of controllers 8 and 10. The narrower profiles differ so that each level has its
    // own expected list.
    exec(Profile(2, "A", "C", {}, {"2, 2, 0"}));
    exec(Profile(3, "A", "R", {}, {"1, 1, 8", "1, 1, 10"}));
    exec(Profile(4, "A", "B", {}, {"1, 0, 0"}));
    const struct {
        const char* level;
        int prof;
        // The order matters as well: readers follow their controllers' names alphabetically, so
        // controller 10, "Дверь 10", comes before 9, "Охрана 9", and 8, "Склад 8". An unknown
        // level such as X brings no readers at all.
        QList<int> readers;
    } cases[] = {{"A", 1, {70, 71, 100, 90, 80}},
                 {"C", 2, {90}},
                 {"R", 3, {100, 80}},
                 {"B", 4, {70, 71, 100, 80}},
                 {"X", 1, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        login(1, c.prof, "A", c.level);
        // The list is read while the dialog is constructed, so the login must come first; the
        // dialog is never shown.
        TfmExPlan dialog;
        QList<int> shown;
        for (int r = 0; r < dialog.quReaders->rowCount(); ++r)
            shown << dialog.quReaders->value(r, "reader_id").toInt();
        EXPECT_EQ(shown, c.readers);
    }

    // A profile narrowed while the dialog is open: the save is refused.
    login(1, 4, "A", "B");
    open();
    // The reader is picked while it is still in scope. The fill function then narrows the level to
    // R, for which profile 4 names no controller, before the save button is clicked. The save must
    // check the scope again instead of trusting the list it offered.
    EXPECT_FALSE(addThroughDialog([&](TfmExPlan& f) {
        chooseReader(f, 70);
        firstRun(f, QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0)));
        exec("update oper_profiles set level_reader='R' where prof_id=4");
        login(1, 4, "A", "R");
    }));
    EXPECT_EQ(count("control_plan"), 0);
    EXPECT_EQ(messages, QStringList{"Считыватель \"Вход\" вне вашей зоны доступа: команда не добавлена."});
}

// Each case starts from a newly opened journal, changes a few filters, refreshes and compares the
// ids. The five rows differ in operator, host, code, data, repetition and creation date, so each
// filter has something to keep and something to drop.
TEST_F(PlanJournal, FiltersSelectTheRowsTheOperatorAskedFor)
{
    const QString past = "2026-03-10 12:00:00";
    // Taken from the clock, as row 5 must still be in the future whenever the test runs.
    const QString future = QDateTime::currentDateTime().addDays(1).toString("yyyy-MM-dd hh:mm:ss");
    row(1, 7, 12, "X", "N", 0, past, 1, "host-a", "", "2026-03-01 10:00:00");
    row(2, 7, 23, "Y", "Y", 1440, past, 1, "host-a", "01", "2026-03-05 10:00:00");
    row(3, 8, 12, "F", "N", 0, past, 2, "host-a", "00", "2026-03-06 10:00:00");
    row(4, 9, 24, "Y", "Y", 480, past, 2, "host-b", "01", "2026-03-07 10:00:00");
    // Created in the last second of 8 March, so it is kept only if the closing date of the period
    // covers its whole day. Its data "5%" serves the case about the percent sign.
    row(5, 7, 13, "Y", "N", 0, future, 1, "host-a", "5%", "2026-03-08 23:59:59");
    open();
    EXPECT_EQ(listed(), (QList<int>{4, 3, 2, 1})) << "a row due tomorrow is not listed yet";
    EXPECT_EQ(fmPlan->laCount->text(), "Всего: 4");

    // Sets every node, ticked or not, so nothing ticked beforehand can widen the filter.
    const auto tickOper = [](TfmPlan& f, int operId) {
        for (QTreeWidgetItem* n : f.tvOper->nodes())
            n->setCheckState(0, TCheckTree::nodeId(n) == operId ? Qt::Checked : Qt::Unchecked);
    };
    const auto tickCode = [](TfmPlan& f, int code) {
        for (QTreeWidgetItem* n : f.tvCommands->nodes())
            n->setCheckState(0, TCheckTree::nodeId(n) == code ? Qt::Checked : Qt::Unchecked);
    };
    const struct {
        const char* name;
        std::function<void(TfmPlan&)> set;
        QList<int> ids;
    } cases[] = {
        {"future periods too", [](TfmPlan& f) { f.chbFuture->setChecked(true); }, {5, 4, 3, 2, 1}},
        {"the newest two", [](TfmPlan& f) { f.edWork->setValue(2); }, {4, 3}},
        {"the period of creation, ends included",
         [](TfmPlan& f) {
             // The limit to the newest rows is switched off so that the creation dates decide. Row
             // 1, made on 1 March, falls outside 5 to 8 March, and the other four stay.
             f.chbLimit->setChecked(false);
             f.chbFuture->setChecked(true);
             f.bDate->setDate(QDate(2026, 3, 5));
             f.eDate->setDate(QDate(2026, 3, 8));
         },
         {5, 4, 3, 2}},
        {"periodic only", [](TfmPlan& f) { f.chbEx->setChecked(true); }, {4, 2}},
        {"host", [](TfmPlan& f) { f.cbHost->setCurrentIndex(f.cbHost->findText("host-b")); }, {4}},
        {"operator", [&](TfmPlan& f) { tickOper(f, 2); }, {4, 3}},
        {"command", [&](TfmPlan& f) { tickCode(f, 23); }, {2}},
        {"data", [](TfmPlan& f) { f.edData->setText("01"); }, {4, 2}},
        {"a per cent sign is a character, not a wild card",
         [](TfmPlan& f) {
             // Row 5 is due tomorrow, so without this the list would be empty whatever the data
             // filter did. Read as a pattern, "5%" could also match other data beginning with 5.
             f.chbFuture->setChecked(true);
             f.edData->setText("5%");
         },
         {5}},
        {"a quote is a character too", [](TfmPlan& f) { f.edData->setText("0' or ''='"); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window brings the default filters back; otherwise the settings of one case would
        // carry over into the next.
        delete fmPlan;
        open();
        c.set(*fmPlan);
        fmPlan->bbRefreshClick();
        EXPECT_EQ(listed(), c.ids);
        EXPECT_EQ(fmPlan->laCount->text(), "Всего: " + QString::number(c.ids.size()));
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

// Profile 2 serves two levels with the same entry. At level B it reaches all of building 1, rows 1
// and 2, while at level R it reaches controller 8 alone, row 2. The level of the login, not the
// entry by itself, decides how wide the scope is.
TEST_F(PlanJournal, ScopeLimitsTheRowsByTheOperatorsHardware)
{
    row(1, 7, 12, "X");
    row(2, 8, 12, "X");
    row(3, 9, 24, "X", "N", 0, "2026-03-10 12:00:00", 1, "host-b");
    exec(Profile(2, "A", "R", {}, {"1, 1, 8"}));
    exec(Profile(3, "A", "C", {}, {"2, 2, 9"}));
    const struct {
        const char* level;
        int prof;
        QList<int> ids;
    } cases[] = {{"A", 1, {3, 2, 1}}, {"B", 2, {2, 1}}, {"C", 3, {3}}, {"R", 2, {2}}, {"X", 1, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        login(1, c.prof, "A", c.level);
        delete fmPlan;
        open();
        EXPECT_EQ(listed(), c.ids);
    }
}

TEST_F(PlanJournal, CancellingAsksAndTakesOnlyWaitingOrPeriodicRows)
{
    row(1, 7, 12, "Y");
    row(2, 7, 23, "X", "Y", 1440); // periodic, last run done
    row(3, 7, 12, "X");            // one-off, done
    // Rows 4 and 5 wait just like row 1, so only their command codes, 7 and 604, can make the
    // cancelling fail. Row 5 names controller 0, which does not exist, and must be listed all the
    // same.
    row(4, 7, 7, "Y");
    row(5, 0, 604, "Y");
    open();
    const struct {
        int id;
        bool cancel, repeat;
    } menus[] = {{1, true, false}, {2, true, false}, {3, false, false}};
    for (const auto& m : menus) {
        standOn(m.id);
        // The handler that runs before the menu opens sets both items by the current row, so it is
        // called again after each move.
        fmPlan->PopupMenu1Popup();
        EXPECT_EQ(fmPlan->miCancel->isEnabled(), m.cancel) << m.id;
        EXPECT_EQ(fmPlan->miOneMore->isEnabled(), m.repeat) << m.id;
    }

    for (int rights : {4, 5}) {
        messages.clear();
        standOn(rights);
        fmPlan->miCancel->trigger();
        EXPECT_EQ(messages, QStringList{"Нельзя отменить запись прав!"}) << rights;
        EXPECT_EQ(count(QString("control_plan where command_id=%1").arg(rights)), 1) << rights;
    }

    // Answered No, nothing goes.
    messages.clear();
    answerYes = false;
    standOn(1);
    fmPlan->miCancel->trigger();
    // The questions are not cleared after the loop above, so a count of one also shows that the
    // refused rows 4 and 5 were turned down without asking.
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(count("control_plan where command_id=1"), 1);

    answerYes = true;
    // Cancelling deletes the row. Row 2 goes too although its last run is done, because a periodic
    // command would otherwise run again.
    for (int id : {1, 2}) {
        standOn(id);
        fmPlan->miCancel->trigger();
        EXPECT_EQ(count(QString("control_plan where command_id=%1").arg(id)), 0) << id;
    }
    EXPECT_FALSE(listed().contains(1));

    // A one-off row that has run cannot be cancelled, by menu or key, nor
    // by the handler reached some other way.
    messages.clear();
    standOn(3);
    fmPlan->miCancel->trigger();
    QApplication::setActiveWindow(fmPlan);
    standOn(3); // the activation re-read the list
    fmPlan->RzDBGrid1->setFocus();
    QTest::keyClick(fmPlan->RzDBGrid1, Qt::Key_Delete);
    EXPECT_EQ(count("control_plan where command_id=3"), 1);
    // Calls the handler past the disabled menu item. Of the three attempts, menu, key and this
    // call, exactly one may produce a message.
    fmPlan->miCancelClick();
    EXPECT_EQ(count("control_plan where command_id=3"), 1);
    EXPECT_EQ(messages, QStringList{"Отменить можно только ожидающую или периодическую команду."});

    // The stand-in finished a one-off row the list still shows waiting.
    row(6, 7, 12, "Y");
    fmPlan->bbRefreshClick();
    standOn(6);
    // Changed behind the window's back, after the refresh, so the list still shows row 6 as
    // waiting. The cancel must look at the stored row and leave it alone.
    exec("update control_plan set flag='X', response_data='0' where command_id=6");
    messages.clear();
    fmPlan->miCancel->trigger();
    EXPECT_EQ(count("control_plan where command_id=6"), 1);
    EXPECT_EQ(messages.last(), "Команда уже выполнена: отменить ее нельзя.");
}

TEST_F(PlanJournal, RepeatingAFailedRowKeepsItsIdAndTime)
{
    row(1, 7, 12, "F", "N", 0, "2026-03-10 12:00:00");
    exec("update control_plan set response_data='1', response_time='2026-03-10 12:00:01', response_time_ms=5000 "
         "where command_id=1");
    row(2, 7, 12, "X");
    open();
    standOn(1);
    fmPlan->PopupMenu1Popup();
    EXPECT_TRUE(fmPlan->miOneMore->isEnabled());
    EXPECT_FALSE(fmPlan->miCancel->isEnabled());
    fmPlan->miOneMore->trigger();
    // The failed row is put back to waiting in place: the answer and both of its times are
    // emptied, while the time of execution stays as it was. The count of 2 below shows that no
    // copy was added.
    EXPECT_EQ(count("control_plan where command_id=1 and flag='Y' and response_data is null and response_time is "
                    "null and response_time_ms is null and time_exec='2026-03-10 12:00:00'"),
              1);
    EXPECT_EQ(count("control_plan"), 2);
    standOn(1);
    EXPECT_EQ(fmPlan->quCom->field("flag").toString(), "ожидание");

    standOn(2);
    // Row 2 has succeeded, so the item has no effect on it and, as the last check shows, gives no
    // message either.
    fmPlan->miOneMore->trigger();
    EXPECT_EQ(count("control_plan where command_id=2 and flag='X'"), 1) << "only a failed row is repeated";
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

TEST_F(PlanJournal, RightsAreCheckedByButtonKeyAndMenu)
{
    row(1, 7, 12, "Y");
    row(2, 7, 13, "F");
    // Withdrawn before the journal opens, because the buttons and menu items are hidden by the
    // rights found then.
    revoke("flag_insert='N', flag_delete='N', flag_exec='N'");
    open();
    QApplication::processEvents();
    EXPECT_FALSE(fmPlan->bbAdd->isVisible());
    EXPECT_FALSE(fmPlan->miCancel->isVisible());
    EXPECT_FALSE(fmPlan->miOneMore->isVisible());

    bool dialogShown = false;
    // Records that a dialog was asked for at all; the refusal has to come before that.
    SetModalRunner([&](QDialog*) {
        dialogShown = true;
        return int(QDialog::Rejected);
    });
    fmPlan->formActions->action("bbAdd")->trigger();
    standOn(1);
    QApplication::setActiveWindow(fmPlan);
    standOn(1); // the activation re-read the list
    fmPlan->RzDBGrid1->setFocus();
    QTest::keyClick(fmPlan->RzDBGrid1, Qt::Key_Delete);
    fmPlan->miCancel->trigger();
    standOn(2);
    fmPlan->miOneMore->trigger();
    EXPECT_FALSE(dialogShown);
    // One refusal for each attempt: the add action, the Delete key, the cancel item and the repeat
    // item. Hiding the controls is not enough, since the actions can still be triggered.
    EXPECT_EQ(messages, QStringList(4, Refusal));
    EXPECT_EQ(count("control_plan where command_id=1 and flag='Y'"), 1);
    EXPECT_EQ(count("control_plan where command_id=2 and flag='F'"), 1);

    // The dialog's own button asks again: a right withdrawn while it is open.
    exec("update oper_func set flag_insert='Y' where prof_id=1 and func_id=(select func_id from skud_func where "
         "form_name='fmPlan')");
    messages.clear();
    EXPECT_FALSE(addThroughDialog([&](TfmExPlan& f) {
        chooseReader(f, 70);
        firstRun(f, QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0)));
        // Runs inside the fill function, after the journal let the dialog open and before its save
        // button is clicked, so the single refusal expected below is the dialog's own.
        revoke("flag_insert='N'");
    }));
    EXPECT_EQ(messages, QStringList{Refusal});
}

TEST_F(PlanJournal, ColumnMenuNamesTheColumnsAndLeavesThePeriod)
{
    open();
    QStringList items;
    for (QAction* a : fmPlan->pmColumns->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{"Контроллер", "Команда", "Время выдачи", "Время выполнения", "Статус", "Ответ",
                                  "Ответ, мс", "Оператор", "Хост"}));
    // This local hides the fixture's exec helper for the rest of the test, so no SQL can be run
    // through that name below.
    QAction* exec = nullptr;
    // Menu items are named "mi" followed by the field, which ties an item to its column without
    // going by the caption.
    for (QAction* a : fmPlan->pmColumns->actions())
        if (a->objectName() == "mitime_exec")
            exec = a;
    ASSERT_TRUE(exec);
    exec->trigger();
    EXPECT_FALSE(fmPlan->RzDBGrid1->column(fmPlan->RzDBGrid1->findField("time_exec")).visible);
}

// The journal fits its columns to the widest text it has shown since it
// opened: no title counts, and no later list narrows a column.
TEST_F(PlanJournal, FittingRemembersTheWidestTextSinceTheJournalOpened)
{
    const QString wide = "Контроллер главного входа на территорию";
    exec("update controllers set ctrl_name='" + wide + "' where ctrl_id=7");
    row(1, 7, 1, "Y");
    TfmPlan& w = open();
    DataGrid* grid = w.RzDBGrid1;
    // Widths are gathered while cells are drawn, so before the first drawing every column reports
    // 0 and the captions add nothing.
    for (int c = 0; c < grid->columnCount(); ++c)
        EXPECT_EQ(grid->fitWidth(c), 0) << grid->column(c).caption.toStdString();

    const int ctrl = grid->findField("ctrl_name");
    // Made wide enough for the controller column to be drawn; a cell that is not drawn would not
    // be measured.
    grid->resize(1200, 300);
    grid->grab(); // draws every cell
    // The fit is the text's width plus 4, and the button below adds 5 more. A text 250 pixels wide
    // gives a fit of 254 and a column of 259.
    const int widest = QFontMetrics(grid->font()).horizontalAdvance(wide) + 4;
    EXPECT_EQ(grid->fitWidth(ctrl), widest);

    exec("update controllers set ctrl_name='К' where ctrl_id=7");
    QTest::mouseClick(w.bbRefresh, Qt::LeftButton);
    ASSERT_EQ(w.quCom->value(0, "ctrl_name").toString(), "К");
    grid->grab();
    EXPECT_EQ(grid->fitWidth(ctrl), widest) << "a later list keeps what the first one showed";
    QTest::mouseClick(w.BtnSetTabs, Qt::LeftButton);
    EXPECT_EQ(grid->column(ctrl).width, widest + 5);
}

TEST_F(PlanJournal, MainMenuOpensTheJournalAndClosingForgetsIt)
{
    registerMonitoringWindows();
    ASSERT_TRUE(ShowRegisteredWindow(WellKnownForms::Plan));
    ASSERT_TRUE(fmPlan);
    EXPECT_EQ(WindowInstance(WellKnownForms::Plan), fmPlan);
    fmPlan->bbCloseClick();
    // Closing only schedules the deletion. Plain event processing may leave such a request waiting
    // outside a running event loop, so the second call delivers it explicitly; only then is fmPlan
    // null.
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fmPlan, nullptr);
}

// A periodic command added in the dialog runs when due and, with the
// stand-in as a separate process, again after its period; the journal shows
// it waiting for its next run. The period is shortened to 1.2 seconds after
// the save, which the stand-in accepts, so that the test does not wait for
// whole minutes.
TEST_F(PlanJournal, APeriodicCommandRunsAgainAfterItsPeriod)
{
    if (!QFile::exists(DEVPOLL_PROGRAM))
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    exec({"update controllers set addr=ctrl_id, mode_id=1", "update clients set com_number=1, com_on='Y'"});
    open();
    ASSERT_TRUE(addThroughDialog([&](TfmExPlan& f) {
        chooseReader(f, 70);
        f.rbOpen->setChecked(true);
        firstRun(f, QDateTime::currentDateTime().addSecs(-5));
        f.chbRepeat->setChecked(true);
        f.rbHM->setChecked(true);
        f.edSCol->setValue(1);
        f.rbMinute->setChecked(true);
    }));
    const int id = value("select max(command_id) from control_plan").toInt();
    EXPECT_EQ(value(QString("select delta_time from control_plan where command_id=%1").arg(id)).toDouble(), 1.0);
    exec(QString("update control_plan set delta_time=0.02 where command_id=%1").arg(id));

    // Stays invalid while the row has no answer. Each run writes a new response time, so a later
    // value than the first one proves a second run.
    const auto answeredAt = [&] {
        return value(QString("select response_time from control_plan where command_id=%1").arg(id)).toDateTime();
    };
    QProcess devpoll;
    devpoll.start(DEVPOLL_PROGRAM, QStringList{"--db", file.path(), "--host", "host-a", "--poll-ms", "200"});
    ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
    const bool first = waitForStandIn([&] { return answeredAt().isValid(); });
    const QDateTime firstRunAt = answeredAt();
    // Without a first run there is no second to wait for, so a failure does not cost another full
    // wait.
    const bool again = first && waitForStandIn([&] { return answeredAt() > firstRunAt; });
    // Stopped before the assertions, so a failed one leaves no process behind, and the row no
    // longer changes while the journal is read.
    StopProcess(devpoll);
    ASSERT_TRUE(first) << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
    ASSERT_TRUE(again) << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();

    // After a run the next one may lie ahead of the clock, and the journal hides such rows unless
    // this box is ticked.
    fmPlan->chbFuture->setChecked(true);
    fmPlan->bbRefreshClick();
    standOn(id);
    EXPECT_EQ(fmPlan->quCom->field("flag").toString(), "ожидание");
    EXPECT_EQ(fmPlan->quCom->field("response_data").toString(), "0");
    EXPECT_GT(fmPlan->quCom->field("time_exec").toDateTime(), firstRunAt);
    EXPECT_GE(count("event_log where ctrl_id=7 and event_code=36"), 2);
}

} // namespace
