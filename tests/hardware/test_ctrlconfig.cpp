/*
 * Checks the rules that turn controller, channel, loop and mask settings into database values and
 * back, mostly by running a table of cases through plain function calls. Controller settings go
 * through CtrlRow and channel settings through ChannelRow, both of which add what the kind fixes.
 * Loops go through EncodeDevStr to a string and return through DecodeDevStr. Refused input is
 * caught with errorOf, whose empty result means that nothing was thrown. These tests keep no state
 * between them, and only the last one, on DmFixture, needs a database: it holds EncodeDevStr
 * against the SQL function fn_dev_str.
 */
#include "ConfigErrorOf.h"
#include "DmFixture.h"
#include "ctrlconfig.h"

#include <gtest/gtest.h>

TEST(CtrlConfig, EachKindFixesItsRows)
{
    struct {
        int stateId;
        const char* text;
        bool bySerial;
        int channels;
        int loops;
        bool hasSlots;
        QVector<int> modes;
        const char* soft;
        const char* hard;
    } cases[] = {
        {0, "Универсальный контроллер VX-10", false, 2, 4, true, {0, 1, 2}, "1.0.1", "1.1"},
        {1, "Контроллер доступа VX-20", false, 2, 0, false, {0, 1, 2}, "2.0.1", "2.1"},
        {2, "Охранный контроллер GR-30", true, 1, 8, false, {3}, "4.0.1", "4.1"},
        {3, "GR-40 однодверный", true, 2, 8, false, {1}, "4.0.1", "4.1"},
        {4, "GR-40 двухдверный", true, 2, 8, false, {0}, "4.0.1", "4.1"},
    };
    for (const auto& c : cases) {
        const TCtrlKind kind = CtrlKindFromStateId(c.stateId);
        const auto& info = CtrlKindInfo(kind);
        // The enum value is compared with the stored integer itself, so the kinds have to keep the
        // values 0 to 4: renumbering them would change the meaning of rows already saved.
        EXPECT_EQ(info.kind, c.stateId);
        EXPECT_EQ(info.text, QString::fromUtf8(c.text)) << c.stateId;
        EXPECT_EQ(info.bySerialNumber, c.bySerial) << c.stateId;
        EXPECT_EQ(info.channelCount, c.channels) << c.stateId;
        EXPECT_EQ(info.loopCount, c.loops) << c.stateId;
        EXPECT_EQ(info.hasSchedSlots, c.hasSlots) << c.stateId;
        EXPECT_EQ(CtrlKindModes(kind), c.modes) << c.stateId;
        EXPECT_EQ(info.softVersion, c.soft) << c.stateId;
        EXPECT_EQ(info.hardVersion, c.hard) << c.stateId;
        // The label follows the same property as bySerialNumber, so kinds 0 and 1 ask for a
        // network address and kinds 2 to 4 for a serial number.
        EXPECT_EQ(CtrlNumberLabel(kind), c.bySerial ? "Серийный номер:" : "Сетевой адрес:");
    }
    // The values lie just below, just above and far above the valid range 0 to 4. An empty message
    // contains no digits, so a call that throws nothing fails this check too.
    for (int bad : {-1, 5, 255}) {
        const QString msg = errorOf([bad] { CtrlKindFromStateId(bad); });
        EXPECT_TRUE(msg.contains(QString::number(bad))) << msg.toStdString();
    }
}

