// orvex-db: creates a database from the shipped scripts, or applies further
// script folders to an existing one.
//
//   orvex-db create FILE [--demo] [--force] [--db-dir DIR] [--user U] [--password P]
//   orvex-db apply FILE DIR... [--user U] [--password P]
//
// Exit codes: 0 done, 1 the database work failed or was refused, 2 the
// command line is wrong (nothing was touched).

#include "dbkit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <firebird/Interface.h>
#include <ibase.h>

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

QStringList scriptsIn(const QString& dir)
{
    return QDir(dir).entryList({"*.sql"}, QDir::Files, QDir::Name);
}

// A folder that does not exist or holds no script is a mistyped name, not a
// database made of nothing.
QString checkScriptFolder(const QString& dir, const QString& what)
{
    if (!QFileInfo(dir).isDir())
        return QString("%1 %2 does not exist").arg(what, dir);
    if (scriptsIn(dir).isEmpty())
        return QString("%1 %2 holds no *.sql scripts").arg(what, dir);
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

void applyFolder(dbkit::Database& db, const QString& dir)
{
    const QDir d(dir);
    for (const QString& f : scriptsIn(dir)) {
        QFile file(d.filePath(f));
        if (!file.open(QIODevice::ReadOnly))
            throw dbkit::DbError("cannot read " + file.fileName());
        dbkit::runScript(db, QString::fromUtf8(file.readAll()), d.dirName() + "/" + f);
    }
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

// Page buffers of a new database's cache, kept in its header so that every
// engine opening the file uses them: the private engine folder's default and
// a server's alike. A journal import touches a leaf page of the token, person,
// channel and controller indexes for each token, person, channel and
// controller it names; with the engine's default 256 pages these no longer
// stay in the cache once the journal has grown, and an event cost eight times
// as much at a million rows. 4096 pages of 16 KB are 64 MB at most per
// attachment (SuperClassic gives each its own cache); see db/README.md.
constexpr int kPageBuffers = 4096;

// dbkit has no call for it: only the tool that makes a database sets what
// its header holds.
void setPageBuffers(const QString& file, const QString& user, const QString& password, int buffers)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    CheckStatusWrapper st(master->getStatus());
    auto fail = [&](const char* what) {
        char text[1024] = {};
        master->getUtilInterface()->formatStatus(text, sizeof text - 1, &st);
        const QString message = QString("%1: %2").arg(what, QString::fromLocal8Bit(text));
        st.dispose();
        throw dbkit::DbError(message, {});
    };
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    if (!user.isEmpty())
        dpb->insertString(&st, isc_dpb_user_name, user.toUtf8().constData());
    if (!password.isEmpty())
        dpb->insertString(&st, isc_dpb_password, password.toUtf8().constData());
    dpb->insertTag(&st, isc_dpb_utf8_filename);
    dpb->insertInt(&st, isc_dpb_set_page_buffers, buffers);
    IProvider* provider = master->getDispatcher();
    IAttachment* att = provider->attachDatabase(&st, file.toUtf8().constData(), dpb->getBufferLength(&st),
                                                dpb->getBuffer(&st));
    dpb->dispose();
    provider->release();
    if (st.getState() & IStatus::STATE_ERRORS)
        fail("cannot set the page buffers");
    att->detach(&st);
    if (st.getState() & IStatus::STATE_ERRORS)
        att->release();
    st.dispose();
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
        for (const QString& f : {QString("schema"), QString("procedures"), QString("data")})
            if (f == "schema" || QFileInfo::exists(a.dbDir + "/" + f))
                folders << a.dbDir + "/" + f;
        if (a.demo)
            folders << a.dbDir + "/demo";
        for (const QString& f : folders)
            if (const QString error = checkScriptFolder(f, "the folder"); !error.isEmpty())
                return refuse(error);
    } else {
        for (const QString& d : a.dirs)
            if (const QString error = checkScriptFolder(d, "the folder"); !error.isEmpty())
                return refuse(error);
        folders = a.dirs;
    }

    dbkit::initClient(QCoreApplication::applicationDirPath());
    bool created = false;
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
            dbkit::Database::createDatabase(a.file, a.user, a.password);
            created = local;
            setPageBuffers(a.file, a.user, a.password, kPageBuffers);
            db.connect();
            for (const QString& f : folders)
                applyFolder(db, f);
            db.disconnect();
            out << "created " << a.file << (a.demo ? " with demo data" : "") << "\n";
        } else {
            db.connect();
            for (const QString& d : folders)
                applyFolder(db, d);
            db.disconnect();
        }
    } catch (const dbkit::DbError& e) {
        err << "orvex-db: " << e.message() << "\n";
        if (created)
            QFile::remove(a.file); // a half-made database is worth nothing
        return 1;
    }
    return 0;
}
