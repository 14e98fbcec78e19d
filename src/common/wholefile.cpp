#include "wholefile.h"

#include "safefolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace {

// The file device hands back a large write that the system took only in
// part (a disk that filled up on the way) as bytes written, with no error
// to remember: the rest is written again, and the system's refusal of that
// is what the file remembers and is refused for.
class TWholeFile : public QFile {
public:
    using QFile::QFile;

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        qint64 done = 0;
        while (done < len) {
            const qint64 n = QFile::writeData(data + done, len - done);
            if (n <= 0)
                return done > 0 ? done : -1;
            done += n;
        }
        return done;
    }
};

// What the umask leaves of mode, read without changing the umask (another
// thread may be making a file meanwhile).
mode_t umasked(mode_t mode)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode & ~mode_t(mask);
            }
    return mode & ~mode_t(022);
}

} // namespace

QString NotRegularTarget(const QString& path)
{
    // stat() follows a link, as the save does: a link to a file is saved
    // through, a link to a device is the device.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    return QStringLiteral("Файл %1 не является обычным файлом.").arg(path);
}

QString WriteWholeFile(const QString& path, const std::function<bool(QFileDevice&)>& write, const QString& refused)
{
    // The finished file is renamed over the target, and a rename replaces
    // whatever has the name: a pipe a reader waits on, a device node (as
    // root even one of /dev), so such a target is refused before a byte is
    // written.
    if (const QString why = NotRegularTarget(path); !why.isEmpty())
        return why;
    // A link to a file is written through: the file it leads to is
    // replaced, beside itself.
    const QFileInfo given(path);
    const QFileInfo target(given.exists() ? given.canonicalFilePath() : given.absoluteFilePath());
    const QString dir = QFileInfo(target.absolutePath()).canonicalFilePath();
    const TSafeFolder folder(dir.isEmpty() ? target.absolutePath() : dir);
    if (!folder.ok())
        return folder.problem();
    // A replaced file keeps its own bits, a new one gets what the umask
    // leaves; the owner and the group are whoever writes.
    struct stat st {};
    const mode_t mode = ::stat(QFile::encodeName(target.filePath()).constData(), &st) == 0 ? st.st_mode & 0777
                                                                                            : umasked(0666);
    return folder.replace(
        target.fileName(), uid_t(-1), gid_t(-1), mode,
        [&](int fd) {
            TWholeFile f;
            if (!f.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
                return f.errorString();
            if (!write(f))
                return f.error() != QFileDevice::NoError ? f.errorString() : refused;
            // What is still buffered goes out now, and a write that failed
            // on the way is remembered by the file.
            if (!f.flush() || f.error() != QFileDevice::NoError)
                return f.errorString();
            return QString();
        },
        // Looked at again: the write may have taken long enough for
        // something else to take the name.
        [&] { return NotRegularTarget(path); });
}

QString WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    return WriteWholeFile(path, [&bytes](QFileDevice& f) { return f.write(bytes) == bytes.size(); });
}
