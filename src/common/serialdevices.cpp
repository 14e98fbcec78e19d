/*
 * Lists the serial devices a reader can be offered and checks a device name before use.
 * ListSerialDevices gathers candidates from the by-id folder and the device folder and passes each
 * through SerialDeviceProblem, so the list and the check follow the same rules. The check accepts
 * a device that is not there yet, so the list skips dangling links itself. The folders come in as
 * a parameter, and nothing is kept between calls.
 */
#include "serialdevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Device nodes of one kind, in the order of their numbers.
QStringList numbered(const QDir& dev, const QString& prefix)
{
    // QDir::System is needed because device nodes are not regular files and would be left out. The
    // glob also lets in names without a pure number at the end; the expression drops those.
    QStringList names = dev.entryList({prefix + "*"}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    const QRegularExpression re("^" + QRegularExpression::escape(prefix) + "(\\d+)$");
    names.erase(std::remove_if(names.begin(), names.end(), [&](const QString& n) { return !re.match(n).hasMatch(); }),
                names.end());
    // Compared as numbers, so ttyS2 comes before ttyS10.
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        return re.match(a).captured(1).toInt() < re.match(b).captured(1).toInt();
    });
    return names;
}

// A port counts as absent when its type reads 0, or when it has an entry in sysTty but the type
// file does not open. With no entry at all it counts as present.
bool hasUart(const TSerialDeviceFolders& folders, const QString& name)
{
    QFile type(folders.sysTty + "/" + name + "/type");
    // Without the kernel's word on it the port is taken as it is.
    if (!type.open(QIODevice::ReadOnly))
        return !QFileInfo::exists(folders.sysTty + "/" + name) || !QFileInfo::exists(folders.sysTty);
    return type.readAll().trimmed() != "0";
}

} // namespace

QList<TSerialDevice> ListSerialDevices(const TSerialDeviceFolders& folders)
{
    QList<TSerialDevice> out;
    const QDir byId(folders.dev + "/serial/by-id");
    for (const QFileInfo& link : byId.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        // An entry that is no link gets an empty target and is left to SerialDeviceProblem, which
        // wants a link in this folder.
        const QString target = link.isSymLink() ? QFileInfo(link.symLinkTarget()).absoluteFilePath() : QString();
        // A link left behind by a device that is gone leads nowhere.
        if (!target.isEmpty() && !QFileInfo::exists(target))
            continue;
        if (!SerialDeviceProblem(link.absoluteFilePath(), folders).isEmpty())
            continue;
        out << TSerialDevice{link.absoluteFilePath(), target,
                             link.fileName() + (target.isEmpty() ? QString() : " (" + target + ")")};
    }
    const QDir dev(folders.dev);
    // What the list offers is opened when chosen: only what the check takes.
    const auto add = [&](const QString& name) {
        if (SerialDeviceProblem(dev.filePath(name), folders).isEmpty())
            out << TSerialDevice{dev.filePath(name), {}, dev.filePath(name)};
    };
    for (const QString& name : numbered(dev, "ttyS"))
        if (hasUart(folders, name))
            add(name);
    for (const QString& prefix : {QStringLiteral("ttyUSB"), QStringLiteral("ttyACM")})
        for (const QString& name : numbered(dev, prefix))
            add(name);
    return out;
}

QString OnBoardPortDevice(int number, const TSerialDeviceFolders& folders)
{
    // Port 4 gives ttyS3; 0 and negative numbers give ttyS0, as 1 does.
    return folders.dev + "/ttyS" + QString::number(qMax(number - 1, 0));
}

int OnBoardPortNumber(const QString& device, const TSerialDeviceFolders& folders)
{
    // The match is on the text alone, with no link followed: /dev/ttyS3 gives 4, while a by-id
    // name leading to it gives 0.
    const auto m = QRegularExpression("^" + QRegularExpression::escape(folders.dev) + "/ttyS(\\d+)$").match(device);
    return m.hasMatch() ? m.captured(1).toInt() + 1 : 0;
}

namespace {

// Looks at the name only; nothing has to exist there. The file must sit directly in the device
// folder, so a matching name in a subfolder is refused.
bool serialName(const QString& path, const TSerialDeviceFolders& folders)
{
    static const QRegularExpression number("^tty(S|USB|ACM)\\d+$");
    return QFileInfo(path).absolutePath() == QDir::cleanPath(folders.dev) &&
        number.match(QFileInfo(path).fileName()).hasMatch();
}

} // namespace

QString SerialDeviceProblem(const QString& device, const TSerialDeviceFolders& folders, QString* node)
{
    // Cleared first, so node stays empty on every refusal and for a device not plugged in yet.
    if (node)
        node->clear();
    const QString kinds = QStringLiteral("это не последовательный порт (%1/ttyS*, %1/ttyUSB*, %1/ttyACM* или "
                                         "%1/serial/by-id/*)")
                              .arg(QDir::cleanPath(folders.dev));
    if (!device.startsWith('/'))
        return kinds;
    // Cleaned before the comparison, so /dev/../dev/ttyS0 is judged as /dev/ttyS0.
    QString path = QDir::cleanPath(device);
    struct stat st {};
    if (QFileInfo(path).absolutePath() == QDir::cleanPath(folders.dev + "/serial/by-id")) {
        // lstat sees the link itself, not the device behind it. A missing link is accepted with
        // node left empty.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return errno == ENOENT ? QString() : kinds;
        if (!S_ISLNK(st.st_mode))
            return kinds;
        // udev's link leads to the device in its folder: one step, and that
        // must be a serial device's name.
        const QString target = QFileInfo(path).symLinkTarget();
        if (!serialName(target, folders))
            return QStringLiteral("ссылка ведет на %1, а это не последовательный порт").arg(target);
        path = target;
    } else if (!serialName(path, folders)) {
        return kinds;
    }
    // The device folder is root's: a link there is the system's.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ? QString() : kinds;
    // A name of the right form is not enough: a regular file or a pipe could bear it too.
    if (!S_ISCHR(st.st_mode))
        return S_ISREG(st.st_mode) ? QStringLiteral("это обычный файл, а не устройство")
                                   : QStringLiteral("это не символьное устройство");
    // For a by-id name this is the device the link leads to, not the link.
    if (node)
        *node = path;
    return {};
}
