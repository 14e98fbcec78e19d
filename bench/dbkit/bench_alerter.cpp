// Database events as a site has them: workstations - each this program
// started again with --workstation, one connection and one event alerter
// registered with the names a workstation registers for 64 controllers
// (ctrl<id> and dev<id> of each, and the eight of the whole installation) -
// attached to one database, and nothing else happening. Measured:
//
//   idle     the processor time of each workstation and of the server over
//            the idle seconds, in % of one core (goal < 1 % each), and
//            what each alerter asked and was called back meanwhile
//   post     one "event_pass" committed by another connection, 20 times:
//            from the commit to its delivery at every workstation
//            (p50 / max over all of them)
//
//   bench_alerter [workstations] [idle-seconds]     defaults 3 10
//
// With neither --embedded nor --server: once through the embedded engine,
// once over a Firebird server of its own (the server's figure only there).

#include "BenchDb.h"
#include "BenchServer.h"

#include "Client.h"
#include "Database.h"
#include "EventAlerter.h"
#include "Query.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kControllers = 64;
constexpr int kPosts = 20;

qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

QStringList workstationNames()
{
    QStringList names;
    for (int id = 1; id <= kControllers; ++id)
        names << QString("ctrl%1").arg(id) << QString("dev%1").arg(id);
    names << "command_executed" << "event_no_pass" << "event_alarm" << "event_pass" << "errftdi" << "addr_finished"
          << "token_writed" << "devpoll_closed";
    return names;
}

// The user and system time a process has used, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // After the command's closing parenthesis: state is field 3, utime 14.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : 0;
}

// A workstation: says "ready" once registered, "event <name> <time>" on each
// delivery, "traffic <requests> <callbacks> <deliveries>" when asked on
// stdin; ends when stdin closes.
int runWorkstation(const QString& file)
{
    dbkit::Database db;
    AttachBenchDatabase(db, file);
    db.connect();
    dbkit::EventAlerter alerter(db);
    QObject::connect(&alerter, &dbkit::EventAlerter::eventAlert, [](const QString& name, int) {
        std::printf("event %s %lld\n", qPrintable(name), static_cast<long long>(nowUs()));
        std::fflush(stdout);
    });
    alerter.setEvents(workstationNames());
    alerter.registerEvents();
    QTimer::singleShot(1000, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        const auto t = alerter.traffic();
        std::printf("traffic %d %d %d\n", t.requests, t.callbacks, t.deliveries);
        std::fflush(stdout);
    });
    QCoreApplication::exec();
    alerter.unregisterEvents();
    db.disconnect();
    return 0;
}

QByteArray awaitLine(QProcess& p, const QByteArray& start, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (line.startsWith(start))
                return line;
        }
        p.waitForReadyRead(50);
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--workstation") {
        QCoreApplication app(argc, argv);
        dbkit::initClient(QCoreApplication::applicationDirPath());
        return runWorkstation(QString::fromLocal8Bit(argv[2]));
    }
    if (const int both = RunBenchBothWays(argc, argv); both >= 0)
        return both;
    QCoreApplication app(argc, argv);
    const int workstations = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int idleSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;
    QTemporaryDir dir;
    const QString file = MakeBenchDatabase(dir.filePath("bench.fdb"));
    BenchServer server;
    dbkit::initClient(QCoreApplication::applicationDirPath());

    std::vector<std::unique_ptr<QProcess>> ws;
    for (int i = 0; i < workstations; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(), {"--workstation", file});
        ws.push_back(std::move(p));
    }
    for (auto& p : ws)
        if (awaitLine(*p, "ready", 30000).isEmpty()) {
            std::fprintf(stderr, "a workstation did not come up\n");
            return 1;
        }
    const auto traffic = [&](QProcess& p) {
        p.write("traffic\n");
        return QString::fromLatin1(awaitLine(p, "traffic", 5000).mid(8));
    };
    std::vector<QString> before;
    for (auto& p : ws)
        before.push_back(traffic(*p));

    const long tick = ::sysconf(_SC_CLK_TCK);
    std::vector<qint64> start;
    for (auto& p : ws)
        start.push_back(cpuTicks(p->processId()));
    const qint64 serverStart = server.pid() ? cpuTicks(server.pid()) : 0;
    QElapsedTimer idle;
    idle.start();
    QThread::sleep(ulong(idleSeconds));
    const double seconds = idle.elapsed() / 1000.0;
    const auto share = [&](qint64 ticks) { return 100.0 * double(ticks) / double(tick) / seconds; };
    std::printf("%d workstations, %s, idle for %.1f s (%d names each):\n", workstations, qPrintable(BenchOver()),
                seconds, int(workstationNames().size()));
    for (size_t i = 0; i < ws.size(); ++i)
        std::printf("  workstation %zu: %.2f %% of a core (goal < 1 %%); requests, callbacks, deliveries %s -> %s\n",
                    i + 1, share(cpuTicks(ws[i]->processId()) - start[i]), qPrintable(before[i]),
                    qPrintable(traffic(*ws[i])));
    if (server.pid())
        std::printf("  the server: %.2f %% of a core (goal < 1 %% a workstation)\n",
                    share(cpuTicks(server.pid()) - serverStart));
    std::fflush(stdout);

    dbkit::Database poster;
    AttachBenchDatabase(poster, file);
    poster.connect();
    std::vector<double> latency;
    int missing = 0;
    for (int i = 0; i < kPosts; ++i) {
        dbkit::Transaction tr(poster, dbkit::Transaction::ReadCommittedWrite);
        dbkit::execSql(poster, tr, "execute block as begin post_event 'event_pass'; end");
        const qint64 committing = nowUs();
        tr.commit();
        for (auto& p : ws) {
            const QByteArray line = awaitLine(*p, "event event_pass", 5000);
            if (line.isEmpty())
                ++missing;
            else
                latency.push_back(double(line.split(' ').value(2).toLongLong() - committing) / 1000.0);
        }
        QThread::msleep(200);
    }
    std::printf("%d posts of event_pass: commit -> delivered at each of %d workstations p50 %.1f ms, max %.1f ms; "
                "%d not delivered within 5 s\n",
                kPosts, workstations, Percentile(latency, 0.5), Percentile(latency, 1.0), missing);
    for (size_t i = 0; i < ws.size(); ++i)
        std::printf("  workstation %zu after the posts: requests, callbacks, deliveries %s\n", i + 1,
                    qPrintable(traffic(*ws[i])));
    poster.disconnect();
    for (auto& p : ws) {
        p->closeWriteChannel();
        if (!p->waitForFinished(10000))
            p->kill();
    }
    return 0;
}
