// Work shifts: the list and its editor driven as an operator drives them
// against a real database.
#include "ModalRunner.h"
#include "SecondWorkstation.h"
#include "SessionFixture.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "TimeEdit.h"
#include "ed_workday.h"
#include "formactions.h"
#include "workdays.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Shifts 0 "Выходной" and 1 "Дневная смена" ship; 5 "Ночная" (22:00-06:00)
// is added here, schedule 1 uses shifts 0 and 1, schedule 2 uses 1 and 5.
struct WorkDays : SessionFixture {
    // The generator is set to 20 so that the next shift made in the editor gets id 21, clear of
    // the ids inserted by hand. Shift 6 is put in no schedule, which leaves it free to be deleted.
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec({"insert into workdays (day_id, name, begin_work, end_work, dinner, notes) values (5, 'Ночная', "
              "'22:00:00', '06:00:00', '00:30:00', 'Охрана')",
              "insert into workdays (day_id, name, begin_work, end_work, dinner, notes) values (6, 'Свободная', "
              "'10:00:00', '14:00:00', '00:00:00', '')",
              "insert into workmask (exec_id, mask_count, name, dopusk) values (2, 2, 'Сутки', '00:10:00')",
              "insert into wm_days (exec_id, day_num, day_id) values (2, 1, 1)",
              "insert into wm_days (exec_id, day_num, day_id) values (2, 2, 5)",
              "set generator wday_id_gen to 20"});
    }

    // The runner is cleared first so that a handler from one test cannot answer a dialog in the
    // next, and the window goes before the base fixture takes down what it works on.
    void TearDown() override
    {
        SetModalRunner(nullptr);
        delete fmWorkDays;
        SessionFixture::TearDown();
    }

    TfmWorkDays& open()
    {
        ShowWorkDaysForm();
        fmWorkDays->FormActivate();
        return *fmWorkDays;
    }

    // Installs a handler that gets the dialog in place of an operator. The cast is unchecked, so
    // the next dialog has to be the shift editor. The handler stays installed until another
    // replaces it and holds its own copy of fill, because it runs after this call has returned.
    void onEditor(const std::function<void(TfrmEdWorkDay&)>& fill)
    {
        SetModalRunner([fill](QDialog* d) {
            fill(*static_cast<TfrmEdWorkDay*>(d));
            return 0;
        });
    }

    // The assertion leaves just this helper: on a missing id the test is marked failed, but its
    // next line still runs, on whatever row is current.
    void standOn(int dayId) { ASSERT_TRUE(fmWorkDays->quExec->locate("day_id", dayId)); }

    // The shift window takes its rights from the function of fmWorkMask, so that is the row to
    // change.
    void revoke(const QString& flags)
    {
        exec("update oper_func set " + flags +
             " where prof_id=1 and func_id=(select func_id from skud_func where form_name='fmWorkMask')");
    }
};

TEST_F(WorkDays, ListShowsEveryShiftTheDayOffIncludedAndLogsTheView)
{
    open();
    // Shipped shifts 0 and 1 plus the inserted 5 and 6. By id and by name the order is the same,
    // so row 2 is "Ночная" either way.
    ASSERT_EQ(fmWorkDays->quExec->rowCount(), 4);
    EXPECT_EQ(fmWorkDays->quExec->value(0, "name").toString(), "Выходной");
    EXPECT_EQ(fmWorkDays->quExec->value(2, "name").toString(), "Ночная");
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Просмотр справочника рабочих смен'"), 1);
    EXPECT_EQ(fmWorkDays->windowTitle(), "Рабочие смены");
}

TEST_F(WorkDays, NewShiftIsStoredWithItsBreaksAndTheListStandsOnIt)
{
    open();
    onEditor([](TfrmEdWorkDay& f) {
        EXPECT_EQ(f.windowTitle(), "Редактирование интервала");
        EXPECT_EQ(f.bTime->time(), QTime(0, 0));
        EXPECT_EQ(f.eTime->time(), QTime(23, 59));
        // The quotes in the name show that it reaches both the table and the log unaltered; in the
        // conditions below they are doubled, as SQL requires.
        f.edName->setText("Вечерняя 'В'");
        f.bTime->setText("14:00:00");
        f.eTime->setText("23:00:00");
        // Entered in minutes, stored as a time: 90 becomes 01:30:00.
        f.edDinner->setText("90");
        f.edNote->setText("Цех");
        f.bbSave->click();
        EXPECT_TRUE(f.Saved);
    });
    fmWorkDays->bbAdd->click();
    EXPECT_EQ(count("workdays where day_id=21 and name='Вечерняя ''В''' and notes='Цех' and begin_work='14:00:00' "
                    "and end_work='23:00:00' and dinner='01:30:00' and oper_id=1"),
              1);
    EXPECT_EQ(fmWorkDays->quExec->field("day_id").toInt(), 21);
    EXPECT_EQ(count("oper_log where msg_type=7 and n_msg='Нов. раб смена.: id=21 \"Вечерняя ''В''\"'"), 1);

    // Reopened, the breaks read as minutes again.
    onEditor([](TfrmEdWorkDay& f) {
        EXPECT_EQ(f.edName->text(), "Вечерняя 'В'");
        EXPECT_EQ(f.edDinner->text(), "90");
        EXPECT_EQ(f.bTime->time(), QTime(14, 0));
        // Empty breaks are accepted and count as none, stored as 00:00:00.
        f.edDinner->clear();
        f.bbSave->click();
    });
    fmWorkDays->bbEdit->click();
    EXPECT_EQ(count("workdays where day_id=21 and dinner='00:00:00'"), 1);
    EXPECT_EQ(count("oper_log where msg_type=8 and n_msg='Ред. раб смены.: id=21 \"Вечерняя ''В''\"'"), 1);
}

