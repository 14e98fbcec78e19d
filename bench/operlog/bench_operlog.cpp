// The operator log's write rate: AddOperLog N times on a fresh database made
// by orvex-db (beside this program), each row in a transaction of its own.
//
//   bench_operlog [rows] [sync|async]
//
// rows defaults to 10000 (the goal is 2000 rows a second). The database keeps
// Firebird's forced writes unless "async" is given: with them every commit
// waits for the disk, and that flush, not the statement, is what a row costs.

#include "BenchWorkstation.h"
#include "BenchDb.h"
#include "fmDM.h"
#include "operlog.h"
#include "session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    QTemporaryDir dir;
    const QString path = dir.filePath("operlog.fdb");
    MakeBenchDatabase(path);

    if (argc > 2)
        QProcess::execute("gfix", {"-write", argv[2], "-user", "SYSDBA", path});

    TDM dm;
    ConnectBenchWorkstation(dm, path);

    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rows; ++i)
        AddOperLog(olAction, QStringLiteral("Открытие формы просмотра сотрудников %1").arg(i), WorkstationName);
    const double secs = t.nsecsElapsed() / 1e9;

    dbkit::Transaction tr(dm.IBDB, dbkit::Transaction::ReadCommittedRead);
    const int written = dbkit::selectValue(dm.IBDB, tr, "select count(*) from oper_log").toInt();
    tr.commit();
    std::printf("AddOperLog: %d rows (%d written) in %.3f s, %.0f rows/s (goal 2000)\n", rows, written, secs,
                rows / secs);
    dm.IBDB.disconnect();
    DM = nullptr;
    return written == rows ? 0 : 1;
}
