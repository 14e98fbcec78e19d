// Shift schedules: the list, its editor and the writing of schedules into the
// controllers, driven as an operator drives them against a real database.
#include "ModalRunner.h"
#include "SecondWorkstation.h"
#include "ServerWakeups.h"
#include "SessionFixture.h"
#include "Wait.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "attendance.h"
#include "ed_workmask.h"
#include "activation.h"
#include "formactions.h"
#include "gridlayout.h"
#include "session.h"
#include "registry.h"
#include "workdays.h"
#include "workmask.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

namespace {

// Shifts: 0 day off, 1 "Дневная смена" 9:00-18:00 (shipped), 5 "Ночная"
// 22:00-06:00, 6 "Утренняя" 05:00-13:00. Schedules: 1 "40-часовая неделя"
// (shipped, days 1 1 1 1 1 0 0), 2 "Сутки" (1, 5). Controllers 7 (kind 0),
// 8 (kind 1) and 9 (kind 2).
struct WorkMask : SessionFixture {
    // Schedule 2 gets its id by hand and no generator is set: a new schedule is expected to take
    // the smallest free number instead.
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec(HardwareAndPeople());
        exec({"insert into workdays (day_id, name, begin_work, end_work, dinner) values (5, 'Ночная', '22:00:00', "
              "'06:00:00', '00:30:00')",
              "insert into workdays (day_id, name, begin_work, end_work, dinner) values (6, 'Утренняя', '05:00:00', "
              "'13:00:00', '00:30:00')",
              "insert into workmask (exec_id, mask_count, name, notes, dopusk) values (2, 2, 'Сутки', 'Охрана', "
              "'00:10:00')",
              "insert into wm_days (exec_id, day_num, day_id) values (2, 1, 1)",
              "insert into wm_days (exec_id, day_num, day_id) values (2, 2, 5)"});
    }

    // Opening the shift list from the schedule window leaves two windows behind, and the menu test
    // fills the window registry; all of it is undone before the base fixture goes.
    void TearDown() override
    {
        SetModalRunner(nullptr);
        delete fmWorkDays;
        delete fmWorkMask;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    TfmWorkMask& open()
    {
        ShowWorkMaskForm();
        fmWorkMask->FormActivate();
        return *fmWorkMask;
    }

    // qobject_cast yields null for any other dialog, which then just returns 0. Expectations
    // inside fill are therefore silent if the editor does not open, so the tests also check
    // messages or tables afterwards.
    void onEditor(const std::function<void(TfrmEdWorkMask&)>& fill)
    {
        SetModalRunner([fill](QDialog* d) {
            if (auto* f = qobject_cast<TfrmEdWorkMask*>(d))
                fill(*f);
            return 0;
        });
    }

    // Moving the schedule list also moves quDays to that schedule's days. A missing id fails the
    // test but does not stop it, as the assertion returns from this helper alone.
    void standOn(int execId) { ASSERT_TRUE(fmWorkMask->quExec->locate("exec_id", execId)); }

    // Day i goes to selector i; selectors beyond the list keep what they had, which the
    // missing-input test uses to leave days unset.
    static void choose(TfrmEdWorkMask& f, const QList<int>& days)
    {
        for (int i = 0; i < days.size(); ++i)
            ASSERT_TRUE(f.DayCombos[i]->selectValue(QString::number(days[i])));
    }

    // Reads in a transaction of its own, so a change counts only once it has been committed; work
    // that was rolled back or is still open does not show.
    QList<int> days(int execId)
    {
        QList<int> ids;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select day_id from wm_days where exec_id=" + QString::number(execId) + " order by day_num");
        for (q.open(); !q.eof(); q.next())
            ids << q.value(0).toInt();
        return ids;
    }

    // The waiting schedule commands as "ctrl: data", ordered.
    QStringList commands()
    {
        // The fixed order in the query makes the result comparable as a list, whatever order the
        // commands were queued in.
        QStringList rows;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select ctrl_id, command_data from control_commands where command_code=21 and flag='Y' "
                 "order by ctrl_id, command_data");
        for (q.open(); !q.eof(); q.next())
            rows << q.value(0).toString() + ": " + q.value(1).toString();
        return rows;
    }

