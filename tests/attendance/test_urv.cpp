// The attendance reports: the database's figures for hand-computed days,
// run through the windows' own statements, and the two windows as the
// operator drives them.
#include "PdfText.h"
#include "SessionFixture.h"

#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "DateField.h"
#include "Query.h"
#include "Transaction.h"
#include "fmWait.h"
#include "formactions.h"
#include "fr_preview.h"
#include "theme.h"
#include "timet.h"
#include "timetsimple.h"
#include "urvreport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <map>

namespace {

using Row = std::map<QString, QString>;

// A passage controller 7 with the office's entry reader 70 and exit reader
// 71, and the laboratory's entry 80 and exit 81 on controller 8. Shift 2 is
// a night shift 22:00-06:00 with half an hour's break; schedule 2 puts it on
// every day, with ten minutes' tolerance. Employees: 201 Иванов (the
// default five-day week of 9:00-18:00, break 1:00, tolerance 0:30), 202
// Петров (nights), 203 Сидоров (the week, never comes), 204 Яковлев (no
// schedule, never comes).
struct Urv : SessionFixture {
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec({
            "insert into departments (dep_id, dep_name, firm_id) values (5, 'Цех', 0)",
            "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (7, 0, 0, "
            "'Проходная', 0)",
            "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (8, 0, 0, "
            "'Лаборатория', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (70, 7, 'Вход 1', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (71, 7, 'Выход 1', 1)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (80, 8, 'Вход Л', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (81, 8, 'Выход Л', 1)",
            "insert into zones (zone_id, zone_name) values (1, 'Офис')",
            "insert into zones (zone_id, zone_name) values (2, 'Лаборатория')",
            "insert into zone_readers_ent (zone_id, reader_enter) values (1, 70)",
            "insert into zone_readers_exit (zone_id, reader_exit) values (1, 71)",
            "insert into zone_readers_ent (zone_id, reader_enter) values (2, 80)",
            "insert into zone_readers_exit (zone_id, reader_exit) values (2, 81)",
            "insert into workdays (day_id, name, begin_work, end_work, dinner) values (2, 'Ночь', '22:00:00', "
            "'06:00:00', '00:30:00')",
            "insert into workmask (exec_id, mask_count, name, dopusk) values (2, 1, 'Ночи', '00:10:00')",
            "insert into wm_days (exec_id, day_num, day_id) values (2, 1, 2)",
        });
        for (const auto& [id, fam, exec] : std::initializer_list<std::tuple<int, const char*, int>>{
                 {201, "Иванов", 1}, {202, "Петров", 2}, {203, "Сидоров", 1}, {204, "Яковлев", 0}}) {
            this->exec("insert into users (user_id, user_fam, user_name, user_sname, dep_id, visitor) values (" +
                       QString::number(id) + ", '" + fam + "', 'И', 'И', 5, 'N')");
            if (exec > 0)
                this->exec("insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
                           "values (" + QString::number(id) + ", " + QString::number(id) + ", " +
                           QString::number(exec) + ", '2012-03-26 00:00:00', '2012-03-26 00:00:00')");
        }
    }

    void pass(int userId, const QString& when, int reader, int code = 1)
    {
        exec("insert into event_log (log_id, user_id, reader_id, ctrl_id, event_date, event_code) values (" +
             QString::number(++logId) + ", " + QString::number(userId) + ", " + QString::number(reader) + ", " +
             QString::number(reader / 10) + ", '" + when + "', " + QString::number(code) + ")");
    }

    void workSet(int runId, std::initializer_list<int> users, std::initializer_list<int> zones = {})
    {
        for (int u : users)
            exec("insert into urv_user (id, user_id) values (" + QString::number(runId) + ", " + QString::number(u) +
                 ")");
        for (int z : zones)
            exec("insert into urv_zone (id, zone_id) values (" + QString::number(runId) + ", " + QString::number(z) +
                 ")");
    }

    // Every row of a statement, each value as text (timestamps and times as
    // "yyyy-mm-dd hh:mm:ss" and "hh:mm:ss", dates as "yyyy-mm-dd").
    std::vector<Row> rows(const QString& sql)
    {
        std::vector<Row> out;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql(sql);
        q.open();
        while (!q.eof()) {
            Row r;
            for (int i = 0; i < q.columnCount(); ++i) {
                const QVariant v = q.value(i);
                QString t;
                if (v.isNull())
                    t = "";
                else if (v.typeId() == QMetaType::QDateTime)
                    t = v.toDateTime().toString("yyyy-MM-dd hh:mm:ss");
                else if (v.typeId() == QMetaType::QTime)
                    t = v.toTime().toString("hh:mm:ss");
                else if (v.typeId() == QMetaType::QDate)
                    t = v.toDate().toString("yyyy-MM-dd");
                else
                    t = v.toString().trimmed();
                r[q.columnName(i).toLower()] = t;
            }
            out.push_back(r);
            q.next();
        }
        q.close();
        tr.commit();
        return out;
    }


