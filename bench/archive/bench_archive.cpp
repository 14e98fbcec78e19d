// Archiving one month of the event journal: `rows` events over ten months
// of thirty days, `month-rows` of them evenly in the first month and the rest
// evenly in the other nine (by default all ten alike: 10,000,000 rows,
// 1,000,000 a month), made on the server, and the first month moved into its
// dated archive table. Measured:
//
//   archive  the whole archiving, step by step, each step committed
//                                                       (goal < 30 s)
//            (before it, and apart, the count of the events to move that
//            the window makes for its progress bar)
//   clean    the cleaning that follows in the background: the journal's
//            archived period read a part at a time (`clean-rows` archived
//            events a part, `pause-ms` between parts), which clears the
//            moved events from the journal's indexes
//   pass     while each of them runs, a pass written as the hardware server
//            writes one (a row of event_log, its triggers posting
//            "event_pass"), from the start of its insert to its row read by
//            the live journal's refresh query after the event arrived, every
//            100 ms                         (goal while moving: p99 < 200 ms)
//            and the same before the archiving starts, for comparison.
//   peer     on a second copy of the same database, the plain way: one
//            insert ... select and one delete in a single transaction, then
//            the same count.
//
//   bench_archive [rows] [step-rows] [peer 1|0] [month-rows] [clean-rows] [pause-ms]
//                               defaults: 10000000 20000 1 rows/10 5000 20
//
// The database is made once and kept in the cache folder (ORVEX_BENCH_CACHE,
// else the user's cache folder), keyed by the scripts of db/ and the size.

#include "BenchDb.h"

#include "Database.h"
#include "EventAlerter.h"
#include "Query.h"
#include "Transaction.h"
#include "delarc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

const QDateTime kStart(QDate(2025, 1, 1), QTime(0, 0));
// Months of thirty days.
constexpr qint64 kMonthMs = 30LL * 86400 * 1000;

// The live journal's "Последние" list as it is read after a pass arrives.
const char* const kRefresh =
    "select first 20 e.log_id, e.user_id, e.token_id, e.reader_id, r.ctrl_id, c.ctrl_name, e.event_date, "
    "e.event_code, u.user_fam||' '||u.user_name||' '||u.user_sname user_name, t.token_code_card, "
    "t.token_code_number, case when(e.dev_id=0) then r.description else d.dev_name end description, "
    "case when(r.reader_type=3) then ev.name_t when(r.reader_type=4) then ev.name_sh else ev.name end event_name, "
    "e.date_record, f.firm_name from event_log e "
    "join users u on e.user_id=u.user_id join tokens t on e.token_id=t.token_id "
    "join firms f on u.firm_id=f.firm_id "
    "join readers r on e.reader_id=r.reader_id join controllers c on e.ctrl_id=c.ctrl_id "
    "join devices d on e.dev_id=d.dev_id join event_codes ev on e.event_code=ev.event_code "
    "where e.log_id is not null "
    "PLAN JOIN ((E ORDER I_EVENT_LOGIDDESC), EV INDEX (PK_EVENT_CODES), C INDEX (PK_CONTROLLERS), "
    "D INDEX (PK_DEVICES), R INDEX (PK_READERS), T INDEX (PK_TOKENS), U INDEX (PK_USERS), F INDEX (PK_FIRMS)) "
    "order by e.log_id desc";

