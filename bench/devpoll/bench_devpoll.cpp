// 10,000 commands on 64 controllers through a running orvex-devpoll on the
// embedded engine: queued in small committed batches (as workstations
// queue), executed by the stand-in, seen done on "command_executed".
// Reports commands per second and the latency from the queuing commit to
// the event that shows the command answered.
//
// The rights runs: a token written to every controller of a 1,000-controller
// installation with 1,000,000 earlier rows in the queue, from
// put_token_commands to "token_writed"; and what one answer of its commands
// costs the database at 128 and 1,024 controllers and with an empty or a long
// history, side by side. The database with the long history takes a minute or
// two to make; it is kept in the cache folder, keyed by the scripts of db/.
#include "dbkit.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace dbkit;

namespace {

constexpr int kControllers = 64;
constexpr int kCommands = 10000;
constexpr int kBatch = 16;
constexpr int kMaxOutstanding = 64;
const QString kHost = "bench-host";

// A new database from db/ made by the database tool; false when it failed.
bool createDatabase(const QString& path)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(DBTOOL_PROGRAM, {"create", path, "--force", "--db-dir", ORVEX_DB_DIR});
    return p.waitForFinished(300000) && p.exitCode() == 0;
}

QString makeDatabase(const QString& dir)
{
    const QString path = dir + "/bench.fdb";
    return createDatabase(path) ? path : QString();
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

// Attaches to the benchmark's database; a database the tool could not make
// skips the benchmark with the reason.
bool attach(benchmark::State& state, const QString& path, Database& db)
{
    if (path.isEmpty()) {
        state.SkipWithError("orvex-db could not create the database");
        return false;
    }
    db.setDatabaseName(path);
    db.connect();
    return true;
}

void BM_QueueToEvent(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = makeDatabase(dir.path());
    Database db;
    if (!attach(state, path, db))
        return;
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

constexpr int kToken = 100;
constexpr int kHistoryRows = 1000000;
constexpr int kPerLine = 250; // controller addresses of one line
constexpr int kInstallation = 1000;

// lines of kPerLine controllers served by the stand-in's host, two channels
// each, and one token with a right on every channel, already written.
void installation(Database& db, int controllers)
{
    db.executeImmediate(QString("execute block as declare i integer = 1; begin "
                                "while (i <= %1) do begin "
                                "  if (mod(i - 1, %2) = 0) then "
                                "    insert into clients (client_id, client_name, client_ip, com_number, build_id) "
                                "      values ((:i - 1) / %2 + 1, 'bench', %3, (:i - 1) / %2 + 1, 0); "
                                "  insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, apb) "
                                "    values (:i, (:i - 1) / %2 + 1, 0, mod(:i - 1, %2) + 1, 'bench ' || :i, 1, 1, 'N'); "
                                "  insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                                "    values (:i * 10, :i, 'in', 0); "
                                "  insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                                "    values (:i * 10 + 1, :i, 'out', 1); "
                                "  i = i + 1; end "
                                "insert into tokens (token_id, token_code_number, token_code_card, token_code_mix, profile_id) "
                                "  values (%4, '0000000000010001', '', 'FFFFFFFFFFF10001', -1); "
                                "end")
                            .arg(controllers)
                            .arg(kPerLine)
                            .arg(Sql::quote(kHost))
                            .arg(kToken));
    db.executeImmediate(QString("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, exec_id, flag) "
                                "select r.reader_id, %1, 1, 255, 255, 'N' from readers r where r.reader_id > 0")
                            .arg(kToken));
}

// Answered rights commands of years of use: half of them the benchmark
// token's, the rest of 5,000 other tokens, spread over every controller, one
// in fifty failed.
void history(Database& db, int controllers, int rows)
{
    db.executeImmediate(QString("execute block as declare i integer = 0; declare base integer; begin "
                                "base = gen_id(command_id_gen, %1) - %1; "
                                "while (i < %1) do begin "
                                "  insert into control_commands (command_id, ctrl_id, reader_code_number, m_command, "
                                "      command_code, command_data, command_time, response_time, response_data, flag, "
                                "      client_ip, client_id) "
                                "    values (:base + :i + 1, mod(:i, %2) + 1, iif(mod(:i, 2) = 0, %3, 1000 + mod(:i, 5000)), "
                                "      'N', 7, '', dateadd(:i - %1 second to current_timestamp), current_timestamp, '0', "
                                "      iif(mod(:i, 50) = 0, 'F', 'X'), %4, mod(:i, %2) / %5 + 1); "
                                "  i = i + 1; end end")
                            .arg(rows)
                            .arg(controllers)
                            .arg(kToken)
                            .arg(Sql::quote(kHost))
                            .arg(kPerLine));
}

// A prepared database: made once and kept in the cache folder under a key of
// everything that shapes it (the scripts of db/ and the sizes).
QString preparedDatabase(const QString& workDir, const QString& name, int controllers, int historyRows)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QStringList files;
    for (QDirIterator it(ORVEX_DB_DIR, {"*.sql"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    files.sort();
    for (const QString& f : files) {
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    hash.addData(QString("%1 %2 %3 1").arg(controllers).arg(historyRows).arg(kPerLine).toUtf8());
    const QString cacheDir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/orvex-bench";
    const QString cached = cacheDir + "/" + QString::fromLatin1(hash.result().toHex().left(16)) + ".fdb";
    const QString path = workDir + "/" + name;
    if (QFile::exists(cached) && QFile::copy(cached, path)) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    QDir(workDir).mkpath(".");
    if (!createDatabase(path))
        return {};
    {
        Database db;
        db.setDatabaseName(path);
        db.connect();
        installation(db, controllers);
        if (historyRows > 0) {
            std::printf("making %d rows of history for %d controllers (kept in %s)...\n", historyRows, controllers,
                        qPrintable(cacheDir));
            std::fflush(stdout);
            history(db, controllers, historyRows);
        }
        db.disconnect();
    }
    if (QDir().mkpath(cacheDir)) {
        QFile::remove(cached + ".part");
        if (QFile::copy(path, cached + ".part"))
            QFile::rename(cached + ".part", cached);
    }
    return path;
}

// What the database spends on one answer of the token's rights commands:
// the token marked and queued on every controller, then each command answered
// as the stand-in answers it (by its key, in the order queued, committed
// every `batch` answers), which runs the answer trigger: the channels settled,
// the token's waiting commands looked up, and after the last one the token's
// mark and "token_writed". Best of three rounds, in microseconds per answer.
struct AnswerCost {
    int controllers;
    int historyRows;
    int batch;
    int answers;
    double usPerAnswer;
    double queueMs;
    double readsPerAnswer = 0;   // pages the engine read from the file
    double writesPerAnswer = 0;  // and wrote to it,
    double fetchesPerAnswer = 0; // and asked of its cache, in the best round
    double queueFetches = 0;     // page fetches of put_token_commands
    double queueWrites = 0;      // and its page writes, its commit's included
};

// The pages this attachment has read from and written to the file, and
// fetched from the page cache (the load-independent measure), so far.
struct PageIo {
    qint64 reads, writes, fetches;
};
PageIo pageIo(Database& db, Transaction& tr)
{
    Query q(db, tr);
    q.setSql("select i.mon$page_reads, i.mon$page_writes, i.mon$page_fetches from mon$attachments a "
             "join mon$io_stats i on i.mon$stat_id = a.mon$stat_id "
             "where a.mon$attachment_id = current_connection");
    q.exec();
    const PageIo io{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong()};
    tr.commit();
    return io;
}

AnswerCost answerCost(const QString& path, int controllers, int historyRows, int batch = 16)
{
    Database db;
    db.setDatabaseName(path);
    db.connect();
    AnswerCost cost{controllers, historyRows, batch, 0, 1e300, 1e300};
    for (int round = 0; round < 3; ++round) {
        Transaction tr(db, Transaction::ReadCommittedWrite);
        Query q(db, tr);
        q.setSql(QString("update access_rights set flag = 'Y' where token_id = %1").arg(kToken));
        q.exec();
        tr.commit();
        const PageIo queueBefore = pageIo(db, tr);
        QElapsedTimer t;
        t.start();
        q.setSql(QString("execute procedure put_token_commands(%1)").arg(kToken));
        q.exec();
        tr.commit();
        const double queueMs = t.nsecsElapsed() / 1e6;
        if (queueMs < cost.queueMs) {
            const PageIo queueAfter = pageIo(db, tr);
            cost.queueMs = queueMs;
            cost.queueFetches = double(queueAfter.fetches - queueBefore.fetches);
            cost.queueWrites = double(queueAfter.writes - queueBefore.writes);
        }

        std::vector<qint64> ids;
        q.setSql(QString("select command_id from control_commands where reader_code_number = %1 "
                         "and flag = 'Y' and command_code = 7 order by command_id").arg(kToken));
        for (q.exec(); !q.eof(); q.next())
            ids.push_back(q.value(0).toLongLong());
        tr.commit();

        Query answer(db, tr);
        answer.setSql("update control_commands set flag = 'X', response_time = current_timestamp, "
                      "response_time_ms = 5, response_data = '0' where command_id = :id and flag = 'Y'");
        const auto ioBefore = pageIo(db, tr);
        t.restart();
        int n = 0;
        for (qint64 id : ids) {
            answer.setParam("id", id);
            answer.exec();
            if (++n % batch == 0)
                tr.commit();
        }
        tr.commit();
        const double us = double(t.nsecsElapsed()) / 1e3 / std::max<size_t>(ids.size(), 1);
        const auto ioAfter = pageIo(db, tr);
        const QString flag =
            selectValue(db, tr, QString("select flag from tokens where token_id = %1").arg(kToken)).toString();
        tr.commit();
        if (flag != "N")
            std::fprintf(stderr, "the token ended as '%s' instead of 'N'\n", qPrintable(flag));
        cost.answers = int(ids.size());
        if (us < cost.usPerAnswer) {
            const double n = std::max<size_t>(ids.size(), 1);
            cost.readsPerAnswer = (ioAfter.reads - ioBefore.reads) / n;
            cost.writesPerAnswer = (ioAfter.writes - ioBefore.writes) / n;
            cost.fetchesPerAnswer = (ioAfter.fetches - ioBefore.fetches) / n;
        }
        cost.usPerAnswer = std::min(cost.usPerAnswer, us);
    }
    db.disconnect();
    return cost;
}

void BM_RightsAnswerCost(benchmark::State& state)
{
    QTemporaryDir dir;
    std::vector<AnswerCost> costs;
    for (auto _ : state) {
        const struct {
            const char* name;
            int controllers;
            int history;
        } cases[] = {{"small.fdb", 128, 0},
                     {"large.fdb", 1024, 0},
                     {"empty.fdb", kInstallation, 0},
                     {"history.fdb", kInstallation, kHistoryRows}};
        for (const auto& c : cases) {
            const QString path = preparedDatabase(dir.path(), c.name, c.controllers, c.history);
            if (path.isEmpty()) {
                state.SkipWithError("orvex-db could not create the database");
                return;
            }
            costs.push_back(answerCost(path, c.controllers, c.history));
        }
    }
    std::printf("\none answer of a rights command (best of 3 rounds):\n");
    for (const AnswerCost& c : costs)
        std::printf("  %5d controllers, %7d history rows: %4d answers, %7.1f us per answer, "
                    "%.1f page fetches, %.1f reads and %.1f writes each (put_token_commands %.1f ms, "
                    "%.0f page fetches, %.0f writes)\n",
                    c.controllers, c.historyRows, c.answers, c.usPerAnswer, c.fetchesPerAnswer, c.readsPerAnswer,
                    c.writesPerAnswer, c.queueMs, c.queueFetches, c.queueWrites);
    const double bySize = costs[1].usPerAnswer / costs[0].usPerAnswer;
    const double byHistory = costs[3].usPerAnswer / costs[2].usPerAnswer;
    std::printf("  1,024 / 128 controllers: %.2fx; %d / no history rows at %d controllers: %.2fx "
                "(goal: both within 1.2x)\n\n",
                bySize, kHistoryRows, kInstallation, byHistory);
    state.counters["us_per_answer_128"] = costs[0].usPerAnswer;
    state.counters["us_per_answer_1024"] = costs[1].usPerAnswer;
    state.counters["us_per_answer_empty"] = costs[2].usPerAnswer;
    state.counters["us_per_answer_history"] = costs[3].usPerAnswer;
    state.counters["ratio_size"] = bySize;
    state.counters["ratio_history"] = byHistory;
}

// The same answers committed one at a time, a hundred and up to 2,000 to a
// transaction, as a hardware server that commits a poll cycle's answers
// together does: what one answer costs must not grow with the answers that
// share its transaction.
void BM_AnswerBatches(benchmark::State& state)
{
    QTemporaryDir dir;
    std::vector<AnswerCost> costs;
    for (auto _ : state) {
        for (int controllers : {64, 1024, 2048}) {
            const QString path =
                preparedDatabase(dir.path(), QString("batch%1.fdb").arg(controllers), controllers, 0);
            if (path.isEmpty()) {
                state.SkipWithError("orvex-db could not create the database");
                return;
            }
            for (int batch : {1, 100, 2000})
                costs.push_back(answerCost(path, controllers, 0, batch));
        }
    }
    std::printf("\none answer of a rights command by answers per transaction (best of 3 rounds):\n");
    std::printf("  controllers | answers per commit | us per answer | page fetches per answer\n");
    for (const AnswerCost& c : costs)
        std::printf("  %11d | %18d | %13.1f | %23.1f\n", c.controllers, std::min(c.batch, c.answers),
                    c.usPerAnswer, c.fetchesPerAnswer);
    std::printf("\n");
    for (const AnswerCost& c : costs) {
        const QString key = QString("us_%1_by_%2").arg(c.controllers).arg(c.batch);
        state.counters[key.toStdString()] = c.usPerAnswer;
        state.counters[QString("fetches_%1_by_%2").arg(c.controllers).arg(c.batch).toStdString()] =
            c.fetchesPerAnswer;
    }
}

// One token written to every controller of the installation through the
// stand-in: from the call of put_token_commands to the "token_writed" event.
void BM_TokenToControllers(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = preparedDatabase(dir.path(), "rights.fdb", kInstallation, kHistoryRows);
    Database db;
    if (!attach(state, path, db))
        return;

    QProcess poll;
    poll.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    poll.start(DEVPOLL_PROGRAM, {"--db", path, "--host", kHost});
    poll.waitForStarted();
    const int lines = (kInstallation + kPerLine - 1) / kPerLine;
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            Transaction r(db, Transaction::ReadCommittedRead);
            if (selectValue(db, r, "select count(*) from state_cl where status = 1").toInt() == lines)
                break;
            QThread::msleep(50);
        }
    }

    EventAlerter alerter(db);
    alerter.setEvents({"token_writed"});
    bool written = false;
    QObject::connect(&alerter, &EventAlerter::eventAlert, [&](const QString&, int) { written = true; });
    alerter.registerEvents();
    QTimer tick;
    tick.start(20);

    Transaction write(db, Transaction::ReadCommittedWrite);
    Query q(db, write);
    double seconds = 0;
    QString flag;
    qint64 answered = 0;
    for (auto _ : state) {
        q.setSql(QString("update access_rights set flag = 'Y' where token_id = %1").arg(kToken));
        q.exec();
        write.commit();
        QCoreApplication::processEvents();
        written = false;
        QElapsedTimer clock;
        clock.start();
        const qint64 before = selectValue(db, write, "select max(command_id) from control_commands").toLongLong();
        q.setSql(QString("execute procedure put_token_commands(%1)").arg(kToken));
        q.exec();
        q.setSql("execute procedure skd_command");
        q.exec();
        write.commit();
        while (clock.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!written)
                continue;
            Transaction r(db, Transaction::ReadCommittedRead);
            flag = selectValue(db, r, QString("select flag from tokens where token_id = %1").arg(kToken)).toString();
            if (flag != "Y")
                break;
            written = false;
        }
        seconds = double(clock.nsecsElapsed()) / 1e9;
        Transaction r(db, Transaction::ReadCommittedRead);
        answered = selectValue(db, r,
                               QString("select count(*) from control_commands where command_id > %1 "
                                       "and reader_code_number = %2 and command_code = 7 and flag = 'X'")
                                   .arg(before)
                                   .arg(kToken)).toLongLong();
    }
    state.counters["seconds"] = seconds;
    std::printf("\none token on %d controllers (%d channels), %d history rows: written in %.2f s, token '%s', "
                "%lld commands answered (goal: under 2 s)\n\n",
                kInstallation, 2 * kInstallation, kHistoryRows, seconds, qPrintable(flag), answered);

    alerter.unregisterEvents();
    poll.terminate();
    poll.waitForFinished(10000);
    db.disconnect();
}

} // namespace

BENCHMARK(BM_QueueToEvent)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RightsAnswerCost)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnswerBatches)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TokenToControllers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
