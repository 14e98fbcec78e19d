#pragma once

#include <QString>

#include <functional>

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

// Hands `entered` the code of a token code field once the operator is done
// with it: at once when no further character can follow (16 characters, or
// the card form with five digits after the dot), else on Enter or when the
// field is left. A card form typed key by key is never taken for the card
// of its first digits. `entered` gets the code (TokenCodeFromInput) and is
// not called for a text that is no code.
void WhenTokenCodeEntered(QLineEdit* edit, const std::function<void(const QString& code)>& entered);
