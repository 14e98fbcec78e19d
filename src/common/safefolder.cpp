/*
 * Reaches files and folders by name through a held folder descriptor, so a path changed meanwhile
 * does not redirect the work. A TSafeFolder is opened by path, or from another one through folder
 * and makeFolder, and then hands out TSafeFile objects. Failures are not thrown: an object keeps
 * its text in problem_, and functions returning QString give an empty one for success, so ok() is
 * tested before a descriptor is used. Both replace overloads end in one sequence: create under a
 * temporary name, write, sync, rename.
 */
#include "safefolder.h"

#include "accountrights.h"
#include "systemerror.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString failed(const QString& path, int error) { return QStringLiteral("%1: %2").arg(path, SystemErrorText(error)); }

// Why what st describes is not a kind of entry that was wanted.
QString wrongKind(const QString& path, const struct stat& st, bool folder)
{
    // Shows only when st was taken without following links. Tested first, since a link would
    // otherwise get one of the less exact texts below.
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 - символьная ссылка").arg(path);
    if (folder)
        return QStringLiteral("%1 - не каталог").arg(path);
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("%1 - каталог, а не файл").arg(path);
    return QStringLiteral("%1 не является обычным файлом").arg(path);
}

bool sameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

TFd& TFd::operator=(TFd&& other) noexcept
{
    // Self-assignment would otherwise close the descriptor still held. release leaves -1 in other,
    // so the number has one holder to close it.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

TFd::~TFd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QString TSafeEntry::ownedBy(uid_t owner) const
{
    if (info_.st_uid == owner)
        return {};
    return QStringLiteral("%1 принадлежит пользователю %2").arg(path_, AccountNameOf(info_.st_uid));
}

QString TSafeEntry::setOwnerAndMode(uid_t owner, gid_t group, mode_t mode)
{
    if ((owner != uid_t(-1) || group != gid_t(-1)) && ::fchown(fd(), owner, group) != 0)
        return failed(path_, errno);
    // fchown takes the setgid bit of a folder away on some systems: the mode
    // comes after it.
    if (::fchmod(fd(), mode) != 0 || ::fstat(fd(), &info_) != 0)
        return failed(path_, errno);
    return {};
}

QString TSafeFile::readAll(qint64 limit, QByteArray* bytes) const
{
    bytes->clear();
    // The size known from the open refuses a large file before reading; the loop then counts the
    // bytes really read. With a limit of 100, exactly 100 bytes pass and one more is refused, with
    // bytes perhaps holding a part.
    if (info_.st_size > limit)
        return QStringLiteral("%1 слишком велик (%2 байт)").arg(path_).arg(qint64(info_.st_size));
    char block[65536];
    for (off_t at = 0;;) {
        // pread takes its own offset and leaves the descriptor's position alone, so a second call
        // reads from the beginning again.
        const ssize_t n = ::pread(fd(), block, sizeof block, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failed(path_, errno);
        }
        if (n == 0)
            return {};
        at += n;
        // Grown while it is read: no settings file of the system is.
        if (bytes->size() + n > limit)
            return QStringLiteral("%1 слишком велик").arg(path_);
        bytes->append(block, n);
    }
}

TSafeFolder::TSafeFolder(const QString& path)
{
    path_ = path;
    fd_ = TFd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd() < 0) {
        // Saved at once, because the lstat below may overwrite errno. That lstat only chooses the
        // wording, a link or some other non-folder; the refusal stands either way.
        const int error = errno;
        struct stat st {};
        problem_ = (error == ELOOP || error == ENOTDIR) && ::lstat(QFile::encodeName(path).constData(), &st) == 0
            ? wrongKind(path, st, true)
            : failed(path, error);
        return;
    }
    if (::fstat(fd(), &info_) != 0)
        problem_ = failed(path, errno);
}

TSafeFolder TSafeFolder::Make(const QString& path, mode_t mode)
{
    // mkdir never follows a link at the name: a link there stays and is
    // refused as one.
    const bool made = ::mkdir(QFile::encodeName(path).constData(), mode) == 0;
    // EEXIST goes on to the constructor, which decides whether what is there is a folder. An
    // existing folder keeps its mode; only one made by this call gets the fchmod.
    if (!made && errno != EEXIST) {
        TSafeFolder f;
        f.path_ = path;
        f.problem_ = failed(path, errno);
        return f;
    }
    TSafeFolder f(path);
    // What the umask took away.
    if (made && f.ok() && ::fchmod(f.fd(), mode) != 0)
        f.problem_ = failed(path, errno);
    return f;
}

