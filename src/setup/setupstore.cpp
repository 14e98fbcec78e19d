#include "setupstore.h"

#include "IniFile.h"
#include "accountrights.h"
#include "machinestore.h"
#include "safefolder.h"
#include "systemerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The section the machine store keeps its values in, kept here too.
const QString Section = QStringLiteral("Orvex");

QStringList setupValues()
{
    using namespace MachineValues;
    return {Path,         BD,          VersBD, OrvexBackup, VersOrvexBackup, OrvexRestore, VersOrvexRestore,
            OrvexManager, VersOrvexManager, Date};
}

// Root, or the account running (a test that is not root).
bool rootOrSelf(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

} // namespace

QString OthersMayChange(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The path as written (a link another account made would lead elsewhere
    // later), then where its links lead now.
    QStringList checked;
    for (const QString& start : {clean, QFileInfo(clean).canonicalFilePath()}) {
        if (start.isEmpty())
            continue;
        bool last = true;
        for (QString p = start;; p = QFileInfo(p).absolutePath()) {
            if (!checked.contains(p)) {
                checked << p;
                struct stat st {};
                if (::lstat(QFile::encodeName(p).constData(), &st) != 0)
                    return QString("%1: %2").arg(p, SystemErrorText(errno));
                const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
                // A link's own mode means nothing; who made it does. A
                // sticky folder keeps others off what is not theirs, not
                // from laying new names in it: only one on the way is safe.
                const bool open = !S_ISLNK(st.st_mode) && (last ? (st.st_mode & 0022) || sticky
                                                                : (st.st_mode & 0022) && !sticky);
                if (!rootOrSelf(st.st_uid) || open)
                    return QString("%1 может изменить не только root (владелец %2, права %3)")
                        .arg(p, AccountNameOf(st.st_uid))
                        .arg(st.st_mode & 07777, 4, 8, QChar('0'));
            }
            last = false;
            if (p == "/")
                break;
        }
    }
    return {};
}

QString OthersMayChangeFolder(const QString& folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // What is missing root makes, closed; the nearest part that is there
    // decides, by its own mode too: whatever another account could write
    // into it now he may have laid there already (a link at a name root
    // will write), and closing it afterwards would not take that away.
    QString p = clean;
    struct stat st {};
    while (::lstat(QFile::encodeName(p).constData(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return QString("%1: %2").arg(p, SystemErrorText(errno));
        if (p == "/")
            return {};
        p = QFileInfo(p).absolutePath();
    }
    return OthersMayChange(p);
}

bool TSetupStore::exists() const
{
    return QFileInfo::exists(fileName_) || QFileInfo(fileName_).isSymLink();
}

QString TSetupStore::distrust() const
{
    if (!exists())
        return {};
    return OthersMayChange(fileName_);
}

QString TSetupStore::readString(const QString& name, const QString& def) const
{
    return IniFile(fileName_).readString(Section, name, def);
}

bool TSetupStore::writeInteger(const QString& name, int value) { return writeString(name, QString::number(value)); }

bool TSetupStore::writeString(const QString& name, const QString& value)
{
    const QString dir = QFileInfo(fileName_).absolutePath();
    if (!QDir().mkpath(dir))
        return false;
    const QByteArray dirName = QFile::encodeName(dir);
    struct stat st {};
    if (::lstat(dirName.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != ::geteuid() && ::lchown(dirName.constData(), ::geteuid(), ::getegid()) != 0)
        return false;
    if ((st.st_mode & 07777) != 0755 && ::chmod(dirName.constData(), 0755) != 0)
        return false;
    // Written over in place, a file of another account's (or open to
    // others, or a link) would hand its owner, group and bits on to the new
    // one. What is wrong above the folder is no reason to drop the values.
    const QByteArray file = QFile::encodeName(fileName_);
    if (::lstat(file.constData(), &st) == 0 &&
        (S_ISLNK(st.st_mode) || !rootOrSelf(st.st_uid) || (st.st_mode & 0022)) && !QFile::remove(fileName_))
        return false;
    if (!IniFile(fileName_).writeString(Section, name, value))
        return false;
    return ::chmod(file.constData(), 0644) == 0;
}

bool TSetupStore::moveFrom(TMachineStore& machineStore)
{
    const bool fresh = !exists();
    for (const QString& name : setupValues()) {
        if (!machineStore.valueExists(name))
            continue;
        if (fresh && !writeString(name, machineStore.readString(name)))
            return false;
        if (!machineStore.removeValue(name))
            return false;
    }
    return true;
}
