/*
 * Checks the fixed-width hex strings that carry output settings and special blink patterns to the
 * controllers, and the numbers, captions and profile ids behind them. Most string checks start
 * from one good value, change a field, compare the encoded text and decode it again. Refused input
 * is observed through errorOf(), whose result is the error text, or empty when nothing was raised.
 * The last test applies the same rules to the rows of a real database, so a change to the format
 * has to agree with both the worked strings here and the stored ones.
 */
#include "ConfigErrorOf.h"
#include "DmFixture.h"
#include "ledconfig.h"

#include <dbkit.h>

#include <gtest/gtest.h>

namespace {

// The starting point of the encoding tests, "02 05 FF 05 01 02 00 00 00". It is returned by value,
// so a case may change its copy freely; params[2] and params[3] keep their default, mode 0.
TLedParam lockExample()
{
    TLedParam p;
    p.ledNum = 2;
    p.alg = algLock1;
    p.devMask = 255;
    p.outTime = 5;
    p.params[0] = lmOn;
    p.params[1] = lmBlink500;
    return p;
}

} // namespace

// The pick order is not the numeric order: mode 28 stands at position 6 and mode 8 at position 10,
// and algorithm 0 comes fifth. A list position must therefore not be stored in place of the value.
TEST(LedConfig, AlgorithmsAndModesInPickOrder)
{
    QStringList algs;
    for (TLedAlgorithm a : LedAlgorithmPickOrder())
        algs << LedAlgorithmCaption(a);
    EXPECT_EQ(algs, QStringList({"ARM", "ALARM", "Индикация охранная", "Индикация тревожная", "Без алгоритма",
                                 "Замок1", "Замок2", "Индикация доступа"}));
    EXPECT_EQ(LedAlgorithmStates(algNone), QStringList({"при вкл."}));
    EXPECT_EQ(LedAlgorithmStates(algGuardIndication), QStringList({"снято", "невзятие", "охрана", "задержки"}));
    EXPECT_EQ(LedAlgorithmStates(algAlarmIndication), QStringList({"снято", "охрана", "невзятие", "тревога"}));
    EXPECT_EQ(LedAlgorithmStates(algAccessIndication), QStringList({"закрыто", "открыто", "кнопка"}));

    QStringList modes;
    for (TLedMode m : LedModePickOrder())
        modes << QString("%1=%2").arg(int(m)).arg(LedModeCaption(m));
    EXPECT_EQ(modes, QStringList({"0=Выключить", "1=Включить", "2=Мигание 500/500", "3=Быстрое мигание 125/125",
                                  "4=Мигание 125/875", "5=Мигание 25/475", "28=Спецалгоритм1", "29=Спецалгоритм2",
                                  "30=Спецалгоритм3", "31=Спецалгоритм4", "8=Мигагие 250/250, X*500 +1c",
                                  "9=Мигагие 500/500, X*1000 +1c"}));
    // The mode numbers have gaps, so a plain range check would not do: 6 and 7 lie between valid
    // modes, as do 10 and 27.
    for (int unused : {-1, 6, 7, 10, 27, 32})
        EXPECT_FALSE(errorOf([unused] { LedModeFromValue(unused); }).isEmpty()) << unused;
    for (int bad : {-1, 8})
        EXPECT_FALSE(errorOf([bad] { LedAlgorithmFromValue(bad); }).isEmpty()) << bad;
}

TEST(LedConfig, EighteenOutputsWithFixedNumbers)
{
    const auto& outs = LedOutputs();
    ASSERT_EQ(outs.size(), kLedOutputCount);
    // An output's number equals its position in the list, which lets callers index the list by
    // ledNum.
    for (int i = 0; i < outs.size(); ++i)
        EXPECT_EQ(outs[i].ledNum, i);
    struct {
        const char* name;
        int num;
        const char* caption;
        TLedAlgorithm alg;
    } cases[] = {
        {"led_red", 0, "светодиод красный", algNone}, {"lock", 2, "Замок1", algLock1},
        {"arm", 5, "выход ARM 1", algArm},            {"alarm", 6, "выход ALARM 1", algAlarm},
        {"бузер", 9, "Бузер 1", algNone},             {"lock2", 10, "Замок2", algLock2},
        {"arm2", 13, "выход ARM 2", algArm},          {"alarm2", 14, "выход ALARM 2", algAlarm},
        {"бузер2", 17, "Бузер 2", algNone},
    };
    for (const auto& c : cases) {
        const auto& o = LedOutputByName(QString::fromUtf8(c.name));
        EXPECT_EQ(o.ledNum, c.num) << c.name;
        EXPECT_EQ(o.caption, QString::fromUtf8(c.caption)) << c.name;
        EXPECT_EQ(o.defaultAlg, c.alg) << c.name;
    }
    // The buzzer outputs are named in Cyrillic, so the Latin spelling is unknown; the error has to
    // quote the name that was asked for.
    EXPECT_TRUE(errorOf([] { LedOutputByName("buzer"); }).contains("buzer"));
}

