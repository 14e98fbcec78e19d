#include "session.h"

int CurOperId = 0;
int CurProfId = 0;
QString CurLevelDep;
QString CurLevelReader;
qint64 CurSessionId = 0;
QString WorkstationName;
