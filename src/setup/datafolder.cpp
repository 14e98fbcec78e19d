/*
 * Gives the setup, running as root, access to files in a folder that other accounts may also
 * write. A folder is opened or made first, and the first failure is kept as text that makes the
 * later reads and writes refuse. Each existing file is opened through the folder and its owner
 * checked before its content or mode is used. The machine store is handled through a short-lived
 * private copy, which is written back only if its bytes changed.
 */
#include "datafolder.h"

#include "IniFile.h"
#include "accountrights.h"
#include "machinestore.h"
#include "setupengine.h"
#include "setupstore.h"
#include "systemerror.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

TDataFolder::TDataFolder(const QString& path) { open(path); }

void TDataFolder::open(const QString& path)
{
    struct stat st {};
    // lstat does not follow a link, so even a dangling link counts as present. This is recorded
    // before the folder is judged: present() can be true while ok() is false.
    present_ = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    folder_ = TSafeFolder(path);
    if (!folder_.ok())
        problem_ = folder_.problem();
    else if (const QString why = folder_.ownedBy(::geteuid()); !why.isEmpty())
        problem_ = why;
}

TDataFolder TDataFolder::Share(const QString& path, gid_t group)
{
    TDataFolder d;
    const QString parent = QFileInfo(path).absolutePath();
    // The parents come first and get 0755; only the last folder gets the group's 02770. A failure
    // here returns before the folder itself is touched.
    if (const QString why = MakeFolders(parent, 0755, 0); !why.isEmpty()) {
        d.problem_ = why;
        return d;
    }
    d.folder_ = TSafeFolder::Make(path, 02770);
    d.present_ = d.folder_.ok();
    if (!d.folder_.ok())
        d.problem_ = d.folder_.problem();
    else if (const QString why = d.folder_.ownedBy(::geteuid()); !why.isEmpty())
        d.problem_ = why;
    // Every file made in it is the group's, and nobody outside the group
    // sees in: settings.ini holds a password.
    else if (const QString why = d.folder_.setOwnerAndMode(uid_t(-1), group, 02770); !why.isEmpty())
        d.problem_ = why;
    return d;
}

bool TDataFolder::inFolderGroup(uid_t uid) const
{
    if (uid == ::geteuid())
        return true;
    const passwd* pw = ::getpwuid(uid);
    if (!pw)
        return false;
    const gid_t gid = folder_.info().st_gid;
    if (pw->pw_gid == gid)
        return true;
    // gr_mem normally lists supplementary members only, which is why the primary group was
    // compared first. With folder group 990, an account whose primary group is 1000 passes only if
    // its name is found in this list. A group without an entry gives a null g, and the loop does
    // not run.
    const QByteArray name = pw->pw_name;
    const struct group* g = ::getgrgid(gid);
    for (char** member = g ? g->gr_mem : nullptr; member && *member; ++member)
        if (name == *member)
            return true;
    return false;
}

// Judges a file that is already open: first whether the open succeeded, then whether its owner
// belongs to the folder's group. The returned text goes into the notes of share() and read().
QString TDataFolder::distrust(const TSafeFile& file) const
{
    if (!file.ok())
        return file.problem();
    if (!inFolderGroup(file.info().st_uid)) {
        const struct group* g = ::getgrgid(folder_.info().st_gid);
        return QString("%1 принадлежит пользователю %2, не входящему в группу %3")
            .arg(file.path(), AccountNameOf(file.info().st_uid),
                 g ? QString::fromLocal8Bit(g->gr_name) : QString::number(folder_.info().st_gid));
    }
    return {};
}

QString TDataFolder::share(const QString& name, const QByteArray* content)
{
    if (!ok())
        return problem_;
    const gid_t gid = folder_.info().st_gid;
    // Given content replaces the entry whole, so what stood there before is not examined and adds
    // no note.
    if (content)
        return write(name, *content);
    struct stat st {};
    if (!folder_.lookAt(name, &st)) {
        // ENOENT is the ordinary first installation and leads to an empty new file; another error
        // is reported. Keep this test directly after lookAt, since a call in between could
        // overwrite errno.
        if (errno != ENOENT)
            return QString("%1: %2").arg(folder_.entryPath(name), SystemErrorText(errno));
        const TSafeFile made = folder_.createFile(name, ::geteuid(), gid, 0660);
        return made.problem();
    }
    // A folder holds what root cannot look through safely: it stays, and
    // whoever writes the file is refused.
    if (S_ISDIR(st.st_mode)) {
        notes_ << QString("%1 - каталог, а не файл: программа установки оставила его как есть").arg(folder_.entryPath(name));
        return {};
    }
    TSafeFile file = folder_.openFile(name);
    if (const QString why = distrust(file); !why.isEmpty()) {
        notes_ << QString("%1: программа установки удалила эту запись и создала файл заново").arg(why);
        return folder_.remake(name, ::geteuid(), gid, 0660).problem();
    }
    // An operator's file stays his; the group and the mode are the
    // installation's.
    return file.setOwnerAndMode(uid_t(-1), gid, 0660);
}

