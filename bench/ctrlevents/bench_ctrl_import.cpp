// The import of a controller's event file ("Импорт локальных событий") over
// a large journal. For each journal size and file size, in one run:
//
//   again  a file whose every line the journal holds already: the import
//          (as the window runs it, on an attachment of its own) against the
//          line-by-line import it replaced, which asked the journal once a
//          line (goal: under 2 s for 10,000 lines at every journal size)
//   new    a file the journal holds nothing of: the import against writing
//          the same events with one call of pr_write_event a line in one
//          transaction (goal: at most 1.2 times)
//
// wall-clock and processor time (the embedded engine works in this process,
// so its processor time is the import's whole work on a shared machine).
// And how soon the window's import can stop (goal: within 2 s at every
// stage): the longest time between two of its reports in each stage (the
// file read and its lines checked, as the window reads the new file from
// the disk, then the import of it), and an import stopped halfway through
// its writing: how long until it returns with nothing written, and how long
// the next look at those events takes.
//
//   bench_ctrl_import [journals] [lines] [old]
//     journals: journal sizes, comma-separated (default 1000000,10000000)
//     lines:    file sizes, comma-separated (default 10000,1000000)
//     old:      the line-by-line import reads at most this many lines of a
//               file (default 10000; it takes minutes for them), its cost
//               per line counted for the whole file
//
// The journal is one controller's (channels 0 and 1 of controller 1) as
// the installation's main door keeps it for years: 1,000 people's events
// three seconds apart up to 2026-01-01 (10,000,000: 347 days), every
// twentieth a refusal. It is made once and kept in the cache folder
// (ORVEX_BENCH_CACHE, else the user's cache folder), keyed by the scripts of
// db/ and the size; each run works on a copy.

#include "BenchDb.h"

#include "Database.h"
#include "Query.h"
#include "Transaction.h"
#include "ctrlevents_io.h"
#include "dbkit.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const QDateTime kEnd(QDate(2026, 1, 1), QTime(0, 0));
const char* const kStageNames[] = {"read", "parsed", "lines resolved", "loaded", "found", "written"};
constexpr int kStages = 6;

// The longest time between two reports of work, by the stage of the later
// one (the first counted from start()): as long may a stop wait there.
struct Gaps {
    QElapsedTimer clock;
    double last = 0;
    double longest[kStages] = {};
    void start()
    {
        clock.start();
        last = 0;
    }
    void step(const TCtrlEventsImportStep& s)
    {
        const double now = MsSince(clock);
        longest[s.stage] = std::max(longest[s.stage], now - last);
        last = now;
    }
};

// Event i (from 1) of a journal of `rows`, as the file carries it.
TCtrlEventLine journalEvent(qint64 rows, qint64 i)
{
    return {QString("%1").arg((i * 7) % 1000 + 1, 14, 10, QChar('0')) + "01", int(i % 2),
            kEnd.addSecs(-3 * (rows - i)), i % 20 == 1 ? 7 : 1};
}

void fill(dbkit::Database& db, qint64 rows)
{
    FillBenchInstallation(db);
    FillJournalInBulk(db, rows, [&](qint64 from, qint64 to) {
        return QString("execute block as declare i bigint = %1; declare u integer; declare t timestamp; "
                       "begin while (i <= %2) do begin u = mod(i * 7, 1000) + 1; "
                       "t = dateadd(-3 * (%3 - :i) second to timestamp '%4'); "
                       + JournalRowInsert + "(:i, :u, :u, :u + 1000, :u, 10 + mod(:i, 2), 1 + mod(:i, 2), 1, 1, "
                       "  0, 0, :t, iif(mod(:i, 20) = 1, 7, 1), :t); "
                       "i = i + 1; end end")
            .arg(from)
            .arg(to)
            .arg(rows)
            .arg(kEnd.toString("yyyy-MM-dd hh:mm:ss"));
    });
}

