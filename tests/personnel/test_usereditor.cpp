// The employee editor and its schedule-row dialog, driven as the operator
// drives them against a real database.
#include "ModalRunner.h"
#include "SessionFixture.h"
#include "Operator.h"
#include "FileSizeLimit.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "MyDBImage.h"
#include "ed_user.h"
#include "photoes.h"
#include "webcam.h"
#include "ed_userexec.h"
#include "mdi.h"

#include <QCheckBox>
#include <QClipboard>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QAbstractItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>

namespace {

// Firm 1 "Альфа" with department 1, position 1, schedules 1 (shipped) and
// 7 "Сменный"; employee 20 "Петров" with a photo (5), two schedule rows
// (31, 32); employee 21 with one row (40) that no save of 20 may touch.
struct UserEditor : SessionFixture {

    // The base fixture runs first because the inserts need its database. Parents go in before the
    // rows that name them. Fixture ids stay below 100 and the three generators start at 100, so
    // the first employee, schedule row or picture the program creates gets 101, which the tests
    // rely on. The highest personnel number here is 16, hence the 17 expected for a new employee.
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec({
            "insert into firms (firm_id, firm_name) values (1, 'Альфа')",
            "insert into departments (dep_id, firm_id, dep_name) values (1, 1, 'Склад')",
            "insert into positions (pos_id, pos_name) values (1, 'Кладовщик')",
            "insert into workmask (exec_id, name) values (7, 'Сменный')",
            "insert into photoes (photo_id, photo) values (5, null)",
            "insert into users (user_id, user_fam, user_name, user_sname, firm_id, dep_id, pos_id, tabnum, photo_id, "
            "sex) values (20, 'Петров', 'Петр', 'Петрович', 1, 1, 1, 15, 5, 'М')",
            "insert into users (user_id, user_fam, user_name, tabnum) values (21, 'Сидоров', 'Сидор', 16)",
            "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
            "values (31, 20, 1, '2012-03-26', '2020-01-01 00:00:00')",
            "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
            "values (32, 20, 7, '2021-02-01', '2021-02-03 00:00:00')",
            "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
            "values (40, 21, 7, '2012-03-26', '2019-05-01 00:00:00')",
            "set generator user_id_gen to 100",
            "set generator userexec_id_gen to 100",
            "set generator photo_id_gen to 100",
        });
    }

    // The runner goes first: the functions it holds often capture locals of the test body by
    // reference, and those are gone by now. No dialog may reach them afterwards.
    void TearDown() override
    {
        SetModalRunner(nullptr);
        SessionFixture::TearDown();
    }

    // Runs the editor with `drive` acting in it; schedule-row dialogs opened
    // meanwhile go to `row`.
    void drive(const std::function<void(TfmEdUser&)>& editor,
               const std::function<void(TfrmEdUserExec&)>& row = {})
    {
        // One runner serves both dialogs, since the row dialog opens while the editor's function
        // is still running and comes back in here nested. The functions are captured by value
        // because drive() returns before any dialog opens. A row dialog without a `row` function
        // is left untouched.
        SetModalRunner([=](QDialog* d) {
            if (auto* e = qobject_cast<TfmEdUser*>(d))
                editor(*e);
            else if (auto* x = qobject_cast<TfrmEdUserExec*>(d); x && row)
                row(*x);
            // The dialog's own result decides what the Show... function reports. It stays at
            // Rejected, 0, until a click inside the function accepts the dialog, so a function
            // that saves nothing acts like a cancel.
            return int(d->result());
        });
    }

    // "exec_id begin_exec begin_action" of an employee's rows by start.
    QStringList rowsOf(int userId)
    {
        // Reads in a transaction of its own, so only what the editor has committed shows up. The
        // sort uses the whole begin_action while the text keeps just its day: row 32 comes out as
        // "7 2021-02-01 2021-02-03".
        QStringList out;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select exec_id, begin_exec, begin_action from user_exec where user_id=:u order by begin_action");
        q.setParam("u", userId);
        for (q.open(); !q.eof(); q.next())
            out << QString("%1 %2 %3")
                       .arg(q.value(0).toInt())
                       .arg(q.value(1).toDateTime().toString("yyyy-MM-dd"))
                       .arg(q.value(2).toDateTime().toString("yyyy-MM-dd"));
        tr.commit();
        return out;
    }
};

} // namespace

