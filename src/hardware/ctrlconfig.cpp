/*
 * Translates controller, channel, alarm loop and schedule slot settings into the codes, flag words
 * and text a stored row holds, and part of them back again. The rules that depend on the
 * controller kind start from one constant table, and CtrlRow and ChannelRow combine them with the
 * settings into complete rows. Input outside the accepted values raises HwConfigError with a
 * message in Russian, and several functions call a text or id function purely for that check.
 * Nothing is remembered between calls, so they may come in any order; the caller passes the
 * previously loaded row where old values have to survive.
 */
#include "ctrlconfig.h"

#include <array>

// The base class gets a std::string copy for what(), while message_ keeps the QString so the text
// can be shown without converting it back.
HwConfigError::HwConfigError(const QString& message)
    : std::invalid_argument(message.toStdString()), message_(message)
{
}

namespace {

// CtrlKindInfo finds a row by using the kind's value as the index, so the rows must stay in the
// order of the enumerators, without gaps. A fixedModeId of -1 means the mode is open to choice; 0
// is a real fixed mode, as the last row has it.
const std::array<TCtrlKindInfo, 5>& kindTable()
{
    // Built on the first call and kept until the program ends, so references handed out by
    // CtrlKindInfo stay valid.
    static const std::array<TCtrlKindInfo, 5> table = {{
        {ckUniversal, QStringLiteral("Универсальный контроллер VX-10"), false, 2, 4, true, -1,
         QStringLiteral("1.0.1"), QStringLiteral("1.1")},
        {ckAccess, QStringLiteral("Контроллер доступа VX-20"), false, 2, 0, false, -1,
         QStringLiteral("2.0.1"), QStringLiteral("2.1")},
        {ckSecurity, QStringLiteral("Охранный контроллер GR-30"), true, 1, 8, false, 3,
         QStringLiteral("4.0.1"), QStringLiteral("4.1")},
        {ckOneDoor, QStringLiteral("GR-40 однодверный"), true, 2, 8, false, 1,
         QStringLiteral("4.0.1"), QStringLiteral("4.1")},
        {ckTwoDoor, QStringLiteral("GR-40 двухдверный"), true, 2, 8, false, 0,
         QStringLiteral("4.0.1"), QStringLiteral("4.1")},
    }};
    return table;
}

// Upper-case hex of at least `width` digits.
QString hex(int value, int width)
{
    // The width is a minimum and longer values are not cut: 10 at width 2 gives "0A", 300 gives
    // "12C".
    return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

bool isDecDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A run of hex digits as a number; empty when it is no such run or would
// not fit the integer columns (seven digits at most).
std::optional<int> readHex(const QString& text, int minDigits, int maxDigits)
{
    if (text.size() < minDigits || text.size() > maxDigits)
        return std::nullopt;
    // Checked digit by digit because toInt with base 16 would also take a sign, surrounding blanks
    // or a "0x" prefix.
    for (QChar c : text)
        if (!isHexDigit(c))
            return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return value;
}

// Keeps the shift by slot - 1 in SlotInMask and ToggleSlot from going negative, which would be
// undefined for slot 0.
void checkSlot(int slot)
{
    if (slot < 1 || slot > kSchedSlotCount)
        throw HwConfigError(QStringLiteral("Неверный номер временной зоны: %1").arg(slot));
}

} // namespace

// A plain range test, so it depends on the kinds being consecutive from ckUniversal to ckTwoDoor;
// a kind added outside that range would be refused here.
TCtrlKind CtrlKindFromStateId(int stateId)
{
    if (stateId < ckUniversal || stateId > ckTwoDoor)
        throw HwConfigError(QStringLiteral("Неизвестный тип контроллера: %1").arg(stateId));
    return static_cast<TCtrlKind>(stateId);
}

const TCtrlKindInfo& CtrlKindInfo(TCtrlKind kind)
{
    // The kind is checked again although it is already typed, since a cast integer could carry any
    // value; a bad one then raises HwConfigError instead of the std::out_of_range of at().
    return kindTable().at(CtrlKindFromStateId(kind));
}

QVector<TCtrlKind> CtrlKinds()
{
    return {ckUniversal, ckAccess, ckSecurity, ckOneDoor, ckTwoDoor};
}

QVector<int> CtrlKindModes(TCtrlKind kind)
{
    const int fixed = CtrlKindInfo(kind).fixedModeId;
    // The test is >= 0 and not "non-zero", because ckTwoDoor is fixed to mode 0 and would
    // otherwise be offered all three modes.
    if (fixed >= 0)
        return {fixed};
    return {0, 1, 2};
}

QString CtrlNumberLabel(TCtrlKind kind)
{
    return CtrlKindInfo(kind).bySerialNumber ? QStringLiteral("Серийный номер:")
                                             : QStringLiteral("Сетевой адрес:");
}

// Pads to four digits for serial numbers and two for network addresses: 31 shows as "001F" or
// "1F".
QString CtrlNumberText(TCtrlKind kind, int number)
{
    return hex(number, CtrlKindInfo(kind).bySerialNumber ? 4 : 2);
}

// Control characters pass as well, so a key filter built on this does not swallow Backspace, which
// arrives as one.
bool IsCtrlNumberChar(QChar c)
{
    return isHexDigit(c) || c.category() == QChar::Other_Control;
}

// Reads the number as hexadecimal, with or without leading zeros and in either case: "1f" and
// "001F" both give 31. Empty text fails the minimum of one digit.
int ParseCtrlNumber(TCtrlKind kind, const QString& text)
{
    const QString t = text.trimmed();
    const auto value = readHex(t, 1, 7);
    if (!value)
        throw HwConfigError(QStringLiteral("Неверный номер контроллера: \"%1\"").arg(text));
    // Only kinds known by network address have this upper limit; a serial number is bounded by the
    // seven digits alone.
    if (!CtrlKindInfo(kind).bySerialNumber && *value > kMaxNetworkAddress)
        throw HwConfigError(
            QStringLiteral("Сетевой адрес %1 больше допустимого (%2)").arg(t.toUpper(), hex(kMaxNetworkAddress, 2)));
    return *value;
}

QString InvisibleValue(const TCtrlPolling& polling)
{
    // notInUse wins over noEventPolling. With both set the result is "T", and PollingFromInvisible
    // then returns notInUse alone.
    if (polling.notInUse)
        return QStringLiteral("T");
    return polling.noEventPolling ? QStringLiteral("Y") : QStringLiteral("N");
}

TCtrlPolling PollingFromInvisible(const QString& value)
{
    const QString v = value.trimmed().toUpper();
    if (v == QLatin1String("N"))
        return {};
    if (v == QLatin1String("Y"))
        return {true, false};
    if (v == QLatin1String("T"))
        return {false, true};
    throw HwConfigError(QStringLiteral("Неверный признак опроса контроллера: \"%1\"").arg(value));
}

QVector<int> CtrlPriorities()
{
    return {1, 2, 4, 8, 16};
}

// Also serves CtrlRow as the check of a priority, so the throw for values outside the list must
// stay.
QString CtrlPriorityText(int priority)
{
    switch (priority) {
    case 1: return QStringLiteral("Наивысший");
    case 2: return QStringLiteral("Выше среднего");
    case 4: return QStringLiteral("Средний");
    case 8: return QStringLiteral("Ниже среднего");
    case 16: return QStringLiteral("Низкий");
    }
    throw HwConfigError(QStringLiteral("Неверный приоритет опроса: %1").arg(priority));
}

// The switch matters only for ckAccess. One-door and two-door controllers store "Y" and the
// remaining kinds "T", whatever the operator ticked.
QString ApbValue(TCtrlKind kind, bool on)
{
    switch (CtrlKindFromStateId(kind)) {
    case ckAccess: return on ? QStringLiteral("Y") : QStringLiteral("N");
    case ckOneDoor:
    case ckTwoDoor: return QStringLiteral("Y");
    case ckUniversal:
    case ckSecurity: break;
    }
    return QStringLiteral("T");
}

// Here ckUniversal is the kind with a choice: ckAccess stores "T" and the others "Y" regardless of
// the argument.
QString OhrValue(TCtrlKind kind, bool on)
{
    switch (CtrlKindFromStateId(kind)) {
    case ckUniversal: return on ? QStringLiteral("Y") : QStringLiteral("N");
    case ckAccess: return QStringLiteral("T");
    case ckSecurity:
    case ckOneDoor:
    case ckTwoDoor: break;
    }
    return QStringLiteral("Y");
}

// "T" and "N" both read as off, so a value written by ApbValue or OhrValue for a kind without a
// choice need not return the setting that was passed in.
bool CtrlFlagOn(const QString& value)
{
    return value.trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
}

// Builds the complete row for a new controller when loaded is empty, or for an edited one
// otherwise. Columns the operator cannot set for this kind then come from the loaded row, so
// saving does not reset them.
TCtrlRow CtrlRow(TCtrlKind kind, const TCtrlSettings& settings, const std::optional<TCtrlRow>& loaded,
                 bool addressPending)
{
    const TCtrlKindInfo& info = CtrlKindInfo(kind);
    // The text is dropped; the call is there to throw on an unknown priority before any of the row
    // is filled.
    CtrlPriorityText(settings.priority);
    if (settings.number < 0 || (!info.bySerialNumber && settings.number > kMaxNetworkAddress))
        throw HwConfigError(QStringLiteral("Неверный номер контроллера: %1").arg(settings.number));

    TCtrlRow r;
    r.clientId = settings.clientId;
    r.ctrlName = settings.name;
    r.addr = settings.number;
    // While the address is pending, raddr is 0 and so differs from any non-zero addr; otherwise
    // both hold the same number.
    r.raddr = addressPending ? 0 : settings.number;
    // A fixed mode overrides the requested one: ckSecurity is stored with mode 3 even if the
    // settings say 1.
    r.modeId = info.fixedModeId >= 0 ? info.fixedModeId : settings.modeId;
    r.stateId = kind;
    r.photoId = settings.photoId;
    r.invisible = InvisibleValue(settings.polling);
    r.priority = settings.priority;
    r.notes = settings.notes;
    r.apb = ApbValue(kind, settings.apb);
    r.ohr = OhrValue(kind, settings.ohr);
    r.priz = settings.noBreakIns ? 1 : 0;

    if (!loaded) {
        r.serNum = info.bySerialNumber ? settings.number : 0;
        r.softVersion = info.softVersion;
        r.hardVersion = info.hardVersion;
        r.flag = QStringLiteral("N");
        r.ledId = info.bySerialNumber ? settings.ledId : 0;
        return r;
    }
    // For kinds known by network address the number belongs in addr, so the serial number already
    // stored is carried over.
    r.serNum = info.bySerialNumber ? settings.number : loaded->serNum;
    r.softVersion = loaded->softVersion;
    r.hardVersion = loaded->hardVersion;
    // Compares the mode actually stored, not the requested one, so a request that a fixed mode
    // overrides does not raise the flag by itself.
    r.flag = r.modeId != loaded->modeId ? QStringLiteral("Y") : QStringLiteral("N");
    r.ledId = info.bySerialNumber ? settings.ledId : loaded->ledId;
    return r;
}

// The channel becomes the last decimal digit, which keeps ids of different controllers apart:
// controller 12 has readers 120 and 121.
int ChannelReaderId(int ctrlId, int readerCodeNumber)
{
    if (readerCodeNumber != 0 && readerCodeNumber != 1)
        throw HwConfigError(QStringLiteral("Неверный номер канала: %1").arg(readerCodeNumber));
    return ctrlId * 10 + readerCodeNumber;
}

QString DefaultChannelName(int readerCodeNumber)
{
    // Called with controller 0 only for its check, so a number other than 0 or 1 throws instead of
    // being named as the second channel.
    ChannelReaderId(0, readerCodeNumber);
    return readerCodeNumber == 0 ? QStringLiteral("Вход") : QStringLiteral("Выход");
}

QString TokenTypeText(int tokenTypeId)
{
    switch (tokenTypeId) {
    case 0: return QStringLiteral("Dallas");
    case 1: return QStringLiteral("Wiegand-26");
    }
    throw HwConfigError(QStringLiteral("Неверный протокол считывателя: %1").arg(tokenTypeId));
}

QString ReaderTypeText(int readerType)
{
    switch (readerType) {
    case 1:
    // 5 is the type ChannelRow gives the reader of a security controller; it shares its text with
    // type 1.
    case 5: return QStringLiteral("Считыватель");
    case 2: return QStringLiteral("Картоприемник");
    case 3: return QStringLiteral("Турникет");
    case 4: return QStringLiteral("Шлагбаум");
    }
    throw HwConfigError(QStringLiteral("Неверный тип точки доступа: %1").arg(readerType));
}

int LockFlags(const TLockOptions& options)
{
    int flags = 0;
    if (options.openButton)
        flags |= rfOpenButton;
    // The stored bit has the opposite sense to the option: it is set when break-in events are
    // wanted.
    if (!options.noBreakIns)
        flags |= rfBreakInEvents;
    if (options.jumper)
        flags |= rfJumper;
    // An unset option and an explicit false both leave the bit clear, so the flags cannot tell
    // them apart.
    if (options.opensOnPowerOff.value_or(false))
        flags |= rfOpensOnPowerOff;
    if (options.controlledOutput)
        flags |= rfControlledOutput;
    return flags;
}

TLockOptions LockOptionsFromFlags(int flags)
{
    constexpr int known = rfOpenButton | rfBreakInEvents | rfJumper | rfOpensOnPowerOff | rfControlledOutput;
    if (flags < 0 || (flags & ~known) != 0)
        throw HwConfigError(QStringLiteral("Неверные параметры замка: %1").arg(flags));
    // Zero skips the decoding below, which would set noBreakIns and give opensOnPowerOff a value;
    // the defaults of TLockOptions stand instead.
    if (flags == 0)
        return {};
    TLockOptions o;
    o.openButton = flags & rfOpenButton;
    o.noBreakIns = !(flags & rfBreakInEvents);
    o.jumper = flags & rfJumper;
    o.opensOnPowerOff = (flags & rfOpensOnPowerOff) != 0;
    o.controlledOutput = flags & rfControlledOutput;
    return o;
}

// Builds the row of one channel: the common columns first, then those that depend on the kind and
// on whether the channel is used. The creating argument changes only the start values readerState
// and flag, and the reader type of an unused first channel of ckAccess.
TChannelRow ChannelRow(TCtrlKind kind, int ctrlId, int readerCodeNumber, const TChannelSettings& settings,
                       bool creating)
{
    // Tighter than the check in ChannelReaderId: ckSecurity has a single channel, so number 1 is
    // refused for it.
    if (readerCodeNumber < 0 || readerCodeNumber >= CtrlKindInfo(kind).channelCount)
        throw HwConfigError(QStringLiteral("Неверный номер канала: %1").arg(readerCodeNumber));
    TChannelRow r;
    r.readerId = ChannelReaderId(ctrlId, readerCodeNumber);
    r.ctrlId = ctrlId;
    r.readerCodeNumber = readerCodeNumber;
    r.openingTime = settings.openingTime;
    // Both openingTime and timeout take the opening time, while closeTime goes to openDelay.
    r.timeout = settings.openingTime;
    r.openDelay = settings.closeTime;
    r.firmId = settings.firmId;
    r.gerkonId = settings.gerkonId;
    r.prohId = settings.prohId;
    r.readerState = creating ? 0 : 5;
    r.invisible = settings.used ? QStringLiteral("N") : QStringLiteral("Y");

    if (kind == ckSecurity) {
        // The security controller's single reader: no door of its own.
        r.description = QString::fromUtf8(kSecurityReaderName);
        r.blockingTime = 0;
        r.flag = QStringLiteral("N");
        r.tokenTypeId = settings.tokenTypeId;
        r.readerType = 5;
        return r;
    }

    // An unused channel loses the operator's description in favour of the fixed name.
    r.description = settings.used ? settings.description : QString::fromUtf8(kUnusedChannelName);
    r.blockingTime = 255;
    r.flag = creating ? QStringLiteral("Y") : QStringLiteral("N");
    r.tokenTypeId = settings.tokenTypeId;
    r.readerType = settings.readerType;
    // Replaces the values just assigned, so it has to come after them. The reader type is forced
    // only on creation and only for channel 0; a later save keeps the one in the settings.
    if (kind == ckAccess && !settings.used) {
        r.tokenTypeId = 3;
        if (creating && readerCodeNumber == 0)
            r.readerType = 3;
    }
    // For the other kinds the lock options are ignored and flags keeps the default of TChannelRow.
    if (kind == ckOneDoor || kind == ckTwoDoor)
        r.flags = LockFlags(settings.lock);
    return r;
}

TLoopType LoopTypeFromValue(int shlType)
{
    if (shlType < ltNotUsed || shlType > ltDay24)
        throw HwConfigError(QStringLiteral("Неизвестный тип шлейфа: %1").arg(shlType));
    return static_cast<TLoopType>(shlType);
}

// The loop number matters for ltEntryExit only: loop 1 is named as an entry and exit zone, the
// others as entry zones.
QString LoopTypeText(TLoopType type, int loopNumber)
{
    switch (LoopTypeFromValue(type)) {
    case ltNotUsed: return QStringLiteral("Не используется");
    case ltInstant: return QStringLiteral("Охранная мгновенная");
    case ltEntryExit:
        return loopNumber == 1 ? QStringLiteral("Входная/выходная зона") : QStringLiteral("Входная зона");
    case ltWalkThrough: return QStringLiteral("Проходная зона");
    case ltDay24: break;
    }
    return QStringLiteral("Круглосуточная");
}

QString DefaultLoopName(int loopNumber)
{
    if (loopNumber < 1 || loopNumber > kLoopCount)
        throw HwConfigError(QStringLiteral("Неверный номер шлейфа: %1").arg(loopNumber));
    return QStringLiteral("%1й шлейф").arg(loopNumber);
}

QString UniversalFixedLoopName(int number)
{
    switch (number) {
    case 1: return QStringLiteral("Геркон 1");
    case 2: return QStringLiteral("Геркон 2");
    case 3: return QStringLiteral("Зона 1");
    case 4: return QStringLiteral("Зона 2");
    }
    throw HwConfigError(QStringLiteral("Неверный номер шлейфа: %1").arg(number));
}

// Loops 1 to 4 differ only in their number here; fields not assigned keep the defaults of
// TLoopSettings.
TLoopSettings UniversalFixedLoop(int number)
{
    UniversalFixedLoopName(number);
    TLoopSettings loop;
    loop.number = number;
    loop.type = ltDay24;
    loop.parallelR = true;
    loop.seriesR = false;
    loop.rearmDelay = 0;
    loop.exitTime = 0;
    loop.entryTime = 0;
    return loop;
}

int LoopOptionWord(const TLoopSettings& loop)
{
    int w = 0;
    if (loop.normallyClosed)
        w |= loNormallyClosed;
    if (loop.seriesR)
        w |= loSeriesR;
    if (loop.parallelR)
        w |= loParallelR;
    if (loop.ready)
        w |= loReady;
    if (loop.rearm)
        w |= loRearm;
    if (loop.bypass)
        w |= loBypass;
    if (loop.autoBypass)
        w |= loAutoBypass;
    return w;
}

// Writes seven fields separated by single blanks: decimal number, high and low option byte, zone
// and type as two adjoining digits, then the three times in hex. Loop 3 in zone 1 of type 4, with
// no options, rearm 0, exit 30 and entry 10, gives "03 00 00 14 00 1E 0A".
QString EncodeDevStr(const TLoopSettings& loop)
{
    DefaultLoopName(loop.number);
    if (loop.zone < 0 || loop.zone > 2)
        throw HwConfigError(QStringLiteral("Неверная зона шлейфа %1: %2").arg(loop.number).arg(loop.zone));
    LoopTypeFromValue(loop.type);
    // A negative time has no form that DecodeDevStr would read back, since it accepts only up to
    // seven hex digits.
    for (int t : {loop.rearmDelay, loop.exitTime, loop.entryTime})
        if (t < 0)
            throw HwConfigError(QStringLiteral("Неверное время шлейфа %1: %2").arg(loop.number).arg(t));
    const int w = LoopOptionWord(loop);
    return QStringLiteral("%1 %2 %3 %4%5 %6 %7 %8")
        .arg(loop.number, 2, 10, QLatin1Char('0'))
        .arg(hex(w >> 8, 2), hex(w & 0xFF, 2))
        .arg(loop.zone)
        .arg(int(loop.type))
        .arg(hex(loop.rearmDelay, 2), hex(loop.exitTime, 2), hex(loop.entryTime, 2));
}

// The reverse of EncodeDevStr, and strict: a field of the wrong width or an unknown option bit
// rejects the whole string, so no partly filled loop is returned.
TLoopSettings DecodeDevStr(const QString& devStr)
{
    const auto bad = [&devStr](const QString& why) {
        return HwConfigError(QStringLiteral("Неверная строка параметров шлейфа \"%1\": %2").arg(devStr, why));
    };
    // Empty parts are kept, so two blanks in a row produce an eighth field and fail the count.
    const QStringList f = devStr.trimmed().split(QLatin1Char(' '));
    if (f.size() != 7)
        throw bad(QStringLiteral("ожидается 7 полей"));

    TLoopSettings loop;
    // The size test comes first because it protects the two index accesses, and the digit tests
    // stop "+1", which toInt would accept.
    if (f[0].size() != 2 || !isDecDigit(f[0][0]) || !isDecDigit(f[0][1]) || f[0].toInt() < 1
        || f[0].toInt() > kLoopCount)
        throw bad(QStringLiteral("номер шлейфа"));
    loop.number = f[0].toInt();

    const auto high = readHex(f[1], 2, 2);
    const auto low = readHex(f[2], 2, 2);
    if (!high || !low)
        throw bad(QStringLiteral("параметры шлейфа"));
    // Joins the bytes as EncodeDevStr split them: "01" and "80" give 0x0180.
    const int w = (*high << 8) | *low;
    constexpr int known = loNormallyClosed | loSeriesR | loParallelR | loReady | loRearm | loBypass | loAutoBypass;
    if ((w & ~known) != 0)
        throw bad(QStringLiteral("параметры шлейфа"));
    loop.normallyClosed = w & loNormallyClosed;
    loop.seriesR = w & loSeriesR;
    loop.parallelR = w & loParallelR;
    loop.ready = w & loReady;
    loop.rearm = w & loRearm;
    loop.bypass = w & loBypass;
    loop.autoBypass = w & loAutoBypass;

    const QString& zt = f[3];
    // Limits the second digit to 4, which is what lets the cast to TLoopType below go without
    // LoopTypeFromValue; a new loop type needs this limit raised too.
    if (zt.size() != 2 || zt[0] < QLatin1Char('0') || zt[0] > QLatin1Char('2') || zt[1] < QLatin1Char('0')
        || zt[1] > QLatin1Char('4'))
        throw bad(QStringLiteral("зона и тип шлейфа"));
    loop.zone = zt[0].digitValue();
    loop.type = static_cast<TLoopType>(zt[1].digitValue());

    // The order must match the last three fields EncodeDevStr writes, as the loop pairs them by
    // position with f[4] to f[6].
    int* times[] = {&loop.rearmDelay, &loop.exitTime, &loop.entryTime};
    for (int i = 0; i < 3; ++i) {
        const auto t = readHex(f[4 + i], 2, 7);
        if (!t)
            throw bad(QStringLiteral("время шлейфа"));
        *times[i] = *t;
    }
    return loop;
}

bool SlotInMask(int scheduleFlag, int slot)
{
    checkSlot(slot);
    // Slot 1 is the lowest bit, so a flag of 5 means slots 1 and 3.
    return scheduleFlag & (1 << (slot - 1));
}

int ToggleSlot(int scheduleFlag, int slot)
{
    checkSlot(slot);
    // Flips the one bit and leaves the other slots alone: toggling slot 3 turns 5 into 1, and once
    // more gives 5 again.
    return scheduleFlag ^ (1 << (slot - 1));
}

// One "1" or "0" per slot, slot 1 first, so 5 starts with "1", "0", "1" and the remaining slots
// are "0".
QStringList SlotMaskColumns(int scheduleFlag)
{
    QStringList columns;
    for (int k = 1; k <= kSchedSlotCount; ++k)
        columns << (SlotInMask(scheduleFlag, k) ? QStringLiteral("1") : QStringLiteral("0"));
    return columns;
}
