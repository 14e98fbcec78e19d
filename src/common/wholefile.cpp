#include "wholefile.h"

#include <QSaveFile>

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

QString WriteWholeFile(const QString& path, const std::function<bool(QFileDevice&)>& write, const QString& refused)
{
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
    // A failed write is remembered by the file and refused here.
    if (!f.commit())
        return f.errorString();
    return {};
}

QString WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    return WriteWholeFile(path, [&bytes](QFileDevice& f) { return f.write(bytes) == bytes.size(); });
}