// The whole path of a new employee: defaults on opening, the save, then the employee, schedule row
// and log entry read back. The apostrophe in the surname checks that the text survives both the
// SQL and the log.
TEST_F(UserEditor, ANewEmployeeIsSavedWithTheDefaultWeeklyRowAndTakesNoStrayRow)
{
    // A row left with no employee (user_id 0) must stay whose it was.
    exec("insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
         "values (50, 0, 7, '2012-03-26', '2018-01-01 00:00:00')");
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    drive([](TfmEdUser& e) {
        EXPECT_EQ(e.edTabnum->text(), "17") << "the next personnel number";
        // The editor brings this row itself; the test adds none. It is the shipped schedule 1, so
        // the save below passes without a visit to the row dialog.
        ASSERT_EQ(e.quExec->rowCount(), 1);
        EXPECT_EQ(e.quExec->value(0, "name").toString(), "40-часовая неделя");
        e.edFam->setText("О'Брайен");
        e.edName->setText("Шон");
        e.edSName->setText("");
        e.cbFirm->selectValue("1");
        // A value set from code never moves the focus, so the handler for leaving the field is
        // called by hand. It has to come before the department is chosen, as the departments
        // offered are those of the firm.
        e.cbFirmExit();
        e.cbDep->selectValue("1");
        e.cbPos->selectValue("1");
        e.bbSave->click();
    });
    int id = 0;
    ASSERT_TRUE(ShowNewUserForm(id)) << messages.join("\n").toStdString();
    EXPECT_EQ(id, 101);
    // In SQL a null operand makes the whole || chain null, so this one comparison also fails if
    // any of the listed columns was left null. The final 0 is the photo_id of an employee without
    // a picture.
    EXPECT_EQ(value("select user_fam||'/'||user_name||'/'||firm_id||'/'||dep_id||'/'||pos_id||'/'||tabnum||'/'||"
                    "visitor||'/'||photo_id from users where user_id=101")
                  .toString(),
              "О'Брайен/Шон/1/1/1/17/N/0");
    // The default row counts from 2012-03-26, the Monday that weekly rows share in these tests,
    // and takes effect today.
    EXPECT_EQ(rowsOf(101), QStringList{"1 2012-03-26 " + today});
    EXPECT_EQ(value("select user_id from user_exec where user_exec_num=50").toInt(), 0);
    // The doubled apostrophe is SQL's way of writing one inside a literal. The space before the
    // closing quote belongs to the logged name: the empty third name still leaves its separator.
    EXPECT_EQ(count("oper_log where msg_type=7 and n_msg starting 'Нов. польз.: id=101 \"О''Брайен Шон \"'"), 1);
}

