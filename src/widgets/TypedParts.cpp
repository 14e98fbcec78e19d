/*
 * Splits digits typed in one run into numbers with separators, and shows a hint when a field
 * refuses a key. SplitTypedParts builds its result in one pass and writes to text and pos only at
 * the end, so an early return leaves both untouched.
 */
#include "TypedParts.h"

#include <QLineEdit>
#include <QToolTip>

bool SplitTypedParts(QString& text, int& pos, QChar separator, const std::vector<TTypedPart>& parts)
{
    QString out;
    int outPos = -1;
    size_t part = 0;
    QString number; // the digits of the number being read
    for (int i = 0; i < text.size(); ++i) {
        if (i == pos)
            outPos = int(out.size());
        const QChar c = text.at(i);
        if (c == separator) {
            if (part + 1 >= parts.size())
                return false;
            ++part;
            number.clear();
            out += c;
            continue;
        }
        if (!c.isDigit())
            return false;
        const QString grown = number + c;
        const TTypedPart& p = parts[part];
        // With a greatest hour of 23, "800" reads 8, finds 80 too great and lets the 0 open the
        // minutes: "8:00".
        const bool overflows = grown.size() > p.width || (p.maxValue > 0 && grown.toInt() > p.maxValue);
        if (overflows) {
            // The digit opens the next number, when there is one and this
            // one holds a digit already.
            if (number.isEmpty() || part + 1 >= parts.size())
                return false;
            ++part;
            // A cursor standing before this digit steps over the new separator with it.
            if (outPos == int(out.size()))
                ++outPos;
            out += separator;
            number = QString(c);
        } else {
            number = grown;
        }
        out += c;
    }
    pos = outPos < 0 ? int(out.size()) : outPos;
    text = out;
    return true;
}

void TellRefusedKeys(QLineEdit* field, const QString& hint)
{
    QObject::connect(field, &QLineEdit::inputRejected, field, [field, hint] {
        QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), hint, field);
    });
}
