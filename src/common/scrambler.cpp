/*
 * Hides text among random filler and recovers it. EncryptPassword writes each UTF-8 byte as two
 * key characters picked from a table, and DecryptPassword drops every character outside the key
 * and looks the rest up. Both start from the key's first 16 characters and call turn after each
 * symbol; the two must stay in step.
 */
#include "scrambler.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>

const QString ScrambleAlphabet = QStringLiteral("PKCEek-8JBcIyUDr9isQNnOz42G0FgL6HYpaum1Vlf5XwAdhMt_Sobv73WTxjZqR");
const QString ScrambleKey = QStringLiteral("bTAFn_3E8u1IXW5t");

namespace {

constexpr int KeyLength = 16;

// A repeated character would make indexOf find only its first place, so a nibble could not be read
// back. The whole key is checked, also beyond the 16 characters used.
bool keyUsable(const QString& key)
{
    if (key.size() < KeyLength)
        return false;
    for (int i = 0; i < key.size(); ++i) {
        if (!ScrambleAlphabet.contains(key[i]) || key.indexOf(key[i], i + 1) >= 0)
            return false;
    }
    return true;
}

// Random(n) of the filler lengths: 0..n-1, and 0 for n <= 0.
int randomBelow(int n)
{
    return n > 0 ? int(QRandomGenerator::global()->bounded(n)) : 0;
}

// The symbol table turns right by one after every symbol, so a byte's
// symbols depend on its position as well as on its value.
void turn(QString& table)
{
    table.prepend(table.back());
    table.chop(1);
}

} // namespace

QString ScrambleFailureMarker()
{
    return QString(QChar(1));
}

QString RandomFiller(const QString& source, int count)
{
    QString pool = source;
    QString result;
    count = std::clamp(count, 0, int(pool.size()));
    for (int i = 0; i < count; ++i) {
        const int at = randomBelow(int(pool.size()));
        result += pool[at];
        pool.remove(at, 1);
    }
    return result;
}

QString EncryptPassword(const QString& text, const QString& key, int min, int max)
{
    if (max < min)
        std::swap(min, max);
    min = std::max(min, 0);
    max = std::min(max, 100);
    if (!keyUsable(key))
        return {};

    // Filler leaves out the whole key, because decryption tells data from filler by that alone.
    QString pool;
    for (const QChar c : ScrambleAlphabet) {
        if (!key.contains(c))
            pool += c;
    }

    QString table = key.left(KeyLength);
    QString result = RandomFiller(pool, min + randomBelow(max - min) + 1);
    const auto put = [&](int nibble) {
        result += table[nibble];
        turn(table);
        result += RandomFiller(pool, min + randomBelow(max - min));
    };
    // Byte 0x41 as the first one puts nibble 1, which is key[1], then nibble 4, which after one
    // turn is key[3].
    for (const char ch : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(ch);
        put(b & 15);
        put(b >> 4);
    }
    return result;
}

QString DecryptPassword(const QString& text, const QString& key)
{
    if (!keyUsable(key))
        return ScrambleFailureMarker();
    const QString keyChars = key.left(KeyLength);

    QString symbols;
    for (const QChar c : text) {
        if (keyChars.contains(c))
            symbols += c;
    }
    // Each byte needs two symbols, so an odd count means one was lost or added.
    if (symbols.size() % 2 != 0)
        return ScrambleFailureMarker();

    QString table = keyChars;
    QByteArray bytes;
    for (int i = 0; i < symbols.size(); i += 2) {
        const auto lo = table.indexOf(symbols[i]);
        turn(table);
        const auto hi = table.indexOf(symbols[i + 1]);
        turn(table);
        bytes += char(lo + 16 * hi);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString plain = utf8(bytes);
    return utf8.hasError() ? ScrambleFailureMarker() : plain;
}