// Each case starts from the same two rows, does one thing in the editor, saves, and compares both
// the messages and the stored rows. Employee 21 is compared too, because a save that wrote by
// anything but the edited employee would show there.
TEST_F(UserEditor, SchedulesRowsEditedInTheEditorReachOnlyThisEmployee)
{
    // `act` works in the editor and `row` in the row dialog that `act` may open. An empty `row`
    // suits cases that open none. An empty `said` means the case must run without any message.
    struct Case {
        const char* what;
        std::function<void(TfmEdUser&)> act;
        std::function<void(TfrmEdUserExec&)> row;
        QStringList expected; // employee 20's rows after the save
        QString said = {};    // the refusal shown on the way
    };
    // Builds the function for the row dialog. It captures by value since the arguments are gone
    // when the dialog runs. Without a reference date edBExec is left alone, and a weekly row is
    // stored with 2012-03-26. With weekly off, start 10 May 2023 and reference 8 May 2023 the row
    // reads "1 2023-05-08 2023-05-10".
    const auto pickAndSave = [](const QString& execId, QDate start, bool weekly, QDate reference = {}) {
        return [=](TfrmEdUserExec& x) {
            x.cbExec->selectValue(execId);
            x.chbInd->setChecked(weekly);
            if (reference.isValid())
                x.edBExec->setDate(reference);
            x.edBAction->setDate(start);
            x.bbSave->click();
        };
    };
    const Case cases[] = {
        {"add a weekly row",
         [](TfmEdUser& e) { e.bbAdd->click(); },
         pickAndSave("7", QDate(2023, 5, 2), true),
         {"1 2012-03-26 2020-01-01", "7 2021-02-01 2021-02-03", "7 2012-03-26 2023-05-02"}},
        {"add a row with its own reference date",
         [](TfmEdUser& e) { e.bbAdd->click(); },
         pickAndSave("1", QDate(2023, 5, 10), false, QDate(2023, 5, 8)),
         {"1 2012-03-26 2020-01-01", "7 2021-02-01 2021-02-03", "1 2023-05-08 2023-05-10"}},
        {"edit the current row",
         [](TfmEdUser& e) {
             // Row 0 is the one that started on 2020-01-01. Only its schedule is changed, so the
             // expected text differs from the original in the first number alone and both dates
             // must survive the round trip through the dialog.
             e.quExec->setCurrentRow(0);
             e.bbEdit->click();
         },
         [](TfrmEdUserExec& x) {
             EXPECT_TRUE(x.chbInd->isChecked()) << "a weekly row opens as weekly";
             EXPECT_EQ(x.cbExec->currentValue(), "1");
             x.cbExec->selectValue("7");
             x.bbSave->click();
         },
         {"7 2012-03-26 2020-01-01", "7 2021-02-01 2021-02-03"}},
        {"pick the schedule in the grid's own list",
         [](TfmEdUser& e) {
             // The column is looked up by its field, so the case does not depend on the order of
             // the grid's columns.
             int nameColumn = 0;
             while (e.dgExec->fieldOf(nameColumn) != "name")
                 ++nameColumn;
             // The list belongs to the current cell: it must show the schedule of row 1, which is
             // 7, before another one is picked.
             e.dgExec->setCurrentIndex(e.dgExec->model()->index(1, nameColumn));
             e.PageControl1->setCurrentWidget(e.tshExec);
             ASSERT_TRUE(e.cbShed->isVisibleTo(&e));
             EXPECT_EQ(e.cbShed->currentValue(), "7");
             const int one = e.cbShed->findValue("1");
             e.cbShed->setCurrentIndex(one);
             // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(),
             // so the signal is sent by hand to run the editor's handler.
             emit e.cbShed->activated(one);
             EXPECT_EQ(e.quExec->value(1, "name").toString(), "40-часовая неделя");
         },
         {},
         {"1 2012-03-26 2020-01-01", "1 2021-02-01 2021-02-03"}},
        {"delete a row",
         [](TfmEdUser& e) {
             // Bare deletion acts on the current row, so the 2021 row is made current first and
             // the 2020 one has to remain.
             e.quExec->setCurrentRow(1);
             e.bbDel->click();
         },
         {},
         {"1 2012-03-26 2020-01-01"}},
        {"the blank schedule is refused and nothing is added",
         [](TfmEdUser& e) { e.bbAdd->click(); },
         [](TfrmEdUserExec& x) {
             // Entry 0 is the blank one. The refusal leaves the dialog open with Saved still
             // false, so it has to be cancelled. The editor's own save afterwards must succeed
             // with the two old rows.
             x.cbExec->setCurrentIndex(0);
             x.bbSave->click();
             EXPECT_FALSE(x.Saved);
             x.bbCancel->click();
         },
         {"1 2012-03-26 2020-01-01", "7 2021-02-01 2021-02-03"},
         "Не выбран сменный график!"},
        {"a second row on the same start is refused",
         [](TfmEdUser& e) { e.bbAdd->click(); },
         pickAndSave("7", QDate(2020, 1, 1), true),
         {"1 2012-03-26 2020-01-01", "7 2021-02-01 2021-02-03"},
         "На дату 01.01.2020 уже имеется действующий сменный график."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case has saved its own version of these rows, so they are rebuilt each
        // time. Employee 21's row is deliberately not rebuilt: damage done by one case stays
        // visible in the following ones.
        exec({"delete from user_exec where user_id=20",
              "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
              "values (31, 20, 1, '2012-03-26', '2020-01-01 00:00:00')",
              "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
              "values (32, 20, 7, '2021-02-01', '2021-02-03 00:00:00')"});
        drive(
            [&](TfmEdUser& e) {
                // ASSERT leaves only this lambda, not the test. Nothing is saved then, and the
                // check on ShowEdUserForm below fails as well.
                ASSERT_EQ(e.quExec->rowCount(), 2);
                c.act(e);
                e.bbSave->click();
            },
            c.row);
        messages.clear();
        EXPECT_TRUE(ShowEdUserForm(20));
        // The whole list is compared, so a refusal must be said exactly once and the save that
        // follows it must add nothing.
        EXPECT_EQ(messages, c.said.isEmpty() ? QStringList{} : QStringList{c.said});
        EXPECT_EQ(rowsOf(20), c.expected);
        EXPECT_EQ(rowsOf(21), QStringList{"7 2012-03-26 2019-05-01"});
    }
    // Looks over the entire table after all the cases: no row may be left without an employee or
    // with the blank schedule, whoever it belongs to.
    EXPECT_EQ(count("user_exec where user_id=0 or exec_id<=0"), 0);
}

// The row dialog on its own, without the editor. Three saves in one opening: the first two are
// refused and must leave the dialog usable, the third is accepted and fills the record.
TEST_F(UserEditor, TheScheduleDialogRefusesItsBlankEntryAndAStartBeforeTheReference)
{
    SetModalRunner([&](QDialog* d) {
        auto* x = qobject_cast<TfrmEdUserExec*>(d);
        x->cbExec->setCurrentIndex(0);
        x->bbSave->click();
        x->cbExec->selectValue("7");
        // A row that is not weekly has a reference date of its own, which is what the start is
        // compared with. With the reference on 10 March a start on 5 March is refused, and one on
        // 12 March goes through.
        x->chbInd->setChecked(false);
        x->edBExec->setDate(QDate(2024, 3, 10));
        x->edBAction->setDate(QDate(2024, 3, 5));
        x->bbSave->click();
        x->edBAction->setDate(QDate(2024, 3, 12));
        x->bbSave->click();
        return int(d->result());
    });
    TUserExec rec;
    ASSERT_TRUE(ShowNewUserExecForm(rec, "Петров Петр Петрович"));
    EXPECT_EQ(messages, (QStringList{"Не выбран сменный график!", "Начало действия не может быть меньше начала отсчета."}));
    // The record holds the values of the accepted third attempt, and the schedule's name as well
    // as its number.
    EXPECT_EQ(rec.exec_id, 7);
    EXPECT_EQ(rec.name, "Сменный");
    EXPECT_EQ(rec.begin_exec.date(), QDate(2024, 3, 10));
    EXPECT_EQ(rec.begin_action.date(), QDate(2024, 3, 12));
}

// A copy takes over firm, position and picture, but gets the next free personnel number, and its
// names and schedule rows have to be entered anew.
TEST_F(UserEditor, ACopyStartsWithoutNamesAndSchedulesAndKeepsTheSourcesPicture)
{
    drive([&](TfmEdUser& e) {
        EXPECT_TRUE(e.edFam->text().isEmpty());
        EXPECT_TRUE(e.edName->text().isEmpty());
        EXPECT_EQ(e.edTabnum->text(), "17");
        EXPECT_EQ(e.cbFirm->currentValue(), "1");
        EXPECT_EQ(e.cbPos->currentValue(), "1");
        EXPECT_EQ(e.PhotoId, 5);
        // Unlike a new employee, a copy gets no default row. That is why the first save is refused
        // until a row has been added.
        EXPECT_EQ(e.quExec->rowCount(), 0);
        e.edFam->setText("Петрова");
        e.bbSave->click();
        // value(0) yields an empty string if nothing was said, so a missing message fails the
        // comparison instead of reading past the end of the list.
        EXPECT_EQ(messages.value(0), "Не указан сменный график!");
        e.bbAdd->click();
        e.bbSave->click();
    },
          [](TfrmEdUserExec& x) {
              x.cbExec->selectValue("1");
              // The weekly box is not touched, yet the stored row has the reference 2012-03-26: a
              // row added here is weekly unless the operator says otherwise.
              x.edBAction->setDate(QDate(2024, 1, 9));
              x.bbSave->click();
          });
    int id = 0;
    ASSERT_TRUE(ShowCloneUserForm(id, 20));
    // The picture is shared by number: the copy points at photo 5 just as its source does.
    EXPECT_EQ(value("select user_fam||'/'||photo_id||'/'||firm_id||'/'||tabnum from users where user_id=101").toString(),
              "Петрова/5/1/17");
    EXPECT_EQ(rowsOf(101), QStringList{"1 2012-03-26 2024-01-09"});
    EXPECT_EQ(rowsOf(20).size(), 2) << "the source keeps its rows";
}

TEST_F(UserEditor, AFailedSaveIsShownRolledBackAndKeepsTheInputForASecondTry)
{
    // Another workstation holds employee 20's row.
    auto peer = other();
    dbkit::Transaction lock(*peer, dbkit::Transaction::ReadCommittedWrite);
    // The update is neither committed nor rolled back yet, so the row stays held and the editor's
    // save of the same employee runs into the conflict.
    dbkit::execSql(*peer, lock, "update users set notes='занято' where user_id=20");
    bool retried = false;
    drive(
        [&](TfmEdUser& e) {
            e.edName->setText("Пётр");
            e.bbAdd->click();
            // The holder is released further down on this same thread, so the save has to fail
            // here and not wait for the row, or the test would never get on.
            e.bbSave->click();
            EXPECT_FALSE(e.Saved);
            EXPECT_EQ(e.edName->text(), "Пётр");
            // Two stored rows and the added one. The failed attempt must undo its work in the
            // database but not in the editor, or the second save would have nothing to add.
            EXPECT_EQ(e.quExec->rowCount(), 3);
            // Frees the row, so the second click can succeed with the input left from the first.
            lock.rollback();
            retried = true;
            e.bbSave->click();
        },
        [](TfrmEdUserExec& x) {
            x.cbExec->selectValue("7");
            x.edBAction->setDate(QDate(2024, 2, 1));
            x.bbSave->click();
        });
    EXPECT_TRUE(ShowEdUserForm(20));
    // Shows that the editor's function got as far as the second save, so the result above comes
    // from the retry.
    ASSERT_TRUE(retried);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.first().startsWith("Не удается сохранить пользователя!")) << messages.first().toStdString();
    // The entry is still there although the failed save was rolled back, so the log does not share
    // the fate of the save's transaction.
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting 'fmEdUser '"), 1);
    EXPECT_EQ(value("select user_name from users where user_id=20").toString(), "Пётр");
    EXPECT_EQ(rowsOf(20), (QStringList{"1 2012-03-26 2020-01-01", "7 2021-02-01 2021-02-03", "7 2012-03-26 2024-02-01"}))
        << "the row added once, not twice";
}

