// 10,000 commands on 64 controllers through a running orvex-devpoll on the
// embedded engine: queued in small committed batches (as workstations
// queue), executed by the stand-in, seen done on "command_executed".
// Reports commands per second and the latency from the queuing commit to
// the event that shows the command answered.
#include "dbkit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

using namespace dbkit;

namespace {

constexpr int kControllers = 64;
constexpr int kCommands = 10000;
constexpr int kBatch = 16;
constexpr int kMaxOutstanding = 64;
const QString kHost = "bench-host";

QString makeDatabase(const QString& dir)
{
    const QString path = dir + "/bench.fdb";
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(DBTOOL_PROGRAM, {"create", path, "--force", "--db-dir", ORVEX_DB_DIR});
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return {};
    return path;
}

void configure(Database& db)
{
    db.executeImmediate("insert into clients (client_id, client_name, client_ip, com_number, build_id) "
                        "values (1, 'bench', " + Sql::quote(kHost) + ", 1, 0)");
    Transaction tr(db, Transaction::ReadCommittedWrite);
    Query q(db, tr);
    q.setSql("insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id) "
             "values (:id, 1, 0, :id, 'bench', 1, 1)");
    for (int i = 1; i <= kControllers; ++i) {
        q.setParam("id", i);
        q.exec();
    }
    tr.commit();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void BM_QueueToEvent(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = makeDatabase(dir.path());
    if (path.isEmpty()) {
        state.SkipWithError("orvex-db could not create the database");
        return;
    }
    Database db;
    db.setDatabaseName(path);
    db.connect();
    configure(db);

    QProcess poll;
    poll.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    poll.start(DEVPOLL_PROGRAM, {"--db", path, "--host", kHost});
    poll.waitForStarted();
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            Transaction r(db, Transaction::ReadCommittedRead);
            if (selectValue(db, r, "select status from state_cl where client_id = 1").toInt() == 1)
                break;
            QThread::msleep(50);
        }
    }

    Transaction write(db, Transaction::ReadCommittedWrite);
    Transaction read(db, Transaction::ReadCommittedRead);
    Query add(db, write);
    add.setSql("select command_id from pr_add_control_command(:ctrl, 0, :code, :data, 0, 0)");
    Query wakeUp(db, write);
    wakeUp.setSql("execute procedure skd_command");
    Query done(db, read);
    done.setSql("select command_id from control_commands where command_id >= :lo and flag <> 'Y'");

    EventAlerter alerter(db);
    alerter.setEvents({"command_executed"});
    bool signalled = false;
    QObject::connect(&alerter, &EventAlerter::eventAlert, [&](const QString&, int) { signalled = true; });
    alerter.registerEvents();
    QTimer tick; // keeps the loop turning should an event be coalesced away
    tick.start(20);

    std::map<qint64, qint64> outstanding; // command id -> commit time (ns)
    std::vector<double> latencies;
    latencies.reserve(kCommands);
    QElapsedTimer clock;
    int queued = 0;

    for (auto _ : state) {
        clock.start();
        while (int(latencies.size()) < kCommands) {
            while (queued < kCommands && outstanding.size() + kBatch <= size_t(kMaxOutstanding)) {
                std::vector<qint64> ids;
                for (int i = 0; i < kBatch && queued < kCommands; ++i, ++queued) {
                    add.setParam("ctrl", queued % kControllers + 1);
                    add.setParam("code", queued % 2 ? 22 : 17);
                    add.setParam("data", queued % 2 ? "10" : "");
                    add.exec();
                    ids.push_back(add.value(0).toLongLong());
                }
                wakeUp.exec();
                write.commit();
                const qint64 at = clock.nsecsElapsed();
                for (qint64 id : ids)
                    outstanding[id] = at;
            }
            signalled = false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!signalled || outstanding.empty())
                continue;
            const qint64 at = clock.nsecsElapsed();
            done.setParam("lo", outstanding.begin()->first);
            for (done.exec(); !done.eof(); done.next()) {
                auto it = outstanding.find(done.value(0).toLongLong());
                if (it == outstanding.end())
                    continue;
                latencies.push_back(double(at - it->second) / 1e6);
                outstanding.erase(it);
            }
            read.commit();
        }
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double rate = kCommands / seconds;
    const double p50 = percentile(latencies, 0.50);
    const double p99 = percentile(latencies, 0.99);
    state.counters["commands_per_s"] = rate;
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    std::printf("\n%d commands on %d controllers in %.2f s: %.0f commands/s, latency p50 %.1f ms, p99 %.1f ms "
                "(goal: p99 under 100 ms, at least 500 commands/s)\n\n",
                kCommands, kControllers, seconds, rate, p50, p99);

    alerter.unregisterEvents();
    poll.terminate();
    poll.waitForFinished(10000);
    db.disconnect();
}

} // namespace

BENCHMARK(BM_QueueToEvent)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
