#include "activation.h"

#include "operlog.h"
#include "session.h"

#include "Error.h"
#include "MessageBox.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QWidget>

#include <utility>

namespace {
const char* const ActivationHookName = "activationHook";

// A window's activation work, kept as a child of the window. A window of its
// own hears of its activation directly; a window inside the main window is
// activated by its frame (see ActivateForm), and hears of the program's
// activation only while its frame is the active one.
class TActivationFilter : public QObject {
public:
    TActivationFilter(QWidget* form, std::function<void()> activate, std::function<void()> deactivate)
        : QObject(form), form_(form), activate_(std::move(activate)), deactivate_(std::move(deactivate))
    {
        setObjectName(ActivationHookName);
    }

    // What the activation reads again it reads quietly: the operator did not
    // ask, so a refusal or a failed read is for his own refresh to tell.
    void activate()
    {
        if (!activate_)
            return;
        TQuietMessages quiet;
        activate_();
    }
    void deactivate()
    {
        if (deactivate_)
            deactivate_();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != form_)
            return false;
        const QMdiSubWindow* frame = qobject_cast<QMdiSubWindow*>(form_->parentWidget());
        const bool framed = frame && frame->mdiArea();
        const bool frontFrame = framed && frame->mdiArea()->activeSubWindow() == frame;
        switch (e->type()) {
        case QEvent::Show:
            if (!framed)
                activate();
            break;
        case QEvent::WindowActivate:
            if (!framed || frontFrame)
                activate();
            break;
        case QEvent::WindowDeactivate:
            if (!framed || frontFrame)
                deactivate();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* form_;
    std::function<void()> activate_;
    std::function<void()> deactivate_;
};

TActivationFilter* activationHook(QWidget* form)
{
    return form ? static_cast<TActivationFilter*>(
                      form->findChild<QObject*>(ActivationHookName, Qt::FindDirectChildrenOnly))
                : nullptr;
}
} // namespace

TActivationHook::TActivationHook(QObject* filter) : filter_(filter) {}

TActivationHook::TActivationHook(TActivationHook&& other) noexcept : filter_(std::exchange(other.filter_, nullptr)) {}

TActivationHook& TActivationHook::operator=(TActivationHook&& other) noexcept
{
    if (this != &other) {
        drop();
        filter_ = std::exchange(other.filter_, nullptr);
    }
    return *this;
}

TActivationHook::~TActivationHook()
{
    drop();
}

void TActivationHook::drop()
{
    // Gone already when the window went first: it took its hook with it.
    delete filter_.data();
    filter_ = nullptr;
}

TActivationHook CallOnActivation(QWidget* form, std::function<void()> activate, std::function<void()> deactivate)
{
    // One hook per window: a second registration replaces the first.
    delete activationHook(form);
    auto* filter = new TActivationFilter(form, std::move(activate), std::move(deactivate));
    form->installEventFilter(filter);
    return TActivationHook(filter);
}

void ActivateForm(QWidget* form)
{
    if (TActivationFilter* hook = activationHook(form))
        hook->activate();
}

void DeactivateForm(QWidget* form)
{
    if (TActivationFilter* hook = activationHook(form))
        hook->deactivate();
}

void RunActivation(QObject* form, const std::function<void()>& work)
{
    try {
        work();
    } catch (const dbkit::DbError& err) {
        AddOperLog(olError, form->objectName() + " " + err.message(), WorkstationName);
    }
}