// Three saves, each stopped by a different check, and each correction uncovers the next one. A
// declined question has to keep the editor open and the database unchanged.
TEST_F(UserEditor, NewEmployeeChecksAskAndAnEmptySurnameIsRefused)
{
    // A visitor, not an employee: the check of the personnel number must look at visitors as well.
    exec("insert into users (user_id, user_fam, user_name, user_sname, tabnum, visitor) "
         "values (22, 'Гость', 'Г', 'Г', 99, 'Y')");
    // The fixture now answers no to every question, so both "save anyway?" prompts end the
    // attempt.
    answerYes = false;
    drive([&](TfmEdUser& e) {
        e.bbSave->click();
        e.edFam->setText("Петров");
        e.edName->setText("Петр");
        e.edSName->setText("Петрович");
        e.edTabnum->setText("99");
        e.bbSave->click(); // the visitor's number: asked, declined
        // With the number blank the check for a taken number no longer applies, and the full name,
        // which is that of employee 20, is the next obstacle.
        e.edTabnum->setText("");
        e.bbSave->click(); // the same full name: asked, declined
    });
    int id = 0;
    EXPECT_FALSE(ShowNewUserForm(id));
    EXPECT_EQ(messages, (QStringList{"Не указана фамилия!",
                                     "Пользователь с таким табельным номером уже существует. Все равно сохранить?",
                                     "Пользователь с таким ФИО уже существует. Все равно сохранить?"}));
    // New ids come from the generator and start at 101, so anything above 100 would be an employee
    // saved in spite of the refusals.
    EXPECT_EQ(count("users where user_id>100"), 0);
    EXPECT_EQ(count("oper_log where msg_type=4 and n_msg='Добавление пользователя. Ввод параметров: не указана фамилия'"),
              1);
}

