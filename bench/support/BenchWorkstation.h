#pragma once

#include <QString>

class TDM;

// Attaches the data module to the database as operator 1 with full scopes,
// as a logged-in administrator's workstation would be; DM points at it.
void ConnectBenchWorkstation(TDM& dm, const QString& path);

#include <functional>

// The whole program of a workstation benchmark: a fresh database, the data
// module attached as the administrator, fill() to build the installation,
// then every registered benchmark.
int RunWorkstationBenchmarks(int argc, char** argv, const std::function<void()>& fill);