    // A month of irregular passes: day and night shifts, a rotating
    // schedule, a schedule changed within the month, a schedule with a long
    // cycle, absences, passes through doors outside the zones, refused
    // passes, stays across midnight, forgotten exits, two employees of the
    // same name and two of the same surname.
    void irregularMonth()
    {
        // Schedule 3: day, night, day off from 30.10.2026; schedule 4: a cycle
        // of 600 days, the shift on its first day only.
        exec({"insert into workmask (exec_id, mask_count, name, dopusk) values (3, 3, 'Смены', '00:05:00')",
              "insert into wm_days (exec_id, day_num, day_id) values (3, 1, 1)",
              "insert into wm_days (exec_id, day_num, day_id) values (3, 2, 2)",
              "insert into wm_days (exec_id, day_num, day_id) values (3, 3, 0)",
              "insert into workmask (exec_id, mask_count, name, dopusk) values (4, 600, 'Длинный', '00:00:00')",
              "insert into wm_days (exec_id, day_num, day_id) values (4, 1, 1)",
              "insert into users (user_id, user_fam, user_name, user_sname, dep_id, visitor) values (205, 'Антонов', "
              "'И', 'И', 5, 'N')",
              "insert into users (user_id, user_fam, user_name, user_sname, dep_id, visitor) values (206, 'Борисов', "
              "'И', 'И', 0, 'N')",
              // A namesake of Петров on the same nights, and a second Иванов.
              "insert into users (user_id, user_fam, user_name, user_sname, dep_id, visitor) values (207, 'Петров', "
              "'И', 'И', 5, 'N')",
              "insert into users (user_id, user_fam, user_name, user_sname, dep_id, visitor) values (208, 'Иванов', "
              "'А', 'А', 0, 'N')",
              "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) values (208, 207, 2, "
              "'2012-03-26 00:00:00', '2012-03-26 00:00:00')",
              "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) values (205, 205, 3, "
              "'2026-10-30 00:00:00', '2012-03-26 00:00:00')",
              "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) values (206, 206, 4, "
              "'2026-11-10 00:00:00', '2012-03-26 00:00:00')",
              "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) values (207, 203, 2, "
              "'2026-11-01 00:00:00', '2026-11-15 00:00:00')",
              "insert into wt_absence (rec_num, user_id, date_beg, date_end, cause) values (1, 201, '2026-11-09', "
              "'2026-11-13', 'H')",
              "insert into wt_absence (rec_num, user_id, date_beg, date_end, cause) values (2, 205, '2026-11-20', "
              "'2026-11-20', 'B')"});

        // Passes from a fixed pseudo-random sequence: per person and day up to
        // five, through the zones' doors, a door outside them (72) or refused
        // (code 6); a night worker comes in the evening.
        quint32 seed = 20261101;
        const auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) % quint32(n));
        };
        const int readers[] = {70, 71, 80, 81, 72};
        QStringList inserts;
        for (int user : {201, 202, 203, 204, 205, 206, 207, 208})
            for (int d = 1; d <= 30; ++d) {
                const QDateTime base(QDate(2026, 11, d), QTime(user == 202 || user == 207 ? 20 : 7, 0));
                int minute = next(120);
                for (int k = next(6); k > 0; --k) {
                    minute += 20 + next(400);
                    const int reader = readers[next(5)];
                    inserts << QString("insert into event_log (log_id, user_id, reader_id, ctrl_id, event_date, "
                                       "event_code) values (%1, %2, %3, %4, '%5', %6)")
                                   .arg(++logId)
                                   .arg(user)
                                   .arg(reader)
                                   .arg(reader / 10)
                                   .arg(base.addSecs(60 * minute).toString("yyyy-MM-dd hh:mm:ss"))
                                   .arg(next(8) == 0 ? 6 : 1 + next(5));
                }
            }
        exec(inserts);
    }

    static QDate day(int d) { return QDate(2026, 11, d); }

    qint64 logId = 1000;
};

// A row's columns against the expected ones, named in one text: "a=1 b=2".
void ExpectRow(const Row& row, const QString& expected, const QString& where)
{
    for (const QString& pair : expected.split(' ', Qt::SkipEmptyParts)) {
        const QString key = pair.section('=', 0, 0);
        const QString value = pair.section('=', 1).replace('_', ' ');
        ASSERT_TRUE(row.count(key)) << "no column " << key.toStdString();
        EXPECT_EQ(row.at(key), value) << where.toStdString() << ": " << key.toStdString();
    }
}

} // namespace

// The statements as the windows build them, word for word.
TEST(UrvStatements, AreTheWindowsOwnText)
{
    EXPECT_EQ(UrvSimpleSql(42, QDate(2026, 1, 5), QDate(2026, 2, 4), true),
              "select * from pr_urv_simple(42, '2026-1-5 00:00:00', '2026-2-4 23:59:59', 'Y');");
    EXPECT_EQ(UrvSimpleSql(42, QDate(2026, 1, 5), QDate(2026, 2, 4), false).right(5), QString("'N');"));
    const QString joins = " t left join readers re on t.reader_enter=re.reader_id "
                          " left join readers rex on t.reader_exit=rex.reader_id "
                          " left join controllers c on re.ctrl_id=c.ctrl_id "
                          " left join controllers cx on rex.ctrl_id=cx.ctrl_id "
                          " left join users u on t.user_id=u.user_id "
                          " left join firms f on u.firm_id=f.firm_id "
                          " left join departments d on u.dep_id=d.dep_id ";
    EXPECT_EQ(UrvSql(7, QDate(2026, 11, 1), QDate(2026, 11, 30), 12),
              "select t.*, re.description description_enter, rex.description description_exit,  c.ctrl_name "
              "ctrl_name_enter, cx.ctrl_name ctrl_name_exit,  f.firm_name, d.dep_name  from pr_urv(7, 7, "
              "'2026-11-1 00:00:00', '2026-11-30 23:59:59', 12)" +
                  joins + " order by t.user_name, t.nn");
    EXPECT_EQ(ZonePassesSql(7, QDate(2026, 11, 1), QDate(2026, 11, 30)),
              "select t.*, re.description description_enter, rex.description description_exit,  c.ctrl_name "
              "ctrl_name_enter, cx.ctrl_name ctrl_name_exit,  f.firm_name, d.dep_name, u.user_fam||' "
              "'||u.user_name||' '||u.user_sname user_name  from pr_make_zone_passes(7, 7, '2026-11-1 00:00:00', "
              "'2026-11-30 23:59:59')" +
                  joins + " order by t.a_date, u.user_fam, num");
}