    // What the database itself queues for these (controller, schedule)
    // pairs, found by running pr_write_exec on a clean queue and undoing it.
    QStringList queuedByProcedure(const QList<std::pair<int, int>>& pairs)
    {
        // Everything happens in one transaction: empty the queue, run the procedure, read its
        // rows, roll back. The read sees the uncommitted rows because it shares the transaction,
        // and the real queue is left as it was.
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedWrite);
        // Without this, commands already waiting from the tested action would be mixed into the
        // expected ones.
        dbkit::execSql(dm->IBDB, tr, "delete from control_commands");
        for (auto [ctrl, exec] : pairs)
            dbkit::execSql(dm->IBDB, tr,
                           QString("execute procedure pr_write_exec (%1, %2)").arg(ctrl).arg(exec));
        QStringList rows;
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select ctrl_id, command_data from control_commands where command_code=21 and flag='Y' "
                 "order by ctrl_id, command_data");
        for (q.open(); !q.eof(); q.next())
            rows << q.value(0).toString() + ": " + q.value(1).toString();
        q.close();
        tr.rollback();
        return rows;
    }

    void revoke(const QString& flags)
    {
        exec("update oper_func set " + flags +
             " where prof_id=1 and func_id=(select func_id from skud_func where form_name='fmWorkMask')");
    }
};