// The import as it was: the journal counted once for each event of the
// file, by the statement the optimizer planned itself, then a call of
// pr_write_event for each new line.
TCtrlEventsImport lineByLineImport(dbkit::Database& db, int ctrlId, const QList<TCtrlEventLine>& lines)
{
    dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedWrite);
    dbkit::TransactionGuard guard(tr);
    const QHash<int, int> readers = CtrlReaderIds(db, tr, ctrlId);
    TCtrlTokenIds tokenOf(db, tr);
    dbkit::Query q(db, tr);
    QHash<QString, int> held;
    QStringList keys;
    dbkit::Query qHeld(db, tr);
    qHeld.setSql("select count(*) from event_log where event_date>=:second and event_date<:next_second and "
                 "ctrl_id=:ctrl_id and reader_id=:reader_id and event_code=:event_code and token_id=:token_id");
    for (const TCtrlEventLine& line : lines) {
        const int token = tokenOf(line.tokenCode);
        const int reader = readers.value(line.readerNumber);
        const QString key = QString("%1/%2/%3/%4").arg(reader).arg(token).arg(line.eventTime.toString(Qt::ISODate)).arg(line.eventCode);
        keys << key;
        if (held.contains(key))
            continue;
        qHeld.setParam("second", line.eventTime);
        qHeld.setParam("next_second", line.eventTime.addSecs(1));
        qHeld.setParam("ctrl_id", ctrlId);
        qHeld.setParam("reader_id", reader);
        qHeld.setParam("event_code", line.eventCode);
        qHeld.setParam("token_id", token);
        qHeld.open();
        held.insert(key, qHeld.value(0).toInt());
        qHeld.close();
    }
    TCtrlEventsImport result;
    q.setSql("execute procedure pr_write_event(:event_date, :token_code, :event_code, :ctrl_id, "
             ":reader_code_number)");
    for (int i = 0; i < lines.size(); ++i) {
        int& already = held[keys[i]];
        if (already > 0) {
            --already;
            ++result.present;
            continue;
        }
        q.setParam("event_date", lines[i].eventTime);
        q.setParam("token_code", lines[i].tokenCode);
        q.setParam("event_code", lines[i].eventCode);
        q.setParam("ctrl_id", ctrlId);
        q.setParam("reader_code_number", lines[i].readerNumber);
        q.exec();
        q.close();
        ++result.added;
    }
    guard.commit();
    return result;
}

// The same events written with one call of pr_write_event each, in one
// transaction: what writing them costs alone.
void writeAlone(dbkit::Database& db, int ctrlId, const QList<TCtrlEventLine>& lines)
{
    dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedWrite);
    dbkit::Query q(db, tr);
    q.setSql("execute procedure pr_write_event(:event_date, :token_code, :event_code, :ctrl_id, "
             ":reader_code_number)");
    for (const TCtrlEventLine& line : lines) {
        q.setParam("event_date", line.eventTime);
        q.setParam("token_code", line.tokenCode);
        q.setParam("event_code", line.eventCode);
        q.setParam("ctrl_id", ctrlId);
        q.setParam("reader_code_number", line.readerNumber);
        q.exec();
        q.close();
    }
    tr.commit();
}

struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
};

Cost timed(const std::function<void()>& work)
{
    QElapsedTimer wall;
    const std::clock_t cpu = std::clock();
    wall.start();
    work();
    return {MsSince(wall), double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC};
}

