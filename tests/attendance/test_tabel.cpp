// The monthly timesheets: the database's day cells, hand-computed; the
// windows' statements run word for word; decoding, printing and a failed run.

#include "PdfText.h"
#include "SessionFixture.h"

#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Query.h"
#include "Transaction.h"
#include "formactions.h"
#include "fmWait.h"
#include "fr_preview.h"
#include "t12simple.h"
#include "tabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// April 2024: the 1st is a Monday. Schedule 1 is the shipped 40-hour week
// (09:00-18:00, an hour's break, 30 minutes' tolerance) counted from Monday
// 26.03.2012; schedule 2 a night shift 22:00-06:00 every day without a break.
QStringList Installation()
{
    // The order matters where rows refer to others, such as a schedule to its shift. Schedule 2
    // has a cycle of one day and zero tolerance, so a single lateness minute counts. Person 103
    // gets no schedule at all, and 103 and 104 have department 0. In user_exec, begin_exec is the
    // day the cycle is counted from, begin_action the day the schedule takes effect.
    return {
        "insert into departments (dep_id, dep_name) values (10, 'Цех')",
        "insert into users (user_id, user_fam, user_name, user_sname, dep_id) values (101, 'Иванов', 'Иван', "
        "'Иванович', 10)",
        "insert into users (user_id, user_fam, user_name, user_sname, dep_id) values (102, 'Петров', 'Пётр', "
        "'Петрович', 10)",
        "insert into users (user_id, user_fam, user_name, user_sname, dep_id) values (103, 'Сидоров', 'Сидор', "
        "'Сидорович', 0)",
        "insert into users (user_id, user_fam, user_name, user_sname, dep_id) values (104, 'Орлова', 'Анна', "
        "'Павловна', 0)",
        "insert into workdays (day_id, name, begin_work, end_work, dinner) values (2, 'Ночная', '22:00:00', "
        "'06:00:00', '00:00:00')",
        "insert into workmask (exec_id, mask_count, name, dopusk) values (2, 1, 'Ночи', '00:00:00')",
        "insert into wm_days (exec_id, day_num, day_id) values (2, 1, 2)",
        "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) values (1, 101, 1, "
        "'2012-03-26 00:00:00', '2020-01-01 00:00:00')",
        "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) values (2, 102, 2, "
        "'2012-03-26 00:00:00', '2020-01-01 00:00:00')",
        "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) values (3, 104, 1, "
        "'2012-03-26 00:00:00', '2020-01-01 00:00:00')",
        // Zones: 1 "Здание" through readers 70 (in) and 71 (out), 2 "Склад"
        // through 80 (in) and 81 (out).
        "insert into zones (zone_id, zone_name) values (1, 'Здание')",
        "insert into zones (zone_id, zone_name) values (2, 'Склад')",
        "insert into zone_readers_ent (zone_id, reader_enter) values (1, 70)",
        "insert into zone_readers_exit (zone_id, reader_exit) values (1, 71)",
        "insert into zone_readers_ent (zone_id, reader_enter) values (2, 80)",
        "insert into zone_readers_exit (zone_id, reader_exit) values (2, 81)",
    };
}

struct Tabel : SessionFixture {
    // Source of unique log ids. GoogleTest builds a new fixture object for each test, so numbering
    // restarts at 1 each time.
    int logId = 0;

    void SetUp() override
    {
        SessionFixture::SetUp();
        exec(Installation());
    }
    void TearDown() override
    {
        // Both windows are removed before the base fixture is torn down; deleting a null pointer
        // is harmless when a test opened neither.
        delete fmTabel;
        delete fmT12Simple;
        SessionFixture::TearDown();
    }

    // A pass of an employee at a time, through a reader (event "Проход").
    void pass(int userId, const QString& at, int readerId = 70, int code = 1)
    {
        // The defaults describe an ordinary pass at the building's entry reader 70. Tests give
        // another reader to set the direction or zone, or another code for an event that must be
        // ignored.
        exec(QString("insert into event_log (log_id, user_id, reader_id, event_date, event_code) values (%1, %2, "
                     "%3, '%4', %5)")
                 .arg(++logId)
                 .arg(userId)
                 .arg(readerId)
                 .arg(at)
                 .arg(code));
    }
    void absence(int rec, int userId, const QString& from, const QString& to, const QString& cause)
    {
        exec(QString("insert into wt_absence (rec_num, user_id, date_beg, date_end, cause) values (%1, %2, '%3', "
                     "'%4', '%5')")
                 .arg(rec)
                 .arg(userId)
                 .arg(from, to, cause));
    }

    // The rows of a window's statement on a work set of the given people
    // (and zones), as the window runs it; by user name.
    QHash<QString, QVariantMap> run(const QString& statement, int runId, const QList<int>& users,
                                    const QList<int>& zones = {})
    {
        // The run id ties the work rows to the statement, so the same number must be built into
        // the statement text. The rows are not removed here: each call within a test needs a fresh
        // id, or the people of an earlier run would mix in.
        QStringList s;
        for (int u : users)
            s << QString("insert into urv_user (id, user_id) values (%1, %2)").arg(runId).arg(u);
        for (int z : zones)
            s << QString("insert into urv_zone (id, zone_id) values (%1, %2)").arg(runId).arg(z);
        exec(s);
        QHash<QString, QVariantMap> rows;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql(statement);
        for (q.open(); !q.eof(); q.next()) {
            QVariantMap r;
            // Names are lowered because the database may hand columns back in capitals; tests then
            // read "day1" or "itog" whatever the case in the statement.
            for (int i = 0; i < q.columnCount(); ++i)
                r[q.columnName(i).toLower()] = q.value(i);
            // Keyed by full name, so two people of the same name would collapse into one entry.
            // Tests with several people check the size for that reason.
            rows[r.value("user_name").toString()] = r;
        }
        return rows;
    }
};

