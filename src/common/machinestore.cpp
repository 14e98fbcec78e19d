#include "machinestore.h"

#include "sharedfiles.h"
#include "wholefile.h"

#include <QFile>
#include <QSettings>

namespace {

QString& explicitLocation()
{
    static QString path;
    return path;
}

// Every value sits in one group, as the values of one registry key did.
const QString Group = QStringLiteral("Orvex");

QString key(const QString& name) { return Group + "/" + name; }

// A pipe, a device or a folder where the store should be is no store: it is
// neither read (a pipe would hold the reader) nor replaced by the write.
bool noStore(const QString& path) { return !NotRegularTarget(path).isEmpty(); }

} // namespace

QString TMachineStore::Location()
{
    if (!explicitLocation().isEmpty())
        return explicitLocation();
    const QString env = qEnvironmentVariable("ORVEX_MACHINE_STORE");
    return env.isEmpty() ? QStringLiteral("/var/lib/orvex/machine.ini") : env;
}

void TMachineStore::SetLocation(const QString& fileName) { explicitLocation() = fileName; }

TMachineStore::TMachineStore(const QString& fileName) : fileName_(fileName) {}

bool TMachineStore::valueExists(const QString& name) const
{
    if (noStore(fileName_))
        return false;
    const QSettings s(fileName_, QSettings::IniFormat);
    return s.contains(key(name));
}

int TMachineStore::readInteger(const QString& name, int def) const
{
    if (noStore(fileName_))
        return def;
    const QSettings s(fileName_, QSettings::IniFormat);
    bool ok = false;
    const int v = s.value(key(name)).toString().trimmed().toInt(&ok);
    return ok ? v : def;
}

QString TMachineStore::readString(const QString& name, const QString& def) const
{
    if (noStore(fileName_))
        return def;
    const QSettings s(fileName_, QSettings::IniFormat);
    return s.contains(key(name)) ? s.value(key(name)).toString() : def;
}

bool TMachineStore::writeInteger(const QString& name, int value) { return write(name, QString::number(value)); }

bool TMachineStore::writeString(const QString& name, const QString& value) { return write(name, value); }

bool TMachineStore::write(const QString& name, const QString& text)
{
    return rewrite([&](QSettings& s) {
        s.setValue(key(name), text);
        s.sync();
        if (s.status() != QSettings::NoError)
            return false;
        // sync() reports no error for a file it could not replace in some
        // cases (a read-only folder); read the value back from disk to be sure.
        const QSettings check(fileName_, QSettings::IniFormat);
        return check.status() == QSettings::NoError && check.value(key(name)).toString() == text;
    });
}

bool TMachineStore::removeValue(const QString& name)
{
    if (!valueExists(name))
        return true;
    return rewrite([&](QSettings& s) {
        s.remove(key(name));
        s.sync();
        if (s.status() != QSettings::NoError)
            return false;
        const QSettings check(fileName_, QSettings::IniFormat);
        return check.status() == QSettings::NoError && !check.contains(key(name));
    });
}

bool TMachineStore::rewrite(const std::function<bool(QSettings&)>& change)
{
    if (noStore(fileName_))
        return false;
    // The store is replaced whole by whoever writes it: the replacement
    // takes the old file's group and group bits again. The operator who
    // happens to create the store shares it with the others of his group.
    const QFileDevice::Permissions perms = ReplacementPermissions(
        fileName_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    const int group = GroupOf(fileName_);
    QSettings s(fileName_, QSettings::IniFormat);
    // A store that exists but cannot be parsed is left alone rather than
    // replaced by one holding only this value.
    if (s.status() != QSettings::NoError)
        return false;
    if (!change(s))
        return false;
    QFile::setPermissions(fileName_, perms);
    RestoreGroup(fileName_, group);
    return true;
}

QString MachineValues::CtrlLog(int ctrlId) { return "ctrllog" + QString::number(ctrlId); }
