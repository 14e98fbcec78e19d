#pragma once

#include "readerframes.h" // TDeskReaderType, the desktop reader's protocol

#include <QString>

class IniFile;

// The operator session: set once at login, read everywhere.
extern int CurOperId;
extern int CurProfId;
extern QString CurLevelDep;
extern QString CurLevelReader;
extern qint64 CurSessionId;
extern QString WorkstationName;

// Workstation switches, read from settings.ini at every successful login;
// the settings window and the event-kind window may change them later.
extern int ReaderComPort;
// The reader's device when it is not an on-board port (settings.ini
// [comnumber] device, e.g. /dev/ttyUSB0); empty for /dev/ttyS<n-1>.
extern QString ReaderComDevice;
extern bool ReaderComOn;
extern int ReaderType; // a TDeskReaderType (readerframes.h)
extern bool ReaderConfirmOn;
extern bool SoundOn;
extern bool LiveEventsOn;
extern bool NeedAlarm;
extern bool RestoreGrids;

// Each switch sits in a section named like its key.
void ReadWorkstationSwitches(const IniFile& ini);

// The computer's host name followed by ": OM", cut to 20 characters (the
// width of the task column the journals show).
QString MakeWorkstationName(const QString& hostName);
