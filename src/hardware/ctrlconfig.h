#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <stdexcept>

// How one controller is described in the database: its kind, the columns of
// controllers, readers (channels), devices (alarm loops), sched_flags and
// sched_mask as the controller editor writes and reads them, and the packed
// loop string dev_str that the hardware server sends to the device.
// Plain values and functions, so that the editor, the controller list and
// the tests share one definition of every code.

// A stored value that cannot be read back, or a value that cannot be
// written: the message is Russian, for the operator, and names the value.
class HwConfigError : public std::invalid_argument {
public:
    explicit HwConfigError(const QString& message);
    QString message() const { return message_; }

private:
    QString message_;
};

// ---------------------------------------------------------------------------
// Controller kind: controllers.state_id, set once when the controller is
// created. It decides the channels, the loops and how the controller is
// numbered on its line.
enum TCtrlKind {
    ckUniversal = 0, // "Универсальный контроллер VX-10"
    ckAccess = 1,    // "Контроллер доступа VX-20"
    ckSecurity = 2,  // "Охранный контроллер GR-30"
    ckOneDoor = 3,   // "GR-40 однодверный"
    ckTwoDoor = 4,   // "GR-40 двухдверный"
};

struct TCtrlKindInfo {
    TCtrlKind kind;
    QString text;         // model and kind, as the kind chooser shows it
    bool bySerialNumber;  // numbered by serial number, else by network address
    int channelCount;     // rows in readers
    int loopCount;        // rows in devices (kind 0: the four fixed rows)
    bool hasSchedSlots;   // sched_flags and sched_mask
    int fixedModeId;      // the only door mode allowed, -1 when the operator chooses
    QString softVersion;  // written once when the editor creates the controller
    QString hardVersion;
};

// The kind of a stored state_id; throws HwConfigError outside 0..4.
TCtrlKind CtrlKindFromStateId(int stateId);
const TCtrlKindInfo& CtrlKindInfo(TCtrlKind kind);
// All five kinds in the order of the kind chooser (0 to 4).
QVector<TCtrlKind> CtrlKinds();
// The door modes (ctrl_modes.mode_id) the editor offers for a kind.
QVector<int> CtrlKindModes(TCtrlKind kind);

// ---------------------------------------------------------------------------
// The number of a controller on its line: network address (kinds 0 and 1,
// below 0x40) or serial number (kinds 2 to 4), typed and shown in hex.
inline constexpr int kMaxNetworkAddress = 0x3F;

// "Сетевой адрес:" or "Серийный номер:".
QString CtrlNumberLabel(TCtrlKind kind);
// The stored number as shown: two upper-case hex digits for an address, at
// least four for a serial number.
QString CtrlNumberText(TCtrlKind kind, int number);
// Whether a typed character is let into the number field (hex digits and
// control characters such as backspace).
bool IsCtrlNumberChar(QChar c);
// The typed text read as hex. Throws HwConfigError for an empty text, a
// character that is not a hex digit, a number too large for the column, or
// an address of kinds 0-1 of 0x40 or more.
int ParseCtrlNumber(TCtrlKind kind, const QString& text);

// ---------------------------------------------------------------------------
// controllers.invisible: 'N' polled, 'Y' events not polled, 'T' not in use
// (repair). 'T' wins when both boxes are checked.
struct TCtrlPolling {
    bool noEventPolling = false; // "нет опроса событий"
    bool notInUse = false;       // "контроллер не используется (ремонт)"
};
QString InvisibleValue(const TCtrlPolling& polling);
// Read back case-insensitively; throws HwConfigError for any other value.
TCtrlPolling PollingFromInvisible(const QString& value);

// controllers.priority: the values 1, 2, 4, 8, 16 in the order of the list.
QVector<int> CtrlPriorities();
// "Наивысший" ... "Низкий"; throws HwConfigError for any other value.
QString CtrlPriorityText(int priority);

// controllers.apb (local anti-passback) and controllers.ohr (security
// functions) as the kind fixes them or the operator's box sets them.
QString ApbValue(TCtrlKind kind, bool on);
QString OhrValue(TCtrlKind kind, bool on);
// A stored 'Y'/'N'/'T' flag as a box: checked only for 'Y' (any case).
bool CtrlFlagOn(const QString& value);

