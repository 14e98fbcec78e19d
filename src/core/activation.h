#pragma once

#include <functional>

class QObject;
class QWidget;

// A window's activation hook, its one way to hear of its activation:
// `activate` (its FormActivate) runs whenever the window becomes the active
// one, before the window itself handles the event, and `deactivate` when it
// stops being so. A window of its own is activated when it is shown or
// activated; a window inside the main window when its frame becomes the
// active child, or when the program is activated with that frame in front.
// The hook runs quietly (TQuietMessages): what it would tell, only the
// operator's own action tells.
void CallOnActivation(QWidget* form, std::function<void()> activate, std::function<void()> deactivate = {});

// Runs the hook that `form` registered, if it registered one; the main
// window calls them as its frames gain and lose the front.
void ActivateForm(QWidget* form);
void DeactivateForm(QWidget* form);

// A window's activation work (SetVisButtons and what it re-reads). A
// database error there goes to the operator log as an error under the
// form's name, and the window stays as it was: an activation never shows a
// message box of its own.
void RunActivation(QObject* form, const std::function<void()>& work);
