/*
 * Checks the password scrambler by round trips, by a fixed stored value and by the exact sizes its
 * random filler allows. EncryptPassword turns each UTF-8 byte into two key symbols and strews
 * characters from outside the key between them. DecryptPassword has to ignore that filler and
 * answer with the failure marker when the remaining symbols make no text. fillerPool and
 * randomText supply the inputs, and RandomFiller is also tested alone.
 */
#include "scrambler.h"

#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The alphabet without the key symbols: 64 - 16 = 48 characters, provided the key lies wholly
// inside the alphabet. Text made only of these carries no data.
QString fillerPool()
{
    QString pool;
    for (const QChar c : ScrambleAlphabet) {
        if (!ScrambleKey.contains(c))
            pool += c;
    }
    return pool;
}

QString randomText(QRandomGenerator& rng, int length)
{
    // ASCII, Cyrillic (with Ё/ё), and the odd character outside both.
    static const QString chars = QStringLiteral(
        "abcXYZ019 !'\"#;=[]\\%_-АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя№€");
    QString s;
    // Every character in the list is a single UTF-16 unit, so indexing cannot split a surrogate
    // pair. In UTF-8 they take one, two (Cyrillic) or three bytes (№ and €).
    for (int i = 0; i < length; ++i)
        s += chars[int(rng.bounded(chars.size()))];
    return s;
}

} // namespace

TEST(Scrambler, TheKeyAndAlphabetHaveTheirRequiredForm)
{
    EXPECT_EQ(ScrambleAlphabet.size(), 64);
    EXPECT_EQ(QSet<QChar>(ScrambleAlphabet.begin(), ScrambleAlphabet.end()).size(), 64);
    for (const QChar c : ScrambleAlphabet)
        EXPECT_TRUE(c.unicode() > 32 && c.unicode() < 127) << int(c.unicode());
    // Two symbols out of 16 cover the 256 values of a byte. A repeated symbol would stand for two
    // values and could not be decoded.
    EXPECT_EQ(ScrambleKey.size(), 16);
    EXPECT_EQ(QSet<QChar>(ScrambleKey.begin(), ScrambleKey.end()).size(), 16);
    for (const QChar c : ScrambleKey)
        EXPECT_TRUE(ScrambleAlphabet.contains(c)) << int(c.unicode());
}

TEST(Scrambler, ManyRandomTextsSurviveTheRoundTrip)
{
    // The fixed seed repeats the same texts on each run; the filler is not drawn from this
    // generator. Lengths run from 0 to 39, so empty text is included.
    QRandomGenerator rng(1234);
    const QString pool = fillerPool();
    for (int i = 0; i < 2000; ++i) {
        const QString text = randomText(rng, int(rng.bounded(40)));
        const QString scrambled = EncryptPassword(text);
        ASSERT_EQ(DecryptPassword(scrambled), text) << text.toStdString();
        // Sizes count bytes, not characters. The bounds fit filler runs with Min 0 and Max 5: at
        // least 2n symbols and one leading filler character, at most 2n * (1 + 4) + 5. For n = 3
        // that is 7 to 35.
        const auto n = text.toUtf8().size();
        EXPECT_GE(scrambled.size(), 2 * n + 1);
        EXPECT_LE(scrambled.size(), 10 * n + 5);
        for (const QChar c : scrambled)
            ASSERT_TRUE(ScrambleAlphabet.contains(c));
    }
}

TEST(Scrambler, EveryEncryptionDiffersAndAllDecryptToThePassword)
{
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString s = EncryptPassword("masterkey");
        EXPECT_EQ(DecryptPassword(s), "masterkey");
        seen.insert(s);
    }
    // Filler is random, so a few of the 20 results may coincide; 16 different ones are enough.
    EXPECT_GT(seen.size(), 15);
}

// A round trip still passes when both directions change together; only a fixed string catches
// that.
TEST(Scrambler, AValueStoredByAnEarlierRunStillDecrypts)
{
    // Passwords already kept in settings files and in opers.pswd: the key
    // and the alphabet must never change under them.
    EXPECT_EQ(DecryptPassword("qT5p_RCdIQ8Bp7cdUlmVgJ5QhOkQ61a0u2Lrsf"), "admin");
}

