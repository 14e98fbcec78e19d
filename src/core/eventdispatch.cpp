/*
 * Turns database event names into hook calls, sounds and alarm pop-ups. Dispatch answers a name at
 * once and stamps its time; settle answers it again after a quiet period, through the same
 * dispatchLogged. Some events run their hooks directly, while others only set Pending marks that
 * RefreshAfterEvents works through in one pass. Dispatches can nest while a pop-up or a hook's
 * dialog is open, so the marks and EventRefreshBusy are shared between them: a nested call leaves
 * its marks and does not start a second pass.
 */
#include "eventdispatch.h"

#include "dbkit.h"
#include "fmDM.h"
#include "operlog.h"
#include "registry.h"
#include "session.h"
#include "sounds.h"

#include <algorithm>
#include <exception>

namespace WF = WellKnownForms;

namespace {

// Which open window refreshes first, reaction by reaction.
const QStringList kCtrlOrder{WF::Ctrl, WF::Client, WF::Doorst};
const QStringList kTokenOrder{WF::Users, WF::Tokens, WF::Visitors};
const QStringList kDevpollClosedOrder{WF::Ctrl, WF::Doorst, WF::Client};
const QStringList kCommandOrder{WF::Uprava, WF::TokenTest, WF::RightsRead};
const QStringList kPassOrder{WF::Pass, WF::Users, WF::Visitors};
const QStringList kPassOrNoPassOrder{WF::Uprava, WF::Events, WF::Doorst, WF::Ctrl};

// Called from catch blocks, so it must not throw itself. The text goes to qWarning first and is
// still reported there if writing the operator log fails.
void logDispatchError(const QString& eventName, const QString& what)
{
    const QString text = QStringLiteral("Ошибка обработки события %1: %2").arg(eventName, what);
    qWarning("%s", qUtf8Printable(text));
    try {
        WriteOperLog(text, olError);
    } catch (...) {
    }
}

} // namespace

QStringList DatabaseEventNames()
{
    // Borrows the shared query DM->quDS, closing it before and after use, so a caller must not be
    // in the middle of reading it. Controller 7 adds "ctrl7" and "dev7".
    QStringList names;
    DM->quDS.close();
    DM->quDS.setSelectSql(QStringLiteral("select ctrl_id from controllers"));
    DM->quDS.open();
    for (DM->quDS.first(); !DM->quDS.eof(); DM->quDS.next()) {
        const QString id = QString::number(DM->quDS.field("ctrl_id").toInt());
        names << QStringLiteral("ctrl") + id << QStringLiteral("dev") + id;
    }
    DM->quDS.close();
    names << "command_executed" << "event_no_pass" << "event_alarm" << "event_pass" << "errftdi" << "addr_finished"
          << "token_writed" << "devpoll_closed";
    return names;
}

void RegisterDatabaseEvents(dbkit::EventAlerter& alerter)
{
    // An alerter already registered is taken down first, so its list is replaced only while it is
    // not listening.
    if (alerter.isRegistered())
        alerter.unregisterEvents();
    alerter.setEvents(DatabaseEventNames());
    alerter.registerEvents();
}

TEventDispatch::TEventDispatch(std::function<void()> clearStatus, TAlarmPopups alarms, QObject* parent)
    : QObject(parent), clearStatus_(std::move(clearStatus)), alarms_(std::move(alarms))
{
    // The clock has to run before the first Dispatch, which stamps names with its elapsed time.
    clock_.start();
    settleTimer_.setSingleShot(true);
    settleTimer_.setTimerType(Qt::PreciseTimer);
    connect(&settleTimer_, &QTimer::timeout, this, &TEventDispatch::settle);
}

void TEventDispatch::Dispatch(const QString& eventName)
{
    // A repeated delivery overwrites the stamp and so restarts that name's quiet period. This is
    // done before dispatching, which may block in a pop-up. A timer already running is left alone,
    // since settle works out what remains.
    unsettled_[eventName] = clock_.elapsed();
    if (!settleTimer_.isActive())
        settleTimer_.start(SettleMs);
    dispatchLogged(eventName, false);
}

void TEventDispatch::dispatchLogged(const QString& eventName, bool again)
{
    try {
        dispatch(eventName, again);
    } catch (const std::exception& e) {
        logDispatchError(eventName, QString::fromUtf8(e.what()));
    } catch (...) {
        logDispatchError(eventName, QStringLiteral("неизвестная ошибка"));
    }
}

