#pragma once

#include <QPointer>

#include <functional>

class QWidget;

// A window's activation hook, its one way to hear of its activation:
// `activate` (its FormActivate) runs whenever the window becomes the active
// one, before the window itself handles the event, and `deactivate` when it
// stops being so. A window of its own is activated when it is shown or
// activated; a window inside the main window when its frame becomes the
// active child, or when the program is activated with that frame in front.
// The hook runs quietly (TQuietMessages): what it would tell, only the
// operator's own action tells.
//
// The hook lives as long as the handle it returns and never longer than the
// window: whoever its functions reach keeps the handle, so a hook cannot run
// into what is gone. A window's own hook is a member of the window, declared
// after everything the hook touches, so that it goes before them when the
// window is freed.
class TActivationHook {
public:
    TActivationHook() = default;
    TActivationHook(TActivationHook&& other) noexcept;
    TActivationHook& operator=(TActivationHook&& other) noexcept;
    TActivationHook(const TActivationHook&) = delete;
    TActivationHook& operator=(const TActivationHook&) = delete;
    ~TActivationHook();

private:
    friend TActivationHook CallOnActivation(QWidget*, std::function<void()>, std::function<void()>);
    explicit TActivationHook(QObject* filter);
    void drop();

    QPointer<QObject> filter_;
};

[[nodiscard]] TActivationHook CallOnActivation(QWidget* form, std::function<void()> activate,
                                               std::function<void()> deactivate = {});

// Runs the hook that `form` registered, if it registered one; the main
// window calls them as its frames gain and lose the front.
void ActivateForm(QWidget* form);
void DeactivateForm(QWidget* form);

// A window's activation work (SetVisButtons and what it re-reads). A
// database error there goes to the operator log as an error under the
// form's name, and the window stays as it was: an activation never shows a
// message box of its own.
void RunActivation(QObject* form, const std::function<void()>& work);