// Loop k has the value 2 to the power 8 - k, so loops 1, 2 and 8 give 128 + 64 + 1 = 193. Loop
// numbers outside 1 to 8 are refused.
TEST(LedConfig, LoopMaskRunsFromLoopOneInTheHighBit)
{
    EXPECT_EQ(DevMaskBit(1), 128);
    EXPECT_EQ(DevMaskBit(8), 1);
    EXPECT_EQ(DevMaskBit(1) | DevMaskBit(2) | DevMaskBit(8), 193);
    EXPECT_TRUE(LoopInDevMask(193, 2));
    EXPECT_FALSE(LoopInDevMask(193, 3));
    for (int bad : {0, 9})
        EXPECT_FALSE(errorOf([bad] { DevMaskBit(bad); }).isEmpty()) << bad;
}

TEST(LedConfig, OutputStringWorkedValues)
{
    // Nine bytes in order: output number, algorithm, loop mask, time in seconds, four modes and a
    // closing 00. Two digits each with eight blanks between them make 26 characters.
    EXPECT_EQ(EncodeLedStr(lockExample()), "02 05 FF 05 01 02 00 00 00");
    EXPECT_EQ(EncodeLedStr(lockExample()).size(), 26);

    struct {
        void (*change)(TLedParam&);
        int byte;
        const char* hex;
    } cases[] = {
        {[](TLedParam& p) { p.devMask = 0; }, 2, "00"},
        {[](TLedParam& p) { p.devMask = 193; }, 2, "C1"},
        {[](TLedParam& p) { p.outTime = 100; }, 3, "64"},
        {[](TLedParam& p) { p.params[2] = lmCustom4; }, 6, "1F"},
        {[](TLedParam& p) { p.params[3] = lmCountBlink500; }, 7, "09"},
        {[](TLedParam& p) { p.ledNum = 17; }, 0, "11"},
        {[](TLedParam& p) { p.alg = algAccessIndication; }, 1, "07"},
    };
    for (const auto& c : cases) {
        TLedParam p = lockExample();
        c.change(p);
        const QString s = EncodeLedStr(p);
        // A byte takes three characters with its blank, so byte 6 starts at character 18.
        EXPECT_EQ(s.mid(3 * c.byte, 2), c.hex) << s.toStdString();
        EXPECT_EQ(DecodeLedStr(s), p) << s.toStdString();
    }
}

TEST(LedConfig, OutputStringRoundTripPerAlgorithm)
{
    const auto modes = LedModePickOrder();
    for (int alg = algNone; alg <= algAccessIndication; ++alg) {
        TLedParam p;
        p.ledNum = alg * 2;
        p.alg = static_cast<TLedAlgorithm>(alg);
        // The mask wraps within a byte: algorithm 7 gives 259, stored as 3. The time peaks at 7 *
        // 14 = 98, inside the limit of 100.
        p.devMask = (alg * 37) & 0xFF;
        p.outTime = alg * 14;
        for (int i = 0; i < 4; ++i)
            p.params[i] = modes[(alg + i * 3) % modes.size()];
        EXPECT_EQ(DecodeLedStr(EncodeLedStr(p)), p) << alg;
    }
}

