// The security monitor on a large installation: 1,000 security controllers
// on 20 lines with 8 loops each (8,000 loops) in 500 sections of 50 sectors,
// and a security journal of 100,000 events.
//
//   bench_doorst [seconds]     (default 20)
//
// With neither --embedded nor --server it runs once through the embedded
// engine and once over a Firebird server of its own on this machine (TCP,
// as a site runs it, two other idle workstations connected), the same goals.
//
// A second copy of this program plays the hardware server: it changes 100
// loop states a second, each with its section's mode, in a transaction of
// its own, and says when each change was committed. The monitor follows
// through the database's events as the workstation does; a change counts as
// on screen when both trees hold the new mode, its section's button has the
// mode's colour, and they have been repainted. They are painted as Qt paints
// them: at the low priority of Qt's own paint requests, so after the
// deliveries queued meanwhile, and only when a tree changed.
// Measured: opening the monitor; the time from each commit to the change on
// screen (p50, p99, max; goal p99 under 100 ms); the journal taking in new
// events against reading it again in full. Beside them, to tell where a late
// change lost its time: the time from the commit to the event at a bare
// listener (a connection and an event alerter of its own in a thread that
// does nothing else) and at the window's thread, and what held the
// window's thread longer than 20 ms.
//
// The database is kept in the cache folder (ORVEX_BENCH_CACHE, else the
// user's cache folder), keyed by the scripts of db/.

#include "BenchDb.h"
#include "BenchServer.h"
#include "BenchWorkstation.h"

#include "Client.h"
#include "DataSet.h"
#include "EventAlerter.h"
#include "Query.h"
#include "Transaction.h"
#include "alarm.h"
#include "doorst.h"
#include "eventdispatch.h"
#include "fmDM.h"
#include "monitoring.h"
#include "registry.h"
#include "session.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kCtrls = 1000;
constexpr int kLoops = 8;
constexpr int kEvents = 100000;
constexpr int kRate = 100; // changes a second

void fill(dbkit::Database& db)
{
    db.executeImmediate("insert into buildings (build_id, build_name) values (1, 'Корпус А')");
    db.executeImmediate("insert into buildings (build_id, build_name) values (2, 'Корпус Б')");
    db.executeImmediate("execute block as declare n integer = 1; begin while (n <= 20) do begin "
                        "insert into clients (client_id, client_name, client_ip, com_number, build_id) values "
                        "(:n, 'Линия ' || :n, 'bench', :n, 1 + mod(:n, 2)); n = n + 1; end end");
    db.executeImmediate("execute block as declare n integer = 1; begin while (n <= 50) do begin "
                        "insert into tsections (tsection_id, tsection_name, build_id) values "
                        "(:n, 'Сектор ' || :n, 1); n = n + 1; end end");
    db.executeImmediate("execute block as declare n integer = 1; begin while (n <= 500) do begin "
                        "insert into sections (section_id, section_name, num, tsection_id, build_id, client_ip) "
                        "values (:n, 'Раздел ' || :n, :n, 1 + (:n - 1) / 10, 1, 'bench'); n = n + 1; end end");
    db.executeImmediate(
        "execute block as declare n integer = 1; declare k integer; begin while (n <= 1000) do begin "
        "insert into controllers (ctrl_id, client_id, build_id, addr, ser_num, ctrl_name, state_id, ohr) values "
        "(:n, 1 + mod(:n, 20), 1 + mod(1 + mod(:n, 20), 2), :n, :n, 'Охрана ' || :n, 2, 'Y'); k = 1; "
        "while (k <= 8) do begin insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, shl_type, "
        "section_id) values (:n * 10 + :k, :n, 'Шлейф ' || :k, :k, 1, 1 + (:n - 1) / 2); k = k + 1; end "
        "n = n + 1; end end");
    db.executeImmediate("update state_d set dev_mode = 0, dev_state = 1, dev_fstate = 1, resistance = 4700");
    db.executeImmediate("execute block as declare n integer = 1; begin while (n <= 100000) do begin "
                        "insert into event_log_ohr (log_id, ctrl_id, dev_id, event_date, event_code) values "
                        "(:n, 1 + mod(:n, 1000), (1 + mod(:n, 1000)) * 10 + 1 + mod(:n, 8), "
                        "dateadd(:n second to timestamp '2026-01-01 00:00:00'), 27); n = n + 1; end end");
    db.executeImmediate("alter sequence event_ohr_id_gen restart with 100000");
}

