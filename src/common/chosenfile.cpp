#include "chosenfile.h"

#include "systemerror.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TChosenFile refused(TChosenFile::Refusal why, const QString& error)
{
    TChosenFile f;
    f.refusal = why;
    f.error = error;
    return f;
}

TChosenFile unreadable(const QString& path, int error)
{
    return refused(TChosenFile::Unreadable,
                   QStringLiteral("Не удается открыть файл %1: %2").arg(path, SystemErrorText(error)));
}

// The refusal a file's status earns, or None.
TChosenFile judged(const QString& path, const struct stat& st, qint64 limit)
{
    if (!S_ISREG(st.st_mode))
        return refused(TChosenFile::NotRegular, QStringLiteral("Файл %1 не является обычным файлом.").arg(path));
    if (st.st_size > limit)
        return refused(TChosenFile::TooLarge, QStringLiteral("Файл %1 слишком велик (%2 байт, допускается не более %3).")
                                                   .arg(path)
                                                   .arg(qint64(st.st_size))
                                                   .arg(limit));
    return {};
}

} // namespace

TChosenFile ReadChosenFile(const QString& path, qint64 limit, const TChosenFileProgress& progress)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // Before opening: opening a pipe waits for a writer, and opening a
    // device may already act on it.
    if (::stat(name.constData(), &st) != 0)
        return unreadable(path, errno);
    if (TChosenFile r = judged(path, st, limit); !r.ok())
        return r;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return unreadable(path, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // What was opened may not be what was looked at.
    if (::fstat(fd, &st) != 0)
        return unreadable(path, errno);
    if (TChosenFile r = judged(path, st, limit); !r.ok())
        return r;

    TChosenFile f;
    // One byte past the limit tells a file that grew since it was looked at.
    const qint64 most = limit + 1;
    f.bytes.resize(qMin<qint64>(qint64(st.st_size) + 1, most));
    qint64 have = 0;
    // A part at a time, so that a slow disk keeps the caller's progress
    // moving and its stop answered.
    for (;;) {
        if (have == f.bytes.size()) {
            if (have >= most)
                break;
            f.bytes.resize(qMin<qint64>(have + kChosenFilePart, most));
        }
        const ssize_t n =
            ::read(fd, f.bytes.data() + have, size_t(qMin<qint64>(f.bytes.size() - have, kChosenFilePart)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return unreadable(path, errno);
        if (n == 0)
            break;
        have += n;
        if (progress && !progress(have, qint64(st.st_size)))
            return refused(TChosenFile::Stopped, {});
    }
    f.bytes.truncate(have);
    if (have > limit) {
        struct stat grown = st;
        grown.st_size = have;
        return judged(path, grown, limit);
    }
    return f;
}
