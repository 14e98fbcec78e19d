#include "globalex.h"

#include "fmDM.h"
#include "savekit.h"
#include "session.h"

#include "DataSet.h"
#include "MessageBox.h"

TGlobalExHandler* GlobalExHandler = nullptr;

bool TGlobalExHandler::IsIgnored(const QString& message)
{
    return message.contains("focus") || message.contains("visible window modal") || message.contains("ntdll.dll");
}

namespace {
const QString NotDone = QStringLiteral("Действие не выполнено.");
}

bool TGlobalExHandler::IsOperatorInput(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
        return true;
    default:
        return false;
    }
}

void TGlobalExHandler::HandleException(QObject* sender, const QString& message, bool tellOperator)
{
    if (IsIgnored(message))
        return;
    try {
        // A handler that failed inside someone's save (a signal of the save's
        // own doing, its guard holding the transaction) gives that save up:
        // the save's commit then rolls it all back and says so, instead of
        // committing what it writes after this. Work nobody decides is rolled
        // back here.
        if (DM && DM->trWrite.isActive()) {
            const dbkit::TransactionGuard giveUp(DM->trWrite);
        }
        const QString name = sender ? sender->objectName() : QString();
        WriteOperLog(name + " " + message, 3);
        if (tellOperator)
            ShowMessage(NotDone + "\n\nОшибка: " + message, MessageKind::Error);
    } catch (...) {
        // The handler itself never fails.
    }
}

void TGlobalExHandler::HandleException(QObject* sender, const std::exception& e, bool tellOperator)
{
    if (const auto* db = dynamic_cast<const dbkit::DbError*>(&e)) {
        // A lost connection has already been announced and is closing the
        // program; there is nothing to roll back or log it into.
        if (db->isLostConnection())
            return;
        if (IsIgnored(db->message()))
            return;
        HandleException(sender, db->message(), false);
        if (tellOperator) {
            try {
                ShowMessage(NotDone + "\n\n" + DbErrorText(*db), MessageKind::Error);
            } catch (...) {
            }
        }
        return;
    }
    HandleException(sender, QString::fromUtf8(e.what()), tellOperator);
}

namespace {
// The kind of the innermost event in delivery: a handler started by a click
// runs while its release is delivered, and a timer firing in a modal loop
// that the click opened is an event of its own.
thread_local bool deliveringOperatorInput = false;

class DeliveryScope {
public:
    explicit DeliveryScope(const QEvent* event) : outer_(deliveringOperatorInput)
    {
        deliveringOperatorInput = TGlobalExHandler::IsOperatorInput(event);
    }
    ~DeliveryScope() { deliveringOperatorInput = outer_; }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

private:
    bool outer_;
};

// Hands the exception being caught to GlobalExHandler (which is set).
void HandleCurrentException(QObject* sender, bool tellOperator)
{
    try {
        throw;
    } catch (const std::exception& e) {
        GlobalExHandler->HandleException(sender, e, tellOperator);
    } catch (...) {
        GlobalExHandler->HandleException(sender, QStringLiteral("Unknown error"), tellOperator);
    }
}
} // namespace

TOrvexApplication::TOrvexApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TOrvexApplication::DeliveringOperatorInput()
{
    return deliveringOperatorInput;
}

bool TOrvexApplication::notify(QObject* receiver, QEvent* event)
{
    const DeliveryScope scope(event);
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (GlobalExHandler)
            HandleCurrentException(receiver, TGlobalExHandler::IsOperatorInput(event));
    }
    return false;
}

namespace {
// A detail read again as its master moves is a handler of ours as well.
[[maybe_unused]] const bool detailsGuarded = [] {
    dbkit::setSignalWorkRunner([](QObject* where, const std::function<void()>& work) { RunGuarded(where, work); });
    return true;
}();
} // namespace

void RunGuarded(QObject* sender, const std::function<void()>& handler)
{
    if (!GlobalExHandler) {
        handler();
        return;
    }
    try {
        handler();
    } catch (...) {
        HandleCurrentException(sender, TOrvexApplication::DeliveringOperatorInput());
    }
}
