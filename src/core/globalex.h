#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// The handler that every error escaping an event handler of the user-interface
// thread reaches. Known harmless messages are dropped, the rest roll back an
// open write transaction and go to the operator log as errors; the event that
// raised it is abandoned and the program goes on. When the operator's own
// click or key started it (tellOperator), he is told in Russian that the
// action was not done, so that nothing he asked for fails unseen; errors of
// timers and database events stay in the log.
class TGlobalExHandler {
public:
    void HandleException(QObject* sender, const QString& message, bool tellOperator = false);
    void HandleException(QObject* sender, const std::exception& e, bool tellOperator = false);
    // Whether an event is the operator's own input (a click, a key).
    static bool IsOperatorInput(const QEvent* event);
    // The messages dropped without a trace (case-sensitive substrings).
    static bool IsIgnored(const QString& message);
};

extern TGlobalExHandler* GlobalExHandler;

// The application object: routes exceptions out of event handlers to
// GlobalExHandler instead of letting them end the process. That is the last
// resort: on its way here an exception has crossed Qt's own frames, which
// are built without exception support and skip their clean-up; a handler
// of ours that Qt calls runs through RunGuarded, so its failure ends there.
class TOrvexApplication : public QApplication {
public:
    TOrvexApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // Whether the event being delivered on this thread now is the
    // operator's own input (see TGlobalExHandler::IsOperatorInput).
    static bool DeliveringOperatorInput();
};

// Runs a handler of ours that Qt calls (a slot, an action) so that whatever
// it throws ends here and reaches GlobalExHandler, sender named, the operator
// told when his own click or key started it. With no handler installed the
// exception goes on to the caller.
void RunGuarded(QObject* sender, const std::function<void()>& handler);

namespace globalex_detail {
// The parameters a slot takes, so that its guarded wrapper takes the same and
// Qt passes it as many of the signal's arguments as the slot asked for.
template <class Call>
struct SlotParams;
template <class R, class C, class... A>
struct SlotParams<R (C::*)(A...)> {
    using type = std::tuple<A...>;
};
template <class R, class C, class... A>
struct SlotParams<R (C::*)(A...) const> {
    using type = std::tuple<A...>;
};

template <class Handler, class... A>
auto GuardedSlot(QObject* sender, Handler handler, std::tuple<A...>*)
{
    return [sender, handler = std::move(handler)](A... args) mutable {
        RunGuarded(sender, [&] { handler(std::forward<A>(args)...); });
    };
}
} // namespace globalex_detail

// A slot that runs handler (a lambda or other function object taking the
// signal's arguments, or the first of them) through RunGuarded.
template <class Handler>
auto Guarded(QObject* sender, Handler handler)
{
    using Params = typename globalex_detail::SlotParams<decltype(&Handler::operator())>::type;
    return globalex_detail::GuardedSlot(sender, std::move(handler), static_cast<Params*>(nullptr));
}

// A slot that runs receiver's handler through RunGuarded.
template <class Receiver, class R, class C, class... A>
auto Guarded(QObject* sender, Receiver* receiver, R (C::*handler)(A...))
{
    return Guarded(sender, [receiver, handler](A... args) { (receiver->*handler)(std::forward<A>(args)...); });
}

// QObject::connect for a handler of a window that may fail (it reads or
// writes the database, a report, a file): the handler, a member function of
// receiver or a function object, runs through RunGuarded, so its failure ends
// in our frame and never unwinds through Qt's. The log names the sender, or
// the receiver when the sender has no name (a window's data set).
template <class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection ConnectGuarded(Sender* sender, Signal signal, Receiver* receiver, Handler handler)
{
    QObject* named = sender->objectName().isEmpty() ? static_cast<QObject*>(receiver) : sender;
    if constexpr (std::is_member_function_pointer_v<Handler>)
        return QObject::connect(sender, signal, receiver, Guarded(named, receiver, handler));
    else
        return QObject::connect(sender, signal, receiver, Guarded(named, std::move(handler)));
}
