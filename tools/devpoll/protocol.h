#pragma once

// The simulated controllers' side of the command data: parsing of the byte
// texts that the queue carries, the guard values the controllers insist on,
// and the controller memory of tokens and rights.

#include "controllerguards.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace devpoll {

// The command codes this stand-in executes specially (a code plus 128 is the
// same command on the second channel).
enum CommandCode {
    cmdWriteRights = 7,
    cmdClearMemory = 8,
    cmdOpenLock = 12,
    cmdBlockLock = 13,
    cmdWriteParam = 21,
    cmdFreePass = 23,
    cmdArm = 24,
    cmdReadTokens = 29,
    cmdRemoveToken = 32,
    cmdDeleteToken = 34,
    cmdTablo = 35,
    cmdResetApb = 38,
    cmdFire = 52,
    cmdDeleteUnusedTokens = 54,
    cmdConfigChanged = 100,
    cmdReloadServer = 101,
    cmdChannel2 = 128,
    cmdOpenLockEx = 196,
    cmdSetMode = 197,
    cmdArmZone = 201,
    cmdDisarmZone = 202,
    cmdResetZone = 203,
    cmdReadLoop = 211,
    cmdArmSecurity = 214,
    cmdDisarmSecurity = 215,
    cmdZoneMask = 219,
    cmdAddrMode = 600,
    cmdSetAddr = 601,
    cmdAddrModeExit = 602,
    cmdFindCtrls = 603,
    cmdWriteRightsBatch = 604,
};

// "0A FF 01" -> {10, 255, 1}. Bytes are two hexadecimal digits separated by
// blanks; anything else (odd digits, other characters) gives nothing.
std::optional<std::vector<int>> parseHexBytes(const QString& data);
// Hexadecimal digits and blanks only: the check for data composed by the
// database whose inner layout this stand-in does not read.
bool isHexText(const QString& data);
// Two upper-case hexadecimal digits per byte, separated by blanks.
QString hexBytes(const std::vector<int>& bytes);
// Bytes joined into one code text, as tokens.token_code_number is written.
QString hexCode(const std::vector<int>& bytes, size_t from, size_t count);
// True when data is exactly the guard (case and spacing as the protocol
// writes it are not significant).
bool guardMatches(const QString& data, const char* guard);

// What a controller keeps about one token on one of its channels.
struct ChannelRights {
    int access = 0;   // bit 0 pass, bit 1 arm, bit 2 disarm
    int schedule = 0; // time byte: slot bits or shift schedule
    int apb = 0;
    int zone = 0;
    bool operator==(const ChannelRights&) const = default;
};

// One token in a controller's memory, as command 7 writes it.
struct TokenRecord {
    int tokenId = 0; // the database's id, when the writer named it
    QString codeNumber; // 16 hex digits
    QString codeMix;    // 16 hex digits
    int state = 0;      // 0 valid, 1 blocked, 2 outside its validity
    ChannelRights channel[2];
    QDate cycleStart;
    bool operator==(const TokenRecord&) const = default;
};

// Command 7's 28 bytes; nothing when the data does not have that layout.
std::optional<TokenRecord> parseRightsRecord(const QString& data);
// Command 32's 16 bytes (code number and mix code).
std::optional<std::pair<QString, QString>> parseTokenCodes(const QString& data);

// One time-zone slot of a universal controller (kind 0), as command 21
// writes it: "40 0K FH FM TH TM WD", slot K (1..7) open from FH:FM to TH:TM
// (the last minute included) on the days of the mask WD (bit 0 Monday ..
// bit 6 Sunday). The zero zone (00 00 00 00 00) is never open.
struct TimeZoneSlot {
    int from = 0;     // minutes after midnight
    int to = 0;       // minutes after midnight, the minute itself included
    int weekdays = 0; // day mask
    bool contains(const QDateTime& at) const;
    bool operator==(const TimeZoneSlot&) const = default;
};
// The slot number (1..7) and the slot of command 21's data; nothing when the
// data is not a time-zone slot.
std::optional<std::pair<int, TimeZoneSlot>> parseTimeZoneSlot(const QString& data);

// The seven slots a universal controller holds; a slot it never received is
// the zero zone.
struct TimeZones {
    TimeZoneSlot slot[7];
    // A token's time byte: 255 always, else the slots of its set bits.
    bool allows(int scheduleByte, const QDateTime& at) const;
};

// The event a controller reports for a token presented at a channel.
enum PassEvent {
    evPass = 1,
    evUnknownToken = 6,
    evNoRights = 7,
    evOutsideZone = 8,
    evBlocked = 9,
    evExpired = 10,
};
// zones: the controller's time zones when it judges by them (kind 0), else
// null; at: when the token is presented.
PassEvent judgePass(const TokenRecord* record, int channel, const TimeZones* zones = nullptr,
                    const QDateTime& at = {});

// A controller's memory of tokens, keyed by code number.
class RightsMemory {
public:
    void write(const TokenRecord& r) { byCode_.insert(r.codeNumber, r); }
    bool remove(const QString& codeNumber) { return byCode_.remove(codeNumber.toUpper()) > 0; }
    void clear() { byCode_.clear(); }
    // Drops the tokens that may pass on no channel; returns how many went.
    int removeUnused();
    // By code number or mix code.
    const TokenRecord* find(const QString& code) const;
    QList<TokenRecord> records() const { return byCode_.values(); }
    int size() const { return int(byCode_.size()); }

private:
    QHash<QString, TokenRecord> byCode_;
};

} // namespace devpoll

namespace devpoll {

// The mode a group of loops shows (a controller, a section, a sector):
// 3 alarm when any loop is in alarm, else 2 not ready when any is, 1 armed
// when all are armed, 0 otherwise. Loops not in use (200) do not count.
int aggregateMode(const std::vector<int>& modes);
// 3 faulty when any loop is faulty, 2 not ready when any is not ready, else
// 1 ready.
int aggregateState(const std::vector<int>& states);

} // namespace devpoll
