// The monthly timesheets on a large installation: 1,000 employees on the
// 40-hour week, each with four passes on every day of March 2024 through the
// entry and exit readers of one zone, among 1,000,000 other events (the
// same people's passes of the fourteen months before, and system events of
// March).
//
//   bench_tabel [runs]     (default 3; the median run counts)
//
// Measured for 250, 500 and 1,000 employees (the first ones ticked, or
// none ticked: all), for the basic and the extended timesheet:
//   database  the window's statement over the work set, every row read;
//   screen    the window's "Обновить": work set, statement, rows read, work
//             rows deleted, the grid painted.
// Goals: under 1 s in the database, under 2 s to the screen.
//
// The database takes a while to make: it is kept in the cache folder
// (ORVEX_BENCH_CACHE, else the user's cache folder), keyed by the scripts of
// db/.

#include "BenchDb.h"
#include "BenchWorkstation.h"

#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Query.h"
#include "Transaction.h"
#include "fmDM.h"
#include "session.h"
#include "t12simple.h"
#include "tabel.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPeople = 1000;
constexpr int kOther = 1000000;

void fill(dbkit::Database& db)
{
    // The journal's own triggers find versions and zones for every event; the
    // timesheets need none of it, and the fill is ten times faster without.
    db.executeImmediate("alter trigger event_log_fill inactive");
    db.executeImmediate("alter trigger event_log_new inactive");
    db.executeImmediate("insert into zones (zone_id, zone_name) values (1, 'Здание')");
    db.executeImmediate("insert into zone_readers_ent (zone_id, reader_enter) values (1, 70)");
    db.executeImmediate("insert into zone_readers_exit (zone_id, reader_exit) values (1, 71)");
    db.executeImmediate("insert into departments (dep_id, dep_name) values (10, 'Цех')");
    db.executeImmediate(QString(
        "execute block as declare n integer = 1; declare d integer; declare id bigint = 0; declare t timestamp; "
        "begin "
        "  while (n <= %1) do begin "
        "    insert into users (user_id, user_fam, user_name, user_sname, dep_id) "
        "      values (:n, 'Фамилия' || lpad(:n, 5, '0'), 'Имя', 'Отчество', 10); "
        "    insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
        "      values (:n, :n, 1, '2012-03-26 00:00:00', '2020-01-01 00:00:00'); "
        "    d = 0; "
        "    while (d < 31) do begin "
        "      t = dateadd(:d day to timestamp '2024-03-01 00:00:00'); "
        "      id = id + 1; insert into event_log (log_id, user_id, reader_id, ctrl_id, event_date, event_code) "
        "        values (:id, :n, 70, 7, dateadd(530 + mod(:n, 40) minute to :t), 1); "
        "      id = id + 1; insert into event_log (log_id, user_id, reader_id, ctrl_id, event_date, event_code) "
        "        values (:id, :n, 71, 7, dateadd(720 + mod(:n, 30) minute to :t), 1); "
        "      id = id + 1; insert into event_log (log_id, user_id, reader_id, ctrl_id, event_date, event_code) "
        "        values (:id, :n, 70, 7, dateadd(770 + mod(:n, 30) minute to :t), 1); "
        "      id = id + 1; insert into event_log (log_id, user_id, reader_id, ctrl_id, event_date, event_code) "
        "        values (:id, :n, 71, 7, dateadd(1075 + mod(:n, 50) minute to :t), 1); "
        "      d = d + 1; "
        "    end "
        "    n = n + 1; "
        "  end "
        "  n = 0; "
        "  while (n < %2) do begin "
        "    id = id + 1; "
        "    if (mod(n, 5) = 0) then "
        "      insert into event_log (log_id, user_id, reader_id, ctrl_id, event_date, event_code) "
        "        values (:id, 0, 0, 7, dateadd(mod(:n, 44640) minute to timestamp '2024-03-01 00:00:00'), 23); "
        "    else "
        "      insert into event_log (log_id, user_id, reader_id, ctrl_id, event_date, event_code) "
        "        values (:id, mod(:n, %1) + 1, 70, 7, "
        "                dateadd(mod(:n, 610000) minute to timestamp '2023-01-01 00:00:00'), 1); "
        "    n = n + 1; "
        "  end "
        "end")
                            .arg(kPeople)
                            .arg(kOther));
    db.executeImmediate("alter trigger event_log_fill active");
    db.executeImmediate("alter trigger event_log_new active");
}

