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
// the application object). A signal that came before it was made waits,
// blocked, and is reported at once.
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

// The workstation's stop, read from the moment the application object is
// made: in whichever loop then runs (the main window's, a box's or a
// dialog's before or after the login, a long work's turn of the loop). A
// stop ends every loop that runs with exit code 0, and from then on
// StopRequested() holds: no window waits for an operator again (the message
// boxes and dialogs of the kit return at once), and long work ends as if
// the operator had stopped it. Call it once, right after the application
// object; later calls do nothing.
void ReadStopSignals();
bool StopRequested();
