#include "tokencodes.h"

#include <gtest/gtest.h>

TEST(TokenCodes, CheckByteIsTheOneWireCrc)
{
    struct {
        const char* first14;
        int crc;
    } cases[] = {
        {"021CB801000000", 0xA2},
        {"01393005000000", 0x43},
        {"00000000000000", 0x00},
        {"021cb801000000", 0xA2}, // lower-case digits read the same
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCrc8(c.first14), c.crc) << c.first14;
        // Only the first seven bytes count: a check byte already appended
        // does not change the result.
        EXPECT_EQ(KeyCrc8(QString(c.first14) + "FF"), c.crc) << c.first14;
    }
    EXPECT_EQ(TokenCodeWithCrc("01393005000000"), "0139300500000043");
    EXPECT_EQ(TokenCodeWithCrc("021cb801000000"), "021CB801000000A2");
}

TEST(TokenCodes, TheWorkedExampleGivesAllThreeForms)
{
    const QString code = "0139300500000043";
    EXPECT_TRUE(IsValidTokenCode(code));
    EXPECT_EQ(TokenCardCode(code), "005.12345");
    EXPECT_EQ(Wiegand26Code(code), "0339300500000143");
    EXPECT_EQ(TokenV26Code(code), "0239300500000100");
}

TEST(TokenCodes, WiegandParityOfEachHalf)
{
    // The 24-bit number reads characters 7-8, 5-6, 3-4 (most significant
    // first); EP is even parity over its upper 12 bits, OP odd parity over
    // the lower 12.
    struct {
        int value24;
        int parity;
    } cases[] = {
        {0x05'30'39, 0x01}, // 4 and 4 ones: both even
        {0x00'10'01, 0x02}, // 1 and 1: both odd
        {0x00'10'00, 0x03}, // the last bit of the upper half: upper odd, lower even
        {0x00'00'01, 0x00}, // upper even, lower odd
        {0x00'00'00, 0x01},
        {0xFF'FF'FF, 0x01}, // 12 ones each
        {0x80'00'00, 0x03}, // the very first bit
        {0x00'08'00, 0x00}, // the first bit of the lower half
    };
    for (const auto& c : cases) {
        const QString code = QString::asprintf("01%02X%02X%02X00000000", c.value24 & 0xFF, (c.value24 >> 8) & 0xFF,
                                               (c.value24 >> 16) & 0xFF);
        EXPECT_EQ(WiegandParity(code), c.parity) << code.toStdString();
        EXPECT_EQ(Wiegand26Code(code).mid(12, 2), QString::asprintf("%02X", c.parity)) << code.toStdString();
        EXPECT_EQ(TokenV26Code(code).mid(12, 2), QString::asprintf("%02X", c.parity)) << code.toStdString();
    }
}

TEST(TokenCodes, MixedFormDropsCharacters13And14)
{
    // 0xCCBBAA: seven ones in each half, so EP = 1 and OP = 0.
    EXPECT_EQ(Wiegand26Code("01AABBCCDDEE7F10"), "03AABBCCDDEE0210");
    EXPECT_EQ(TokenCardCode("01FFFFFF00000000"), "255.65535");
    EXPECT_EQ(TokenCardCode("0100000000000000"), "000.00000");
}

TEST(TokenCodes, DigitsThatAreNotHexAreRefused)
{
    for (const QString bad : {"0139300500000G43", "01 9300500000043", "+139300500000043", "0139", "",
                              "01393005000ж0043"}) {
        EXPECT_FALSE(IsValidTokenCode(bad)) << bad.toStdString();
    }
    EXPECT_THROW(KeyCrc8("0139300500G000"), TokenCodeError);
    EXPECT_THROW(KeyCrc8("013930"), TokenCodeError);
    EXPECT_THROW(Wiegand26Code("01393005000000"), TokenCodeError) << "the check byte is missing";
    EXPECT_THROW(TokenCardCode("01-1300500000043"), TokenCodeError);
    try {
        KeyCrc8("01zz");
        FAIL();
    } catch (const TokenCodeError& e) {
        EXPECT_TRUE(e.message().contains("01zz"));
    }
}

TEST(TokenCodes, ACodeWithTheWrongCheckByteIsInvalid)
{
    EXPECT_FALSE(IsValidTokenCode("0139300500000044"));
    EXPECT_FALSE(IsValidTokenCode("0139300500000043FF")) << "too long";
    EXPECT_TRUE(IsValidTokenCode("021cb801000000a2"));
}

TEST(TokenCodes, BitsText)
{
    EXPECT_EQ(BitsText(5, 4), "0101");
    EXPECT_EQ(BitsText(0x1F, 3), "111") << "only the lowest bits";
    EXPECT_EQ(BitsText(0, 0), "");
    EXPECT_EQ(BitsText(0x053039, 24), "000001010011000000111001");
}

TEST(TokenCodes, WhatTheOperatorTypesBecomesACodeOrNothing)
{
    const struct {
        const char* typed;
        const char* code; // empty: refused
    } cases[] = {
        {"0139300500000043", "0139300500000043"},
        {"0139300500000043 ", "0139300500000043"},
        {"021cb801000000a2", "021CB801000000A2"},  // lower case is the same code
        {"005.12345", "0139300500000043"},         // the card form of the worked example
        {"5.12345", "0139300500000043"},
        {"000.00000", "010000000000003D"},
        {"0139300500000044", "0139300500000044"},  // a wrong check byte is still a code
        {"013930050000004g", ""},                  // not hex
        {"013930050000004", ""},                   // 15 digits
        {"256.00001", ""},                         // series beyond a byte
        {"005.65536", ""},                         // number beyond 16 bits
        {"005,12345", ""},
        {"'; delete from tokens", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TokenCodeFromInput(QString::fromUtf8(c.typed)), QString::fromLatin1(c.code)) << c.typed;
    EXPECT_EQ(TokenCardCode(TokenCodeFromInput("123.45678")), "123.45678") << "the card form goes both ways";
}

TEST(TokenCodes, KeysOfTheRussianLayoutAndLookAlikesAreTheDigitsMeant)
{
    const struct {
        const char* typed;
        const char* read;
    } cases[] = {
        {"01abcdef", "01ABCDEF"},
        {"01фисвуа", "01ABCDEF"},  // the keys of a-f on the Russian layout
        {"01ФИСУ", "01ABCE"},      // the same keys shifted, where unambiguous
        {"01АВСЕе", "01ABCEE"},    // Cyrillic capitals that look like hex digits
        {"005ю12345", "005.12345"}, // the card form's dot from the key of the dot
        {"01жк", "01жк"},          // other letters stay as typed, to be refused
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TokenCodeTyped(QString::fromUtf8(c.typed)), QString::fromUtf8(c.read)) << c.typed;
}