TEST(UrvStatements, LimitIsZeroUnlessTickedAndAWholeNumber)
{
    struct {
        bool limited;
        const char* text;
        int expected;
    } cases[] = {{false, "12", 0}, {false, "abc", 0}, {true, "12", 12}, {true, " 8 ", 8}, {true, "", -1},
                 {true, "1.5", -1}, {true, "abc", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(UrvLimitHours(c.limited, c.text), c.expected) << c.limited << " " << c.text;
}

TEST(UrvStatements, RowColoursFollowTheRowKind)
{
    struct {
        QVariant sumstr, endWork;
        TUrvRowKind expected;
    } cases[] = {
        {QVariant(), QTime(0, 0), TUrvRowKind::NoShift},      {QVariant(), QTime(18, 0), TUrvRowKind::Plain},
        {QVariant(), QVariant(), TUrvRowKind::NoShift},       {"n", QTime(0, 0), TUrvRowKind::NoShift},
        {"n", QTime(6, 0), TUrvRowKind::Plain},               {"y", QVariant(), TUrvRowKind::Summary},
        {"Y", QTime(0, 0), TUrvRowKind::Summary},             {"N", QTime(0, 0), TUrvRowKind::Plain},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrvRowKind(c.sumstr, c.endWork), c.expected) << c.sumstr.toString().toStdString();
}

// Durations as the grids show them, past a day and past 99 hours too (the
// summary rows of a long period): written by the database for its clients
// and by the extended report's window from the seconds, alike.
TEST_F(Urv, DurationsReadAsHoursMinutesSeconds)
{
    struct {
        int seconds;
        const char* text;
    } cases[] = {{0, "00:00:00"},      {59, "00:00:59"},    {3661, "01:01:01"},   {86399, "23:59:59"},
                 {90000, "25:00:00"},  {360000, "100:00:00"}, {3600000, "1000:00:00"}, {-5, "00:00:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(value(QString("select fn_urv_hms(%1) from rdb$database").arg(c.seconds)).toString(), c.text);
        EXPECT_EQ(UrvDurationText(c.seconds), c.text);
    }
    EXPECT_EQ(UrvDurationText(QVariant()), "");
}

// Day shifts of the five-day week, one day per case: first pass is the
// entry, last the exit; lateness only past the half hour's tolerance.
TEST_F(Urv, BasicReportFiguresOfADayShift)
{
    struct {
        int day;
        QStringList passes; // "hh:mm" through reader 70 then 71 alternately
        const char* expected;
    } cases[] = {
        // late (9:45, past 9:30) and early (17:00)
        {2, {"09:45", "17:00"},
         "s_time_stay=07:15:00 in_graf=07:15:00 opozd=00:45:00 uhod=01:00:00 pere=00:00:00 nedo=01:45:00 "
         "s_time_work=09:00:00 s_time_stay_d=06:15:00 s_time_work_d=08:00:00 in_graf_d=06:15:00 pere_d=00:00:00 "
         "nedo_d=01:45:00 begin_work=09:00:00 end_work=18:00:00 dinner=01:00:00"},
        // within the tolerance and half an hour over; lunch passes in between
        {3, {"09:20", "13:00", "13:40", "18:30"},
         "time_enter=2026-11-03_09:20:00 time_exit=2026-11-03_18:30:00 s_time_stay=09:10:00 in_graf=08:40:00 "
         "opozd=00:00:00 uhod=00:00:00 pere=00:30:00 nedo=00:20:00 pere_d=00:30:00 nedo_d=00:20:00"},
        // one pass: an entry without an exit
        {4, {"08:55"},
         "time_enter=2026-11-04_08:55:00 time_exit= s_time_stay=00:00:00 in_graf=00:00:00 opozd=00:00:00 "
         "uhod=00:00:00 nedo=09:00:00"},
        // Saturday, no shift: all of it overtime
        {7, {"10:00", "12:00"},
         "s_time_work=00:00:00 begin_work=00:00:00 end_work=00:00:00 dinner=00:00:00 pere=02:00:00 nedo=00:00:00 "
         "in_graf=00:00:00 pere_d=02:00:00"},
    };
    for (const auto& c : cases)
        for (int i = 0; i < c.passes.size(); ++i)
            pass(201, day(c.day).toString("yyyy-MM-dd ") + c.passes[i] + ":00", i % 2 ? 71 : 70);
    workSet(500, {201});
    const auto result = rows(UrvSimpleSql(500, day(1), day(8), false));
    // Sunday the 1st and 8th: neither passes nor a shift, no row; Thursday
    // the 5th and Friday the 6th: no passes, the shift owed.
    std::vector<QString> dates;
    for (const Row& r : result)
        dates.push_back(r.at("a_date"));
    EXPECT_EQ(dates, (std::vector<QString>{"2026-11-02", "2026-11-03", "2026-11-04", "2026-11-05", "2026-11-06",
                                           "2026-11-07"}));
    for (const auto& c : cases) {
        const auto it = std::find_if(result.begin(), result.end(), [&](const Row& r) {
            return r.at("a_date") == day(c.day).toString("yyyy-MM-dd");
        });
        ASSERT_NE(it, result.end());
        ExpectRow(*it, c.expected, QString("day %1").arg(c.day));
    }
    ExpectRow(result[0],
              "user_name=Иванов_И_И dep_name=Цех description_enter=Вход_1 description_exit=Выход_1 "
              "ctrl_name_enter=Проходная ctrl_name_exit=Проходная",
              "names");
    ExpectRow(result[3], "time_enter= s_time_stay=00:00:00 nedo=09:00:00 nedo_d=08:00:00 opozd=00:00:00",
              "absent");
}

// A night shift 22:00-06:00 entered at 21:55 and left at 6:05: without the
// midnight flag each calendar day stands alone, with it the stay is one.
TEST_F(Urv, NightShiftAcrossMidnightWithAndWithoutTheFlag)
{
    pass(202, "2026-11-02 21:55:00", 70);
    pass(202, "2026-11-03 06:05:00", 71);
    workSet(501, {202});
    struct {
        bool midnight;
        const char* second;
        const char* third;
    } cases[] = {
        {false,
         "a_date=2026-11-02 time_enter=2026-11-02_21:55:00 time_exit= s_time_stay=00:00:00 in_graf=00:00:00 "
         "nedo=08:00:00 s_time_work=08:00:00",
         "a_date=2026-11-03 time_enter=2026-11-03_06:05:00 time_exit= nedo=08:00:00"},
        {true,
         "a_date=2026-11-02 time_enter=2026-11-02_21:55:00 time_exit=2026-11-03_06:05:00 s_time_stay=08:10:00 "
         "in_graf=08:00:00 opozd=00:00:00 uhod=00:00:00 pere=00:10:00 nedo=00:00:00 s_time_work=08:00:00 "
         "s_time_stay_d=07:40:00 in_graf_d=07:30:00 pere_d=00:10:00 nedo_d=00:00:00 begin_work=22:00:00 "
         "end_work=06:00:00",
         // the 6:05 pass went to the night before: this night is still owed
         "a_date=2026-11-03 time_enter= time_exit= s_time_stay=00:00:00 nedo=08:00:00"},
    };
    for (const auto& c : cases) {
        const auto result = rows(UrvSimpleSql(501, day(2), day(3), c.midnight));
        ASSERT_EQ(result.size(), 2u) << c.midnight;
        ExpectRow(result[0], c.second, c.midnight ? "Y, first night" : "N, first night");
        ExpectRow(result[1], c.third, c.midnight ? "Y, second night" : "N, second night");
    }
}

// A day-shift employee who forgot to pass out keeps the next morning's
// arrival for the next day, flag or not.
TEST_F(Urv, MidnightFlagLeavesTheNextMorningsArrivalAlone)
{
    pass(201, "2026-11-02 09:00:00", 70);
    pass(201, "2026-11-03 08:50:00", 70);
    pass(201, "2026-11-03 18:00:00", 71);
    workSet(502, {201});
    const auto result = rows(UrvSimpleSql(502, day(2), day(3), true));
    ASSERT_EQ(result.size(), 2u);
    ExpectRow(result[0], "time_enter=2026-11-02_09:00:00 time_exit= s_time_stay=00:00:00", "forgotten exit");
    ExpectRow(result[1], "time_enter=2026-11-03_08:50:00 time_exit=2026-11-03_18:00:00 s_time_stay=09:10:00",
              "next day");
}

// No passes at all: shift days are owed in full, an employee without a
// schedule has no row; an excused absence owes nothing.
TEST_F(Urv, NoPassesAndExcusedAbsence)
{
    exec("insert into wt_absence (rec_num, date_beg, date_end, user_id, cause) values (900, '2026-11-03', "
         "'2026-11-04', 203, 'H')");
    workSet(503, {203, 204});
    const auto result = rows(UrvSimpleSql(503, day(2), day(4), false));
    ASSERT_EQ(result.size(), 3u) << "three days of Сидоров, nothing of Яковлев";
    ExpectRow(result[0], "user_name=Сидоров_И_И a_date=2026-11-02 nedo=09:00:00 nedo_d=08:00:00 absence=", "owed");
    for (int i : {1, 2})
        ExpectRow(result[i], "nedo=00:00:00 nedo_d=00:00:00 opozd=00:00:00 uhod=00:00:00 absence=H "
                             "s_time_work=09:00:00 begin_work=09:00:00",
                  "vacation");
}

// Passes split across two zones: presence is the time inside the chosen
// zones, absence the gaps; the summary row adds the days up.
TEST_F(Urv, ExtendedReportOverZones)
{
    for (const auto& [when, reader] : std::initializer_list<std::pair<const char*, int>>{
             {"2026-11-02 09:00:00", 70},
             {"2026-11-02 12:00:00", 71},
             {"2026-11-02 12:05:00", 80},
             {"2026-11-02 13:00:00", 81},
             {"2026-11-02 13:10:00", 70},
             {"2026-11-02 18:00:00", 71},
             {"2026-11-03 09:50:00", 70},
             {"2026-11-03 17:30:00", 71}})
        pass(201, when, reader);
    workSet(510, {201}, {1, 2});
    workSet(511, {201}, {1});
    struct {
        int run;
        const char* monday;
        const char* summary;
    } cases[] = {
        {510,
         "sumstr=n nn=1 time_enter=2026-11-02_09:00:00 time_exit=2026-11-02_18:00:00 s_time_stay=09:00:00 "
         "s_time_presence=08:45:00 s_time_absence=00:15:00 in_graf=08:45:00 nedo=00:15:00 pere=00:00:00 "
         "opozd=00:00:00 uhod=00:00:00 s_time_stay_ab=08:45:00 s_time_stay_ab_d=07:45:00 "
         "description_enter=Вход_1 description_exit=Выход_1 dep_name=Цех",
         "sumstr=y nn=3 a_date= s_time_stay=16:40:00 s_time_presence=16:25:00 s_time_absence=00:15:00 "
         "s_time_work=18:00:00 opozd=00:50:00 uhod=00:30:00 nedo=01:35:00"},
        {511,
         "sumstr=n time_enter=2026-11-02_09:00:00 time_exit=2026-11-02_18:00:00 s_time_stay=09:00:00 "
         "s_time_presence=07:50:00 s_time_absence=01:10:00 in_graf=07:50:00 nedo=01:10:00",
         "sumstr=y nn=3 s_time_presence=15:30:00"},
    };
    for (const auto& c : cases) {
        const auto result = rows(UrvSql(c.run, day(2), day(3), 0));
        ASSERT_EQ(result.size(), 3u) << c.run;
        ExpectRow(result[0], c.monday, QString("run %1 monday").arg(c.run));
        ExpectRow(result[1], "sumstr=n nn=2 a_date=2026-11-03 opozd=00:50:00 uhod=00:30:00 s_time_presence=07:40:00",
                  "tuesday");
        ExpectRow(result[2], c.summary, QString("run %1 summary").arg(c.run));
    }
    // The single passes, numbered within the day, with the person's name.
    const auto passes = rows(ZonePassesSql(510, day(2), day(3)));
    ASSERT_EQ(passes.size(), 4u);
    ExpectRow(passes[0], "num=1 time_enter=2026-11-02_09:00:00 time_exit=2026-11-02_12:00:00 user_name=Иванов_И_И "
                         "ctrl_name_enter=Проходная",
              "first");
    ExpectRow(passes[1], "num=2 time_enter=2026-11-02_12:05:00 time_exit=2026-11-02_13:00:00 "
                         "description_enter=Вход_Л ctrl_name_exit=Лаборатория",
              "laboratory");
    ExpectRow(passes[3], "num=1 a_date=2026-11-03", "tuesday");
}

// A night in the zones is one stay, on the day it began; a stay past the
// limit is taken as a forgotten exit.
TEST_F(Urv, ExtendedReportNightStayAndLimit)
{
    pass(202, "2026-11-02 21:55:00", 70);
    pass(202, "2026-11-03 06:05:00", 71);
    pass(201, "2026-11-02 09:00:00", 70);
    pass(201, "2026-11-03 10:00:00", 71);
    workSet(520, {201, 202}, {1});
    struct {
        int limit;
        const char* ivanovMonday;
    } cases[] = {
        {0, "time_enter=2026-11-02_09:00:00 time_exit=2026-11-03_10:00:00 s_time_presence=25:00:00"},
        {12, "time_enter=2026-11-02_09:00:00 time_exit= s_time_presence=00:00:00 nedo=09:00:00"},
    };
    for (const auto& c : cases) {
        const auto result = rows(UrvSql(520, day(2), day(3), c.limit));
        ASSERT_EQ(result.size(), 6u) << "two days and a summary each";
        ExpectRow(result[0], QString("user_name=Иванов_И_И a_date=2026-11-02 ") + c.ivanovMonday,
                  QString("limit %1").arg(c.limit));
        ExpectRow(result[3], "user_name=Петров_И_И a_date=2026-11-02 time_enter=2026-11-02_21:55:00 "
                             "time_exit=2026-11-03_06:05:00 s_time_presence=08:10:00 in_graf=08:00:00 "
                             "pere=00:10:00 nedo=00:00:00 s_time_work=08:00:00",
                  "night");
    }
    // With the limit the late exit stands alone on its own day.
    const auto limited = rows(UrvSql(520, day(2), day(3), 12));
    ExpectRow(limited[1], "a_date=2026-11-03 time_enter= time_exit=2026-11-03_10:00:00 s_time_presence=00:00:00",
              "exit alone");
}

// The shipped procedures are written for speed; their first, plain form
// (urv_reference.sql, every procedure under the prefix ref_) is the judge of
// a month of irregular passes. Every column of every row must agree.
TEST_F(Urv, RewrittenReportsGiveTheRowsOfThePlainOnesOverAMonth)
{
    QFile script(URV_REFERENCE_SQL);
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    for (const QString& statement : QString::fromUtf8(script.readAll()).split(QRegularExpression("\\^\\s*\\n")))
        if (statement.contains("CREATE", Qt::CaseInsensitive))
            dm->IBDB.executeImmediate(statement);

    irregularMonth();
    workSet(530, {201, 202, 203, 204, 205, 206, 207, 208}, {1, 2});
    workSet(531, {201, 202, 203, 204, 205, 206, 207, 208}, {2});

    const QString period = "'2026-11-1 00:00:00', '2026-11-30 23:59:59'";
    const QStringList calls = {"pr_urv_simple(530, " + period + ", 'N')",
                               "pr_urv_simple(530, " + period + ", 'Y')",
                               "pr_urv(530, 530, " + period + ", 0)",
                               "pr_urv(530, 530, " + period + ", 12)",
                               "pr_urv(530, 531, " + period + ", 3)",
                               "pr_make_zone_passes(530, 530, " + period + ")",
                               "pr_make_zone_passes(530, 531, " + period + ")"};
    for (const QString& call : calls) {
        const auto shipped = rows("select * from " + call);
        const auto plain = rows("select * from ref_" + call);
        ASSERT_EQ(shipped.size(), plain.size()) << call.toStdString();
        EXPECT_GT(shipped.size(), 30u) << call.toStdString();
        for (size_t i = 0; i < shipped.size(); ++i)
            ASSERT_EQ(shipped[i], plain[i]) << call.toStdString() << ", row " << i;
    }
}

// ---------------------------------------------------------------- windows

namespace {

struct UrvWindows : Urv {
    void TearDown() override
    {
        delete frmTimeTSimple;
        delete frmTimeT;
        Urv::TearDown();
    }

    // The ticked employees of a tree by their ids (the firm tree's level 2).
    static void tick(TCheckTree* tree, std::initializer_list<int> ids)
    {
        for (QTreeWidgetItem* n : tree->nodes(2))
            if (std::find(ids.begin(), ids.end(), TCheckTree::nodeId(n)) != ids.end())
                n->setCheckState(0, Qt::Checked);
    }
};

// A grid's row as the operator sees it (the grid's own texts of times and
// stamps) and as it prints (the model's texts), every column, beside the
// key of the report's order.
struct ShownRow {
    QString key;
    QString cells;
};

std::vector<ShownRow> Shown(const DataGrid* grid, const dbkit::DataSetModel* model,
                            const std::function<QString(int row)>& key)
{
    std::vector<ShownRow> out;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex i = model->index(r, c);
            const QString printed = model->data(i, Qt::DisplayRole).toString();
            QString shown;
            if (!grid->fieldText(c, model->data(i, Qt::EditRole), &shown))
                shown = printed;
            cells << model->fields().value(c) + "=" + shown + "|" + printed;
        }
        out.push_back({key(r), cells.join("; ")});
    }
    return out;
}

// The same keys in the same order and the same rows; rows of one key (which
// the statement's order leaves as they come) in any order among themselves.
void ExpectSameRows(std::vector<ShownRow> window, std::vector<ShownRow> statement, const char* what,
                    bool withTies)
{
    ASSERT_EQ(window.size(), statement.size()) << what;
    ASSERT_GT(window.size(), 30u) << what;
    bool ties = false;
    for (size_t i = 0; i < window.size(); ++i) {
        ASSERT_EQ(window[i].key, statement[i].key) << what << ", row " << i;
        ties = ties || (i > 0 && window[i].key == window[i - 1].key);
    }
    if (withTies) {
        EXPECT_TRUE(ties) << what << ": no rows of one key to try";
    }
    for (auto* rows : {&window, &statement})
        for (size_t b = 0; b < rows->size();) {
            size_t e = b;
            while (e < rows->size() && (*rows)[e].key == (*rows)[b].key)
                ++e;
            std::sort(rows->begin() + b, rows->begin() + e,
                      [](const ShownRow& x, const ShownRow& y) { return x.cells < y.cells; });
            b = e;
        }
    for (size_t i = 0; i < window.size(); ++i)
        ASSERT_EQ(window[i].cells.toStdString(), statement[i].cells.toStdString()) << what << ", row " << i;
}

} // namespace

TEST_F(UrvWindows, BasicReportCoversEveryEmployeeAndLeavesNoWorkRows)
{
    pass(201, "2026-11-02 09:45:00", 70);
    pass(201, "2026-11-02 17:00:00", 71);
    ShowTimeTSimpleForm();
    ASSERT_TRUE(frmTimeTSimple);
    EXPECT_EQ(frmTimeTSimple->windowTitle(), "Учет рабочего времени (базовый)");
    EXPECT_EQ(count("oper_log where n_msg='Просмотр учета рабочего времени \"по первому/последнему\"'"), 1);
    ShowTimeTSimpleForm();
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Просмотр учета рабочего времени \"по первому/последнему\"'"),
              2)
        << "every showing is logged";
    EXPECT_FALSE(frmTimeTSimple->formActions->action("bbPrint")->isEnabled());
    frmTimeTSimple->bDate->setDate(day(2));
    frmTimeTSimple->eDate->setDate(day(2));
    frmTimeTSimple->formActions->action("bbRefresh")->trigger();
    const dbkit::DataSet* ds = frmTimeTSimple->quTime;
    ASSERT_TRUE(ds->isOpen());
    // Nothing ticked: everybody. Иванов and Сидоров have Monday's day shift,
    // Петров his night; Яковлев has neither a pass nor a schedule.
    QStringList names;
    for (int r = 0; r < ds->rowCount(); ++r)
        names << ds->value(r, "user_name").toString();
    EXPECT_EQ(names, (QStringList{"Иванов И И", "Петров И И", "Сидоров И И"}));
    EXPECT_EQ(ds->value(0, "opozd").toString(), "00:45:00");
    EXPECT_EQ(count("urv_user"), 0) << "the run's work rows are gone";
    EXPECT_FALSE(frmTimeTSimple->toolBar->isHidden());
    EXPECT_TRUE(frmTimeTSimple->formActions->action("bbPrint")->isEnabled());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();

    // Only Сидоров ticked.
    tick(frmTimeTSimple->tvUsers, {203});
    frmTimeTSimple->formActions->action("bbRefresh")->trigger();
    ASSERT_EQ(ds->rowCount(), 1);
    EXPECT_EQ(ds->value(0, "user_name").toString(), "Сидоров И И");
    EXPECT_EQ(ds->value(0, "nedo").toString(), "09:00:00");
}

