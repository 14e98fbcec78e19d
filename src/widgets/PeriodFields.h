#pragma once

#include "MessageBox.h"

#include <QDateTime>
#include <QString>

class QGridLayout;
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

// The moment a date field and a time field show together: a date and a time
// that both read, or an invalid date-time.
QDateTime FieldsDateTime(const TDateField* date, const TTimeEdit* time);
