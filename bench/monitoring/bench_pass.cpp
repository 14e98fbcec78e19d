// The pass monitor on a large event journal (102 doors, 2,000 people), one
// panel watching a back gate that saw no pass since the journal's first ten
// events. A pass at one panel's door arrives; reports, each the median of
// 20 passes, the monitor's refresh, which reads only the passes newer than
// each panel's newest, side by side with reading the four panels again as
// a whole.
//
// A quiet door: the back gate's panel read as a whole (records the
// connection read and the time, median of five), beside the same statement
// walking the journal from its newest event down to the gate's passes, as
// the panels did before they read each door by i_event_readerdesc; the same
// for a busy door.
//
// A site's import: another connection inserts events without pause in one
// transaction while 1,000 passes commit at about 10 a second, one at each
// panel's doors in turn, the monitor and the journal's newest 20 refreshed
// after each, then commits. Reports the longest refresh meanwhile and after
// it, whether every panel then shows the newest pass at its doors and the
// journal the newest 20.
//
// Then a large late commit: an import of many events in one transaction
// while passes commit above its keys, committed last. Reports the longest
// refresh while the import is held, the refreshes after it commits (the
// longest, and how many until the back gate's panel shows the import's pass
// at its door, the import's oldest key) and whether the journal's list is
// then the newest 20.
//
//   bench_pass [events [imported [site passes]]]   default 10000000 600000 1000
//
// With neither --embedded nor --server it runs once through the embedded
// engine and once over a Firebird server of its own on this machine (TCP,
// as a site runs it).

#include "BenchDb.h"
#include "BenchServer.h"
#include "BenchWorkstation.h"
#include "RecordReads.h"
#include "CheckTree.h"
#include "DataSet.h"
#include "dbkit.h"
#include "fmDM.h"
#include "events.h"
#include "pass.h"
#include "session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <numeric>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