// The statement over a work set of the first `people` employees, every row
// read; milliseconds.
double inDatabase(bool extended, int people, int runId, int* rows)
{
    dbkit::Transaction w(DM->IBDB, dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(DM->IBDB, w,
                   QString("insert into urv_user (id, user_id) select %1, user_id from users where user_id between 1 "
                           "and %2")
                       .arg(runId)
                       .arg(people));
    dbkit::execSql(DM->IBDB, w, QString("insert into urv_zone (id, zone_id) values (%1, 1)").arg(runId));
    w.commit();
    QElapsedTimer t;
    t.start();
    dbkit::Transaction tr(DM->IBDB, dbkit::Transaction::ReadCommittedRead);
    dbkit::DataSet ds(DM->IBDB, tr);
    ds.setSelectSql(extended ? TabelSql(runId, 3, 2024) : T12SimpleSql(runId, 3, 2024, true));
    ds.open();
    ds.fetchAll();
    const double ms = MsSince(t);
    *rows = ds.rowCount();
    ds.close();
    tr.commit();
    dbkit::Transaction d(DM->IBDB, dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(DM->IBDB, d, QString("delete from urv_user where id = %1").arg(runId));
    dbkit::execSql(DM->IBDB, d, QString("delete from urv_zone where id = %1").arg(runId));
    d.commit();
    return ms;
}

// The window's run over the first `people` employees (all when that is
// every one), painted; milliseconds.
double toScreen(TTabelForm* f, int people, int* rows)
{
    f->edYear->setText("2024");
    f->cbMonth->setCurrentIndex(2);
    for (QTreeWidgetItem* n : f->tvUsers->nodes(2))
        n->setCheckState(0, people < kPeople && TCheckTree::nodeId(n) <= people ? Qt::Checked : Qt::Unchecked);
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    f->bbRefreshClick();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    f->grab();
    const double ms = MsSince(t);
    *rows = f->quTime->rowCount();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3;
    QTemporaryDir dir;
    const QString path =
        CachedBenchDatabase(dir.path(), QString("tabel1-%1-%2").arg(kPeople).arg(kOther),
                            QString("%1 employees' passes among %2 events").arg(kPeople).arg(kOther), fill);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    TDM dm;
    ConnectBenchWorkstation(dm, path);
    dm.rzView.setFileName(dir.filePath("sview.ini"));
    RestoreGrids = false;

    int runId = 1000;
    std::printf("\ntimesheets for March 2024, %d passes of each employee a day, %d other events; median of %d runs\n",
                4, kOther, runs);
    for (bool extended : {false, true}) {
        const char* name = extended ? "extended (pr_tabel)" : "basic (pr_tabel_simple)";
        int rows = 0;
        // A first run warms the engine's page cache.
        inDatabase(extended, kPeople, ++runId, &rows);
        TTabelForm* f = extended ? static_cast<TTabelForm*>(new TfmTabel) : new TfmT12Simple;
        f->show();
        if (extended)
            static_cast<TfmTabel*>(f)->clbZone->item(0)->setCheckState(Qt::Checked);
        for (int people : {kPeople / 4, kPeople / 2, kPeople}) {
            std::vector<double> db, screen;
            int dbRows = 0, screenRows = 0;
            for (int r = 0; r < runs; ++r) {
                db.push_back(inDatabase(extended, people, ++runId, &dbRows));
                screen.push_back(toScreen(f, people, &screenRows));
            }
            const double d = Median(db), s = Median(screen);
            std::printf("  %-24s %5d employees  database %8.1f ms %s (%d rows)   screen %8.1f ms %s (%d rows)\n",
                        name, people, d, d < 1000 ? "(goal met)" : "(goal MISSED)", dbRows, s,
                        s < 2000 ? "(goal met)" : "(goal MISSED)", screenRows);
        }
        delete f;
        QApplication::processEvents();
    }
    dm.IBDB.disconnect();
    DM = nullptr;
    return 0;
}