// Input is read as hex without regard to case: "3f" is 3*16+15 = 63. Output is upper case, padded
// to two digits for kinds 0 and 1 and to four for kinds 2 to 4. The width is a minimum, so 0x12345
// still shows all five digits.
TEST(CtrlConfig, NumberOnTheLineIsTypedAndShownInHex)
{
    struct {
        TCtrlKind kind;
        const char* typed;
        int stored;
        const char* shown;
    } cases[] = {
        {ckUniversal, "3f", 63, "3F"},
        {ckAccess, "0A", 10, "0A"},
        {ckAccess, "5", 5, "05"},
        {ckSecurity, "00A5", 165, "00A5"},
        {ckOneDoor, "1F2E", 7982, "1F2E"},
        {ckTwoDoor, "12345", 0x12345, "12345"},
        {ckTwoDoor, "0", 0, "0000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseCtrlNumber(c.kind, c.typed), c.stored) << c.typed;
        EXPECT_EQ(CtrlNumberText(c.kind, c.stored), c.shown) << c.typed;
    }

    struct {
        TCtrlKind kind;
        const char* typed;
    } refused[] = {
        {ckUniversal, "40"},       // an address must stay below 0x40
        {ckAccess, "FF"},
        {ckSecurity, ""},
        {ckSecurity, "12G4"},
        {ckSecurity, "-1"},
        {ckSecurity, "FFFFFFFF"},  // more than the column holds
        {ckOneDoor, "1 2"},
    };
    for (const auto& r : refused) {
        const QString msg = errorOf([&r] { ParseCtrlNumber(r.kind, r.typed); });
        // This check can't be dropped in favour of the next one: for the empty input the next line
        // looks for an empty text, which every string contains, so only this line proves that the
        // input was refused.
        EXPECT_FALSE(msg.isEmpty()) << r.typed;
        EXPECT_TRUE(msg.contains(QString(r.typed).toUpper())) << msg.toStdString();
    }
    // The 0x40 limit is only for network addresses.
    EXPECT_EQ(ParseCtrlNumber(ckSecurity, "40"), 64);

    // Backspace has to pass beside the hex digits, or a filter built on this function would block
    // correcting a number. The last refused character below is the Cyrillic small letter that
    // looks like a Latin "a".
    for (QChar ok : {QChar('0'), QChar('9'), QChar('a'), QChar('F'), QChar('\b')})
        EXPECT_TRUE(IsCtrlNumberChar(ok)) << int(ok.unicode());
    for (QChar no : {QChar('g'), QChar('G'), QChar(' '), QChar('-'), QChar(0x0430)})
        EXPECT_FALSE(IsCtrlNumberChar(no)) << int(no.unicode());
}

TEST(CtrlConfig, ControllerFlagsByKind)
{
    struct {
        bool noPolling;
        bool notInUse;
        const char* invisible;
    } polling[] = {
        {false, false, "N"},
        {true, false, "Y"},
        {false, true, "T"},
        {true, true, "T"}, // not in use wins over not polled
    };
    for (const auto& p : polling) {
        EXPECT_EQ(InvisibleValue({p.noPolling, p.notInUse}), p.invisible);
        // Lower-casing the letter first shows that stored letters are read in either case.
        const auto back = PollingFromInvisible(QString(p.invisible).toLower());
        EXPECT_EQ(back.notInUse, p.notInUse) << p.invisible;
        // Two ticks share one letter, so the pair doesn't always survive. With both ticked the
        // letter is "T", which comes back as not in use alone, and the no-polling tick is lost.
        EXPECT_EQ(back.noEventPolling, p.noPolling && !p.notInUse) << p.invisible;
    }
    for (const char* bad : {"", "X", "NN"})
        EXPECT_FALSE(errorOf([bad] { PollingFromInvisible(bad); }).isEmpty()) << bad;

    // The tick matters only where the On and Off columns differ: apb for ckAccess and ohr for
    // ckUniversal. Everywhere else the kind fixes the letter, and "T" can stand there as well as
    // "Y".
    struct {
        TCtrlKind kind;
        const char* apbOn;
        const char* apbOff;
        const char* ohrOn;
        const char* ohrOff;
    } fixed[] = {
        {ckUniversal, "T", "T", "Y", "N"},
        {ckAccess, "Y", "N", "T", "T"},
        {ckSecurity, "T", "T", "Y", "Y"},
        {ckOneDoor, "Y", "Y", "Y", "Y"},
        {ckTwoDoor, "Y", "Y", "Y", "Y"},
    };
    for (const auto& f : fixed) {
        EXPECT_EQ(ApbValue(f.kind, true), f.apbOn) << f.kind;
        EXPECT_EQ(ApbValue(f.kind, false), f.apbOff) << f.kind;
        EXPECT_EQ(OhrValue(f.kind, true), f.ohrOn) << f.kind;
        EXPECT_EQ(OhrValue(f.kind, false), f.ohrOff) << f.kind;
    }
    EXPECT_TRUE(CtrlFlagOn("y"));
    // "T" counts as off, so a kind whose letter is fixed at "T" reads back as an unticked box.
    EXPECT_FALSE(CtrlFlagOn("T"));
    EXPECT_FALSE(CtrlFlagOn(""));

    QStringList texts;
    for (int p : CtrlPriorities())
        texts << CtrlPriorityText(p);
    EXPECT_EQ(texts, QStringList({"Наивысший", "Выше среднего", "Средний", "Ниже среднего", "Низкий"}));
    // 3 is refused while the row test below saves 8, so priorities are a fixed set of values and
    // not a running count that any small number fits.
    EXPECT_FALSE(errorOf([] { CtrlPriorityText(3); }).isEmpty());
}

TEST(CtrlConfig, ControllerRowOnCreationAndLaterSave)
{
    // One set of settings serves every kind. It carries a mode, an indication profile and both
    // ticks, so the table below shows which of them each kind takes over and which it replaces.
    TCtrlSettings s;
    s.clientId = 3;
    s.name = "Вход 1";
    s.number = 0x3F;
    s.modeId = 2;
    s.polling = {true, false};
    s.priority = 8;
    s.notes = "у окна";
    s.photoId = 6;
    s.apb = true;
    s.ohr = true;
    s.ledId = 2;
    s.noBreakIns = true;

    // Mode 2 survives for kinds 0 and 1 only; the others force 3, 1 and 0. Kinds 2 to 4 also copy
    // the number into serNum and keep ledId, while the first two write 0 in both.
    struct {
        TCtrlKind kind;
        int mode;
        int serNum;
        const char* soft;
        const char* hard;
        const char* apb;
        const char* ohr;
        int ledId;
    } created[] = {
        {ckUniversal, 2, 0, "1.0.1", "1.1", "T", "Y", 0},
        {ckAccess, 2, 0, "2.0.1", "2.1", "Y", "T", 0},
        {ckSecurity, 3, 0x3F, "4.0.1", "4.1", "T", "Y", 2},
        {ckOneDoor, 1, 0x3F, "4.0.1", "4.1", "Y", "Y", 2},
        {ckTwoDoor, 0, 0x3F, "4.0.1", "4.1", "Y", "Y", 2},
    };
    for (const auto& c : created) {
        // An absent loaded row means creation, so versions and fixed values come from the kind.
        // The last argument says whether an address setting is pending; with false, raddr equals
        // addr at once.
        const TCtrlRow r = CtrlRow(c.kind, s, std::nullopt, false);
        EXPECT_EQ(r.clientId, 3) << c.kind;
        EXPECT_EQ(r.ctrlName, "Вход 1") << c.kind;
        EXPECT_EQ(r.addr, 0x3F) << c.kind;
        EXPECT_EQ(r.raddr, 0x3F) << c.kind;
        EXPECT_EQ(r.stateId, c.kind);
        EXPECT_EQ(r.modeId, c.mode) << c.kind;
        EXPECT_EQ(r.serNum, c.serNum) << c.kind;
        EXPECT_EQ(r.softVersion, c.soft) << c.kind;
        EXPECT_EQ(r.hardVersion, c.hard) << c.kind;
        EXPECT_EQ(r.invisible, "Y") << c.kind;
        EXPECT_EQ(r.priority, 8) << c.kind;
        EXPECT_EQ(r.flag, "N") << c.kind;
        EXPECT_EQ(r.apb, c.apb) << c.kind;
        EXPECT_EQ(r.ohr, c.ohr) << c.kind;
        EXPECT_EQ(r.ledId, c.ledId) << c.kind;
        EXPECT_EQ(r.priz, 1) << c.kind;
    }

    // A later save keeps what was set at creation and flags a mode change.
    TCtrlRow loaded = CtrlRow(ckAccess, s, std::nullopt, false);
    // These three values differ from what creation writes for ckAccess (0, 0 and "2.0.1"), so
    // finding them in the saved row proves that they came from the loaded row and were not
    // computed again.
    loaded.serNum = 4711;
    loaded.ledId = 9;
    loaded.softVersion = "2.0.7";
    TCtrlSettings changed = s;
    changed.modeId = 1;
    const TCtrlRow saved = CtrlRow(ckAccess, changed, loaded, true);
    EXPECT_EQ(saved.serNum, 4711);
    EXPECT_EQ(saved.ledId, 9);
    EXPECT_EQ(saved.softVersion, "2.0.7");
    EXPECT_EQ(saved.hardVersion, "2.1");
    // The flag is "Y" because the mode went from 2 in the loaded row to 1 in the settings. The
    // save below with mode 2 again gives "N".
    EXPECT_EQ(saved.flag, "Y");
    EXPECT_EQ(saved.raddr, 0); // waiting for the controller to take its new address
    EXPECT_EQ(CtrlRow(ckAccess, s, loaded, false).flag, "N");

    // The fixed mode of kind 4 never changes, whatever the settings say.
    const TCtrlRow twoDoors = CtrlRow(ckTwoDoor, s, std::nullopt, false);
    // The settings go from mode 2 to mode 1, but both rows hold the fixed mode 0. The comparison
    // therefore has to use the row's mode and not the one in the settings, or each save would
    // raise the flag.
    EXPECT_EQ(CtrlRow(ckTwoDoor, changed, twoDoors, false).flag, "N");

    TCtrlSettings far = s;
    far.number = 0x40;
    EXPECT_FALSE(errorOf([&far] { CtrlRow(ckUniversal, far, std::nullopt, false); }).isEmpty());
    // The same number 0x40 that is refused as a network address is an ordinary serial number for
    // this kind.
    EXPECT_EQ(CtrlRow(ckSecurity, far, std::nullopt, false).serNum, 0x40);
    TCtrlSettings odd = s;
    odd.priority = 3;
    EXPECT_FALSE(errorOf([&odd] { CtrlRow(ckSecurity, odd, std::nullopt, false); }).isEmpty());
}

TEST(CtrlConfig, ChannelRowsCarryFixedIds)
{
    // A reader id is the controller id times ten plus the channel: 17*10+0 = 170 and 17*10+1 =
    // 171. Only channels 0 and 1 are accepted, and the ids follow from the controller without a
    // lookup.
    EXPECT_EQ(ChannelReaderId(17, 0), 170);
    EXPECT_EQ(ChannelReaderId(17, 1), 171);
    EXPECT_EQ(DefaultChannelName(0), "Вход");
    EXPECT_EQ(DefaultChannelName(1), "Выход");
    for (int bad : {-1, 2})
        EXPECT_FALSE(errorOf([bad] { ChannelReaderId(17, bad); }).isEmpty()) << bad;
}

TEST(CtrlConfig, ChannelRowsAsTheKindFixesThem)
{
    TChannelSettings entry;
    entry.description = "Проходная";
    entry.openingTime = 7;
    entry.closeTime = 3;
    entry.tokenTypeId = 1;
    entry.readerType = 3;
    entry.firmId = 4;
    entry.gerkonId = 2;
    entry.prohId = 5;
    entry.lock.opensOnPowerOff = true;
    // The copy keeps every other field of the entry, so whatever differs in the unused rows below
    // comes from the used flag alone.
    TChannelSettings unused = entry;
    unused.used = false;

    // A new row has state 0 and flag "Y", a saved one state 5 and flag "N". ckSecurity departs
    // from this with flag "N" even when new, blocking time 0, and its own description and reader
    // type. Lock options reach the flags column only for the two door kinds: 0x3C is 0x20 for
    // opening on power off plus 0x1C for the three defaults, and an unused channel keeps them.
    struct {
        const char* what;
        TCtrlKind kind;
        int channel;
        const TChannelSettings* settings;
        bool creating;
        const char* description;
        int blocking;
        const char* flag;
        int tokenType;
        int readerType;
        int state;
        const char* invisible;
        int flags;
    } cases[] = {
        {"universal, new", ckUniversal, 0, &entry, true, "Проходная", 255, "Y", 1, 3, 0, "N", 0},
        {"universal, saved", ckUniversal, 1, &entry, false, "Проходная", 255, "N", 1, 3, 5, "N", 0},
        {"access, channel 1 unused, new", ckAccess, 0, &unused, true, "канал не используется", 255, "Y", 3, 3, 0,
         "Y", 0},
        {"access, channel 2 unused, new", ckAccess, 1, &unused, true, "канал не используется", 255, "Y", 3, 3, 0,
         "Y", 0},
        {"security reader", ckSecurity, 0, &entry, true, "Считыватель", 0, "N", 1, 5, 0, "N", 0},
        {"one door keeps lock options", ckOneDoor, 1, &entry, false, "Проходная", 255, "N", 1, 3, 5, "N", 0x3C},
        {"two doors, unused", ckTwoDoor, 0, &unused, true, "канал не используется", 255, "Y", 1, 3, 0, "Y",
         0x3C},
    };
    for (const auto& c : cases) {
        const TChannelRow r = ChannelRow(c.kind, 17, c.channel, *c.settings, c.creating);
        EXPECT_EQ(r.readerId, 170 + c.channel) << c.what;
        EXPECT_EQ(r.ctrlId, 17) << c.what;
        EXPECT_EQ(r.readerCodeNumber, c.channel) << c.what;
        EXPECT_EQ(r.description, QString::fromUtf8(c.description)) << c.what;
        EXPECT_EQ(r.openingTime, 7) << c.what;
        // The opening time is written to two columns, openingTime and timeout, and the closing
        // time goes to openDelay.
        EXPECT_EQ(r.timeout, 7) << c.what;
        EXPECT_EQ(r.openDelay, 3) << c.what;
        EXPECT_EQ(r.blockingTime, c.blocking) << c.what;
        EXPECT_EQ(r.flag, c.flag) << c.what;
        EXPECT_EQ(r.tokenTypeId, c.tokenType) << c.what;
        EXPECT_EQ(r.readerType, c.readerType) << c.what;
        EXPECT_EQ(r.lockType, 0) << c.what;
        EXPECT_EQ(r.readerState, c.state) << c.what;
        EXPECT_EQ(r.invisible, c.invisible) << c.what;
        EXPECT_EQ(r.firmId, 4) << c.what;
        EXPECT_EQ(r.gerkonId, 2) << c.what;
        EXPECT_EQ(r.prohId, 5) << c.what;
        EXPECT_EQ(r.flags, c.flags) << c.what;
    }
    // A kind-1 channel 1 left unused becomes a turnstile only when created.
    TChannelSettings reader = unused;
    // The table above uses reader type 3 already, so it can't show this replacement. With type 1
    // it is visible: 3 for a new channel 0, still 1 on a later save or on channel 1.
    reader.readerType = 1;
    EXPECT_EQ(ChannelRow(ckAccess, 17, 0, reader, true).readerType, 3);
    EXPECT_EQ(ChannelRow(ckAccess, 17, 0, reader, false).readerType, 1);
    EXPECT_EQ(ChannelRow(ckAccess, 17, 1, reader, true).readerType, 1);

    // The security controller has one channel only.
    EXPECT_FALSE(errorOf([&entry] { ChannelRow(ckSecurity, 17, 1, entry, true); }).isEmpty());
    EXPECT_FALSE(errorOf([&entry] { ChannelRow(ckTwoDoor, 17, 2, entry, true); }).isEmpty());
}

TEST(CtrlConfig, LockFlagsKeepDefaultsOnlyForZero)
{
    // Zero means that nothing was stored, so it yields the defaults and leaves the lock type open.
    // Saving those defaults writes three bits, which is why 0 does not read back to itself.
    const TLockOptions defaults = LockOptionsFromFlags(0);
    EXPECT_TRUE(defaults.jumper);
    EXPECT_TRUE(defaults.openButton);
    EXPECT_FALSE(defaults.controlledOutput);
    EXPECT_FALSE(defaults.opensOnPowerOff.has_value());
    // With no lock type chosen the save writes "opens when power is applied".
    EXPECT_EQ(LockFlags(defaults), rfOpenButton | rfBreakInEvents | rfJumper);

    // Any stored value sets every box from its bit, so 0x08 alone clears the
    // jumper and the open button.
    const TLockOptions onlyBreakIns = LockOptionsFromFlags(0x08);
    EXPECT_FALSE(onlyBreakIns.jumper);
    EXPECT_FALSE(onlyBreakIns.openButton);
    // Bit 0x08 means that break-in events are on, the opposite of the noBreakIns box, so a set bit
    // clears the box.
    EXPECT_FALSE(onlyBreakIns.noBreakIns);
    EXPECT_EQ(onlyBreakIns.opensOnPowerOff, std::optional<bool>(false));

    const TLockOptions all = LockOptionsFromFlags(0x7C);
    EXPECT_TRUE(all.jumper && all.openButton && all.controlledOutput && !all.noBreakIns);
    EXPECT_EQ(all.opensOnPowerOff, std::optional<bool>(true));

    // Every stored combination of the five bits reads back to itself.
    for (int flags = 1; flags <= 0x7C; ++flags) {
        // Values with any bit outside 0x7C are skipped because they are refused: 4, 8 and 12 are
        // tried, 5 is not. That leaves the 31 non-zero combinations of the five bits.
        if (flags & ~0x7C)
            continue;
        EXPECT_EQ(LockFlags(LockOptionsFromFlags(flags)), flags) << flags;
    }
    // 0x10C carries the valid bits 0x0C plus one too high, so a mask that merely dropped the extra
    // bit would fail here. The message names the value in decimal, 268.
    for (int bad : {-1, 0x01, 0x02, 0x80, 0x10C}) {
        const QString msg = errorOf([bad] { LockOptionsFromFlags(bad); });
        EXPECT_TRUE(msg.contains(QString::number(bad))) << bad;
    }
}

TEST(CtrlConfig, LoopTypesAndNames)
{
    // The text depends on the loop number as well as on the type: loop 1 is named for entry and
    // exit, loop 2 for entry only.
    EXPECT_EQ(LoopTypeText(ltEntryExit, 1), "Входная/выходная зона");
    EXPECT_EQ(LoopTypeText(ltEntryExit, 2), "Входная зона");
    EXPECT_EQ(LoopTypeText(ltInstant, 5), "Охранная мгновенная");
    EXPECT_EQ(LoopTypeText(ltDay24, 8), "Круглосуточная");
    EXPECT_EQ(DefaultLoopName(1), "1й шлейф");
    EXPECT_EQ(DefaultLoopName(8), "8й шлейф");
    EXPECT_EQ(UniversalFixedLoopName(1), "Геркон 1");
    EXPECT_EQ(UniversalFixedLoopName(4), "Зона 2");
    for (int bad : {-1, 5})
        EXPECT_FALSE(errorOf([bad] { LoopTypeFromValue(bad); }).isEmpty()) << bad;

    // The fixed rows of a kind-0 controller: 24-hour, parallel resistor only.
    for (int n = 1; n <= 4; ++n) {
        const TLoopSettings l = UniversalFixedLoop(n);
        EXPECT_EQ(l.number, n);
        EXPECT_EQ(l.type, ltDay24);
        EXPECT_EQ(LoopOptionWord(l), loParallelR);
        EXPECT_EQ(l.zone, 0);
        EXPECT_EQ(l.rearmDelay + l.exitTime + l.entryTime, 0);
    }
    EXPECT_FALSE(errorOf([] { UniversalFixedLoop(5); }).isEmpty());
    for (int bad : {0, 9})
        EXPECT_FALSE(errorOf([bad] { DefaultLoopName(bad); }).isEmpty()) << bad;
}

TEST(CtrlConfig, LoopStringWorkedValues)
{
    // Read from the left: loop 03; option word 28 00, which is 20 for seriesR plus 08 for ready;
    // 11 for zone 1 and type 1; then 1E, 05 and 0A for 30, 5 and 10. The three times are not set
    // here, so they are the defaults of TLoopSettings.
    TLoopSettings example; // loop 3, ПС and ГТ, instant, zone 1, 30/5/10
    example.number = 3;
    example.seriesR = true;
    example.ready = true;
    example.zone = 1;
    example.type = ltInstant;
    EXPECT_EQ(EncodeDevStr(example), "03 28 00 11 1E 05 0A");

    TLoopSettings longDelay = example;
    // 300 is 0x12C: a time above 255 takes a third digit, so the fields have no fixed width and
    // must be split at the blanks.
    longDelay.rearmDelay = 300;
    EXPECT_EQ(EncodeDevStr(longDelay), "03 28 00 11 12C 05 0A");

    // Each box has its own bit of the option word.
    struct {
        bool TLoopSettings::*box;
        const char* word;
    } bits[] = {
        {&TLoopSettings::normallyClosed, "40 00"}, {&TLoopSettings::seriesR, "20 00"},
        {&TLoopSettings::parallelR, "10 00"},      {&TLoopSettings::ready, "08 00"},
        {&TLoopSettings::rearm, "04 00"},          {&TLoopSettings::bypass, "01 00"},
        {&TLoopSettings::autoBypass, "00 01"},
    };
    for (const auto& b : bits) {
        TLoopSettings one;
        // seriesR is on by default and would add 20 to every word in the table.
        one.seriesR = false;
        one.*(b.box) = true;
        // Skips the two digits of the loop number and the blank, then takes the five characters of
        // the option word.
        EXPECT_EQ(EncodeDevStr(one).mid(3, 5), b.word) << b.word;
    }
}

TEST(CtrlConfig, LoopStringRoundTrip)
{
    // One loop per type, each with a different set of boxes, zone and times.
    for (int type = ltNotUsed; type <= ltDay24; ++type) {
        // For type 1 this gives loop 3, options 40 for normallyClosed and 04 for rearm, zone 1 and
        // times 130, 1 and 256, so the string is "03 44 00 11 82 01 100". The entry times start at
        // 255, which takes the field from two digits to three.
        TLoopSettings loop;
        loop.number = type + 2;
        loop.type = static_cast<TLoopType>(type);
        loop.zone = type % 3;
        loop.normallyClosed = type & 1;
        loop.seriesR = !(type & 1);
        loop.parallelR = type & 2;
        loop.ready = type > 2;
        loop.rearm = type == 1;
        loop.bypass = type == 4;
        loop.autoBypass = type == 0 || type == 3;
        loop.rearmDelay = 30 + type * 100;
        loop.exitTime = type;
        loop.entryTime = 255 + type;
        const QString s = EncodeDevStr(loop);
        EXPECT_EQ(DecodeDevStr(s), loop) << s.toStdString();
    }
    // Lower-case digits, as a hand-edited row may carry, read the same.
    EXPECT_EQ(DecodeDevStr("03 28 00 11 1e 05 0a"), DecodeDevStr("03 28 00 11 1E 05 0A"));
}

TEST(CtrlConfig, MalformedLoopStringsAreRefusedByName)
{
    const char* bad[] = {
        "",
        "03 28 00 11 1E 05",          // a field short
        "03 28 00 11 1E 05 0A 00",    // a field too many
        "03  28 00 11 1E 05 0A",      // two blanks
        "00 28 00 11 1E 05 0A",       // loop numbers run 1 to 8
        "09 28 00 11 1E 05 0A",
        "3 28 00 11 1E 05 0A",
        "0x 28 00 11 1E 05 0A",
        "03 2G 00 11 1E 05 0A",
        "03 280 0 11 1E 05 0A",
        "03 80 00 11 1E 05 0A",       // a bit that is no loop option
        "03 28 02 11 1E 05 0A",
        "03 28 00 31 1E 05 0A",       // zone 3
        "03 28 00 15 1E 05 0A",       // loop type 5
        "03 28 00 1 1E 05 0A",
        "03 28 00 11 E 05 0A",        // times take at least two digits
        "03 28 00 11 1E 05 XY",
        "03 28 00 11 1E 05 -A",
        "03 28 00 11 1E 05 FFFFFFFF", // too large for the column
    };
    for (const char* s : bad) {
        const QString msg = errorOf([s] { DecodeDevStr(s); });
        // The whole string must stand in the message between quotes. This makes the empty string a
        // real case too, since two adjacent quotes have to appear.
        EXPECT_TRUE(msg.contains(QString("\"%1\"").arg(s))) << s << " -> " << msg.toStdString();
    }

    // Each case changes one field of a default loop, which encodes without error by itself, so a
    // refusal can only come from the changed field.
    const auto encodeError = [](auto change) {
        TLoopSettings loop;
        change(loop);
        return errorOf([&loop] { EncodeDevStr(loop); });
    };
    EXPECT_FALSE(encodeError([](TLoopSettings& l) { l.number = 0; }).isEmpty());
    EXPECT_FALSE(encodeError([](TLoopSettings& l) { l.number = 9; }).isEmpty());
    EXPECT_FALSE(encodeError([](TLoopSettings& l) { l.zone = 3; }).isEmpty());
    EXPECT_FALSE(encodeError([](TLoopSettings& l) { l.type = static_cast<TLoopType>(7); }).isEmpty());
    EXPECT_FALSE(encodeError([](TLoopSettings& l) { l.entryTime = -1; }).isEmpty());
}

TEST(CtrlConfig, SlotSetOfAMaskRow)
{
    // Slot k is worth 2 to the power k-1 and the columns run from slot 1: 1 sets the first column,
    // 64 the seventh.
    EXPECT_EQ(SlotMaskColumns(0), QStringList({"0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(SlotMaskColumns(1), QStringList({"1", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(SlotMaskColumns(64), QStringList({"0", "0", "0", "0", "0", "0", "1"}));
    EXPECT_EQ(SlotMaskColumns(127), QStringList({"1", "1", "1", "1", "1", "1", "1"}));
    // Clicking a column inverts that slot alone.
    EXPECT_EQ(ToggleSlot(5, 2), 7);
    // Slot 2 is worth 2, so 7 goes to 5 here and the line above goes the other way. Slots are
    // counted from 1, which is why 0 is refused below.
    EXPECT_EQ(ToggleSlot(7, 2), 5);
    EXPECT_EQ(ToggleSlot(0, 7), 64);
    for (int bad : {0, 8})
        EXPECT_FALSE(errorOf([bad] { ToggleSlot(0, bad); }).isEmpty()) << bad;
}

// The database builds the string itself for a loop row that carries none
// (loops made by the controller search); both builders must agree.
using CtrlConfigDb = DmFixture;

TEST_F(CtrlConfigDb, LoopStringAgreesWithTheDatabase)
{
    // The eight loops mix the boxes, types and zones, and their delays run from 40 to 320 so that
    // both builders must handle two and three digits. Loop 1 gives "01 40 00 11 28 01 12B".
    QVector<TLoopSettings> loops;
    for (int n = 1; n <= kLoopCount; ++n) {
        TLoopSettings l;
        l.number = n;
        l.type = static_cast<TLoopType>(n % 5);
        l.zone = n % 3;
        l.normallyClosed = n & 1;
        l.seriesR = n & 2;
        l.parallelR = n & 4;
        l.ready = n > 4;
        l.rearm = n % 3 == 0;
        l.bypass = n == 2 || n == 7;
        l.autoBypass = n == 8;
        l.rearmDelay = n * 40;
        l.exitTime = n;
        l.entryTime = 300 - n;
        loops << l;
    }
    // dev_str is left null so that the database has to build it. The columns are matched by
    // meaning: shl_tp takes the exit time, shl_tz the entry time, shl_silence the automatic bypass
    // and posl the series resistor.
    QStringList inserts;
    for (const auto& l : loops)
        inserts << QString("insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, shl_type, "
                           "shl_timeout, shl_ready, shl_vosst, shl_bypass, shl_tp, shl_tz, shl_nz, "
                           "shl_silence, par, posl, zone_num, dev_str) values "
                           "(%1, 0, 'loop', %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12, %13, %14, null)")
                       .arg(9000 + l.number)
                       .arg(l.number)
                       .arg(int(l.type))
                       .arg(l.rearmDelay)
                       .arg(int(l.ready))
                       .arg(int(l.rearm))
                       .arg(int(l.bypass))
                       .arg(l.exitTime)
                       .arg(l.entryTime)
                       .arg(int(l.normallyClosed))
                       .arg(int(l.autoBypass))
                       .arg(int(l.parallelR))
                       .arg(int(l.seriesR))
                       .arg(l.zone);
    exec(inserts);
    for (const auto& l : loops) {
        // rdb$database is Firebird's system table with one row, so the select returns a single
        // value.
        const QString fromDb =
            value(QString("select fn_dev_str(%1) from rdb$database").arg(9000 + l.number)).toString();
        EXPECT_EQ(fromDb, EncodeDevStr(l)) << l.number;
        EXPECT_EQ(DecodeDevStr(fromDb), l) << l.number;
    }
}
