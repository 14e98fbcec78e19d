#include "wholefile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>

namespace {

// The file device hands back a large write that the system took only in
// part (a disk that filled up on the way) as bytes written, with no error
// to remember: the rest is written again, and the system's refusal of that
// is what the file remembers and its commit refuses.
class TWholeFile : public QSaveFile {
public:
    using QSaveFile::QSaveFile;

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        qint64 done = 0;
        while (done < len) {
            const qint64 n = QSaveFile::writeData(data + done, len - done);
            if (n <= 0)
                return done > 0 ? done : -1;
            done += n;
        }
        return done;
    }
};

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
    TWholeFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    if (!write(f)) {
        const bool failed = f.error() != QFileDevice::NoError;
        const QString reason = f.errorString();
        f.cancelWriting();
        return failed ? reason : refused;
    }
    // What is still buffered goes out now: the commit would rename a file
    // whose last bytes the disk refused.
    if (!f.flush()) {
        const QString reason = f.errorString();
        f.cancelWriting();
        return reason;
    }
    // Looked at again: the write may have taken long enough for something
    // else to take the name.
    if (const QString why = NotRegularTarget(path); !why.isEmpty()) {
        f.cancelWriting();
        return why;
    }
    // A failed write is remembered by the file and refused here.
    if (!f.commit())
        return f.errorString();
    return {};
}

QString WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    return WriteWholeFile(path, [&bytes](QFileDevice& f) { return f.write(bytes) == bytes.size(); });
}
