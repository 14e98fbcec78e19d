/*
 * Checks the validity period an operator typed for a token and turns down bad input in one uniform
 * way. CheckValidityPeriod looks for the first blank or half-typed field, then for a reversed
 * period, and passes each finding to RefuseInput, which logs, shows and focuses. A false result
 * means the operator has already been told, so the caller just stops.
 */
#include "tokeninput.h"

#include "PeriodFields.h"

#include "DateField.h"
#include "MessageBox.h"
#include "TimeEdit.h"
#include "operlog.h"
#include "session.h"

#include <QLineEdit>

void RefuseInput(const QString& logText, const QString& message, QWidget* focus)
{
    // An empty log text means the rejection is shown but not logged; CheckValidityPeriod relies on
    // this below.
    if (!logText.isEmpty())
        AddOperLog(olOperError, logText, WorkstationName);
    ShowMessage(message, MessageKind::Warning);
    if (focus && focus->isEnabled())
        focus->setFocus();
}

bool CheckValidityPeriod(TDateField* bDate, TTimeEdit* bTime, TDateField* eDate, TTimeEdit* eTime,
                         bool logIncomplete)
{
    // The rows follow the field order of TPeriodFields: begin date, begin time, end date, end
    // time. The index of the gap picks the row, so both orders must change together.
    static const struct {
        const char *logBlank, *blankText, *logBad, *badText;
    } texts[] = {
        {"Ввод параметров: не указана дата начала периода", "Не указана дата начала периода действия жетона!",
         "Ввод параметров: неверная дата начала периода",
         "Неверно указана дата начала периода действия жетона. Укажите дату в виде дд.мм.гггг."},
        {"Ввод параметров: не указано время начала периода", "Не указано время начала периода действия жетона!",
         "Ввод параметров: неверное время начала периода",
         "Неверно указано время начала периода действия жетона. Укажите время в виде ч:мм:сс."},
        {"Ввод параметров: не указана дата конца периода", "Не указана дата конца периода действия жетона!",
         "Ввод параметров: неверная дата конца периода",
         "Неверно указана дата конца периода действия жетона. Укажите дату в виде дд.мм.гггг."},
        {"Ввод параметров: не указано время конца периода", "Не указано время конца периода действия жетона!",
         "Ввод параметров: неверное время конца периода",
         "Неверно указано время конца периода действия жетона. Укажите время в виде ч:мм:сс."},
    };
    const TPeriodFields period{bDate, bTime, eDate, eTime};
    // Every blank field is named first; a half-typed date or time is said so
    // here rather than failing the save.
    if (const TPeriodGap gap = FirstPeriodGap(period, true); gap.field) {
        const auto& t = texts[gap.index];
        // A blank field is logged in any case, a half-typed one only when the caller asked for it.
        if (gap.blank)
            RefuseInput(t.logBlank, t.blankText, gap.field);
        else
            RefuseInput(logIncomplete ? QString(t.logBad) : QString(), t.badText, gap.field);
        return false;
    }
    QDateTime begin, end;
    // Reached with all four fields complete. No field is focused, since either end of the period
    // may be the wrong one.
    if (PeriodOf(period, begin, end, true) != TPeriodFault::None) {
        RefuseInput({}, ReversedPeriodText, nullptr);
        return false;
    }
    return true;
}