// The installation (FillBenchInstallation with 16 controllers), then the
// journal written with its triggers off and its indexes inactive, built
// afterwards in one sort each.
void fill(dbkit::Database& db, qint64 rows, qint64 monthRows)
{
    FillBenchInstallation(db, 16);
    // Event i of the first month at (i - 1) steps of the first month, the
    // others after it at steps of the other nine.
    const double firstMs = double(kMonthMs) / double(monthRows);
    const double restMs = rows > monthRows ? 9.0 * double(kMonthMs) / double(rows - monthRows) : 0;
    FillJournalInBulk(db, rows, [&](qint64 from, qint64 to) {
        return QString("execute block as declare i bigint = %1; declare u integer; declare r integer; "
                       "declare t timestamp; begin while (i <= %2) do begin "
                       "u = mod(i * 7, 1000) + 1; r = mod(i, 32); "
                       "if (i <= %6) then t = dateadd(cast((:i - 1) * %3 as bigint) millisecond to timestamp '%4'); "
                       "else t = dateadd(cast(%7 + (:i - 1 - %6) * %5 as bigint) millisecond to timestamp '%4'); "
                       + JournalRowInsert + "(:i, :u, :u, :u + 1000, :u, (:r / 2 + 1) * 10 + mod(:r, 2), :r + 1, "
                       "  :r / 2 + 1, :r / 2 + 1, 0, 0, :t, 1, :t); "
                       "i = i + 1; end end")
            .arg(from)
            .arg(to)
            .arg(firstMs, 0, 'f', 6)
            .arg(kStart.toString("yyyy-MM-dd hh:mm:ss"))
            .arg(restMs, 0, 'f', 6)
            .arg(monthRows)
            .arg(kMonthMs);
    });
}

std::unique_ptr<dbkit::Database> attach(const QString& path)
{
    auto db = std::make_unique<dbkit::Database>();
    db->setDatabaseName(path);
    db->setUserName("SYSDBA");
    db->connect();
    return db;
}

// Writes a pass, waits for its "event_pass" and reads the live list: the
// milliseconds from the start of the insert until the pass is read in it.
struct PassProbe {
    dbkit::Database& writer;
    dbkit::Database& reader;
    dbkit::EventAlerter& alerter;
    int arrived = 0;
    int user = 1;

    double pass()
    {
        QElapsedTimer t;
        t.start();
        const int before = arrived;
        qint64 id = 0;
        {
            dbkit::Transaction tr(writer, dbkit::Transaction::ReadCommittedWrite);
            dbkit::Params p;
            p.set("user", user);
            p.set("token", user + 1000);
            id = dbkit::selectValue(writer, tr,
                                    "insert into event_log (user_id, token_id, reader_id, event_date, event_code) "
                                    "values (:user, :token, 10, current_timestamp, 1) returning log_id",
                                    p)
                     .toLongLong();
            tr.commit();
        }
        user = user % 1000 + 1;
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        const auto c = QObject::connect(&alerter, &dbkit::EventAlerter::eventAlert, &loop, [&] { loop.quit(); });
        if (arrived == before) {
            limit.start(10000);
            loop.exec();
        }
        QObject::disconnect(c);
        dbkit::Transaction tr(reader, dbkit::Transaction::ReadCommittedRead);
        const qint64 newest = dbkit::selectValue(reader, tr, kRefresh).toLongLong();
        tr.commit();
        if (newest != id)
            std::printf("  pass %lld not first in the list (%lld)\n", static_cast<long long>(id),
                        static_cast<long long>(newest));
        return MsSince(t);
    }
};

