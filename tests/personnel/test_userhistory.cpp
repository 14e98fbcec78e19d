// The employee history: each stored version with the firm, department and
// position as they stood when it was written.
#include "SessionFixture.h"

#include "ComboValues.h"
#include "DataSet.h"
#include "DateField.h"
#include "TimeEdit.h"
#include "arc_users.h"

#include <QCheckBox>
#include <QAction>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

#define T1 "2025-03-01 10:00:00"
#define T2 "2025-03-05 12:00:00"
#define T3 "2025-04-01 09:30:00"
#define T4 "2025-05-01 08:00:00"

// Versions of employee 300 written directly, at known moments:
//   T1 firm "Альфа", department "Цех" and position "Мастер" written in the
//      same instant as the employee's first version;
//   T2 the employee's phone changed;
//   T3 the firm renamed "Альфа-Плюс" together with the employee's next version;
//   T4 a version pointing at position 9, which has no version at all.
struct UserHistory : SessionFixture {
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec({"insert into opers (oper_id, oper_name, login, prof_id) values (5, 'Кадры', 'hr', 1)",
              "insert into firms_h (firm_id_num, firm_id, firm_name, date_record) values (101, 40, 'Альфа', '" T1 "')",
              "insert into firms_h (firm_id_num, firm_id, firm_name, date_record) values (102, 40, 'Альфа-Плюс', '" T3 "')",
              "insert into departments_h (dep_id_num, dep_id, dep_name, date_record) values (101, 41, 'Цех', '" T1 "')",
              "insert into positions_h (pos_id_num, pos_id, pos_name, date_record) values (101, 42, 'Мастер', '" T1 "')",
              version(1001, T1, "'111'", 42), version(1002, T2, "'222'", 42), version(1003, T3, "'222'", 42),
              version(1004, T4, "'222'", 9),
              // Another person's version is never listed.
              "insert into users_h (user_id_num, user_id, user_fam, date_record, oper_id, photo_id) values "
              "(1009, 301, 'Другой', '" T2 "', 5, 0)"});
    }
    void TearDown() override
    {
        if (fmArcUsers) {
            fmArcUsers->close();
            delete fmArcUsers;
        }
        SessionFixture::TearDown();
    }

    static QString version(int num, const char* at, const char* phone, int pos)
    {
        return QString("insert into users_h (user_id_num, user_id, user_fam, user_name, phone, firm_id, dep_id, "
                       "pos_id, sign, visitor, oper_id, photo_id, date_record) values (%1, 300, 'Кузнецов', "
                       "'Олег', %2, 40, 41, %3, 0, 'N', 5, 0, '%4')")
            .arg(num)
            .arg(phone)
            .arg(pos)
            .arg(at);
    }

    // Each listed version as "phone firm/department/position operator".
    QStringList rows(dbkit::DataSet& ds)
    {
        ds.fetchAll();
        QStringList out;
        for (int r = 0; r < ds.rowCount(); ++r)
            out << ds.value(r, "phone").toString() + " " + ds.value(r, "firm_name").toString() + "/" +
                       ds.value(r, "dep_name").toString() + "/" + ds.value(r, "pos_name").toString() + " " +
                       ds.value(r, "oper_name").toString();
        return out;
    }

    QStringList listed(bool period = false, const QDateTime& from = {}, const QDateTime& to = {})
    {
        const TUserHistoryQuery q = UserHistoryQuery(300, period, from, to);
        dbkit::DataSet ds(dm->IBDB, dm->trRead);
        ds.setSelectSql(q.sql);
        ds.params() = q.params;
        ds.open();
        return rows(ds);
    }
};

TEST_F(UserHistory, ListsEveryVersionAsItStood)
{
    EXPECT_EQ(listed(), (QStringList{"111 Альфа/Цех/Мастер Кадры", "222 Альфа/Цех/Мастер Кадры",
                                     "222 Альфа-Плюс/Цех/Мастер Кадры", "222 Альфа-Плюс/Цех/ Кадры"}));
}

TEST_F(UserHistory, APeriodTakesItsStartAndLeavesItsEnd)
{
    const QDateTime t2 = QDateTime::fromString(T2, "yyyy-MM-dd hh:mm:ss");
    const QDateTime t3 = QDateTime::fromString(T3, "yyyy-MM-dd hh:mm:ss");
    EXPECT_EQ(listed(true, t2, t3), QStringList{"222 Альфа/Цех/Мастер Кадры"});
}