// Seconds of an "hh:mm:ss" text (hours may pass 24); 0 for a blank.
qint64 secs(const QString& t)
{
    // Turns "08:20:00" into 30000. The blank that stands for an unknown worked time has no colons,
    // so it gives 0 and adds nothing to a sum; a caller cannot tell it from a true zero.
    const QStringList p = t.trimmed().split(':');
    if (p.size() != 3)
        return 0;
    return p[0].toLongLong() * 3600 + p[1].toLongLong() * 60 + p[2].toLongLong();
}

// The five figures of a day cell, in seconds. They start at zero, which is what cells without
// figures, such as a day off, contribute.
struct Figures {
    qint64 worked = 0, late = 0, early = 0, over = 0, shortfall = 0;
};
// Splits a cell such as "W 08:20:00O00:40:00U01:00:00P00:20:00N00:00:00" into worked time and the
// figures after O, U, P and N: late, early, over and shortfall.
Figures figuresOf(const QString& cell)
{
    Figures f;
    // The search for the O mark starts at index 2, past the kind letter, because an excused day is
    // itself the cell "O ". In a full W cell the mark is at 10, so 8 characters are taken; without
    // a mark, as in "T 02:00:00", the length -1 takes the rest.
    f.worked = secs(cell.mid(2, cell.indexOf('O', 2) < 0 ? -1 : cell.indexOf('O', 2) - 2));
    // Each group runs up to the next mark letter, so the fields may vary in width. Cells without
    // the four marks do not match and keep zeros for these figures.
    static const QRegularExpression rx("O([^U]*)U([^P]*)P([^N]*)N(.*)$");
    const QRegularExpressionMatch m = rx.match(cell.mid(2));
    if (m.hasMatch()) {
        f.late = secs(m.captured(1));
        f.early = secs(m.captured(2));
        f.over = secs(m.captured(3));
        f.shortfall = secs(m.captured(4));
    }
    return f;
}

} // namespace

TEST(TabelLogic, DaysOfTheMonthFollowTheGregorianCalendar)
{
    // The century years separate the full rule from a plain division by four: 2000 is a leap year,
    // 1900 and 2100 are not. Month 13 gives 0 days instead of an error.
    struct {
        int month, year, days;
    } cases[] = {{2, 2012, 29}, {2, 2011, 28}, {4, 2011, 30}, {1, 2011, 31}, {12, 2024, 31},
                 {2, 2000, 29}, {2, 1900, 28}, {2, 2100, 28}, {13, 2011, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TabelDaysInMonth(c.month, c.year), c.days) << c.month << "." << c.year;
    // In a title the day is written without a leading zero and the month with one. The print and
    // header tests look for dates in this form.
    EXPECT_EQ(TabelDayTitle(5, 3, 2011), "5.03.2011");
    EXPECT_EQ(TabelDayTitle(29, 12, 2012), "29.12.2012");
}

TEST(TabelLogic, TheStatementsSelectExactlyTheDaysOfTheMonth)
{
    // February is tried in a leap and a common year and the other months with 30 and 31 days, so
    // each of the optional columns 29, 30 and 31 is seen both present and absent.
    struct {
        int month, year;
        QStringList present, absent;
    } cases[] = {{2, 2012, {"t.day28", ",t.day29"}, {"t.day30", "t.day31"}},
                 {2, 2011, {"t.day28"}, {"t.day29", "t.day30", "t.day31"}},
                 {4, 2011, {",t.day29", ",t.day30"}, {"t.day31"}},
                 {1, 2011, {",t.day29", ",t.day30", ",t.day31"}, {}}};
    for (const auto& c : cases) {
        // Both builders go through the same checks, since the basic and the extended timesheet
        // must offer the same day columns for a month.
        for (const QString& sql : {TabelSql(7, c.month, c.year), T12SimpleSql(7, c.month, c.year, false)}) {
            for (const QString& p : c.present)
                EXPECT_TRUE(sql.contains(p)) << sql.toStdString();
            for (const QString& a : c.absent)
                EXPECT_FALSE(sql.contains(a)) << sql.toStdString();
        }
    }
    // simplified() folds runs of whitespace into one space, so line breaks in the statement are
    // free, but the wording, column order and arguments are not. The last argument true becomes
    // 'Y', the midnight flag.
    EXPECT_EQ(T12SimpleSql(7, 4, 2011, true).simplified(),
              "select t.USER_NAME, t.dep_name, t.day1, "
              "t.day2,t.day3,t.day4,t.day5,t.day6,t.day7,t.day8,t.day9,t.day10,t.day11,t.day12,t.day13,t.day14,t."
              "day15,t.day16,t.day17,t.day18,t.day19,t.day20,t.day21,t.day22,t.day23,t.day24,t.day25,t.day26,t.day27,"
              "t.day28 ,t.day29 ,t.day30 , t.days_all from pr_tabel_simple(7, 4, 2011,'Y') t order by user_name");
    // The run id appears twice, once for each of the procedure's first two parameters. The left
    // join keeps people whose department row does not exist.
    EXPECT_TRUE(TabelSql(7, 4, 2011)
                    .simplified()
                    .endsWith(", ITOG from pr_tabel (7, 7,4, 2011,0) t join users u on t.user_id=u.user_id left join "
                              "departments d on u.dep_id=d.dep_id order by t.user_name"));
}

TEST(TabelLogic, ACellReadsByItsKindAndTheView)
{
    using V = TTabelView;
    // Three shapes of a shift day: all figures set, no overtime but a shortfall, and an unknown
    // worked time with a known lateness. The blank is as wide as a time, so the marks stay in
    // their places.
    const QString w = "W 08:20:00O00:40:00U01:00:00P00:20:00N00:00:00";
    const QString wShort = "W 07:30:00O00:00:00U00:30:00P00:00:00N00:30:00";
    const QString wUnknown = "W         O00:10:00U00:00:00P00:00:00N00:00:00";
    const QString t = "T 02:00:00";
    const QString tUnknown = "T         ";
    // A default QColor is invalid and stands for "no colour of its own"; comparing with it is
    // different from comparing with white, which the print expects for a plain worked time.
    const QColor none;
    // The same cell reads differently by view and by target. For "T 02:00:00" the lateness view
    // says on screen that the exit was outside the schedule, but in print shows 02:00:00. Text of
    // an unknown kind comes back unchanged with decoded false.
    struct {
        QString cell;
        V view;
        bool print;
        bool decoded;
        QString text;
        QColor color;
    } cases[] = {
        {w, V::Urv, false, true, "08:20:00", none},
        {w, V::Opozd, false, true, "00:40:00", none},
        {w, V::Uhod, false, true, "01:00:00", none},
        {w, V::Pere, false, true, "00:20:00", TabelColorOutside},
        {w, V::Urv, true, true, "08:20:00", Qt::white},
        {w, V::Pere, true, true, "00:20:00", TabelColorOutside},
        // No overtime: the shortfall on the shortfall's colour.
        {wShort, V::Pere, false, true, "00:30:00", TabelColorAbsent},
        {wUnknown, V::Urv, false, true, "нет данных", none},
        {wUnknown, V::Opozd, false, true, "00:10:00", none},
        {t, V::Urv, false, true, "02:00:00", TabelColorOutside},
        {t, V::Opozd, false, true, "выход вне графика", TabelColorOutside},
        {t, V::Uhod, false, true, "выход вне графика", TabelColorOutside},
        {t, V::Pere, false, true, "02:00:00", TabelColorOutside},
        // The print gives a day without a shift its worked time in every view.
        {t, V::Opozd, true, true, "02:00:00", TabelColorOutside},
        {tUnknown, V::Urv, false, true, "нет данных", TabelColorOutside},
        {tUnknown, V::Uhod, true, true, "нет данных", TabelColorOutside},
        {"P ", V::Pere, false, true, "отсутствовал(а)", TabelColorAbsent},
        {"H ", V::Urv, true, true, "выходной", TabelColorDayOff},
        {"K ", V::Opozd, false, true, "командировка", TabelColorTrip},
        {"O ", V::Uhod, false, true, "по ув. причине", TabelColorExcused},
        {"B ", V::Urv, false, true, "больничный", TabelColorSick},
        {"X something", V::Urv, false, false, "X something", none},
        {"", V::Urv, false, false, "", none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell.toStdString() + " view " + std::to_string(int(c.view)) + (c.print ? " print" : ""));
        const TTabelCell d = DecodeTabelCell(c.cell, c.view, c.print);
        EXPECT_EQ(d.decoded, c.decoded);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.color, c.color);
    }
}