QList<qint64> sizes(const char* arg, const QList<qint64>& otherwise)
{
    if (!arg)
        return otherwise;
    QList<qint64> out;
    for (const QString& s : QString(arg).split(','))
        out << s.toLongLong();
    return out;
}

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "wrong result: %s\n", what);
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QList<qint64> journals = sizes(argc > 1 ? argv[1] : nullptr, {1000000, 10000000});
    const QList<qint64> files = sizes(argc > 2 ? argv[2] : nullptr, {10000, 1000000});
    const qint64 oldCap = argc > 3 ? QByteArray(argv[3]).toLongLong() : 10000;
    dbkit::initClient(QCoreApplication::applicationDirPath());
    QTemporaryDir dir;

    QStringList table{"| journal | lines | again: import | again: line by line | ratio | new: import | new: "
                      "pr_write_event alone | ratio |",
                      "|---|---|---|---|---|---|---|---|"};
    QStringList stops{"| journal | lines | file read and checked | longest wait for a stop: read, parsed, "
                      "resolved, loaded, found, written | stopped halfway through writing: returned in | next "
                      "look at those events |",
                      "|---|---|---|---|---|---|"};
    for (const qint64 rows : journals) {
        QElapsedTimer made;
        made.start();
        const QString path = CachedBenchDatabase(dir.path(), QString("ctrl-import-%1").arg(rows),
                                                 QString("a controller's journal of %1 events").arg(rows),
                                                 [rows](dbkit::Database& db) { fill(db, rows); });
        std::printf("journal of %lld events ready in %.0f s\n", static_cast<long long>(rows), made.elapsed() / 1000.0);
        dbkit::Database db;
        db.setDatabaseName(path);
        db.setUserName("SYSDBA");
        db.connect();
        {
            // The first look at a large file reads it from the disk, which an
            // installation in use has long done.
            dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedRead);
            dbkit::selectValue(db, tr, "select count(*) from event_log where event_date > '2000-01-01'");
        }
        // A sort fills the index pages to the brim, so that the first events
        // written would split a page of every token and person they name,
        // which a journal grown event by event has long done: 20,000 events
        // written first, untimed, age it.
        {
            QList<TCtrlEventLine> aging;
            for (qint64 i = 0; i < 20000; ++i) {
                TCtrlEventLine l = journalEvent(rows, i + 1);
                l.eventTime = kEnd.addDays(-400).addSecs(3 * i + 1);
                aging << l;
            }
            writeAlone(db, 1, aging);
        }
        int run = 0;
        for (const qint64 n : files) {
            // Again: the journal's last n events (all of it when shorter).
            QList<TCtrlEventLine> again;
            for (qint64 i = std::max<qint64>(1, rows - n + 1); i <= rows; ++i)
                again << journalEvent(rows, i);
            TCtrlEventsImport r;
            TCtrlEventsImporter importer;
            const Cost fresh = timed([&] { r = importer.run(db, 1, again); });
            check(r.present == again.size() && r.added == 0, "the import wrote an event the journal held");
            // Where its time goes: an attachment of its own, then the import
            // on this one.
            QStringList split;
            {
                const Cost attach = timed([&] {
                    dbkit::Database own;
                    own.setSettingsFrom(db);
                    own.connect();
                    own.disconnect();
                });
                split << QString("attach and detach: %1 ms").arg(attach.wallMs, 0, 'f', 0);
                QElapsedTimer t;
                t.start();
                int stage = -1;
                double at = 0;
                r = ImportCtrlEvents(db, 1, again, [&](const TCtrlEventsImportStep& step) {
                    if (step.stage != stage) {
                        if (stage >= 0)
                            split << QString("%1: %2 ms").arg(kStageNames[stage]).arg(MsSince(t) - at, 0, 'f', 0);
                        stage = step.stage;
                        at = MsSince(t);
                    }
                    return true;
                });
                split << QString("%1 and commit: %2 ms").arg(kStageNames[stage]).arg(MsSince(t) - at, 0, 'f', 0);
            }
            const QList<TCtrlEventLine> sample = again.mid(0, int(std::min<qint64>(oldCap, again.size())));
            Cost old = timed([&] { r = lineByLineImport(db, 1, sample); });
            check(r.present == sample.size() && r.added == 0, "the line-by-line import wrote an event");
            const double scale = double(again.size()) / sample.size();
            old.wallMs *= scale;
            old.cpuMs *= scale;

            // New: n events after the journal's end, two sets a second apart,
            // the first written alone, the second imported.
            const QDateTime base = kEnd.addDays(50 * run++);
            QList<TCtrlEventLine> alone, imported;
            for (qint64 i = 0; i < n; ++i) {
                TCtrlEventLine l = journalEvent(rows, i + 1);
                l.eventTime = base.addSecs(3 * i + 1);
                alone << l;
                l.eventTime = base.addSecs(3 * i + 2);
                imported << l;
            }
            const Cost write = timed([&] { writeAlone(db, 1, alone); });
            // The new events' file as the window reads it, then their import.
            const QString filePath = dir.filePath("events.orx");
            {
                QFile f(filePath);
                check(f.open(QIODevice::WriteOnly), "the file cannot be written");
                for (const TCtrlEventLine& l : imported)
                    f.write(CtrlEventLineText(l));
            }
            Gaps gaps;
            TCtrlEventFile readBack;
            gaps.start();
            const Cost reading = timed([&] {
                readBack = ReadCtrlEventFile(filePath, [&](const TCtrlEventsImportStep& st) {
                    gaps.step(st);
                    return true;
                });
            });
            check(readBack.ok() && readBack.lines == imported, "the file read back differs");
            readBack = {};
            TCtrlEventsImporter newImporter;
            QObject::connect(&newImporter, &TCtrlEventsImporter::progress,
                             [&](const TCtrlEventsImportStep& st) { gaps.step(st); });
            gaps.start();
            const Cost added = timed([&] { r = newImporter.run(db, 1, imported); });
            check(r.added == imported.size() && r.present == 0, "the import skipped a new event");

            // A third set of new events, stopped when half of it is written.
            QList<TCtrlEventLine> halted;
            for (qint64 i = 0; i < n; ++i) {
                TCtrlEventLine l = journalEvent(rows, i + 1);
                l.eventTime = base.addSecs(3 * i);
                halted << l;
            }
            const QString heldSql = QString("select count(*) from event_log where ctrl_id=1 and event_date>='%1'")
                                        .arg(base.toString("yyyy-MM-dd hh:mm:ss"));
            const auto held = [&] {
                dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedRead);
                return dbkit::selectValue(db, tr, heldSql).toLongLong();
            };
            const qint64 heldBefore = held();
            QElapsedTimer sinceStop;
            const TCtrlEventsImport h = ImportCtrlEvents(db, 1, halted, [&](const TCtrlEventsImportStep& st) {
                if (st.stage != TCtrlEventsImportStep::Writing || st.done * 2 < st.total)
                    return true;
                sinceStop.start();
                return false;
            });
            const double returned = MsSince(sinceStop);
            check(h.stopped, "the import was not stopped");
            QElapsedTimer look;
            look.start();
            check(held() == heldBefore, "a stopped import left events behind");
            const double looked = MsSince(look);
            QStringList waits;
            for (double g : gaps.longest)
                waits << QString::number(g, 'f', 0);
            std::printf("journal %lld, %lld lines: file read and checked in %.0f ms; longest wait for a stop (ms): "
                        "%s; stopped halfway through writing: returned in %.0f ms, next look at those events %.0f "
                        "ms\n",
                        static_cast<long long>(rows), static_cast<long long>(n), reading.wallMs,
                        qPrintable(waits.join(", ")), returned, looked);
            stops << QString("| %1 | %2 | %3 ms | %4 ms | %5 ms | %6 ms |")
                         .arg(rows)
                         .arg(n)
                         .arg(reading.wallMs, 0, 'f', 0)
                         .arg(waits.join(", "))
                         .arg(returned, 0, 'f', 0)
                         .arg(looked, 0, 'f', 0);

            std::printf("journal %lld, %lld lines: again: import %.0f ms (cpu %.0f), line by line %.0f ms "
                        "(cpu %.0f, %s): %.1fx faster; new: import %.0f ms (cpu %.0f) = %.1f us a line, "
                        "pr_write_event alone %.0f ms (cpu %.0f) = %.1f us a line: ratio %.2f (cpu %.2f); again "
                        "split: %s\n",
                        static_cast<long long>(rows), static_cast<long long>(n), fresh.wallMs, fresh.cpuMs,
                        old.wallMs, old.cpuMs,
                        sample.size() < again.size() ? qPrintable(QString("from %1 lines").arg(sample.size()))
                                                     : "measured",
                        old.wallMs / fresh.wallMs, added.wallMs, added.cpuMs, added.wallMs * 1000 / n, write.wallMs,
                        write.cpuMs, write.wallMs * 1000 / n, added.wallMs / write.wallMs, added.cpuMs / write.cpuMs,
                        qPrintable(split.join(", ")));
            table << QString("| %1 | %2 | %3 ms | %4 ms%5 | %6x | %7 ms (%8 us/line) | %9 ms (%10 us/line) | %11 |")
                         .arg(rows)
                         .arg(again.size())
                         .arg(fresh.wallMs, 0, 'f', 0)
                         .arg(old.wallMs, 0, 'f', 0)
                         .arg(sample.size() < again.size() ? QString(" (from %1)").arg(sample.size()) : QString())
                         .arg(old.wallMs / fresh.wallMs, 0, 'f', 1)
                         .arg(added.wallMs, 0, 'f', 0)
                         .arg(added.wallMs * 1000 / n, 0, 'f', 1)
                         .arg(write.wallMs, 0, 'f', 0)
                         .arg(write.wallMs * 1000 / n, 0, 'f', 1)
                         .arg(added.wallMs / write.wallMs, 0, 'f', 2);
        }
        db.disconnect();
        QFile::remove(path);
    }
    std::printf("\n%s\n\n%s\n", qPrintable(table.join('\n')), qPrintable(stops.join('\n')));
    std::printf("goals: again 10,000 lines under 2 s at every journal size; new at most 1.2x pr_write_event alone; "
                "a stop within 2 s at every stage\n");
    return 0;
}