// Both lists bring their saved grid layouts back on every activation: a
// width changed since the last save lasts until the window is left.
TEST_F(WorkMask, EveryActivationRestoresTheSavedLayouts)
{
    RestoreGrids = true;
    // The grids come from a function because the window pointers are of use only after open has
    // run; taken while the table is built, they would be read too early.
    const struct {
        const char* name;
        std::function<QWidget*()> open;
        std::function<QList<std::pair<DataGrid*, QString>>()> grids;
    } cases[] = {
        {"schedules", [this] { return &open(); },
         [] { return QList<std::pair<DataGrid*, QString>>{{fmWorkMask->RzDBGrid1, "gr_wmask"},
                                                          {fmWorkMask->dbgrid1, "gr_wdays"}}; }},
        {"shifts",
         [] {
             ShowWorkDaysForm();
             return static_cast<QWidget*>(fmWorkDays);
         },
         [] { return QList<std::pair<DataGrid*, QString>>{{fmWorkDays->RzDBGrid1, "gr_wddays"}}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* w = c.open();
        for (const auto& [grid, section] : c.grids()) {
            // 123 is saved and 45 is not, so a width of 123 after activation can come only from
            // the stored layout.
            grid->setColumnWidth(1, 123);
            SaveGridLayout(grid, section);
            grid->setColumnWidth(1, 45);
        }
        ActivateForm(w);
        for (const auto& [grid, section] : c.grids())
            EXPECT_EQ(grid->column(1).width, 123) << section.toStdString();
    }
}

TEST_F(WorkMask, ListShowsSchedulesWithTheDaysOfTheCurrentOne)
{
    open();
    EXPECT_EQ(fmWorkMask->windowTitle(), "Сменные графики");
    ASSERT_EQ(fmWorkMask->quExec->rowCount(), 2);
    EXPECT_EQ(fmWorkMask->quExec->value(0, "name").toString(), "40-часовая неделя");
    // No row has been chosen yet: the list opens on its first schedule, the shipped one, which has
    // seven days.
    EXPECT_EQ(fmWorkMask->quDays->rowCount(), 7);
    standOn(2);
    ASSERT_EQ(fmWorkMask->quDays->rowCount(), 2);
    EXPECT_EQ(fmWorkMask->quDays->value(1, "name").toString(), "Ночная");
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Просмотр справочника сменных графиков'"), 1);
}

TEST_F(WorkMask, NewScheduleTakesTheSmallestFreeNumberAndGoesToEveryControllerButTheUniversal)
{
    // With 1, 2 and 4 taken, the gap at 3 comes before 5, so the new schedule must get 3 rather
    // than the number after the highest.
    exec("insert into workmask (exec_id, mask_count, name) values (4, 1, 'Четвертый')");
    open();
    onEditor([](TfrmEdWorkMask& f) {
        EXPECT_EQ(f.windowTitle(), "Новый сменный график");
        EXPECT_TRUE(f.edCount->isEnabled());
        EXPECT_EQ(f.edCount->value(), 7);
        EXPECT_EQ(f.edDopusk->text(), "30");
        // isVisibleTo asks whether the selector would show along with the editor, so it gives an
        // answer even when the dialog itself is not on screen. Index 6 is day 7, the last one
        // shown by default.
        EXPECT_TRUE(f.DayCombos[6]->isVisibleTo(&f));
        EXPECT_FALSE(f.DayCombos[7]->isVisibleTo(&f));
        // Every shift is offered, the day off included.
        EXPECT_EQ(f.DayCombos[0]->count(), 4);
        f.edName->setText("Неделя 'Б'");
        f.edNote->setText("Склад");
        f.edDopusk->setText("90");
        // Set before choosing, so that the three shifts given cover the whole schedule; left at 7,
        // days 4 to 7 would be unset and the save refused.
        f.edCount->setValue(3);
        choose(f, {1, 0, 6});
        // Enter in the note saves, as the button does.
        QTest::keyClick(f.edNote, Qt::Key_Return);
        EXPECT_TRUE(f.Saved);
    });
    ServerWakeups wakeups(file);
    fmWorkMask->bbAdd->click();
    // The editor leaves the commands to the hardware server's own round.
    waitFor([] { return false; }, 1000);
    // The wait above has a condition that never holds and so runs its full time, giving a late
    // wakeup the chance to arrive.
    EXPECT_EQ(wakeups.count, 0);
    EXPECT_EQ(count("workmask where exec_id=3 and name='Неделя ''Б''' and notes='Склад' and mask_count=3 and "
                    "dopusk='01:30:00' and oper_id=1"),
              1);
    EXPECT_EQ(days(3), (QList<int>{1, 0, 6}));
    EXPECT_EQ(fmWorkMask->quExec->field("exec_id").toInt(), 3);
    EXPECT_EQ(commands(), (QStringList{"8: 50 03 03 09 00 12 00 00 00 00 00 05 00 0D 00",
                                       "9: 50 03 03 09 00 12 00 00 00 00 00 05 00 0D 00"}));
    // The literal rows fix the expected data, and this ties them to what the database procedure
    // itself produces.
    EXPECT_EQ(commands(), queuedByProcedure({{8, 3}, {9, 3}}));
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Сохранение сменного графика \"Неделя ''Б''\"'"), 1);
}

TEST_F(WorkMask, NoNumberLeftRefusesTheNewSchedule)
{
    QStringList fill;
    // Fills the numbers 3 to 253; with 1 and 2 already present, all of 1 to 253 are in use. Both
    // %1 marks in the text are replaced by the same id.
    for (int id = 3; id <= 253; ++id)
        fill << QString("insert into workmask (exec_id, mask_count, name) values (%1, 1, 'Г%1')").arg(id);
    exec(fill);
    open();
    onEditor([](TfrmEdWorkMask& f) {
        f.edName->setText("Лишний");
        choose(f, {1, 1, 1, 1, 1, 0, 0});
        f.bbSave->click();
        EXPECT_FALSE(f.Saved);
    });
    fmWorkMask->bbAdd->click();
    EXPECT_EQ(messages, QStringList{"Лимит сменных графиков исчерпан!"});
    EXPECT_EQ(count("workmask where name='Лишний'"), 0);
}

