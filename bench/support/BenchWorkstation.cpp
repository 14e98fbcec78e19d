#include "BenchWorkstation.h"

#include "fmDM.h"
#include "session.h"

void ConnectBenchWorkstation(TDM& dm, const QString& path)
{
    DM = &dm;
    dm.IBDB.setDatabaseName(path);
    dm.IBDB.setUserName("SYSDBA");
    dm.IBDB.connect();
    CurOperId = 1;
    CurProfId = 1;
    CurSessionId = 1;
    CurLevelDep = "A";
    CurLevelReader = "A";
    WorkstationName = "bench: OM";
}