TEST_F(Tabel, TheBasicTimesheetComputesEachDayByHand)
{
    // Monday 1st: 09:10-18:30 (in tolerance): 9:20 less the break, 20 minutes over.
    pass(101, "2024-04-01 09:10:00");
    // A pass in the middle of the day changes nothing in the basic timesheet: the stay is taken
    // from the first pass to the last, 09:10 to 18:30.
    pass(101, "2024-04-01 13:00:00");
    pass(101, "2024-04-01 18:30:00");
    // Tuesday: 40 minutes late, an hour early.
    pass(101, "2024-04-02 09:40:00");
    // From 09:40 to 17:00 is 7:20, less the hour's break 6:20, which is 1:40 short of eight hours.
    // The lateness is the full 40 minutes: the tolerance decides whether it counts and is not
    // subtracted from it.
    pass(101, "2024-04-02 17:00:00");
    // Wednesday: nothing. Thursday: one pass, 35 minutes late.
    pass(101, "2024-04-04 09:35:00");
    // Saturday: two hours without a shift.
    pass(101, "2024-04-06 10:00:00");
    // Without a shift no break is taken off, so the two hours stay whole and the cell is of kind
    // T.
    pass(101, "2024-04-06 12:00:00");
    // Events that are not passes count for nothing.
    pass(101, "2024-04-05 08:00:00", 70, 7);
    // Were codes 7 and 21 taken as passes, Friday the 5th would show twelve hours less the break;
    // it must read as absent instead.
    pass(101, "2024-04-05 20:00:00", 70, 21);
    // The cause letters are not the letters of the cells. Causes H and W both give the excused
    // cell "O ", while "H " in a cell means a day off; B and K keep their letters.
    absence(1, 101, "2024-04-08", "2024-04-09", "H");
    absence(2, 101, "2024-04-10", "2024-04-10", "B");
    absence(3, 101, "2024-04-11", "2024-04-11", "K");
    absence(4, 101, "2024-04-12", "2024-04-12", "W");
    // A pass on a sick day does not make it worked.
    pass(101, "2024-04-10 09:00:00");
    pass(101, "2024-04-10 18:00:00");

    const auto rows = run(T12SimpleSql(5, 4, 2024, false), 5, {101});
    ASSERT_EQ(rows.size(), 1);
    const QVariantMap r = rows.value("Иванов Иван Иванович");
    EXPECT_EQ(r.value("dep_name").toString(), "Цех");
    // Days 7 and 13 are a Sunday and a Saturday without passes, hence off, while 15 and 30 are
    // working days without passes, hence absent. The excused days carry no figures and so leave
    // the total alone.
    struct {
        int day;
        QString cell;
    } days[] = {
        {1, "W 08:20:00O00:00:00U00:00:00P00:20:00N00:00:00"},
        {2, "W 06:20:00O00:40:00U01:00:00P00:00:00N01:40:00"},
        {3, "P "},
        {4, "W         O00:35:00U00:00:00P00:00:00N00:00:00"},
        {5, "P "},
        {6, "T 02:00:00"},
        {7, "H "},
        {8, "O "},
        {9, "O "},
        {10, "B "},
        {11, "K "},
        {12, "O "},
        {13, "H "},
        {15, "P "},
        {30, "P "},
    };
    for (const auto& d : days)
        EXPECT_EQ(r.value("day" + QString::number(d.day)).toString(), d.cell) << "day " << d.day;
    EXPECT_FALSE(r.contains("day31")) << "April has thirty days";
    // The total: 8:20 + 6:20 + 2:00 worked, the lateness of both late days.
    EXPECT_EQ(r.value("days_all").toString(), "W 16:40:00O01:15:00U01:00:00P00:20:00N01:40:00");
}