TEST_F(WorkMask, DayCountShowsItsSelectorsUpToFifteen)
{
    TfrmEdWorkMask f;
    // The count is kept within 1 to 15: 20 becomes 15 and 0 becomes 1.
    const struct {
        int set, shown;
    } cases[] = {{1, 1}, {7, 7}, {15, 15}, {20, 15}, {0, 1}};
    for (const auto& c : cases) {
        f.edCount->setValue(c.set);
        EXPECT_EQ(f.edCount->value(), c.shown);
        int visible = 0;
        for (int i = 0; i < MaxMaskDays; ++i)
            visible += f.DayCombos[i]->isVisibleTo(&f) && f.DayLabels[i]->isVisibleTo(&f);
        EXPECT_EQ(visible, c.shown) << c.set;
    }
    EXPECT_EQ(f.DayLabels[14]->text(), "День 15:");
}

// The database's gap check: 0 when every shift leaves six hours of rest
// before the next day's, else the day after which it does not. A night
// shift (22:00-06:00) ends the next morning.
TEST_F(WorkMask, GapCheckOfTheDatabaseCountsNightShiftsIntoTheNextDay)
{
    // The result is the number, from 1, of the day before the short rest. For 6, 5, 1, 1 the night
    // begun on day 2 ends at 6:00 on day 3, three hours before that day's 9:00, so the answer is
    // 2. The last day is not compared with the first of the next round: 1, 5 gives 0, although a
    // night followed by shift 1 is refused in 5, 1.
    const struct {
        QList<int> days;
        int result;
    } cases[] = {
        {{1, 1, 1, 1, 1, 0, 0}, 0}, // the shipped working week
        {{5, 5, 5, 0, 0, 0, 0}, 0}, // nights: 16 hours of rest
        {{5, 1}, 1},                // night, then 9:00: three hours
        {{1, 5}, 0},                // 18:00, then 22:00 the next day
        {{1, 1, 5, 6}, 3},          // night ends 6:00, morning starts 5:00
        {{5, 0, 1}, 0},             // a day off between
        {{6, 5, 1, 1}, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckWorkDays(c.days), c.result) << QString::number(c.days.size()).toStdString();
    }
}

TEST_F(WorkMask, SequenceWithTooShortARestIsRefusedAndNothingSaved)
{
    open();
    onEditor([](TfrmEdWorkMask& f) {
        f.edName->setText("Плохой");
        f.edCount->setValue(4);
        // The same days give 3 in the gap check above, which the message turns into "between
        // shifts 3 and 4".
        choose(f, {1, 1, 5, 6});
        f.bbSave->click();
        EXPECT_FALSE(f.Saved);
    });
    fmWorkMask->bbAdd->click();
    EXPECT_EQ(messages, QStringList{"Вводимая последовательность смен недопустима: между сменами 3 и 4 обнаружен "
                                    "промежуток менее 6 часов."});
    EXPECT_EQ(count("workmask"), 2);
    EXPECT_TRUE(commands().isEmpty());
}

TEST_F(WorkMask, EditorRefusesMissingInputInOrder)
{
    // One thing is missing or wrong per row; 1440 is the first value past the allowed 1439.
    const struct {
        const char* name;
        const char* dopusk;
        int chosen; // days chosen of the seven shown
        const char* message;
    } cases[] = {
        {"", "30", 7, "Не указано наименование сменного графика."},
        {"Новый", "", 7, "Не указано время допуск."},
        {"Новый", "1440", 7, "Допуск указывается целым числом минут от 0 до 1439."},
        {"Новый", "30", 2, "Не указана рабочая смена N3"},
    };
    open();
    for (const auto& c : cases) {
        messages.clear();
        onEditor([&c](TfrmEdWorkMask& f) {
            f.edName->setText(c.name);
            f.edDopusk->setText(c.dopusk);
            // For the last row mid(0, 2) leaves 1, 1, so selector 3 is the first without a shift
            // and the message names N3.
            choose(f, QList<int>{1, 1, 1, 1, 1, 0, 0}.mid(0, c.chosen));
            f.bbSave->click();
            EXPECT_FALSE(f.Saved);
        });
        fmWorkMask->bbAdd->click();
        EXPECT_EQ(messages, QStringList{c.message});
    }
    EXPECT_EQ(count("workmask"), 2);
}

