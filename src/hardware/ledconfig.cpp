/*
 * Translates output and special-pattern settings between structs and the hex byte strings a
 * controller takes, and supplies the captions, pick orders and output table that go with them.
 * Encoding checks the settings that have a fixed range or list of values, then formats the bytes
 * through byteString; decoding splits the text with readBytes and refuses bytes outside the same
 * limits before casting them to enums. Refused values end in HwConfigError, so a caller gets
 * either a complete result or an exception. The only shared state is the constant output table, so
 * calls may come in any order.
 */
#include "ledconfig.h"

#include <algorithm>
#include <vector>

namespace {

// Keeps the low 8 bits and pads to two upper-case digits, so 10 becomes "0A". The fixed width
// matters because readBytes finds each byte by its position.
QString hexByte(int value)
{
    return QString::number(value & 0xFF, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

QString byteString(const std::vector<int>& bytes)
{
    QStringList parts;
    for (int b : bytes)
        parts << hexByte(b);
    return parts.join(QLatin1Char(' '));
}

// Exactly `count` bytes of two hex digits, one blank between them and none
// around; empty for anything else.
std::optional<std::vector<int>> readBytes(const QString& text, int count)
{
    // Each byte takes three characters except the last, which has no blank after it: 9 bytes need
    // 26 characters and 11 need 32. Once the length matches, the indexing below cannot run past
    // the text.
    if (text.size() != count * 3 - 1)
        return std::nullopt;
    std::vector<int> bytes;
    for (int k = 0; k < count; ++k) {
        if (k > 0 && text[3 * k - 1] != QLatin1Char(' '))
            return std::nullopt;
        const QString digits = text.mid(3 * k, 2);
        int value = 0;
        for (QChar c : digits) {
            // QChar::isDigit also accepts decimal digits of other scripts, hence the limit to
            // ASCII. Letters pass in either case, although hexByte writes upper case only.
            const int d = c.isDigit() && c.unicode() < 128 ? c.digitValue()
                : (c >= QLatin1Char('A') && c <= QLatin1Char('F'))   ? c.unicode() - 'A' + 10
                : (c >= QLatin1Char('a') && c <= QLatin1Char('f'))   ? c.unicode() - 'a' + 10
                                                                     : -1;
            if (d < 0)
                return std::nullopt;
            value = value * 16 + d;
        }
        bytes.push_back(value);
    }
    return bytes;
}

} // namespace

// The range test is enough because the algorithm numbers have no gaps. An algorithm added after
// the last one needs the upper bound moved here and in DecodeLedStr.
TLedAlgorithm LedAlgorithmFromValue(int alg)
{
    if (alg < algNone || alg > algAccessIndication)
        throw HwConfigError(QStringLiteral("Неизвестный алгоритм выхода: %1").arg(alg));
    return static_cast<TLedAlgorithm>(alg);
}

QString LedAlgorithmCaption(TLedAlgorithm alg)
{
    // The value is checked before the switch, so a number cast into the enum without a check
    // throws instead of taking the caption after the switch, which belongs to the last algorithm.
    switch (LedAlgorithmFromValue(alg)) {
    case algNone: return QStringLiteral("Без алгоритма");
    case algArm: return QStringLiteral("ARM");
    case algAlarm: return QStringLiteral("ALARM");
    case algGuardIndication: return QStringLiteral("Индикация охранная");
    case algAlarmIndication: return QStringLiteral("Индикация тревожная");
    case algLock1: return QStringLiteral("Замок1");
    case algLock2: return QStringLiteral("Замок2");
    case algAccessIndication: break;
    }
    return QStringLiteral("Индикация доступа");
}

// The position in the list is the index into TLedParam::params, so the order carries meaning. The
// two four-state indications differ: index 1 is "невзятие" for algGuardIndication but "охрана" for
// algAlarmIndication.
QStringList LedAlgorithmStates(TLedAlgorithm alg)
{
    switch (LedAlgorithmFromValue(alg)) {
    case algNone: return {QStringLiteral("при вкл.")};
    case algArm: return {QStringLiteral("снято"), QStringLiteral("охрана")};
    case algAlarm: return {QStringLiteral("нет тр"), QStringLiteral("тревога")};
    case algGuardIndication:
        return {QStringLiteral("снято"), QStringLiteral("невзятие"), QStringLiteral("охрана"),
                QStringLiteral("задержки")};
    case algAlarmIndication:
        return {QStringLiteral("снято"), QStringLiteral("охрана"), QStringLiteral("невзятие"),
                QStringLiteral("тревога")};
    case algLock1:
    case algLock2: return {QStringLiteral("закрыто"), QStringLiteral("открыто")};
    case algAccessIndication: break;
    }
    return {QStringLiteral("закрыто"), QStringLiteral("открыто"), QStringLiteral("кнопка")};
}

QVector<TLedAlgorithm> LedAlgorithmPickOrder()
{
    return {algArm, algAlarm, algGuardIndication, algAlarmIndication, algNone, algLock1, algLock2,
            algAccessIndication};
}

bool IsLedMode(int value)
{
    // The modes are not contiguous: 6, 7 and 10 to 27 are refused, so one test from lowest to
    // highest would let unknown numbers through.
    return (value >= lmOff && value <= lmBlink25_475) || value == lmCountBlink250 || value == lmCountBlink500
        || (value >= lmCustom1 && value <= lmCustom4);
}

TLedMode LedModeFromValue(int value)
{
    if (!IsLedMode(value))
        throw HwConfigError(QStringLiteral("Неизвестный режим выхода: %1").arg(value));
    return static_cast<TLedMode>(value);
}

QString LedModeCaption(TLedMode mode)
{
    switch (LedModeFromValue(mode)) {
    case lmOff: return QStringLiteral("Выключить");
    case lmOn: return QStringLiteral("Включить");
    case lmBlink500: return QStringLiteral("Мигание 500/500");
    case lmBlinkFast125: return QStringLiteral("Быстрое мигание 125/125");
    case lmBlink125_875: return QStringLiteral("Мигание 125/875");
    case lmBlink25_475: return QStringLiteral("Мигание 25/475");
    case lmCustom1: return QStringLiteral("Спецалгоритм1");
    case lmCustom2: return QStringLiteral("Спецалгоритм2");
    case lmCustom3: return QStringLiteral("Спецалгоритм3");
    case lmCustom4: return QStringLiteral("Спецалгоритм4");
    case lmCountBlink250: return QStringLiteral("Мигагие 250/250, X*500 +1c");
    case lmCountBlink500: break;
    }
    return QStringLiteral("Мигагие 500/500, X*1000 +1c");
}

QVector<TLedMode> LedModePickOrder()
{
    return {lmOff,     lmOn,      lmBlink500, lmBlinkFast125, lmBlink125_875,  lmBlink25_475,
            lmCustom1, lmCustom2, lmCustom3,  lmCustom4,      lmCountBlink250, lmCountBlink500};
}

// The table is built on the first call and lives until the program ends, so references into it
// stay valid. Entries stand at the index equal to their ledNum.
const QVector<TLedOutput>& LedOutputs()
{
    static const QVector<TLedOutput> outputs = {
        {0, QStringLiteral("led_red"), QStringLiteral("светодиод красный"), algNone},
        {1, QStringLiteral("led_gr"), QStringLiteral("светодиод зеленый"), algNone},
        {2, QStringLiteral("lock"), QStringLiteral("Замок1"), algLock1},
        {3, QStringLiteral("rele1"), QStringLiteral("Реле R1"), algNone},
        {4, QStringLiteral("rele2"), QStringLiteral("Реле R2"), algNone},
        {5, QStringLiteral("arm"), QStringLiteral("выход ARM 1"), algArm},
        {6, QStringLiteral("alarm"), QStringLiteral("выход ALARM 1"), algAlarm},
        {7, QStringLiteral("rfid_red"), QStringLiteral("RFID красный 1"), algNone},
        {8, QStringLiteral("rfid_gr"), QStringLiteral("RFID зеленый 1"), algNone},
        {9, QStringLiteral("бузер"), QStringLiteral("Бузер 1"), algNone},
        {10, QStringLiteral("lock2"), QStringLiteral("Замок2"), algLock2},
        {11, QStringLiteral("rele3"), QStringLiteral("Реле R3"), algNone},
        {12, QStringLiteral("rele4"), QStringLiteral("Реле R4"), algNone},
        {13, QStringLiteral("arm2"), QStringLiteral("выход ARM 2"), algArm},
        {14, QStringLiteral("alarm2"), QStringLiteral("выход ALARM 2"), algAlarm},
        {15, QStringLiteral("rfid_red2"), QStringLiteral("RFID красный 2"), algNone},
        {16, QStringLiteral("rfid_gr2"), QStringLiteral("RFID зеленый 2"), algNone},
        {17, QStringLiteral("бузер2"), QStringLiteral("Бузер 2"), algNone},
    };
    return outputs;
}

const TLedOutput& LedOutputByName(const QString& outName)
{
    // The match is exact, including case and alphabet: the two buzzer names are stored in
    // Cyrillic.
    for (const auto& o : LedOutputs())
        if (o.outName == outName)
            return o;
    throw HwConfigError(QStringLiteral("Неизвестный выход контроллера: \"%1\"").arg(outName));
}

int DevMaskBit(int loopNumber)
{
    if (loopNumber < 1 || loopNumber > kLoopCount)
        throw HwConfigError(QStringLiteral("Неверный номер шлейфа: %1").arg(loopNumber));
    // Loops are numbered from 1 and run from the high bit down: with eight loops, loop 1 gives 1
    // << 7 = 128 and loop 3 gives 1 << 5 = 32.
    return 1 << (kLoopCount - loopNumber);
}

// A loop number out of range throws from DevMaskBit rather than answering false. With mask 160
// (128 + 32), loops 1 and 3 are in and the others are out.
bool LoopInDevMask(int devMask, int loopNumber)
{
    return devMask & DevMaskBit(loopNumber);
}

QString EncodeLedStr(const TLedParam& p)
{
    if (p.ledNum < 0 || p.ledNum >= kLedOutputCount)
        throw HwConfigError(QStringLiteral("Неверный номер выхода: %1").arg(p.ledNum));
    // Called only for its check; the returned value is not needed.
    LedAlgorithmFromValue(p.alg);
    if (p.devMask < 0 || p.devMask > 0xFF)
        throw HwConfigError(QStringLiteral("Неверная маска шлейфов: %1").arg(p.devMask));
    if (p.outTime < 0 || p.outTime > kMaxOutTime)
        throw HwConfigError(QStringLiteral("Неверное время выхода: %1").arg(p.outTime));
    // Output 5 with algorithm 1, mask 128, time 10 and modes 0, 1, 0, 0 becomes "05 01 80 0A 00 01
    // 00 00 00". The final zero is a fixed ninth byte that DecodeLedStr insists on.
    std::vector<int> bytes = {p.ledNum, p.alg, p.devMask, p.outTime};
    for (TLedMode m : p.params)
        bytes.push_back(LedModeFromValue(m));
    bytes.push_back(0);
    return byteString(bytes);
}

TLedParam DecodeLedStr(const QString& ledStr)
{
    const auto bad = [&ledStr](const QString& why) {
        return HwConfigError(QStringLiteral("Неверная строка выхода \"%1\": %2").arg(ledStr, why));
    };
    const auto bytes = readBytes(ledStr, 9);
    if (!bytes)
        throw bad(QStringLiteral("ожидается 9 байт"));
    const auto& b = *bytes;
    TLedParam p;
    // readBytes yields values from 0 to 255, so only upper limits need testing here, and the mask
    // byte needs no test at all.
    if (b[0] >= kLedOutputCount)
        throw bad(QStringLiteral("номер выхода"));
    p.ledNum = b[0];
    if (b[1] > algAccessIndication)
        throw bad(QStringLiteral("алгоритм"));
    p.alg = static_cast<TLedAlgorithm>(b[1]);
    p.devMask = b[2];
    if (b[3] > kMaxOutTime)
        throw bad(QStringLiteral("время"));
    p.outTime = b[3];
    for (int i = 0; i < 4; ++i) {
        if (!IsLedMode(b[4 + i]))
            throw bad(QStringLiteral("режим"));
        p.params[i] = static_cast<TLedMode>(b[4 + i]);
    }
    if (b[8] != 0)
        throw bad(QStringLiteral("последний байт"));
    return p;
}

QString EncodeCustomLedStr(const TLedCustom& c)
{
    if (c.customNum < 0 || c.customNum >= kLedCustomCount)
        throw HwConfigError(QStringLiteral("Неверный номер спецалгоритма: %1").arg(c.customNum));
    if (c.kind != lcNone && c.kind != lcSync && c.kind != lcTwoLevel)
        throw HwConfigError(QStringLiteral("Неверный вид спецалгоритма: %1").arg(int(c.kind)));
    std::vector<int> bytes = {c.customNum};
    // Numbers go out as 16 bits, low byte first; a larger typed number is
    // cut to its low 16 bits, as the device takes it.
    for (int v : {int(c.kind), c.tSync, c.tOn, c.tOff, c.kolvo}) {
        // For example, 300 goes out as "2C 01", and 70000 is cut to 4464 and goes out as "70 11".
        bytes.push_back(v & 0xFF);
        bytes.push_back((v >> 8) & 0xFF);
    }
    return byteString(bytes);
}

TLedCustom DecodeCustomLedStr(const QString& customLedStr)
{
    const auto bad = [&customLedStr](const QString& why) {
        return HwConfigError(QStringLiteral("Неверная строка спецалгоритма \"%1\": %2").arg(customLedStr, why));
    };
    const auto bytes = readBytes(customLedStr, 11);
    if (!bytes)
        throw bad(QStringLiteral("ожидается 11 байт"));
    const auto& b = *bytes;
    // Joins two bytes, low one first, undoing the split in EncodeCustomLedStr: 2C 01 gives 44 +
    // 256 = 300. A number that was cut when encoded therefore does not come back as typed.
    const auto word = [&b](int at) { return b[at] | (b[at + 1] << 8); };
    TLedCustom c;
    if (b[0] >= kLedCustomCount)
        throw bad(QStringLiteral("номер спецалгоритма"));
    c.customNum = b[0];
    const int kind = word(1);
    // The whole 16-bit word is compared, so a known low byte with a nonzero high byte is refused:
    // "10 01" reads as 272, not 16.
    if (kind != lcNone && kind != lcSync && kind != lcTwoLevel)
        throw bad(QStringLiteral("вид спецалгоритма"));
    c.kind = static_cast<TLedCustomKind>(kind);
    c.tSync = word(3);
    c.tOn = word(5);
    c.tOff = word(7);
    c.kolvo = word(9);
    return c;
}

int NextLedProfileId(const QVector<int>& existingIds)
{
    constexpr int reserved = 255;
    int maxId = 0;
    for (int id : existingIds)
        if (id < reserved)
            maxId = std::max(maxId, id);
    // Ids 0, 1, 2 and 255 give 3, since 255 is left out of the maximum. An empty list gives 1.
    if (maxId + 1 < reserved)
        return maxId + 1;
    // Reached only when 254 is taken; the lowest gap is then reused, so ids 1, 2 and 254 give 3.
    for (int id = 1; id < reserved; ++id)
        if (!existingIds.contains(id))
            return id;
    throw HwConfigError(QStringLiteral("Нет свободного номера для нового профиля индикации"));
}
