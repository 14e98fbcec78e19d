#pragma once

#include <QString>

#include <functional>

class QSettings;

// The values kept for the whole machine rather than for one operator: the
// export positions of the controllers' event logs and what the setup program
// records of the installation. They live in one ini file readable and
// writable by the operators' group and by nobody else.
//
// The store is never essential. A missing or unreadable store reads as the
// caller's default; a write that fails returns false and leaves the caller
// to go on without the value (an event export still succeeds, it only starts
// from the beginning the next time).
class TMachineStore {
public:
    // The store's file: the path set by SetLocation, else the environment
    // variable ORVEX_MACHINE_STORE, else /var/lib/orvex/machine.ini.
    static QString Location();
    // An empty path returns to the environment's or the default location.
    static void SetLocation(const QString& fileName);

    explicit TMachineStore(const QString& fileName = Location());

    QString fileName() const { return fileName_; }

    int readInteger(const QString& name, int def = 0) const;
    QString readString(const QString& name, const QString& def = {}) const;
    bool valueExists(const QString& name) const;

    // The value is on disk when true is returned (the file is replaced
    // whole, never left half written).
    bool writeInteger(const QString& name, int value);
    bool writeString(const QString& name, const QString& value);
    // The value is gone from disk when true is returned (or was never
    // there); the other values stay as they are.
    bool removeValue(const QString& name);

private:
    bool write(const QString& name, const QString& text);
    // Replaces the store with change applied, keeping its group and bits.
    bool rewrite(const std::function<bool(QSettings&)>& change);

    QString fileName_;
};

// The value names of the store.
namespace MachineValues {
// The highest exported event_log.log_id of a controller.
QString CtrlLog(int ctrlId);
inline const QString Path = QStringLiteral("Path");
inline const QString BD = QStringLiteral("BD");
inline const QString VersBD = QStringLiteral("versBD");
inline const QString OrvexBackup = QStringLiteral("OrvexBackup");
inline const QString OrvexRestore = QStringLiteral("OrvexRestore");
inline const QString OrvexManager = QStringLiteral("OrvexManager");
inline const QString VersOrvexBackup = QStringLiteral("versOrvexBackup");
inline const QString VersOrvexRestore = QStringLiteral("versOrvexRestore");
inline const QString VersOrvexManager = QStringLiteral("versOrvexManager");
inline const QString Date = QStringLiteral("Date");
} // namespace MachineValues
