#pragma once

#include "ctrlconfig.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Indication profiles: what a controller of kinds 2-4 does with its eighteen
// outputs (leds_param) and its four special blink patterns (leds_custom).
// Every row holds its settings twice, as columns and as the byte string the
// controller takes (led_str, custom_led_str); both are built here from the
// same values so that they never disagree.

// The enumerations below are stored as numbers; they have a fixed underlying
// type so that a number read or typed outside them is a value the checks can
// refuse rather than one the program cannot hold.

// The algorithm of an output, leds_param.alg.
enum TLedAlgorithm : int {
    algNone = 0,
    algArm = 1,
    algAlarm = 2,
    algGuardIndication = 3,
    algAlarmIndication = 4,
    algLock1 = 5,
    algLock2 = 6,
    algAccessIndication = 7,
};

// Throws HwConfigError outside 0..7.
TLedAlgorithm LedAlgorithmFromValue(int alg);
QString LedAlgorithmCaption(TLedAlgorithm alg);
// The names of the states that param1.. param4 stand for; an algorithm with
// fewer states gives a shorter list.
QStringList LedAlgorithmStates(TLedAlgorithm alg);
// The order of the pick list: 1, 2, 3, 4, 0, 5, 6, 7.
QVector<TLedAlgorithm> LedAlgorithmPickOrder();

// What an output does in one state, leds_param.param1..param4.
enum TLedMode : int {
    lmOff = 0,
    lmOn = 1,
    lmBlink500 = 2,
    lmBlinkFast125 = 3,
    lmBlink125_875 = 4,
    lmBlink25_475 = 5,
    lmCountBlink250 = 8,
    lmCountBlink500 = 9,
    lmCustom1 = 28, // the profile's special pattern custom_num 0
    lmCustom2 = 29,
    lmCustom3 = 30,
    lmCustom4 = 31,
};

bool IsLedMode(int value);
// Throws HwConfigError for a value that is no mode.
TLedMode LedModeFromValue(int value);
QString LedModeCaption(TLedMode mode);
// The order of the pick list (the four special patterns before the counted
// blinks).
QVector<TLedMode> LedModePickOrder();

// The eighteen outputs of a profile.
inline constexpr int kLedOutputCount = 18;

struct TLedOutput {
    int ledNum;          // 0..17
    QString outName;     // leds_param.out_name
    QString caption;     // the output's title in the editor
    TLedAlgorithm defaultAlg;
};

// Ordered by led_num.
const QVector<TLedOutput>& LedOutputs();
// Throws HwConfigError for a name that is no output.
const TLedOutput& LedOutputByName(const QString& outName);

// Loops driving an output, leds_param.dev_mask: loop 1 is bit 7, loop 8 bit 0.
int DevMaskBit(int loopNumber);
bool LoopInDevMask(int devMask, int loopNumber);

// One leds_param row.
struct TLedParam {
    int ledNum = 0;
    TLedAlgorithm alg = algNone;
    int devMask = 0;   // 0..255
    int outTime = 0;   // seconds, 0..100
    TLedMode params[4] = {lmOff, lmOff, lmOff, lmOff};

    bool operator==(const TLedParam&) const = default;
};

inline constexpr int kMaxOutTime = 100;

// "NN AA MM TT P1 P2 P3 P4 00". Throws HwConfigError for a value that the
// row cannot hold.
QString EncodeLedStr(const TLedParam& param);
// Throws HwConfigError, naming the string, for anything but the nine bytes
// of a valid row.
TLedParam DecodeLedStr(const QString& ledStr);

// The kind of a special pattern, leds_custom.flags.
enum TLedCustomKind : int {
    lcNone = 0,
    lcSync = 16,     // "синхронизация"
    lcTwoLevel = 32, // "2х-уровневое"
};

inline constexpr int kLedCustomCount = 4;
inline constexpr int kLedCustomDefault = 5;

// One leds_custom row. The four numbers are kept as typed; only their low
// 16 bits reach the string.
struct TLedCustom {
    int customNum = 0; // 0..3
    TLedCustomKind kind = lcNone;
    int tSync = kLedCustomDefault;
    int tOn = kLedCustomDefault;
    int tOff = kLedCustomDefault;
    int kolvo = kLedCustomDefault;

    bool operator==(const TLedCustom&) const = default;
};

// "NN FL FH SL SH OL OH FL FH KL KH". Throws HwConfigError for a pattern
// number outside 0..3 or an unknown kind.
QString EncodeCustomLedStr(const TLedCustom& custom);
// The numbers come back as the 16 bits that the string carries.
TLedCustom DecodeCustomLedStr(const QString& customLedStr);

// The id of a new profile: one above the largest id below 255, or 1 when
// there is none. 0 and 255 are reserved rows of the shipped database; when
// every id from 1 to 254 is taken there is no free id and HwConfigError is
// thrown rather than writing over the reserved profile 255.
int NextLedProfileId(const QVector<int>& existingIds);
