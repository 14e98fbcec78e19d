#pragma once

#include <QString>

#include <memory>
#include <vector>

class FbServer;
class QProcess;

namespace dbkit {
class Database;
}

// Where a live benchmark's connections attach: through the embedded engine
// to the database file, or - as a site runs - to the same file through a
// Firebird server of the benchmark's own over TCP on this machine. One
// command gives both figures: with neither --embedded nor --server the
// program runs itself once each way, the same arguments otherwise.
//
// Takes --embedded and --server out of argv. -1: this is a run of its own,
// go on; else the exit code of the two runs, to be returned.
int RunBenchBothWays(int& argc, char** argv);

// The run's server: started by the run over one (and stopped with it); the
// connections of the run and of the programs it starts (writers) attach
// through it. Nothing in a run on the embedded engine.
class BenchServer {
public:
    BenchServer();
    ~BenchServer();
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    // The server program's process id, 0 on the embedded engine.
    qint64 pid() const;
    // Over the server: `count` other workstations attached to the file, idle
    // with their event alerters registered (bench_alerter's, beside this
    // program), until the run ends - a site's figures have them connected.
    void connectIdleWorkstations(const QString& file, int count);

private:
    std::unique_ptr<FbServer> server_;
    std::vector<std::unique_ptr<QProcess>> idle_;
    QString root_;
};

// "over the server" or "embedded", for the benchmark's report.
QString BenchOver();
bool BenchOverServer();
// The name a client attaches to the file by in this run.
QString BenchDatabaseName(const QString& file);
// The administrator's password in this run (empty on the embedded engine).
QString BenchPassword();
// Sets the database's name, the administrator and his password for the file.
void AttachBenchDatabase(dbkit::Database& db, const QString& file);
