#pragma once

#include "MessageBox.h"

#include <QDate>
#include <QDateTime>
#include <QLineEdit>

class QCalendarWidget;

// A date typed as day.month.year ("dd.mm.yyyy"), or picked from a calendar
// opened by the button at its right. Unlike a date spin box it can stay
// empty, which the windows use for "no date". The field refuses what can
// never become a date as it is typed; a date left half-typed or impossible
// ("31.02.2024") reads as invalid, so the window's check can point at it;
// Enter signals returnPressed whatever the text, so that check runs.
class TDateField : public QLineEdit {
    Q_OBJECT
public:
    explicit TDateField(QWidget* parent = nullptr);

    // The date shown; invalid while the field is empty or its text is not
    // a complete date.
    QDate date() const;
    bool isBlank() const { return text().trimmed().isEmpty(); }
    bool isComplete() const { return date().isValid(); }
    // Shows d as "dd.mm.yyyy"; an invalid date empties the field.
    void setDate(const QDate& d);

    // The date a complete text stands for ("d.m.yyyy" too), or an invalid date.
    static QDate parse(const QString& text);

protected:
    void changeEvent(QEvent* e) override;

private:
    void showCalendar();
    QAction* pick_;
};

// What the operator is told of a period whose end comes before its start.
extern const QString ReversedPeriodText;

// Every period an operator enters is checked here, so that a period whose
// end comes before its start (or, where `sameAllowed` is false, is its very
// start) is refused alike everywhere instead of giving an empty result: false,
// with the operator told so.
bool PeriodInOrder(const QDateTime& begin, const QDateTime& end, MessageKind kind = MessageKind::Warning,
                   bool sameAllowed = true);

// A period of two date fields read for a report: both complete and the end
// not before the start, or a warning that says what is wrong, with the focus
// on the field to mend; false then.
bool ReadDatePeriod(TDateField* bDate, TDateField* eDate, QDate& from, QDate& to);