TEST_F(WorkDays, CancelledEditorWritesNothing)
{
    open();
    onEditor([](TfrmEdWorkDay& f) {
        f.edName->setText("Лишняя");
        f.bbCancel->click();
    });
    fmWorkDays->bbAdd->click();
    EXPECT_EQ(count("workdays"), 4);
}

// The breaks are checked against the shift's length, a shift whose end is
// not after its start running into the next day.
TEST_F(WorkDays, ShiftLengthCountsANightShiftIntoTheNextDay)
{
    // An end that is not after the start belongs to the next day: 22:00 to 6:00 is 360 - 1320 +
    // 1440 = 480 minutes, and 8:00 to 8:00 is a full day of 1440 rather than an empty shift.
    const struct {
        QTime begin, end;
        int minutes;
    } cases[] = {
        {QTime(22, 0), QTime(6, 0), 480},
        {QTime(9, 0), QTime(18, 0), 540},
        {QTime(0, 0), QTime(23, 59), 1439},
        {QTime(8, 0), QTime(8, 0), 1440},
        {QTime(23, 30), QTime(0, 15), 45},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShiftMinutes(c.begin, c.end), c.minutes) << c.begin.toString().toStdString();
}

TEST_F(WorkDays, EditorRefusesWhatIsNoShiftAndKeepsTheInput)
{
    // One field is wrong per row. Breaks of 480 against a shift of 480 minutes mark the limit:
    // they must be strictly shorter.
    const struct {
        const char *begin, *end, *dinner, *message;
    } cases[] = {
        {"", "06:00:00", "", "Не указано время начала смены."},
        {"22:00:00", "6:", "", "Неверно указано время окончания смены (ч:мм:сс)."},
        {"22:00:00", "06:00:00", "480", "Перерывы должны быть короче смены: смена длится 480 мин."},
        {"22:00:00", "06:00:00", "-5", "Перерывы указываются целым числом минут от 0 до 1439."},
    };
    open();
    for (const auto& c : cases) {
        // Messages collect across clicks, so without clearing them the comparison with a single
        // message would fail from the second row on.
        messages.clear();
        onEditor([&c](TfrmEdWorkDay& f) {
            f.edName->setText("Ночь 2");
            f.bTime->setText(c.begin);
            f.eTime->setText(c.end);
            f.edDinner->setText(c.dinner);
            f.bbSave->click();
            EXPECT_FALSE(f.Saved);
            EXPECT_EQ(f.edName->text(), "Ночь 2");
        });
        fmWorkDays->bbAdd->click();
        EXPECT_EQ(messages, QStringList{c.message});
    }
    // A night shift's breaks shorter than its eight hours are fine.
    onEditor([](TfrmEdWorkDay& f) {
        f.edName->setText("Ночь 2");
        f.bTime->setText("22:00:00");
        f.eTime->setText("06:00:00");
        // One minute below the limit of 480: 7 * 60 + 59 = 479, hence 07:59:00.
        f.edDinner->setText("479");
        f.bbSave->click();
    });
    fmWorkDays->bbAdd->click();
    EXPECT_EQ(count("workdays where name='Ночь 2' and dinner='07:59:00'"), 1);
}

TEST_F(WorkDays, EmptyNameIsRefused)
{
    open();
    onEditor([](TfrmEdWorkDay& f) {
        f.bbSave->click();
        EXPECT_FALSE(f.Saved);
    });
    fmWorkDays->bbAdd->click();
    EXPECT_EQ(messages, QStringList{"Не указано наименование!"});
    EXPECT_EQ(count("workdays"), 4);
}

TEST_F(WorkDays, DayOffCanNeitherBeEditedNorDeleted)
{
    open();
    standOn(0);
    // Replaces the editor handler with one that fails the test if a dialog runs at all.
    SetModalRunner([](QDialog*) -> int {
        ADD_FAILURE() << "no editor may open";
        return 0;
    });
    fmWorkDays->bbEdit->click();
    fmWorkDays->bbDel->click();
    EXPECT_EQ(messages, (QStringList{"Нельзя отредактировать \"Выходной\".", "Нельзя удалить \"Выходной\"."}));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(count("workdays where day_id=0"), 1);
}

