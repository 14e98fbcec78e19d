#include "dbcreate.h"

#include "dbkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <firebird/Interface.h>
#include <ibase.h>

QStringList ScriptsIn(const QString& dir) { return QDir(dir).entryList({"*.sql"}, QDir::Files, QDir::Name); }

QString CheckScriptFolder(const QString& dir, const QString& what)
{
    if (!QFileInfo(dir).isDir())
        return QString("%1 %2 does not exist").arg(what, dir);
    if (ScriptsIn(dir).isEmpty())
        return QString("%1 %2 holds no *.sql scripts").arg(what, dir);
    return {};
}

QStringList DatabaseScriptFolders(const QString& dbDir, bool demo, QString* error)
{
    QStringList folders;
    for (const QString& f : {QString("schema"), QString("procedures"), QString("data")})
        if (f == "schema" || QFileInfo::exists(dbDir + "/" + f))
            folders << dbDir + "/" + f;
    if (demo)
        folders << dbDir + "/demo";
    for (const QString& f : folders) {
        if (const QString e = CheckScriptFolder(f, "the folder"); !e.isEmpty()) {
            if (error)
                *error = e;
            return {};
        }
    }
    return folders;
}

void ApplyScriptFolder(dbkit::Database& db, const QString& dir)
{
    const QDir d(dir);
    for (const QString& f : ScriptsIn(dir)) {
        QFile file(d.filePath(f));
        if (!file.open(QIODevice::ReadOnly))
            throw dbkit::DbError("cannot read " + file.fileName());
        dbkit::runScript(db, QString::fromUtf8(file.readAll()), d.dirName() + "/" + f);
    }
}

// Page buffers of a new database's cache, kept in its header so that every
// engine opening the file uses them: the private engine folder's default and
// a server's alike. A journal import touches a leaf page of the token, person,
// channel and controller indexes for each token, person, channel and
// controller it names; with the engine's default 256 pages these no longer
// stay in the cache once the journal has grown, and an event cost eight times
// as much at a million rows. 4096 pages of 16 KB are 64 MB at most per
// attachment (SuperClassic gives each its own cache); see db/README.md.

// dbkit has no call for it: only the tool that makes a database sets what
// its header holds.
void SetPageBuffers(const QString& file, const QString& user, const QString& password, int buffers)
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
    IAttachment* att =
        provider->attachDatabase(&st, file.toUtf8().constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    dpb->dispose();
    provider->release();
    if (st.getState() & IStatus::STATE_ERRORS)
        fail("cannot set the page buffers");
    att->detach(&st);
    if (st.getState() & IStatus::STATE_ERRORS)
        att->release();
    st.dispose();
}

namespace {

// Dropped through the engine that made it, so that a server's file goes as
// well as a local one. Best effort: the caller reports the first error.
void dropDatabase(const QString& file, const QString& user, const QString& password)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    CheckStatusWrapper st(master->getStatus());
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    if (!user.isEmpty())
        dpb->insertString(&st, isc_dpb_user_name, user.toUtf8().constData());
    if (!password.isEmpty())
        dpb->insertString(&st, isc_dpb_password, password.toUtf8().constData());
    dpb->insertTag(&st, isc_dpb_utf8_filename);
    IProvider* provider = master->getDispatcher();
    IAttachment* att =
        provider->attachDatabase(&st, file.toUtf8().constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
    dpb->dispose();
    provider->release();
    if (!(st.getState() & IStatus::STATE_ERRORS) && att) {
        att->dropDatabase(&st);
        if (st.getState() & IStatus::STATE_ERRORS)
            att->release();
    } else if (!file.contains(':') || QFileInfo(file).isAbsolute()) {
        QFile::remove(file);
    }
    st.dispose();
}

} // namespace

void CreateDatabaseFromScripts(const QString& file, const QString& user, const QString& password,
                               const QStringList& folders)
{
    dbkit::Database::createDatabase(file, user, password);
    dbkit::Database db;
    db.setDatabaseName(file);
    db.setUserName(user);
    db.setPassword(password);
    try {
        SetPageBuffers(file, user, password);
        db.connect();
        for (const QString& f : folders)
            ApplyScriptFolder(db, f);
        db.disconnect();
    } catch (const dbkit::DbError&) {
        if (db.isConnected())
            db.disconnect();
        dropDatabase(file, user, password);
        throw;
    }
}
