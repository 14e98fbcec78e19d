// The pass monitor on a journal of a million events (102 doors, 2,000
// people), one panel watching a back gate that saw no pass for long. A pass at one panel's door arrives; reports, each the median of
// 20 passes, the monitor's refresh, which reads only the passes newer than
// each panel's newest, side by side with reading the four panels again as
// a whole.
//
//   bench_pass [events]      default 1000000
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
#include "pass.h"
#include "session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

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

} // namespace

int main(int argc, char** argv)
{
    if (const int both = RunBenchBothWays(argc, argv); both >= 0)
        return both;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int events = argc > 1 ? QString(argv[1]).toInt() : 1000000;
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
    return 0;
}