// What the operator sets for a controller in the editor.
struct TCtrlSettings {
    int clientId = 0;
    QString name;
    int number = 0;         // network address or serial number
    int modeId = 0;         // ignored where the kind fixes the mode
    TCtrlPolling polling;
    int priority = 4;
    QString notes;
    int photoId = 0;
    bool apb = false;       // "локальный антипассбек включен" (kind 1)
    bool ohr = false;       // "охранные функции включены" (kind 0)
    int ledId = 0;          // indication profile (kinds 2-4)
    bool noBreakIns = false; // "не генерировать взломы"
};

// The columns of a controllers row that the editor writes.
struct TCtrlRow {
    int clientId = 0;
    QString ctrlName;
    int addr = 0;
    int raddr = 0;
    int modeId = 0;
    int stateId = 0;
    int serNum = 0;
    QString softVersion; // written only when the controller is created
    QString hardVersion;
    int photoId = 0;
    QString invisible;
    int priority = 0;
    QString notes;
    QString flag;
    QString apb;
    QString ohr;
    int ledId = 0;
    int priz = 0;

    bool operator==(const TCtrlRow&) const = default;
};

// The row of a controller of this kind. `loaded` is the row as it was read
// for a later save, empty for a controller being created: a later save keeps
// the loaded versions and, on kinds 0-1, the loaded serial number and
// profile, and sets `flag` 'Y' only when the door mode changed.
// `addressPending` leaves raddr 0 until the controller answers at its new
// number. Throws HwConfigError for a priority that is not in the list or an
// address of kinds 0-1 above 0x3F.
TCtrlRow CtrlRow(TCtrlKind kind, const TCtrlSettings& settings, const std::optional<TCtrlRow>& loaded,
                 bool addressPending);

// ---------------------------------------------------------------------------
// Channels (readers). Channel 1 is reader_code_number 0, channel 2 is 1; the
// rows of a controller made in the editor carry fixed ids ctrl_id * 10 + the
// channel code, which the controller search and the factory reset rely on.
int ChannelReaderId(int ctrlId, int readerCodeNumber);
// "Вход", "Выход".
QString DefaultChannelName(int readerCodeNumber);
inline const char* const kUnusedChannelName = "канал не используется";
inline const char* const kSecurityReaderName = "Считыватель";

// readers.token_type_id: 0 "Dallas", 1 "Wiegand-26" (3 marks an unused
// channel of kind 1 and has no caption).
QString TokenTypeText(int tokenTypeId);
// readers.reader_type: 1 "Считыватель", 2 "Картоприемник", 3 "Турникет",
// 4 "Шлагбаум", 5 the reader of a kind-2 controller.
QString ReaderTypeText(int readerType);

// readers.flags: the lock options of kinds 3 and 4.
enum TReaderFlag {
    rfOpenButton = 0x04,       // "использовать кнопку открывания"
    rfBreakInEvents = 0x08,    // "не генерировать взломы" is not checked
    rfJumper = 0x10,           // "тип замка опред. джампером"
    rfOpensOnPowerOff = 0x20,  // "Открывается снятием"
    rfControlledOutput = 0x40, // "замок - управляемый выход"
};

struct TLockOptions {
    bool openButton = true;
    bool noBreakIns = false; // the box "не генерировать взломы"
    bool jumper = true;
    // The lock type: true "Открывается снятием", false "Открывается подачей",
    // empty when none is chosen (written as "подачей").
    std::optional<bool> opensOnPowerOff;
    bool controlledOutput = false;
};

int LockFlags(const TLockOptions& options);
// 0 means nothing stored: the editor's defaults. Any other value sets every
// box from its bit. Throws HwConfigError for a negative value or bits that
// are no lock option.
TLockOptions LockOptionsFromFlags(int flags);

// What the operator sets on one channel in the editor.
struct TChannelSettings {
    bool used = true;      // a channel not used keeps its row, marked so
    QString description;   // the access point's name
    int openingTime = 0;   // "Время на открытие двери", seconds
    int closeTime = 0;     // "Время на закрытие", seconds (open_delay)
    int tokenTypeId = 0;   // 0 "Dallas", 1 "Wiegand-26"
    int readerType = 1;    // 1 to 4
    int firmId = 0;
    int gerkonId = 0;      // loop of the door-position sensor, 0 none
    int prohId = 0;        // loop of the passage sensor, 0 none
    TLockOptions lock;     // kinds 3 and 4 only
};

// One readers row as the editor writes it.
struct TChannelRow {
    int readerId = 0;
    int ctrlId = 0;
    int readerCodeNumber = 0;
    QString description;
    int openingTime = 0;
    int blockingTime = 0;
    int timeout = 0;
    int openDelay = 0;
    QString flag;
    int tokenTypeId = 0;
    int readerType = 0;
    int lockType = 0;
    int readerState = 0;
    QString invisible;
    int firmId = 0;
    int photoId = 0;
    int gerkonId = 0;
    int prohId = 0;
    int flags = 0;

