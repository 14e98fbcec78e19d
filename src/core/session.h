#pragma once

#include <QString>

// The operator session: set once at login, read everywhere.
extern int CurOperId;
extern int CurProfId;
extern QString CurLevelDep;
extern QString CurLevelReader;
extern qint64 CurSessionId;
extern QString WorkstationName;
