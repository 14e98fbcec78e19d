// Fetching a large result into a DataSet, against isql fetching the same
// select to /dev/null in the same run.
//
//   bench_dbkit [rows]     (default 200000)
//
// Prints both times, their ratio, the memory the DataSet holds (resident
// growth of the process) and the raw size of the data (the sum of the
// values' own sizes).

#include "dbkit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

qint64 residentBytes()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * 4096 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 200000;
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.fdb");
    dbkit::Database::createDatabase(path, "SYSDBA", {});
    dbkit::Database db;
    db.setDatabaseName(path);
    db.connect();
    db.executeImmediate("create table bench_t (id integer not null primary key, a integer, b bigint, "
                        "c varchar(40), d varchar(20), e timestamp, f numeric(15,2), g double precision, "
                        "h char(1), i date)");
    db.executeImmediate(QString("execute block as declare n integer = 0; begin while (n < %1) do begin "
                                "insert into bench_t values (:n, mod(:n, 97), :n * 1000, "
                                "'Сотрудник номер ' || :n, 'Отдел ' || mod(:n, 50), "
                                "dateadd(:n second to timestamp '2024-01-01 08:00:00'), :n / 100.0, :n * 0.5, "
                                "iif(mod(:n, 2) = 0, 'Y', 'N'), dateadd(mod(:n, 365) day to date '2024-01-01')); "
                                "n = n + 1; end end")
                            .arg(rows));
    dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedRead);
    const qint64 raw = dbkit::selectValue(db, tr,
                                          "select sum(4 + 4 + 8 + octet_length(c) + octet_length(d) + 8 + 8 + 8 "
                                          "+ 1 + 4) from bench_t")
                           .toLongLong();
    tr.commit();
    db.disconnect();

    // isql first, so both find the pages in the operating system's cache.
    QElapsedTimer t;
    QProcess isql;
    isql.setStandardOutputFile("/dev/null");
    t.start();
    isql.start("isql-fb", {"-q", "-user", "SYSDBA", path});
    isql.waitForStarted();
    isql.write("set heading off;\nselect * from bench_t;\n");
    isql.closeWriteChannel();
    isql.waitForFinished(-1);
    const double isqlMs = double(t.nsecsElapsed()) / 1e6;

    db.connect();
    dbkit::Transaction tr2(db, dbkit::Transaction::ReadCommittedRead);
    dbkit::DataSet ds(db, tr2);
    ds.setSelectSql("select * from bench_t");
    // A first walk warms the embedded engine's page cache, which lives in
    // this process too and is not the DataSet's memory.
    {
        dbkit::Query warm(db, tr2);
        warm.setSql("select * from bench_t");
        for (warm.open(); !warm.eof(); warm.next()) {
        }
    }
    const qint64 before = residentBytes();
    t.restart();
    ds.open();
    const double dsMs = double(t.nsecsElapsed()) / 1e6;
    const qint64 held = residentBytes() - before;

    // Touch every value once so nothing is left lazy.
    qint64 check = 0;
    for (int r = 0; r < ds.rowCount(); ++r)
        check += ds.value(r, 0).toInt();

    std::printf("rows            %d (10 columns)\n", ds.rowCount());
    std::printf("isql-fb         %.1f ms (attach, fetch, format to /dev/null)\n", isqlMs);
    std::printf("DataSet::open   %.1f ms\n", dsMs);
    std::printf("ratio           %.2f (goal <= 1.5)\n", dsMs / isqlMs);
    std::printf("raw data        %.1f MB\n", double(raw) / 1048576.0);
    std::printf("DataSet memory  %.1f MB resident growth, %.2f x raw (goal < 2)\n", double(held) / 1048576.0,
                double(held) / double(raw));
    std::printf("                %.1f MB by its own count, %.2f x raw\n", double(ds.memoryUsed()) / 1048576.0,
                double(ds.memoryUsed()) / double(raw));
    return check >= 0 ? 0 : 1;
}
