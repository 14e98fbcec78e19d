#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace report {

// Every file the reports write goes through here: into a temporary file
// beside the target that replaces it only when complete, so a failed export
// leaves the old file as it was. A new file gets the permissions the umask
// leaves of 0666, the same for every kind of export; a replaced file keeps
// its own. Throw std::runtime_error with the reason.
void saveFile(const QString& path, const std::function<void(QIODevice&)>& write);
void saveFile(const QString& path, const QByteArray& bytes);

// Fails a report file's reading or writing: throws std::runtime_error with
// `what`.
[[noreturn]] void fail(const QString& what);

} // namespace report
