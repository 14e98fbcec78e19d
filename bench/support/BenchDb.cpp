/*
 * Makes and fills the databases that benchmarks run on, and turns their timings into figures.
 * CachedBenchDatabase copies a kept file when one matches the scripts' digest; otherwise it has
 * MakeBenchDatabase run orvex-db, lets the caller's fill() write the data and keeps a copy for
 * later runs. The fills run as execute blocks inside the server, so rows don't cross the
 * connection one by one. FillJournalInBulk does its writing inside WithJournalIndexesOff and moves
 * the event generator afterwards.
 */
#include "BenchDb.h"

#include "Database.h"
#include "Query.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

#include <cstdio>
#include <cstdlib>

// The tool is looked for in the program's own folder, so a QCoreApplication must exist before the
// call.
QString MakeBenchDatabase(const QString& path, bool demo)
{
    const QString tool = QCoreApplication::applicationDirPath() + "/orvex-db";
    QStringList args = {"create", path, "--force", "--db-dir", ORVEX_DB_DIR};
    if (demo)
        args << "--demo";
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(tool, args);
    // The tool gets end of file if it reads its input, instead of waiting for an operator.
    p.closeWriteChannel();
    // Waits five minutes at most. A tool that can't be started fails the first test, a crash the
    // second and an error code the third.
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "cannot make the database with %s\n", qPrintable(tool));
        std::exit(1);
    }
    return path;
}

