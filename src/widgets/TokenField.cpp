#include "TokenField.h"

#include "MessageBox.h"
#include "tokencodes.h"

#include <QLineEdit>
#include <QValidator>

namespace {

// Reads every change of a token code field as TokenCodeTyped does; the
// field shows the result as it is typed.
class TTokenCodeValidator : public QValidator {
public:
    TTokenCodeValidator(bool hexOnly, QObject* parent) : QValidator(parent), hexOnly_(hexOnly) {}

    State validate(QString& input, int&) const override
    {
        input = TokenCodeTyped(input);
        if (hexOnly_)
            for (const QChar c : input)
                if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !(c >= QLatin1Char('A') && c <= QLatin1Char('F')) && c != QLatin1Char('.'))
                    return Invalid;
        return Acceptable;
    }

private:
    bool hexOnly_;
};

} // namespace

void TokenCodeInput(QLineEdit* edit, bool hexOnly)
{
    edit->setValidator(new TTokenCodeValidator(hexOnly, edit));
}

void WarnIfCheckByteWrong(const QString& code)
{
    if (!IsValidTokenCode(code))
        ShowMessage("Контрольный байт кода не совпадает — проверьте код", MessageKind::Warning);
}