QString preparedDatabase(const QTemporaryDir& dir)
{
    return CachedBenchDatabase(dir.path(), QString("doorst2-%1").arg(kCtrls),
                               QString("%1 security controllers, %2 loops").arg(kCtrls).arg(kCtrls * kLoops),
                               [](dbkit::Database& db) { fill(db); });
}

// What the hardware server writes: change i of the run, one loop's mode
// with its section's (and every tenth a journal event), in a transaction of
// its own.
class TServerChanges {
public:
    explicit TServerChanges(const QString& path) : tr_(db_, dbkit::Transaction::ReadCommittedWrite), loop_(db_, tr_),
        section_(db_, tr_), event_(db_, tr_)
    {
        AttachBenchDatabase(db_, path);
        db_.connect();
        loop_.setSql("update state_d set dev_mode=:mode where dev_id=:dev");
        section_.setSql("update sections set mode_id=:mode where section_id=:section");
        event_.setSql("insert into event_log_ohr (ctrl_id, dev_id, event_date, event_code) values "
                      "(:ctrl, :dev, current_timestamp, 27)");
    }
    ~TServerChanges() { db_.disconnect(); }

    // Commits change i; its loop and the mode it took.
    std::pair<int, int> commit(int i)
    {
        const int ctrl = 1 + (i * 7919) % kCtrls;
        const int dev = ctrl * 10 + 1 + (i / kCtrls) % kLoops;
        const int mode = modes_.value(dev, 0) == 1 ? 3 : 1;
        modes_[dev] = mode;
        tr_.start();
        loop_.setParam("mode", mode);
        loop_.setParam("dev", dev);
        loop_.exec();
        loop_.close();
        section_.setParam("mode", mode);
        section_.setParam("section", 1 + (ctrl - 1) / 2);
        section_.exec();
        section_.close();
        if (i % 10 == 0) {
            event_.setParam("ctrl", ctrl);
            event_.setParam("dev", dev);
            event_.exec();
            event_.close();
        }
        tr_.commit();
        return {dev, mode};
    }

private:
    dbkit::Database db_;
    dbkit::Transaction tr_;
    dbkit::Query loop_, section_, event_;
    QHash<int, int> modes_;
};

// The hardware server's part: `count` changes at kRate a second. Each line
// on stdout: dev_id, mode and the commit's time in ms since the epoch.
int writer(const QString& path, int count)
{
    TServerChanges changes(path);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        const qint64 due = qint64(i) * 1000 / kRate;
        if (const qint64 wait = due - clock.elapsed(); wait > 0)
            QThread::msleep(ulong(wait));
        const auto [dev, mode] = changes.commit(i);
        std::printf("%d %d %lld\n", dev, mode, QDateTime::currentMSecsSinceEpoch());
        std::fflush(stdout);
    }
    return 0;
}

// A paint request of the bench's own, posted as Qt posts its own (at
// Qt::LowEventPriority): every event of normal priority queued before it
// or meanwhile, database deliveries among them, is handled first.
class TPaintRequests : public QObject {
public:
    explicit TPaintRequests(std::function<void()> paint) : paint_(std::move(paint)) {}
    void post() { QCoreApplication::postEvent(this, new QEvent(type_), Qt::LowEventPriority); }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != type_)
            return QObject::event(e);
        paint_();
        return true;
    }

