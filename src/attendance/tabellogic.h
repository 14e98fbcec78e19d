#pragma once

// What the two timesheet windows share without a widget: the month's days,
// their statements and the reading of a day cell.
//
// A cell is the kind letter, one character not shown, then from the third
// character the worked time up to the first "O", then "O" and the late
// arrival, "U" and the early leaving, "P" and the overtime, "N" and the
// shortfall to the end of the text.

#include <QColor>
#include <QString>

enum class TTabelView { Urv, Opozd, Uhod, Pere };

// The name of a view, as the print's caption says it.
QString TabelViewName(TTabelView view);

// The background colours of the kinds (the system's colour values).
inline const QColor TabelColorAbsent = QColor(253, 240, 201);   // 13234429: absent, shortfall
inline const QColor TabelColorOutside = QColor(93, 246, 197);   // 12973661: outside the schedule, overtime
inline const QColor TabelColorDayOff = QColor(221, 240, 169);   // 11137245
inline const QColor TabelColorTrip = QColor(205, 240, 165);     // 10875085
inline const QColor TabelColorExcused = QColor(187, 240, 165);  // 10875067
inline const QColor TabelColorSick = QColor(204, 240, 165);     // 10875084

// A decoded cell: its text and background. A cell that is not decoded
// (no kind letter) draws as plain text; an invalid colour on a decoded
// cell means the grid's own background on screen and white in print.
struct TTabelCell {
    bool decoded = false;
    QString text;
    QColor color;
};
TTabelCell DecodeTabelCell(const QString& cell, TTabelView view, bool forPrint);

// The days of a month of the Gregorian calendar (February 1900 has 28);
// 0 for a month outside 1..12.
int TabelDaysInMonth(int month, int year);
// A day column's title: "5.03.2011".
QString TabelDayTitle(int day, int month, int year);

// The extended window's statement: the days of the month, the total, the
// department of each employee.
QString TabelSql(int runId, int month, int year);
// The basic window's statement; midnight: a stay may go on past midnight.
QString T12SimpleSql(int runId, int month, int year, bool midnight);
