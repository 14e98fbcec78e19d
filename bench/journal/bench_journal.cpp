// The live event journal "События" over a large journal: 64 controllers with
// two channels, 1,000 people with a token each, and `rows` events three
// seconds apart (10,000,000 rows: 347 days) made on the server. Measured,
// each to the screen (the grid painted), median of the runs:
//
//   last     "Последние" 1,000 events                  (goal < 50 ms)
//   day      one day by the controller's time           (goal < 200 ms)
//   person   one employee over a month                  (goal < 200 ms)
//   end      periods of 100,000, 1,000,000 and 3,000,000 events (the last
//            past the list's limit) opened and jumped to their end as
//            Ctrl+End does (goal < 1 s for 1,000,000), then 40 pages up
//            and a drag to the middle; beside them in the same run the
//            count alone, the same select read through in order as the
//            list did before it was paged, and isql-fb reading the rows
//   live     a stream of passes a second (500 by default) written by
//            another connection or process: from each commit to its row
//            in the open "Последние" list (goal p99 < 100 ms at 500), and
//            the UI thread's time taken by the deliveries and their paint
// and the resident memory of the process after each (goal < 300 MB).
//
//   bench_journal [rows] [runs] [live-events] [thread|process] [rates] [batch]
//                             defaults: 10000000 5 2500 thread 500 0
// rates: passes a second, comma-separated, each streamed in turn; batch:
// passes a commit (0: every pass due at each commit).
//
// With neither --embedded nor --server it runs once through the embedded
// engine and once over a Firebird server of its own on this machine (TCP,
// as a site runs it, two other idle workstations connected), the same goals.
//
// The database is made once and kept in the cache folder (ORVEX_BENCH_CACHE,
// else the user's cache folder), keyed by the scripts of db/ and the size.

#include "BenchDb.h"
#include "BenchServer.h"
#include "BenchWorkstation.h"

#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "TimeEdit.h"
#include "Query.h"
#include "Sql.h"
#include "Transaction.h"
#include "dbkit.h"
#include "eventdispatch.h"
#include "events.h"
#include "fmDM.h"
#include "registry.h"
#include "session.h"
#include "sounds.h"
#include "alarm.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace {

// The journal's last event; the rows lie before it, three seconds apart.
const QDateTime kEnd(QDate(2026, 1, 1), QTime(0, 0));

qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The installation, then the journal written with its triggers off and its
// indexes inactive (built afterwards in one sort each): row by row the ten
// indexes of event_log would take hours at 10,000,000 rows. Every twentieth
// event a refusal, every fiftieth a controller's own event without a reader.
void fill(dbkit::Database& db, qint64 rows)
{
    FillBenchInstallation(db);
    const QString end = kEnd.toString("yyyy-MM-dd hh:mm:ss");
    FillJournalInBulk(db, rows, [&](qint64 from, qint64 to) {
        return QString("execute block as declare i bigint = %1; declare u integer; declare r integer; "
                       "declare c integer; declare k integer; declare t timestamp; begin while (i <= %2) do begin "
                       "u = mod(i * 7, 1000) + 1; r = mod(i, 128); c = r / 2 + 1; k = mod(i, 50); "
                       "t = dateadd(-3 * (%3 - :i) second to timestamp '%4'); "
                       "if (k = 0) then "
                       + JournalRowInsert + "(:i, 0, 0, 0, 0, 0, 0, :c, :c, 0, 0, :t, 30, :t); "
                       "else "
                       + JournalRowInsert + "(:i, :u, :u, :u + 1000, :u, :c * 10 + mod(:r, 2), :r + 1, :c, :c, 0, "
                       "    0, :t, iif(mod(:i, 20) = 1, 7, 1), :t); "
                       "i = i + 1; end end")
            .arg(from)
            .arg(to)
            .arg(rows)
            .arg(end);
    });
    // A sort fills the index pages to the brim, so that every new event
    // would split a page of its person, token, channel and controller, which
    // a journal grown event by event has long done: 20,000 events through
    // the triggers age it first.
    db.executeImmediate(QString("execute block as declare i integer = 0; begin while (i < 20000) do begin "
                                "insert into event_log (user_id, token_id, reader_id, event_date, event_code) "
                                "values (mod(:i * 7, 1000) + 1, mod(:i * 7, 1000) + 1001, "
                                "(mod(:i, 64) + 1) * 10 + mod(:i / 64, 2), "
                                "dateadd(:i * 3 second to timestamp '%1'), 1); i = i + 1; end end")
                            .arg(end));
}