private:
    std::function<void()> paint_;
    const QEvent::Type type_ = QEvent::Type(QEvent::registerEventType());
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The same events heard beside the window: a connection and an alerter of
// their own, registered with the window's names, in a thread of their own
// that does nothing else. What it hears shows how late an event comes from
// the engine (or the server and the network) when no window holds the
// thread it is handed to.
class TPeerListener : public QThread {
public:
    TPeerListener(const QString& path, const QStringList& names) : path_(path), names_(names) {}
    ~TPeerListener() override
    {
        quit();
        wait();
    }
    // Controller id and time (ms since the epoch) of every "ctrl" event heard.
    QList<std::pair<int, qint64>> heard() const
    {
        QMutexLocker lock(&mutex_);
        return heard_;
    }
    bool ready() const { return ready_.load(); }

protected:
    void run() override
    {
        dbkit::Database db;
        AttachBenchDatabase(db, path_);
        db.connect();
        {
            dbkit::EventAlerter alerter(db);
            alerter.setEvents(names_);
            QObject::connect(&alerter, &dbkit::EventAlerter::eventAlert, [this](const QString& name, int) {
                if (!name.startsWith("ctrl"))
                    return;
                const qint64 now = QDateTime::currentMSecsSinceEpoch();
                QMutexLocker lock(&mutex_);
                heard_.append({name.mid(4).toInt(), now});
            });
            alerter.registerEvents();
            ready_ = true;
            exec();
            alerter.unregisterEvents();
        }
        db.disconnect();
    }

private:
    QString path_;
    QStringList names_;
    mutable QMutex mutex_;
    QList<std::pair<int, qint64>> heard_;
    std::atomic<bool> ready_{false};
};

// From each commit to the first "ctrl" event of its controller heard at or
// after it (a few ms before counts: the writer notes the time once its
// commit returned, and the event may be out by then). Events of one
// controller come seconds apart in this run, so the first one after a
// commit is that commit's.
std::vector<double> arrivals(const QList<std::pair<int, qint64>>& commits, const QList<std::pair<int, qint64>>& heard)
{
    constexpr qint64 kEarly = 20;
    QHash<int, QList<qint64>> byCtrl;
    for (const auto& [ctrl, at] : heard)
        byCtrl[ctrl].append(at);
    std::vector<double> out;
    for (const auto& [ctrl, at] : commits) {
        const QList<qint64>& times = byCtrl.value(ctrl);
        const auto it = std::lower_bound(times.begin(), times.end(), at - kEarly);
        if (it != times.end())
            out.push_back(double(std::max<qint64>(0, *it - at)));
    }
    return out;
}

// Where the user-interface thread's time goes: every event it handles
// (outermost only) that holds it longer than kHoldMs, named by what it was.
// Holds that no single event explains show as late ticks of a fine timer.
class TProbeApp : public QApplication {
public:
    static constexpr qint64 kHoldMs = 20;
    using QApplication::QApplication;
    std::function<QString(QObject*, QEvent*)> name;
    QHash<QString, std::vector<double>> holds; // what -> its holds over kHoldMs
    bool on = false;