TEST_F(UrvWindows, BasicReportSaysWhenThereIsNothingAndRefusesToPrintBeforeARun)
{
    ShowTimeTSimpleForm();
    frmTimeTSimple->bbPrintClick();
    EXPECT_EQ(messages, QStringList{"Сначала сформируйте отчет!"});
    messages.clear();
    tick(frmTimeTSimple->tvUsers, {204});
    frmTimeTSimple->bDate->setDate(day(2));
    frmTimeTSimple->eDate->setDate(day(8));
    frmTimeTSimple->formActions->action("bbRefresh")->trigger();
    EXPECT_EQ(messages, QStringList{"Нет данных за указанный период."});
    EXPECT_EQ(frmTimeTSimple->quTime->rowCount(), 0);
}

// A report that fails restores the window, says so and leaves no work rows.
TEST_F(UrvWindows, AFailingReportRestoresTheWindowAndRemovesItsWorkRows)
{
    ShowTimeTSimpleForm();
    ShowTimeTForm();
    ASSERT_TRUE(frmTimeT);
    exec({"drop procedure pr_urv_simple", "drop procedure pr_urv", "drop procedure pr_urv_secs"});
    for (QWidget* form : std::initializer_list<QWidget*>{frmTimeTSimple, frmTimeT}) {
        messages.clear();
        if (form == frmTimeTSimple)
            frmTimeTSimple->formActions->action("bbRefresh")->trigger();
        else
            frmTimeT->formActions->action("bbRefresh")->trigger();
        ASSERT_EQ(messages.size(), 1) << form->objectName().toStdString();
        EXPECT_TRUE(messages[0].startsWith("Не удается получить отчет.")) << messages[0].toStdString();
        EXPECT_FALSE(form->findChild<QToolBar*>("RzToolbar1")->isHidden());
        EXPECT_FALSE(fmWait && fmWait->isVisible());
        EXPECT_EQ(count("urv_user"), 0);
        EXPECT_EQ(count("urv_zone"), 0);
        EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting with '" + form->objectName() + " '"), 1);
    }
    EXPECT_FALSE(frmTimeTSimple->quTime->isOpen());
    EXPECT_FALSE(frmTimeTSimple->formActions->action("bbPrint")->isEnabled());
    EXPECT_FALSE(frmTimeT->quTime->isOpen());
}