void fill(dbkit::Database& db, qint64 events)
{
    db.executeImmediate("execute block as declare i integer = 1; begin "
                        "insert into clients (client_id, client_name, client_ip, build_id) values (1, 'Линия', "
                        "'bench', 0); "
                        "while (i <= 51) do begin "
                        "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) "
                        "values (:i, 1, 0, 'Контроллер ' || :i, 1); "
                        "insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                        "values (:i * 10, :i, 'вход', 0); "
                        "insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                        "values (:i * 10 + 1, :i, 'выход', 1); i = i + 1; end end");
    db.executeImmediate("execute block as declare i integer = 1; begin "
                        "while (i <= 2000) do begin "
                        "insert into users (user_id, user_fam, user_name, user_sname) "
                        "values (:i, 'Фамилия' || :i, 'Имя', 'Отчество'); i = i + 1; end end");
    // Mostly passes, every seventh a refusal, spread over the doors of the
    // first 50 controllers; the back gate (controller 51) saw only the first
    // ten.
    FillJournalInBulk(db, events, [events](qint64 from, qint64 to) {
        return QString("execute block as declare i bigint = %1; declare r integer; begin "
                       "while (i <= %2) do begin "
                       "r = iif(:i <= 10, 510, 10 * (1 + mod(:i, 50)) + mod(:i / 50, 2)); " +
                       JournalRowInsert +
                       "(:i, 1 + mod(:i, 2000), 0, 0, 0, :r, 0, :r / 10, 0, 0, 0, "
                       "dateadd(-(%3 - :i) * 10 second to timestamp '2026-12-01 00:00:00'), "
                       "iif(mod(:i, 7) = 0, 7, 1), current_timestamp); i = i + 1; end end")
            .arg(from)
            .arg(to)
            .arg(events);
    });
}

void addPass(int reader)
{
    dbkit::Transaction tr(DM->IBDB, dbkit::Transaction::ReadCommittedWrite);
    dbkit::Params p;
    p.set("reader", reader);
    dbkit::execSql(DM->IBDB, tr,
                   "insert into event_log (user_id, reader_id, event_date, event_code) values (5, :reader, "
                   "current_timestamp, 1)",
                   p);
    tr.commit();
}

// The journal's newest 20 as a fresh read lists them.
QList<qint64> newestKeys(int n)
{
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql(QString("select first %1 log_id from event_log order by log_id desc").arg(n));
    QList<qint64> r;
    for (q.open(); !q.eof(); q.next())
        r << q.value(0).toLongLong();
    q.close();
    return r;
}

// One refresh of the monitor and the journal after a pass, in ms; the
// monitor's share in *monitorMs.
double refreshBoth(TfmPass& w, TfmEvents& journal, double* monitorMs = nullptr)
{
    QElapsedTimer t;
    t.start();
    w.CheckPasses();
    if (monitorMs)
        *monitorMs = MsSince(t);
    journal.RefreshNewEvents();
    return MsSince(t);
}

// The time and the records of read(), median of five.
void reportRead(const char* what, const std::function<void()>& read)
{
    std::vector<double> ms, records;
    for (int run = 0; run < 5; ++run) {
        const qint64 before = RecordsRead(DM->IBDB);
        QElapsedTimer t;
        t.start();
        read();
        ms.push_back(MsSince(t));
        records.push_back(double(RecordsRead(DM->IBDB) - before));
    }
    std::printf("  %s: %.1f ms, %.0f records read\n", what, Median(ms), Median(records));
}

// Every row of the statement, fetched.
void readAll(const QString& sql, const dbkit::Params& params)
{
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql(sql);
    q.params() = params;
    for (q.open(); !q.eof(); q.next()) {
    }
    q.close();
}

// A quiet door's panel and a busy door's, each read by its doors and, for
// comparison, by the plan the panels had before: the journal walked from
// its newest event down to the doors' passes.
void panelReads(TfmPass& w)
{
    const char* const walk =
        " PLAN JOIN (JOIN (JOIN (JOIN (JOIN (E ORDER I_EVENT_LOGIDDESC, R INDEX (PK_READERS), C INDEX "
        "(PK_CONTROLLERS), EV INDEX (PK_EVENT_CODES), U INDEX (PK_USERS)), PH INDEX (PK_PHOTOES)), F INDEX "
        "(PK_FIRMS)), D INDEX (PK_DEPARTMENTS)), P INDEX (PK_POSITIONS)) order by e.log_id desc";
    const struct {
        const char* what;
        int panel;
    } panels[] = {{"a quiet door (the back gate, its passes the journal's first events)", 3},
                  {"a busy door", 2}};
    for (const auto& p : panels) {
        const TPassQuery q = PassPanelQuery(w.panels[p.panel].readerIds);
        const QString before = q.sql.left(q.sql.indexOf(" and r.reader_id in (")) + walk;
        std::printf("A panel on %s:\n", p.what);
        reportRead("read by its doors", [&] { readAll(q.sql, q.params); });
        reportRead("walked from the newest event, as before", [&] { readAll(before, q.params); });
    }
    std::fflush(stdout);
}

// Whether each panel's first row is the newest pass at its doors, as a
// fresh read finds it; the panels that are not, with both keys.
QString panelsShowTheirNewest(TfmPass& w)
{
    QStringList wrong;
    for (int i = 0; i < TfmPass::PanelCount; ++i) {
        const TfmPass::Panel& p = w.panels[i];
        QStringList doors;
        for (int id : p.readerIds)
            doors << QString::number(id);
        const qint64 newest = dbkit::selectValue(DM->IBDB, DM->trRead,
                                                 "select max(log_id) from event_log where reader_id in (" +
                                                     doors.join(',') + ") and event_code in (1,2,3,4,5,33,34)")
                                  .toLongLong();
        const qint64 shown = p.quUser->rowCount() > 0 ? p.quUser->value(0, "log_id").toLongLong() : 0;
        if (shown != newest)
            wrong << QString("panel %1 shows %2, its newest is %3").arg(i + 1).arg(shown).arg(newest);
    }
    return wrong.isEmpty() ? QString("yes") : "NO (" + wrong.join("; ") + ")";
}

// The journal's newest 20 open beside the monitor, and an import's
// connection with its transaction started.
struct ImportScene {
    TfmEvents journal;
    dbkit::Database importer;
    std::unique_ptr<dbkit::Transaction> held;

    explicit ImportScene(const QString& path)
    {
        journal.bbRefreshClick();
        AttachBenchDatabase(importer, path);
        importer.connect();
        held = std::make_unique<dbkit::Transaction>(importer, dbkit::Transaction::ReadCommittedWrite);
    }
};

void siteImport(const QString& path, TfmPass& w, int passes)
{
    ImportScene scene(path);
    TfmEvents& journal = scene.journal;
    dbkit::Database& importer = scene.importer;
    dbkit::Transaction& held = *scene.held;
    const auto refresh = [&] { return refreshBoth(w, journal); };
    // One pass at each panel's first door in turn.
    const int doors[] = {10, 30, 40, 510};
    const int perPass = 300;
    std::vector<double> meanwhile;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < passes; ++i) {
        dbkit::execSql(importer, held,
                       QString("execute block as declare i integer = 0; begin while (i < %1) do begin "
                               "insert into event_log (user_id, reader_id, event_date, event_code) values "
                               "(7, 20, current_timestamp, 1); i = i + 1; end end")
                           .arg(perPass));
        addPass(doors[i % 4]);
        meanwhile.push_back(refresh());
        const qint64 due = qint64(i + 1) * 100 - clock.elapsed();
        if (due > 0)
            QThread::msleep(quint64(due));
    }
    const double heldMs = MsSince(clock);
    held.commit();
    std::vector<double> after;
    for (int look = 0; look < 5; ++look)
        after.push_back(refresh());
    QList<qint64> shown;
    for (int r = 0; r < journal.quEvents->rowCount(); ++r)
        shown << journal.quEvents->value(r, "log_id").toLongLong();
    std::printf("A site's import: %d events inserted in one transaction while %d passes committed (%.1f a second), "
                "then committed\n",
                passes * perPass, passes, passes * 1000.0 / heldMs);
    std::printf("  refresh of monitor and journal meanwhile: median %.1f ms, p99 %.1f ms, longest %.1f ms\n",
                Median(meanwhile), Percentile(meanwhile, 0.99), *std::max_element(meanwhile.begin(), meanwhile.end()));
    std::printf("  after it committed: first refresh %.1f ms, longest of %zu %.1f ms\n", after.front(), after.size(),
                *std::max_element(after.begin(), after.end()));
    std::printf("  every panel shows the newest pass at its doors: %s\n", qPrintable(panelsShowTheirNewest(w)));
    std::printf("  the journal lists the newest 20: %s\n", shown == newestKeys(20) ? "yes" : "NO");
    std::fflush(stdout);
}

