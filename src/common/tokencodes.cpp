/*
 * Derives the card, mixed and Wiegand-26 forms from a token's hex code, and turns typed text into
 * such a code. The derivations read their digits through hexByte, which throws TokenCodeError on a
 * missing or wrong one. The two validity tests answer false instead, and the readers of typed
 * codes answer with an empty string. A typed card number is rebuilt into a full code, check byte
 * included.
 */
#include "tokencodes.h"

#include <QRegularExpression>

TokenCodeError::TokenCodeError(const QString& message)
    : std::invalid_argument(message.toStdString()), message_(message)
{
}

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Byte `index` (0-based) of a hex code, i.e. characters 2*index+1 and
// 2*index+2 counted from 1.
int hexByte(const QString& code, int index)
{
    // Both digits must be there: in a 15-character code byte 7 starts at 14, 16 exceeds 15, and
    // the lone digit is refused.
    const int pos = index * 2;
    const int hi = pos + 2 <= code.size() ? hexDigit(code.at(pos)) : -1;
    const int lo = pos + 2 <= code.size() ? hexDigit(code.at(pos + 1)) : -1;
    if (hi < 0 || lo < 0)
        throw TokenCodeError(QStringLiteral("Неверный код ключа \"%1\": ожидались шестнадцатеричные цифры")
                                 .arg(code));
    return hi * 16 + lo;
}

// Bytes first..last of the code as the digits they are written with, each
// checked to be a hex pair.
QString bytesText(const QString& code, int first, int last)
{
    for (int i = first; i <= last; ++i)
        hexByte(code, i);
    return code.mid(first * 2, (last - first + 1) * 2);
}

QString hex2(int v)
{
    return QString::asprintf("%02X", v & 0xFF);
}

} // namespace

int KeyCrc8(const QString& hexCode)
{
    // The bits go in lowest first, and 0x8C is the 1-Wire polynomial with its bits reversed to
    // match. A first byte of 01 takes crc from 0 to 0x5E.
    int crc = 0;
    for (int i = 0; i < 7; ++i) {
        int b = hexByte(hexCode, i);
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((b ^ crc) & 1) != 0;
            crc >>= 1;
            if (mix)
                crc ^= 0x8C;
            b >>= 1;
        }
    }
    return crc;
}

QString TokenCodeWithCrc(const QString& first14)
{
    // Extra characters are cut off; fewer than 14 make KeyCrc8 throw.
    const QString head = first14.left(14).toUpper();
    return head + hex2(KeyCrc8(head));
}

bool IsValidTokenCode(const QString& code)
{
    if (code.size() != 16)
        return false;
    try {
        return KeyCrc8(code) == hexByte(code, 7);
    } catch (const TokenCodeError&) {
        return false;
    }
}

bool IsHexTokenCode(const QString& code)
{
    if (code.size() != 16)
        return false;
    for (const QChar c : code)
        if (hexDigit(c) < 0)
            return false;
    return true;
}

QString BitsText(int value, int digits)
{
    QString s(qMax(digits, 0), QLatin1Char('0'));
    // Stops at bit 30 so that the shift stays within a positive int. BitsText(5, 4) sets places 3
    // and 1, giving 0101.
    for (int i = 0; i < digits && i < 31; ++i)
        if (value & (1 << i))
            s[digits - 1 - i] = QLatin1Char('1');
    return s;
}

int WiegandParity(const QString& code)
{
    // A code starting 0139302B gives 0x2B3039: the upper half 2B3 has six ones, so ep is 0; the
    // lower half 039 has four, so op is 1, and the result is 1.
    const int value = (hexByte(code, 3) << 16) | (hexByte(code, 2) << 8) | hexByte(code, 1);
    const QString bits = BitsText(value, 24);
    const int ep = bits.left(12).count(QLatin1Char('1')) % 2 == 1 ? 1 : 0;
    const int op = bits.mid(12).count(QLatin1Char('1')) % 2 == 0 ? 1 : 0;
    return ep * 2 + op;
}

QString Wiegand26Code(const QString& code)
{
    // The parity byte takes the place of byte 6, which is left out, so the length stays 16.
    return "03" + bytesText(code, 1, 5) + hex2(WiegandParity(code)) + bytesText(code, 7, 7);
}

QString TokenCardCode(const QString& code)
{
    const int series = hexByte(code, 3);
    const int number = (hexByte(code, 2) << 8) | hexByte(code, 1);
    return QString::asprintf("%03d.%05d", series, number);
}

QString TokenV26Code(const QString& code)
{
    return "02" + bytesText(code, 1, 3) + "0000" + hex2(WiegandParity(code)) + "00";
}

QString TokenCodeFromInput(const QString& text)
{
    const QString t = text.trimmed();
    // The check byte is not judged here: a key made elsewhere, or one stored
    // long ago, is still its code, and a filter must find whatever was stored.
    if (t.size() == 16)
        return IsHexTokenCode(t) ? t.toUpper() : QString();
    static const QRegularExpression card(QStringLiteral("^(\\d{1,3})\\.(\\d{1,5})$"));
    const QRegularExpressionMatch m = card.match(t);
    if (!m.hasMatch())
        return {};
    const int series = m.captured(1).toInt();
    const int number = m.captured(2).toInt();
    if (series > 255 || number > 65535)
        return {};
    // For 43.12345 the number is 0x3039 and the series 0x2B, so the code starts 0139302B. The
    // limits above matter because hex2 drops any bits over the low eight.
    return TokenCodeWithCrc("01" + hex2(number & 0xFF) + hex2(number >> 8) + hex2(series) + "000000");
}

QString TokenCodeWhenComplete(const QString& text)
{
    const QString t = text.trimmed();
    static const QRegularExpression fullCard(QStringLiteral("^\\d{1,3}\\.\\d{5}$"));
    // A full card form still has to pass the range check: 999.99999 matches here and comes back
    // empty.
    if (t.size() != 16 && !fullCard.match(t).hasMatch())
        return {};
    return TokenCodeFromInput(t);
}

QString TokenCodeTyped(const QString& text)
{
    static const struct {
        char16_t typed;
        char digit;
    } stand[] = {
        // The keys of A-F and of the dot on the Russian layout.
        {u'ф', 'A'}, {u'и', 'B'}, {u'с', 'C'}, {u'в', 'D'}, {u'у', 'E'}, {u'а', 'F'}, {u'ю', '.'},
        {u'Ф', 'A'}, {u'И', 'B'}, {u'У', 'E'}, {u'Ю', '.'},
        // Letters that look like hex digits.
        {u'А', 'A'}, {u'В', 'B'}, {u'С', 'C'}, {u'Е', 'E'}, {u'е', 'E'},
    };
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 128) {
            c = c.toUpper();
            continue;
        }
        // Looked up as typed, without upper-casing first: small а gives F, capital А gives A.
        for (const auto& s : stand)
            if (c.unicode() == s.typed) {
                c = QLatin1Char(s.digit);
                break;
            }
    }
    return out;
}