TEST_F(Tabel, TheMonthsTotalIsTheSumOfItsDays)
{
    // A month of irregular days, for two schedules and the midnight rule.
    std::uint32_t seed = 12345;
    const auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % std::uint32_t(n));
    };
    for (int day = 1; day <= 31; ++day) {
        // Leaves out about one day in five for all three people, so that absent days and days off
        // also take part in the sum.
        if (rnd(5) == 0)
            continue;
        for (int u : {101, 102, 103}) {
            const int n = 1 + rnd(4);
            QList<int> minutes;
            for (int i = 0; i < n; ++i)
                minutes << rnd(24 * 60);
            // Sorting makes the log ids rise with time within a person's day, as they would in a
            // real log.
            std::sort(minutes.begin(), minutes.end());
            for (int m : minutes)
                pass(u, QString("2024-03-%1 %2:%3:00")
                            .arg(day, 2, 10, QChar('0'))
                            .arg(m / 60, 2, 10, QChar('0'))
                            .arg(m % 60, 2, 10, QChar('0')));
        }
    }
    for (bool midnight : {false, true}) {
        // Each setting of the midnight flag has its own run id, 8 or 9, because the work rows of
        // the first run are still in place during the second.
        const auto rows = run(T12SimpleSql(midnight ? 8 : 9, 3, 2024, midnight), midnight ? 8 : 9, {101, 102, 103});
        ASSERT_EQ(rows.size(), 3);
        for (const QVariantMap& r : rows) {
            SCOPED_TRACE(r.value("user_name").toString().toStdString() + (midnight ? " Y" : " N"));
            Figures sum;
            for (int d = 1; d <= 31; ++d) {
                const QString cell = r.value("day" + QString::number(d)).toString();
                // A missing or empty cell would count as zero in the sum and could go unnoticed,
                // so it stops the test here.
                ASSERT_FALSE(cell.isEmpty()) << "day " << d;
                const Figures f = figuresOf(cell);
                sum.worked += f.worked;
                sum.late += f.late;
                sum.early += f.early;
                sum.over += f.over;
                sum.shortfall += f.shortfall;
            }
            const Figures total = figuresOf(r.value("days_all").toString());
            // Guards against a match of nothing with nothing: a total of zero would also equal a
            // sum of zero. Days with an unknown worked time add 0 to it, but their lateness still
            // counts.
            EXPECT_GT(total.worked, 0);
            EXPECT_EQ(total.worked, sum.worked);
            EXPECT_EQ(total.late, sum.late);
            EXPECT_EQ(total.early, sum.early);
            EXPECT_EQ(total.over, sum.over);
            EXPECT_EQ(total.shortfall, sum.shortfall);
        }
    }
}

TEST_F(Tabel, ANightShiftIsOneStayAcrossMidnightOnlyWithTheFlag)
{
    // Night shift 22:00-06:00: Monday night 21:55-06:05, Tuesday night
    // 22:20-05:30; the month before ends with a night whose exit is on the 1st.
    pass(102, "2024-03-31 22:00:00");
    pass(102, "2024-04-01 06:00:00");
    pass(102, "2024-04-01 21:55:00");
    pass(102, "2024-04-02 06:05:00");
    pass(102, "2024-04-02 22:20:00");
    pass(102, "2024-04-03 05:30:00");

    // Monday night, 21:55 to 06:05, is 8:10 and belongs to the 1st, ten minutes over the eight
    // hours. With zero tolerance and no break, 22:20 to 05:30 gives 7:10, 20 minutes late, 30
    // early and 50 short. The exit on the 3rd is used up by that night, so the 3rd itself is
    // absent.
    const auto with = run(T12SimpleSql(11, 4, 2024, true), 11, {102}).value("Петров Пётр Петрович");
    EXPECT_EQ(with.value("day1").toString(), "W 08:10:00O00:00:00U00:00:00P00:10:00N00:00:00")
        << "the morning's exit of the night before is not the 1st's";
    EXPECT_EQ(with.value("day2").toString(), "W 07:10:00O00:20:00U00:30:00P00:00:00N00:50:00");
    EXPECT_EQ(with.value("day3").toString(), "P ");

    // From 06:00 to 21:55 is 15:55, which is 7:55 over the shift. The shift ends at 06:00 of the
    // next morning, so the last pass at 21:55 counts as leaving 8:05 early.
    const auto without = run(T12SimpleSql(12, 4, 2024, false), 12, {102}).value("Петров Пётр Петрович");
    // Each calendar day alone: the 1st runs from the morning's exit to the
    // evening's entry, the 3rd has a lone pass.
    EXPECT_EQ(without.value("day1").toString(), "W 15:55:00O00:00:00U08:05:00P07:55:00N00:00:00");
    EXPECT_EQ(without.value("day3").toString(), "W         O00:00:00U00:00:00P00:00:00N00:00:00");
}