void largeLateCommit(const QString& path, TfmPass& w, int imported)
{
    ImportScene scene(path);
    TfmEvents& journal = scene.journal;
    dbkit::Database& importer = scene.importer;
    dbkit::Transaction& held = *scene.held;
    // The import's first event is a pass at the back gate; passes commit
    // above its keys in twenty parts of it.
    // The last refresh's share of the monitor.
    double monitorMs = 0;
    const auto refresh = [&] { return refreshBoth(w, journal, &monitorMs); };
    const int parts = 20;
    double heldMax = 0;
    QElapsedTimer importTime;
    importTime.start();
    for (int part = 0; part < parts; ++part) {
        int n = imported / parts;
        if (part == 0) {
            dbkit::execSql(importer, held,
                           "insert into event_log (user_id, reader_id, event_date, event_code) values (7, 510, "
                           "current_timestamp, 1)");
            --n;
        }
        dbkit::execSql(importer, held,
                       QString("execute block as declare i integer = 0; begin while (i < %1) do begin "
                               "insert into event_log (user_id, reader_id, event_date, event_code) values "
                               "(7, 20, current_timestamp, 1); i = i + 1; end end")
                           .arg(n));
        addPass(40);
        heldMax = std::max(heldMax, refresh());
    }
    const double importMs = MsSince(importTime);
    held.commit();
    const qint64 backGatePass =
        dbkit::selectValue(DM->IBDB, DM->trRead, "select max(log_id) from event_log where reader_id = 510")
            .toLongLong();
    std::vector<double> after;
    int looksToBackGate = -1;
    double firstMonitorMs = 0;
    for (int look = 1; look <= 1000 && looksToBackGate < 0; ++look) {
        after.push_back(refresh());
        if (look == 1)
            firstMonitorMs = monitorMs;
        if (w.panels[3].quUser->rowCount() > 0 && w.panels[3].quUser->value(0, "log_id").toLongLong() == backGatePass)
            looksToBackGate = look;
    }
    QList<qint64> shown;
    for (int r = 0; r < journal.quEvents->rowCount(); ++r)
        shown << journal.quEvents->value(r, "log_id").toLongLong();
    std::printf("A large late commit: %d events imported in one transaction (%.0f ms) while %d passes committed "
                "above them\n",
                imported, importMs, parts);
    std::printf("  longest refresh of monitor and journal while it was held: %.1f ms\n", heldMax);
    std::printf("  after it committed: first refresh %.1f ms (the monitor %.1f ms), longest %.1f ms, %zu refreshes "
                "(%.1f ms in all) until the back gate showed its pass%s\n",
                after.front(), firstMonitorMs, *std::max_element(after.begin(), after.end()), after.size(),
                std::accumulate(after.begin(), after.end(), 0.0), looksToBackGate < 0 ? " (it never did)" : "");
    std::printf("  the journal lists the newest 20: %s\n", shown == newestKeys(20) ? "yes" : "NO");
}

} // namespace