void report(const char* what, std::vector<double> v)
{
    if (v.empty())
        return;
    std::sort(v.begin(), v.end());
    const double p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
    const auto late = std::count_if(v.begin(), v.end(), [](double ms) { return ms >= 200; });
    const auto veryLate = std::count_if(v.begin(), v.end(), [](double ms) { return ms >= 500; });
    std::printf("%-34s n=%zu p50 %.1f ms  p99 %.1f ms  worst %.1f ms  >=200 ms: %lld  >=500 ms: %lld\n", what,
                v.size(), Median(v), p99, v.back(), static_cast<long long>(late), static_cast<long long>(veryLate));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QString(argv[1]).toLongLong() : 10000000;
    const int stepRows = argc > 2 ? QString(argv[2]).toInt() : 20000;
    const bool peer = argc > 3 ? QString(argv[3]).toInt() != 0 : true;
    const qint64 monthRows = argc > 4 ? QString(argv[4]).toLongLong() : rows / 10;
    const int cleanRows = argc > 5 ? QString(argv[5]).toInt() : 5000;
    const int pauseMs = argc > 6 ? QString(argv[6]).toInt() : 20;
    // Ten even months keep the key of the databases made before the first
    // month could be given its own size.
    const QString key = monthRows * 10 == rows ? QString("archive-%1").arg(rows)
                                               : QString("archive-%1-%2").arg(rows).arg(monthRows);
    const QString what = QString("a journal of %1 events, %2 in its first month").arg(rows).arg(monthRows);
    const auto filler = [rows, monthRows](dbkit::Database& db) { fill(db, rows, monthRows); };

    QTemporaryDir dir;
    const QString path = CachedBenchDatabase(dir.path(), key, what, filler);

    auto writer = attach(path);
    auto reader = attach(path);
    dbkit::EventAlerter alerter(*reader);
    alerter.setEvents({"event_pass"});
    PassProbe probe{*writer, *reader, alerter};
    QObject::connect(&alerter, &dbkit::EventAlerter::eventAlert, [&](const QString&, int) { ++probe.arrived; });
    alerter.registerEvents();

    std::vector<double> idle;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(probe.pass());
        QThread::msleep(100);
    }

    const QDate cut = kStart.date().addDays(30);
    // 0 before the archiving, 1 while it runs, 2 while the journal is
    // cleaned, 3 done.
    std::atomic<int> phase{1};
    qint64 moved = 0, toMove = 0;
    std::atomic<int> steps{0};
    // 0 searching and copying (or, after the last step, building the
    // archive's indexes), 1 deleting and committing.
    std::atomic<int> doing{0};
    double toMoveMs = 0, archiveMs = 0, copyMs = 0, deleteMs = 0, cleanMs = 0;
    qint64 cleanParts = 0;
    // The cleaning's parts (and reads writing its pages out) begun so far,
    // and when it and its detach ended, from the start of the archiving.
    std::atomic<int> cleanPart{0};
    std::atomic<double> cleanEndAt{0}, cleanerGoneAt{0};
    QElapsedTimer since;
    since.start();
    std::thread archiver([&] {
        auto db = attach(path);
        QElapsedTimer t, part;
        t.start();
        // The window counts the events to move first, for its progress bar.
        toMove = EventsToArchive(*db, cut);
        toMoveMs = MsSince(t);
        t.restart();
        part.start();
        // Between the callbacks: finding the step's events and copying them,
        // then deleting them and committing.
        moved = ArchiveEvents(*db, cut, stepRows, [&](const TArchiveStep&, bool committed) {
            (committed ? deleteMs : copyMs) += MsSince(part);
            part.restart();
            if (committed)
                ++steps;
            doing = committed ? 0 : 1;
        });
        archiveMs = MsSince(t);
        db->disconnect();
        phase = 2;
        // The window's cleaning, on an attachment of its own.
        auto cleaner = attach(path);
        t.restart();
        bool walked = false;
        cleanParts = CleanArchivedEvents(*cleaner, cut, cleanRows, [&] {
            if (walked && pauseMs > 0)
                QThread::msleep(pauseMs);
            walked = true;
            ++cleanPart;
            return true;
        });
        cleanMs = MsSince(t);
        cleanEndAt = MsSince(since);
        cleaner->disconnect();
        cleanerGoneAt = MsSince(since);
        phase = 3;
    });
    std::vector<double> during, cleaning;
    while (phase != 3) {
        const int now = phase;
        const int step = steps;
        const int what = doing;
        const int part = cleanPart;
        const double at = MsSince(since);
        const double ms = probe.pass();
        (now == 1 ? during : cleaning).push_back(ms);
        // A late pass, with what the archiving was doing when it was written.
        if (ms >= 200) {
            const QString doingText =
                now == 2    ? QString("cleaning, parts %1 to %2 begun").arg(part).arg(cleanPart.load())
                : what == 1 ? QString("deleting and committing step %1").arg(step + 1)
                            : QString("after step %1: searching, copying or building indexes").arg(step);
            std::printf("  late pass written at %.1f s: %.0f ms, %s\n", at / 1000.0, ms, qPrintable(doingText));
        }
        QThread::msleep(100);
    }
    archiver.join();

    std::printf("journal %lld events, archived %lld of %lld (cut-off %s) in %d steps of at most %d\n",
                static_cast<long long>(rows), static_cast<long long>(moved), static_cast<long long>(toMove),
                qPrintable(cut.toString("dd.MM.yyyy")), steps.load(), stepRows);
    std::printf("%-34s %.1f s (find and copy %.1f s, delete and commit %.1f s)\n", "archive", archiveMs / 1000.0,
                copyMs / 1000.0, deleteMs / 1000.0);
    std::printf("%-34s %.1f s\n", "count of the events to move", toMoveMs / 1000.0);
    std::printf("%-34s %.1f s in %lld parts of %d archived events, %d ms apart\n", "cleaning afterwards",
                cleanMs / 1000.0, static_cast<long long>(cleanParts), cleanRows, pauseMs);
    std::printf("%-34s then %lld reads writing its changed pages out; done at %.1f s, detached at %.1f s\n", "",
                static_cast<long long>(cleanPart.load() - cleanParts - 1), cleanEndAt.load() / 1000.0,
                cleanerGoneAt.load() / 1000.0);
    report("pass to the list, idle", idle);
    report("pass to the list, while archiving", during);
    report("pass to the list, while cleaning", cleaning);

    if (peer) {
        // The same work the plain way, on a copy of the same database made
        // in this run, one statement each in a single transaction.
        QTemporaryDir peerDir;
        const QString peerPath = CachedBenchDatabase(peerDir.path(), key, what, filler);
        auto db = attach(peerPath);
        CreateArchiveTable(*db, cut);
        dbkit::Params p;
        p.set("d", QDateTime(cut, QTime(0, 0)));
        const QString columns = "log_id, user_id, user_id_num, token_id, token_id_num, reader_id, reader_id_num, "
                                "ctrl_id, ctrl_id_num, dev_id, dev_id_num, event_date, event_code, date_record";
        QElapsedTimer t;
        t.start();
        dbkit::Transaction tr(*db, dbkit::Transaction::ReadCommittedWrite);
        const qint64 copied =
            dbkit::execSql(*db, tr,
                           "insert into " + ArchiveTableName(cut) + " (" + columns + ") select " + columns +
                               " from event_log where date_record<=:d",
                           p);
        const double copyPeerMs = MsSince(t);
        dbkit::execSql(*db, tr, "delete from event_log where date_record<=:d", p);
        tr.commit();
        const double peerMs = MsSince(t);
        t.restart();
        dbkit::Transaction tc(*db, dbkit::Transaction::ReadCommittedRead);
        dbkit::selectValue(*db, tc, "select count(*) from event_log");
        tc.commit();
        const double peerCountMs = MsSince(t);
        db->disconnect();
        std::printf("%-34s %.1f s (copy %.1f s, delete and commit %.1f s), %lld events\n",
                    "peer: one insert, one delete", peerMs / 1000.0, copyPeerMs / 1000.0,
                    (peerMs - copyPeerMs) / 1000.0, static_cast<long long>(copied));
        std::printf("%-34s %.1f s\n", "peer: count afterwards", peerCountMs / 1000.0);
        std::printf("%-34s archive %.2fx (the operator's wait)\n", "ratio to the peer", archiveMs / peerMs);
        std::printf("%-34s cleaning %.2fx\n", "ratio to the peer's count", cleanMs / peerCountMs);
    }
    alerter.unregisterEvents();
    reader->disconnect();
    writer->disconnect();
    return 0;
}