// name must be a single entry name: openat ignores the descriptor for an absolute one, and
// O_NOFOLLOW guards only the last part of a name with slashes.
TSafeFolder TSafeFolder::folder(const QString& name) const
{
    TSafeFolder f;
    f.path_ = entryPath(name);
    f.fd_ = TFd(::openat(fd(), QFile::encodeName(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (f.fd() < 0) {
        const int error = errno;
        struct stat st {};
        f.problem_ = (error == ELOOP || error == ENOTDIR) && lookAt(name, &st) ? wrongKind(f.path_, st, true)
                                                                               : failed(f.path_, error);
        return f;
    }
    if (::fstat(f.fd(), &f.info_) != 0)
        f.problem_ = failed(f.path_, errno);
    return f;
}

TSafeFolder TSafeFolder::makeFolder(const QString& name, mode_t mode) const
{
    const bool made = ::mkdirat(fd(), QFile::encodeName(name).constData(), mode) == 0;
    if (!made && errno != EEXIST) {
        TSafeFolder f;
        f.path_ = entryPath(name);
        f.problem_ = failed(f.path_, errno);
        return f;
    }
    TSafeFolder f = folder(name);
    if (made && f.ok() && ::fchmod(f.fd(), mode) != 0)
        f.problem_ = failed(f.path_, errno);
    return f;
}

QString TSafeFolder::tempName(const QString& name)
{
    return "." + name + "." + QString::number(QRandomGenerator::global()->generate64(), 16);
}

bool TSafeFolder::lookAt(const QString& name, struct stat* st) const
{
    return ::fstatat(fd(), QFile::encodeName(name).constData(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

TSafeFile TSafeFolder::openFile(const QString& name) const
{
    TSafeFile f;
    f.path_ = entryPath(name);
    struct stat seen {};
    if (!lookAt(name, &seen)) {
        f.problem_ = failed(f.path_, errno);
        return f;
    }
    // Looked at first: opening a device or a pipe does something already.
    if (!S_ISREG(seen.st_mode)) {
        f.problem_ = wrongKind(f.path_, seen, false);
        return f;
    }
    // O_NONBLOCK keeps the open from waiting if a pipe has taken the name since the look; O_NOCTTY
    // keeps a terminal there from becoming the controlling one.
    f.fd_ = TFd(::openat(fd(), QFile::encodeName(name).constData(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (f.fd() < 0) {
        f.problem_ = errno == ELOOP ? wrongKind(f.path_, seen, false) : failed(f.path_, errno);
        return f;
    }
    if (::fstat(f.fd(), &f.info_) != 0) {
        f.problem_ = failed(f.path_, errno);
        return f;
    }
    // Something else put in its place between the look and the open.
    if (!S_ISREG(f.info_.st_mode) || !sameEntry(seen, f.info_)) {
        f.problem_ = QStringLiteral("%1 заменен во время открытия").arg(f.path_);
        return f;
    }
    // The descriptor stays open although the file is refused, so ok(), not fd(), tells whether it
    // may be used.
    if (f.info_.st_nlink != 1)
        f.problem_ = QStringLiteral("у файла %1 есть другие имена (жесткие ссылки: %2)")
                         .arg(f.path_)
                         .arg(qulonglong(f.info_.st_nlink));
    return f;
}

// O_EXCL fails when anything is at the name, a link included, so an existing file is not opened.
// When the owner or mode cannot be set, the new entry is unlinked again.
TSafeFile TSafeFolder::createFile(const QString& name, uid_t owner, gid_t group, mode_t mode) const
{
    TSafeFile f;
    f.path_ = entryPath(name);
    // No bit for anybody until the owner and the mode are those wanted.
    f.fd_ = TFd(::openat(fd(), QFile::encodeName(name).constData(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (f.fd() < 0) {
        f.problem_ = failed(f.path_, errno);
        return f;
    }
    if (const QString why = f.setOwnerAndMode(owner, group, mode); !why.isEmpty()) {
        f.problem_ = why;
        ::unlinkat(fd(), QFile::encodeName(name).constData(), 0);
    }
    return f;
}

QString TSafeFolder::remove(const QString& name) const
{
    struct stat st {};
    // A name already absent counts as removed. The look also picks the flag: unlinkat removes a
    // folder only with AT_REMOVEDIR, and other entries only without it.
    if (!lookAt(name, &st))
        return errno == ENOENT ? QString() : failed(entryPath(name), errno);
    if (::unlinkat(fd(), QFile::encodeName(name).constData(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
        return failed(entryPath(name), errno);
    return {};
}

QString TSafeFolder::rename(const QString& from, const QString& to) const
{
    if (::renameat(fd(), QFile::encodeName(from).constData(), fd(), QFile::encodeName(to).constData()) != 0)
        return failed(entryPath(to), errno);
    return {};
}

// The old entry is gone before the new one exists, and a failing createFile does not bring it
// back; replace keeps it until the rename.
TSafeFile TSafeFolder::remake(const QString& name, uid_t owner, gid_t group, mode_t mode) const
{
    if (const QString why = remove(name); !why.isEmpty()) {
        TSafeFile f;
        f.path_ = entryPath(name);
        f.problem_ = why;
        return f;
    }
    return createFile(name, owner, group, mode);
}

QString TSafeFolder::replace(const QString& name, const QByteArray& bytes, uid_t owner, gid_t group,
                             mode_t mode) const
{
    return replace(name, owner, group, mode, [&](int fd) {
        // write may take fewer bytes than asked: if it takes 4096 of 10000, the next pass starts
        // at 4096 with 5904 left. EINTR repeats the pass.
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno != EINTR)
                return failed(entryPath(name), errno);
            if (n > 0)
                done += n;
        }
        return QString();
    });
}

QString TSafeFolder::replace(const QString& name, uid_t owner, gid_t group, mode_t mode,
                             const std::function<QString(int fd)>& write, const std::function<QString()>& ready) const
{
    const QString temp = tempName(name);
    const TSafeFile f = createFile(temp, owner, group, mode);
    if (!f.ok())
        return f.problem();
    QString why = write(f.fd());
    // Synced before the rename, so that the name does not come to stand for content not yet on
    // disk. An error kept in why skips the later steps and leads to the unlink.
    if (why.isEmpty() && ::fsync(f.fd()) != 0)
        why = failed(entryPath(name), errno);
    if (why.isEmpty() && ready)
        why = ready();
    // rename replaces the entry itself: a link at the name goes, what it
    // leads to stays as it was.
    if (why.isEmpty())
        why = rename(temp, name);
    if (!why.isEmpty())
        ::unlinkat(fd(), QFile::encodeName(temp).constData(), 0);
    return why;
}
