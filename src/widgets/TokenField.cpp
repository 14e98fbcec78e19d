/*
 * Sets up a QLineEdit for token codes: a validator rewrites each change through TokenCodeTyped,
 * and two connections hand the finished code to the caller. The one on textChanged reports a code
 * as soon as it is complete, the one on editingFinished covers a code that could still have grown.
 * Both use the same test of completeness, so leaving the field does not report a complete code
 * again.
 */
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
        // A partial code is Acceptable too: QLineEdit holds back returnPressed and editingFinished
        // while its validator does not accept the text.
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

void WhenTokenCodeEntered(QLineEdit* edit, const std::function<void(const QString& code)>& entered)
{
    QObject::connect(edit, &QLineEdit::textChanged, edit, [entered](const QString& text) {
        if (const QString code = TokenCodeWhenComplete(text); !code.isEmpty())
            entered(code);
    });
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, entered] {
        // A complete code was handed over as it came.
        const QString text = edit->text();
        if (!TokenCodeWhenComplete(text).isEmpty())
            return;
        if (const QString code = TokenCodeFromInput(text); !code.isEmpty())
            entered(code);
    });
}

void WarnIfCheckByteWrong(const QString& code)
{
    if (!IsValidTokenCode(code))
        ShowMessage("Контрольный байт кода не совпадает — проверьте код", MessageKind::Warning);
}