// Writes `perSecond` passes a second, each as soon as it is due, and prints
// "log_id commit-time" after each commit. A commit that falls behind the
// stream takes every pass due by then, as a hardware server under load does.
void writePasses(const QString& path, int events, int perSecond, int batch,
                 const std::function<void(const std::vector<qint64>& ids, qint64 at)>& committed)
{
    dbkit::Database db;
    AttachBenchDatabase(db, path);
    db.connect();
    dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedWrite);
    dbkit::Query insert(db, tr);
    insert.setSql("insert into event_log (user_id, token_id, reader_id, event_date, event_code) "
                  "values (:user, :token, :reader, current_timestamp, 1) returning log_id");
    const qint64 start = nowUs();
    int written = 0;
    std::vector<qint64> ids;
    while (written < events) {
        const qint64 due = start + qint64(written + 1) * 1000000 / perSecond;
        while (nowUs() < due)
            QThread::usleep(100);
        ids.clear();
        // A batch: that many passes a commit, each written when it is due,
        // as a line's poll that gathers several controllers' passes.
        while (written < events && (batch > 0 ? int(ids.size()) < batch
                                              : start + qint64(written + 1) * 1000000 / perSecond <= nowUs())) {
            if (batch > 0)
                while (nowUs() < start + qint64(written + 1) * 1000000 / perSecond)
                    QThread::usleep(100);
            ++written;
            insert.setParam("user", 1 + written % 1000);
            insert.setParam("token", 1001 + written % 1000);
            insert.setParam("reader", 10 * (1 + written % 64));
            insert.exec();
            ids.push_back(insert.value(0).toLongLong());
            insert.close();
        }
        tr.commit();
        committed(ids, nowUs());
    }
    db.disconnect();
}

int runWriter(const QString& path, int events, int perSecond, int batch)
{
    writePasses(path, events, perSecond, batch, [](const std::vector<qint64>& ids, qint64 at) {
        for (qint64 id : ids)
            std::printf("%lld %lld\n", static_cast<long long>(id), static_cast<long long>(at));
        std::fflush(stdout);
    });
    return 0;
}