void TEventDispatch::settle()
{
    // The journals follow an alarm only once its pop-up is closed.
    if (alarms_.showing && alarms_.showing()) {
        // Nothing is taken from unsettled_ while a pop-up is open; the check just comes round
        // again after SettleMs.
        settleTimer_.start(SettleMs);
        return;
    }
    const qint64 now = clock_.elapsed();
    QStringList due;
    qint64 next = -1;
    for (auto it = unsettled_.begin(); it != unsettled_.end();) {
        // For a name delivered at 0 ms and again at 300 ms, the timer fires at about 500: wait is
        // 300 + 500 - 500 = 300, so the name stays and is answered at about 800.
        const qint64 wait = it.value() + SettleMs - now;
        if (wait <= 0) {
            due << it.key();
            // Due names leave the table before any of them is dispatched, so a delivery arriving
            // during that work gets a fresh entry that is not erased with the old one.
            it = unsettled_.erase(it);
            continue;
        }
        next = next < 0 ? wait : std::min(next, wait);
        ++it;
    }
    // The timer for the remaining names is started before the loop below, which may block for long
    // in a dialog.
    if (next >= 0)
        settleTimer_.start(int(next));
    // A pop-up or a hook's dialog may open in between, and deliveries arrive
    // nested: each name goes on its own.
    for (const QString& name : due)
        dispatchLogged(name, true);
}

void TEventDispatch::dispatch(const QString& eventName, bool again)
{
    if (eventName == QLatin1String("event_alarm")) {
        if (SoundOn && !again)
            PlaySound(SndPassAlarm);
        // Stays here until every pop-up it opens is acknowledged; events
        // arriving meanwhile are dispatched nested.
        if (NeedAlarm && alarms_.show) {
            // A std::exception from the pop-ups is logged here and not left to dispatchLogged, so
            // the refreshes below still run for this alarm.
            try {
                alarms_.show();
            } catch (const std::exception& e) {
                logDispatchError(eventName, QString::fromUtf8(e.what()));
            }
        }
    }
    // The alarm sound and pop-ups come before this check, so they do not depend on LiveEventsOn or
    // on the connection; everything below does.
    if (!LiveEventsOn || !DM || !DM->IBDB.isConnected())
        return;
    if (clearStatus_ && !again)
        clearStatus_();

    const QString n = eventName.toLower();
    TDbEvent ev{n, 0, again};
    if (n.contains(QLatin1String("ctrl"))) {
        // Skips the four letters of "ctrl": "ctrl12" gives 12. A remainder that is not a number
        // gives 0.
        ev.ctrlId = n.mid(4).toInt();
        RunEventHooks(EvCtrl, ev, kCtrlOrder);
    }
    if (n == EvTokenWrited)
        RunEventHooks(EvTokenWrited, ev, kTokenOrder);
    if (n == EvAddrFinished)
        RunEventHooks(EvAddrFinished, ev, {WF::Addr});
    if (n == QLatin1String("command_executed"))
        PendingCommand = true;
    if (n == QLatin1String("event_pass") || n == QLatin1String("event_alarm")) {
        PendingPass = true;
        // One first delivery is enough to keep the sound: a repeat joining the same pending pass
        // does not switch it off, and a pass made only of repeats stays silent.
        passSound_ = passSound_ || !again;
    }
    if (n == QLatin1String("event_no_pass"))
        PendingNoPass = true;
    if (n == EvDevpollClosed)
        RunEventHooks(EvDevpollClosed, ev, kDevpollClosedOrder);

    // During a running pass a nested dispatch stops here, having left its marks for that pass.
    if (!EventRefreshBusy)
        RefreshAfterEvents();
}

void TEventDispatch::RefreshAfterEvents()
{
    EventRefreshBusy = true;
    // Whatever a refresh throws, the marks go, or no window would ever be
    // refreshed again in this session.
    struct ClearMarks {
        TEventDispatch* d;
        ~ClearMarks()
        {
            d->PendingCommand = d->PendingPass = d->PendingNoPass = d->passSound_ = false;
            d->EventRefreshBusy = false;
        }
    } clear{this};

    if (clearStatus_)
        clearStatus_();
    // Marks set by nested dispatches while a hook waits in a modal window are
    // taken up by this pass, so each is read when its step begins.
    if (PendingCommand)
        RunEventHooks(EvCommandExecuted, {EvCommandExecuted, 0}, kCommandOrder);
    // PendingPass stays set after its hooks because the last step reads it again. However many
    // passes were marked, the sound plays once, after these windows have refreshed.
    if (PendingPass) {
        RunEventHooks(EvPass, {EvPass, 0}, kPassOrder);
        if (SoundOn && passSound_)
            PlaySound(SndPass);
    }
    // Either mark is enough, and with both set the hooks still run only once.
    if (PendingNoPass || PendingPass)
        RunEventHooks(EvPassOrNoPass, {EvPassOrNoPass, 0}, kPassOrNoPassOrder);
}

void RefreshWrittenToken(dbkit::DataSet& ds, const QString& keyColumn, bool& pending)
{
    if (!pending || !ds.isOpen() || ds.rowCount() == 0)
        return;
    // The key is read before the reopen, which may lose the current row, and is then used to find
    // that row again.
    const QVariant key = ds.field(keyColumn);
    ds.reopen(keyColumn);
    // A row that went away no longer shows 'Y' either.
    if (!ds.locate(keyColumn, key) || ds.field("flag").toString() != QLatin1String("Y"))
        pending = false;
}
