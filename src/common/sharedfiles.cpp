/*
 * Works out the mode and the group for a file that is about to displace another. The mode has to
 * be read while the old file still has the name. The group is set either on the new file's open
 * descriptor or, with an id noted through GroupOf beforehand, on the path once the file is in
 * place.
 */
#include "sharedfiles.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QFileDevice::Permissions kOwner =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
constexpr QFileDevice::Permissions kGroup =
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup;
constexpr QFileDevice::Permissions kOther =
    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

bool inSetgidFolder(const QString& file)
{
    struct stat st {};
    // Made absolute first, so that a bare a.ini yields the current folder.
    const QByteArray dir = QFileInfo(QFileInfo(file).absoluteFilePath()).absolutePath().toLocal8Bit();
    return ::stat(dir.constData(), &st) == 0 && (st.st_mode & S_ISGID);
}

} // namespace

QFileDevice::Permissions ReplacementPermissions(const QString& file, QFileDevice::Permissions forNew)
{
    // Through a link to the file it names, as the rename replaces that one.
    const QFileInfo info(file);
    if (info.exists())
        return kOwner | (info.permissions() & kGroup);
    // Also reached for a link whose target is missing, since exists() follows links. A forNew of
    // 0644 becomes 0640 here, and a setgid folder raises that to 0660.
    QFileDevice::Permissions p = forNew & ~kOther;
    const QString target = info.isSymLink() ? info.symLinkTarget() : file;
    if (inSetgidFolder(target))
        p |= QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    return p;
}

int GroupOf(const QString& file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return -1;
    return int(st.st_gid);
}

bool KeepGroupOf(int fd, const QString& file)
{
    const int group = GroupOf(file);
    struct stat st {};
    if (group < 0 || fd < 0 || ::fstat(fd, &st) != 0 || int(st.st_gid) == group)
        return true;
    // The -1 leaves the owner as it is.
    return ::fchown(fd, uid_t(-1), gid_t(group)) == 0;
}

bool RestoreGroup(const QString& file, int group)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(file);
    if (group < 0 || ::stat(name.constData(), &st) != 0 || int(st.st_gid) == group)
        return true;
    return ::chown(name.constData(), uid_t(-1), gid_t(group)) == 0;
}