TEST_F(Tabel, AStayOpenAtMidnightDoesNotSwallowTheNextMorningsArrival)
{
    // A day worker who forgot to pass on leaving: the next morning's arrival
    // at 08:50 is the next day's entry, not the evening's exit.
    pass(101, "2024-04-01 09:00:00");
    pass(101, "2024-04-02 08:50:00");
    pass(101, "2024-04-02 18:00:00");
    // Runs with the midnight flag on, where joining the two days would be possible. The 1st keeps
    // a lone entry and thus a blank worked time; the 2nd runs from 08:50 to 18:00, 9:10 less the
    // break, giving 8:10.
    const auto r = run(T12SimpleSql(13, 4, 2024, true), 13, {101}).value("Иванов Иван Иванович");
    EXPECT_EQ(r.value("day1").toString(), "W         O00:00:00U00:00:00P00:00:00N00:00:00");
    EXPECT_EQ(r.value("day2").toString(), "W 08:10:00O00:00:00U00:00:00P00:10:00N00:00:00");
}

TEST_F(Tabel, AnEmployeeWithNoPassesIsAbsentOnShiftsAndOffOtherwise)
{
    // Both have no passes and differ only in the schedule: 104 has the 40-hour week, 103 none.
    // Without a shift a day cannot be missed, so 103 is off the whole month.
    const auto rows = run(T12SimpleSql(14, 4, 2024, false), 14, {103, 104});
    ASSERT_EQ(rows.size(), 2);
    const QVariantMap noSchedule = rows.value("Сидоров Сидор Сидорович");
    const QVariantMap week = rows.value("Орлова Анна Павловна");
    for (int d = 1; d <= 30; ++d) {
        const QString day = "day" + QString::number(d);
        EXPECT_EQ(noSchedule.value(day).toString(), "H ") << d;
        // Qt numbers the days of the week from Monday as 1, so 6 and 7 are Saturday and Sunday.
        const bool weekend = QDate(2024, 4, d).dayOfWeek() >= 6;
        EXPECT_EQ(week.value(day).toString(), weekend ? "H " : "P ") << d;
    }
    // The total keeps the form of a shift cell with zeros even when no day of the month had a
    // shift or a pass.
    EXPECT_EQ(noSchedule.value("days_all").toString(), "W 00:00:00O00:00:00U00:00:00P00:00:00N00:00:00");
    EXPECT_EQ(noSchedule.value("dep_name").toString(), "") << "department 0 reads as none";
}

TEST_F(Tabel, AScheduleChangedWithinTheMonthCountsFromItsDay)
{
    // Orlova moves from the 40-hour week to nights on Monday the 15th;
    // Sidorov, without a schedule before, gets the week from Wednesday 17th.
    exec("insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) values (4, 104, 2, "
         "'2012-03-26 00:00:00', '2024-04-15 00:00:00')");
    // The schedule starts at noon on the 17th, yet the whole of that day already counts under it:
    // the expected cell changes from "H " to "P " on the 17th, not the 18th.
    exec("insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) values (5, 103, 1, "
         "'2012-03-26 00:00:00', '2024-04-17 12:00:00')");
    const auto rows = run(T12SimpleSql(15, 4, 2024, false), 15, {101, 103, 104});
    const QVariantMap moved = rows.value("Орлова Анна Павловна");
    const QVariantMap late = rows.value("Сидоров Сидор Сидорович");
    // Person 101 keeps one schedule all month and serves as the control for the other two.
    const QVariantMap week = rows.value("Иванов Иван Иванович");
    for (int d = 1; d <= 30; ++d) {
        const QString day = "day" + QString::number(d);
        const bool weekend = QDate(2024, 4, d).dayOfWeek() >= 6;
        const QString weekCell = weekend ? "H " : "P ";
        EXPECT_EQ(week.value(day).toString(), weekCell) << d;
        // Schedule 2 has a shift each day of the week, so from the 15th on the weekends read as
        // absent too, where the 40-hour week would give a day off.
        EXPECT_EQ(moved.value(day).toString(), d < 15 ? weekCell : QString("P ")) << d;
        EXPECT_EQ(late.value(day).toString(), d < 17 ? QString("H ") : weekCell) << d;
    }
}

TEST_F(Tabel, TheExtendedTimesheetCountsThePassesOfTheChosenZones)
{
    // Monday: in at the building 08:55, the store 10:00-11:00, out of the
    // building 18:10; the store's door alone would give 10:00-11:00.
    pass(101, "2024-04-01 08:55:00", 70);
    // The store visit lies inside the stay in the building. With both zones chosen the day must
    // still be one stay from 08:55 to 18:10, 9:15 less the break, and not have the store's hour
    // added.
    pass(101, "2024-04-01 10:00:00", 80);
    pass(101, "2024-04-01 11:00:00", 81);
    pass(101, "2024-04-01 18:10:00", 71);
    // Tuesday: an exit before any entry ends nothing; a pass on a reader of
    // no zone counts for nothing.
    pass(101, "2024-04-02 07:00:00", 71);
    // The 07:00 exit is skipped, so the stay is 09:00 to 17:00: eight hours less the break make
    // seven, an hour early and an hour short.
    pass(101, "2024-04-02 09:00:00", 70);
    pass(101, "2024-04-02 12:00:00", 90);
    pass(101, "2024-04-02 17:00:00", 71);
    // A night shift's stay is one across midnight (the direction is known).
    pass(102, "2024-04-01 21:50:00", 70);
    // The statement for the extended timesheet has no midnight flag to set. Entry and exit readers
    // tell the direction, so 21:50 to 06:00 is joined into 8:10 on the 1st.
    pass(102, "2024-04-02 06:00:00", 71);
    // An employee whose department is gone is still listed.
    exec("update users set dep_id = 99 where user_id = 103");

    // For the store alone, 10:00 to 11:00 less the hour's break leaves 0 worked, an hour late,
    // seven early and eight short. The day is still a worked one, unlike the 2nd, which has no
    // pass there at all and reads as absent.
    struct {
        QList<int> zones;
        QString day1, day2, night1;
    } cases[] = {
        {{1}, "W 08:15:00O00:00:00U00:00:00P00:15:00N00:00:00", "W 07:00:00O00:00:00U01:00:00P00:00:00N01:00:00",
         "W 08:10:00O00:00:00U00:00:00P00:10:00N00:00:00"},
        {{2}, "W 00:00:00O01:00:00U07:00:00P00:00:00N08:00:00", "P ", "P "},
        {{1, 2}, "W 08:15:00O00:00:00U00:00:00P00:15:00N00:00:00", "W 07:00:00O00:00:00U01:00:00P00:00:00N01:00:00",
         "W 08:10:00O00:00:00U00:00:00P00:10:00N00:00:00"},
    };
    int runId = 20;
    for (const auto& c : cases) {
        // Raised before use, so the cases run as 21, 22 and 23; sharing an id would add the zones
        // of an earlier case to the later ones.
        ++runId;
        SCOPED_TRACE(runId);
        const auto rows = run(TabelSql(runId, 4, 2024), runId, {101, 102, 103}, c.zones);
        ASSERT_EQ(rows.size(), 3);
        // Department 99 has no row, so the left join gives a null name but keeps the person. The
        // size check above would fail with an inner join.
        EXPECT_TRUE(rows.value("Сидоров Сидор Сидорович").value("dep_name").isNull());
        const QVariantMap day = rows.value("Иванов Иван Иванович");
        EXPECT_EQ(day.value("dep_name").toString(), "Цех");
        EXPECT_EQ(day.value("day1").toString(), c.day1);
        EXPECT_EQ(day.value("day2").toString(), c.day2);
        EXPECT_EQ(rows.value("Петров Пётр Петрович").value("day1").toString(), c.night1);
        const Figures total = figuresOf(day.value("itog").toString());
        // Passes of 101 exist only on the 1st and 2nd, so these two days make up the month: for
        // the building 8:15 and 7:00, together 15:15.
        EXPECT_EQ(total.worked, figuresOf(c.day1).worked + figuresOf(c.day2).worked);
    }
}