TEST_F(WorkMask, EditingAScheduleOfEmployeesAsksAndSavesOnlyOnYes)
{
    // Employee 102 holds the schedule twice, from two dates, but the question must count people
    // and not rows: two, not three.
    exec({"insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) values (1, 101, 2, "
          "'2012-03-26', '2020-01-01')",
          "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) values (2, 102, 2, "
          "'2012-03-26', '2020-01-01')",
          "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) values (3, 102, 2, "
          "'2012-03-26', '2021-01-01')"});
    open();
    standOn(2);
    // Serves both runs. Its expectations on the name and on day 2 must hold the second time as
    // well, which shows that the save answered with no changed nothing.
    const auto edit = [](TfrmEdWorkMask& f) {
        EXPECT_EQ(f.windowTitle(), "Редактирование сменного графика");
        EXPECT_FALSE(f.edCount->isEnabled());
        EXPECT_EQ(f.edCount->value(), 2);
        EXPECT_EQ(f.edName->text(), "Сутки");
        EXPECT_EQ(f.edDopusk->text(), "10");
        EXPECT_EQ(f.DayCombos[1]->currentId(), 5);
        f.edName->setText("Сутки 2");
        f.DayCombos[1]->selectValue("0");
        f.bbSave->click();
    };
    answerYes = false;
    onEditor(edit);
    fmWorkMask->bbEdit->click();
    EXPECT_EQ(questions,
              QStringList{"2 пользователей имеют редактируемый сменный график. Продолжить сохранение?"});
    EXPECT_EQ(count("workmask where exec_id=2 and name='Сутки'"), 1);
    EXPECT_EQ(days(2), (QList<int>{1, 5}));
    EXPECT_TRUE(commands().isEmpty());

    answerYes = true;
    // The handler from before is still installed, so the same edit is made again, this time with
    // yes.
    fmWorkMask->bbEdit->click();
    EXPECT_EQ(count("workmask where exec_id=2 and name='Сутки 2' and mask_count=2"), 1);
    EXPECT_EQ(days(2), (QList<int>{1, 0}));
    EXPECT_EQ(commands(), queuedByProcedure({{8, 2}, {9, 2}}));
    EXPECT_EQ(fmWorkMask->quExec->field("name").toString(), "Сутки 2");
}

// A schedule still used anywhere is not deleted, and the refusal says by
// whom or what.
TEST_F(WorkMask, DeleteIsRefusedWhileTheScheduleIsUsed)
{
    // One way of being used per row, the last combining two: employees lead the refusal and the
    // departments follow on a second line.
    const struct {
        QStringList setup;
        QString message;
    } cases[] = {
        {{"insert into user_exec (user_exec_num, user_id, exec_id) values (1, 101, 2)",
          "insert into user_exec (user_exec_num, user_id, exec_id) values (2, 103, 2)"},
         "2 пользователей имеют этот график. Удаление невозможно."},
        {{"update departments set exec_id=2 where dep_id=10"},
         "Сменный график используется в отделах: \"Цех\". Удаление невозможно."},
        {{"update users set exec_id=2 where user_id=104"},
         "Сменный график используется у сотрудников: 1. Удаление невозможно."},
        {{"insert into profiles (profile_id, profile_name) values (3, 'Смена А')",
          "insert into access_profiles (reader_id, profile_id, exec_id) values (80, 3, 2)"},
         "Сменный график используется в профилях доступа: \"Смена А\". Удаление невозможно."},
        {{"insert into tokens (token_id, token_code_number, user_id) values (40, '0000000000000001', 101)",
          "insert into access_rights (reader_id, token_id, exec_id) values (80, 40, 2)"},
         "Сменный график используется в правах доступа жетонов: 1. Удаление невозможно."},
        {{"insert into user_exec (user_exec_num, user_id, exec_id) values (5, 101, 2)",
          "update departments set exec_id=2 where dep_id=11"},
         "1 пользователей имеют этот график. Удаление невозможно.\nГрафик используется также в отделах: "
         "\"Склад\"."},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // The use is added after the window has opened, so the refusal has to rest on the database
        // at the moment of the click and not on what the list read earlier.
        exec(c.setup);
        messages.clear();
        standOn(2);
        fmWorkMask->bbDel->click();
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_TRUE(questions.isEmpty());
        EXPECT_EQ(count("workmask where exec_id=2"), 1);
        EXPECT_EQ(days(2).size(), 2);
        // Clears what the row set up, or the next one would be refused for the wrong reason. The
        // access rights go before the token they refer to.
        exec({"delete from user_exec", "update departments set exec_id=0", "update users set exec_id=0",
              "delete from access_profiles", "delete from access_rights", "delete from tokens where token_id=40"});
    }
}

