#include "session.h"

#include "IniFile.h"

int CurOperId = 0;
int CurProfId = 0;
QString CurLevelDep;
QString CurLevelReader;
qint64 CurSessionId = 0;
QString WorkstationName;

int ReaderComPort = 1;
QString ReaderComDevice;
bool ReaderComOn = false;
int ReaderType = drOwn;
bool ReaderConfirmOn = false;
bool SoundOn = true;
bool LiveEventsOn = true;
bool NeedAlarm = false;
bool RestoreGrids = true;

void ReadWorkstationSwitches(const IniFile& ini)
{
    const auto flag = [&ini](const char* key, bool def) { return ini.readBool(key, key, def); };
    // A workstation starts without a desktop reader and without confirming
    // remote control by card: both need a reader that a fresh machine does not
    // have, and with them on every door command would be refused. The setup's
    // reader page or the settings window writes the keys when there is one.
    ReaderComPort = ini.readInteger("comnumber", "comnumber", 1);
    ReaderComDevice = ini.readString("comnumber", "device");
    ReaderComOn = flag("comnumberon", false);
    ReaderConfirmOn = flag("flyupravaon", false);
    SoundOn = flag("sound_on", true);
    LiveEventsOn = flag("alert_on", true);
    NeedAlarm = flag("need_alarm", false);
    RestoreGrids = flag("restoregrids", true);
    ReaderType = ini.readInteger("own", "own", drOwn);
}

QString MakeWorkstationName(const QString& hostName)
{
    return (hostName + ": OM").left(20);
}
