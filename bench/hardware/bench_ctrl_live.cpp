// The controller list on 1,000 controllers while another process changes the
// link state of 100 controllers a second, the way the hardware server does:
// it updates state_c and commits, the database posts "ctrl" + id, the main
// window's dispatch runs the list's hook. Reports, from the commit to the
// changed row in the list, p50/p99 (goal: p99 under 100 ms), how busy the
// user-interface thread was (goal: under 30 % of the time) and how many rows
// and whole lists were read.
//
// Two runs side by side in one program: the list's own hook, which re-reads
// only the row of the controller whose event arrived, and for comparison a
// hook that re-reads the whole list on every event.
//
//   bench_ctrl_live [seconds-per-run] [changes-per-second]   defaults: 20, 100
//
// With neither --embedded nor --server it runs once through the embedded
// engine and once over a Firebird server of its own on this machine (TCP,
// as a site runs it, two other idle workstations connected), the same goals.
//
// The writer is this program started again with --writer; both read the wall
// clock, which the two processes share.

#include "BenchDb.h"
#include "BenchServer.h"
#include "BenchWorkstation.h"
#include "DataSet.h"
#include "alarm.h"
#include "ctrl.h"
#include "dbkit.h"
#include "eventdispatch.h"
#include "fmDM.h"
#include "hardware.h"
#include "registry.h"
#include "session.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int kControllers = 1000;

qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Change number i goes to controller 1 + i % 1000 and sets it to 3 ("не
// отвечает") on odd rounds, back to 1 ("ОК") on even ones, so that every
// change is a change. Prints "ctrl status commit-time" after each commit,
// the time taken as the commit starts.
int runWriter(const QString& path, int first, int count, int perSecond)
{
    dbkit::Database db;
    AttachBenchDatabase(db, path);
    db.connect();
    dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedWrite);
    const qint64 start = nowUs();
    for (int i = first; i < first + count; ++i) {
        const qint64 due = start + qint64(i - first) * 1000000 / perSecond;
        while (nowUs() < due)
            QThread::usleep(200);
        const int ctrl = 1 + i % kControllers;
        const int status = (i / kControllers) % 2 == 0 ? 3 : 1;
        dbkit::Params p;
        p.set("ctrl", ctrl);
        p.set("status", status);
        dbkit::execSql(db, tr, "update state_c set status_id=:status, answ_date=current_timestamp where ctrl_id=:ctrl",
                       p);
        // Taken before the commit: the list may show the change before the
        // commit call has returned here.
        const qint64 committing = nowUs();
        tr.commit();
        std::printf("%d %d %lld\n", ctrl, status, static_cast<long long>(committing));
        std::fflush(stdout);
    }
    db.disconnect();
    return 0;
}

struct Shown {
    int status;
    qint64 at;
};

struct RunResult {
    size_t seen = 0;
    int changes = 0;
    double p50 = 0, p99 = 0, max = 0;
    double busyShare = 0;
    int rowsRead = 0;
    int listsRead = 0;
};

// The UI thread's busy time: from each wake-up of the event loop to its next
// wait.
struct BusyMeter {
    QElapsedTimer awakeSince;
    qint64 busyNs = 0;
    bool counting = false;
    explicit BusyMeter(QAbstractEventDispatcher* d)
    {
        QObject::connect(d, &QAbstractEventDispatcher::awake, [this] {
            if (counting && !awakeSince.isValid())
                awakeSince.start();
        });
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (awakeSince.isValid()) {
                busyNs += awakeSince.nsecsElapsed();
                awakeSince.invalidate();
            }
        });
    }
};

