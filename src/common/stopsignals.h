#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT (kill, Ctrl-C) ask a program to stop. The database
// client library takes them for itself when they reach one of its threads:
// it cuts every connection and leaves the program running on dead handles.
// So they are blocked in every thread and read from a descriptor in the
// event loop, where the program ends the way its own close ends it.

// Blocks the two signals in the calling thread, and so in every thread made
// after it: call it first thing in main, before the application object and
// before anything can start a thread.
void BlockStopSignals();

// Reports the blocked signals as they come (made after BlockStopSignals and
// the application object).
class TStopSignals : public QObject {
    Q_OBJECT
public:
    explicit TStopSignals(QObject* parent = nullptr);
    ~TStopSignals() override;
    bool isValid() const { return fd_ >= 0; }

signals:
    void received(int signalNumber);

private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
