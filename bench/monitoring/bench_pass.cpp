// The pass monitor on a journal of a million events (102 doors, 2,000
// people), one panel watching a back gate that saw no pass for long. A pass at one panel's door arrives; reports, each the median of
// 20 passes, the monitor's refresh, which reads only the passes newer than
// each panel's newest, side by side with reading the four panels again as
// a whole.
//
// Then a large late commit: another connection imports events in one
// transaction while passes commit above its keys, and commits last, with
// the pass monitor and the journal's newest 20 open. Reports the longest
// refresh while the import is held, the refreshes after it commits (the
// longest, and how many until the back gate's panel shows the import's pass
// at its door, the import's oldest key) and whether the journal's list is
// then the newest 20.
//
//   bench_pass [events [imported]]      default 1000000 600000
//
// With neither --embedded nor --server it runs once through the embedded
// engine and once over a Firebird server of its own on this machine (TCP,
// as a site runs it).

#include "BenchDb.h"
#include "BenchServer.h"
#include "BenchWorkstation.h"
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

#include <algorithm>
#include <numeric>
#include <cstdio>
#include <vector>

namespace {

void fill(dbkit::Database& db, int events)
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
    db.executeImmediate(QString("execute block as declare i integer = 1; begin "
                                "while (i <= %1) do begin "
                                "insert into event_log (log_id, user_id, reader_id, event_date, event_code) values "
                                "(:i, 1 + mod(:i, 2000), iif(:i <= 10, 510, 10 * (1 + mod(:i, 50)) + mod(:i / 50, 2)), "
                                "dateadd(-(%1 - :i) * 10 second to timestamp '2026-12-01 00:00:00'), "
                                "iif(mod(:i, 7) = 0, 7, 1)); i = i + 1; end end")
                            .arg(events));
    db.executeImmediate(QString("set generator event_id_gen to %1").arg(events));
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

void largeLateCommit(const QString& path, TfmPass& w, int imported)
{
    TfmEvents journal;
    journal.bbRefreshClick();
    dbkit::Database importer;
    AttachBenchDatabase(importer, path);
    importer.connect();
    dbkit::Transaction held(importer, dbkit::Transaction::ReadCommittedWrite);
    // The import's first event is a pass at the back gate; passes commit
    // above its keys in twenty parts of it.
    // The last refresh's share of the monitor.
    double monitorMs = 0;
    const auto refresh = [&] {
        QElapsedTimer t;
        t.start();
        w.CheckPasses();
        monitorMs = MsSince(t);
        journal.RefreshNewEvents();
        return MsSince(t);
    };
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
    const int events = argc > 1 ? QString(argv[1]).toInt() : 1000000;
    const int imported = argc > 2 ? QString(argv[2]).toInt() : 600000;
    QTemporaryDir dir;
    const QString path = CachedBenchDatabase(dir.path(), QString("passes2-%1").arg(events),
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
    largeLateCommit(path, w, imported);
    return 0;
}