// Each field takes the click given at the place where it is shown, and a
// new employee is filled in by mouse and keyboard alone.
TEST_F(UserEditor, ClicksReachTheFieldUnderThemAndTheListsOpen)
{
    drive([](TfmEdUser& e) {
        // The runner stands in for the dialog's own event loop, so the window has to be shown
        // here. Until it is exposed, looking up a widget by its place on the screen and clicking
        // it mean nothing.
        e.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
        for (QWidget* w : std::initializer_list<QWidget*>{e.edFam, e.edName, e.edSName, e.cbSign, e.cbSex, e.cbFirm,
                                                           e.sbFirm, e.cbDep, e.cbPos, e.dtFirstDay, e.edTabnum,
                                                           e.bbSave, e.bbCancel})
            EXPECT_EQ(op::widgetAt(w), w) << w->objectName().toStdString() << " lies under "
                                          << (op::widgetAt(w) ? op::widgetAt(w)->objectName().toStdString() : "-");
        const struct {
            QLineEdit* field;
            const char* text;
        } names[] = {{e.edFam, "Кузнецов"}, {e.edName, "Олег"}, {e.edSName, "Ильич"}};
        for (const auto& n : names) {
            // The typed text goes wherever the focus is, so the focus is checked between the click
            // and the typing.
            op::click(n.field);
            EXPECT_EQ(op::focused(), n.field) << n.field->objectName().toStdString();
            op::type(QString::fromUtf8(n.text));
        }
        // Compared only after all three are filled, so text that strayed into a field finished
        // earlier is noticed too.
        for (const auto& n : names)
            EXPECT_EQ(n.field->text(), QString::fromUtf8(n.text));
        // The firm comes first because the department list depends on it.
        EXPECT_TRUE(op::choose(e.cbFirm, "Альфа"));
        EXPECT_TRUE(op::choose(e.cbDep, "Склад")) << "the firm's departments";
        EXPECT_TRUE(op::choose(e.cbPos, "Кладовщик"));
        op::click(e.bbSave);
    });
    int id = 0;
    ASSERT_TRUE(ShowNewUserForm(id)) << messages.join("\n").toStdString();
    EXPECT_EQ(value(QString("select user_fam||' '||user_name||' '||user_sname||' '||firm_id||' '||dep_id||' '||pos_id "
                            "from users where user_id=%1")
                        .arg(id))
                  .toString(),
              "Кузнецов Олег Ильич 1 1 1");
}

TEST_F(UserEditor, MinimisedItTakesTheProgramDownWithItAndAnEmptyPictureSaysNoPhoto)
{
    TfmMDI mdi;
    // The editor reaches the main window through this global pointer. It is set to a local window
    // here and cleared again below, before that window is destroyed.
    fmMDI = &mdi;
    mdi.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mdi));
    bool editorMinimised = false;
    drive([&](TfmEdUser& e) {
        e.show();
        EXPECT_EQ(e.MyDBImage1->TextIfEmpty(), "нет фото");
        // Establishes that the main window was up, so that its state at the end can be put down to
        // the editor's minimising.
        ASSERT_FALSE(mdi.isMinimized());
        e.showMinimized();
        // Recorded while the editor is still there; it cannot be asked once ShowNewUserForm has
        // returned.
        editorMinimised = e.isMinimized();
    });
    int id = 0;
    EXPECT_FALSE(ShowNewUserForm(id));
    fmMDI = nullptr;
    EXPECT_TRUE(editorMinimised);
    EXPECT_TRUE(mdi.isMinimized()) << "a modal editor minimised alone would leave the locked main window up";
}