TEST_F(WorkMask, UnusedScheduleIsDeletedWithItsDaysAndItsNumberServesTheNextOne)
{
    open();
    standOn(2);
    answerYes = false;
    fmWorkMask->bbDel->click();
    EXPECT_EQ(questions, QStringList{"Удалить сменный график \"Сутки\"?"});
    EXPECT_EQ(count("workmask where exec_id=2"), 1);

    answerYes = true;
    fmWorkMask->bbDel->click();
    EXPECT_EQ(count("workmask where exec_id=2"), 0);
    // Days left behind would turn up in the next schedule given number 2.
    EXPECT_EQ(count("wm_days where exec_id=2"), 0);
    EXPECT_EQ(count("oper_log where msg_type=9 and n_msg='Удаление сменного графика \"Сутки\" id=2'"), 1);
    EXPECT_EQ(fmWorkMask->quExec->rowCount(), 1);

    // The freed number comes back without the old days.
    onEditor([](TfrmEdWorkMask& f) {
        f.edName->setText("Новые сутки");
        f.edCount->setValue(1);
        choose(f, {6});
        f.bbSave->click();
    });
    fmWorkMask->bbAdd->click();
    EXPECT_EQ(days(2), QList<int>{6});
}

TEST_F(WorkMask, WriteAllQueuesEverySchedulesForEveryControllerOfKindOneOrMore)
{
    open();
    fmWorkMask->Button1->click();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(commands(), queuedByProcedure({{8, 1}, {8, 2}, {9, 1}, {9, 2}}));
    // Guards against both lists being empty, which the comparison above would accept: two
    // controllers times two schedules make four.
    EXPECT_EQ(commands().size(), 4);
    EXPECT_EQ(count("control_commands where ctrl_id=7"), 0);
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Запись сменных графиков в контроллеры'"), 1);
    EXPECT_FALSE(dm->trWrite.isActive());
}

// A schedule deleted by another workstation after the list was read fails
// in the database: the operator is told which one, nothing of it stays
// queued, and the schedules before and after it still reach the controllers.
TEST_F(WorkMask, AFailedScheduleIsToldAndTheOthersAreStillWritten)
{
    // By name "Вахта" falls between the other two schedules, and it exists in full when the list
    // is read.
    exec({"insert into workmask (exec_id, mask_count, name, notes, dopusk) values (3, 1, 'Вахта', '', '00:10:00')",
          "insert into wm_days (exec_id, day_num, day_id) values (3, 1, 1)"});
    open();
    // Deleted after open, so the list still holds the schedule while the database does not.
    exec({"delete from wm_days where exec_id=3", "delete from workmask where exec_id=3"});
    fmWorkMask->Button1->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Не удается записать сменный график \"Вахта\".")) << messages[0].toStdString();
    // Expected for schedules 1 and 2 alone; a leftover of schedule 3 would add rows.
    EXPECT_EQ(commands(), queuedByProcedure({{8, 1}, {8, 2}, {9, 1}, {9, 2}}));
    EXPECT_FALSE(dm->trWrite.isActive());
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting 'fmWorkMask '"), 1);
    EXPECT_EQ(count("oper_log where n_msg='Запись сменных графиков в контроллеры'"), 1);
}