TEST_F(UrvWindows, ExtendedReportOpensOnlyWithZones)
{
    exec("delete from zone_readers_exit");
    ShowTimeTForm();
    EXPECT_FALSE(frmTimeT);
    EXPECT_EQ(messages, QStringList{"Не заполнен справочник помещений! Получение расширенного отчета невозможно."});
}

TEST_F(UrvWindows, ExtendedReportRunsBothProceduresOverTheTickedZones)
{
    pass(201, "2026-11-02 09:00:00", 70);
    pass(201, "2026-11-02 12:00:00", 71);
    pass(201, "2026-11-02 12:05:00", 80);
    pass(201, "2026-11-02 13:00:00", 81);
    ShowTimeTForm();
    ASSERT_TRUE(frmTimeT);
    EXPECT_EQ(count("oper_log where n_msg='Просмотр расширенного учета рабочего времени'"), 1);
    ShowTimeTForm();
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Просмотр расширенного учета рабочего времени'"), 2)
        << "every showing is logged";
    ASSERT_EQ(frmTimeT->clbZone->count(), 2);
    EXPECT_EQ(frmTimeT->clbZone->item(0)->text(), "Лаборатория");
    EXPECT_EQ(frmTimeT->lbZone, (QStringList{"2", "1"}));
    frmTimeT->bDate->setDate(day(2));
    frmTimeT->eDate->setDate(day(2));
    tick(frmTimeT->tvUsers, {201});
    frmTimeT->clbZone->item(1)->setCheckState(Qt::Checked); // the office alone
    frmTimeT->formActions->action("bbRefresh")->trigger();
    ASSERT_TRUE(frmTimeT->quTime->isOpen());
    ASSERT_TRUE(frmTimeT->quDetail->isOpen());
    ASSERT_EQ(frmTimeT->quTime->rowCount(), 2);
    const dbkit::DataSetModel* shown = frmTimeT->RzDBGrid1->dataModel();
    const auto presence = [shown] {
        return shown->data(shown->index(0, shown->fields().indexOf("s_time_presence"))).toString();
    };
    EXPECT_EQ(presence(), "03:00:00");
    EXPECT_EQ(shown->data(shown->index(0, shown->fields().indexOf("dep_name"))).toString(), "Цех");
    EXPECT_EQ(shown->data(shown->index(0, shown->fields().indexOf("description_exit"))).toString(), "Выход 1");
    EXPECT_EQ(frmTimeT->quTime->value(1, "sumstr").toString(), "y");
    ASSERT_EQ(frmTimeT->quDetail->rowCount(), 1);
    EXPECT_EQ(count("urv_user"), 0);
    EXPECT_EQ(count("urv_zone"), 0);

    // Both zones (none ticked means all).
    frmTimeT->clbZone->item(1)->setCheckState(Qt::Unchecked);
    frmTimeT->formActions->action("bbRefresh")->trigger();
    EXPECT_EQ(presence(), "03:55:00");
    EXPECT_EQ(frmTimeT->quDetail->rowCount(), 2);

    // "показывать подробно" brings the passes to the front.
    frmTimeT->chbAll->click();
    EXPECT_EQ(frmTimeT->grids->currentWidget(), frmTimeT->RzDBGrid2);
    frmTimeT->chbAll->click();
    EXPECT_EQ(frmTimeT->grids->currentWidget(), frmTimeT->RzDBGrid1);
}

