// Excused absences: which absences a period lists, and the list window
// adding and deleting them as an operator does.
#include "ModalRunner.h"
#include "SessionFixture.h"

#include "CheckTree.h"
#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "Query.h"
#include "TimeEdit.h"
#include "absence.h"
#include "activation.h"
#include "fmDM.h"
#include "formactions.h"
#include "progul.h"
#include "session.h"

#include <QAction>
#include <QCheckBox>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <set>

namespace {

// Two people; absences in March 2026 (rec_num: span, cause, person).
struct Absences : SessionFixture {
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec({"insert into users (user_id, user_fam, user_name, user_sname) values (101, 'Иванов', 'Иван', 'Иванович')",
              "insert into users (user_id, user_fam, user_name, user_sname) values (102, 'Петров', 'Пётр', 'Петрович')",
              // 1st-20th: spans every short period inside it.
              "insert into wt_absence (rec_num, user_id, date_beg, date_end, cause, note) "
              "values (1, 101, '2026-03-01', '2026-03-20', 'H', 'отпуск')",
              "insert into wt_absence (rec_num, user_id, date_beg, date_end, cause, note) "
              "values (2, 102, '2026-03-05', '2026-03-11', 'B', '')",
              "insert into wt_absence (rec_num, user_id, date_beg, date_end, cause, note) "
              "values (3, 102, '2026-03-14', '2026-03-16', 'K', 'Тула')",
              "insert into wt_absence (rec_num, user_id, date_beg, date_end, cause, note) "
              "values (4, 101, '2026-03-25', '2026-03-25', 'W', 'суд')",
              // Hidden placeholder rows.
              "insert into wt_absence (rec_num, user_id, date_beg, date_end, cause) "
              "values (-5, 101, '2026-03-01', '2026-03-31', 'H')",
              "set generator others_id_gen to 100"});
    }

    void TearDown() override
    {
        SetModalRunner(nullptr);
        delete fmAbsence;
        SessionFixture::TearDown();
    }

    std::set<int> listed(const TAbsenceFilter& f)
    {
        const TAbsenceQuery q = AbsenceQuery(f);
        dbkit::Query qu(DM->IBDB, DM->trRead);
        qu.setSql(q.sql);
        qu.params() = q.params;
        std::set<int> ids;
        for (qu.open(); !qu.eof(); qu.next())
            ids.insert(qu.value("rec_num").toInt());
        return ids;
    }

    std::set<int> shown()
    {
        std::set<int> ids;
        for (int r = 0; r < fmAbsence->quEvents->rowCount(); ++r)
            ids.insert(fmAbsence->quEvents->value(r, "rec_num").toInt());
        return ids;
    }

    TfmAbsence& openFor(const QDate& from, const QDate& to)
    {
        ShowAbsenceForm();
        fmAbsence->bDate->setDate(from);
        fmAbsence->eDate->setDate(to);
        fmAbsence->bbRefresh->click();
        return *fmAbsence;
    }
};

QDate mar(int day) { return QDate(2026, 3, day); }

