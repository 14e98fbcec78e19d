// Timings of the database's server-side work that grows with the
// installation:
//   1. put_token_commands for one token with rights on 512 channels of 256
//      controllers (goal: under 50 ms);
//   2. an access profile change carried over to 10,000 tokens: the update
//      that re-marks their rights, then each token's delivery;
//   3. 100,000 events through pr_write_event with the journal's triggers,
//      against the same calls with the triggers switched off (goal: at most
//      twice the time), and against plain inserts of the resolved rows.
//
//   bench_db [events] [token] [profile] [journal]
//     events: how many events part 3 writes (default 100000); the names
//     choose the parts to run (default all three)
//
// Each part runs on a database made by orvex-db from db/ (no demo).

#include "dbkit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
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

QString makeDatabase(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + "/orvex-db",
            {"create", path, "--force", "--db-dir", ORVEX_DB_DIR});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "orvex-db failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    return path;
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each result as soon as it is known, also into a file
    dbkit::initClient(QCoreApplication::applicationDirPath());
    const QStringList args = app.arguments().mid(1);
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
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
