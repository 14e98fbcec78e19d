#pragma once

#include <QDate>
#include <QString>

// Dates and weekdays as the lists and reports write them.

// The weekday mask (bit 0 Monday .. bit 6 Sunday) as "пн, вт, ..." with the
// last comma dropped and its blank kept; 255 is "все дни", 0 empty.
QString WeekDaysText(int mask);

// "dd.mm.yyyy" -> "yyyy-mm-dd"; "dd.mm.yyyy hh:nn:ss" -> "yyyy-mm-dd hh:nn:ss".
QString DateToIso(const QString& text);
QString DateTimeToIso(const QString& text);
// Year, month and day without leading zeros joined by "-" ("2012-3-26").
QString DateText(const QDate& date);

// text preceded by fill repeated (width - length of text) times.
QString PadLeft(const QString& fill, const QString& text, int width);
