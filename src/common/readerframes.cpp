#include "readerframes.h"

#include "tokencodes.h"

namespace {

// Own and Motorola frames: the five bytes reversed, each byte's two digits
// kept in order, between the family byte and a zero byte.
QString reversedBytesCode(const QString& tenDigits)
{
    QString data;
    for (int i = 8; i >= 0; i -= 2)
        data += tenDigits.mid(i, 2);
    return TokenCodeWithCrc("01" + data + "00");
}

bool isUpperHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

QString parsecCode(const QString& frame)
{
    const qsizetype open = frame.indexOf(QLatin1Char('['));
    const QString bytes = open < 0 ? QString() : frame.mid(open + 1, 8);
    bool hex = bytes.size() == 8;
    for (QChar c : bytes)
        hex = hex && isUpperHex(c.toUpper());
    if (!hex)
        throw TokenCodeError(QString("Кадр считывателя не читается: \"%1\"").arg(frame));
    const qsizetype close = frame.indexOf(QStringLiteral("] "));
    bool ok = false;
    const int number = close < 0 ? 0 : frame.mid(close + 2, 5).trimmed().toInt(&ok);
    if (!ok || number < 0)
        throw TokenCodeError(QString("Кадр считывателя не читается: \"%1\"").arg(frame));
    // At least four digits; of a number above 65535 only the first four.
    const QString n = QString::number(number, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    const QString b = bytes.toUpper();
    const QString data = n.mid(2, 2) + n.mid(0, 2) + b.mid(6, 2) + b.mid(4, 2) + b.mid(2, 2) + b.mid(0, 2);
    return TokenCodeWithCrc("01" + data);
}

} // namespace

int ReaderFrameLength(int readerType)
{
    switch (readerType) {
    case drOwn:
        return 10;
    case drParsec:
        return 30;
    case drMotorola:
        return 12;
    default:
        return 0;
    }
}

QString DecodeReaderFrame(int readerType, const QString& frame)
{
    switch (readerType) {
    case drOwn:
        return reversedBytesCode(frame.left(10));
    case drMotorola: {
        // Digits 11 and 12 are the frame's own and not part of the code.
        QString f = frame;
        f.remove(10, 2);
        return reversedBytesCode(f.left(10));
    }
    case drParsec:
        return parsecCode(frame);
    default:
        return {};
    }
}

QString TReaderFrames::feed(int readerType, const QByteArray& chunk)
{
    const int length = ReaderFrameLength(readerType);
    if (!length)
        return {};
    QString part;
    for (char ch : chunk) {
        const QChar c = QLatin1Char(ch);
        if (readerType == drParsec || isUpperHex(c))
            part += c;
    }
    if (part.size() >= length)
        ReaderBuffer = part;
    else
        ReaderBuffer += part;
    if (ReaderBuffer.size() < length)
        return {};
    const QString frame = ReaderBuffer;
    // Emptied before decoding: a frame that cannot be read must not be read
    // again with every character that follows it.
    ReaderBuffer.clear();
    return DecodeReaderFrame(readerType, frame);
}