// Three openings of the same employee: the picture is removed, then one is loaded from a file,
// then a file that is no picture is refused. The surname stored in lower case also checks that the
// editor capitalises its first letter.
TEST_F(UserEditor, PicturesRemovedKeepTheStoreAndLoadedOnesAreStoredWithTheSave)
{
    exec("update users set user_fam='яковлев' where user_id=20");
    QTemporaryDir dir;
    const QString file = dir.filePath("face.bmp");
    QImage face(40, 50, QImage::Format_RGB32);
    face.fill(Qt::red);
    ASSERT_TRUE(face.save(file, "BMP"));

    drive([](TfmEdUser& e) {
        EXPECT_EQ(e.edFam->text(), "Яковлев");
        e.DeletePhoto();
        e.bbSave->click();
    });
    ASSERT_TRUE(ShowEdUserForm(20));
    EXPECT_EQ(value("select user_fam||'/'||photo_id from users where user_id=20").toString(), "Яковлев/0");
    // Removal only detaches the picture from the employee. The stored row must remain, since
    // others may refer to it by number.
    EXPECT_EQ(count("photoes where photo_id=5"), 1);

    drive([&](TfmEdUser& e) {
        e.LoadPhotoFile(file);
        EXPECT_EQ(e.PhotoState, TPictureChange::New);
        EXPECT_FALSE(e.MyDBImage1->picture().isNull());
        e.bbSave->click();
    });
    ASSERT_TRUE(ShowEdUserForm(20));
    // 101 is the generator's first number, so the picture got a row of its own and did not
    // overwrite photo 5.
    EXPECT_EQ(value("select photo_id from users where user_id=20").toInt(), 101);
    QImage stored;
    stored.loadFromData(value("select photo from photoes where photo_id=101").toByteArray());
    // The size is compared and not the bytes, so the check does not depend on the format in which
    // the picture is stored.
    EXPECT_EQ(stored.size(), QSize(40, 50));

    // Not a picture: refused, nothing changes.
    const QString junk = dir.filePath("junk.jpg");
    // The name ends in .jpg but the content is plain text, so a check of the extension alone would
    // let it through.
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture at all");
    f.close();
    drive([&](TfmEdUser& e) {
        e.LoadPhotoFile(junk);
        EXPECT_EQ(e.PhotoState, TPictureChange::Unchanged);
        e.bbCancel->click();
    });
    EXPECT_FALSE(ShowEdUserForm(20));
    EXPECT_EQ(messages.last(), "Формат не поддерживается");
}

// Ctrl+X on the picture removes it on either keyboard layout: on the Russian
// one the key of X gives Ч.
TEST_F(UserEditor, CtrlXOnThePictureRemovesItOnEitherLayout)
{
    // Qt gives a letter key the code of its capital, so 0x0427, Ч, stands for both cases of the
    // letter and only the text differs.
    const struct {
        int key;
        const char* text;
    } keys[] = {{Qt::Key_X, "x"}, {Qt::Key_X, "X"}, {0x0427, "ч"}, {0x0427, "Ч"}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.text);
        drive([&](TfmEdUser& e) {
            EXPECT_EQ(e.PhotoState, TPictureChange::Unchanged);
            QKeyEvent press(QEvent::KeyPress, k.key, Qt::ControlModifier, QString::fromUtf8(k.text));
            // sendEvent delivers at once, so the state can be checked on the next line and the
            // event may live on the stack.
            QApplication::sendEvent(e.MyDBImage1, &press);
            EXPECT_EQ(e.PhotoState, TPictureChange::Removed);
            // Cancelling leaves photo 5 with the employee, so each pass opens in the Unchanged
            // state again.
            e.bbCancel->click();
        });
        ShowEdUserForm(20);
    }
}

// The right is taken away while the editor is open. A check made only on opening would let the
// save through, so the refusal proves that it is asked again at the moment of saving.
TEST_F(UserEditor, TheSaveAsksTheRightOfTheEmployeeListWhenItRuns)
{
    // Operator 1's profile loses the right after the editor opened.
    struct Case {
        const char* flag;
        bool edit;
    };
    // Editing depends on flag_update and adding on flag_insert. Each pass withdraws only its own
    // flag, after the editor has been opened with it.
    for (const Case c : {Case{"flag_update", true}, Case{"flag_insert", false}}) {
        SCOPED_TRACE(c.flag);
        messages.clear();
        drive([&](TfmEdUser& e) {
            e.edFam->setText("Новиков");
            exec(QString("update oper_func set %1='N' where prof_id=(select prof_id from opers where oper_id=1) and "
                         "func_id=(select func_id from skud_func where form_name='fmUsers')")
                     .arg(c.flag));
            e.bbSave->click();
            EXPECT_FALSE(e.Saved);
            e.bbCancel->click();
        });
        int id = 0;
        EXPECT_FALSE(c.edit ? ShowEdUserForm(20) : ShowNewUserForm(id));
        EXPECT_EQ(messages, QStringList{"Недостаточно прав для выполнения операции."});
    }
    // Covers both passes: neither the changed surname of employee 20 nor a new employee may have
    // been stored.
    EXPECT_EQ(count("users where user_fam='Новиков'"), 0);
}

