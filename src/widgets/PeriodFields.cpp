#include "PeriodFields.h"

#include "DateField.h"
#include "TimeEdit.h"

#include <QGridLayout>
#include <QLabel>

namespace {

// The fields made in their tab order (the times only where asked for), then
// laid label, date, time.
void addPeriod(QWidget* parent, QGridLayout* grid, int firstRow, bool narrow, const QString& fromText,
               TDateField*& bDate, TTimeEdit** bTime, TDateField*& eDate, TTimeEdit** eTime)
{
    const auto time = [parent, narrow](TTimeEdit** edit, const char* name) {
        if (!edit)
            return;
        *edit = new TTimeEdit(TTimeEdit::Precision::Seconds, parent);
        (*edit)->setObjectName(name);
        if (narrow)
            (*edit)->setMaximumWidth(70);
    };
    bDate = new TDateField(parent);
    bDate->setObjectName("bDate");
    time(bTime, "bTime");
    eDate = new TDateField(parent);
    eDate->setObjectName("eDate");
    time(eTime, "eTime");
    if (narrow) {
        bDate->setMaximumWidth(110);
        eDate->setMaximumWidth(110);
    }
    grid->addWidget(new QLabel(fromText, parent), firstRow, 0);
    grid->addWidget(bDate, firstRow, 1);
    if (bTime)
        grid->addWidget(*bTime, firstRow, 2);
    grid->addWidget(new QLabel("по", parent), firstRow + 1, 0);
    grid->addWidget(eDate, firstRow + 1, 1);
    if (eTime)
        grid->addWidget(*eTime, firstRow + 1, 2);
}

} // namespace

void AddPeriodFields(QWidget* parent, QGridLayout* grid, int firstRow, bool narrow, TDateField*& bDate,
                     TTimeEdit*& bTime, TDateField*& eDate, TTimeEdit*& eTime)
{
    addPeriod(parent, grid, firstRow, narrow, "с", bDate, &bTime, eDate, &eTime);
}

void AddPeriodFields(QWidget* parent, QGridLayout* grid, int firstRow, bool narrow, const QString& fromText,
                     TDateField*& bDate, TDateField*& eDate)
{
    addPeriod(parent, grid, firstRow, narrow, fromText, bDate, nullptr, eDate, nullptr);
}

TPeriodFault PeriodOf(const TPeriodFields& fields, QDateTime& begin, QDateTime& end, bool ordered)
{
    const QDate bd = fields.bDate->date(), ed = fields.eDate->date();
    const QTime bt = fields.bTime->time(), et = fields.eTime->time();
    if (!bd.isValid() || !ed.isValid() || !bt.isValid() || !et.isValid())
        return TPeriodFault::Incomplete;
    begin = QDateTime(bd, bt);
    end = QDateTime(ed, et);
    // An end before the start is never a period; where `ordered`, neither is
    // an end at the start.
    return (ordered ? begin >= end : begin > end) ? TPeriodFault::Reversed : TPeriodFault::None;
}

bool ReadPeriod(const TPeriodFields& fields, QDateTime& begin, QDateTime& end, const QString& invalidText,
                MessageKind kind, bool ordered)
{
    switch (PeriodOf(fields, begin, end, ordered)) {
    case TPeriodFault::None:
        return true;
    case TPeriodFault::Incomplete:
        ShowMessage(invalidText, kind);
        return false;
    case TPeriodFault::Reversed:
        ShowMessage(ReversedPeriodText, kind);
        return false;
    }
    return false;
}

QDateTime FieldsDateTime(const TDateField* date, const TTimeEdit* time)
{
    const QDate d = date->date();
    const QTime t = time->time();
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}
