#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Reading a file a person chose (a picture, an event file, a saved report).
// Only a regular file is read: a pipe would hold the program in open() until
// some writer came, and a device such as /dev/zero never ends while its size
// says 0. The file is looked at before it is opened, opened without waiting,
// and looked at again through the opened descriptor, so a pipe or device
// put in its place in between is refused as well; reading stops at `limit`
// bytes, and a file that grew past the limit meanwhile is refused too.
struct TChosenFile {
    enum Refusal { None, Unreadable, NotRegular, TooLarge, Stopped };
    QByteArray bytes;
    Refusal refusal = None;
    // Why the file was refused, in Russian, naming the file.
    QString error;
    bool ok() const { return refusal == None; }
};

// How far a read has come: `done` bytes of `total` (the size the file had
// when it was opened), told after each part of at most kChosenFilePart
// bytes; false stops the read, which is then refused as Stopped with no
// error text.
using TChosenFileProgress = std::function<bool(qint64 done, qint64 total)>;
inline constexpr qint64 kChosenFilePart = qint64(1) << 20;

TChosenFile ReadChosenFile(const QString& path, qint64 limit, const TChosenFileProgress& progress = {});