TEST_F(UserHistory, TheWindowStartsEmptyAndFollowsTheChosenEmployee)
{
    exec("insert into users (user_id, user_fam, user_name, user_sname) values (300, 'Кузнецов', 'Олег', 'Ильич')");
    ShowArcUsersForm(0);
    ASSERT_TRUE(fmArcUsers);
    EXPECT_FALSE(fmArcUsers->quHistory->isOpen() && fmArcUsers->quHistory->rowCount() > 0);

    const int row = fmArcUsers->cbUsers->findValue("300");
    ASSERT_GT(row, 0);
    fmArcUsers->cbUsers->setCurrentIndex(row);
    fmArcUsers->cbUsersChange();
    EXPECT_EQ(fmArcUsers->UserId, 300);
    // The insert above wrote a version of its own, after the four.
    QStringList shown = rows(*fmArcUsers->quHistory);
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown.first(), "111 Альфа/Цех/Мастер Кадры");
}

// With "за период:" ticked, a period that gives none is named to the
// operator and the list keeps its rows; a whole one lists its versions.
TEST_F(UserHistory, AnUnfinishedPeriodIsNamedAndTheListKept)
{
    exec("insert into users (user_id, user_fam, user_name, user_sname) values (300, 'Кузнецов', 'Олег', 'Ильич')");
    ShowArcUsersForm(300);
    ASSERT_TRUE(fmArcUsers);
    TfmArcUsers& w = *fmArcUsers;
    ASSERT_EQ(rows(*w.quHistory).size(), 5);
    QTest::mouseClick(w.chbBD, Qt::LeftButton);
    ASSERT_TRUE(w.chbBD->isChecked());
    const auto wholePeriod = [&w] {
        w.bDate->setText("05.03.2025");
        w.bTime->setText("12:00:00");
        w.eDate->setText("01.04.2025");
        w.eTime->setText("9:30:00");
    };
    const struct {
        QLineEdit* field;
        const char* typed;
        QString told;
    } cases[] = {
        {w.bDate, "", "Не указана дата начала периода!"},
        {w.bTime, "12:0", "Неверно указано время начала периода. Укажите время в виде ч:мм:сс."},
        {w.eDate, "01.04.20", "Неверно указана дата конца периода. Укажите дату в виде дд.мм.гггг."},
        {w.eTime, "", "Не указано время конца периода!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field->objectName().toStdString());
        wholePeriod();
        c.field->clear();
        QTest::keyClicks(c.field, c.typed);
        messages.clear();
        QTest::mouseClick(w.bbRefresh, Qt::LeftButton);
        EXPECT_EQ(messages, QStringList{c.told});
        EXPECT_EQ(rows(*w.quHistory).size(), 5) << "the list stays";
        EXPECT_EQ(w.focusWidget(), c.field);
    }
    wholePeriod();
    messages.clear();
    QTest::mouseClick(w.bbRefresh, Qt::LeftButton);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(rows(*w.quHistory), QStringList{"222 Альфа/Цех/Мастер Кадры"});
}

// The toolbar carries the buttons that have no work behind them as well,
// shown but disabled; the others stay enabled.
TEST_F(UserHistory, ButtonsWithoutAnActionAreShownDisabled)
{
    ShowArcUsersForm(0);
    ASSERT_TRUE(fmArcUsers);
    fmArcUsers->show();
    QHash<QString, bool> enabled;
    for (QAction* a : fmArcUsers->toolBar->actions())
        if (QWidget* b = fmArcUsers->toolBar->widgetForAction(a); b && b->isVisible())
            enabled.insert(a->text(), b->isEnabled());
    for (const char* idle : {"Восстановить сотрудника из архива", "Показать/скрыть дополнительную информацию",
                             "Экспорт списка в Excel", "Печать списка..."}) {
        ASSERT_TRUE(enabled.contains(idle)) << idle;
        EXPECT_FALSE(enabled.value(idle)) << idle;
    }
    for (const char* working : {"Обновить окно", "Показать/скрыть фотографию", "Видимость полей",
                                "Выровнять ширину столбцов по значению", "Закрыть"})
        EXPECT_TRUE(enabled.value(working)) << working;
}

} // namespace
