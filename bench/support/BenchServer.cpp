/*
 * Lets one benchmark program run on the embedded engine and over a Firebird server of its own.
 * RunBenchBothWays either starts the program once each way or records the chosen way in the
 * environment. BenchServer reads that, starts the server and publishes its host and password there
 * too, and the helper functions at the end build their connections from these variables. The order
 * is therefore RunBenchBothWays, then a BenchServer, then AttachBenchDatabase.
 */
#include "BenchServer.h"

#include "Database.h"
#include "FbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <cstdio>
#include <cstdlib>

namespace {

// The run's way, its server and password reach the programs the run starts
// (writers) through the environment.
const char* const kOver = "ORVEX_BENCH_OVER";
const char* const kHost = "ORVEX_BENCH_SERVER";
const char* const kPassword = "ORVEX_BENCH_PASSWORD";

} // namespace

int RunBenchBothWays(int& argc, char** argv)
{
    QString over;
    int kept = 1;
    // Closes up argv in place: "prog --server 5" becomes "prog 5" with argc 2. If both switches
    // are given, the last one counts.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--server" || a == "--embedded")
            over = a.mid(2);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    if (!over.isEmpty()) {
        qputenv(kOver, over.toLatin1());
        return -1;
    }
    // A program started by a run inherits the variable, so it goes on as part of that run and
    // doesn't start two more.
    if (qEnvironmentVariableIsSet(kOver))
        return -1;
    int rc = 0;
    for (const char* way : {"--embedded", "--server"}) {
        QStringList args{way};
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        std::printf("=== %s ===\n", way + 2);
        // The child writes to the same output, so the heading has to be flushed before it starts.
        std::fflush(stdout);
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QString::fromLocal8Bit(argv[0]), args);
        run.waitForFinished(-1);
        // A failed first run doesn't stop the second; either failure makes the result 1.
        if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
            rc = 1;
    }
    return rc;
}

BenchServer::BenchServer()
{
    // Without a server, server_ stays null, which the other methods take as the sign of the
    // embedded engine.
    if (qEnvironmentVariable(kOver) != "server")
        return;
    // A new id for each run keeps the folders of simultaneous runs apart.
    root_ = QDir::tempPath() + "/orvex-bench-server-" + QUuid::createUuid().toString(QUuid::Id128);
    server_ = std::make_unique<FbServer>();
    QString why;
    if (!server_->start(root_, &why)) {
        std::fprintf(stderr, "no server to run over: %s\n", qPrintable(why));
        std::exit(1);
    }
    // Set once the server is up, so that this process and those it starts later find it.
    qputenv(kHost, server_->host().toLatin1());
    qputenv(kPassword, server_->password.toLatin1());
    std::printf("over a Firebird server of its own at %s\n", qPrintable(server_->host()));
    std::fflush(stdout);
}

void BenchServer::connectIdleWorkstations(const QString& file, int count)
{
    if (!server_)
        return;
    for (int i = 0; i < count; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(QCoreApplication::applicationDirPath() + "/bench_alerter", {"--workstation", file});
        if (!p->waitForStarted()) {
            std::fprintf(stderr, "no bench_alerter beside this program for the other workstations\n");
            std::exit(1);
        }
        idle_.push_back(std::move(p));
    }
    std::printf("%d other workstations connected, idle\n", count);
    std::fflush(stdout);
}

BenchServer::~BenchServer()
{
    // Their stdin closed, the workstations end.
    for (auto& p : idle_) {
        p->closeWriteChannel();
        if (!p->waitForFinished(10000))
            p->kill();
    }
    // The workstations are gone by now, so the server stops without them, and its folder is
    // removed last.
    if (!server_)
        return;
    server_->stop();
    QDir(root_).removeRecursively();
}

qint64 BenchServer::pid() const
{
    return server_ ? server_->process.processId() : 0;
}

// Asks the environment and not a BenchServer object, so it also answers in the programs a run
// starts.
bool BenchOverServer()
{
    return qEnvironmentVariableIsSet(kHost);
}

QString BenchOver()
{
    return BenchOverServer() ? "over the server" : "embedded";
}

QString BenchDatabaseName(const QString& file)
{
    // Firebird's "host:file" form attaches through the server, a bare path through the embedded
    // engine.
    return BenchOverServer() ? qEnvironmentVariable(kHost) + ":" + file : file;
}

QString BenchPassword()
{
    return qEnvironmentVariable(kPassword);
}

// Fills in the settings only; the caller connects.
void AttachBenchDatabase(dbkit::Database& db, const QString& file)
{
    db.setDatabaseName(BenchDatabaseName(file));
    db.setUserName("SYSDBA");
    db.setPassword(BenchPassword());
}
