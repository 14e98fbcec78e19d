// Timings of the database's server-side work that grows with the
// installation:
//   1. put_token_commands for one token with rights on 512 channels of 256
//      controllers (goal: under 50 ms);
//   2. an access profile change carried over to 10,000 tokens: the update
//      that re-marks their rights, then each token's delivery;
//   3. 100,000 events through pr_write_event with the journal's triggers,
//      against the same calls with the triggers switched off (goal: at most
//      twice the time), and against plain inserts of the resolved rows;
//   4. the cost per event of an import (events written through
//      pr_write_event in one transaction) on an empty journal and on
//      journals of 1,000,000 and 10,000,000 rows, side by side (goal: at
//      most 1.5 times the empty journal's cost at every size).
//
//   bench_db [events] [token] [profile] [journal] [scale] [sizes=N,N,...]
//     events: how many events part 3 writes (default 100000); the names
//     choose the parts to run (default all four); sizes: the journal sizes
//     of part 4 (default 0,1000000,10000000)
//
// Each part runs on a database made by orvex-db from db/ (no demo). The
// large journals of part 4 are made once and kept in the cache folder
// (ORVEX_BENCH_CACHE, else the user's cache folder), named by a digest of
// db/ so that a changed schema makes them anew; each round works on a copy.

#include "dbkit.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

using namespace dbkit;

namespace {

struct Bench {
    Database db;
    Transaction tr{db, Transaction::ReadCommittedWrite};

    explicit Bench(const QString& path)
    {
        db.setDatabaseName(path);
        db.connect();
    }
    ~Bench() { db.disconnect(); }

    void run(const QString& sql, const Params& p = {}) { execSql(db, tr, sql, p); }
    // PSQL blocks name their variables with a colon, which a Query would take
    // for a parameter: they run on their own, committed.
    void block(const QString& sql)
    {
        tr.commit();
        db.executeImmediate(sql);
    }
    qint64 num(const QString& sql) { return selectValue(db, tr, sql).toLongLong(); }
    // Milliseconds of one statement, committed; cpuMs the processor time the
    // process (the embedded engine) spent on it, which other work on the
    // machine does not inflate.
    double cpuMs = 0;
    double timed(const QString& sql)
    {
        tr.commit();
        QElapsedTimer t;
        const std::clock_t cpu = std::clock();
        t.start();
        if (sql.startsWith("execute block"))
            db.executeImmediate(sql);
        else {
            run(sql);
            tr.commit();
        }
        cpuMs = double(std::clock() - cpu) * 1000 / CLOCKS_PER_SEC;
        return t.nsecsElapsed() / 1e6;
    }

    // n lines of controllers of the access kind, two channels each, ids
    // from 1; tokens with rights and codes made in bulk on the server.
    void hardware(int controllers)
    {
        block(QString("execute block as declare i integer = 1; begin "
                    "insert into clients (client_id, client_name, client_ip) values (1, 'Линия 1', 'hw'); "
                    "while (i <= %1) do begin "
                    "  insert into controllers (ctrl_id, client_id, addr, ctrl_name, state_id, apb) "
                    "    values (:i, 1, mod(:i, 250), 'Контроллер ' || :i, 1, 'N'); "
                    "  insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                    "    values (:i * 10, :i, 'Вход ' || :i, 0); "
                    "  insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                    "    values (:i * 10 + 1, :i, 'Выход ' || :i, 1); "
                    "  i = i + 1; end end")
                .arg(controllers));
        tr.commit();
    }
    void tokens(int first, int count, int profile)
    {
        block(QString("execute block as declare i integer = %1; begin "
                    "while (i < %1 + %2) do begin "
                    "  insert into tokens (token_id, token_code_number, token_code_card, token_code_mix, profile_id) "
                    "    values (:i, lpad(:i, 14, '0') || '01', '', lpad(:i, 14, 'F') || '01', %3); "
                    "  i = i + 1; end end")
                .arg(first)
                .arg(count)
                .arg(profile));
        tr.commit();
    }
};

QString makeDatabaseAt(const QString& path)
{
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + "/orvex-db",
            {"create", path, "--force", "--db-dir", ORVEX_DB_DIR});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "orvex-db failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    return path;
}

