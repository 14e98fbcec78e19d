// The attendance reports on a large installation: 1,000 employees on the
// five-day week, four passes on each of the 31 days of January 2026
// (124,000 passes) through the entry and exit readers of one zone, in a
// journal that holds OTHER more events (default 10,000,000: the employees'
// history of the years before, refused passes and door events among them).
//
//   bench_urv [runs] [other=N] [extended]
//                                  (default 5 runs, the median counts;
//                                  "extended": the extended report only)
//   bench_urv once=window|statements
//                                  one extended report of 1,000 employees x
//                                  31 days, after a warming one, and nothing
//                                  else: for counting instructions, e.g.
//                                  valgrind --tool=callgrind --collect-atstart=no
//                                  --toggle-collect='*inDatabase*' bench_urv once=window
//
// Measured for the basic and the extended report of the month, for 250,
// 500 and 1,000 employees over 31 days and 1,000 over 15 (the work set
// written beforehand), so that the growth with employees x days shows; each
// as the time on the clock and the processor time of the whole process
// (the embedded server's included), which a busy machine stretches less:
//   database  basic: the window's statement, every row read, beside the
//             same statement over the plain form of the procedures
//             (tests/attendance/urv_reference.sql, under the prefix ref_),
//             what they were before they were written for speed;
//             extended: the window's reading (the procedures' rows bare,
//             ordered by the server, the names taken by id), beside the
//             report's two statements word for word, with their seven
//             joins each, over the same procedures;
//             each pair run alternately in one run;
//   isql-fb   extended only: pr_urv (durations as texts, as other clients
//             read it) and pr_urv_secs (in seconds, as the window reads it),
//             every row counted by isql-fb on the same file (the procedure's
//             own cost, without isql-fb writing the rows out), less an empty
//             isql-fb run (its start and attachment), also alternately in
//             the same run; processor time of the child;
//   screen    the window's "Обновить" with no employee ticked (all 1,000):
//             work set written, report read, work set deleted, grid painted.
// Goals: the basic report under 1 s in the database, the extended one under
// the word-for-word statements' time; each under 2 s to the screen.
// Note the machine's load average beside the figures: this is a shared one.
//
// The journal is made once with its indexes inactive and kept in the cache
// folder (ORVEX_BENCH_CACHE, else the user's cache folder), keyed by the
// scripts of db/ and its size.

#include "BenchDb.h"
#include "BenchWorkstation.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "Query.h"
#include "Transaction.h"
#include "fmDM.h"
#include "session.h"
#include "timet.h"
#include "timetsimple.h"
#include "urvreport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kPeople = 1000;

void block(dbkit::Database& db, const QString& sql)
{
    db.executeImmediate(sql);
}