TEST_F(WorkDays, ShiftUsedByAScheduleIsNotDeletedAndTheSchedulesAreNamed)
{
    open();
    // Shift 1 is in both schedules and shift 5 in the second alone, which gives a list of two
    // names and then of one.
    standOn(1);
    fmWorkDays->bbDel->click();
    EXPECT_EQ(messages, QStringList{"Нельзя удалить смену, задействованную в рабочих графиках: "
                                    "\"40-часовая неделя\", \"Сутки\"."});
    standOn(5);
    messages.clear();
    fmWorkDays->bbDel->click();
    EXPECT_EQ(messages, QStringList{"Нельзя удалить смену, задействованную в рабочих графиках: \"Сутки\"."});
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(count("workdays where day_id in (1, 5)"), 2);
}

TEST_F(WorkDays, UnusedShiftIsDeletedAfterTheQuestionAndLogged)
{
    open();
    standOn(6);
    answerYes = false;
    fmWorkDays->bbDel->click();
    EXPECT_EQ(questions, QStringList{"Удалить рабочую смену \"Свободная\"?"});
    EXPECT_EQ(count("workdays where day_id=6"), 1);
    answerYes = true;
    fmWorkDays->bbDel->click();
    EXPECT_EQ(count("workdays where day_id=6"), 0);
    EXPECT_EQ(fmWorkDays->quExec->rowCount(), 3);
    EXPECT_EQ(count("oper_log where msg_type=9 and n_msg='Удал. раб смена: id=6 \"Свободная\"'"), 1);
}

// Another workstation holds the shift's row: the save and the delete fail,
// say so, keep the editor's input and leave the shift as it was.
TEST_F(WorkDays, FailedSaveOrDeleteChangesNothingAndSaysSo)
{
    SecondWorkstation peer(file);
    // The update assigns the column to itself, so the row is held without its data changing, and
    // the checks at the end see nothing but what the shift window did.
    peer.hold({"update workdays set notes=notes where day_id=6"});

    open();
    standOn(6);
    onEditor([](TfrmEdWorkDay& f) {
        f.edName->setText("Другая");
        f.bbSave->click();
        EXPECT_FALSE(f.Saved);
        EXPECT_EQ(f.edName->text(), "Другая");
    });
    fmWorkDays->bbEdit->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Рабочая смена не сохранена.")) << messages[0].toStdString();

    messages.clear();
    // Nothing sets answerYes here: the delete gets past its question on the fixture's own answer,
    // which is yes.
    fmWorkDays->bbDel->click();
    ASSERT_EQ(messages.size(), 2); // the question, then the failure
    EXPECT_TRUE(messages[1].startsWith("Не удается удалить рабочую смену.")) << messages[1].toStdString();
    // The row has to stay held through both the save and the delete, or one of them would succeed.
    peer.release();

    EXPECT_EQ(count("workdays where day_id=6 and name='Свободная'"), 1);
    // A failure has to end the shared write transaction too; left open, it would carry over into
    // the next write.
    EXPECT_FALSE(dm->trWrite.isActive());
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting 'frmEdWorkDay '"), 1);
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting 'fmWorkDays '"), 1);
    EXPECT_EQ(count("oper_log where msg_type in (8, 9)"), 0);
}

TEST_F(WorkDays, RightsOfTheScheduleFunctionAreRefusedByKeyAndButton)
{
    revoke("flag_insert='N', flag_update='N', flag_delete='N'");
    open();
    QApplication::processEvents();
    EXPECT_FALSE(fmWorkDays->formActions->action("bbAdd")->isVisible());
    EXPECT_FALSE(fmWorkDays->formActions->action("bbEdit")->isVisible());
    EXPECT_FALSE(fmWorkDays->formActions->action("bbDel")->isVisible());
    standOn(6);
    SetModalRunner([](QDialog*) -> int {
        ADD_FAILURE() << "no editor may open";
        return 0;
    });
    QApplication::setActiveWindow(fmWorkDays);
    fmWorkDays->RzDBGrid1->setFocus();
    QTest::keyClick(fmWorkDays->RzDBGrid1, Qt::Key_Delete);
    QTest::keyClick(fmWorkDays->RzDBGrid1, Qt::Key_Insert);
    // Triggering a hidden action still has to end in a refusal, so hiding the button is not enough
    // on its own. With the two keys above this makes five refusals.
    fmWorkDays->formActions->action("bbDel")->trigger();
    fmWorkDays->formActions->action("bbAdd")->trigger();
    fmWorkDays->formActions->action("bbEdit")->trigger();
    EXPECT_EQ(messages, QStringList(5, Refusal));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(count("workdays"), 4);
}

TEST_F(WorkDays, FieldsRefuseWhatTheirColumnsCannotHold)
{
    TfrmEdWorkDay f;
    EXPECT_EQ(f.edName->maxLength(), 100);
    EXPECT_EQ(f.edNote->maxLength(), 255);
    // The letter and the dot are dropped as they are typed, so these four keys leave 90.
    QTest::keyClicks(f.edDinner, "9x0.");
    EXPECT_EQ(f.edDinner->text(), "90");
    f.bTime->clear();
    QTest::keyClicks(f.bTime, "25");
    // There is no hour 25, so whatever the field keeps of the two keys must not read as a time.
    EXPECT_FALSE(f.bTime->time().isValid());
}

} // namespace
