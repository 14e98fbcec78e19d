/*
 * Passes every write to WriteWholeFile and turns the error text it returns into an exception; the
 * byte array overload only wraps its data in a callback.
 */
#include "SaveFile.h"

#include "wholefile.h"

#include <QFileDevice>

#include <stdexcept>

namespace report {

void saveFile(const QString& path, const std::function<void(QIODevice&)>& write)
{
    const QString error = WriteWholeFile(path, [&write](QFileDevice& f) {
        write(f);
        return true;
    });
    // An empty text means success.
    if (!error.isEmpty())
        fail(QString("%1: %2").arg(path, error));
}

void saveFile(const QString& path, const QByteArray& bytes)
{
    saveFile(path, [&bytes](QIODevice& f) { f.write(bytes); });
}

void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

} // namespace report