TEST_F(UserEditor, APastedPictureIsStoredAndASavedOneIsWrittenAsStored)
{
    QTemporaryDir dir;
    QImage face(30, 20, QImage::Format_RGB32);
    face.fill(Qt::green);
    // The clipboard is shared by the whole process, so a picture left by another test would turn
    // the first paste into a successful one.
    QGuiApplication::clipboard()->clear();
    drive([&](TfmEdUser& e) {
        e.PastePhoto(); // nothing to paste
        EXPECT_EQ(e.PhotoState, TPictureChange::Unchanged);
        EXPECT_FALSE(e.quPH->hasPendingUpdates()) << "the empty row is dropped again";
        QGuiApplication::clipboard()->setImage(face);
        e.PastePhoto();
        EXPECT_EQ(e.PhotoState, TPictureChange::New);
        e.edTabnum->setFocus();
        // The save is started by Enter in an ordinary field and not by the button, so the key
        // handling is tested along with the picture.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(e.edTabnum, &enter); // Enter saves
    });
    ASSERT_TRUE(ShowEdUserForm(20));
    // Exactly one message, from the paste with the empty clipboard; the second paste and the save
    // are silent.
    EXPECT_EQ(messages, QStringList{"Формат не поддерживается"});
    EXPECT_EQ(value("select photo_id from users where user_id=20").toInt(), 101);

    const QString saved = dir.filePath("Петров.jpg");
    drive([&](TfmEdUser& e) {
        e.SavePhotoFile(saved);
        e.bbCancel->click();
    });
    EXPECT_FALSE(ShowEdUserForm(20));
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared byte for byte: the file must hold the stored data as it is, as encoding a JPEG anew
    // would alter it. Cancelling the editor afterwards does not matter to the file.
    EXPECT_EQ(f.readAll(), value("select photo from photoes where photo_id=101").toByteArray());
    QImage back;
    back.load(saved);
    EXPECT_EQ(back.size(), QSize(30, 20));
}

// The photo fills its 150 x 180 frame with its proportions, whatever its
// own size: a wide face reaches both sides.
TEST_F(UserEditor, ThePhotoIsScaledProportionallyIntoItsFrame)
{
    QImage face(30, 20, QImage::Format_RGB32);
    face.fill(Qt::blue);
    QImage shot;
    drive([&](TfmEdUser& e) {
        e.MyDBImage1->setPicture(face);
        // grab() paints the widget into an image, so the editor need not be shown.
        shot = e.MyDBImage1->grab().toImage();
        e.bbCancel->click();
    });
    ShowEdUserForm(20);
    ASSERT_EQ(shot.size(), QSize(150, 180));
    // The 30 x 20 picture can grow by 150/30 = 5 across and 180/20 = 9 down. The smaller factor
    // keeps the proportions and gives 150 x 100, leaving 80 rows of background. Hence y = 5 lies
    // outside the picture, while at half height both edges must be blue.
    const QColor background = shot.pixelColor(75, 5);
    EXPECT_NE(background, QColor(Qt::blue)) << "above the picture";
    EXPECT_EQ(shot.pixelColor(4, 90), QColor(Qt::blue)) << "its left side";
    EXPECT_EQ(shot.pixelColor(145, 90), QColor(Qt::blue)) << "its right side";
}

TEST_F(UserEditor, APictureThatCannotBeWrittenWholeIsSaidAndTheOldFileStays)
{
    // The disk fills up after the first hundred bytes: the operator hears
    // of it, and the file he chose keeps what it held.
    QImage face(30, 20, QImage::Format_RGB32);
    face.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(face);
    QTemporaryDir dir;
    const QString target = dir.filePath("Петров.jpg");
    {
        // The inner block closes the file, so its text is on disk before the editor is told to
        // write to the same name.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old picture");
    }
    drive([&](TfmEdUser& e) {
        e.PastePhoto();
        // A precondition of the test: data of 100 bytes or less would fit under the limit and the
        // write would succeed. The pasted picture can be read from the pending row before any
        // save.
        ASSERT_GT(e.quPH->field("photo").toByteArray().size(), 100);
        {
            // The block confines the limit to this one write, so the rest of the test works with
            // files as usual.
            FileSizeLimit full(100);
            e.SavePhotoFile(target);
        }
        e.bbCancel->click();
    });
    EXPECT_FALSE(ShowEdUserForm(20));
    EXPECT_EQ(messages, QStringList{"Не удается записать файл " + target});
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The old content is complete, not cut short or emptied, so the failed write cannot have
    // started by truncating the target.
    EXPECT_EQ(f.readAll(), "the old picture");
}

TEST_F(UserEditor, AnEmployeeDeletedMeanwhileIsReportedInsteadOfOpened)
{
    bool opened = false;
    // The flag is set only if an editor reaches the runner. For an employee who does not exist,
    // neither editing nor copying may get that far.
    drive([&](TfmEdUser&) { opened = true; });
    EXPECT_FALSE(ShowEdUserForm(999));
    int id = 0;
    EXPECT_FALSE(ShowCloneUserForm(id, 999));
    EXPECT_FALSE(opened);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith("Не удается открыть данные пользователя.")) << messages[0].toStdString();
    // The global pointer must not be left pointing at an editor that failed to open.
    EXPECT_EQ(fmEdUser, nullptr);
}

// The default row and the added one both start today. Unlike two rows on the same earlier start,
// this pair has to be accepted without a message.
TEST_F(UserEditor, ARowAddedForTodayBesideTheDefaultRowIsAccepted)
{
    drive(
        [](TfmEdUser& e) {
            e.edFam->setText("Новый");
            e.bbAdd->click();
            EXPECT_EQ(e.quExec->rowCount(), 2);
            e.bbSave->click();
        },
        [](TfrmEdUserExec& x) {
            EXPECT_EQ(x.cbExec->currentValue(), "1") << "the default schedule preselected";
            x.cbExec->selectValue("7");
            // The start date is left as the dialog proposes it, which the stored rows show to be
            // today.
            x.bbSave->click();
        });
    int id = 0;
    ASSERT_TRUE(ShowNewUserForm(id));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    EXPECT_EQ(rowsOf(id), (QStringList{"7 2012-03-26 " + today, "1 2012-03-26 " + today}));
}