// The windows.

namespace {

// A basic timesheet whose statement fails, as a broken procedure would.
class FailingT12 : public TfmT12Simple {
protected:
    // Replaces only the statement and asks for month 13, so that opening it fails. The work rows,
    // the waiting window and the error handling remain those of the real form.
    QString statement(int runId) const override
    {
        return "select * from pr_tabel_simple(" + QString::number(runId) + ", 13, 2024, 'N')";
    }
};

// A template, so it serves the concrete windows and their common base alike. Months are counted
// from 1 here and from 0 in the combo box. The day columns follow the two fields at once, without
// a refresh.
template <class Form>
void choose(Form& f, int month, int year)
{
    f.edYear->setText(QString::number(year));
    f.cbMonth->setCurrentIndex(month - 1);
}

// Returns the texts in the order of pages and of items on them; tests rely on that order to find a
// cell by its distance from the name. When items is given, it receives the same entries in the
// same order.
QStringList previewTexts(const std::function<void()>& print, QList<report::Item>* items = nullptr)
{
    QStringList texts;
    // The preview is modal, so print() does not return while it is open. The timer is queued first
    // and fires inside the preview's own event loop, reads the prepared pages, then closes the
    // dialog; without that close the test would hang.
    QTimer::singleShot(0, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            if (fmPreview && fmPreview->prepared())
                for (const report::PreparedPage& p : fmPreview->prepared()->pages)
                    for (const report::Item& it : p.items) {
                        texts << it.text;
                        if (items)
                            items->append(it);
                    }
            m->close();
        }
    });
    print();
    return texts;
}

} // namespace

TEST_F(Tabel, TheMonthDecidesTheDayColumnsAndTheirTitles)
{
    ShowT12SimpleForm();
    ASSERT_TRUE(fmT12Simple);
    TfmT12Simple& f = *fmT12Simple;
    // A new window starts on the current month and year and on the worked-time view.
    EXPECT_EQ(f.cbMonth->currentIndex() + 1, QDate::currentDate().month());
    EXPECT_EQ(f.edYear->text(), QString::number(QDate::currentDate().year()));
    EXPECT_TRUE(f.rbUrv->isChecked());
    // The order goes 29, 28, 30, 31 so that columns hidden for a short month must come back for a
    // longer one. Column 28 is checked too and must stay visible throughout.
    struct {
        int month, year;
        int days;
    } cases[] = {{2, 2012, 29}, {2, 2011, 28}, {4, 2011, 30}, {3, 2011, 31}};
    for (const auto& c : cases) {
        choose(f, c.month, c.year);
        EXPECT_EQ(f.DaysInMonth, c.days);
        for (int d = 28; d <= 31; ++d)
            EXPECT_EQ(f.RzDBGrid1->isColumnHidden(f.RzDBGrid1->findField("day" + QString::number(d))), d > c.days)
                << c.month << "." << c.year << " day " << d;
    }
    choose(f, 3, 2011);
    EXPECT_EQ(f.RzDBGrid1->column(f.RzDBGrid1->findField("day5")).caption, "5.03.2011");
    // An empty year changes nothing.
    f.edYear->clear();
    // The last valid month, March 2011, stays in force while the year is being retyped.
    EXPECT_EQ(f.DaysInMonth, 31);
}