// Another workstation holds the schedule's row: nothing of the save stays,
// no command is queued, and the editor keeps the input.
TEST_F(WorkMask, FailedSaveChangesNothing)
{
    SecondWorkstation peer(file);
    peer.hold({"update workmask set notes=notes where exec_id=2"});

    open();
    standOn(2);
    onEditor([](TfrmEdWorkMask& f) {
        f.edName->setText("Другое");
        // Day 1 changes as well as the name, so days written before the failure would show up
        // below. The pair 6, 5 passes the rest check, as 13:00 on day 1 is far from 22:00 on day
        // 2, so the save gets as far as the database.
        f.DayCombos[0]->selectValue("6");
        f.bbSave->click();
        EXPECT_FALSE(f.Saved);
        EXPECT_EQ(f.edName->text(), "Другое");
    });
    fmWorkMask->bbEdit->click();
    // Released after the click, as the save has to meet the held row.
    peer.release();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Сменный график не сохранен.")) << messages[0].toStdString();
    EXPECT_EQ(count("workmask where exec_id=2 and name='Сутки'"), 1);
    EXPECT_EQ(days(2), (QList<int>{1, 5}));
    EXPECT_TRUE(commands().isEmpty());
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting 'frmEdWorkMask '"), 1);
    EXPECT_EQ(count("oper_log where n_msg starting 'Сохранение сменного графика'"), 0);
}

TEST_F(WorkMask, RightsAreRefusedByKeyAndButton)
{
    revoke("flag_insert='N', flag_update='N', flag_delete='N'");
    open();
    QApplication::processEvents();
    EXPECT_FALSE(fmWorkMask->formActions->action("bbAdd")->isVisible());
    EXPECT_FALSE(fmWorkMask->formActions->action("bbEdit")->isVisible());
    EXPECT_FALSE(fmWorkMask->formActions->action("bbDel")->isVisible());
    standOn(2);
    SetModalRunner([](QDialog*) -> int {
        ADD_FAILURE() << "no editor may open";
        return 0;
    });
    QApplication::setActiveWindow(fmWorkMask);
    fmWorkMask->RzDBGrid1->setFocus();
    QTest::keyClick(fmWorkMask->RzDBGrid1, Qt::Key_Delete);
    QTest::keyClick(fmWorkMask->RzDBGrid1, Qt::Key_Insert);
    QTest::keyClick(fmWorkMask->RzDBGrid1, Qt::Key_Return);
    // Hiding the buttons does not stop their actions from being triggered, so the handlers must
    // refuse as well.
    fmWorkMask->formActions->action("bbDel")->trigger();
    fmWorkMask->formActions->action("bbAdd")->trigger();
    fmWorkMask->formActions->action("bbEdit")->trigger();
    // Three keys, Enter among them, and three actions make six refusals.
    EXPECT_EQ(messages, QStringList(6, Refusal));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(count("workmask"), 2);
}

TEST_F(WorkMask, MenuOpensTheListAndItsButtonTheShiftList)
{
    // The registry is filled by hand here and emptied again in TearDown.
    registerAttendanceWindows();
    const TWindowEntry* entry = FindWindowByMenu("miWorkMask");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->formName, WellKnownForms::WorkMask);
    entry->show();
    ASSERT_NE(fmWorkMask, nullptr);
    EXPECT_EQ(WindowInstance(WellKnownForms::WorkMask), fmWorkMask);
    fmWorkMask->bbWorkDays->click();
    ASSERT_NE(fmWorkDays, nullptr);
    EXPECT_EQ(WindowInstance(WellKnownForms::WorkDays), fmWorkDays);
}

TEST_F(WorkMask, FieldsRefuseWhatTheirColumnsCannotHold)
{
    TfrmEdWorkMask f;
    EXPECT_EQ(f.edName->maxLength(), 100);
    EXPECT_EQ(f.edNote->maxLength(), 255);
    // The default text goes first, so that the result comes from the typed keys alone.
    f.edDopusk->clear();
    QTest::keyClicks(f.edDopusk, "1a5,");
    EXPECT_EQ(f.edDopusk->text(), "15");
}

} // namespace
