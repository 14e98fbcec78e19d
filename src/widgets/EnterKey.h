#pragma once

class QEvent;
class QLineEdit;

// Enter pressed, on the main keyboard or the keypad: the key the lists and
// editors take as "do it now" in their fields.
bool IsEnterPress(const QEvent* e);

// Enter in `edit` asks its window to act (returnPressed) whatever the field
// holds. Qt keeps the signal back while the field's validator finds the text
// unfinished, yet an empty or half-typed date is exactly what the window's
// own check has to tell the operator about.
void SignalEveryEnter(QLineEdit* edit);
