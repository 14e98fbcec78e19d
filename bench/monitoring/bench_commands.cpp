// The command journal on a queue of a million rows (64 controllers, two
// operators, a year of commands). Reports, each the median of five runs:
//
//  - "Последние" 20: the journal's statement, which walks the queue from its
//    newest row backwards along the descending key, side by side with the
//    same rows asked with inner joins (which the optimizer may start from a
//    small joined table and then sort the whole queue);
//  - a period over the whole year: the first block the list reads, against
//    reading every row at once (time and memory);
//  - the window's refresh as the operator sees it (wake-up, list, count).
//
//   bench_commands [rows]      default 1000000

#include "BenchDb.h"
#include "BenchWorkstation.h"
#include "DataSet.h"
#include "DateField.h"
#include "commands.h"
#include "dbkit.h"
#include "fmDM.h"
#include "session.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

void fill(dbkit::Database& db, int rows)
{
    db.executeImmediate("execute block as declare i integer = 1; begin "
                        "insert into clients (client_id, client_name, client_ip, build_id) values (1, 'Линия', "
                        "'bench', 0); "
                        "while (i <= 64) do begin "
                        "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) "
                        "values (:i, 1, 0, 'Контроллер ' || :i, 0); i = i + 1; end end");
    db.executeImmediate("insert into opers (oper_id, oper_name, login, pswd, prof_id, pos_id, user_id, deleted) "
                        "values (2, 'Дежурный', 'duty', '', 1, 0, 0, 'N')");
    db.executeImmediate(QString("execute block as declare i integer = 1; declare codes varchar(40) = "
                                "'12 13 23 24 35 52 152215140141'; begin "
                                "while (i <= %1) do begin "
                                "insert into control_commands (command_id, ctrl_id, reader_code_number, m_command, "
                                "command_code, command_data, command_time, response_time, response_time_ms, "
                                "response_data, flag, session_id, oper_id, client_ip, client_id) values (:i, "
                                "1 + mod(:i, 64), mod(:i, 2), 'N', "
                                "cast(trim(substring(:codes from 1 + 3 * mod(:i, 10) for 3)) as integer), '01', "
                                "dateadd(-(%1 - :i) * 30 second to timestamp '2026-12-01 00:00:00'), null, 40, "
                                "iif(mod(:i, 97) = 0, '05', '0'), iif(mod(:i, 97) = 0, 'F', 'X'), 1, "
                                "1 + mod(:i, 2), 'bench', 1); i = i + 1; end end")
                            .arg(rows));
    db.executeImmediate(QString("set generator command_id_gen to %1").arg(rows));
}

double medianOf(int runs, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(MsSince(t));
    }
    return Median(ms);
}

// Opens a select as the list does and returns the rows it holds.
int openList(const QString& sql, const dbkit::Params& params, int block)
{
    dbkit::DataSet ds(DM->IBDB, DM->trRead);
    ds.setFetchBlock(block);
    ds.setSelectSql(sql);
    ds.params() = params;
    ds.open();
    const int n = ds.rowCount();
    ds.close();
    DM->trRead.commit();
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    const QString path = CachedBenchDatabase(dir.path(), QString("commands1-%1").arg(rows),
                                             QString("a queue of %1 commands").arg(rows),
                                             [rows](dbkit::Database& db) { fill(db, rows); });
    TDM dm;
    ConnectBenchWorkstation(dm, path);
    WorkstationName = "bench: OM";

    TCommandFilter last;
    const TJournalSql journal = CommandJournalSql(last);
    QString inner = journal.select;
    inner.replace("left join", "join");
    int n = 0;
    const double lastMs = medianOf(5, [&] { n = openList(journal.select, journal.params, 500); });
    std::printf("Последние 20, journal statement (newest first by the descending key): %.1f ms, %d rows\n", lastMs,
                n);
    const double innerMs = medianOf(5, [&] { n = openList(inner, journal.params, 500); });
    std::printf("Последние 20, the same with inner joins:                            %.1f ms, %d rows\n", innerMs,
                n);
    std::printf("  ratio inner / journal: %.1f\n", lastMs > 0 ? innerMs / lastMs : 0.0);

    TCommandFilter year;
    year.lastOnly = false;
    year.from = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
    year.to = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
    const TJournalSql period = CommandJournalSql(year);
    const qint64 before = ResidentBytes();
    const double blockMs = medianOf(5, [&] { n = openList(period.select, period.params, 500); });
    std::printf("The whole period, first block read:  %.1f ms, %d rows\n", blockMs, n);
    dbkit::DataSet all(DM->IBDB, DM->trRead);
    all.setSelectSql(period.select);
    all.params() = period.params;
    QElapsedTimer t;
    t.start();
    all.open();
    const double allMs = MsSince(t);
    std::printf("The whole period, every row at once: %.1f ms, %d rows, %.0f MB more memory\n", allMs,
                all.rowCount(), (ResidentBytes() - before) / 1048576.0);
    all.close();
    DM->trRead.commit();

    TfmCommands* w = new TfmCommands;
    const double refreshLast = medianOf(5, [&] { w->bbRefreshClick(); });
    std::printf("Window refresh, Последние 20: %.1f ms (%s)\n", refreshLast, qPrintable(w->laCount->text()));
    w->chbLimit->setChecked(false);
    w->bDate->setDate(year.from.date());
    w->eDate->setDate(year.to.date());
    const double refreshYear = medianOf(5, [&] { w->bbRefreshClick(); });
    std::printf("Window refresh, the whole period: %.1f ms (%s)\n", refreshYear, qPrintable(w->laCount->text()));
    delete w;
    return 0;
}