// The window reads the procedures' rows bare and takes the names by the ids
// they hold; what it shows and prints must be what the report's two
// statements with their seven joins give, row for row and column for
// column, over the irregular month: all zones without a limit, and the
// laboratory alone with a limit of 3 hours.
TEST_F(UrvWindows, ExtendedReportShowsAndPrintsWhatTheJoinedStatementsGive)
{
    irregularMonth();
    QHash<int, QString> surname;
    dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
    dbkit::Query q(dm->IBDB, tr);
    for (q.setSql("select user_id, user_fam from users"), q.open(); !q.eof(); q.next())
        surname.insert(q.value(0).toInt(), q.value(1).toString());
    q.close();
    tr.commit();

    ShowTimeTForm();
    ASSERT_TRUE(frmTimeT);
    frmTimeT->bDate->setDate(day(1));
    frmTimeT->eDate->setDate(day(30));
    struct {
        bool limited;
        std::vector<int> zones; // ticked, none meaning all
    } cases[] = {{false, {}}, {true, {2}}};
    int run = 900000;
    for (const auto& c : cases) {
        ++run;
        frmTimeT->chbLim->setChecked(c.limited);
        frmTimeT->edLim->setText("3");
        QStringList zones;
        for (int i = 0; i < frmTimeT->clbZone->count(); ++i) {
            const bool ticked =
                std::find(c.zones.begin(), c.zones.end(), frmTimeT->lbZone[i].toInt()) != c.zones.end();
            frmTimeT->clbZone->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
            if (ticked || c.zones.empty())
                zones << frmTimeT->lbZone[i];
        }
        frmTimeT->formActions->action("bbRefresh")->trigger();
        ASSERT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();

        // The same employees (nobody ticked: everybody the tree shows) and
        // zones through the statements.
        for (QTreeWidgetItem* n : frmTimeT->tvUsers->nodes(2))
            exec(QString("insert into urv_user (id, user_id) values (%1, %2)").arg(run).arg(TCheckTree::nodeId(n)));
        for (const QString& z : zones)
            exec(QString("insert into urv_zone (id, zone_id) values (%1, %2)").arg(run).arg(z));
        dbkit::DataSet days(dm->IBDB, dm->trRead), passes(dm->IBDB, dm->trRead);
        days.setSelectSql(UrvSql(run, day(1), day(30), c.limited ? 3 : 0));
        days.open();
        passes.setSelectSql(ZonePassesSql(run, day(1), day(30)));
        passes.open();

        const auto dayKey = [](const dbkit::DataSet* ds) {
            return [ds](int r) { return ds->value(r, "user_name").toString() + "/" + ds->value(r, "nn").toString(); };
        };
        const auto passKey = [&surname](const dbkit::DataSet* ds) {
            return [ds, &surname](int r) {
                return ds->value(r, "a_date").toString() + "/" + surname.value(ds->value(r, "user_id").toInt()) + "/" +
                       ds->value(r, "num").toString();
            };
        };
        dbkit::DataSetModel dayModel(&days), passModel(&passes);
        dayModel.setFields(frmTimeT->RzDBGrid1->dataModel()->fields());
        passModel.setFields(frmTimeT->RzDBGrid2->dataModel()->fields());
        ExpectSameRows(Shown(frmTimeT->RzDBGrid1, frmTimeT->RzDBGrid1->dataModel(), dayKey(frmTimeT->quTime)),
                       Shown(frmTimeT->RzDBGrid1, &dayModel, dayKey(&days)), c.limited ? "days, limited" : "days",
                       !c.limited);
        ExpectSameRows(Shown(frmTimeT->RzDBGrid2, frmTimeT->RzDBGrid2->dataModel(), passKey(frmTimeT->quDetail)),
                       Shown(frmTimeT->RzDBGrid2, &passModel, passKey(&passes)), c.limited ? "passes, limited" : "passes",
                       !c.limited);
    }
}

