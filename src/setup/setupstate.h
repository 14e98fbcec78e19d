#pragma once

#include <QString>
#include <QStringList>

// What the pages of the setup share for the whole run (the setup's own
// data module): the choices of the earlier pages, read by the engine.
extern bool InstallDatabase;
extern bool InstallWorkstation;
// Set once the database-server part of the engine has completed, so that a
// second press of Next only repeats the connection (a mistyped account
// password is retried without touching the server again).
extern bool DbServerReady;
extern QString InstallDir;
extern QString BackupDir;
extern QString GroupName;
extern bool CreateStartMenuGroup;
extern bool CreateDesktopShortcut;
extern int SetupReaderPort;
extern bool SetupReaderOn;
extern bool SetupOwnProtocol;
extern bool SetupReaderConfirm;
// The reader's device when it is not the on-board port of SetupReaderPort
// (a USB or ACM device, a /dev/serial/by-id name); empty otherwise.
extern QString SetupReaderDevice;
// Where the installed server takes connections (the database page): empty
// for every address of the machine, "localhost" for this machine alone, or
// one address.
extern QString SetupServerAddress;
// What the installation says of itself once done: how further workstations
// connect, who may run the workstation (the finish page shows it).
extern QString SetupSummary;
// The Linux accounts of the database page that run the workstation: they
// get the desktop shortcut too.
extern QStringList SetupOperators;

// The program's title, every page's caption.
inline const QString SetupTitle = QStringLiteral("Установка OrvexAccess 4.0");

// Back to the values of a new run.
void ResetSetupState();

// The component flag string of the component page: character 1 reserved,
// then one character per list item ('1' ticked).
struct TComponentFlags {
    bool database = false;
    bool workstation = false;
};
TComponentFlags ParseComponentFlags(const QString& flags);