bool TDataFolder::read(const QString& name, QByteArray* bytes)
{
    bytes->clear();
    struct stat st {};
    if (!ok() || !folder_.lookAt(name, &st))
        return false;
    const TSafeFile file = folder_.openFile(name);
    // The owner is checked before a byte is read. A failed readAll ends the same way as a refused
    // file: a note, an empty buffer and false. An absent file gives false without a note.
    QString why = distrust(file);
    if (why.isEmpty())
        why = file.readAll(IniFile::MaxSize, bytes);
    if (why.isEmpty())
        return true;
    notes_ << QString("%1: программа установки не читает его").arg(why);
    bytes->clear();
    return false;
}

QString TDataFolder::write(const QString& name, const QByteArray& bytes) const
{
    if (!ok())
        return problem_;
    return folder_.replace(name, bytes, ::geteuid(), folder_.info().st_gid, 0660);
}

namespace {

// A private copy of the machine store for TMachineStore to read and change:
// its own parsing, never a name in the operators' folder, nor one in a
// temporary folder ($TMPDIR, which su or sudo -E may leave pointing into a
// folder another account can change). It lies beside the setup's own
// record, in a folder of root's alone, and goes again with its holder.
class TStoreCopy {
public:
    explicit TStoreCopy(const QString& folder) : dir_(folder) {}
    ~TStoreCopy()
    {
        // name_ is set only once the copy has been written, so a take() that failed leaves nothing
        // to remove here.
        if (!name_.isEmpty())
            folder_.remove(name_);
    }
    TStoreCopy(const TStoreCopy&) = delete;
    TStoreCopy& operator=(const TStoreCopy&) = delete;

    QString file() const { return folder_.entryPath(name_); }
    const QByteArray& bytes() const { return bytes_; }

    bool take(TDataFolder& data, const QString& name)
    {
        // The order matters: the store is read first, so when there is none to take, no folder is
        // made for the copy. The folder is checked before anything is created in it.
        if (!data.read(name, &bytes_) || !OthersMayChangeFolder(dir_).isEmpty() ||
            !MakeFolders(dir_, 0755, 0).isEmpty())
            return false;
        folder_ = TSafeFolder(dir_);
        const QString copy = TSafeFolder::tempName(name);
        if (!folder_.ok() || !folder_.replace(copy, bytes_, ::geteuid(), ::getegid(), 0600).isEmpty())
            return false;
        name_ = copy;
        return true;
    }

private:
    QString dir_;
    TSafeFolder folder_;
    QString name_;
    QByteArray bytes_;
};

} // namespace

bool MoveSetupValues(TDataFolder& data, const QString& name, TSetupStore& store)
{
    TStoreCopy copy(QFileInfo(store.fileName()).absolutePath());
    // Having no store to take is not a failure: there is nothing to move, and the caller goes on.
    if (!copy.take(data, name))
        return true;
    TMachineStore machine(copy.file());
    if (!store.moveFrom(machine))
        return false;
    // The copy is read again because moveFrom works on that file, while copy.bytes() still holds
    // what was taken from the data folder. Equal bytes mean nothing was moved out, and the
    // operators' file is not rewritten.
    QFile f(copy.file());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray after = f.readAll();
    return after == copy.bytes() || data.write(name, after).isEmpty();
}

QString MachineStoreValue(TDataFolder& data, const QString& name, const QString& value, const QString& besideFolder)
{
    TStoreCopy copy(besideFolder);
    // The value is read out before copy is destroyed and its file removed, so the result does not
    // depend on the file.
    return copy.take(data, name) ? TMachineStore(copy.file()).readString(value) : QString();
}
