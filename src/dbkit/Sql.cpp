#include "Sql.h"

#include <QStringList>

#include <algorithm>

namespace Sql {

QString quote(const QString& text)
{
    QString s = text;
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
    if (ids.isEmpty())
        return ifNone == IfNoIds::MatchNone ? QStringLiteral(" and 1=0") : QString();
    constexpr qsizetype kInListChunk = 1000;
    QStringList groups;
    for (qsizetype from = 0; from < ids.size(); from += kInListChunk) {
        QStringList places;
        for (qsizetype i = from; i < std::min(ids.size(), from + kInListChunk); ++i) {
            const QString name = prefix + QString::number(i);
            places << ":" + name;
            params.set(name, ids[i]);
        }
        groups << column + " in (" + places.join(",") + ")";
    }
    return groups.size() == 1 ? " and " + groups.front() : " and (" + groups.join(" or ") + ")";
}

QString num(double v)
{
    // QString::number never uses the locale; 'f' with enough digits then
    // trimmed keeps "1.5" and avoids "1e+06".
    QString s = QString::number(v, 'f', 10);
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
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

} // namespace Sql
