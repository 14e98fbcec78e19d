/*
 * A line edit for a time of day, checked in two stages. While the operator types, TimeValidator
 * puts in missing colons through SplitTypedParts and turns away what cannot become a time; the
 * stricter parse then decides whether the text is finished. time(), isComplete() and the
 * validator's last step all rest on parse, so they agree on what is complete. The field stores
 * only its precision, the text itself being the value.
 */
#include "TimeEdit.h"

#include "EnterKey.h"
#include "TypedParts.h"

#include <QRegularExpression>
#include <QValidator>

namespace {

// Hours 0..23, minutes and seconds 0..59, each part typed digit by digit.
class TimeValidator : public QValidator {
public:
    TimeValidator(TTimeEdit::Precision precision, QObject* parent) : QValidator(parent), precision_(precision) {}

    State validate(QString& input, int& pos) const override
    {
        if (input.trimmed().isEmpty())
            return Intermediate;
        // "180000" is typed as 18:00:00, "800" as 8:00.
        std::vector<TTypedPart> widths{{2, 23}, {2, 59}};
        if (precision_ == TTimeEdit::Precision::Seconds)
            widths.push_back({2, 59});
        // Text with spaces around it skips the split, which would refuse a space as no digit, and
        // is judged below in its trimmed form.
        if (input == input.trimmed() && !SplitTypedParts(input, pos, ':', widths))
            return Invalid;
        const QString t = input.trimmed();
        // The later parts may be empty or one digit long here, so "8:" and "8:3" pass as steps
        // towards a time.
        static const QRegularExpression shape("^(\\d{1,2})(?::(\\d{0,2}))?(?::(\\d{0,2}))?$");
        const auto m = shape.match(t);
        if (!m.hasMatch())
            return Invalid;
        const int parts = t.count(':') + 1;
        if (parts > (precision_ == TTimeEdit::Precision::Seconds ? 3 : 2))
            return Invalid;
        if (m.captured(1).toInt() > 23)
            return Invalid;
        for (int i = 2; i <= 3; ++i) {
            const QString p = m.captured(i);
            if (p.isEmpty())
                continue;
            if (p.toInt() > 59)
                return Invalid;
        }
        return TTimeEdit::parse(t, precision_).isValid() ? Acceptable : Intermediate;
    }

private:
    TTimeEdit::Precision precision_;
};

} // namespace

TTimeEdit::TTimeEdit(Precision precision, QWidget* parent) : QLineEdit(parent), precision_(precision)
{
    setValidator(new TimeValidator(precision, this));
    setPlaceholderText(precision == Precision::Seconds ? QStringLiteral("ч:мм:сс") : QStringLiteral("ч:мм"));
    // Room for "18:00:00" or "18:00", the longest text of each precision.
    setMaxLength(precision == Precision::Seconds ? 8 : 5);
    SignalEveryEnter(this);
    TellRefusedKeys(this, precision == Precision::Seconds
                              ? QStringLiteral("Время вводится как ч:мм:сс: часы, минуты и секунды.")
                              : QStringLiteral("Время вводится как ч:мм: часы и минуты."));
}

QTime TTimeEdit::parse(const QString& text, Precision precision)
{
    static const QRegularExpression full("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$");
    const auto m = full.match(text.trimmed());
    // Seconds may be left out ("8:00" is 8:00:00); a field of minutes takes none.
    if (!m.hasMatch() || (precision == Precision::Minutes && !m.captured(3).isEmpty()))
        return {};
    const int h = m.captured(1).toInt(), mi = m.captured(2).toInt();
    const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    if (h > 23 || mi > 59 || s > 59)
        return {};
    return QTime(h, mi, s);
}

QTime TTimeEdit::time() const
{
    return parse(text(), precision_);
}

bool TTimeEdit::isComplete() const
{
    return time().isValid();
}

void TTimeEdit::setTime(const QTime& t)
{
    if (!t.isValid()) {
        clear();
        return;
    }
    // The hour is written without a leading zero, so five past eight shows as "8:05:00", a form
    // that parse reads back.
    setText(t.toString(precision_ == Precision::Seconds ? "h:mm:ss" : "h:mm"));
}
