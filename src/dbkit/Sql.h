#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// Values written into SQL text. Whatever the locale, numbers use '.', and
// timestamps read 'yyyy-mm-dd hh:nn:ss'. A text never goes into SQL except
// through quote().
namespace Sql {

// 'text' with every single quote doubled.
QString quote(const QString& text);
// Integers as they are; floating values with '.', without exponent or
// trailing zeros ("1.5", "2", "0.001").
QString num(qint64 v);
QString num(int v);
QString num(double v);
// 'yyyy-mm-dd hh:nn:ss' and 'yyyy-mm-dd', quoted.
QString dateTime(const QDateTime& dt);
QString date(const QDate& d);
// A value of any type as an SQL literal (null as "null").
QString literal(const QVariant& v);

} // namespace Sql