int main(int argc, char** argv)
{
    if (const int both = RunBenchBothWays(argc, argv); both >= 0)
        return both;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 events = argc > 1 ? QString(argv[1]).toLongLong() : 10000000;
    const int imported = argc > 2 ? QString(argv[2]).toInt() : 600000;
    const int sitePasses = argc > 3 ? QString(argv[3]).toInt() : 1000;
    QTemporaryDir dir;
    const QString path = CachedBenchDatabase(dir.path(), QString("passes3-%1").arg(events),
                                             QString("a journal of %1 events").arg(events),
                                             [events](dbkit::Database& db) { fill(db, events); });
    BenchServer server;
    TDM dm;
    ConnectBenchWorkstation(dm, path);
    dm.rzView.setFileName(dir.filePath("sview.ini"));
    // Panel 4 watches the back gate: its newest pass lies far back in the
    // journal.
    dm.rzView.writeString("passes", "p1", "'10','11','20'");
    dm.rzView.writeString("passes", "p2", "'30','31'");
    dm.rzView.writeString("passes", "p3", "'40'");
    dm.rzView.writeString("passes", "p4", "'510','511'");
    dm.rzView.writeString("passes", "num", "4");

    QElapsedTimer open;
    open.start();
    TfmPass w;
    std::printf("Opening the window (four panels): %.1f ms\n", MsSince(open));

    std::vector<double> live, whole;
    for (int i = 0; i < 20; ++i) {
        addPass(40);
        QElapsedTimer t;
        t.start();
        const bool changed = w.CheckPasses();
        live.push_back(MsSince(t));
        if (!changed)
            std::printf("the pass did not show!\n");
        addPass(40);
        t.restart();
        for (auto& p : w.panels)
            p.quUser->reopen("log_id");
        whole.push_back(MsSince(t));
    }
    const double liveMs = Median(live), wholeMs = Median(whole);
    std::printf("A pass arrives, the monitor reads only the new passes: %.2f ms\n", liveMs);
    std::printf("A pass arrives, the four panels read again as a whole:  %.2f ms\n", wholeMs);
    std::printf("  ratio whole / new only: %.1f\n", liveMs > 0 ? wholeMs / liveMs : 0.0);
    std::fflush(stdout);
    panelReads(w);
    siteImport(path, w, sitePasses);
    largeLateCommit(path, w, imported);
    return 0;
}