TEST(LedConfig, MalformedOutputStringsAreRefusedByName)
{
    const char* bad[] = {
        "",
        "02 05 FF 05 01 02 00 00",    // a byte short
        "02 05 FF 05 01 02 00 00 00 ", // a trailing blank
        "02 05 FF 05 01 02 00 00 000",
        "02-05 FF 05 01 02 00 00 00",
        "02 05 FG 05 01 02 00 00 00",
        "12 05 FF 05 01 02 00 00 00", // output 18 does not exist
        "02 08 FF 05 01 02 00 00 00", // no algorithm 8
        "02 05 FF 65 01 02 00 00 00", // 101 seconds
        "02 05 FF 05 06 02 00 00 00", // mode 6 is not used
        "02 05 FF 05 01 02 00 20 00",
        "02 05 FF 05 01 02 00 00 01", // the last byte is always 00
    };
    for (const char* s : bad) {
        const QString msg = errorOf([s] { DecodeLedStr(s); });
        // The error must quote the refused string in full, including the empty one and the one
        // with a trailing blank.
        EXPECT_TRUE(msg.contains(QString("\"%1\"").arg(s))) << s << " -> " << msg.toStdString();
    }

    // The encoder refuses what the decoder would not read back. The values lie outside the
    // permitted ranges, and the casts put numbers into the enums that have no meaning there, so
    // the type alone does not protect the string.
    struct {
        void (*change)(TLedParam&);
    } unwritable[] = {
        {[](TLedParam& p) { p.ledNum = 18; }},
        {[](TLedParam& p) { p.ledNum = -1; }},
        {[](TLedParam& p) { p.devMask = 256; }},
        {[](TLedParam& p) { p.outTime = 101; }},
        {[](TLedParam& p) { p.alg = static_cast<TLedAlgorithm>(8); }},
        {[](TLedParam& p) { p.alg = static_cast<TLedAlgorithm>(-1); }},
        {[](TLedParam& p) { p.alg = static_cast<TLedAlgorithm>(255); }},
        {[](TLedParam& p) { p.params[1] = static_cast<TLedMode>(7); }},
        {[](TLedParam& p) { p.params[3] = static_cast<TLedMode>(64); }},
    };
    for (const auto& u : unwritable) {
        TLedParam p = lockExample();
        u.change(p);
        EXPECT_FALSE(errorOf([&p] { EncodeLedStr(p); }).isEmpty());
    }
}