TEST_F(Absences, PeriodListsEveryAbsenceThatSharesADayWithIt)
{
    const struct {
        int from, to;
        std::set<int> expected;
    } cases[] = {
        {10, 15, {1, 2, 3}}, // 1: spans the whole period; 2 ends in it, 3 starts in it
        {15, 25, {1, 3, 4}}, // 1 ends in it, 4 lies on its last day
        {12, 13, {1}},       // only the spanning absence
        {21, 24, {}},        // between absences
        {20, 20, {1}},       // the last day of an absence counts
        {26, 31, {}},        // the hidden placeholder spans it but is never listed
        {1, 31, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        TAbsenceFilter f;
        f.from = mar(c.from);
        f.to = mar(c.to);
        EXPECT_EQ(listed(f), c.expected) << c.from << "-" << c.to;
    }
}

// The period's times bound it, yet an absence takes its days whole: a
// period that touches a day at any hour lists the absences of that day.
TEST_F(Absences, PeriodTimesNeverCutAnAbsenceDayShort)
{
    const struct {
        int from;
        QTime fromTime;
        int to;
        QTime toTime;
        std::set<int> expected;
    } cases[] = {
        {25, QTime(9, 0), 25, QTime(18, 0), {4}},        // within the one day of absence 4
        {16, QTime(12, 0), 24, QTime(8, 0), {1, 3}},     // 3 ends on the 16th, before noon or not
        {20, QTime(23, 0), 21, QTime(1, 0), {1}},        // the last hour of the 20th
        {11, QTime(23, 59, 59), 13, QTime(0, 0), {1, 2}}, // the last second of the 11th
        {21, QTime(0, 0), 24, QTime(23, 59, 59), {}},
    };
    for (const auto& c : cases) {
        TAbsenceFilter f;
        f.from = mar(c.from);
        f.fromTime = c.fromTime;
        f.to = mar(c.to);
        f.toTime = c.toTime;
        EXPECT_EQ(listed(f), c.expected) << c.from << " " << c.fromTime.toString().toStdString() << " - " << c.to
                                         << " " << c.toTime.toString().toStdString();
    }
}

TEST_F(Absences, CausesAndPeopleNarrowTheList)
{
    const struct {
        QString causes;
        TPeopleFilter people;
        std::set<int> expected;
    } cases[] = {
        {"KBHW", {}, {1, 2, 3, 4}},
        {"B", {}, {2}},
        {"KW", {}, {3, 4}},
        {"KBHW", {true, {102}}, {2, 3}},
        {"H", {true, {102}}, {}},
        // A restricted operator whose departments hold nobody sees nothing.
        {"KBHW", {true, {}}, {}},
    };
    for (const auto& c : cases) {
        TAbsenceFilter f;
        f.from = mar(1);
        f.to = mar(31);
        f.causes = c.causes;
        f.people = c.people;
        EXPECT_EQ(listed(f), c.expected) << c.causes.toStdString() << " " << c.people.ids.size();
    }
}

TEST_F(Absences, WindowShowsCausesAsWordsAndCountsTheRows)
{
    TfmAbsence& w = openFor(mar(1), mar(31));
    EXPECT_EQ(w.windowTitle(), "Невыходы по уважительным причинам");
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Просмотр формы НЕВЫХОДЫ'"), 1);
    ASSERT_EQ(w.quEvents->rowCount(), 4);
    EXPECT_EQ(w.laCount->text(), "Число событий: 4");
    std::map<int, QString> words;
    for (int r = 0; r < 4; ++r)
        words[w.quEvents->value(r, "rec_num").toInt()] = w.quEvents->value(r, "cause").toString();
    EXPECT_EQ(words[1], "Отпуск");
    EXPECT_EQ(words[2], "Больничный");
    EXPECT_EQ(words[3], "Командировка");
    EXPECT_EQ(words[4], "Прочее");
    EXPECT_EQ(w.quEvents->value(0, "user_name").toString(), "Иванов Иван Иванович");

    // The cause boxes take effect; with none ticked the operator is told so.
    w.chbOtp->click();
    EXPECT_EQ(shown(), (std::set<int>{2, 3, 4}));
    for (QCheckBox* b : {w.chbBol, w.chbKom, w.chbDr})
        b->setChecked(false);
    messages.clear();
    w.bbRefresh->click();
    EXPECT_EQ(messages, QStringList{"Не отмечена ни одна причина невыхода."});
}

TEST_F(Absences, ThePeriodRunsFromMidnightToNowAndEnterInAnyOfItsFieldsRunsTheQuery)
{
    ShowAbsenceForm();
    TfmAbsence& w = *fmAbsence;
    EXPECT_EQ(w.bTime->time(), QTime(0, 0, 0)) << w.bTime->text().toStdString();
    const QTime end = w.eTime->time();
    ASSERT_TRUE(end.isValid()) << w.eTime->text().toStdString();
    EXPECT_LE(qAbs(end.secsTo(QTime::currentTime())), 5) << "the end is the time of opening";

    w.bDate->setDate(mar(25));
    w.eDate->setDate(mar(25));
    w.bTime->setTime(QTime(9, 0));
    w.eTime->setTime(QTime(18, 0));
    for (QLineEdit* field : std::initializer_list<QLineEdit*>{w.bDate, w.bTime, w.eDate, w.eTime}) {
        SCOPED_TRACE(field->objectName().toStdString());
        w.quEvents->close();
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(shown(), std::set<int>{4});
    }
    // Left empty or half-typed, a field takes Enter alike: the query says
    // what is wrong and the list keeps its rows.
    const struct {
        QLineEdit* field;
        const char* typed;
    } unfinished[] = {{w.bDate, ""}, {w.bTime, "9:0"}, {w.eDate, "25.3"}, {w.eTime, ""}};
    for (const auto& c : unfinished) {
        SCOPED_TRACE(c.field->objectName().toStdString());
        const QString kept = c.field->text();
        c.field->clear();
        QTest::keyClicks(c.field, c.typed);
        messages.clear();
        QTest::keyClick(c.field, Qt::Key_Return);
        EXPECT_EQ(messages, QStringList{"Неверно указан период."});
        EXPECT_EQ(shown(), std::set<int>{4});
        c.field->setText(kept);
    }

    // On one day the times order the period: an end before the start is refused.
    w.eTime->setTime(QTime(8, 0));
    messages.clear();
    w.bbRefresh->click();
    EXPECT_EQ(messages, QStringList{"Дата конца периода меньше даты начала. Уточните."});
    EXPECT_EQ(shown(), std::set<int>{4}) << "the list keeps its rows";
}

// Every activation reads the list afresh; what keeps the query from running
// is not told then, since each message box closing activates the window again.
TEST_F(Absences, ActivationReadsTheListAfresh)
{
    TfmAbsence& w = openFor(mar(1), mar(31));
    exec("insert into wt_absence (rec_num, user_id, date_beg, date_end, cause, note) "
         "values (50, 102, '2026-03-28', '2026-03-29', 'H', '')");
    ASSERT_TRUE(w.quEvents->locate("rec_num", 3));
    ActivateForm(&w);
    EXPECT_EQ(shown(), (std::set<int>{1, 2, 3, 4, 50}));
    EXPECT_EQ(w.quEvents->field("rec_num").toInt(), 3) << "it stays on its row";
    EXPECT_EQ(w.laCount->text(), "Число событий: 5");

    messages.clear();
    exec("delete from wt_absence where rec_num=50");
    w.eDate->clear();
    ActivateForm(&w);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(shown(), (std::set<int>{1, 2, 3, 4, 50}));
}

// The titles are Russian words: "С" and "По" (from, to), not a Latin letter
// that only looks like one.
TEST_F(Absences, ColumnTitlesAreRussian)
{
    TfmAbsence& w = openFor(mar(1), mar(31));
    ASSERT_FALSE(w.RzDBGrid1->columns().isEmpty());
    EXPECT_EQ(w.RzDBGrid1->column(0).caption, "С");
    for (const GridColumn& c : w.RzDBGrid1->columns())
        EXPECT_FALSE(c.caption.contains(QRegularExpression("[A-Za-z]"))) << c.caption.toStdString();
}

TEST_F(Absences, TickedEmployeesLimitTheWindow)
{
    TfmAbsence& w = openFor(mar(1), mar(31));
    for (QTreeWidgetItem* n : w.tvUsers->nodes(2))
        if (TCheckTree::nodeId(n) == 102)
            n->setCheckState(0, Qt::Checked);
    w.bbRefresh->click();
    EXPECT_EQ(shown(), (std::set<int>{2, 3}));
}

TEST_F(Absences, RestrictedOperatorSeesOnlyHisDepartmentsEvenWithNothingTicked)
{
    exec({"insert into departments (dep_id, dep_name, firm_id) values (5, 'Склад', 0)",
          "update users set dep_id=5 where user_id=102",
          "insert into oper_dep (prof_id, build_id, firm_id, dep_id) values (1, 0, 0, 5)"});
    login(1, 1, "D", "A");
    EXPECT_EQ(openFor(mar(1), mar(31)).quEvents->rowCount(), 2);
    EXPECT_EQ(shown(), (std::set<int>{2, 3}));
    delete fmAbsence;

    // His departments hold nobody now: he sees nothing, not everybody.
    exec("update users set dep_id=0 where user_id=102");
    openFor(mar(1), mar(31));
    EXPECT_EQ(shown(), std::set<int>{});
}

TEST_F(Absences, AddedAbsenceAppearsInTheList)
{
    TfmAbsence& w = openFor(mar(1), mar(31));
    SetModalRunner([](QDialog* d) {
        auto& f = *static_cast<TfrmProgul*>(d);
        EXPECT_TRUE(f.cbUser->selectValue("102"));
        f.bDate->setDate(QDate(2026, 3, 27));
        f.eDate->setDate(QDate(2026, 4, 2));
        f.rbKom->setChecked(true);
        f.edNotes->setText("Омск");
        f.bbSave->click();
        return 0;
    });
    w.bbAdd->click();
    EXPECT_EQ(count("wt_absence where user_id=102 and date_beg='2026-03-27' and date_end='2026-04-02' and "
                    "cause='K' and note='Омск'"),
              1);
    EXPECT_EQ(shown(), (std::set<int>{1, 2, 3, 4, 101}));
}

TEST_F(Absences, DeleteAsksFirstAndStandsOnTheRowAbove)
{
    TfmAbsence& w = openFor(mar(1), mar(31));
    // Ordered by start: 1, 2, 3, 4.
    ASSERT_TRUE(w.quEvents->locate("rec_num", 3));
    answerYes = false;
    w.BtnCancel->click();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(count("wt_absence where rec_num=3"), 1);

    answerYes = true;
    w.BtnCancel->click();
    EXPECT_EQ(count("wt_absence where rec_num=3"), 0);
    EXPECT_EQ(w.quEvents->field("rec_num").toInt(), 2);
    EXPECT_EQ(count("oper_log where msg_type=9 and n_msg starting with 'Удал. невыход: Петров Пётр Петрович'"), 1);

    // The first row deleted: the list stays on its (new) first row.
    ASSERT_TRUE(w.quEvents->locate("rec_num", 1));
    w.BtnCancel->click();
    EXPECT_EQ(w.quEvents->currentRow(), 0);
    EXPECT_EQ(w.quEvents->field("rec_num").toInt(), 2);
}

TEST_F(Absences, DeleteNeedsItsRightWhereverItStarts)
{
    TfmAbsence& w = openFor(mar(1), mar(31));
    exec("update oper_func set flag_delete='N' where prof_id=1 and func_id=(select func_id from skud_func where "
         "form_name='fmAbsence')");
    ASSERT_TRUE(w.quEvents->locate("rec_num", 2));
    w.formActions->action("BtnCancel")->trigger();
    EXPECT_EQ(count("wt_absence where rec_num=2"), 1);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(messages.contains("Недостаточно прав для выполнения операции."));
}

TEST_F(Absences, FailedDeleteRollsBackLogsAndSaysSo)
{
    TfmAbsence& w = openFor(mar(1), mar(31));
    ASSERT_TRUE(w.quEvents->locate("rec_num", 2));
    // Another workstation removed it meanwhile.
    exec("delete from wt_absence where rec_num=2");
    messages.clear();
    w.BtnCancel->click();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.back().startsWith("Невыход не удален.")) << messages.back().toStdString();
    EXPECT_EQ(count("oper_log where msg_type=3"), 1);
    EXPECT_EQ(count("oper_log where msg_type=9"), 0);
}

} // namespace
