#pragma once

class QEvent;

// Enter pressed, on the main keyboard or the keypad: the key the lists and
// editors take as "do it now" in their fields.
bool IsEnterPress(const QEvent* e);