TEST_F(Tabel, TheBasicWindowRunsReadsEveryRowAndLeavesNoWorkRows)
{
    pass(101, "2024-04-01 09:00:00");
    pass(101, "2024-04-01 18:00:00");
    ShowT12SimpleForm();
    TfmT12Simple& f = *fmT12Simple;
    choose(f, 4, 2024);
    // Rows read one at a time would lose employees once the work rows go.
    f.quTime->setFetchBlock(1);
    f.bbRefreshClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    ASSERT_TRUE(f.quTime->isOpen());
    // Nobody is ticked, so all four people of the fixture are listed, including 103 without a
    // schedule.
    EXPECT_EQ(f.quTime->rowCount(), 4) << "every employee of the tree";
    // The rows of the run are gone once the handler returns, while the dataset still holds its
    // result; both can be true only if it was read to the end before the cleanup.
    EXPECT_EQ(count("urv_user"), 0);
    // A child widget counts as visible only while its window is, hence the alternative. The
    // isHidden check after it catches a toolbar that was explicitly hidden and not shown again.
    EXPECT_TRUE(f.bar->isVisible() || !f.isVisible());
    EXPECT_FALSE(f.bar->isHidden());
    int row = -1;
    for (int r = 0; r < f.quTime->rowCount(); ++r)
        if (f.quTime->value(r, "user_name").toString() == "Иванов Иван Иванович")
            row = r;
    ASSERT_GE(row, 0);
    // 09:00 to 18:00 is nine hours, less the hour's break exactly the shift, so the other figures
    // are zero.
    EXPECT_EQ(f.quTime->value(row, "day1").toString(), "W 08:00:00O00:00:00U00:00:00P00:00:00N00:00:00");

    // Only the ticked employee, when one is.
    for (QTreeWidgetItem* n : f.tvUsers->nodes(2))
        n->setCheckState(0, TCheckTree::nodeId(n) == 101 ? Qt::Checked : Qt::Unchecked);
    f.bbRefreshClick();
    EXPECT_EQ(f.quTime->rowCount(), 1);
    EXPECT_EQ(count("urv_user"), 0);
}

