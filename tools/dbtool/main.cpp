// orvex-db: creates a database from the shipped scripts, or applies further
// script folders to an existing one.
//
//   orvex-db create FILE [--demo] [--force] [--db-dir DIR] [--user U] [--password P]
//   orvex-db apply FILE DIR... [--user U] [--password P]

#include "dbkit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

QTextStream err(stderr);
QTextStream out(stdout);

QString findDbDir()
{
    const QString exe = QCoreApplication::applicationDirPath();
    for (const QString& c : {exe + "/db", exe + "/../db", exe + "/../../db", exe + "/../share/orvex/db"})
        if (QFileInfo::exists(c + "/schema"))
            return QDir(c).canonicalPath();
    return {};
}

void applyFolder(dbkit::Database& db, const QString& dir)
{
    const QDir d(dir);
    const QStringList files = d.entryList({"*.sql"}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
        QFile file(d.filePath(f));
        if (!file.open(QIODevice::ReadOnly))
            throw dbkit::DbError("cannot read " + file.fileName());
        dbkit::runScript(db, QString::fromUtf8(file.readAll()), d.dirName() + "/" + f);
    }
}

int usage()
{
    err << "usage: orvex-db create FILE [--demo] [--force] [--db-dir DIR] [--user U] [--password P]\n"
           "       orvex-db apply FILE DIR... [--user U] [--password P]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString command = args.takeFirst();
    const QString file = args.takeFirst();
    QString user = "SYSDBA", password, dbDir;
    bool demo = false, force = false, created = false;
    QStringList dirs;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--demo")
            demo = true;
        else if (a == "--force")
            force = true;
        else if (a == "--user" && i + 1 < args.size())
            user = args[++i];
        else if (a == "--password" && i + 1 < args.size())
            password = args[++i];
        else if (a == "--db-dir" && i + 1 < args.size())
            dbDir = args[++i];
        else if (a.startsWith("--"))
            return usage();
        else
            dirs << a;
    }
    try {
        dbkit::Database db;
        db.setDatabaseName(file);
        db.setUserName(user);
        db.setPassword(password);
        if (command == "create") {
            if (dbDir.isEmpty())
                dbDir = findDbDir();
            if (dbDir.isEmpty()) {
                err << "orvex-db: the db/ folder with the scripts was not found (use --db-dir)\n";
                return 1;
            }
            const bool local = !file.contains(':') || QFileInfo(file).isAbsolute();
            if (local && QFileInfo::exists(file)) {
                if (!force) {
                    err << "orvex-db: " << file << " exists (use --force to replace it)\n";
                    return 1;
                }
                QFile::remove(file);
            }
            dbkit::Database::createDatabase(file, user, password);
            created = local;
            db.connect();
            QStringList folders = {"schema", "procedures", "data"};
            if (demo)
                folders << "demo";
            for (const QString& f : folders)
                if (QFileInfo::exists(dbDir + "/" + f))
                    applyFolder(db, dbDir + "/" + f);
            db.disconnect();
            out << "created " << file << (demo ? " with demo data" : "") << "\n";
        } else if (command == "apply") {
            db.connect();
            for (const QString& d : dirs)
                applyFolder(db, d);
            db.disconnect();
        } else {
            return usage();
        }
    } catch (const dbkit::DbError& e) {
        err << "orvex-db: " << e.message() << "\n";
        if (created)
            QFile::remove(file); // a half-made database is worth nothing
        return 1;
    }
    return 0;
}