// Eleven bytes: pattern number, kind, a 00, then tSync, tOn, tOff and kolvo as 16-bit numbers with
// the low byte first. 300 is 012C in hex and is written "2C 01". With ten blanks that makes 32
// characters.
TEST(LedConfig, SpecialPatternString)
{
    TLedCustom sync;
    sync.customNum = 1;
    sync.kind = lcSync;
    sync.tOn = 300;
    EXPECT_EQ(EncodeCustomLedStr(sync), "01 10 00 05 00 2C 01 05 00 05 00");
    EXPECT_EQ(EncodeCustomLedStr(sync).size(), 32);

    struct {
        TLedCustom custom;
        const char* expected;
    } cases[] = {
        {{0, lcTwoLevel, 5, 5, 5, 5}, "00 20 00 05 00 05 00 05 00 05 00"},
        {{3, lcNone, 0, 0, 0, 0}, "03 00 00 00 00 00 00 00 00 00 00"},
        {{2, lcSync, 65535, 256, 1, 4660}, "02 10 00 FF FF 00 01 01 00 34 12"},
        // Above 16 bits only the low 16 reach the controller.
        {{2, lcTwoLevel, 65536, 65536 + 300, 70000, 5}, "02 20 00 00 00 2C 01 70 11 05 00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeCustomLedStr(c.custom), c.expected);
        const TLedCustom back = DecodeCustomLedStr(c.expected);
        EXPECT_EQ(back.customNum, c.custom.customNum);
        EXPECT_EQ(back.kind, c.custom.kind);
        // Larger numbers do not survive the trip, so the comparison keeps their low 16 bits: 70000
        // comes back as 4464.
        EXPECT_EQ(back.tSync, c.custom.tSync & 0xFFFF);
        EXPECT_EQ(back.tOn, c.custom.tOn & 0xFFFF);
        EXPECT_EQ(back.tOff, c.custom.tOff & 0xFFFF);
        EXPECT_EQ(back.kolvo, c.custom.kolvo & 0xFFFF);
    }

    const char* bad[] = {
        "",
        "01 10 00 05 00 2C 01 05 00 05",     // a byte short
        "01 10 00 05 00 2C 01 05 00 05 00 00",
        "01 10 00 05 00 2C 01 05 00 05 0",
        "01 10 00 05 00 2C 01 05 00 05 0Z",
        "04 10 00 05 00 2C 01 05 00 05 00",  // patterns 0 to 3 only
        "01 30 00 05 00 2C 01 05 00 05 00",  // no such kind
        "01 10 01 05 00 2C 01 05 00 05 00",
    };
    for (const char* s : bad) {
        const QString msg = errorOf([s] { DecodeCustomLedStr(s); });
        EXPECT_TRUE(msg.contains(QString("\"%1\"").arg(s))) << s << " -> " << msg.toStdString();
    }
    EXPECT_FALSE(errorOf([] { EncodeCustomLedStr({4, lcNone, 5, 5, 5, 5}); }).isEmpty());
    EXPECT_FALSE(errorOf([] { EncodeCustomLedStr({0, static_cast<TLedCustomKind>(48), 5, 5, 5, 5}); }).isEmpty());
}

// The next id is one above the highest in use, leaving 0 and 255 out of account. Gaps are not
// filled while there is room above: 7 is followed by 8 although 4 is free.
TEST(LedConfig, NewProfileIdStaysBelowTheReservedOne)
{
    struct {
        QVector<int> existing;
        int next;
    } cases[] = {
        {{}, 1},
        {{0, 255}, 1},
        {{0, 1, 2, 3, 7, 255}, 8},
        {{0, 1, 2, 3, 200, 255}, 201},
        // The next id after 254 would be the reserved 255, whose rows a save
        // would overwrite: the lowest free id is taken instead.
        {{0, 1, 2, 3, 254, 255}, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextLedProfileId(c.existing), c.next) << c.next;

    // With 1 to 254 taken there is no id to give, and the call has to fail instead of handing out
    // a reserved one.
    QVector<int> full = {0, 255};
    for (int id = 1; id < 255; ++id)
        full << id;
    EXPECT_FALSE(errorOf([&full] { NextLedProfileId(full); }).isEmpty());
}

// The profiles shipped with the database carry strings built by the same
// rules: every row's string decodes to its columns and encodes back.
using LedConfigDb = DmFixture;

TEST_F(LedConfigDb, ShippedProfilesAgreeWithTheirStrings)
{
    dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
    dbkit::Query q(dm->IBDB, tr);
    q.setSql("select led_id, led_num, out_name, alg, dev_mask, out_time, param1, param2, param3, param4, "
             "led_str from leds_param order by led_id, led_num");
    int rows = 0;
    for (q.open(); !q.eof(); q.next(), ++rows) {
        const QString where = q.value("led_id").toString() + "/" + q.value("out_name").toString();
        const QString s = q.value("led_str").toString();
        const TLedParam p = DecodeLedStr(s);
        EXPECT_EQ(p.ledNum, q.value("led_num").toInt()) << where.toStdString();
        EXPECT_EQ(p.ledNum, LedOutputByName(q.value("out_name").toString()).ledNum) << where.toStdString();
        EXPECT_EQ(int(p.alg), q.value("alg").toInt()) << where.toStdString();
        EXPECT_EQ(p.devMask, q.value("dev_mask").toInt()) << where.toStdString();
        EXPECT_EQ(p.outTime, q.value("out_time").toInt()) << where.toStdString();
        // The modes are read by position: param1 is column 6 of the select, counted from 0, so the
        // column order above must stay as it is.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(int(p.params[i]), q.value(6 + i).toInt()) << where.toStdString();
        EXPECT_EQ(EncodeLedStr(p), s) << where.toStdString();
    }
    // Without this an empty table would pass, as the loop would check nothing.
    EXPECT_GT(rows, 0);

    q.setSql("select led_id, custom_num, flags, t_sync, t_on, t_off, kolvo, custom_led_str from leds_custom "
             "order by led_id, custom_num");
    rows = 0;
    for (q.open(); !q.eof(); q.next(), ++rows) {
        TLedCustom c;
        c.customNum = q.value("custom_num").toInt();
        // The flags column holds the same number as the string's second byte, so it is cast to the
        // kind without a translation.
        c.kind = static_cast<TLedCustomKind>(q.value("flags").toInt());
        c.tSync = q.value("t_sync").toInt();
        c.tOn = q.value("t_on").toInt();
        c.tOff = q.value("t_off").toInt();
        c.kolvo = q.value("kolvo").toInt();
        EXPECT_EQ(EncodeCustomLedStr(c), q.value("custom_led_str").toString()) << q.value("led_id").toInt();
    }
    EXPECT_GT(rows, 0);
}
