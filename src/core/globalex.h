#pragma once

#include <QApplication>
#include <QString>

#include <exception>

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
// GlobalExHandler instead of letting them end the process.
class TOrvexApplication : public QApplication {
public:
    TOrvexApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
