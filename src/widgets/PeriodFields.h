#pragma once

#include "MessageBox.h"

#include <QDateTime>
#include <QString>

class QBoxLayout;
class QGridLayout;
class QLineEdit;
class QWidget;
class TDateField;
class TTimeEdit;

// A period "с … по …" to the second: a date field and a time field at each end.
struct TPeriodFields {
    TDateField* bDate = nullptr;
    TTimeEdit* bTime = nullptr;
    TDateField* eDate = nullptr;
    TTimeEdit* eTime = nullptr;
};

// The period's fields laid in `grid` from `firstRow` on (label, date, time).
// Narrow fields where the period shares its box.
void AddPeriodFields(QWidget* parent, QGridLayout* grid, int firstRow, bool narrow, TDateField*& bDate,
                     TTimeEdit*& bTime, TDateField*& eDate, TTimeEdit*& eTime);
// A period of whole days laid likewise, its start labelled as the window
// words it.
void AddPeriodFields(QWidget* parent, QGridLayout* grid, int firstRow, bool narrow, const QString& fromText,
                     TDateField*& bDate, TDateField*& eDate);

// The period's fields in one row of `row`: "с" date time "по" date time.
// `fromText` is the window's word before the start; an empty one lays the
// four fields bare, for a row whose check box already says "за период".
void AddPeriodRow(QWidget* parent, QBoxLayout* row, const QString& fromText, TDateField*& bDate, TTimeEdit*& bTime,
                  TDateField*& eDate, TTimeEdit*& eTime);

// The period's length in days after its row: a field named edDays and the
// word "дней". Its limits and width are the window's.
QLineEdit* AddPeriodDays(QWidget* parent, QBoxLayout* row);

// A period's length in days, typed beside its fields, and its end date kept
// in step: the end `daysText` days after the start, or the days between the
// two dates. Nothing changes (false) while what they read from does not read.
bool SetEndAfterDays(const TDateField* bDate, TDateField* eDate, const QString& daysText);
bool ShowDaysBetween(const TDateField* bDate, const TDateField* eDate, QLineEdit* days);

// The first of the four fields (index 0 to 3: bDate, bTime, eDate, eTime)
// that holds no date or time, blank or not readable, for the window to name
// in its own words; no field when all four read. With `blanksFirst` every
// blank field is named before any unreadable one.
struct TPeriodGap {
    QLineEdit* field = nullptr;
    int index = -1;
    bool blank = false;
};
TPeriodGap FirstPeriodGap(const TPeriodFields& fields, bool blanksFirst);

// What the operator is told of that field: "Не указана дата начала
// периода!", "Неверно указано время конца периода. Укажите время в виде
// ч:мм:сс." …; empty for no field.
QString PeriodGapText(const TPeriodGap& gap);

// What keeps the four fields from giving a period.
enum class TPeriodFault { None, Incomplete, Reversed };

// The period the four fields give, without a word to the operator: an end
// before the start (where `ordered`, not after it) is Reversed.
TPeriodFault PeriodOf(const TPeriodFields& fields, QDateTime& begin, QDateTime& end, bool ordered);

// The period the four fields give. A field that holds no date or time is
// told as `invalidText`; an end before the start (where `ordered`, not
// after it) is told too. False when the operator was told something.
bool ReadPeriod(const TPeriodFields& fields, QDateTime& begin, QDateTime& end, const QString& invalidText,
                MessageKind kind, bool ordered);

// The period the four fields give. The first field that holds no date or
// time (blanks first) is named and takes the focus; an end before the start
// (where `ordered`, not after it) is told. False when the operator was told
// something.
bool ReadNamedPeriod(const TPeriodFields& fields, QDateTime& begin, QDateTime& end, bool ordered);

// The moment a date field and a time field show together: a date and a time
// that both read, or an invalid date-time.
QDateTime FieldsDateTime(const TDateField* date, const TTimeEdit* time);
