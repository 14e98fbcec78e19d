/*
 * Builds fragments of SQL text from Qt values and turns id lists into bound placeholders. The
 * functions keep no state: literal() picks a form by the type stored in the variant and hands the
 * value to num(), dateTime(), date() or quote(). idPlaces() and idIn() put only placeholder names
 * into the text and the ids into the caller's Params, so both must reach the same statement.
 * Column names, expressions and aliases are pasted in unchanged and must already be valid SQL.
 */
#include "Sql.h"

#include <QStringList>

#include <algorithm>

namespace Sql {

QString quote(const QString& text)
{
    QString s = text;
    // Inside an SQL literal a quote is written twice: O'Neil becomes 'O''Neil'.
    s.replace('\'', "''");
    return '\'' + s + '\'';
}

QString num(qint64 v)
{
    return QString::number(v);
}

QString num(int v)
{
    return QString::number(v);
}

QString ids(const QList<int>& ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (int id : ids)
        parts << QString::number(id);
    return parts.join(',');
}

QString idPlaces(dbkit::Params& params, const QString& prefix, const QList<int>& ids)
{
    QStringList places;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString name = prefix + QString::number(i);
        params.set(name, ids[i]);
        places << ":" + name;
    }
    return places.join(",");
}

QString idIn(const QString& column, const QList<int>& ids, dbkit::Params& params, const QString& prefix,
             IfNoIds ifNone)
{
    // Nothing is bound for an empty list, and "in ()" would not be valid SQL, so the choice
    // becomes either a false condition or no text.
    if (ids.isEmpty())
        return ifNone == IfNoIds::MatchNone ? QStringLiteral(" and 1=0") : QString();
    constexpr qsizetype kInListChunk = 1000;
    QStringList groups;
    // 2,500 ids give groups of 1,000, 1,000 and 500. The number in a name is the index in the
    // whole list, so names do not repeat between groups.
    for (qsizetype from = 0; from < ids.size(); from += kInListChunk) {
        QStringList places;
        for (qsizetype i = from; i < std::min(ids.size(), from + kInListChunk); ++i) {
            const QString name = prefix + QString::number(i);
            places << ":" + name;
            params.set(name, ids[i]);
        }
        groups << column + " in (" + places.join(",") + ")";
    }
    // "and" binds tighter than "or", so several groups need the outer parentheses to stay one
    // condition.
    return groups.size() == 1 ? " and " + groups.front() : " and (" + groups.join(" or ") + ")";
}

QString num(double v)
{
    // QString::number never uses the locale; 'f' with enough digits then
    // trimmed keeps "1.5" and avoids "1e+06".
    QString s = QString::number(v, 'f', 10);
    if (s.contains('.')) {
        // 2.0 passes through "2.0000000000" and "2." before it ends as "2".
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    // A tiny negative value such as -1e-12 rounds to "-0.0000000000" and is trimmed to "-0".
    if (s == "-0")
        s = "0";
    return s;
}

QString dateTime(const QDateTime& dt)
{
    return quote(dt.toString("yyyy-MM-dd hh:mm:ss"));
}

QString date(const QDate& d)
{
    return quote(d.toString("yyyy-MM-dd"));
}

QString literal(const QVariant& v)
{
    if (v.isNull())
        return "null";
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return num(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return num(v.toDouble());
    case QMetaType::QDateTime:
        return dateTime(v.toDateTime());
    case QMetaType::QDate:
        return date(v.toDate());
    case QMetaType::Bool:
        return v.toBool() ? "TRUE" : "FALSE";
    default:
        return quote(v.toString());
    }
}

QString dayMinuteText(const QString& column)
{
    // extract() gives a plain number, so 7 is padded to "07" to keep the width of the text
    // constant.
    const auto two = [&](const char* part) {
        return "lpad(extract(" + QString(part) + " from " + column + "), 2, '0')";
    };
    return two("day") + " || '.' || " + two("month") + " || '.' || extract(year from " + column + ") || ' ' || " +
           two("hour") + " || ':' || " + two("minute");
}

QString varcharAs(const QString& expr, int length, const QString& name)
{
    return "cast(" + expr + " as varchar(" + QString::number(length) + ")) " + name;
}

QString unstorable(const QString& text)
{
    // The upper half of WIN1251, in the order of its byte values (0x98 is
    // not a character).
    static const char16_t upper[] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
        0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x2122, 0x0459,
        0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
        0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491,
        0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    };
    const auto storable = [](char32_t c) {
        // ASCII and the letters U+0410 to U+044F are tested as ranges; the table covers the rest.
        if (c < 0x80 || (c >= 0x0410 && c <= 0x044F))
            return true;
        for (const char16_t u : upper)
            if (c == u)
                return true;
        return false;
    };
    QString out;
    // Working on whole code points keeps a surrogate pair together as one character.
    const QList<uint> points = text.toUcs4();
    for (const uint c : points) {
        if (storable(c))
            continue;
        const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        // "Ωa€Ω" gives "Ω": the euro sign is in the table, and the second omega is already in the
        // result.
        if (!out.contains(ch))
            out += ch;
    }
    return out;
}

} // namespace Sql