QString makeDatabase(const QTemporaryDir& dir, const QString& name)
{
    return makeDatabaseAt(dir.filePath(name));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void oneToken(const QTemporaryDir& dir)
{
    Bench b(makeDatabase(dir, "token.fdb"));
    b.hardware(256);
    b.tokens(100, 1, -1);
    b.run("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, exec_id, flag) "
          "select r.reader_id, 100, 1, 255, 255, 'Y' from readers r where r.reader_id > 0");
    b.tr.commit();
    std::vector<double> times;
    for (int round = 0; round < 7; ++round) {
        // As the rights editor leaves it: every row marked, the previous
        // round's commands answered.
        b.run("update control_commands set flag = 'X', response_data = '0' where flag = 'Y'");
        b.run("update access_rights set flag = 'Y' where token_id = 100");
        b.tr.commit();
        times.push_back(b.timed("execute procedure put_token_commands(100)"));
    }
    const qint64 queued = b.num("select count(*) from control_commands where flag = 'Y' and command_code = 7");
    std::printf("put_token_commands, 512 channels of 256 controllers: median %.1f ms (best %.1f), "
                "%lld commands queued; goal under 50 ms: %s\n",
                median(times), *std::min_element(times.begin(), times.end()), queued,
                median(times) < 50 ? "met" : "MISSED");
}

void profileChange(const QTemporaryDir& dir)
{
    Bench b(makeDatabase(dir, "profile.fdb"));
    const int tokens = 10000;
    b.hardware(4);
    b.run("insert into profiles values (7, 'Сотрудники', '', current_timestamp, 1)");
    b.run("insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, exec_id) "
          "select r.reader_id, 7, 1, 255, 255 from readers r where r.reader_id > 0");
    b.tr.commit();
    b.tokens(1000, tokens, 7);
    // The tokens' rights as the profile gave them, written long ago.
    b.run("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, exec_id, flag) "
          "select p.reader_id, t.token_id, 1, 255, 255, 'N' from access_profiles p "
          "join tokens t on t.profile_id = p.profile_id where p.profile_id = 7");
    b.run("update access_rights set flag = 'N' where flag <> 'N'");
    b.tr.commit();

    // The profile editor's carry-over of one changed channel.
    const double update = b.timed(
        "update access_rights set access_flag = 0, schedule_flag = 255, apb_flag = 'N', modes = 0, ohr_flag = 0, "
        "exec_id = 255, begin_exec = '2012-03-26 00:00:00', date_record = current_timestamp, oper_id = 1 "
        "where reader_id = 10 and token_id in (select token_id from tokens where profile_id = 7)");
    const qint64 marked = b.num("select count(*) from access_rights where flag = 'Y'");

    // Its delivery: the pending tokens, one committed call each.
    Query pending(b.db, b.tr);
    pending.setSql("select distinct t.token_id from tokens t join access_rights a on a.token_id = t.token_id "
                   "where t.token_id > 0 and a.flag = 'Y'");
    std::vector<int> ids;
    for (pending.open(); !pending.eof(); pending.next())
        ids.push_back(pending.value(0).toInt());
    pending.close();
    b.tr.commit();
    QElapsedTimer t;
    t.start();
    Query call(b.db, b.tr);
    call.setSql("execute procedure put_token_commands(:id)");
    for (int id : ids) {
        call.setParam("id", id);
        call.exec();
        b.tr.commit();
    }
    const double delivery = t.nsecsElapsed() / 1e6;
    const qint64 queued = b.num("select count(*) from control_commands where flag = 'Y'");

    // The same delivery again in one transaction: the database's own share,
    // without a commit (a disk flush) per token.
    b.run("update control_commands set flag = 'X', response_data = '0' where flag = 'Y'");
    b.run("update access_rights set flag = 'Y' where reader_id = 10");
    b.tr.commit();
    const double oneTransaction = b.timed(
        "execute block as declare id integer; begin for select distinct t.token_id from tokens t "
        "join access_rights a on a.token_id = t.token_id where t.token_id > 0 and a.flag = 'Y' into :id do "
        "execute procedure put_token_commands(:id); end");
    const size_t n = std::max<size_t>(ids.size(), 1);
    std::printf("profile change over %d tokens: update %.0f ms (%lld rights marked); delivery of %zu tokens "
                "committed one by one %.0f ms (%.2f ms per token, %lld commands queued), in one transaction "
                "%.0f ms (%.2f ms per token)\n",
                tokens, update, marked, ids.size(), delivery, delivery / n, queued, oneTransaction,
                oneTransaction / n);
}

void events(const QTemporaryDir& dir, int count)
{
    // Generated on the server, so that the client's round trips do not hide
    // the cost of the triggers: 1,000 tokens of 1,000 people over the
    // channels of 64 controllers, 85% passes, 10% refusals, 5% alarms;
    // half of the channels are zone entries or exits; each token has forty
    // earlier versions.
    auto prepare = [&](const QString& name) {
        QFile::remove(dir.filePath(name));
        auto b = std::make_unique<Bench>(makeDatabase(dir, name));
        b->hardware(64);
        b->block("execute block as declare i integer = 1; begin while (i <= 1000) do begin "
               "insert into users (user_id, user_fam, user_name, user_sname) values (:i, 'Фамилия ' || :i, 'И', 'О'); "
               "i = i + 1; end end");
        b->tokens(1001, 1000, 0);
        b->run("update tokens set user_id = token_id - 1000 where token_id between 1001 and 2000");
        b->tr.commit();
        // A year of rights changes: every write of a token's rights leaves
        // two versions of it (marked, then written).
        b->block("execute block as declare i integer = 0; begin while (i < 40000) do begin "
                 "insert into tokens_h (token_id_num, token_id, token_code_number, flag, date_record) "
                 "values (gen_id(token_id_num_gen, 1), mod(:i, 1000) + 1001, '', iif(mod(:i, 2) = 0, 'Y', 'N'), "
                 "dateadd(-:i minute to timestamp '2012-01-01 00:00:00')); i = i + 1; end end");
        b->run("insert into zones (zone_id, zone_name) values (1, 'Здание')");
        b->run("insert into zone_readers_ent (zone_id, reader_enter) select 1, reader_id from readers "
               "where reader_code_number = 0 and reader_id > 0 and mod(ctrl_id, 2) = 0");
        b->run("insert into zone_readers_exit (zone_id, reader_exit) select 1, reader_id from readers "
               "where reader_code_number = 1 and reader_id > 0 and mod(ctrl_id, 2) = 0");
        b->tr.commit();
        return b;
    };
    const QString kinds = "decode(mod(:i, 20), 0, 21, 1, 7, 2, 6, iif(mod(:i, 2) = 0, 2, 3))";
    const QString loop = QString("execute block as declare i integer = 0; declare t integer; begin "
                                 "while (i < %1) do begin t = mod(:i * 7, 1000) + 1001; %2 i = i + 1; end end")
                             .arg(count);

    const QString viaProcedure =
        loop.arg("execute procedure pr_write_event(dateadd(:i second to timestamp '2012-03-26 08:00:00'), "
                 "lpad(:t, 14, '0') || '01', " + kinds + ", mod(:i, 64) + 1, mod(:i / 64, 2));");
    const QString plainInsert =
        loop.arg("insert into event_log (log_id, user_id, token_id, reader_id, ctrl_id, event_date, event_code, "
                 "date_record) values (gen_id(event_id_gen, 1), :t - 1000, :t, (mod(:i, 64) + 1) * 10 + "
                 "mod(:i / 64, 2), mod(:i, 64) + 1, dateadd(:i second to timestamp '2012-03-26 08:00:00'), " +
                 kinds + ", current_timestamp);");
    auto withoutTriggers = [&](const QString& name, const QString& sql) {
        auto b = prepare(name);
        for (const char* trg : {"event_log_fill", "event_log_new"})
            b->db.executeImmediate(QString("alter trigger %1 inactive").arg(trg));
        const double ms = b->timed(sql);
        QFile::remove(b->db.databaseName());
        return std::make_pair(ms, b->cpuMs);
    };

    // Best of three rounds, each on fresh databases: the machine's other
    // work only ever adds time.
    double procedure = 1e12, plain = 1e12, procedureOnly = 1e12;
    double procedureCpu = 1e12, plainCpu = 1e12, procedureOnlyCpu = 1e12;
    qint64 alarms = 0, seen = 0;
    auto keep = [](double& wall, double& cpu, std::pair<double, double> m) {
        wall = std::min(wall, m.first);
        cpu = std::min(cpu, m.second);
    };
    for (int round = 0; round < 3; ++round) {
        auto withTriggers = prepare(QString("events%1.fdb").arg(round));
        const double ms = withTriggers->timed(viaProcedure);
        keep(procedure, procedureCpu, {ms, withTriggers->cpuMs});
        alarms = withTriggers->num("select count(*) from event_alarm");
        seen = withTriggers->num("select count(*) from token_last");
        withTriggers.reset();
        keep(plain, plainCpu, withoutTriggers(QString("bare%1.fdb").arg(round), plainInsert));
        keep(procedureOnly, procedureOnlyCpu, withoutTriggers(QString("proc%1.fdb").arg(round), viaProcedure));
    }
    // The goal is about the triggers: the same pr_write_event calls with and
    // without them. Plain inserts of the resolved rows show the procedure's
    // own look-ups as well.
    std::printf("%d events: pr_write_event with triggers %.0f ms (%lld alarms kept, %lld tokens seen), "
                "without triggers %.0f ms: ratio %.2f (goal at most 2: %s); plain inserts of the same rows "
                "without triggers %.0f ms: ratio %.2f; in processor time %.0f / %.0f / %.0f ms, ratios %.2f "
                "and %.2f\n",
                count, procedure, alarms, seen, procedureOnly, procedure / procedureOnly,
                procedure / procedureOnly <= 2 ? "met" : "MISSED", plain, procedure / plain, procedureCpu,
                procedureOnlyCpu, plainCpu, procedureCpu / procedureOnlyCpu, procedureCpu / plainCpu);
}

// What every journal of part 4 starts from: 64 controllers with two
// channels each, 1,000 people with a token each, half of the channels zone
// entries or exits.
void scaleInstallation(Bench& b)
{
    b.hardware(64);
    b.block("execute block as declare i integer = 1; begin while (i <= 1000) do begin "
            "insert into users (user_id, user_fam, user_name, user_sname) values (:i, 'Фамилия ' || :i, 'И', 'О'); "
            "i = i + 1; end end");
    b.tokens(1001, 1000, 0);
    b.run("update tokens set user_id = token_id - 1000 where token_id between 1001 and 2000");
    b.run("insert into zones (zone_id, zone_name) values (1, 'Здание')");
    b.run("insert into zone_readers_ent (zone_id, reader_enter) select 1, reader_id from readers "
          "where reader_code_number = 0 and reader_id > 0 and mod(ctrl_id, 2) = 0");
    b.run("insert into zone_readers_exit (zone_id, reader_exit) select 1, reader_id from readers "
          "where reader_code_number = 1 and reader_id > 0 and mod(ctrl_id, 2) = 0");
    b.tr.commit();
}

// An import: one execute block of pr_write_event calls, as the journal of
// a controller's event file arrives, one second apart from `from`.
QString importSql(int count, const QString& from)
{
    return QString("execute block as declare i integer = 0; declare t integer; begin "
                   "while (i < %1) do begin t = mod(:i * 7, 1000) + 1001; "
                   "execute procedure pr_write_event(dateadd(:i second to timestamp '%2'), "
                   "lpad(:t, 14, '0') || '01', decode(mod(:i, 20), 0, 21, 1, 7, 2, 6, iif(mod(:i, 2) = 0, 2, 3)), "
                   "mod(:i, 64) + 1, mod(:i / 64, 2)); i = i + 1; end end")
        .arg(count)
        .arg(from);
}

// A journal of `rows` earlier events, three seconds apart, as the triggers
// would have completed them. Written with the triggers off and the indexes
// inactive, which are then built in one sort each: row by row the ten
// indexes would take hours at 10,000,000. A sort fills the index pages to
// the brim, so that the next import would split a page of every token and
// person it names, which a journal grown event by event has long done: one
// import ages it first.
void fillJournal(Bench& b, qint64 rows)
{
    QStringList indexes;
    {
        Query q(b.db, b.tr);
        q.setSql("select trim(rdb$index_name) from rdb$indices where rdb$relation_name = 'EVENT_LOG' "
                 "and not exists (select 1 from rdb$relation_constraints c "
                 "where c.rdb$index_name = rdb$indices.rdb$index_name)");
        for (q.open(); !q.eof(); q.next())
            indexes << q.value(0).toString();
    }
    b.tr.commit();
    for (const QString& index : indexes)
        b.db.executeImmediate(QString("alter index %1 inactive").arg(index));
    for (const char* trg : {"event_log_fill", "event_log_new"})
        b.db.executeImmediate(QString("alter trigger %1 inactive").arg(trg));
    const qint64 chunk = 1000000;
    for (qint64 from = 1; from <= rows; from += chunk) {
        const qint64 to = std::min(rows, from + chunk - 1);
        b.block(QString("execute block as declare i bigint = %1; declare t integer; declare r integer; "
                        "declare k integer; begin while (i <= %2) do begin "
                        "t = mod(i * 7, 1000) + 1001; r = mod(i, 128); k = mod(i, 20); "
                        "insert into event_log (log_id, user_id, user_id_num, token_id, token_id_num, reader_id, "
                        "reader_id_num, ctrl_id, ctrl_id_num, dev_id, dev_id_num, event_date, event_code, "
                        "date_record) values (:i, :t - 1000, :t - 1000, :t, :t - 1000, (:r / 2 + 1) * 10 + "
                        "mod(:r, 2), :r + 1, :r / 2 + 1, :r / 2 + 1, 0, 0, "
                        "dateadd(-3 * (%3 - :i) second to timestamp '2012-03-25 00:00:00'), "
                        "decode(:k, 0, 21, 1, 7, 2, 6, iif(mod(:i, 2) = 0, 2, 3)), "
                        "dateadd(-3 * (%3 - :i) second to timestamp '2012-03-25 00:00:00')); "
                        "i = i + 1; end end")
                    .arg(from)
                    .arg(to)
                    .arg(rows + 1));
    }
    for (const QString& index : indexes)
        b.db.executeImmediate(QString("alter index %1 active").arg(index));
    for (const char* trg : {"event_log_fill", "event_log_new"})
        b.db.executeImmediate(QString("alter trigger %1 active").arg(trg));
    b.db.executeImmediate(QString("set generator event_id_gen to %1").arg(rows));
    b.db.executeImmediate(importSql(20000, "2012-03-25 08:00:00"));
}

// A digest of the scripts a database is made from: a kept journal made
// from other scripts is stale.
QString scriptsDigest()
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(QByteArray("journal made by fillJournal, second way")); // change with fillJournal
    QStringList files;
    for (QDirIterator it(ORVEX_DB_DIR, {"*.sql"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    files.sort();
    for (const QString& f : files) {
        if (f.contains("/demo/"))
            continue;
        QFile file(f);
        if (file.open(QIODevice::ReadOnly)) {
            h.addData(f.toUtf8());
            h.addData(file.readAll());
        }
    }
    return h.result().toHex().left(12);
}

// The kept database with a journal of `rows`, made when missing; older
// ones of the same size (other scripts) are removed, being large.
QString preparedJournal(const QTemporaryDir& dir, qint64 rows)
{
    QString folder = qEnvironmentVariable("ORVEX_BENCH_CACHE");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/orvex-bench";
    QDir().mkpath(folder);
    const QString prefix = QString("journal-%1-").arg(rows);
    const QString path = QDir(folder).filePath(prefix + scriptsDigest() + ".fdb");
    for (const QString& old : QDir(folder).entryList({prefix + "*.fdb"}, QDir::Files))
        if (QDir(folder).filePath(old) != path)
            QFile::remove(QDir(folder).filePath(old));
    if (QFile::exists(path))
        return path;
    const QString work = dir.filePath("journal-making.fdb");
    QElapsedTimer t;
    t.start();
    {
        Bench b(makeDatabaseAt(work));
        scaleInstallation(b);
        if (rows > 0)
            fillJournal(b, rows);
    }
    if (!QFile::rename(work, path) && !(QFile::copy(work, path) && QFile::remove(work))) {
        std::fprintf(stderr, "cannot keep %s\n", qPrintable(path));
        std::exit(1);
    }
    std::printf("made a journal of %lld rows in %.0f s: %s\n", rows, t.elapsed() / 1000.0, qPrintable(path));
    return path;
}

void journalScale(const QTemporaryDir& dir, const QList<qint64>& sizes, int count)
{
    // Dated after every kept event.
    const QString import = importSql(count, "2012-03-26 08:00:00");
    std::vector<std::pair<qint64, double>> results;
    QList<qint64> buffers;
    for (qint64 rows : sizes) {
        const QString kept = preparedJournal(dir, rows);
        double best = 1e12;
        qint64 pages = 0;
        for (int round = 0; round < 3; ++round) {
            const QString copy = dir.filePath("journal-copy.fdb");
            QFile::remove(copy);
            if (!QFile::copy(kept, copy)) {
                std::fprintf(stderr, "cannot copy %s\n", qPrintable(kept));
                std::exit(1);
            }
            {
                Bench b(copy);
                pages = b.num("select mon$page_buffers from mon$database");
                // The first look at a large file reads it from the disk, which
                // an installation in use has long done.
                b.num("select count(*) from event_log where log_id > 0");
                best = std::min(best, b.timed(import) * 1000 / count);
            }
            QFile::remove(copy);
        }
        results.emplace_back(rows, best);
        if (!buffers.contains(pages))
            buffers << pages;
        std::printf("journal of %lld rows: %.1f us per event (%lld page buffers)\n", rows, best, pages);
    }
    QStringList line;
    const double base = results.front().second;
    bool met = true;
    for (const auto& [rows, us] : results) {
        line << QString("%1 rows %2 us (%3x)").arg(rows).arg(us, 0, 'f', 1).arg(us / base, 0, 'f', 2);
        met = met && us / base <= 1.5;
    }
    QStringList pageBuffers;
    for (qint64 n : buffers)
        pageBuffers << QString::number(n);
    std::printf("import of %d events in one transaction, %s page buffers: %s; goal at most 1.5x: %s\n", count,
                qPrintable(pageBuffers.join('/')), qPrintable(line.join(", ")), met ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each result as soon as it is known, also into a file
    dbkit::initClient(QCoreApplication::applicationDirPath());
    QStringList args = app.arguments().mid(1);
    QList<qint64> sizes = {0, 1000000, 10000000};
    for (int i = 0; i < args.size(); ++i)
        if (args[i].startsWith("sizes=")) {
            sizes.clear();
            for (const QString& n : args.takeAt(i).mid(6).split(',', Qt::SkipEmptyParts))
                sizes << n.toLongLong();
            break;
        }
    const int eventCount = args.isEmpty() ? 100000 : args.first().toInt();
    const QStringList parts = args.mid(1);
    auto wanted = [&](const char* part) { return parts.isEmpty() || parts.contains(part); };
    QTemporaryDir dir;
    try {
        if (wanted("token"))
            oneToken(dir);
        if (wanted("profile"))
            profileChange(dir);
        if (wanted("journal"))
            events(dir, eventCount);
        if (wanted("scale") && !sizes.isEmpty())
            journalScale(dir, sizes, 20000);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
