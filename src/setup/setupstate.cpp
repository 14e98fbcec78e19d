/*
 * Defines the choices the setup's pages share, with their starting values, and puts them back for
 * a new run. A starting value changed here has to be changed in the reset as well.
 */
#include "setupstate.h"

bool InstallDatabase = false;
bool InstallWorkstation = false;
bool DbServerReady = false;
QString InstallDir;
QString BackupDir;
QString GroupName;
bool CreateStartMenuGroup = false;
bool CreateDesktopShortcut = false;
int SetupReaderPort = 1;
bool SetupReaderOn = false;
bool SetupOwnProtocol = true;
bool SetupReaderConfirm = false;
QString SetupReaderDevice;
QString SetupServerAddress;
QString SetupSummary;
QStringList SetupOperators;

void ResetSetupState()
{
    InstallDatabase = InstallWorkstation = DbServerReady = false;
    InstallDir.clear();
    BackupDir.clear();
    GroupName.clear();
    CreateStartMenuGroup = CreateDesktopShortcut = false;
    SetupReaderPort = 1;
    SetupReaderOn = false;
    SetupOwnProtocol = true;
    SetupReaderConfirm = false;
    SetupReaderDevice.clear();
    SetupServerAddress.clear();
    SetupSummary.clear();
    SetupOperators.clear();
}

// The size checks let a short string count as unticked: "0101" gives both components, "01" the
// database alone, an empty string neither.
TComponentFlags ParseComponentFlags(const QString& flags)
{
    TComponentFlags f;
    f.database = flags.size() > 1 && flags[1] == QLatin1Char('1');
    f.workstation = flags.size() > 3 && flags[3] == QLatin1Char('1');
    return f;
}
