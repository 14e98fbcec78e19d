#include "SaveFile.h"

#include <QSaveFile>

#include <stdexcept>

namespace report {

void saveFile(const QString& path, const std::function<void(QIODevice&)>& write)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(QString("%1: %2").arg(path, f.errorString()).toStdString());
    write(f);
    // A failed write is remembered by the file and refused here.
    if (!f.commit())
        throw std::runtime_error(QString("%1: %2").arg(path, f.errorString()).toStdString());
}

void saveFile(const QString& path, const QByteArray& bytes)
{
    saveFile(path, [&bytes](QIODevice& f) { f.write(bytes); });
}

} // namespace report
