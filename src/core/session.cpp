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
    // A workstation without its own word on the desktop reader has one and
    // confirms remote control with it; the setup's reader page and the
    // settings window write both keys, so a machine without a reader says so.
    ReaderComPort = ini.readInteger("comnumber", "comnumber", 1);
    ReaderComDevice = ini.readString("comnumber", "device");
    ReaderComOn = flag("comnumberon", true);
    ReaderConfirmOn = flag("flyupravaon", true);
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
