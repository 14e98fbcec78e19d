#include "BenchDb.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

QString MakeBenchDatabase(const QString& path, bool demo)
{
    const QString tool = QCoreApplication::applicationDirPath() + "/orvex-db";
    QStringList args = {"create", path, "--force", "--db-dir", ORVEX_DB_DIR};
    if (demo)
        args << "--demo";
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(tool, args);
    p.closeWriteChannel();
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "cannot make the database with %s\n", qPrintable(tool));
        std::exit(1);
    }
    return path;
}
