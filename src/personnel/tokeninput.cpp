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
    if (!logText.isEmpty())
        AddOperLog(olOperError, logText, WorkstationName);
    ShowMessage(message, MessageKind::Warning);
    if (focus && focus->isEnabled())
        focus->setFocus();
}

bool CheckValidityPeriod(TDateField* bDate, TTimeEdit* bTime, TDateField* eDate, TTimeEdit* eTime,
                         bool logIncomplete)
{
    struct Field {
        QLineEdit* edit;
        bool blank, complete;
        const char *logBlank, *blankText, *logBad, *badText;
    } const period[] = {
        {bDate, bDate->isBlank(), bDate->isComplete(), "Ввод параметров: не указана дата начала периода",
         "Не указана дата начала периода действия жетона!", "Ввод параметров: неверная дата начала периода",
         "Неверно указана дата начала периода действия жетона. Укажите дату в виде дд.мм.гггг."},
        {bTime, bTime->isBlank(), bTime->isComplete(), "Ввод параметров: не указано время начала периода",
         "Не указано время начала периода действия жетона!", "Ввод параметров: неверное время начала периода",
         "Неверно указано время начала периода действия жетона. Укажите время в виде ч:мм:сс."},
        {eDate, eDate->isBlank(), eDate->isComplete(), "Ввод параметров: не указана дата конца периода",
         "Не указана дата конца периода действия жетона!", "Ввод параметров: неверная дата конца периода",
         "Неверно указана дата конца периода действия жетона. Укажите дату в виде дд.мм.гггг."},
        {eTime, eTime->isBlank(), eTime->isComplete(), "Ввод параметров: не указано время конца периода",
         "Не указано время конца периода действия жетона!", "Ввод параметров: неверное время конца периода",
         "Неверно указано время конца периода действия жетона. Укажите время в виде ч:мм:сс."},
    };
    for (const Field& f : period)
        if (f.blank) {
            RefuseInput(f.logBlank, f.blankText, f.edit);
            return false;
        }
    // A half-typed date or time is said so here rather than failing the save.
    for (const Field& f : period)
        if (!f.complete) {
            RefuseInput(logIncomplete ? QString(f.logBad) : QString(), f.badText, f.edit);
            return false;
        }
    QDateTime begin, end;
    if (PeriodOf({bDate, bTime, eDate, eTime}, begin, end, true) != TPeriodFault::None) {
        RefuseInput({}, ReversedPeriodText, nullptr);
        return false;
    }
    return true;
}
