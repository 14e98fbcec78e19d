#pragma once

#include <QString>

// The command queue. Nothing reaches a controller except through the
// database: a window writes a row into control_commands (immediate) or
// control_plan (deferred or periodic), the hardware server executes it and
// writes the answer and the flag back ('Y' waiting, 'T' held, 'X' done,
// 'F' failed, 'E' address taken).
//
// The sending rule: hold DM->trWrite in a dbkit::TransactionGuard, queue,
// call NotifyCommandServer after immediate commands, then commit the guard.
// The routines here never commit, so one commit makes a whole batch visible
// to the hardware server at once, and an error before the commit leaves
// nothing queued. The wake-up belongs before that commit: called after it,
// NotifyCommandServer opens trWrite again and its event waits there for the
// next unrelated save. They raise the database's error to the caller.

// The command codes the workstation queues. A code plus 128 is the same
// command for the controller's second channel (reader_code_number 1).
constexpr int cmdChannel2 = 128;

constexpr int cmdWriteRights = 7;         // token's rights; queued by the database
constexpr int cmdClearMemory = 8;         // data: cmdGuardData
constexpr int cmdOpenLock = 12;           // empty, or the access point (kind 1)
constexpr int cmdOpenLock2 = 140;
constexpr int cmdBlockLock = 13;
constexpr int cmdBlockLock2 = 141;
constexpr int cmdReadAllParams = 17;
constexpr int cmdWriteParam = 21;         // parameter number and value bytes
constexpr int cmdWriteParam2 = 149;
constexpr int cmdReadParam = 22;          // parameter number
constexpr int cmdReadParam2 = 150;
constexpr int cmdFreePass = 23;           // "01" on, "00" off; kind 1: its point
constexpr int cmdFreePass2 = 151;
constexpr int cmdArm = 24;                // "01" arm, "00" disarm
constexpr int cmdArm2 = 152;
constexpr int cmdReadTokens = 29;         // the controller id in decimal
constexpr int cmdDeleteTokenRights = 32;  // queued by the database
constexpr int cmdDeleteToken = 34;        // composite; the token's code number
constexpr int cmdTablo = 35;              // "06" + display characters
constexpr int cmdResetApb = 38;           // the token's mixed code, pairs each followed by a blank
constexpr int cmdFire = 52;               // data: cmdFireGuardData
constexpr int cmdDeleteUnusedTokens = 54; // data: cmdGuardData
constexpr int cmdConfigChanged = 100;     // ctrl_id = the line; data: the line id in decimal
constexpr int cmdReloadServer = 101;      // client_ip = the host
constexpr int cmdOpenLockEx = 196;        // point, "02"
constexpr int cmdSetMode = 197;           // point, mode: DoorModeData (doormodes.h)
constexpr int cmdArmZone = 201;
constexpr int cmdDisarmZone = 202;
constexpr int cmdResetZone = 203;
constexpr int cmdReadLoop = 211;          // loop "01".."08", or empty
constexpr int cmdArmSecurity = 214;       // loop number
constexpr int cmdDisarmSecurity = 215;
constexpr int cmdZoneMask = 219;          // action, zone bit mask
constexpr int cmdAddrMode = 600;          // the address
constexpr int cmdSetAddr = 601;           // the new address
constexpr int cmdAddrModeExit = 602;
constexpr int cmdFindCtrls = 603;         // ctrl_id = the line, reader_code_number 2
constexpr int cmdWriteRightsBatch = 604;

// The guard payloads that keep a stray command from wiping a controller:
// clearing its memory (8) and deleting unused tokens (54) carry nine bytes,
// the fire alarm (52) its own. The controller refuses these commands with
// any other data.
extern const char* const cmdGuardData;
extern const char* const cmdFireGuardData;

// Queues an immediate command for controller ctrlId (0: every controller or
// the server itself; the line for codes 100 and 603) and returns the new
// command_id. data is hexadecimal byte pairs separated by single blanks.
int AddControlCommand(int code, int ctrlId, int readerNum, const QString& data);

// Queues a deferred command due at execTime ('yyyy-mm-dd hh:nn:ss'), once
// (repeatFlag "N") or every repeatMinutes minutes (repeatFlag "Y"); returns
// the new command_id. The hardware server runs it when due: no wake-up.
int AddControlPlan(int code, int ctrlId, int readerNum, const QString& data, const QString& execTime,
                   const QString& repeatFlag, double repeatMinutes);

// Wakes the hardware server; its event arrives when trWrite commits, so it
// is called before the commit of the work it announces.
void NotifyCommandServer();

// Asks the hardware server on host clientIp to re-read its configuration. A
// host has at most one such row: queuing again turns it into a new waiting
// command with a new id.
void QueueReloadCommand(const QString& clientIp);