void fill(dbkit::Database& db, qint64 other)
{
    // 16 controllers with an entry (channel 0) and an exit (channel 1)
    // reader each; the zone's readers are those of the first eight.
    block(db, "execute block as declare i integer = 1; begin while (i <= 16) do begin "
              "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (:i, 0, 0, "
              "'Проходная ' || :i, 0); "
              "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (:i * 10, :i, "
              "'Вход ' || :i, 0); "
              "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (:i * 10 + 1, :i, "
              "'Выход ' || :i, 1); i = i + 1; end end");
    block(db, "insert into zones (zone_id, zone_name) values (1, 'Здание')");
    block(db, "insert into zone_readers_ent (zone_id, reader_enter) select 1, reader_id from readers "
              "where reader_code_number = 0 and ctrl_id between 1 and 8");
    block(db, "insert into zone_readers_exit (zone_id, reader_exit) select 1, reader_id from readers "
              "where reader_code_number = 1 and ctrl_id between 1 and 8");
    block(db, "execute block as declare i integer = 1; begin while (i <= 10) do begin "
              "insert into departments (dep_id, dep_name, firm_id) values (:i, 'Отдел ' || :i, 0); "
              "i = i + 1; end end");
    block(db, QString("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                      "insert into users (user_id, user_fam, user_name, user_sname, dep_id, visitor) values (:i, "
                      "'Фамилия ' || lpad(:i, 4, '0'), 'Имя', 'Отчество', mod(:i, 10) + 1, 'N'); "
                      "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) values "
                      "(:i, :i, 1, '2012-03-26 00:00:00', '2012-03-26 00:00:00'); i = i + 1; end end")
                  .arg(kPeople));

    // The journal is written with its triggers off and its indexes inactive,
    // then each index is built in one sort: row by row it would take hours.
    WithJournalIndexesOff(db, [&] {
        // The month: person p passes in at 8:40 + p mod 40 minutes, out for
        // lunch at 12:00, back at 12:45, out at 17:30 + p mod 60 minutes, on
        // every day (the weekends' passes are overtime).
        block(db, QString("execute block as declare p integer = 1; declare d integer; declare id bigint = %1; "
                          "declare r integer; declare t timestamp; begin while (p <= %2) do begin d = 0; "
                          "r = (mod(p, 8) + 1) * 10; "
                          "while (d < 31) do begin t = dateadd(d day to timestamp '2026-01-01 00:00:00'); "
                          "insert into event_log (log_id, user_id, reader_id, ctrl_id, event_date, event_code) values "
                          "(:id, :p, :r, :r / 10, dateadd(520 + mod(:p, 40) minute to :t), 2); "
                          "insert into event_log (log_id, user_id, reader_id, ctrl_id, event_date, event_code) values "
                          "(:id + 1, :p, :r + 1, :r / 10, dateadd(720 minute to :t), 3); "
                          "insert into event_log (log_id, user_id, reader_id, ctrl_id, event_date, event_code) values "
                          "(:id + 2, :p, :r, :r / 10, dateadd(765 minute to :t), 2); "
                          "insert into event_log (log_id, user_id, reader_id, ctrl_id, event_date, event_code) values "
                          "(:id + 3, :p, :r + 1, :r / 10, dateadd(1050 + mod(:p, 60) minute to :t), 3); "
                          "id = id + 4; d = d + 1; end p = p + 1; end end")
                      .arg(other + 1)
                      .arg(kPeople));
        // The other events, 1,000,000 per block: the same people's history,
        // about 19 seconds apart, ending before the month; every fifth a
        // refused pass or a door event, on all 32 readers.
        const qint64 chunk = 1000000;
        for (qint64 from = 1; from <= other; from += chunk) {
            const qint64 to = std::min(other, from + chunk - 1);
            block(db, QString("execute block as declare i bigint = %1; declare r integer; begin "
                              "while (i <= %2) do begin r = mod(i, 32); "
                              "insert into event_log (log_id, user_id, reader_id, ctrl_id, event_date, event_code) "
                              "values (:i, mod(:i * 7, %4) + 1, (:r / 2 + 1) * 10 + mod(:r, 2), :r / 2 + 1, "
                              "dateadd(-19 * (%3 - :i) second to timestamp '2025-12-31 23:00:00'), "
                              "decode(mod(:i, 5), 0, decode(mod(:i, 3), 0, 7, 1, 20, 6), iif(mod(:i, 2) = 0, 2, 3))); "
                              "i = i + 1; end end")
                          .arg(from)
                          .arg(to)
                          .arg(other + 1)
                          .arg(kPeople));
        }
    });
    block(db, QString("set generator event_id_gen to %1").arg(other + 31 * 4 * kPeople + 1));
}

void paint(QWidget* w)
{
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    w->grab();
}

// The plain procedures beside the shipped ones, under the prefix ref_,
// created in a connection of their own, as the shipped ones were: procedures
// created in the connection that then runs the reports made the shipped
// ones run markedly slower in it, which would not be a fair comparison.
void addPlainProcedures(const QString& path)
{
    dbkit::Database db;
    db.setDatabaseName(path);
    db.setUserName("SYSDBA");
    db.connect();
    QFile script(URV_REFERENCE_SQL);
    if (!script.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", URV_REFERENCE_SQL);
        std::exit(1);
    }
    for (const QString& statement : QString::fromUtf8(script.readAll()).split(QRegularExpression("\\^\\s*\\n")))
        if (statement.contains("CREATE", Qt::CaseInsensitive))
            db.executeImmediate(statement);
    db.disconnect();
}

// A window's statement over the plain procedures.
QString plain(QString sql)
{
    return sql.replace("from pr_", "from ref_pr_");
}

// Processor time of the whole process (or of its finished children) so far,
// in ms.
double CpuMs(int who = RUSAGE_SELF)
{
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

struct Timing {
    double ms = 0;  // on the clock
    double cpu = 0; // processor time
};

// Times `read` on the clock and in processor time.
Timing timed(const std::function<void()>& read)
{
    QElapsedTimer t;
    const double cpu0 = CpuMs();
    t.start();
    read();
    return {MsSince(t), CpuMs() - cpu0};
}

int readAll(const QString& sql)
{
    dbkit::DataSet ds(DM->IBDB, DM->trRead);
    ds.setSelectSql(sql);
    ds.open();
    ds.fetchAll();
    return ds.rowCount();
}

// The two forms of a report compared: for the basic report the shipped
// procedures and their plain form, for the extended one the window's
// reading and the word-for-word statements.
enum class Form { Shipped, Plain, Window, Statements };

// The work set of a run: the first `people` employees and the zone.
int writeWorkSet(int people)
{
    const int runId = NewUrvRunId();
    DM->trWrite.start();
    dbkit::execSql(DM->IBDB, DM->trWrite,
                   QString("insert into urv_user (id, user_id) select %1, user_id from users where user_id between 1 "
                           "and %2")
                       .arg(runId)
                       .arg(people));
    dbkit::execSql(DM->IBDB, DM->trWrite, QString("insert into urv_zone (id, zone_id) values (%1, 1)").arg(runId));
    DM->trWrite.commit();
    return runId;
}

void deleteWorkSet(int runId)
{
    DM->trWrite.start();
    dbkit::execSql(DM->IBDB, DM->trWrite, QString("delete from urv_user where id=%1").arg(runId));
    dbkit::execSql(DM->IBDB, DM->trWrite, QString("delete from urv_zone where id=%1").arg(runId));
    DM->trWrite.commit();
}

// isql-fb running `script` on the database file, its output thrown away:
// on the clock and in the child's processor time.
Timing isql(const QString& path, const QString& script)
{
    QProcess p;
    p.setStandardOutputFile("/dev/null");
    QElapsedTimer t;
    const double cpu0 = CpuMs(RUSAGE_CHILDREN);
    t.start();
    p.start("isql-fb", {"-q", "-user", "SYSDBA", path});
    p.waitForStarted();
    p.write(("set heading off;\n" + script).toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return {MsSince(t), CpuMs(RUSAGE_CHILDREN) - cpu0};
}

// The extended report's procedure alone through isql-fb, every row counted,
// less isql-fb's own start: durations as texts (pr_urv) or in seconds
// (pr_urv_secs). The work set is written before and deleted after.
Timing inIsql(const QString& path, const char* procedure, int people, int days)
{
    const int runId = writeWorkSet(people);
    const QDate to = QDate(2026, 1, 1).addDays(days - 1);
    const Timing empty = isql(path, "select 1 from rdb$database;\n");
    Timing t = isql(path, QString("select count(*) from %1(%2, %2, '2026-01-01 00:00:00', '%3 23:59:59', 0);\n")
                              .arg(procedure)
                              .arg(runId)
                              .arg(to.toString("yyyy-MM-dd")));
    t.ms -= empty.ms;
    t.cpu -= empty.cpu;
    deleteWorkSet(runId);
    return t;
}

// One report read whole; the work set of `people` employees is written
// before and deleted after, outside the time.
Timing inDatabase(bool extended, Form form, int people, int days, int* rows)
{
    const int runId = writeWorkSet(people);
    const QDate from(2026, 1, 1), to = from.addDays(days - 1);
    Timing t;
    if (!extended) {
        const QString sql = UrvSimpleSql(runId, from, to, false);
        t = timed([&] { *rows = readAll(form == Form::Plain ? plain(sql) : sql); });
    } else if (form == Form::Window) {
        dbkit::DataSet dayRows(DM->IBDB, DM->trRead), passRows(DM->IBDB, DM->trRead);
        TUrvNames names;
        t = timed([&] { OpenUrvResults(&dayRows, &passRows, names, runId, from, to, 0); });
        *rows = dayRows.rowCount() + passRows.rowCount();
    } else {
        t = timed([&] {
            *rows = readAll(UrvSql(runId, from, to, 0)) + readAll(ZonePassesSql(runId, from, to));
        });
    }
    deleteWorkSet(runId);
    return t;
}

QString range(const std::vector<double>& v)
{
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return QString("%1 (%2-%3)").arg(Median(v), 0, 'f', 1).arg(*lo, 0, 'f', 0).arg(*hi, 0, 'f', 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 5;
    qint64 other = 10000000;
    QByteArray once;
    bool extendedOnly = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "extended")
            extendedOnly = true;
        else if (a.startsWith("other="))
            other = a.mid(6).toLongLong();
        else if (a.startsWith("once="))
            once = a.mid(5);
        else
            runs = std::max(1, a.toInt());
    }
    QTemporaryDir dir;
    const QString path = CachedBenchDatabase(dir.path(), QString("urv1-%1-%2").arg(kPeople).arg(other),
                                             QString("1,000 employees' month in a journal of %1 other events")
                                                 .arg(other),
                                             [other](dbkit::Database& db) { fill(db, other); });
    dbkit::initClient(QCoreApplication::applicationDirPath());
    addPlainProcedures(path);
    TDM dm;
    ConnectBenchWorkstation(dm, path);
    dm.rzView.setFileName(dir.filePath("sview.ini"));
    RestoreGrids = false;

    struct Case {
        const char* what;
        bool extended;
        int people, days;
    };
    const Case cases[] = {{"basic,    250 employees x 31 days", false, 250, 31},
                          {"basic,    500 employees x 31 days", false, 500, 31},
                          {"basic,  1,000 employees x 15 days", false, 1000, 15},
                          {"basic,  1,000 employees x 31 days", false, 1000, 31},
                          {"extended, 250 employees x 31 days", true, 250, 31},
                          {"extended, 500 employees x 31 days", true, 500, 31},
                          {"extended, 1,000 employees x 15 days", true, 1000, 15},
                          {"extended, 1,000 employees x 31 days", true, 1000, 31}};
    std::printf("\nattendance reports, January 2026, journal of %lld other events + %d passes, %d runs\n"
                "median (least-most) in ms, on the clock and in processor time; the two forms run alternately\n",
                other, 31 * 4 * kPeople, runs);
    int dummy = 0;
    if (!once.isEmpty()) {
        const Form form = once == "window" ? Form::Window : Form::Statements;
        inDatabase(true, form, kPeople, 31, &dummy);
        const Timing t = inDatabase(true, form, kPeople, 31, &dummy);
        std::printf("  %s: %.1f ms, cpu %.1f ms, %d rows\n", once.constData(), t.ms, t.cpu, dummy);
        dm.IBDB.disconnect();
        DM = nullptr;
        return 0;
    }
    inDatabase(false, Form::Shipped, kPeople, 31, &dummy); // warms the page cache
    inDatabase(true, Form::Statements, kPeople, 31, &dummy);
    for (const Case& c : cases) {
        if (extendedOnly && !c.extended)
            continue;
        std::vector<double> ms, cpu, before, beforeCpu;
        int rows = 0;
        const Form now = c.extended ? Form::Window : Form::Shipped;
        const Form then = c.extended ? Form::Statements : Form::Plain;
        for (int r = 0; r < runs; ++r) {
            const Timing a = inDatabase(c.extended, now, c.people, c.days, &rows);
            const Timing b = inDatabase(c.extended, then, c.people, c.days, &dummy);
            ms.push_back(a.ms);
            cpu.push_back(a.cpu);
            before.push_back(b.ms);
            beforeCpu.push_back(b.cpu);
        }
        const double m = Median(ms);
        std::printf("  database  %-38s %s ms, cpu %s  |  %s %s ms, cpu %s  (%.2fx)  %6d rows  %.1f us per "
                    "employee-day\n",
                    c.what, qPrintable(range(ms)), qPrintable(range(cpu)),
                    c.extended ? "word for word" : "plain", qPrintable(range(before)), qPrintable(range(beforeCpu)),
                    m / Median(before), rows, 1000.0 * m / (c.people * c.days));
        if (!c.extended)
            continue;
        std::vector<double> text, textCpu, secs, secsCpu;
        for (int r = 0; r < runs; ++r) {
            const Timing a = inIsql(path, "pr_urv", c.people, c.days);
            const Timing b = inIsql(path, "pr_urv_secs", c.people, c.days);
            text.push_back(a.ms);
            textCpu.push_back(a.cpu);
            secs.push_back(b.ms);
            secsCpu.push_back(b.cpu);
        }
        std::printf("  isql-fb   %-38s pr_urv %s ms, cpu %s  |  pr_urv_secs %s ms, cpu %s  (%.2fx)\n", c.what,
                    qPrintable(range(text)), qPrintable(range(textCpu)), qPrintable(range(secs)),
                    qPrintable(range(secsCpu)), Median(secs) / Median(text));
    }

    for (bool extended : {false, true}) {
        if (extendedOnly && !extended)
            continue;
        std::vector<double> ms;
        int rows = 0;
        for (int r = 0; r < runs; ++r) {
            QWidget* form;
            if (extended) {
                ShowTimeTForm();
                form = frmTimeT;
                frmTimeT->bDate->setDate(QDate(2026, 1, 1));
                frmTimeT->eDate->setDate(QDate(2026, 1, 31));
            } else {
                ShowTimeTSimpleForm();
                form = frmTimeTSimple;
                frmTimeTSimple->bDate->setDate(QDate(2026, 1, 1));
                frmTimeTSimple->eDate->setDate(QDate(2026, 1, 31));
            }
            paint(form);
            QElapsedTimer t;
            t.start();
            if (extended)
                frmTimeT->bbRefreshClick();
            else
                frmTimeTSimple->bbRefreshClick();
            paint(form);
            ms.push_back(MsSince(t));
            rows = extended ? frmTimeT->quTime->rowCount() : frmTimeTSimple->quTime->rowCount();
            delete form;
            QApplication::processEvents();
        }
        std::printf("  screen    %-38s %s ms  %6d rows\n",
                    extended ? "extended, all 1,000 employees, January" : "basic, all 1,000 employees, January",
                    qPrintable(range(ms)), rows);
    }
    dm.IBDB.disconnect();
    DM = nullptr;
    return 0;
}