double mb(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

void paint(TfmEvents& f)
{
    f.RzDBGrid1->viewport()->repaint();
    QCoreApplication::processEvents();
}

void setPeriod(TfmEvents& f, const QDateTime& from, const QDateTime& to)
{
    if (f.chbLimit->isChecked())
        f.chbLimit->click();
    f.bDate->setDate(from.date());
    f.bTime->setTime(from.time());
    f.eDate->setDate(to.date());
    f.eTime->setTime(to.time());
}

void tickPerson(TfmEvents& f, int userId, bool on)
{
    for (QTreeWidgetItem* n : f.tvUsers->nodes(2))
        if (TCheckTree::nodeId(n) == userId)
            n->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

int rowsRead(const dbkit::DataSet& ds)
{
    int n = 0;
    for (int r = 0; r < ds.rowCount(); ++r)
        n += ds.isRowRead(r) ? 1 : 0;
    return n;
}

// isql-fb reads the period's rows in the journal's order and writes them
// to /dev/null; returns the wall time and, in `server`, its own elapsed
// time of the statement.
double isqlRead(const QString& path, const QDateTime& from, const QDateTime& to, double* server)
{
    QTemporaryFile script;
    script.open();
    script.write(QString("set stats on;\noutput /dev/null;\nselect e.log_id, e.user_id, e.token_id, e.reader_id, e.ctrl_id, "
                         "e.dev_id, e.event_date, e.event_code, e.date_record from event_log e where "
                         "e.event_date >= %1 and e.event_date <= %2 order by e.event_date desc, e.log_id desc;\noutput;\n")
                     .arg(Sql::dateTime(from), Sql::dateTime(to))
                     .toUtf8());
    script.close();
    QProcess isql;
    QElapsedTimer t;
    t.start();
    QStringList args{"-user", "SYSDBA", "-i", script.fileName(), BenchDatabaseName(path)};
    if (BenchOverServer())
        args << "-password" << BenchPassword();
    isql.start("isql-fb", args);
    isql.waitForFinished(-1);
    const double ms = MsSince(t);
    // The rows go to /dev/null, the statistics still to the output.
    const QString err = QString::fromLocal8Bit(isql.readAllStandardOutput());
    const qsizetype at = err.indexOf("Elapsed time=");
    *server = at >= 0 ? err.mid(at + 13).trimmed().section(' ', 0, 0).toDouble() * 1000.0 : 0;
    return ms;
}

struct Result {
    const char* what;
    double ms;
    int rows;
    double goalMs;
    double rssMb;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && QByteArray(argv[1]) == "--writer") {
        QCoreApplication app(argc, argv);
        dbkit::initClient(QCoreApplication::applicationDirPath());
        return runWriter(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), atoi(argv[4]), argc > 5 ? atoi(argv[5]) : 0);
    }
    if (const int both = RunBenchBothWays(argc, argv); both >= 0)
        return both;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 10000000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const int liveEvents = argc > 3 ? atoi(argv[3]) : 2500;
    const QString writerMode = argc > 4 ? QString(argv[4]) : QString("thread");
    // Passes a second of the live stream, each rate in turn, and passes a
    // commit (0: every pass due when the writer commits).
    QList<int> rates;
    for (const QString& r : QString(argc > 5 ? argv[5] : "500").split(','))
        rates << r.toInt();
    const int batch = argc > 6 ? atoi(argv[6]) : 0;

    QTemporaryDir dir;
    QElapsedTimer made;
    made.start();
    const QString path = CachedBenchDatabase(dir.path(), QString("journal-window-aged-%1").arg(rows),
                                             QString("a journal of %1 events").arg(rows),
                                             [rows](dbkit::Database& db) { fill(db, rows); });
    std::printf("database ready in %.1f s (%lld rows)\n", made.elapsed() / 1000.0, static_cast<long long>(rows));
    BenchServer server;
    server.connectIdleWorkstations(path, 2);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    TDM dm;
    ConnectBenchWorkstation(dm, path);
    LiveEventsOn = true;
    SoundOn = false;
    NeedAlarm = false;
    const qint64 rssStart = ResidentBytes();

    RegisterEventsWindow();
    auto* form = new TfmEvents;
    fmEvents = form;
    form->show();
    QCoreApplication::processEvents();

    std::vector<Result> results;
    std::vector<double> opened; // of the last measure: the list read, before what follows
    const auto measure = [&](const char* what, double goal, const std::function<void()>& set,
                             const std::function<void()>& after = {}) {
        std::vector<double> ms;
        opened.clear();
        for (int r = 0; r < runs; ++r) {
            set();
            QElapsedTimer t;
            t.start();
            form->bbRefreshClick();
            opened.push_back(MsSince(t));
            if (after)
                after();
            paint(*form);
            ms.push_back(MsSince(t));
        }
        results.push_back({what, Median(ms), form->quEvents->rowCount(), goal, mb(ResidentBytes())});
        std::printf("%-44s %9.1f ms (%.1f-%.1f)  %8d rows listed, %7d read  (goal < %.0f ms)  resident %.0f MB\n",
                    what, Median(ms), *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
                    form->quEvents->rowCount(), rowsRead(*form->quEvents), goal, mb(ResidentBytes()));
        std::fflush(stdout);
    };

    const QDateTime day = kEnd.addDays(-10);
    measure("\"Последние\" 1000", 50, [&] {
        if (!form->chbLimit->isChecked())
            form->chbLimit->click();
        form->edWork->setText("1000");
    });
    measure("one day", 200, [&] { setPeriod(*form, day, day.addSecs(86399)); });
    measure("one employee, a month", 200, [&] {
        setPeriod(*form, day.addMonths(-1), day.addSecs(86399));
        tickPerson(*form, 500, true);
    });
    tickPerson(*form, 500, false);
    // Periods of `size` events up to the journal's end, each opened and
    // jumped to its end as Ctrl+End does, then paged up from there, and
    // dragged to its middle; beside them, in the same run, what reading
    // every row in order costs: the same select read through to its end
    // by the dataset (the list before it was paged), its count alone, and
    // isql-fb reading it to /dev/null.
    const auto statsOf = [&] {
        return QString("%1 statements, %2 rows passed over")
            .arg(form->quEvents->pagedReads())
            .arg(form->quEvents->pagedSkipped());
    };
    for (const qint64 size : {qint64(100000), qint64(1000000), qint64(3000000)}) {
        if (size > rows)
            continue;
        // Exactly `size` events: the journal's last second also holds the
        // first of the events that aged it.
        const QDateTime from = kEnd.addSecs(-3 * size), to = kEnd.addSecs(-1);
        QString note;
        measure(qPrintable(QString("%1 events, opened and jumped to the end").arg(size)), 1000,
                [&] { setPeriod(*form, from, to); },
                [&] {
                    QTest::keyClick(form->RzDBGrid1, Qt::Key_End, Qt::ControlModifier);
                    note = statsOf();
                });
        std::printf("    opened in %.1f ms of it; %s; the last row listed: %lld\n", Median(opened), qPrintable(note),
                    form->quEvents->value(form->quEvents->rowCount() - 1, "log_id").toLongLong());
        std::vector<double> up;
        QElapsedTimer t;
        for (int page = 0; page < 40; ++page) {
            t.start();
            QTest::keyClick(form->RzDBGrid1, Qt::Key_PageUp);
            paint(*form);
            up.push_back(MsSince(t));
        }
        std::printf("    then 40 pages up: median %.2f ms a page (max %.1f); %s\n", Median(up),
                    *std::max_element(up.begin(), up.end()), qPrintable(statsOf()));
        std::vector<double> mid;
        for (int r = 0; r < runs; ++r) {
            form->bbRefreshClick();
            paint(*form);
            t.start();
            QScrollBar* bar = form->RzDBGrid1->verticalScrollBar();
            bar->setValue(bar->maximum() / 2);
            paint(*form);
            mid.push_back(MsSince(t));
        }
        std::printf("    dragged to the middle after opening: median %.1f ms (%.1f-%.1f); %s\n", Median(mid),
                    *std::min_element(mid.begin(), mid.end()), *std::max_element(mid.begin(), mid.end()),
                    qPrintable(statsOf()));

        TEventsFilter f;
        f.last = false;
        f.begin = from;
        f.end = to;
        TEventsQuery q = EventsQuery(f);
        q.params.set("paged_cap", 1000001);
        std::vector<double> count, sequential, isql, isqlServer;
        for (int r = 0; r < runs; ++r) {
            t.start();
            dbkit::selectValue(dm.IBDB, dm.trRead, q.count, q.params);
            count.push_back(MsSince(t));
            dbkit::DataSet whole(dm.IBDB, dm.trRead);
            whole.setSelectSql(q.sql);
            whole.params() = q.params;
            whole.setFetchBlock(256);
            whole.setFetchLimit(1000000);
            t.start();
            whole.open();
            whole.fetchAll();
            sequential.push_back(MsSince(t));
            whole.close();
            double server = 0;
            isql.push_back(isqlRead(path, from, to, &server));
            isqlServer.push_back(server);
        }
        std::printf("    side by side: count alone %.1f ms (%.1f-%.1f); the old read of every row in order "
                    "(to the limit) %.1f ms (%.1f-%.1f); isql-fb reading them %.1f ms (%.1f-%.1f), its own "
                    "elapsed %.1f ms\n",
                    Median(count), *std::min_element(count.begin(), count.end()),
                    *std::max_element(count.begin(), count.end()), Median(sequential),
                    *std::min_element(sequential.begin(), sequential.end()),
                    *std::max_element(sequential.begin(), sequential.end()), Median(isql),
                    *std::min_element(isql.begin(), isql.end()), *std::max_element(isql.begin(), isql.end()),
                    Median(isqlServer));
        std::fflush(stdout);
    }
    form->quEvents->close();
    std::printf("resident after closing the list: %.0f MB\n", mb(ResidentBytes()));

    // The live list: "Последние" 1,000 following a stream of passes.
    if (!form->chbLimit->isChecked())
        form->chbLimit->click();
    form->edWork->setText("1000");
    form->bbRefreshClick();
    std::map<qint64, qint64> shownAt, committedAt;
    std::mutex lock;
    qint64 paintNs = 0;
    QObject::connect(form->quEvents, &dbkit::DataSet::rowsFetched, [&](int first, int last) {
        // Painted at once, without running the event loop inside the
        // dispatch's refresh (an event taken in there would wait for the
        // next one).
        QElapsedTimer painting;
        painting.start();
        form->RzDBGrid1->viewport()->repaint();
        paintNs += painting.nsecsElapsed();
        const qint64 t = nowUs();
        for (int r = first; r <= last; ++r)
            shownAt.emplace(form->quEvents->value(r, "log_id").toLongLong(), t);
    });
    dbkit::EventAlerter alerter(dm.IBDB);
    TEventDispatch dispatch({}, AlarmPopups());
    // The UI thread's share taken by the journal: the dispatch of each
    // delivered event, its refresh and the painting of the rows it took in.
    qint64 busyNs = 0;
    int alerts = 0;
    QObject::connect(&alerter, &dbkit::EventAlerter::eventAlert, &dispatch, [&](const QString& name, int) {
        QElapsedTimer busy;
        busy.start();
        dispatch.Dispatch(name);
        busyNs += busy.nsecsElapsed();
        ++alerts;
    });
    alerter.setEvents({"event_pass", "event_no_pass", "event_alarm"});
    alerter.registerEvents();
    for (const int perSecond : rates) {
        shownAt.clear();
        committedAt.clear();
        busyNs = 0;
        paintNs = 0;
        alerts = 0;
        const int startReads = form->liveReads, startRows = form->liveRows;
        // The writer: another process on the same file (as a hardware server on
        // this machine), or another connection of this process, whose pages the
        // embedded engine shares without going through the disk.
        QProcess writer;
        std::thread inProcess;
        std::vector<std::pair<qint64, qint64>> committedNow;
        std::atomic<bool> done{false};
        if (writerMode == "process") {
            QObject::connect(&writer, &QProcess::readyReadStandardOutput, [&] {
                while (writer.canReadLine()) {
                    const QList<QByteArray> f = writer.readLine().trimmed().split(' ');
                    if (f.size() == 2)
                        committedAt[f[0].toLongLong()] = f[1].toLongLong();
                }
            });
            writer.start(QCoreApplication::applicationDirPath() + "/bench_journal",
                         {"--writer", path, QString::number(liveEvents), QString::number(perSecond),
                          QString::number(batch)});
        } else {
            inProcess = std::thread([&] {
                writePasses(path, liveEvents, perSecond, batch, [&](const std::vector<qint64>& ids, qint64 at) {
                    std::lock_guard<std::mutex> g(lock);
                    for (qint64 id : ids)
                        committedNow.emplace_back(id, at);
                });
                done = true;
            });
        }
        const auto writing = [&] { return writerMode == "process" ? writer.state() != QProcess::NotRunning : !done; };
        QElapsedTimer wall;
        wall.start();
        while ((writing() || int(shownAt.size()) < liveEvents) &&
               wall.elapsed() < qint64(liveEvents) * 1000 / perSecond + 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::lock_guard<std::mutex> g(lock);
            for (const auto& [id, at] : committedNow)
                committedAt[id] = at;
            committedNow.clear();
        }
        const double seconds = wall.elapsed() / 1000.0;
        if (inProcess.joinable())
            inProcess.join();
        writer.waitForFinished(1000);
        for (const auto& [id, at] : committedNow)
            committedAt[id] = at;
        std::vector<double> latency;
        for (const auto& [id, committed] : committedAt) {
            const auto shown = shownAt.find(id);
            if (shown != shownAt.end())
                latency.push_back(double(std::max<qint64>(0, shown->second - committed)) / 1000.0);
        }
        std::set<qint64> commits;
        for (const auto& [id, at] : committedAt)
            commits.insert(at);
        const qint64 first = committedAt.empty() ? 0 : committedAt.begin()->second;
        const qint64 last = committedAt.empty() ? 0 : committedAt.rbegin()->second;
        std::printf("live at %d a second (writer: %s, %s): %zu of %d passes on screen (written at %.0f a second in %zu "
                    "commits, %.1f passes a commit, over %.1f s), %d refreshes reading %d rows, %d rows held; "
                    "commit -> on screen p50 %.1f ms, p99 %.1f ms, max %.1f ms (goal p99 < 100 ms); UI thread busy "
                    "with the journal %.1f%% (%d deliveries, %.2f ms each, %.2f of it painting); resident %.0f MB\n",
                    perSecond, qPrintable(writerMode), batch > 0 ? qPrintable(QString("%1 passes a commit").arg(batch))
                                                                 : "every pass due at each commit",
                    latency.size(), liveEvents,
                    last > first ? double(committedAt.size() - 1) * 1e6 / double(last - first) : 0.0, commits.size(),
                    commits.empty() ? 0.0 : double(committedAt.size()) / double(commits.size()), seconds,
                    form->liveReads - startReads, form->liveRows - startRows, form->quEvents->rowCount(),
                    Percentile(latency, 0.5), Percentile(latency, 0.99), Percentile(latency, 1.0),
                    100.0 * double(busyNs) / 1e6 / (seconds * 1000.0), alerts,
                    alerts ? double(busyNs) / 1e6 / alerts : 0.0, alerts ? double(paintNs) / 1e6 / alerts : 0.0,
                    mb(ResidentBytes()));
        std::fflush(stdout);
    }
    std::printf("resident at the start %.0f MB\n", mb(rssStart));
    alerter.unregisterEvents();
    delete form;
    ClearRegistry();
    dm.IBDB.disconnect();
    DM = nullptr;
    return 0;
}