namespace {

// The scripts of db/ (the demo left out) as they are now.
QString scriptsDigest()
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    QStringList files;
    for (QDirIterator it(ORVEX_DB_DIR, {"*.sql"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    // The directory iterator promises no order; sorted, the same scripts give the same digest on
    // each run.
    files.sort();
    for (const QString& f : files) {
        // The cached database is made without --demo, so a change in the demo scripts needn't make
        // it again.
        if (f.contains("/demo/"))
            continue;
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            h.addData(file.readAll());
    }
    // The first 12 hex digits are enough to tell file names apart. The contents are hashed and the
    // paths are not.
    return QString::fromLatin1(h.result().toHex().left(12));
}

} // namespace

QString CachedBenchDatabase(const QString& dir, const QString& key, const QString& what,
                            const std::function<void(dbkit::Database&)>& fill)
{
    QString folder = qEnvironmentVariable("ORVEX_BENCH_CACHE");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/orvex-bench";
    QDir().mkpath(folder);
    const QString name = QString("%1-%2.fdb").arg(key, scriptsDigest());
    const QString kept = QDir(folder).filePath(name);
    const QString path = QDir(dir).filePath(name);
    // A kept file that can't be copied is treated like a missing one: the database is made anew
    // below.
    if (QFile::exists(kept) && QFile::copy(kept, path)) {
        // QFile::copy carries the permissions over, and the run must be able to write to its copy
        // even if the kept file is read-only.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    std::printf("making %s (kept in %s)...\n", qPrintable(what), qPrintable(folder));
    std::fflush(stdout);
    MakeBenchDatabase(path);
    {
        dbkit::Database db;
        db.setDatabaseName(path);
        db.setUserName("SYSDBA");
        db.connect();
        fill(db);
        // Disconnected before the file is copied below, so that this connection no longer has it
        // open.
        db.disconnect();
    }
    // QFile::copy doesn't overwrite, so the remains of an interrupted run have to go first. The
    // copy gets its final name only once it is complete, so a half-written file is never taken for
    // a kept one. If copying or renaming fails, this run still has its database in `path`.
    QFile::remove(kept + ".part");
    if (QFile::copy(path, kept + ".part"))
        QFile::rename(kept + ".part", kept);
    return path;
}

// Controller 3, for example, gets reader 30 with channel 0 and reader 31 with channel 1.
void FillBenchInstallation(dbkit::Database& db, int controllers)
{
    db.executeImmediate(QString("execute block as declare i integer = 1; begin "
                                "insert into clients (client_id, client_name, client_ip) values (1, 'Линия 1', 'bench'); "
                                "while (i <= %1) do begin "
                                "  insert into controllers (ctrl_id, client_id, addr, ctrl_name, state_id) "
                                "    values (:i, 1, :i, 'Контроллер ' || :i, 1); "
                                "  insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                                "    values (:i * 10, :i, 'Вход ' || :i, 0); "
                                "  insert into readers (reader_id, ctrl_id, description, reader_code_number) "
                                "    values (:i * 10 + 1, :i, 'Выход ' || :i, 1); "
                                "  i = i + 1; end end")
                            .arg(controllers));
    // Person 7 lands in firm 8 (mod 10, plus 1, which stays within firms 1 to 10) and gets token
    // 1007 with code 0000000000000701 and card 001.00007.
    db.executeImmediate("execute block as declare i integer = 1; begin "
                        "while (i <= 10) do begin "
                        "  insert into firms (firm_id, firm_name, build_id) values (:i, 'Фирма ' || :i, 0); "
                        "  i = i + 1; end "
                        "i = 1; while (i <= 1000) do begin "
                        "  insert into users (user_id, user_fam, user_name, user_sname, firm_id) "
                        "    values (:i, 'Фамилия' || :i, 'Имя', 'Отчество', mod(:i, 10) + 1); "
                        "  insert into tokens (token_id, token_code_number, token_code_card, user_id) "
                        "    values (:i + 1000, lpad(:i, 14, '0') || '01', '001.' || lpad(:i, 5, '0'), :i); "
                        "  i = i + 1; end end");
}

// Ends after "values ", so the caller appends a bracketed row whose values follow this column
// order.
const QString JournalRowInsert = QStringLiteral(
    "insert into event_log (log_id, user_id, user_id_num, token_id, token_id_num, reader_id, reader_id_num, ctrl_id, "
    "ctrl_id_num, dev_id, dev_id_num, event_date, event_code, date_record) values ");

void WithJournalIndexesOff(dbkit::Database& db, const std::function<void()>& write)
{
    QStringList indexes;
    {
        dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(db, tr);
        // Indexes that back a constraint are left out because Firebird refuses to deactivate them.
        // trim() takes off the padding of the system table's fixed-width names.
        q.setSql("select trim(rdb$index_name) from rdb$indices where rdb$relation_name = 'EVENT_LOG' "
                 "and not exists (select 1 from rdb$relation_constraints c "
                 "where c.rdb$index_name = rdb$indices.rdb$index_name)");
        for (q.open(); !q.eof(); q.next())
            indexes << q.value(0).toString();
        q.close();
        // The names are read and the transaction ended before the first alter statement runs.
        tr.commit();
    }
    // Making an inactive index active again rebuilds it whole, which is where the single sort
    // comes from.
    const auto switchAll = [&](bool on) {
        for (const QString& index : indexes)
            db.executeImmediate(QString("alter index %1 %2").arg(index, on ? "active" : "inactive"));
        for (const char* trg : {"event_log_fill", "event_log_new"})
            db.executeImmediate(QString("alter trigger %1 %2").arg(trg, on ? "active" : "inactive"));
    };
    switchAll(false);
    write();
    switchAll(true);
}

void FillJournalInBulk(dbkit::Database& db, qint64 rows, const std::function<QString(qint64 from, qint64 to)>& chunk)
{
    WithJournalIndexesOff(db, [&] {
        const qint64 step = 1000000;
        // 2,500,000 rows go as 1 to 1,000,000, then to 2,000,000, then to 2,500,000; both ends
        // belong to the chunk. With 0 rows nothing is written.
        for (qint64 from = 1; from <= rows; from += step) {
            const qint64 to = std::min(rows, from + step - 1);
            db.executeImmediate(chunk(from, to));
            std::printf("  %lld rows\n", static_cast<long long>(to));
            std::fflush(stdout);
        }
    });
    // The ids above were given by the chunks and not drawn from the generator; set to `rows`, it
    // goes on after the last of them.
    db.executeImmediate(QString("set generator event_id_gen to %1").arg(rows));
}

// Takes the second field of statm, the resident pages, at 4096 bytes each: 25,600 pages give
// 104,857,600. Returns 0 where the file can't be opened.
qint64 ResidentBytes()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * 4096 : 0;
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper middle value (3
// for 1, 2, 3, 4), no runs give 0.
double Median(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs.empty() ? 0 : runs[runs.size() / 2];
}

// Picks the nearest rank without interpolating: for 10 values and q = 0.95, 0.95 * 9 + 0.5 = 9.05,
// so index 9, the largest. The min() keeps the index inside the list.
double Percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size() - 1) + 0.5))];
}

// Counted from nanoseconds to keep the fraction: 1,500,000 ns is 1.5 ms.
double MsSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }
