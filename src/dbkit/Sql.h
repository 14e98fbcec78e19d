#pragma once

#include "Params.h"

#include <QDate>
#include <QDateTime>
#include <QList>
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
// Ids for "in (...)": "3,5,8" (an empty list gives an empty text).
QString ids(const QList<int>& ids);

// Binds the ids as :<prefix>0, :<prefix>1 … and returns those places,
// comma-separated, for an "in (…)" list of a few ids.
QString idPlaces(dbkit::Params& params, const QString& prefix, const QList<int>& ids);

// What an empty list of ids asks for: no condition at all (a filter nobody
// set) or no row (a choice of nobody).
enum class IfNoIds { MatchAll, MatchNone };
// " and column in (:prefix0,:prefix1,...)" with the ids bound in `params`.
// The server takes at most 1,500 values in one "in" list, so a longer list
// becomes " and (column in (...1,000...) or column in (...))".
QString idIn(const QString& column, const QList<int>& ids, dbkit::Params& params, const QString& prefix,
             IfNoIds ifNone);
// 'yyyy-mm-dd hh:nn:ss' and 'yyyy-mm-dd', quoted.
QString dateTime(const QDateTime& dt);
QString date(const QDate& d);
// A value of any type as an SQL literal (null as "null").
QString literal(const QVariant& v);

// An expression reading a timestamp column as "dd.mm.yyyy hh:nn".
QString dayMinuteText(const QString& column);
// `expr` cast to varchar(length) and named: literal texts of different
// lengths in one column would otherwise come back padded to the longest.
QString varcharAs(const QString& expr, int length, const QString& name);

// The characters of `text` that the database's character set (WIN1251)
// cannot hold, each once, in the order met; empty when it holds them all.
QString unstorable(const QString& text);

} // namespace Sql
