#pragma once

#include <QChar>
#include <QString>
#include <QValidator>

#include <vector>

class QLineEdit;

// A value typed as numbers parted by one separator (a date "15.03.1990", a
// time "18:00:00"). People type such values without the separators too
// ("15031990", "180000"): the separator goes in by itself where a number
// can take no more digits, or no greater value, and the digit starts the
// next number.
struct TTypedPart {
    int width;    // the most digits the number takes
    int maxValue; // its greatest value; 0: any
};

// The text with the separators a digit-only run needs put in, and `pos`
// (the cursor) kept after the same digit; false when the text can never
// become such a value (a letter, a number too many, a digit past the last
// number), and the text is left as it was.
bool SplitTypedParts(QString& text, int& pos, QChar separator, const std::vector<TTypedPart>& parts);

// A key the field refused is never lost unsaid: the operator is shown
// `hint` at the field (how the value is typed).
void TellRefusedKeys(QLineEdit* field, const QString& hint);