TEST(Scrambler, DamagedOrEmptyInput)
{
    const QString marker = ScrambleFailureMarker();
    ASSERT_EQ(marker, QString(QChar(1)));
    const QString good = EncryptPassword("secret");
    QString oneSymbolLost = good;
    // Removes the last key symbol and skips filler, whose loss would do no harm. An odd number of
    // symbols is left, so one byte is incomplete.
    for (int i = oneSymbolLost.size() - 1; i >= 0; --i) {
        if (ScrambleKey.contains(oneSymbolLost[i])) {
            oneSymbolLost.remove(i, 1);
            break;
        }
    }
    // Reversal keeps the number of symbols even, so the check for an incomplete byte cannot catch
    // it.
    QString symbolsSwapped = good;
    std::reverse(symbolsSwapped.begin(), symbolsSwapped.end());

    struct {
        QString text;
        QString expected;
    } cases[] = {
        {"", ""},
        {fillerPool(), ""},                 // filler only
        {RandomFiller(fillerPool(), 5), ""}, // a few filler characters
        {oneSymbolLost, marker},
        {"admin", marker},                   // an unscrambled value: one key character
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecryptPassword(c.text), c.expected) << c.text.toStdString();
    // Scrambled bytes that are no longer UTF-8 fail instead of turning into
    // a password made of replacement characters.
    const QString reversed = DecryptPassword(symbolsSwapped);
    EXPECT_NE(reversed, "secret");
    EXPECT_FALSE(reversed.contains(QChar::ReplacementCharacter));
}

TEST(Scrambler, AnUnusableKeyScramblesNothingAndDecryptsToTheMarker)
{
    // In turn: 15 characters, 16 with the first one repeated, 16 ending in '!', and a null string.
    for (const QString& key : {QString("bTAFn_3E8u1IXW5"), QString("bTAFn_3E8u1IXW5b"), QString("bTAFn_3E8u1IXW5!"),
                               QString()}) {
        EXPECT_EQ(EncryptPassword("admin", key), "") << key.toStdString();
        EXPECT_EQ(DecryptPassword(EncryptPassword("admin"), key), ScrambleFailureMarker()) << key.toStdString();
    }
}

TEST(Scrambler, FillerRunsFollowMinAndMax)
{
    // Min 2, Max 4: 3..4 characters before the first symbol, 2..3 after each.
    // Max below Min is swapped; a negative Min counts as 0.
    struct {
        int min, max, lowest, highest;
    } cases[] = {{2, 4, 2 * (1 + 2) + 3, 2 * (1 + 3) + 4}, {4, 2, 2 * (1 + 2) + 3, 2 * (1 + 3) + 4}, {-3, 1, 2 + 1, 2 + 1}};
    // "x" is one byte, so two symbols. Min 2 and Max 4 give 2 * 3 + 3 = 9 to 2 * 4 + 4 = 12
    // characters; -3 and 1 give exactly 3, one filler character and then the two symbols.
    for (const auto& c : cases) {
        for (int i = 0; i < 50; ++i) {
            const QString s = EncryptPassword("x", ScrambleKey, c.min, c.max);
            EXPECT_GE(s.size(), c.lowest) << c.min << " " << c.max;
            EXPECT_LE(s.size(), c.highest) << c.min << " " << c.max;
            EXPECT_EQ(DecryptPassword(s), "x");
        }
    }
}

TEST(Scrambler, RandomFillerDrawsDifferentCharacters)
{
    const QString source = "abcdefgh";
    // Characters are drawn without repetition, so asking for 12 out of 8 yields 8.
    for (int count : {0, 1, 5, 8, 12}) {
        const QString f = RandomFiller(source, count);
        EXPECT_EQ(f.size(), std::min(count, 8));
        EXPECT_EQ(QSet<QChar>(f.begin(), f.end()).size(), f.size());
        for (const QChar c : f)
            EXPECT_TRUE(source.contains(c));
    }
}
