#pragma once

#include <QString>

class TDM;

// Attaches the data module to the database as operator 1 with full scopes,
// as a logged-in administrator's workstation would be; DM points at it.
void ConnectBenchWorkstation(TDM& dm, const QString& path);