    bool notify(QObject* receiver, QEvent* e) override
    {
        if (!on || depth_ > 0)
            return QApplication::notify(receiver, e);
        ++depth_;
        QElapsedTimer t;
        t.start();
        const bool r = QApplication::notify(receiver, e);
        --depth_;
        const double ms = MsSince(t);
        if (ms > kHoldMs)
            holds[name ? name(receiver, e) : QString::fromLatin1(receiver->metaObject()->className())].push_back(ms);
        return r;
    }

private:
    int depth_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc > 3 && QByteArray(argv[1]) == "--writer") {
        QCoreApplication app(argc, argv);
        dbkit::initClient(QCoreApplication::applicationDirPath());
        return writer(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    if (const int both = RunBenchBothWays(argc, argv); both >= 0)
        return both;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TProbeApp app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 20;
    QTemporaryDir dir;
    const QString path = preparedDatabase(dir);
    BenchServer server;
    server.connectIdleWorkstations(path, 2);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    TDM dm;
    ConnectBenchWorkstation(dm, path);
    dm.rzView.setFileName(dir.filePath("sview.ini"));
    dm.rzIni.setFileName(dir.filePath("settings.ini"));
    RestoreGrids = false;
    LiveEventsOn = true;
    registerMonitoringWindows();

    QElapsedTimer t;
    t.start();
    ShowDoorstForm();
    fmDoorst->resize(1100, 720);
    QApplication::processEvents();
    fmDoorst->grab();
    const double openMs = MsSince(t);
    const int hardNodes = fmDoorst->HardTree->count(), sectNodes = fmDoorst->SectTree->count();
    const size_t buttons = fmDoorst->SectButtons.size() + fmDoorst->TSectButtons.size();
    fmDoorst->vtvHard->expandAll();
    fmDoorst->vtvSect->expandAll();

    if (qEnvironmentVariableIsSet("DOORST_PROFILE")) {
        QElapsedTimer p;
        p.start();
        for (int c = 1; c <= 100; ++c)
            fmDoorst->RefreshSectionTree(c);
        std::printf("sect %.2f ms/call\n", MsSince(p) / 100);
        p.restart();
        for (int c = 1; c <= 100; ++c)
            fmDoorst->RefreshCtrlNodes(c);
        std::printf("ctrl %.2f ms/call\n", MsSince(p) / 100);
        p.restart();
        for (int c = 1; c <= 100; ++c)
            fmDoorst->RefreshLoops(c);
        std::printf("loops %.2f ms/call\n", MsSince(p) / 100);
        p.restart();
        for (int c = 1; c <= 100; ++c) {
            fmDoorst->HardTree->node(fmDoorst->HardLoopByDev.value(c * 10 + 1)).Mode = 1;
            fmDoorst->HardTree->changed(fmDoorst->HardLoopByDev.value(c * 10 + 1));
            fmDoorst->vtvHard->viewport()->repaint();
        }
        std::printf("hard change+repaint %.2f ms/call\n", MsSince(p) / 100);
        p.restart();
        for (int c = 1; c <= 100; ++c) {
            fmDoorst->SectTree->node(fmDoorst->SectLoopsByDev.value(c * 10 + 1).first()).Mode = 1;
            fmDoorst->SectTree->changed(fmDoorst->SectLoopsByDev.value(c * 10 + 1).first());
            fmDoorst->vtvSect->viewport()->repaint();
        }
        std::printf("sect change+repaint %.2f ms/call\n", MsSince(p) / 100);
        p.restart();
        for (int c = 1; c <= 100; ++c)
            QApplication::processEvents();
        std::printf("processEvents %.2f ms/call\n", MsSince(p) / 100);
        p.restart();
        for (int c = 1; c <= 20; ++c)
            fmDoorst->pnButtons->repaint();
        std::printf("buttons repaint %.2f ms/call\n", MsSince(p) / 20);
        return 0;
    }
    // Pending changes: dev_id -> (mode, commit time); a section's button
    // shows the mode of the change last committed among its loops.
    QHash<int, std::pair<int, qint64>> pending;
    QHash<int, int> lastDevOfSection;
    const auto sectionOf = [](int dev) { return 1 + (dev / 10 - 1) / 2; };
    QHash<int, const TSectBtn*> sectionButton;
    for (const TSectBtn* b : fmDoorst->SectButtons)
        sectionButton.insert(b->SectId, b);
    // The section's button has the change's colour, or a later change of
    // that section took its place before it could.
    const auto buttonShows = [&](int dev, int mode) {
        const int section = sectionOf(dev);
        if (lastDevOfSection.value(section) != dev)
            return true;
        const TSectBtn* b = sectionButton.value(section);
        return b && b->property("modeColor").value<QColor>() == ModeColor(mode);
    };
    std::vector<double> delivery; // commit to the event's arrival
    QSet<int> delivered;
    std::vector<double> latencies;
    int events = 0;
    const auto check = [&] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (auto it = pending.begin(); it != pending.end();) {
            const int dev = it.key();
            const int hard = fmDoorst->HardLoopByDev.value(dev, -1);
            const QList<int> sect = fmDoorst->SectLoopsByDev.value(dev);
            const bool shown = hard >= 0 && fmDoorst->HardTree->node(hard).Mode == it->first && !sect.isEmpty() &&
                               fmDoorst->SectTree->node(sect.first()).Mode == it->first &&
                               buttonShows(dev, it->first);
            if (shown) {
                latencies.push_back(double(now - it->second));
                delivered.remove(it.key());
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
    };
    // A run for a call counter: the changes one at a time, each left to
    // settle before the next (the first refresh, the second look, the
    // dispatch's repeat), so that the monitor's work per change counts the
    // same on every run whatever the machine's load. Nothing is painted or
    // checked inside the dispatch, so only the monitor's work is in it:
    //   DOORST_REPLAY=40 valgrind --tool=callgrind --collect-atstart=no
    //     --toggle-collect='TEventDispatch::Dispatch*' --toggle-collect='TEventDispatch::settle*'
    //     --toggle-collect='TfmDoorst::secondLook*' bench_doorst --embedded
    const int replay = qEnvironmentVariableIntValue("DOORST_REPLAY");
    // Runs after the monitor's own hook: paint what changed, then look.
    // Painted as Qt paints: at the priority of its paint requests, so once
    // the events queued meanwhile are handled, whatever number of changes
    // came in them, and only when a tree changed (a report answered again,
    // or one that changed nothing, paints nothing). The paint is the views'
    // and buttons' whole area, more than Qt paints for a few changed rows. A
    // change is on screen once painted.
    std::vector<double> painting; // each paint pass
    bool paintDue = false;
    TPaintRequests painter([&] {
        paintDue = false;
        QElapsedTimer p;
        p.start();
        fmDoorst->vtvHard->viewport()->repaint();
        fmDoorst->vtvSect->viewport()->repaint();
        fmDoorst->pnButtons->repaint();
        check();
        painting.push_back(MsSince(p));
    });
    const auto paintSoon = [&] {
        if (replay > 0 || paintDue)
            return;
        paintDue = true;
        painter.post();
    };
    QObject::connect(fmDoorst->HardTree, &QAbstractItemModel::dataChanged, paintSoon);
    QObject::connect(fmDoorst->SectTree, &QAbstractItemModel::dataChanged, paintSoon);
    RegisterEventHook(EvCtrl, "benchProbe", [&](const TDbEvent& e) { events += e.again ? 0 : 1; });
    std::vector<double> handling; // each event's dispatch
    TEventDispatch dispatch([] {}, AlarmPopups());
    dbkit::EventAlerter alerter(dm.IBDB);
    RegisterDatabaseEvents(alerter);
    QList<std::pair<int, qint64>> windowHeard; // as the peer's, on the window's thread
    QObject::connect(&alerter, &dbkit::EventAlerter::eventAlert,
                     [&](const QString& name, int) {
                         if (name.startsWith("ctrl")) {
                             windowHeard.append({name.mid(4).toInt(), QDateTime::currentMSecsSinceEpoch()});
                             // When the database's word of a change arrived,
                             // before the monitor does anything with it.
                             const int ctrl = name.mid(4).toInt();
                             const qint64 now = QDateTime::currentMSecsSinceEpoch();
                             for (auto it = pending.begin(); it != pending.end(); ++it)
                                 if (it.key() / 10 == ctrl && !delivered.contains(it.key())) {
                                     delivered.insert(it.key());
                                     delivery.push_back(double(now - it->second));
                                 }
                         }
                         QElapsedTimer d;
                         d.start();
                         dispatch.Dispatch(name);
                         handling.push_back(MsSince(d));
                     });

    if (replay > 0) {
        TServerChanges changes(path);
        int shown = 0;
        for (int i = 0; i < replay; ++i) {
            const auto [dev, mode] = changes.commit(i);
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 1000)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            shown += fmDoorst->HardTree->node(fmDoorst->HardLoopByDev.value(dev)).Mode == mode &&
                     fmDoorst->SectTree->node(fmDoorst->SectLoopsByDev.value(dev).first()).Mode == mode;
        }
        std::printf("replayed %d changes one at a time (%s), %d shown, %d events handled\n", replay,
                    qUtf8Printable(BenchOver()), shown, int(handling.size()));
        delete fmDoorst;
        dm.IBDB.disconnect();
        DM = nullptr;
        return 0;
    }
    const qint64 journalBefore = fmDoorst->quEvents->rowCount();
    const qint64 lastBefore = fmDoorst->quEvents->value(0, "log_id").toLongLong();
    TPeerListener peer(path, alerter.events());
    peer.start();
    while (!peer.ready())
        QThread::msleep(10);
    QList<std::pair<int, qint64>> commits; // controller, commit time
    // What holds the window's thread: every event handled longer than
    // kHoldMs, by what it was, and a fine timer's late ticks.
    app.name = [&](QObject* receiver, QEvent* e) -> QString {
        if (receiver == &alerter)
            return "an event delivered: re-queued and dispatched";
        if (receiver == &painter)
            return "a paint of the trees and buttons";
        if (auto* timer = qobject_cast<QTimer*>(receiver)) {
            if (timer->parent() == fmDoorst)
                return "the monitor's second look or section set";
            if (!timer->parent())
                return "a parentless timer (the dispatch's repeat)";
        }
        if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Paint)
            return "painting";
        return QString("%1, event %2").arg(receiver->metaObject()->className()).arg(int(e->type()));
    };
    std::vector<double> lateTicks;
    QElapsedTimer tickClock;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (tickClock.isValid() && tickClock.elapsed() > 5 + TProbeApp::kHoldMs)
            lateTicks.push_back(double(tickClock.elapsed() - 5));
        tickClock.restart();
    });
    tick.start();
    app.on = true;
    QProcess w;
    QString buffer;
    int written = 0;
    QObject::connect(&w, &QProcess::readyReadStandardOutput, [&] {
        buffer += QString::fromLatin1(w.readAllStandardOutput());
        int nl;
        while ((nl = int(buffer.indexOf('\n'))) >= 0) {
            const QStringList f = buffer.left(nl).split(' ');
            buffer.remove(0, nl + 1);
            if (f.size() == 3) {
                pending[f[0].toInt()] = {f[1].toInt(), f[2].toLongLong()};
                lastDevOfSection[sectionOf(f[0].toInt())] = f[0].toInt();
                commits.append({f[0].toInt() / 10, f[2].toLongLong()});
                ++written;
            }
        }
        // Its event may have come, and been painted, before its line.
        if (!paintDue)
            check();
    });
    w.start(QCoreApplication::applicationFilePath(), {"--writer", path, QString::number(seconds * kRate)});
    w.waitForStarted();
    QElapsedTimer writing;
    writing.start();
    // Until the writer is done, and then a few seconds for what it wrote last.
    QElapsedTimer after;
    while (w.state() != QProcess::NotRunning || (!pending.isEmpty() && after.elapsed() < 5000)) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (w.state() == QProcess::NotRunning) {
            if (!after.isValid())
                after.start();
            check();
        }
    }
    w.waitForFinished();
    app.on = false;
    tick.stop();
    const std::vector<double> peerArrival = arrivals(commits, peer.heard());
    const std::vector<double> windowArrival = arrivals(commits, windowHeard);
    const double writerSeconds = double(writing.elapsed() - std::max<qint64>(after.elapsed(), 0)) / 1000;
    const int missed = int(pending.size());
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        const int dev = it.key();
        const int before = fmDoorst->HardTree->node(fmDoorst->HardLoopByDev.value(dev)).Mode;
        const bool button = buttonShows(dev, it->first);
        fmDoorst->RefreshCtrlNodes(dev / 10);
        std::printf("  not shown: loop %d mode %d, showed %d, section button %s, its event %s, after a re-read %d\n",
                    dev, it->first, before, button ? "right" : "wrong", delivered.contains(dev) ? "arrived" : "never came",
                    fmDoorst->HardTree->node(fmDoorst->HardLoopByDev.value(dev)).Mode);
    }

    // The journal: the events the writer added, taken in at the top.
    QApplication::processEvents();
    const qint64 journalAfterLive = fmDoorst->quEvents->rowCount();
    std::vector<double> newOnly, full;
    int taken = 0;
    for (int i = 0; i < 5; ++i) {
        dbkit::Transaction tr(dm.IBDB, dbkit::Transaction::ReadCommittedWrite);
        dbkit::execSql(dm.IBDB, tr,
                       "execute block as declare n integer = 0; begin while (n < 10) do begin insert into "
                       "event_log_ohr (ctrl_id, dev_id, event_date, event_code) values (1, 11, current_timestamp, "
                       "28); n = n + 1; end end");
        tr.commit();
        const int before = fmDoorst->quEvents->rowCount();
        t.restart();
        fmDoorst->RefreshEvents();
        newOnly.push_back(MsSince(t));
        taken += fmDoorst->quEvents->rowCount() - before;
    }
    for (int i = 0; i < 5; ++i) {
        t.restart();
        fmDoorst->OpenEvents();
        fmDoorst->quEvents->fetchAll();
        full.push_back(MsSince(t));
    }
    const int journalRows = fmDoorst->quEvents->rowCount();
    {
        dbkit::Transaction tr(dm.IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm.IBDB, tr);
        q.setSql("select first 5 n_msg from oper_log where msg_type=3");
        for (q.open(); !q.eof(); q.next())
            std::printf("  refresh error: %s\n", qUtf8Printable(q.value(0).toString()));
    }
    delete fmDoorst;
    dm.IBDB.disconnect();
    DM = nullptr;

    std::printf("\nsecurity monitor, %d controllers, %d loops, 500 sections, 50 sectors, journal of %d events\n",
                kCtrls, kCtrls * kLoops, kEvents);
    std::printf("  %-52s %9.1f ms\n", "open (trees, buttons, grids built and painted)", openMs);
    std::printf("  %-52s %9d / %d / %zu\n", "  hardware nodes / section nodes / buttons", hardNodes, sectNodes,
                buttons);
    std::printf("  %-52s %9d in %.1f s (%d events delivered)\n", "loop changes committed by the writer", written,
                writerSeconds, events);
    const double p99 = percentile(latencies, 0.99);
    std::printf("  %-52s %9.1f / %.1f / %.1f ms   %s\n", "commit to screen p50 / p99 / max        p99 < 100",
                percentile(latencies, 0.5), p99, latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()),
                p99 < 100 && missed == 0 ? "(goal met)" : "(goal MISSED)");
    std::printf("  %-52s %9d\n", "  changes never shown", missed);
    std::printf("  %-52s %9.1f / %.1f / %.1f ms\n", "  commit to the event's arrival p50 / p99 / max",
                percentile(delivery, 0.5), percentile(delivery, 0.99),
                delivery.empty() ? 0.0 : *std::max_element(delivery.begin(), delivery.end()));
    const auto spread = [](const char* what, const std::vector<double>& v) {
        std::printf("  %-52s %9.1f / %.1f / %.1f ms\n", what, percentile(v, 0.5), percentile(v, 0.99),
                    v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
    };
    spread("  commit to the event, a bare listener's own thread", peerArrival);
    spread("  commit to the event, the window's thread", windowArrival);
    spread("  window's thread: late ticks of a 5 ms timer, lateness", lateTicks);
    std::printf("  %-52s\n", "  window's thread held over 20 ms, by what held it:");
    for (auto it = app.holds.begin(); it != app.holds.end(); ++it) {
        double sum = 0;
        for (double h : it.value())
            sum += h;
        std::printf("    %-66s %5zu times, %7.0f ms in all, max %.0f ms\n", qUtf8Printable(it.key()),
                    it.value().size(), sum, *std::max_element(it.value().begin(), it.value().end()));
    }
    std::printf("  %-52s %9.2f / %.2f / %.2f ms\n", "  one event handled p50 / p99 / max",
                percentile(handling, 0.5), percentile(handling, 0.99),
                handling.empty() ? 0.0 : *std::max_element(handling.begin(), handling.end()));
    std::printf("  %-52s %9.2f / %.2f / %.2f ms (%zu)\n", "  one paint of trees and buttons p50 / p99 / max",
                percentile(painting, 0.5), percentile(painting, 0.99),
                painting.empty() ? 0.0 : *std::max_element(painting.begin(), painting.end()), painting.size());
    std::printf("  %-52s %9lld -> %lld rows (newest id %lld -> after live run)\n", "journal during the live run",
                journalBefore, journalAfterLive, lastBefore);
    std::printf("  %-52s %9.2f ms (%d rows taken in over 5 reads)\n", "journal: 10 new events taken in (median)",
                Median(newOnly), taken);
    std::printf("  %-52s %9.1f ms (%d rows)\n", "journal: read again in full (median)", Median(full), journalRows);
    return 0;
}
