#include "PeriodFields.h"

#include "DateField.h"
#include "TimeEdit.h"

#include <QGridLayout>
#include <QLabel>

void AddPeriodFields(QWidget* parent, QGridLayout* grid, int firstRow, bool narrow, TDateField*& bDate,
                     TTimeEdit*& bTime, TDateField*& eDate, TTimeEdit*& eTime)
{
    bDate = new TDateField(parent);
    bDate->setObjectName("bDate");
    bTime = new TTimeEdit(TTimeEdit::Precision::Seconds, parent);
    bTime->setObjectName("bTime");
    eDate = new TDateField(parent);
    eDate->setObjectName("eDate");
    eTime = new TTimeEdit(TTimeEdit::Precision::Seconds, parent);
    eTime->setObjectName("eTime");
    if (narrow) {
        bTime->setMaximumWidth(70);
        eTime->setMaximumWidth(70);
        bDate->setMaximumWidth(110);
        eDate->setMaximumWidth(110);
    }
    grid->addWidget(new QLabel("с", parent), firstRow, 0);
    grid->addWidget(bDate, firstRow, 1);
    grid->addWidget(bTime, firstRow, 2);
    grid->addWidget(new QLabel("по", parent), firstRow + 1, 0);
    grid->addWidget(eDate, firstRow + 1, 1);
    grid->addWidget(eTime, firstRow + 1, 2);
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
