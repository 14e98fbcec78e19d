#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace dbkit {
class DataSet;
class EventAlerter;
} // namespace dbkit

// The database events the workstation listens for: "ctrl" and "dev" followed
// by the id of every controller (those added later are heard after the next
// login), then the fixed list.
QStringList DatabaseEventNames();
// Sets the alerter's list from the controllers table and registers it.
void RegisterDatabaseEvents(dbkit::EventAlerter& alerter);

// The alarm pop-ups as the dispatch sees them: whether one is open now, and
// showing every pending one (it may throw; the open mark is then already
// cleared). The pop-up window gives them (AlarmPopups()).
struct TAlarmPopups {
    std::function<bool()> showing;
    std::function<void()> show;
};

// Turns database events into refreshes of the open windows (through the
// hooks of the event registry), sounds and alarm pop-ups. A Firebird event
// means "something changed": several posts may arrive as one, so every
// reaction re-queries and nothing counts them.
//
// The engine announces an event before the transaction that posted it has
// let go of its lock, and for that moment a reader in another program (the
// hardware server and the workstation each run their own engine on the
// file) still takes that transaction for running and reads the rows as they
// were before it. So each event name is answered once more when it has been
// quiet for SettleMs: the same refreshes, without sounds, and a pop-up only
// for an alarm still waiting to be shown.
class TEventDispatch : public QObject {
    Q_OBJECT
public:
    // clearStatus empties the main window's status text.
    TEventDispatch(std::function<void()> clearStatus, TAlarmPopups alarms, QObject* parent = nullptr);

    // One event by name. Never throws: an error of one reaction is logged and
    // the others still run, so nothing reaches the application-wide handler.
    void Dispatch(const QString& eventName);
    // The refresh pass for the pending marks; the marks and the busy mark are
    // cleared however it ends.
    void RefreshAfterEvents();

    bool PendingCommand = false; // "command_executed" seen
    bool PendingPass = false;    // "event_pass" or "event_alarm" seen
    bool PendingNoPass = false;  // "event_no_pass" seen
    bool EventRefreshBusy = false;

    static constexpr int SettleMs = 500;

private:
    void dispatch(const QString& eventName, bool again);
    // The same, with whatever it throws logged.
    void dispatchLogged(const QString& eventName, bool again);
    // Dispatches again every name quiet for SettleMs, and waits for the rest.
    void settle();

    std::function<void()> clearStatus_;
    TAlarmPopups alarms_;
    bool passSound_ = false;           // the pending pass came from a first delivery
    QHash<QString, qint64> unsettled_; // name -> when it was last delivered
    QElapsedTimer clock_;
    QTimer settleTimer_;
};

// The token-write wait of the employee and visitor windows: re-reads ds,
// stands again on the row it stood on (by keyColumn) and ends the wait once
// that row's flag is no longer 'Y'. Does nothing unless pending is set and
// ds is open and not empty.
void RefreshWrittenToken(dbkit::DataSet& ds, const QString& keyColumn, bool& pending);