RunResult run(const QString& path, int first, int count, int perSecond, std::map<int, std::vector<Shown>>& shown,
              BusyMeter& busy)
{
    RunResult r;
    r.changes = count;
    int rows = 0, lists = 0;
    auto c1 = QObject::connect(fmCtrl->quCtrl, &dbkit::DataSet::rowChanged, [&] { ++rows; });
    auto c2 = QObject::connect(fmCtrl->quCtrl, &dbkit::DataSet::reset, [&] { ++lists; });
    shown.clear();

    std::vector<std::pair<int, std::pair<int, qint64>>> committed; // ctrl, status, time
    QProcess writer;
    QObject::connect(&writer, &QProcess::readyReadStandardOutput, [&] {
        while (writer.canReadLine()) {
            const QList<QByteArray> f = writer.readLine().trimmed().split(' ');
            if (f.size() == 3)
                committed.push_back({f[0].toInt(), {f[1].toInt(), f[2].toLongLong()}});
        }
    });
    QEventLoop loop;
    QObject::connect(&writer, &QProcess::finished, &loop, [&] {
        // The last events still on their way.
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    });
    busy.busyNs = 0;
    busy.counting = true;
    busy.awakeSince.start(); // this very moment is busy
    QElapsedTimer wall;
    wall.start();
    writer.start(QCoreApplication::applicationDirPath() + "/bench_ctrl_live",
                 {"--writer", path, QString::number(first), QString::number(count), QString::number(perSecond)});
    loop.exec();
    busy.counting = false;
    if (busy.awakeSince.isValid()) {
        busy.busyNs += busy.awakeSince.nsecsElapsed();
        busy.awakeSince.invalidate();
    }
    const double wallNs = double(wall.nsecsElapsed());
    while (writer.canReadLine()) {
        const QList<QByteArray> f = writer.readLine().trimmed().split(' ');
        if (f.size() == 3)
            committed.push_back({f[0].toInt(), {f[1].toInt(), f[2].toLongLong()}});
    }
    // A change never seen counts as late beyond any goal.
    constexpr double kNever = 1e9;
    std::vector<double> ms;
    for (const auto& [ctrl, change] : committed) {
        const auto& [status, at] = change;
        double late = kNever;
        for (const Shown& s : shown[ctrl])
            if (s.status == status && s.at >= at) {
                late = (s.at - at) / 1000.0;
                break;
            }
        ms.push_back(late);
        if (late < kNever)
            ++r.seen;
    }
    r.p50 = Percentile(ms, 0.5);
    r.p99 = Percentile(ms, 0.99);
    r.max = Percentile(ms, 1.0);
    // The writer's start-up is not part of the load.
    r.busyShare = wallNs > 0 ? double(busy.busyNs) / wallNs : 0;
    r.rowsRead = rows;
    r.listsRead = lists;
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    return r;
}

// A latency as printed: changes never seen have no time.
QString latency(double ms)
{
    return ms >= 1e9 ? QStringLiteral("never") : QString::number(ms, 'f', 1) + " ms";
}

