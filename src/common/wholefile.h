#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QFileDevice;

// Writing a file whole or not at all: the bytes go into a temporary file
// beside the target, which replaces the target only once everything was
// written (made and renamed through the target's folder by
// TSafeFolder::replace), so a failed or refused write leaves the old file
// exactly as it was (or no file). A new file gets the permissions the
// umask leaves of 0666; a replaced file keeps its own. Callers that must
// set modes or groups of their own do so after a write that went through.

// A target that exists and is no regular file (a pipe, a device, a
// folder, a link to one of them) is refused with NotRegularTarget's reason
// and nothing is written; a link to a regular file is written through.

// `write` puts the content into the file (its permissions and group may be set there before a byte is written); returning false abandons the
// file. A failed write to the device is remembered and refuses the file
// too. Returns an empty text when the file is in place, else the reason
// (the system's, or `refused` when `write` gave up).
QString WriteWholeFile(const QString& path, const std::function<bool(QFileDevice&)>& write,
                       const QString& refused = QStringLiteral("запись прервана"));
QString WriteWholeFile(const QString& path, const QByteArray& bytes);

// Why `path` may not be written over: empty when nothing is there or a
// regular file (a link followed), else "Файл … не является обычным файлом."
// A caller with long work before its write asks this first.
QString NotRegularTarget(const QString& path);