// The pass grid sorts by the name it shows, then the day, then the pass's
// number, when the operator clicks the title "Пользователь".
TEST_F(UrvWindows, PassGridSortsByTheShownName)
{
    irregularMonth();
    ShowTimeTForm();
    frmTimeT->bDate->setDate(day(1));
    frmTimeT->eDate->setDate(day(30));
    frmTimeT->formActions->action("bbRefresh")->trigger();
    DataGrid* grid = frmTimeT->RzDBGrid2;
    GridTitleClickMulti(grid, grid->findField("user_name"));
    EXPECT_EQ(grid->sortKeys(), (QList<GridSortKey>{{"user_name"}, {"a_date"}, {"num"}}));
    const dbkit::DataSetModel* model = grid->dataModel();
    const int nameColumn = model->fields().indexOf("user_name");
    QStringList names;
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        const QString name = model->data(model->index(grid->dataSetRow(r), nameColumn)).toString();
        if (names.isEmpty() || names.last() != name)
            names << name;
    }
    EXPECT_EQ(names, (QStringList{"Антонов И И", "Борисов И И", "Иванов А А", "Иванов И И", "Петров И И",
                                  "Сидоров И И", "Яковлев И И"}));
}

TEST_F(UrvWindows, ExtendedReportWithALimitThatIsNoNumberQueriesNothing)
{
    ShowTimeTForm();
    frmTimeT->chbLim->setChecked(true);
    frmTimeT->edLim->setText("");
    const QVariant before = value("select gen_id(others_id_gen, 0) from rdb$database");
    frmTimeT->formActions->action("bbRefresh")->trigger();
    EXPECT_FALSE(frmTimeT->quTime->isOpen());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(frmTimeT->toolBar->isHidden());
    EXPECT_EQ(count("urv_user"), 0);
    EXPECT_EQ(value("select gen_id(others_id_gen, 0) from rdb$database").toLongLong(), before.toLongLong() + 1)
        << "only the run id was taken";
}

TEST_F(UrvWindows, PrintingTakesTheGridInFront)
{
    pass(201, "2026-11-02 09:00:00", 70);
    pass(201, "2026-11-02 12:00:00", 71);
    ShowTimeTForm();
    frmTimeT->bDate->setDate(day(2));
    frmTimeT->eDate->setDate(day(2));
    tick(frmTimeT->tvUsers, {201});
    frmTimeT->formActions->action("bbRefresh")->trigger();
    for (bool detailed : {false, true}) {
        frmTimeT->chbAll->setChecked(detailed);
        QStringList printed;
        QTimer::singleShot(0, [&] {
            auto* preview = qobject_cast<TfmPreview*>(QApplication::activeModalWidget());
            ASSERT_TRUE(preview);
            if (const auto report = preview->prepared())
                for (const auto& page : report->pages)
                    for (const auto& item : page.items)
                        printed << item.text;
            preview->close();
        });
        frmTimeT->formActions->action("bbPrint")->trigger();
        const QString title = "Учет рабочего времени (расширенный) с " + day(2).toString("dd.MM.yyyy") + " по " +
                              day(2).toString("dd.MM.yyyy");
        EXPECT_TRUE(printed.contains(title)) << printed.join("|").toStdString();
        EXPECT_EQ(printed.contains("Присутствие"), !detailed) << detailed;
        EXPECT_EQ(printed.contains("Иванов И И"), true);
    }
}

