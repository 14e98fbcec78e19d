/*
 * Runs workstation benchmarks without a login: the session's globals are set by hand to what a
 * logged-in operator would have. RunWorkstationBenchmarks connects before fill(), so fill() can
 * already use DM, and leaves the benchmarks until the data is in.
 */
#include "BenchWorkstation.h"

#include "BenchDb.h"
#include "BenchServer.h"

#include "fmDM.h"
#include "session.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

void ConnectBenchWorkstation(TDM& dm, const QString& path)
{
    DM = &dm;
    AttachBenchDatabase(dm.IBDB, path);
    dm.IBDB.connect();
    CurOperId = 1;
    CurProfId = 1;
    CurSessionId = 1;
    CurLevelDep = "A";
    CurLevelReader = "A";
    WorkstationName = "bench: OM";
}

int RunWorkstationBenchmarks(int argc, char** argv, const std::function<void()>& fill)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.fdb");
    // Before this process loads the engine, which the tool uses too.
    MakeBenchDatabase(path);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    TDM dm;
    ConnectBenchWorkstation(dm, path);
    fill();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    dm.IBDB.disconnect();
    // DM points at the local dm, so it is cleared before dm is destroyed on return.
    DM = nullptr;
    return 0;
}
