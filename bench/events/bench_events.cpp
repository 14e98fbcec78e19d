// The road of a pass to the screen: another process commits an event_log row
// (the database posts "event_pass"), the workstation's dispatch re-queries the
// open event journal, and the row is on screen. Reports p50/p99 of that time
// over N events with 200 controllers registered (goal: p99 under 150 ms), and
// the time to register the events of 1,000 controllers at login (goal: under
// 1 s).
//
//   bench_events [events] [interval-ms]      defaults: 1000 events, 10 ms apart
//
// The writer is this program started again with --writer; both read the
// wall clock, which the two processes share.

#include "BenchWorkstation.h"
#include "BenchDb.h"
#include "alarm.h"
#include "dbkit.h"
#include "eventdispatch.h"
#include "fmDM.h"
#include "registry.h"
#include "session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

namespace {

qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Commits one pass row at a time and prints "log_id commit-time" after each.
int runWriter(const QString& path, int events, int intervalMs)
{
    dbkit::Database db;
    db.setDatabaseName(path);
    db.connect();
    dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedWrite);
    for (int i = 1; i <= events; ++i) {
        dbkit::Params p;
        p.set("id", i);
        p.set("ctrl", 1 + i % 200);
        dbkit::execSql(db, tr,
                       "insert into event_log (log_id, event_date, event_code, ctrl_id) "
                       "values (:id, current_timestamp, 1, :ctrl)",
                       p);
        tr.commit();
        std::printf("%d %lld\n", i, static_cast<long long>(nowUs()));
        std::fflush(stdout);
        QThread::msleep(intervalMs);
    }
    db.disconnect();
    return 0;
}

void addControllers(dbkit::Database& db, int from, int to)
{
    db.executeImmediate(QString("execute block as declare i integer = %1; begin "
                                "while (i <= %2) do begin "
                                "insert into controllers (ctrl_id, client_id, build_id, ctrl_name) "
                                "values (:i, 1, 0, 'К' || :i); i = i + 1; end end")
                            .arg(from)
                            .arg(to));
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * (v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && QByteArray(argv[1]) == "--writer") {
        QCoreApplication app(argc, argv);
        dbkit::initClient(QCoreApplication::applicationDirPath());
        return runWriter(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), atoi(argv[4]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    const int events = argc > 1 ? atoi(argv[1]) : 1000;
    const int intervalMs = argc > 2 ? atoi(argv[2]) : 10;

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.fdb");
    MakeBenchDatabase(path);

    TDM dm;
    ConnectBenchWorkstation(dm, path);
    LiveEventsOn = true;
    SoundOn = false;
    NeedAlarm = false;
    dm.IBDB.executeImmediate("insert into clients (client_id, client_name, client_ip) values (1, 'Линия 1', 'bench')");
    addControllers(dm.IBDB, 1, 200);

    // The open event journal: its hook re-reads the newest rows, as the
    // journal's "Последние" view does, and notes when each row showed.
    QWidget journal;
    journal.setObjectName("fmEvents");
    RegisterWindow({"fmEvents", "События", "miEvent", [] {}, [&journal] { return &journal; }});
    dbkit::DataSet quEvents(dm.IBDB, dm.trRead);
    quEvents.setSelectSql("select first 100 log_id, event_date, event_code, ctrl_id from event_log order by log_id desc");
    std::map<qint64, qint64> shownAt;
    RegisterEventHook(EvPassOrNoPass, "fmEvents", [&](const TDbEvent&) {
        quEvents.close();
        quEvents.open();
        const qint64 t = nowUs();
        for (int r = 0; r < quEvents.rowCount(); ++r)
            shownAt.emplace(quEvents.value(r, "log_id").toLongLong(), t);
    });

    dbkit::EventAlerter alerter(dm.IBDB);
    TEventDispatch dispatch({}, AlarmPopups());
    QObject::connect(&alerter, &dbkit::EventAlerter::eventAlert, &dispatch,
                     [&](const QString& name, int) { dispatch.Dispatch(name); });
    RegisterDatabaseEvents(alerter);
    std::printf("events registered: %lld names (200 controllers)\n", static_cast<long long>(alerter.events().size()));

    std::map<qint64, qint64> committedAt;
    QProcess writer;
    QObject::connect(&writer, &QProcess::readyReadStandardOutput, [&] {
        while (writer.canReadLine()) {
            const QList<QByteArray> f = writer.readLine().trimmed().split(' ');
            if (f.size() == 2)
                committedAt[f[0].toLongLong()] = f[1].toLongLong();
        }
    });
    writer.start(QCoreApplication::applicationDirPath() + "/bench_events",
                 {"--writer", path, QString::number(events), QString::number(intervalMs)});
    QElapsedTimer wall;
    wall.start();
    while ((writer.state() != QProcess::NotRunning || int(shownAt.size()) < events)
           && wall.elapsed() < qint64(events) * (intervalMs + 50) + 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    writer.waitForFinished(1000);
    while (writer.canReadLine()) {
        const QList<QByteArray> f = writer.readLine().trimmed().split(' ');
        if (f.size() == 2)
            committedAt[f[0].toLongLong()] = f[1].toLongLong();
    }

    std::vector<double> ms;
    for (const auto& [id, committed] : committedAt) {
        const auto shown = shownAt.find(id);
        if (shown != shownAt.end())
            ms.push_back(std::max<qint64>(0, shown->second - committed) / 1000.0);
    }
    std::printf("commit -> refresh of the open journal: %zu of %d events seen, p50 %.1f ms, p99 %.1f ms, max %.1f "
                "ms (goal p99 < 150 ms)\n",
                ms.size(), events, percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0));

    alerter.unregisterEvents();
    addControllers(dm.IBDB, 201, 1000);
    QElapsedTimer reg;
    reg.start();
    RegisterDatabaseEvents(alerter);
    std::printf("registering the events of 1000 controllers (%lld names): %.1f ms (goal < 1000 ms)\n",
                static_cast<long long>(alerter.events().size()), reg.nsecsElapsed() / 1e6);
    alerter.unregisterEvents();
    ClearRegistry();
    dm.IBDB.disconnect();
    DM = nullptr;
    return 0;
}
