// orvex-db: creates a database from the shipped scripts, or applies further
// script folders to an existing one.
//
//   orvex-db create FILE [--demo] [--force] [--db-dir DIR] [--user U] [--password P]
//   orvex-db apply FILE DIR... [--user U] [--password P]
//
// Exit codes: 0 done, 1 the database work failed or was refused, 2 the
// command line is wrong (nothing was touched).

#include "dbcreate.h"
#include "dbkit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>


#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QTextStream err(stderr);
QTextStream out(stdout);

struct Arguments {
    QString command;
    QString file;
    QString user = "SYSDBA";
    QString password;
    QString dbDir;
    bool demo = false;
    bool force = false;
    QStringList dirs;
};

int refuse(const QString& error)
{
    err << "orvex-db: " << error << "\n";
    return 2;
}

int usage(const QString& error)
{
    if (!error.isEmpty())
        err << "orvex-db: " << error << "\n";
    err << "usage: orvex-db create FILE [--demo] [--force] [--db-dir DIR] [--user U] [--password P]\n"
           "       orvex-db apply FILE DIR... [--user U] [--password P]\n";
    return 2;
}

// The command line, checked as a whole; an empty text when it is sound.
QString parseArguments(QStringList args, Arguments& a)
{
    if (args.isEmpty())
        return "no command given";
    a.command = args.takeFirst();
    if (a.command != "create" && a.command != "apply")
        return QString("unknown command \"%1\"").arg(a.command);
    const bool create = a.command == "create";
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == "--demo" || arg == "--force" || arg == "--db-dir") {
            if (!create)
                return QString("%1 is an option of create only").arg(arg);
        }
        if (arg == "--demo") {
            a.demo = true;
        } else if (arg == "--force") {
            a.force = true;
        } else if (arg == "--db-dir" || arg == "--user" || arg == "--password") {
            if (i + 1 >= args.size())
                return QString("%1 needs a value").arg(arg);
            const QString value = args[++i];
            if (arg == "--db-dir")
                a.dbDir = value;
            else if (arg == "--user")
                a.user = value;
            else
                a.password = value;
        } else if (arg.startsWith('-')) {
            return QString("unknown option \"%1\"").arg(arg);
        } else if (a.file.isEmpty()) {
            a.file = arg;
        } else if (create) {
            return QString("create takes one database file; \"%1\" is one too many").arg(arg);
        } else {
            a.dirs << arg;
        }
    }
    if (a.file.isEmpty())
        return QString("%1 needs the name of the database file").arg(a.command);
    if (!create && a.dirs.isEmpty())
        return "apply needs at least one folder of scripts";
    return {};
}

QString findDbDir()
{
    const QString exe = QCoreApplication::applicationDirPath();
    for (const QString& c : {exe + "/db", exe + "/../db", exe + "/../../db", exe + "/../share/orvex/db"})
        if (QFileInfo::exists(c + "/schema"))
            return QDir(c).canonicalPath();
    return {};
}

// The whole use of a database file by this process. Every Firebird engine
// that has a file attached holds a flock on it, shared in SuperClassic
// (the embedded engine of the workstation, orvex-devpoll and the tests) and
// exclusive in a SuperServer, whatever its process. An exclusive flock of
// our own is therefore granted only while nobody has the file attached, and
// while it is held no engine can attach to it either.
class SoleUse {
public:
    explicit SoleUse(const QString& path)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            inUse_ = errno == EWOULDBLOCK;
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SoleUse()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SoleUse(const SoleUse&) = delete;
    SoleUse& operator=(const SoleUse&) = delete;

    bool held() const { return fd_ >= 0; }
    bool inUse() const { return inUse_; }
    QString error() const { return error_; }

private:
    int fd_ = -1;
    bool inUse_ = false;
    QString error_;
};

// Makes room for a new database at a local path that is taken.
int removeExisting(const Arguments& a)
{
    if (!a.force) {
        err << "orvex-db: " << a.file << " exists (use --force to replace it)\n";
        return 1;
    }
    const SoleUse use(a.file);
    if (use.inUse()) {
        err << "orvex-db: " << a.file
            << " is open in another program (a workstation, orvex-devpoll, a server); close it first\n";
        return 1;
    }
    if (!use.held()) {
        err << "orvex-db: cannot replace " << a.file << ": " << use.error() << "\n";
        return 1;
    }
    // Removed while the lock is held: nobody attaches to the old file on its
    // way out.
    if (!QFile::remove(a.file)) {
        err << "orvex-db: cannot remove " << a.file << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Arguments a;
    if (const QString error = parseArguments(app.arguments().mid(1), a); !error.isEmpty())
        return usage(error);

    // Everything the command needs is checked before the file is touched.
    QStringList folders;
    if (a.command == "create") {
        if (a.dbDir.isEmpty()) {
            a.dbDir = findDbDir();
            if (a.dbDir.isEmpty()) {
                return refuse("the db/ folder with the scripts was not found (use --db-dir)");
            }
        } else if (!QFileInfo(a.dbDir).isDir()) {
            return refuse(QString("--db-dir %1 does not exist").arg(a.dbDir));
        }
        QString error;
        folders = DatabaseScriptFolders(a.dbDir, a.demo, &error);
        if (folders.isEmpty())
            return refuse(error);
    } else {
        for (const QString& d : a.dirs)
            if (const QString error = CheckScriptFolder(d, "the folder"); !error.isEmpty())
                return refuse(error);
        folders = a.dirs;
    }

    dbkit::initClient(QCoreApplication::applicationDirPath());
    try {
        dbkit::Database db;
        db.setDatabaseName(a.file);
        db.setUserName(a.user);
        db.setPassword(a.password);
        if (a.command == "create") {
            const bool local = !a.file.contains(':') || QFileInfo(a.file).isAbsolute();
            if (local && QFileInfo::exists(a.file))
                if (const int rc = removeExisting(a))
                    return rc;
            CreateDatabaseFromScripts(a.file, a.user, a.password, folders);
            out << "created " << a.file << (a.demo ? " with demo data" : "") << "\n";
        } else {
            db.connect();
            for (const QString& d : folders)
                ApplyScriptFolder(db, d);
            db.disconnect();
        }
    } catch (const dbkit::DbError& e) {
        // CreateDatabaseFromScripts has dropped a half-made database.
        err << "orvex-db: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
