/*
 * Stateless text helpers that slice and join strings by position, without validating what they
 * get.
 */
#include "datetexts.h"

QString WeekDaysText(int mask)
{
    // Only 255 gets the short form; 127, all seven day bits, is spelled out.
    if (mask == 255)
        return QStringLiteral("все дни");
    static const char* const days[] = {"пн, ", "вт, ", "ср, ", "чт, ", "пт, ", "сб, ", "вс, "};
    QString text;
    for (int bit = 0; bit < 7; ++bit)
        if (mask & (1 << bit))
            text += QString::fromUtf8(days[bit]);
    // Mask 5 builds "пн, ср, " and leaves "пн, ср ".
    if (!text.isEmpty())
        text.remove(text.size() - 2, 1); // the last comma; its blank stays
    return text;
}

QString DateToIso(const QString& text)
{
    // Empty text yields "--", since mid() past the end is empty.
    return text.mid(6, 4) + "-" + text.mid(3, 2) + "-" + text.mid(0, 2);
}

QString DateTimeToIso(const QString& text)
{
    return DateToIso(text) + " " + text.mid(11, 10);
}

QString DateText(const QDate& date)
{
    return QString::number(date.year()) + "-" + QString::number(date.month()) + "-" + QString::number(date.day());
}

QString PadLeft(const QString& fill, const QString& text, int width)
{
    // Counts repeats of fill, so a longer fill overshoots width.
    const qsizetype n = width - text.size();
    return n > 0 ? fill.repeated(n) + text : text;
}