TEST_F(Tabel, TheExtendedWindowListsTheZonesAndRunsOnTheTickedOnes)
{
    pass(101, "2024-04-01 08:55:00", 70);
    pass(101, "2024-04-01 10:00:00", 80);
    pass(101, "2024-04-01 11:00:00", 81);
    pass(101, "2024-04-01 18:10:00", 71);
    ShowTabelForm();
    ASSERT_TRUE(fmTabel);
    TfmTabel& f = *fmTabel;
    ASSERT_EQ(f.clbZone->count(), 2);
    EXPECT_EQ(f.clbZone->item(0)->text(), "Здание");
    // lbZone holds the zone ids as text in the same order as the visible list, so a ticked row can
    // be turned back into its id.
    EXPECT_EQ(f.lbZone, (QStringList{"1", "2"}));
    EXPECT_EQ(f.clbZone->currentRow(), 0);
    EXPECT_EQ(value("select count(*) from oper_log where msg_type = 2 and n_msg = 'Просмотр табеля отработанного "
                    "времени'")
                  .toInt(),
              1);
    choose(f, 4, 2024);
    // Only the store is ticked. The passes at the building's readers 70 and 71 are in the log as
    // well and would give 8:15 if the choice of zones did not reach the work rows.
    f.clbZone->item(1)->setCheckState(Qt::Checked);
    f.bbRefreshClick();
    ASSERT_TRUE(f.quTime->isOpen());
    EXPECT_EQ(count("urv_user"), 0);
    EXPECT_EQ(count("urv_zone"), 0);
    QString day1;
    for (int r = 0; r < f.quTime->rowCount(); ++r)
        if (f.quTime->value(r, "user_name").toString() == "Иванов Иван Иванович")
            day1 = f.quTime->value(r, "day1").toString();
    EXPECT_EQ(day1, "W 00:00:00O01:00:00U07:00:00P00:00:00N08:00:00") << "the store alone";

    f.chbZone->setChecked(true);
    // In Qt, setChecked emits toggled but not clicked, so the click handler is called by hand. The
    // building, not ticked before, must then be ticked along with the store.
    f.chbZoneClick();
    EXPECT_EQ(f.clbZone->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(f.clbZone->item(1)->checkState(), Qt::Checked);
}

TEST_F(Tabel, AnEmptyResultSaysSo)
{
    // Runs before the window is opened, so its tree of employees is built without them. No month
    // is chosen, and the run is for the current one.
    exec("delete from users where user_id > 0");
    ShowT12SimpleForm();
    TfmT12Simple& f = *fmT12Simple;
    f.bbRefreshClick();
    EXPECT_EQ(messages, QStringList{"Нет данных за указанный период."});
}

TEST_F(Tabel, AFailedRunGivesTheWindowBackAndRemovesItsWorkRows)
{
    // Built directly, since the usual function for showing the window would create the plain form.
    // The test therefore owns the object and deletes it at the end.
    auto* f = new FailingT12;
    choose(*f, 4, 2024);
    f->show();
    f->bbRefreshClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Не удается получить отчет.")) << messages[0].toStdString();
    EXPECT_FALSE(f->bar->isHidden()) << "the toolbar is back";
    // The waiting window may not exist at all, which is as good as hidden here, so the pointer is
    // tested first.
    EXPECT_FALSE(fmWait && fmWait->isVisible()) << "the wait window is gone";
    EXPECT_FALSE(f->quTime->isOpen());
    EXPECT_EQ(count("urv_user"), 0) << "the run's work rows are removed";
    // The failure is also logged as a type 3 entry starting with the window's name. The subclass
    // changes the statement only, so the name is still that of the basic timesheet.
    EXPECT_EQ(count("oper_log where msg_type = 3 and n_msg starting with 'fmT12Simple '"), 1);
    // The window still works afterwards.
    messages.clear();
    // After a failed run printing must behave as before the first one and ask for a report, not
    // open a preview of nothing.
    f->bbPrintClick();
    EXPECT_EQ(messages, QStringList{"Сначала сформируйте отчет!"});
    delete f;
}

TEST_F(Tabel, ThePrintBuildsTheHeaderAndTheDecodedRowsOfTheView)
{
    pass(101, "2024-04-01 09:40:00");
    pass(101, "2024-04-01 18:00:00");
    pass(101, "2024-04-06 10:00:00");
    pass(101, "2024-04-06 12:00:00");
    ShowT12SimpleForm();
    TfmT12Simple& f = *fmT12Simple;
    // Printing before the first refresh is answered with a message and opens no preview, so no
    // timer is needed to close one.
    f.bbPrintClick();
    EXPECT_EQ(messages, QStringList{"Сначала сформируйте отчет!"});
    messages.clear();

    choose(f, 4, 2024);
    for (QTreeWidgetItem* n : f.tvUsers->nodes(2))
        n->setCheckState(0, TCheckTree::nodeId(n) == 101 ? Qt::Checked : Qt::Unchecked);
    f.bbRefreshClick();
    // The view is switched after the run and without another one: the dataset holds undecoded
    // cells, and the print picks the figure for the view chosen at that moment.
    f.rbOpozd->setChecked(true);
    QList<report::Item> items;
    const QStringList texts = previewTexts([&] { f.bbPrintClick(); }, &items);
    ASSERT_FALSE(texts.isEmpty());
    // The title must be the very first item, ahead of the column titles. It joins the timesheet's
    // name, the view and the month in words.
    EXPECT_EQ(texts[0], "Табель отработанного времени (базовый). Опоздания за апрель 2024 г.")
        << "the timesheet, the view and the month it was made for";
    // The header row: the titles of the visible columns, in bold.
    EXPECT_EQ(texts.mid(1, 4), (QStringList{"Пользователь", "Подразделение", "1.04.2024", "2.04.2024"}));
    EXPECT_TRUE(texts.contains("30.04.2024"));
    EXPECT_FALSE(texts.contains("31.04.2024"));
    EXPECT_TRUE(texts.contains("Всего"));
    const int name = int(texts.indexOf("Иванов Иван Иванович"));
    ASSERT_GT(name, 0);
    EXPECT_EQ(texts[name + 1], "Цех");
    // Day d stands at name + 1 + d, after the department: the 1st at +2, Saturday the 6th at +7
    // and Sunday the 7th at +8. An entry at 09:40 is beyond the 30 minutes' tolerance, so the full
    // 40 minutes print.
    EXPECT_EQ(texts[name + 2], "00:40:00") << "the 1st's lateness";
    EXPECT_EQ(texts[name + 7], "02:00:00") << "Saturday prints its worked time in every view";
    EXPECT_EQ(texts[name + 8], "выходной");
    EXPECT_EQ(fmPreview->ReportName, "Табель отработанного времени");
}

TEST_F(Tabel, PrintingNeedsThePrintRight)
{
    // Takes the right from the operator's profile before the window is opened.
    exec("update oper_func set flag_print = 'N' where prof_id = 1 and func_id = 22");
    ShowT12SimpleForm();
    TfmT12Simple& f = *fmT12Simple;
    f.formActions->apply();
    EXPECT_FALSE(f.formActions->action("bbPrint")->isVisible());
    // The action is triggered directly, past its hidden button, and must still be refused with the
    // message; the right is thus checked on execution as well as on display.
    f.formActions->action("bbPrint")->trigger();
    EXPECT_EQ(messages, QStringList{"Недостаточно прав для выполнения операции."});
}

// A timesheet prints as a person reads it: its own title, the dates over the
// days at the top of every page and every turn of the days, each page
// numbered.
TEST_F(Tabel, BothTimesheetsPrintTheirTitleTheDatesOnEveryPageAndPageNumbers)
{
    // The check reads a real PDF back with external tools; where they are missing the test is
    // skipped, not failed.
    if (const std::string why = PdfToolsMissing(); !why.empty())
        SKIP_WITHOUT_PEER(why);
    pass(101, "2024-04-01 09:40:00");
    pass(101, "2024-04-01 18:00:00");
    ShowT12SimpleForm();
    ShowTabelForm();
    // Both windows are open together and are driven through their common base, so the same steps
    // and checks apply to the basic and the extended timesheet.
    struct {
        TTabelForm* form;
        const char* title;
    } cases[] = {{fmT12Simple, "Табель отработанного времени (базовый)"},
                 {fmTabel, "Табель отработанного времени (расширенный)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        choose(*c.form, 4, 2024);
        c.form->bbRefreshClick();
        ASSERT_TRUE(c.form->quTime->isOpen());
        // The handle is taken while the preview is still open and keeps the prepared report for
        // the checks that follow after it has closed.
        report::PreparedPtr printed;
        QTimer::singleShot(0, [&] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                printed = fmPreview->prepared();
                m->close();
            }
        });
        c.form->bbPrintClick();
        ASSERT_TRUE(printed);
        int pdfPages = 0;
        QStringList pages;
        ASSERT_NO_FATAL_FAILURE(ReadPdfPages(*printed, pages, &pdfPages));
        // With a single page the checks for a repeated header and for page numbers would prove
        // nothing.
        ASSERT_GT(pdfPages, 1) << "the month's days take more than one sheet across";
        EXPECT_TRUE(pages[0].contains(c.title)) << pages[0].toStdString();
        // Gathered over all pages, because one sheet carries only part of the month's days;
        // together they must show each date from 1 to 30.
        QStringList dates;
        for (int i = 0; i < pdfPages; ++i) {
            SCOPED_TRACE(i + 1);
            EXPECT_TRUE(pages[i].contains("Пользователь")) << "the header heads every page";
            EXPECT_TRUE(pages[i].contains(QString("стр. %1 из %2").arg(i + 1).arg(pdfPages)));
            // Captures the day of a date as the column titles write it, with one or two digits.
            // The month in the report's title is a word, so it cannot match.
            static const QRegularExpression date(R"(\b(\d{1,2})\.04\.2024\b)");
            for (auto m = date.globalMatch(pages[i]); m.hasNext();)
                dates << m.next().captured(1);
        }
        for (int d = 1; d <= 30; ++d)
            EXPECT_TRUE(dates.contains(QString::number(d))) << "the date over day " << d;
        // In the header, not in a row of the data.
        for (const report::PreparedPage& page : printed->pages)
            for (const report::Item& it : page.items)
                if (it.text == "1.04.2024")
                    EXPECT_EQ(it.band, report::BandKind::ColumnHeader);
    }
}
