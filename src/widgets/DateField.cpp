/*
 * Keeps a date as nothing but the field's text: date() parses it afresh at each call, so no stored
 * value can fall out of step with what is shown. The validator uses the same parse, hence a text
 * is accepted only when it also reads as a date. Two fields are read together as a period,
 * completeness first and order second.
 */
#include "DateField.h"

#include "EnterKey.h"
#include "Icons.h"
#include "MessageBox.h"
#include "TypedParts.h"

#include <QAction>
#include <QCalendarWidget>
#include <QEvent>
#include <QRegularExpression>
#include <QValidator>

namespace {

// Day and month of one or two digits, a four-digit year, parted by dots.
class DateValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override
    {
        if (input.trimmed().isEmpty())
            return Intermediate;
        // "15031990" is typed as 15.03.1990.
        if (input == input.trimmed() && !SplitTypedParts(input, pos, '.', {{2, 31}, {2, 12}, {4, 0}}))
            return Invalid;
        const QString t = input.trimmed();
        // The shape lets parts be empty, as in 15..1990 while the month is retyped; a letter or a
        // third dot is refused.
        static const QRegularExpression shape("^\\d{0,2}(\\.\\d{0,2}(\\.\\d{0,4})?)?$");
        if (!shape.match(t).hasMatch())
            return Invalid;
        // 31.02.2024 fits the shape but is no date: Intermediate lets it stand, where Invalid
        // would refuse the keystroke that completed it.
        return TDateField::parse(t).isValid() ? Acceptable : Intermediate;
    }
};

} // namespace

TDateField::TDateField(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new DateValidator(this));
    setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    setMaxLength(10);
    SignalEveryEnter(this);
    TellRefusedKeys(this, QStringLiteral("Дата вводится как дд.мм.гггг: день, месяц и год."));
    pick_ = addAction(ThemeIcon("view-calendar"), QLineEdit::TrailingPosition);
    pick_->setToolTip(QStringLiteral("Выбрать дату в календаре"));
    connect(pick_, &QAction::triggered, this, &TDateField::showCalendar);
}

QDate TDateField::parse(const QString& text)
{
    static const QRegularExpression full("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$");
    const auto m = full.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

QDate TDateField::date() const
{
    return parse(text());
}

void TDateField::setDate(const QDate& d)
{
    if (!d.isValid()) {
        clear();
        return;
    }
    setText(d.toString("dd.MM.yyyy"));
}

void TDateField::changeEvent(QEvent* e)
{
    // A disabled field offers no calendar either.
    if (e->type() == QEvent::EnabledChange)
        pick_->setEnabled(isEnabled() && !isReadOnly());
    QLineEdit::changeEvent(e);
}

void TDateField::showCalendar()
{
    auto* cal = new QCalendarWidget(this);
    cal->setWindowFlags(Qt::Popup);
    // Each opening makes a new calendar; without this the closed ones would pile up as children of
    // the field.
    cal->setAttribute(Qt::WA_DeleteOnClose);
    cal->setGridVisible(true);
    cal->setSelectedDate(date().isValid() ? date() : QDate::currentDate());
    connect(cal, &QCalendarWidget::clicked, this, [this, cal](const QDate& d) {
        // setText emits neither textEdited nor editingFinished, so both are sent by hand once the
        // new text is in place.
        setDate(d);
        // The window reacts as to a typed date.
        emit textEdited(text());
        emit editingFinished();
        cal->close();
    });
    cal->move(mapToGlobal(QPoint(0, height())));
    cal->show();
}

const QString ReversedPeriodText = QStringLiteral("Дата конца периода меньше даты начала. Уточните.");

bool PeriodInOrder(const QDateTime& begin, const QDateTime& end, MessageKind kind, bool sameAllowed)
{
    if (end > begin || (sameAllowed && end == begin))
        return true;
    ShowMessage(ReversedPeriodText, kind);
    return false;
}

// from and to are written only on success. When both fields are incomplete, the focus goes to
// bDate.
bool ReadDatePeriod(TDateField* bDate, TDateField* eDate, QDate& from, QDate& to)
{
    if (!bDate->isComplete() || !eDate->isComplete()) {
        ShowMessage("Неверно указан период.", MessageKind::Warning);
        (bDate->isComplete() ? eDate : bDate)->setFocus();
        return false;
    }
    // Both days are taken at their start, so 05.03.2024 to 05.03.2024 compares equal and passes as
    // a one-day period.
    if (!PeriodInOrder(bDate->date().startOfDay(), eDate->date().startOfDay())) {
        eDate->setFocus();
        return false;
    }
    from = bDate->date();
    to = eDate->date();
    return true;
}