// Printing is the print right's, checked when the print runs.
TEST_F(UrvWindows, PrintingNeedsThePrintRight)
{
    exec("update oper_func set flag_print='N' where func_id in (20, 21)");
    pass(201, "2026-11-02 09:00:00", 70);
    pass(201, "2026-11-02 12:00:00", 71);
    ShowTimeTSimpleForm();
    frmTimeTSimple->bDate->setDate(day(2));
    frmTimeTSimple->eDate->setDate(day(2));
    frmTimeTSimple->formActions->action("bbRefresh")->trigger();
    ASSERT_TRUE(frmTimeTSimple->quTime->isOpen());
    ShowTimeTForm();
    messages.clear();
    frmTimeTSimple->formActions->action("bbPrint")->trigger();
    frmTimeT->formActions->action("bbPrint")->trigger();
    EXPECT_EQ(messages, (QStringList{"Недостаточно прав для выполнения операции.",
                                     "Недостаточно прав для выполнения операции."}));
    EXPECT_FALSE(fmPreview && fmPreview->isVisible());
}

namespace {

// The pages the preview shows for a print started by `print`.
report::PreparedPtr PrintedPages(const std::function<void()>& print)
{
    report::PreparedPtr shown;
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<TfmPreview*>(QApplication::activeModalWidget());
        if (!preview)
            return;
        shown = preview->prepared();
        preview->close();
    });
    print();
    return shown;
}

} // namespace

// Both reports print as a person reads them: every page (every turn of the
// columns too) says whose rows it holds and carries the column titles and
// its number; a person's total row says it is one; the columns as the
// window has them print without the question about the A4 sheet.
TEST_F(UrvWindows, PrintedReportsNameThePersonOnEveryPageLabelTotalsAndNumberPages)
{
    if (const std::string why = PdfToolsMissing(); !why.empty())
        SKIP_WITHOUT_PEER(why);
    irregularMonth();
    ShowTimeTSimpleForm();
    frmTimeTSimple->bDate->setDate(day(1));
    frmTimeTSimple->eDate->setDate(day(30));
    frmTimeTSimple->formActions->action("bbRefresh")->trigger();
    ShowTimeTForm();
    frmTimeT->bDate->setDate(day(1));
    frmTimeT->eDate->setDate(day(30));
    frmTimeT->formActions->action("bbRefresh")->trigger();
    ASSERT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();

    const struct {
        const char* what;
        QAction* print;
        DataGrid* grid;
    } cases[] = {{"basic", frmTimeTSimple->formActions->action("bbPrint"), frmTimeTSimple->RzDBGrid1},
                 {"extended", frmTimeT->formActions->action("bbPrint"), frmTimeT->RzDBGrid1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        const report::PreparedPtr p = PrintedPages([&] { c.print->trigger(); });
        ASSERT_TRUE(p);
        EXPECT_TRUE(messages.isEmpty()) << "no question for the window's own columns: "
                                        << messages.join("|").toStdString();
        int pdfPages = 0;
        QStringList pages;
        ASSERT_NO_FATAL_FAILURE(ReadPdfPages(*p, pages, &pdfPages));
        ASSERT_EQ(pdfPages, p->pageCount());
        ASSERT_GT(pdfPages, 2);
        int summaries = 0;
        for (int i = 0; i < pdfPages; ++i) {
            SCOPED_TRACE(i + 1);
            const QString& text = pages[i];
            EXPECT_TRUE(text.contains(QString("стр. %1 из %2").arg(i + 1).arg(pdfPages))) << text.toStdString();
            EXPECT_TRUE(text.contains("Дата")) << "the column titles head the page";
            // The person whose rows the page begins with, named at its top.
            QString person;
            for (const report::Item& it : p->pages[i].items)
                if (it.band == report::BandKind::GroupHeader) {
                    person = it.text;
                    break;
                }
            EXPECT_FALSE(person.isEmpty());
            EXPECT_TRUE(text.contains(person)) << person.toStdString();
            summaries += int(text.count("Итого:"));
        }
        // The extended report's total rows: one per person, in every turn.
        int totals = 0;
        for (int r = 0; r < c.grid->model()->rowCount(); ++r)
            totals += UrvPrintedRowIsSummary(c.grid, r) ? 1 : 0;
        if (QString(c.what) == "extended") {
            EXPECT_GT(totals, 3);
            EXPECT_EQ(summaries % totals, 0) << summaries << " labels for " << totals << " totals";
            EXPECT_GE(summaries, totals);
        } else {
            EXPECT_EQ(summaries, 0);
        }
    }
}

// The extended report's pass list goes day by day: each page and turn is
// headed by the day its rows begin with, and a day is headed once in a turn,
// never again for every person whose passes follow another's.
TEST_F(UrvWindows, ThePrintedPassListIsHeadedByItsDays)
{
    irregularMonth();
    ShowTimeTForm();
    frmTimeT->bDate->setDate(day(1));
    frmTimeT->eDate->setDate(day(30));
    frmTimeT->chbAll->setChecked(true);
    frmTimeT->formActions->action("bbRefresh")->trigger();
    ASSERT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    ASSERT_GT(frmTimeT->quDetail->rowCount(), 0);
    QSet<QString> days;
    QStringList people;
    for (int r = 0; r < frmTimeT->quDetail->rowCount(); ++r) {
        days << frmTimeT->quDetail->value(r, "a_date").toDate().toString("dd.MM.yyyy");
        people << frmTimeT->quDetail->value(r, "user_id").toString();
    }
    people.removeDuplicates();
    ASSERT_GT(people.size(), 1) << "the fixture has several people a day";

    const report::PreparedPtr p = PrintedPages([&] { frmTimeT->formActions->action("bbPrint")->trigger(); });
    ASSERT_TRUE(p);
    QStringList headed;
    for (const report::PreparedPage& page : p->pages) {
        QString first;
        for (const report::Item& it : page.items)
            if (it.band == report::BandKind::GroupHeader) {
                headed << it.text;
                if (first.isEmpty())
                    first = it.text;
            }
        EXPECT_FALSE(first.isEmpty()) << "every page says which day it goes on with";
    }
    for (const QString& h : headed)
        EXPECT_TRUE(days.contains(h)) << h.toStdString();
    // Once per day in every turn, plus a page that goes on with a day.
    QSet<QString> distinct(headed.begin(), headed.end());
    EXPECT_EQ(distinct, days);
    EXPECT_LE(headed.size(), days.size() * p->pageCount());
    EXPECT_LT(headed.size(), days.size() + p->pageCount()) << headed.join("|").toStdString();
}
