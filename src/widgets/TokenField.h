#pragma once

#include <QString>

class QLineEdit;

// Every field that takes a token code: what is typed is read as the code's
// characters (TokenCodeTyped), so that a code typed on the Russian layout or
// with Cyrillic look-alikes shows as the digits meant. With hexOnly the field
// holds only hex digits and the card form's dot.
void TokenCodeInput(QLineEdit* edit, bool hexOnly = false);

// A new code typed by hand whose check byte does not match the others is
// most likely mistyped: the operator is told so and may go on with it. A
// code read by the desktop reader, or one already stored, is never judged.
void WarnIfCheckByteWrong(const QString& code);