TEST_F(UserEditor, AWebcamFrameBecomesThePictureAndAClosedCaptureChangesNothing)
{
    QImage frame(64, 20, QImage::Format_RGB32);
    frame.fill(Qt::blue);
    bool withFrame = false;
    // The webcam dialog opens from within CapturePhoto, while the editor's branch is still
    // running, so the runner is entered a second time. `withFrame` tells that inner call whether
    // to deliver a frame or cancel.
    SetModalRunner([&](QDialog* d) {
        if (auto* cam = qobject_cast<TfmWebCam*>(d)) {
            if (withFrame)
                cam->FrameArrived(frame);
            else
                cam->bbCancel->click();
        } else if (auto* e = qobject_cast<TfmEdUser*>(d)) {
            e->CapturePhoto(false); // closed without a frame
            EXPECT_EQ(e->PhotoState, TPictureChange::Unchanged);
            EXPECT_FALSE(e->quPH->hasPendingUpdates()) << "no empty picture row";
            withFrame = true;
            e->CapturePhoto(false);
            EXPECT_EQ(e->PhotoState, TPictureChange::New);
            e->bbSave->click();
        }
        return int(d->result());
    });
    ASSERT_TRUE(ShowEdUserForm(20));
    const int photo = value("select photo_id from users where user_id=20").toInt();
    EXPECT_EQ(photo, 101);
    QImage stored;
    stored.loadFromData(value("select photo from photoes where photo_id=101").toByteArray());
    // The frame is 64 wide and half of that is 32; the height of 20 is kept.
    EXPECT_EQ(stored.size(), QSize(32, 20)) << "the middle half of the frame";
}

// A capture closed without a frame and a refused paste come after a picture
// loaded from a file: the loaded picture still waits and is the one saved.
TEST_F(UserEditor, ANewPictureNotSavedYetOutlivesACaptureClosedEmptyAndARefusedPaste)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("face.bmp");
    QImage face(40, 50, QImage::Format_RGB32);
    face.fill(Qt::red);
    ASSERT_TRUE(face.save(file, "BMP"));
    // Makes the paste below certain to be refused.
    QGuiApplication::clipboard()->clear();
    SetModalRunner([&](QDialog* d) {
        if (auto* cam = qobject_cast<TfmWebCam*>(d)) {
            cam->bbCancel->click();
        } else if (auto* e = qobject_cast<TfmEdUser*>(d)) {
            // The order is the point: the loaded picture is already pending when the capture and
            // the paste fail. Each failure may drop only the empty row it added itself, never the
            // one waiting.
            e->LoadPhotoFile(file);
            e->CapturePhoto(false);
            e->PastePhoto();
            EXPECT_EQ(e->PhotoState, TPictureChange::New);
            EXPECT_TRUE(e->quPH->hasPendingUpdates());
            EXPECT_FALSE(e->MyDBImage1->picture().isNull());
            e->bbSave->click();
        }
        return int(d->result());
    });
    ASSERT_TRUE(ShowEdUserForm(20));
    // Only the paste complains. A capture closed by the operator is his own decision and is not
    // reported.
    EXPECT_EQ(messages, QStringList{"Формат не поддерживается"});
    EXPECT_EQ(value("select photo_id from users where user_id=20").toInt(), 101);
    QImage stored;
    stored.loadFromData(value("select photo from photoes where photo_id=101").toByteArray());
    EXPECT_EQ(stored.size(), QSize(40, 50));
}

TEST_F(UserEditor, APictureChosenFromTheStoreIsTakenByReference)
{
    // Sidorov's picture, so the picker's first list (pictures somebody has) shows it.
    exec(QStringList{"insert into photoes (photo_id, photo) values (9, 'x')",
                     "update users set photo_id=9 where user_id=21"});
    SetModalRunner([&](QDialog* d) {
        // The picker sits as a child inside its host dialog, so it is searched for and not cast.
        // That test comes first; the editor, which has no picker inside, falls through to the
        // second branch.
        if (auto* picker = d->findChild<TfmPhoto*>()) {
            // The dialog is never really activated under the runner, so the handler is called by
            // hand to fill the list before a picture is looked up in it.
            picker->FormActivate();
            picker->LocatePhoto(9);
            picker->bbOKClick();
        } else if (auto* e = qobject_cast<TfmEdUser*>(d)) {
            e->ChooseStoredPhoto();
            EXPECT_EQ(e->PhotoState, TPictureChange::FromStore);
            e->bbSave->click();
        }
        return int(d->result());
    });
    ASSERT_TRUE(ShowEdUserForm(20));
    // The employee now carries number 9 itself, the same as employee 21. The stored 'x' is no real
    // image, which does not matter when only the number is taken over.
    EXPECT_EQ(value("select photo_id from users where user_id=20").toInt(), 9);
    EXPECT_EQ(value("select count(*) from photoes").toInt(), 3) << "no copy of the chosen picture";
}
