#include "BenchDb.h"

#include "Database.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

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

namespace {

// The scripts of db/ (the demo left out) as they are now.
QString scriptsDigest()
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    QStringList files;
    for (QDirIterator it(ORVEX_DB_DIR, {"*.sql"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    files.sort();
    for (const QString& f : files) {
        if (f.contains("/demo/"))
            continue;
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            h.addData(file.readAll());
    }
    return QString::fromLatin1(h.result().toHex().left(12));
}

} // namespace

QString CachedBenchDatabase(const QString& dir, const QString& key, const QString& what,
                            const std::function<void(dbkit::Database&)>& fill)
{
    QString folder = qEnvironmentVariable("ORVEX_BENCH_CACHE");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/orvex-bench";
    QDir().mkpath(folder);
    const QString name = QString("%1-%2.fdb").arg(key, scriptsDigest());
    const QString kept = QDir(folder).filePath(name);
    const QString path = QDir(dir).filePath(name);
    if (QFile::exists(kept) && QFile::copy(kept, path)) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    std::printf("making %s (kept in %s)...\n", qPrintable(what), qPrintable(folder));
    std::fflush(stdout);
    MakeBenchDatabase(path);
    {
        dbkit::Database db;
        db.setDatabaseName(path);
        db.setUserName("SYSDBA");
        db.connect();
        fill(db);
        db.disconnect();
    }
    QFile::remove(kept + ".part");
    if (QFile::copy(path, kept + ".part"))
        QFile::rename(kept + ".part", kept);
    return path;
}

qint64 ResidentBytes()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * 4096 : 0;
}

double Median(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs.empty() ? 0 : runs[runs.size() / 2];
}

double MsSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }
