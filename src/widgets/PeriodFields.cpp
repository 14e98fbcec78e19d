/*
 * Builds the date and time fields of a period in a grid or in a row, keeps an end date and a count
 * of days in step, and reads the fields back as two moments. The layout functions share one
 * creator, so object names and tab order come out alike in each. Reading goes in layers: PeriodOf
 * judges the fields silently, ReadPeriod turns its verdict into a message, and ReadNamedPeriod
 * first looks for a gap to name and focus. No period is kept here between calls; the widgets hold
 * the state.
 */
#include "PeriodFields.h"

#include "DateField.h"
#include "TimeEdit.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// The fields, created in their tab order (the times only where asked for)
// and named as every window names them.
void NewPeriodFields(QWidget* parent, TDateField*& bDate, TTimeEdit** bTime, TDateField*& eDate, TTimeEdit** eTime)
{
    // A null edit means that the caller wants no time at that end, and nothing is created or
    // written for it.
    const auto time = [parent](TTimeEdit** edit, const char* name) {
        if (!edit)
            return;
        *edit = new TTimeEdit(TTimeEdit::Precision::Seconds, parent);
        (*edit)->setObjectName(name);
    };
    bDate = new TDateField(parent);
    bDate->setObjectName("bDate");
    time(bTime, "bTime");
    eDate = new TDateField(parent);
    eDate->setObjectName("eDate");
    time(eTime, "eTime");
}

// The fields laid label, date, time from firstRow on.
void addPeriod(QWidget* parent, QGridLayout* grid, int firstRow, bool narrow, const QString& fromText,
               TDateField*& bDate, TTimeEdit** bTime, TDateField*& eDate, TTimeEdit** eTime)
{
    NewPeriodFields(parent, bDate, bTime, eDate, eTime);
    if (narrow) {
        // The test is on the outer pointers: a period of whole days passes null for both, and
        // there is then no field to narrow.
        for (TTimeEdit** t : {bTime, eTime})
            if (t)
                (*t)->setMaximumWidth(70);
        bDate->setMaximumWidth(110);
        eDate->setMaximumWidth(110);
    }
    grid->addWidget(new QLabel(fromText, parent), firstRow, 0);
    grid->addWidget(bDate, firstRow, 1);
    if (bTime)
        grid->addWidget(*bTime, firstRow, 2);
    // The end takes the row after the start, so the period needs two free rows: with firstRow 3 it
    // fills rows 3 and 4.
    grid->addWidget(new QLabel("по", parent), firstRow + 1, 0);
    grid->addWidget(eDate, firstRow + 1, 1);
    if (eTime)
        grid->addWidget(*eTime, firstRow + 1, 2);
}

} // namespace

void AddPeriodFields(QWidget* parent, QGridLayout* grid, int firstRow, bool narrow, TDateField*& bDate,
                     TTimeEdit*& bTime, TDateField*& eDate, TTimeEdit*& eTime)
{
    // The addresses of the caller's references are never null, so both time fields are made and
    // laid in column 2.
    addPeriod(parent, grid, firstRow, narrow, "с", bDate, &bTime, eDate, &eTime);
}

void AddPeriodFields(QWidget* parent, QGridLayout* grid, int firstRow, bool narrow, const QString& fromText,
                     TDateField*& bDate, TDateField*& eDate)
{
    addPeriod(parent, grid, firstRow, narrow, fromText, bDate, nullptr, eDate, nullptr);
}

void AddPeriodRow(QWidget* parent, QBoxLayout* row, const QString& fromText, TDateField*& bDate, TTimeEdit*& bTime,
                  TDateField*& eDate, TTimeEdit*& eTime)
{
    NewPeriodFields(parent, bDate, &bTime, eDate, &eTime);
    // One flag governs both words, so the row never shows the word before the end without one
    // before the start.
    const bool words = !fromText.isEmpty();
    if (words)
        row->addWidget(new QLabel(fromText, parent));
    row->addWidget(bDate);
    row->addWidget(bTime);
    if (words)
        row->addWidget(new QLabel("по", parent));
    row->addWidget(eDate);
    row->addWidget(eTime);
}

QLineEdit* AddPeriodDays(QWidget* parent, QBoxLayout* row)
{
    auto* days = new QLineEdit(parent);
    days->setObjectName("edDays");
    row->addWidget(days);
    row->addWidget(new QLabel("дней", parent));
    return days;
}

bool SetEndAfterDays(const TDateField* bDate, TDateField* eDate, const QString& daysText)
{
    bool ok = false;
    // A sign is accepted, so "-3" puts the end three days before the start; an empty text or "2.5"
    // leaves ok false.
    const int days = daysText.trimmed().toInt(&ok);
    const QDate begin = bDate->date();
    if (!ok || !begin.isValid())
        return false;
    // The start day itself is not counted: the 1st and 5 days give the 6th, which ShowDaysBetween
    // reads back as 5.
    eDate->setDate(begin.addDays(days));
    return true;
}

bool ShowDaysBetween(const TDateField* bDate, const TDateField* eDate, QLineEdit* days)
{
    const QDate begin = bDate->date(), end = eDate->date();
    if (!begin.isValid() || !end.isValid())
        return false;
    // The number is negative when the end comes first. setText emits textChanged but not
    // textEdited, so a window that calls SetEndAfterDays on typing should listen to textEdited, or
    // this line will call it back.
    days->setText(QString::number(begin.daysTo(end)));
    return true;
}

TPeriodGap FirstPeriodGap(const TPeriodFields& fields, bool blanksFirst)
{
    // The order of these rows is a contract: PeriodGapText picks its words by the same index. All
    // four pointers must be set, since every field is asked here before any is judged.
    const struct {
        QLineEdit* edit;
        bool blank, complete;
    } four[] = {
        {fields.bDate, fields.bDate->isBlank(), fields.bDate->isComplete()},
        {fields.bTime, fields.bTime->isBlank(), fields.bTime->isComplete()},
        {fields.eDate, fields.eDate->isBlank(), fields.eDate->isComplete()},
        {fields.eTime, fields.eTime->isBlank(), fields.eTime->isComplete()},
    };
    // With an unreadable start date and an empty end time, this pass answers index 3; without
    // blanksFirst the loop below answers index 0.
    if (blanksFirst)
        for (int i = 0; i < 4; ++i)
            if (four[i].blank)
                return {four[i].edit, i, true};
    // After a blanksFirst pass no blank is left, so only unreadable fields can be found here;
    // otherwise the first gap of either kind wins.
    for (int i = 0; i < 4; ++i)
        if (four[i].blank || !four[i].complete)
            return {four[i].edit, i, four[i].blank};
    return {};
}

QString PeriodGapText(const TPeriodGap& gap)
{
    static const struct {
        const char *blank, *bad;
    } texts[] = {
        {"Не указана дата начала периода!", "Неверно указана дата начала периода. Укажите дату в виде дд.мм.гггг."},
        {"Не указано время начала периода!", "Неверно указано время начала периода. Укажите время в виде ч:мм:сс."},
        {"Не указана дата конца периода!", "Неверно указана дата конца периода. Укажите дату в виде дд.мм.гггг."},
        {"Не указано время конца периода!", "Неверно указано время конца периода. Укажите время в виде ч:мм:сс."},
    };
    // A default TPeriodGap (no field, index -1) ends here, before its index could reach the table.
    if (!gap.field || gap.index < 0 || gap.index > 3)
        return {};
    return QString::fromUtf8(gap.blank ? texts[gap.index].blank : texts[gap.index].bad);
}

TPeriodFault PeriodOf(const TPeriodFields& fields, QDateTime& begin, QDateTime& end, bool ordered)
{
    const QDate bd = fields.bDate->date(), ed = fields.eDate->date();
    const QTime bt = fields.bTime->time(), et = fields.eTime->time();
    // begin and end keep their old values on Incomplete but are overwritten on Reversed, so the
    // result must be checked before they are used.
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

bool ReadNamedPeriod(const TPeriodFields& fields, QDateTime& begin, QDateTime& end, bool ordered)
{
    // Blank fields are asked for before unreadable ones, and only one field is named per call; the
    // operator meets the next gap on the next try.
    if (const TPeriodGap gap = FirstPeriodGap(fields, true); gap.field) {
        ShowMessage(PeriodGapText(gap), MessageKind::Warning);
        gap.field->setFocus();
        return false;
    }
    // The gap check has returned on blank or incomplete fields, so their text is passed empty;
    // what ReadPeriod is left to judge is the order of the two moments.
    return ReadPeriod(fields, begin, end, {}, MessageKind::Warning, ordered);
}

QDateTime FieldsDateTime(const TDateField* date, const TTimeEdit* time)
{
    const QDate d = date->date();
    const QTime t = time->time();
    // The time needs its own check: QDateTime takes midnight when the date is valid and the time
    // is not, so a half-typed time would pass as 0:00.
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}