void printRun(const char* what, const RunResult& r)
{
    std::printf("%s: %zu of %d changes seen on screen, commit -> row: p50 %s, p99 %s, max %s (goal p99 < 100 ms); "
                "UI thread busy %.1f %% (goal < 30 %%); rows re-read %d, whole list read %d times\n",
                what, r.seen, r.changes, qPrintable(latency(r.p50)), qPrintable(latency(r.p99)),
                qPrintable(latency(r.max)), r.busyShare * 100, r.rowsRead, r.listsRead);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 6 && QByteArray(argv[1]) == "--writer") {
        QCoreApplication app(argc, argv);
        dbkit::initClient(QCoreApplication::applicationDirPath());
        return runWriter(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    }
    if (const int both = RunBenchBothWays(argc, argv); both >= 0)
        return both;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The plain event loop tells when it wakes and when it waits; the busy
    // share is measured between the two.
    qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    const int seconds = argc > 1 ? atoi(argv[1]) : 20;
    const int perSecond = argc > 2 ? atoi(argv[2]) : 100;
    const int count = seconds * perSecond;

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.fdb");
    MakeBenchDatabase(path);
    BenchServer server;
    server.connectIdleWorkstations(path, 2);

    TDM dm;
    ConnectBenchWorkstation(dm, path);
    LiveEventsOn = true;
    SoundOn = false;
    NeedAlarm = false;
    RestoreGrids = false;
    dm.IBDB.executeImmediate(
        "insert into clients (client_id, client_name, client_ip, com_on, build_id) values (1, 'Линия 1', 'bench', "
        "'Y', 0)");
    // 1,000 access controllers of two channels each; their state rows come
    // with them, all "ОК".
    dm.IBDB.executeImmediate(QString("execute block as declare i integer = 1; begin "
                                     "while (i <= %1) do begin "
                                     "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, "
                                     "state_id, mode_id) values (:i, 1, 0, mod(:i, 64), 'Контроллер ' || "
                                     "lpad(:i, 4, '0'), 1, 1); "
                                     "insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                                     "values (:i * 10, :i, 'Вход', 0); "
                                     "insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                                     "values (:i * 10 + 1, :i, 'Выход', 1); "
                                     "i = i + 1; end end")
                                 .arg(kControllers));
    dm.IBDB.executeImmediate("update state_c set status_id=1");

    registerHardwareWindows();
    QElapsedTimer opening;
    opening.start();
    ShowCtrlForm();
    std::printf("opening the list of %d controllers: %.1f ms\n", fmCtrl->quCtrl->rowCount(),
                opening.nsecsElapsed() / 1e6);
    // The operator stands in the middle of the list.
    fmCtrl->quCtrl->locate("ctrl_id", 500);

    // Notes, after the list's own hook, what each controller's row shows.
    std::map<int, std::vector<Shown>> shown;
    RegisterEventHook(EvCtrl, "benchProbe", [&](const TDbEvent& ev) {
        const int row = fmCtrl->quCtrl->findRow("ctrl_id", ev.ctrlId);
        if (row >= 0)
            shown[ev.ctrlId].push_back({fmCtrl->quCtrl->value(row, "status_id").toInt(), nowUs()});
    });

    // And every row re-read by itself, whenever it is (a late second look).
    QObject::connect(fmCtrl->quCtrl, &dbkit::DataSet::rowChanged, [&](int row) {
        shown[fmCtrl->quCtrl->value(row, "ctrl_id").toInt()].push_back(
            {fmCtrl->quCtrl->value(row, "status_id").toInt(), nowUs()});
    });

    dbkit::EventAlerter alerter(dm.IBDB);
    TEventDispatch dispatch({}, AlarmPopups());
    qint64 dispatchNs = 0;
    QObject::connect(&alerter, &dbkit::EventAlerter::eventAlert, &dispatch, [&](const QString& name, int) {
        QElapsedTimer t;
        t.start();
        dispatch.Dispatch(name);
        dispatchNs += t.nsecsElapsed();
    });
    RegisterDatabaseEvents(alerter);
    BusyMeter busy(QAbstractEventDispatcher::instance());

    const RunResult single = run(path, 0, count, perSecond, shown, busy);
    const double singleDispatchMs = dispatchNs / 1e6;
    const int keptCurrent = fmCtrl->CtrlId();

    // The comparison: the same load with the whole list read on every event.
    ClearRegistry();
    RegisterEventHook(EvCtrl, "benchWhole", [](const TDbEvent&) { fmCtrl->ReReadCtrls(); });
    // Re-register the probe after the re-reading hook.
    RegisterEventHook(EvCtrl, "benchProbe", [&](const TDbEvent& ev) {
        const int row = fmCtrl->quCtrl->findRow("ctrl_id", ev.ctrlId);
        if (row >= 0)
            shown[ev.ctrlId].push_back({fmCtrl->quCtrl->value(row, "status_id").toInt(), nowUs()});
    });
    const RunResult whole = run(path, count, count, perSecond, shown, busy);

    std::printf("%d controllers, %d changes a second for %d s per run\n", kControllers, perSecond, seconds);
    printRun("one row per event (the list's hook)", single);
    std::printf("  the current controller stayed: %s; time in the event dispatch: %.0f ms of the run\n",
                keptCurrent == 500 ? "yes" : "no", singleDispatchMs);
    printRun("whole list per event (comparison)", whole);
    if (single.busyShare > 0 && single.p50 > 0)
        std::printf("whole list / one row, measured side by side: UI busy %.1f x, p50 latency %.0f x\n",
                    whole.busyShare / single.busyShare, whole.p50 < 1e9 ? whole.p50 / single.p50 : 0.0);

    alerter.unregisterEvents();
    delete fmCtrl;
    ClearRegistry();
    dm.IBDB.disconnect();
    DM = nullptr;
    return 0;
}