    bool operator==(const TChannelRow&) const = default;
};

// The row of channel readerCodeNumber (0 or 1) of a controller of this kind,
// for a controller being created (creating) or a later save. The kind fixes
// what the operator does not choose: the kind-2 reader, the blocking time,
// the marks of an unused channel, the lock options only on kinds 3 and 4.
// Throws HwConfigError for a channel the kind does not have.
TChannelRow ChannelRow(TCtrlKind kind, int ctrlId, int readerCodeNumber, const TChannelSettings& settings,
                       bool creating);

// ---------------------------------------------------------------------------
// Alarm loops (devices) of kinds 2-4, numbered 1 to 8.
enum TLoopType {
    ltNotUsed = 0,     // "Не используется"
    ltInstant = 1,     // "Охранная мгновенная"
    ltEntryExit = 2,   // "Входная/выходная зона" (loop 1), "Входная зона" (2-8)
    ltWalkThrough = 3, // "Проходная зона"
    ltDay24 = 4,       // "Круглосуточная"
};

inline constexpr int kLoopCount = 8;

// The loop type of a stored shl_type; throws HwConfigError outside 0..4.
TLoopType LoopTypeFromValue(int shlType);
QString LoopTypeText(TLoopType type, int loopNumber);
// "1й шлейф" ... "8й шлейф".
QString DefaultLoopName(int loopNumber);
// The four rows of a kind-0 controller: 'Геркон 1', 'Геркон 2', 'Зона 1',
// 'Зона 2' for the numbers 1 to 4.
QString UniversalFixedLoopName(int number);

// The loop option word.
enum TLoopOption {
    loNormallyClosed = 0x4000, // НЗ, shl_nz
    loSeriesR = 0x2000,        // ПС, posl
    loParallelR = 0x1000,      // ПР, par
    loReady = 0x0800,          // ГТ, shl_ready
    loRearm = 0x0400,          // ВШ, shl_vosst
    loBypass = 0x0100,         // ОБ, shl_bypass
    loAutoBypass = 0x0001,     // АБП, shl_silence
};

// One loop's settings: the columns of its devices row, with the defaults of a
// new loop.
struct TLoopSettings {
    int number = 1;              // dev_code_number 1..8
    bool normallyClosed = false; // shl_nz
    bool seriesR = true;         // posl
    bool parallelR = false;      // par
    bool ready = false;          // shl_ready
    bool rearm = false;          // shl_vosst
    bool bypass = false;         // shl_bypass
    bool autoBypass = false;     // shl_silence
    int zone = 0;                // zone_num 0..2
    TLoopType type = ltInstant;  // shl_type
    int rearmDelay = 30;         // shl_timeout, ЗП
    int exitTime = 5;            // shl_tp, ТП
    int entryTime = 10;          // shl_tz, ТЗ

    bool operator==(const TLoopSettings&) const = default;
};

// The settings of the four fixed rows of a kind-0 controller (numbers 1 to
// 4): 24-hour loops with a parallel resistor and everything else off. Those
// rows keep an empty dev_str; the editor never shows or rewrites them.
TLoopSettings UniversalFixedLoop(int number);

int LoopOptionWord(const TLoopSettings& loop);
// "NN HH LL ZT PP QQ RR". Throws HwConfigError for a loop number outside
// 1..8, a zone outside 0..2 or a negative time.
QString EncodeDevStr(const TLoopSettings& loop);
// The settings packed in a stored dev_str. Throws HwConfigError, naming the
// string, when it has not the seven fields or a field cannot be read.
TLoopSettings DecodeDevStr(const QString& devStr);

// ---------------------------------------------------------------------------
// Time-zone slots of kind 0: sched_flags holds seven slots, each 0 (never),
// 255 (always) or a schedule_id; a sched_mask row names a set of them, slot k
// being bit k-1 of schedule_flag.
inline constexpr int kSchedSlotCount = 7;
inline constexpr int kSlotNever = 0;
inline constexpr int kSlotAlways = 255;

// Throw HwConfigError for a slot outside 1..7.
bool SlotInMask(int scheduleFlag, int slot);
int ToggleSlot(int scheduleFlag, int slot);
// The seven columns "1" to "7" of a mask row, each "1" or "0".
QStringList SlotMaskColumns(int scheduleFlag);
