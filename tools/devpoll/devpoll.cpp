/*
 * Plays the door controllers of one host against the access-control database: it takes queued
 * commands, applies them to controllers simulated in memory, and writes answers, live state and
 * journals. A successful connect loads the configuration, marks the lines online and starts
 * polling; then timers and database events call wake(), which queues processQueue(), where rows
 * pass through fetch, claim, execute and finish. Reads and writes run inside inTransaction(),
 * whose result tells callers to go on, to retry after a lock or to wait for a reconnect. The parts
 * share one connection, one transaction and one event loop, so inQueue_ and waiting_ keep steps
 * from overlapping.
 */
#include "devpoll.h"

#include "doormodes.h"

#include <QDebug>
#include <QTextStream>
#include <QThread>

#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace devpoll {

namespace {

using Param = std::pair<const char*, QVariant>;

const Outcome kBadData{'F', "03"};
const Outcome kNoAnswer{'F', "timeout"};
const QString kLineOff = QStringLiteral("Линия не обслуживается");

// Rows read per queue and fetch, so one fetch can bring up to 512: 256 immediate and 256 deferred.
constexpr int kBatch = 256;
constexpr int kCommitEvery = 16;
// Longest pause between reconnects: the waits run 1, 2, 4, 8, 16 and then 30 s.
constexpr int kMaxBackoffMs = 30000;
// A row locked by a workstation is usually free again within a save.
constexpr int kFirstConflictRetryMs = 100;
// With the first wait above, repeated conflicts wait 100, 200, 400, 800, 1600 and then 2000 ms.
constexpr int kMaxConflictRetryMs = 2000;

// control_plan keeps one digit per answer: "timeout" is 1, "02".."05" their
// digit; texts the journals show unchanged stay as they are.
QString planAnswer(const QString& answer)
{
    if (answer == "timeout")
        return "1";
    // Exactly two characters, so "05" becomes "5" while the line-off text and the "0" of a taken
    // address pass unchanged.
    if (answer.size() == 2 && answer[0] == '0' && answer[1].isDigit())
        return answer.mid(1);
    return answer;
}

} // namespace

// Tells a row held by another transaction, where the same work can succeed later, from other
// database errors. A code added here makes inTransaction() and runRow() report a retry instead of
// a failure.
bool isLockConflict(const dbkit::DbError& e)
{
    for (long code : {isc_lock_conflict, isc_update_conflict, isc_deadlock, isc_lock_timeout})
        if (e.hasCode(code))
            return true;
    return false;
}

// Tells a database that cannot be opened from one that is merely away. tryConnect() asks this
// before the first successful connect, and a true result ends the service through giveUp().
bool isRefusal(const dbkit::DbError& e)
{
    // A file that another engine instance holds (a server beside the
    // embedded engine, orvex-db replacing it) is busy, not wrong.
    if (e.hasCode(isc_already_opened))
        return false;
    // isc_io_error: a file that is too short, a folder, a path the server
    // cannot open; isc_bad_db_format and isc_wrong_ods: not a database of
    // this engine; isc_login: user name or password.
    for (long code : {isc_bad_db_format, isc_wrong_ods, isc_io_error, isc_login})
        if (e.hasCode(code))
            return true;
    return false;
}

// Several flags can be set at once but the database has one state column, so the first in this
// order wins: alarm, open lock, armed, base. An armed reader whose lock is open reports 16 and
// goes back to 3 when the lock closes.
int SimReader::stateId() const
{
    if (alarm)
        return 4;
    if (lockOpen)
        return 16;
    if (armed)
        return 3;
    return base;
}

// Null means the controller has no such channel. The pointer refers into readers and must not be
// kept across loadConfig(), which replaces the controllers; the same holds for loop().
SimReader* SimController::reader(int channel)
{
    for (auto& r : readers)
        if (r.channel == channel)
            return &r;
    return nullptr;
}

SimLoop* SimController::loop(int number)
{
    for (auto& l : loops)
        if (l.number == number)
            return &l;
    return nullptr;
}

// Builds the database objects and connects the timers but opens no connection; start() does that.
// The alerter and the poll timer both lead to wake(), so a command whose event is missed is still
// found at the next poll.
DevPoll::DevPoll(Options options, QObject* parent) : QObject(parent), opt_(std::move(options))
{
    db_ = std::make_unique<dbkit::Database>();
    db_->setDatabaseName(opt_.database);
    db_->setUserName(opt_.user);
    db_->setPassword(opt_.password);
    tr_ = std::make_unique<dbkit::Transaction>(*db_, dbkit::Transaction::ReadCommittedWrite);
    alerter_ = std::make_unique<dbkit::EventAlerter>(*db_);
    alerter_->setEvents({"skd_command"});
    connect(alerter_.get(), &dbkit::EventAlerter::eventAlert, this, [this](const QString&, int) { wake(); });

    pollTimer_.setInterval(opt_.pollMs);
    connect(&pollTimer_, &QTimer::timeout, this, [this] { wake(); });
    // The line's own wait: an injected delay, or a row locked elsewhere.
    lineTimer_.setSingleShot(true);
    // waiting_ has to be cleared here, or processQueue() would return at once and the line would
    // stay idle.
    connect(&lineTimer_, &QTimer::timeout, this, [this] {
        waiting_ = false;
        wake();
    });
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, &DevPoll::tryConnect);
    scenarioTimer_.setSingleShot(true);
    connect(&scenarioTimer_, &QTimer::timeout, this, &DevPoll::scheduleScenario);
}

// Statements go first, then the alerter and the transaction, because they were built on the
// connection and must not outlive it.
DevPoll::~DevPoll()
{
    queries_.clear();
    alerter_.reset();
    tr_.reset();
    if (db_)
        db_->disconnect();
}

void DevPoll::log(const QString& text) const
{
    QTextStream err(stderr);
    err << QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz") << " orvex-devpoll: " << text << '\n';
    err.flush();
}

// Keeps one statement object per SQL text, created on first use. The map holds pointers, so a
// returned reference stays good while other statements are added, until the map is cleared. The
// same text gives the same object, so running it again replaces rows a caller may still be
// reading.
dbkit::Query& DevPoll::query(const QString& sql)
{
    auto& q = queries_[sql];
    if (!q) {
        q = std::make_unique<dbkit::Query>(*db_, *tr_);
        q->setSql(sql);
    }
    return *q;
}

// Runs one statement on the stand-in's transaction with fresh parameters.
static dbkit::Query& run(dbkit::Query& q, std::initializer_list<Param> params)
{
    q.params().clear();
    for (const auto& [name, value] : params)
        q.setParam(QString::fromLatin1(name), value);
    q.exec();
    return q;
}

// --- connection -------------------------------------------------------------

void DevPoll::start()
{
    log(QString("serving host \"%1\" from %2").arg(opt_.host, opt_.database));
    tryConnect();
}

// Makes one attempt: connect, listen for events, load the configuration, write the online state,
// warm up, then start polling. It runs from start() and from the reconnect timer; the check of
// stopping_ covers a timer that was armed while stop() was already at work.
void DevPoll::tryConnect()
{
    if (stopping_)
        return;
    try {
        db_->connect();
        reachedOnce_ = true;
        alerter_->registerEvents();
        // Set before the first transaction, as inTransaction() refuses to work while this is
        // false.
        online_ = true;
        const TxResult started = inTransaction("start", [&] {
            loadConfig();
            writeOnline();
        });
        if (started != TxResult::Done) {
            // A lost connection has already gone through connectionLost() inside inTransaction(),
            // and a second call would double the wait again. Still being online means a conflict
            // or another error, which needs its own reconnect.
            if (online_)
                connectionLost(started == TxResult::Conflict ? "the live state is locked by another transaction"
                                                             : "the configuration could not be read");
            return;
        }
        // Reset after the configuration is read, not after the connect, so a database that accepts
        // connections but fails the load still gets growing waits.
        backoffMs_ = 0;
        int served = 0;
        for (const auto& [id, c] : ctrls_)
            served += c.served() ? 1 : 0;
        log(QString("online: %1 line(s), %2 controller(s)").arg(lines_.size()).arg(served));
        inTransaction("getting ready", [&] { warmUp(); });
        if (!online_)
            return; // the connection went meanwhile; the retry is under way
        pollTimer_.start();
        // Started once per process: scenario offsets count from the first time online, and an
        // outage does not shift them.
        if (!scenarioClock_.isValid())
            scenarioClock_.start();
        scheduleScenario();
        wake();
    } catch (const dbkit::DbError& e) {
        // A database that never let us in for one of these reasons will not
        // by waiting; once it did, its loss is an outage like any other (a
        // file being restored, a server restarting its security database).
        if (!reachedOnce_ && isRefusal(e))
            giveUp(e);
        else
            connectionLost(e.message());
    }
}

// Ends the service for good: stopping_ keeps tryConnect() from running again, and stopped() is
// emitted as after a normal stop(), with exitCode_ telling the two apart.
void DevPoll::giveUp(const dbkit::DbError& e)
{
    online_ = false;
    stopping_ = true;
    exitCode_ = 1;
    db_->disconnect();
    const QString reason = e.hasCode(isc_login) ? "the user name or password was refused"
                                                : "it is not a database that can be opened";
    log(QString("cannot serve %1: %2 (%3); giving up").arg(opt_.database, reason, e.message().simplified()));
    emit stopped();
}

// Goes offline and arms the reconnect timer. Rows in pending_ can be dropped, because an
// unanswered row still has flag 'Y' in the database and is fetched again. waiting_ must fall
// together with the line timer, or nothing would clear it and the queue would stand still after
// the reconnect.
void DevPoll::connectionLost(const QString& why)
{
    online_ = false;
    waiting_ = false;
    pending_.clear();
    lineTimer_.stop();
    pollTimer_.stop();
    scenarioTimer_.stop();
    // Unregistering on a dead connection may itself fail; that must not stop the clean-up.
    try {
        alerter_->unregisterEvents();
    } catch (...) {
    }
    db_->disconnect();
    if (stopping_)
        return;
    // Doubling waits up to half a minute: a database that is down for long
    // costs one attempt and one log line every 30 s, never a busy loop.
    backoffMs_ = backoffMs_ == 0 ? 1000 : std::min(backoffMs_ * 2, kMaxBackoffMs);
    log(QString("database unavailable (%1); retrying in %2 s").arg(why.simplified()).arg(backoffMs_ / 1000.0));
    reconnectTimer_.start(backoffMs_);
}

bool DevPoll::handleError(const dbkit::DbError& e, const QString& context)
{
    if (e.isLostConnection() || !db_->isConnected()) {
        connectionLost(e.message());
        return true;
    }
    log(context + ": " + e.message().simplified());
    return false;
}

// Runs work and commits it. Conflict means rolled back, still online and worth repeating; Failed
// means offline or another error, which handleError() has dealt with. Just database errors are
// caught, so work must handle other exceptions itself, as scheduleScenario() does. Work may commit
// in between, as processQueue() does; a rollback then undoes what came after the last commit.
// Changes to the simulated devices in memory are not undone.
template <class F> DevPoll::TxResult DevPoll::inTransaction(const QString& context, F&& work)
{
    if (!online_)
        return TxResult::Failed;
    try {
        work();
        tr_->commit();
        return TxResult::Done;
    } catch (const dbkit::DbError& e) {
        try {
            if (db_->isConnected())
                tr_->rollback();
        } catch (...) {
        }
        if (db_->isConnected() && !e.isLostConnection() && isLockConflict(e)) {
            log(context + ": " + e.message().simplified());
            return TxResult::Conflict;
        }
        handleError(e, context);
        return TxResult::Failed;
    }
}

// Doubles the caller's own wait counter within the two limits and returns it. The caller sets it
// back to 0 once the work gets through, so the next conflict starts at 100 ms again.
int DevPoll::conflictDelay(int& backoffMs, const QString& what)
{
    backoffMs = backoffMs == 0 ? kFirstConflictRetryMs : std::min(backoffMs * 2, kMaxConflictRetryMs);
    log(QString("%1: locked by another transaction; tried again in %2 ms").arg(what).arg(backoffMs));
    return backoffMs;
}

// Writes the closing state and disconnects. It blocks the event loop while it waits for locked
// rows, for up to 19 pauses of 100 ms plus the attempts themselves. Rows dropped from pending_
// keep flag 'Y' and wait for the next start.
void DevPoll::stop()
{
    if (stopping_)
        return;
    pollTimer_.stop();
    scenarioTimer_.stop();
    reconnectTimer_.stop();
    lineTimer_.stop();
    pending_.clear();
    // Status 9 ("Менеджер опроса остановлен") on every line and controller
    // served; the database announces "devpoll_closed" from it, and the
    // explicit post covers a host that serves no line at all. A workstation
    // that holds one of those rows for a moment is waited for, briefly.
    for (int attempt = 0; online_ && attempt < 20; ++attempt) {
        if (attempt > 0)
            QThread::msleep(100);
        const TxResult done = inTransaction("stop", [&] {
            auto& lineState = query("update state_cl set status = 9, refresh = current_timestamp where client_id = :id");
            for (const auto& [id, l] : lines_)
                if (l.served)
                    run(lineState, {{"id", id}});
            auto& ctrlState = query("update state_c set status_id = 9, date_record = current_timestamp where ctrl_id = :id");
            for (const auto& [id, c] : ctrls_)
                if (c.served())
                    run(ctrlState, {{"id", id}});
            // The event reaches listeners when the transaction commits, so an attempt that is
            // rolled back announces nothing.
            run(query("execute block as begin post_event 'devpoll_closed'; end"), {});
        });
        if (done != TxResult::Conflict)
            break;
    }
    // If an attempt lost the connection, connectionLost() has armed the reconnect timer; from here
    // on tryConnect() returns at once.
    stopping_ = true;
    online_ = false;
    queries_.clear();
    try {
        alerter_->unregisterEvents();
    } catch (...) {
    }
    db_->disconnect();
    log("stopped");
    emit stopped();
}

// --- configuration and live state ------------------------------------------

SimController* DevPoll::controller(int id)
{
    auto it = ctrls_.find(id);
    return it == ctrls_.end() ? nullptr : &it->second;
}

SimLine* DevPoll::line(int id)
{
    auto it = lines_.find(id);
    return it == lines_.end() ? nullptr : &it->second;
}

// Reads this host's lines, controllers, readers and loops and replaces lines_ and ctrls_. Memory,
// time zones and the states of readers and loops are carried over from the old entries, so a
// reload does not reset the devices. Pointers to lines, controllers, readers and loops taken
// before the call are invalid afterwards. Must run inside a transaction.
void DevPoll::loadConfig()
{
    // Filled beside the old maps, since controller() must still find the old entries while their
    // state is carried over.
    std::map<int, SimLine> lines;
    auto& ql = run(query("select client_id, com_number, com_on from clients "
                         "where client_id > 0 and client_ip = :host"),
                   {{"host", opt_.host}});
    for (; !ql.eof(); ql.next()) {
        SimLine l;
        l.id = ql.value(0).toInt();
        l.comNumber = ql.value(1).toInt();
        l.served = ql.value(2).toString().trimmed().toUpper() != "N";
        lines[l.id] = l;
    }

    std::map<int, SimController> ctrls;
    auto& qc = run(query("select c.ctrl_id, c.client_id, c.state_id, c.addr, c.ser_num, c.invisible, "
                         "c.soft_version, c.hard_version from controllers c "
                         "join clients cl on cl.client_id = c.client_id "
                         "where c.ctrl_id > 0 and cl.client_ip = :host"),
                   {{"host", opt_.host}});
    for (; !qc.eof(); qc.next()) {
        SimController c;
        c.id = qc.value(0).toInt();
        c.lineId = qc.value(1).toInt();
        c.kind = qc.value(2).toInt();
        c.addr = qc.value(3).toInt();
        c.serNum = qc.value(4).toInt();
        c.invisible = qc.value(5).toString().trimmed().toUpper();
        c.softVersion = qc.value(6).toString();
        c.hardVersion = qc.value(7).toString();
        if (auto* old = controller(c.id)) {
            c.memory = std::move(old->memory);
            c.zones = old->zones;
        }
        ctrls[c.id] = std::move(c);
    }

    auto& qr = run(query("select r.reader_id, r.ctrl_id, r.reader_code_number, r.opening_time, "
                         "s.state_id, s.gerkon_state, s.lock_state, s.zone_state from readers r "
                         "join controllers c on c.ctrl_id = r.ctrl_id "
                         "join clients cl on cl.client_id = c.client_id "
                         "left join state_r s on s.reader_id = r.reader_id "
                         "where r.reader_id > 0 and c.ctrl_id > 0 and cl.client_ip = :host "
                         "order by r.reader_id"),
                   {{"host", opt_.host}});
    for (; !qr.eof(); qr.next()) {
        // The transaction is read-committed, so a controller added between the two queries can
        // have readers here and no entry above.
        auto it = ctrls.find(qr.value(1).toInt());
        if (it == ctrls.end())
            continue;
        SimReader r;
        r.readerId = qr.value(0).toInt();
        r.channel = qr.value(2).toInt();
        // Kept within 1 to 60 s: 0 becomes 1 and 90 becomes 60. openLock() sets the release timer
        // from it.
        r.openingTime = std::clamp(qr.value(3).toInt(), 1, 60);
        const int state = qr.value(4).toInt();
        // Stored states 1 and 2 are base states. The others, such as 3 (armed) or 16 (lock open),
        // hide a base that is not recorded, so it is taken as 0.
        r.base = state == 1 || state == 2 ? state : 0;
        r.armed = state == 3 || qr.value(7).toInt() == 1;
        r.doorOpen = qr.value(5).toInt() == 1;
        if (auto* old = controller(it->first)) {
            for (const auto& o : old->readers)
                if (o.readerId == r.readerId) {
                    const int opening = r.openingTime;
                    r = o;
                    r.openingTime = opening;
                    r.lockOpen = false; // its release timer may be gone
                    r.channel = qr.value(2).toInt();
                }
        }
        it->second.readers.push_back(r);
    }

    auto& qd = run(query("select d.dev_id, d.ctrl_id, d.dev_code_number, d.zone_num, d.section_id, d.shl_type, "
                         "s.dev_mode, s.dev_state, s.dev_fstate from devices d "
                         "join controllers c on c.ctrl_id = d.ctrl_id "
                         "join clients cl on cl.client_id = c.client_id "
                         "left join state_d s on s.dev_id = d.dev_id "
                         "where d.dev_id > 0 and c.ctrl_id > 0 and cl.client_ip = :host "
                         "order by d.dev_id"),
                   {{"host", opt_.host}});
    for (; !qd.eof(); qd.next()) {
        auto it = ctrls.find(qd.value(1).toInt());
        if (it == ctrls.end())
            continue;
        SimLoop l;
        l.devId = qd.value(0).toInt();
        l.number = qd.value(2).toInt();
        l.zone = qd.value(3).toInt();
        l.sectionId = qd.value(4).toInt();
        l.shlType = qd.value(5).toInt();
        const int mode = qd.value(6).toInt();
        const int state = qd.value(7).toInt();
        const int fstate = qd.value(8).toInt();
        // A loop whose state was never reported (9) starts disarmed and
        // ready; a loop of type 0 is not in use.
        l.mode = mode >= 0 && mode <= 3 ? mode : 0;
        l.state = state >= 1 && state <= 3 ? state : 1;
        l.fstate = fstate >= 1 && fstate <= 4 ? fstate : 1;
        // Mode 200 marks a loop that is not in use; loopCommand() drops such loops from its
        // targets.
        if (l.shlType == 0) {
            l.mode = 200;
            l.fstate = 0;
        }
        if (auto* old = controller(it->first))
            for (const auto& o : old->loops)
                if (o.devId == l.devId) {
                    l.mode = o.mode;
                    l.state = o.state;
                    l.fstate = o.fstate;
                }
        it->second.loops.push_back(l);
    }

    // Doubles as the list of known codes: execute() answers "02" to an ordinary command whose code
    // is in neither table. A code without a time of its own gets 2000 ms, and try_emplace leaves a
    // time already read from commands in place.
    timeouts_.clear();
    auto& qk = run(query("select command_num, time_exec from commands"), {});
    for (; !qk.eof(); qk.next())
        timeouts_[qk.value(0).toInt()] = qk.value(1).isNull() ? 2000 : qk.value(1).toInt();
    auto& qm = run(query("select command_num from m_commands"), {});
    for (; !qm.eof(); qm.next())
        timeouts_.try_emplace(qm.value(0).toInt(), 2000);

    lines_ = std::move(lines);
    ctrls_ = std::move(ctrls);
    for (auto& [id, c] : ctrls_)
        if (!seeded_.count(id)) {
            // Seeded once per process, as later reloads carry the memory over. The id is recorded
            // after the seeding, so a database error leaves the controller to be seeded at the
            // next load.
            seedMemory(c);
            seeded_.insert(id);
        }
}

// A controller keeps its memory while its server is down: on the first sight
// of a controller, its memory is what the database records as written.
void DevPoll::seedMemory(SimController& c)
{
    std::vector<int> tokens;
    // The appended empty string in the condition keeps the engine from using an index on flag.
    auto& q = run(query("select distinct ar.token_id from access_rights ar "
                        "join readers r on r.reader_id = ar.reader_id "
                        "where r.ctrl_id = :ctrl and ar.flag || '' = 'N' and ar.token_id > 0"),
                  {{"ctrl", c.id}});
    for (; !q.eof(); q.next())
        tokens.push_back(q.value(0).toInt());
    auto& data = query("select command_data from pr_token_rights_data(:token, :ctrl, current_timestamp)");
    for (int token : tokens) {
        run(data, {{"token", token}, {"ctrl", c.id}});
        // A token without data, or with a record that does not parse, is left out of the memory
        // rather than stopping the load.
        if (data.eof())
            continue;
        if (auto rec = parseRightsRecord(data.value(0).toString())) {
            rec->tokenId = token;
            c.memory.write(*rec);
        }
    }
    // Likewise its time zones: the slots the database gives the controller.
    if (c.kind != 0)
        return;
    auto& zones = run(query("select schedule_num, from_time, to_time, weekday from pr_get_schedules(:ctrl)"),
                      {{"ctrl", c.id}});
    for (; !zones.eof(); zones.next()) {
        const int k = zones.value(0).toInt();
        if (k < 1 || k > 7)
            continue;
        // Stored as minutes since midnight: 08:30 to 18:00 becomes 510 to 1080. Slots count from 1
        // to 7 in the database and from 0 to 6 in the array.
        const QTime from = zones.value(1).toTime(), to = zones.value(2).toTime();
        c.zones.slot[k - 1] = {from.hour() * 60 + from.minute(), to.hour() * 60 + to.minute(),
                               zones.value(3).toInt()};
    }
}

// The first event a process writes costs the engine its first use of the
// journal's procedure and triggers and of the character sets: one to three
// seconds on a busy machine, against a millisecond afterwards. It is paid
// here, by an event written and undone right after the line is announced,
// while a workstation that saw it come online is still queuing its first
// command, instead of inside the answer to that command.
void DevPoll::warmUp()
{
    if (ctrls_.empty())
        return;
    run(query("savepoint devpoll_warm"), {});
    // An error leads to the same rollback as a success, as nothing written here may stay. A lost
    // connection goes on to inTransaction(), which starts the reconnect.
    try {
        writeEvent(ctrls_.begin()->first, 0, {}, 36);
    } catch (const dbkit::DbError& e) {
        if (e.isLostConnection() || !db_->isConnected())
            throw;
        log("getting ready: " + e.message().simplified());
    }
    run(query("rollback to savepoint devpoll_warm"), {});
}

// Marks the served lines and their controllers online and writes the state of their readers and
// loops. The upserts also create rows that the state tables do not have yet. A controller on a
// line that is not served is left as it is.
void DevPoll::writeOnline()
{
    auto& lineState = query("update or insert into state_cl (client_id, status, refresh) "
                            "values (:id, 1, current_timestamp) matching (client_id)");
    for (const auto& [id, l] : lines_)
        if (l.served)
            run(lineState, {{"id", id}});
    auto& ctrlState = query("update or insert into state_c (ctrl_id, client_id, status_id, answ_date, date_record) "
                       "values (:id, :line, 1, current_timestamp, current_timestamp) matching (ctrl_id)");
    for (auto& [id, c] : ctrls_) {
        const SimLine* l = line(c.lineId);
        if (!c.served() || !l || !l->served)
            continue;
        run(ctrlState, {{"id", id}, {"line", c.lineId}});
        for (const auto& r : c.readers)
            writeReader(c, r);
        std::vector<SimLoop*> loops;
        for (auto& lp : c.loops)
            loops.push_back(&lp);
        writeLoops(c, loops);
    }
}

// Writes the reader's whole live state as one row. The lock counts as open while a single opening
// lasts and also as long as the base state is 2, free passage.
void DevPoll::writeReader(const SimController& c, const SimReader& r)
{
    run(query("update or insert into state_r (reader_id, ctrl_id, reader_code_number, state_id, "
              "gerkon_state, lock_state, zone_state, date_record) "
              "values (:id, :ctrl, :ch, :state, :door, :lock, :zone, current_timestamp) matching (reader_id)"),
        {{"id", r.readerId},
         {"ctrl", c.id},
         {"ch", r.channel},
         {"state", r.stateId()},
         {"door", r.doorOpen ? 1 : 0},
         {"lock", r.lockOpen || r.base == 2 ? 1 : 0},
         {"zone", r.armed ? 1 : 0}});
}

// Writes the given loops and then the totals built on them: the controller's own mode and state
// for kind 2 and above, taken over all its loops, and the sections the loops belong to. The order
// matters, as refreshSections() reads the loop rows back from state_d.
void DevPoll::writeLoops(SimController& c, const std::vector<SimLoop*>& loops)
{
    if (loops.empty())
        return;
    auto& q = query("update or insert into state_d (dev_id, ctrl_id, dev_mode, dev_state, dev_fstate, "
                    "resistance, date_record) "
                    "values (:id, :ctrl, :mode, :state, :fstate, :ohm, current_timestamp) matching (dev_id)");
    std::set<int> sections;
    for (SimLoop* l : loops) {
        const int ohm = l->fstate == 1 ? 4700 : l->fstate == 2 ? 11000 : 0;
        run(q, {{"id", l->devId},
                {"ctrl", c.id},
                {"mode", l->mode},
                {"state", l->state},
                {"fstate", l->fstate},
                {"ohm", ohm}});
        if (l->sectionId > 0)
            sections.insert(l->sectionId);
    }
    if (c.kind >= 2) {
        std::vector<int> modes, states;
        for (const auto& l : c.loops) {
            modes.push_back(l.mode);
            states.push_back(l.state);
        }
        run(query("update state_c set ctrl_mode = :mode, lstate = :state where ctrl_id = :id"),
            {{"mode", aggregateMode(modes)}, {"state", aggregateState(states)}, {"id", c.id}});
    }
    refreshSections(sections);
}

// Recomputes totals from the bottom up: sections from their loops, then the sectors above them
// from their sections. The two passes cannot be merged, as a sector must see the new values of its
// sections. Rows whose values would not change are not updated.
void DevPoll::refreshSections(const std::set<int>& sections)
{
    std::set<int> sectors;
    auto& loops = query("select sd.dev_mode, sd.dev_state from devices d "
                        "join state_d sd on sd.dev_id = d.dev_id "
                        "where d.section_id = :id and d.shl_type > 0 and d.dev_id > 0");
    auto& setSection = query("update sections set mode_id = :mode, state_id = :state "
                             "where section_id = :id and (mode_id is distinct from :mode "
                             "or state_id is distinct from :state)");
    auto& sectorOf = query("select tsection_id from sections where section_id = :id");
    for (int s : sections) {
        std::vector<int> modes, states;
        for (run(loops, {{"id", s}}); !loops.eof(); loops.next()) {
            modes.push_back(loops.value(0).toInt());
            states.push_back(loops.value(1).toInt());
        }
        run(setSection, {{"mode", aggregateMode(modes)}, {"state", aggregateState(states)}, {"id", s}});
        run(sectorOf, {{"id", s}});
        if (!sectorOf.eof() && sectorOf.value(0).toInt() > 0)
            sectors.insert(sectorOf.value(0).toInt());
    }
    auto& members = query("select mode_id, state_id from sections where tsection_id = :id and section_id > 0");
    auto& setSector = query("update tsections set mode_id = :mode, state_id = :state "
                            "where tsection_id = :id and (mode_id is distinct from :mode "
                            "or state_id is distinct from :state)");
    for (int t : sectors) {
        std::vector<int> modes, states;
        for (run(members, {{"id", t}}); !members.eof(); members.next()) {
            modes.push_back(members.value(0).toInt());
            states.push_back(members.value(1).toInt());
        }
        run(setSector, {{"mode", aggregateMode(modes)}, {"state", aggregateState(states)}, {"id", t}});
    }
}

// --- the queue --------------------------------------------------------------

void DevPoll::wake()
{
    // Many causes can ask for the queue at once; one queued call is enough, and processQueue()
    // clears the flag when it starts. The zero timer also puts the work off until the current
    // handler has returned, so a caller inside a transaction finishes it first.
    if (wakeQueued_ || !online_)
        return;
    wakeQueued_ = true;
    QTimer::singleShot(0, this, &DevPoll::processQueue);
}

// Rows of this host: named by client_ip, or without a host and addressed to
// every controller or to one of this host's controllers.
static const char* const kMine =
    " and (k.client_ip = :host or (coalesce(k.client_ip, '') = '' and (k.ctrl_id <= 0 "
    " or k.ctrl_id in (select c.ctrl_id from controllers c "
    " join clients cl on cl.client_id = c.client_id where cl.client_ip = :host))))";

// Fills pending_ with immediate commands and then with deferred ones that are due. It must be
// called with pending_ empty, or rows would be queued twice. Nothing is locked yet, which is why
// claim() checks the row again.
bool DevPoll::fetch()
{
    auto& now = run(query(QString("select first %1 k.command_id, k.ctrl_id, k.reader_code_number, k.m_command, "
                                  "k.command_code, k.command_data, k.client_ip "
                                  "from control_commands k where k.flag = 'Y'")
                              .arg(kBatch) +
                          kMine + " order by k.command_id"),
                    {{"host", opt_.host}});
    for (; !now.eof(); now.next()) {
        CommandRow row;
        row.id = now.value(0).toLongLong();
        row.ctrl = now.value(1).toInt();
        row.rcn = now.value(2).toInt();
        row.macro = now.value(3).toString();
        row.code = now.value(4).toInt();
        row.data = now.value(5).toString();
        row.clientIp = now.value(6).toString();
        pending_.push_back(row);
    }
    auto& plan = run(query(QString("select first %1 k.command_id, k.ctrl_id, k.reader_code_number, k.m_command, "
                                   "k.command_code, k.command_data, k.client_ip, k.time_exec, k.repeat_flag, "
                                   "k.delta_time from control_plan k "
                                   "where k.flag = 'Y' and k.time_exec <= current_timestamp")
                               .arg(kBatch) +
                           kMine + " order by k.time_exec, k.command_id"),
                     {{"host", opt_.host}});
    for (; !plan.eof(); plan.next()) {
        CommandRow row;
        row.deferred = true;
        row.id = plan.value(0).toLongLong();
        row.ctrl = plan.value(1).toInt();
        row.rcn = plan.value(2).toInt();
        row.macro = plan.value(3).toString();
        row.code = plan.value(4).toInt();
        row.data = plan.value(5).toString();
        row.clientIp = plan.value(6).toString();
        row.timeExec = plan.value(7).toDateTime();
        row.repeat = plan.value(8).toString().trimmed().toUpper() == "Y";
        row.deltaMinutes = plan.value(9).toDouble();
        pending_.push_back(row);
    }
    return !pending_.empty();
}

// A row fetched with its batch may have been held ('T'), cancelled or (a
// deferred one) moved on since: before the line waits for it, a look.
bool DevPoll::stillWaiting(const CommandRow& row)
{
    // Read without a lock: a row that passes can still be taken back during the delay, and claim()
    // finds that out.
    auto& q = run(query(row.deferred ? "select 1 from control_plan where command_id = :id and flag = 'Y' "
                                       "and time_exec <= current_timestamp"
                                     : "select 1 from control_commands where command_id = :id and flag = 'Y'"),
                  {{"id", row.id}});
    return !q.eof();
}

// Takes the row for this execution: it must still be waiting, due and this
// host's. The update keeps flag 'Y', as the answer trigger of
// control_commands settles rights and announces "command_executed" only for
// a row that goes from waiting to its answer. The row lock it takes lasts
// until the answer is committed: a hold or cancel from a workstation in
// that moment meets the lock and is told so, instead of being overtaken by
// an answer it never sees. The row's current values come back with it: a
// waiting parameter command is rewritten in place by the next save of the
// same parameter.
// The columns both queues give back when a row is claimed, in this order.
static void takeClaimed(const dbkit::Query& q, CommandRow& row)
{
    row.ctrl = q.value(0).toInt();
    row.rcn = q.value(1).toInt();
    row.macro = q.value(2).toString();
    row.code = q.value(3).toInt();
    row.data = q.value(4).toString();
    row.clientIp = q.value(5).toString();
}

// The update writes a value the row already has, so the check, the lock and the fresh columns come
// from one statement and nothing can slip between them. The conditions repeat those of fetch(); a
// row count other than 1 means the row no longer meets them.
bool DevPoll::claim(CommandRow& row)
{
    if (!row.deferred) {
        auto& q = run(query(QString("update control_commands k set k.flag = 'Y' "
                                    "where k.command_id = :id and k.flag = 'Y'") +
                            kMine +
                            " returning k.ctrl_id, k.reader_code_number, k.m_command, k.command_code, "
                            "k.command_data, k.client_ip"),
                      {{"id", row.id}, {"host", opt_.host}});
        if (q.rowsAffected() != 1)
            return false;
        takeClaimed(q, row);
        return true;
    }
    auto& q = run(query(QString("update control_plan k set k.flag = 'Y' "
                                "where k.command_id = :id and k.flag = 'Y' and k.time_exec <= current_timestamp") +
                        kMine +
                        " returning k.ctrl_id, k.reader_code_number, k.m_command, k.command_code, "
                        "k.command_data, k.client_ip, k.time_exec, k.repeat_flag, k.delta_time"),
                  {{"id", row.id}, {"host", opt_.host}});
    if (q.rowsAffected() != 1)
        return false;
    takeClaimed(q, row);
    row.timeExec = q.value(6).toDateTime();
    row.repeat = q.value(7).toString().trimmed().toUpper() == "Y";
    row.deltaMinutes = q.value(8).toDouble();
    return true;
}

// One row: claimed, executed and answered in a savepoint of its own.
//
// Retry: another transaction holds the row or a row its execution writes
// (a live-state row, a token's rights): nothing of it is kept and it is
// executed again later. The simulated device may by then have done its
// part once already; every command is idempotent for the device (a write of
// the same rights, the same mode, the lock opened again), so only the
// database's record of it has to wait.
DevPoll::RowResult DevPoll::runRow(CommandRow& row)
{
    // Two savepoints are nested. The outer one undoes the claim as well, for a retry; the inner
    // one undoes just what the execution wrote, so the row stays claimed and can be answered "05".
    run(query("savepoint devpoll_row"), {});
    try {
        if (!claim(row))
            return RowResult::Skipped;
        run(query("savepoint devpoll_exec"), {});
        Outcome outcome;
        try {
            outcome = execute(row);
        } catch (const dbkit::DbError& e) {
            // A lock conflict inside the execution goes to the outer handler and becomes Retry; it
            // must not be answered as a hardware failure.
            if (e.isLostConnection() || !db_->isConnected() || isLockConflict(e))
                throw;
            // The simulated device failed on this row only: the row is
            // answered as a hardware failure, the rest goes on.
            run(query("rollback to savepoint devpoll_exec"), {});
            log(QString("command %1 (code %2): %3").arg(row.id).arg(row.code).arg(e.message().simplified()));
            outcome = Outcome{'F', "05"};
        }
        finish(row, outcome);
        logExecuted(row, outcome);
        return RowResult::Done;
    } catch (const dbkit::DbError& e) {
        if (e.isLostConnection() || !db_->isConnected())
            throw;
        run(query("rollback to savepoint devpoll_row"), {});
        if (isLockConflict(e))
            return RowResult::Retry;
        // The answer itself was refused (a trigger's error): answered as a
        // failure, so that the row does not come back for ever.
        log(QString("command %1 (code %2): %3").arg(row.id).arg(row.code).arg(e.message().simplified()));
        // The rollback has also undone the claim, so the row is claimed again before it gets its
        // answer. A database error in this second attempt leaves runRow() and rolls back the
        // queue's transaction.
        if (!claim(row))
            return RowResult::Skipped;
        finish(row, Outcome{'F', "05"});
        logExecuted(row, Outcome{'F', "05"});
        return RowResult::Done;
    }
}

// Works through the queue until it is empty, the line has to wait, or 64 rounds are done. An early
// return inside the lambda still leads to the commit in inTransaction(), which is how earlier
// answers become visible before a wait. Afterwards the line timer, a poll or a database event
// brings control back here.
void DevPoll::processQueue()
{
    wakeQueued_ = false;
    if (!online_ || waiting_ || inQueue_ || stopping_)
        return;
    inQueue_ = true;
    bool more = false;
    int answered = 0;
    const TxResult result = inTransaction("command queue", [&] {
        // Bounded, so that a queue that never empties still lets the event
        // loop breathe; the next wake-up carries on.
        for (int round = 0; round < 64; ++round) {
            if (pending_.empty() && !fetch())
                return;
            while (!pending_.empty()) {
                CommandRow& row = pending_.front();
                // Measured from the first attempt, so response_time_ms includes injected delays
                // and lock retries.
                if (!row.started.isValid())
                    row.started.start();
                int delay = 0;
                // The delay is settled before the row is claimed, so its lock is not held while
                // the line waits; the answer itself comes later from execute(). A timeout rule
                // without its own time takes the code's time from the database: with
                // "code=12:timeout" and 3000 stored for code 12, the line stands still for 3 s.
                if (const AnswerRule* rule = findAnswerRule(opt_.rules, row.code, row.ctrl)) {
                    if (rule->action == AnswerRule::Slow)
                        delay = rule->delayMs;
                    else if (rule->action == AnswerRule::Timeout)
                        delay = rule->delayMs >= 0 ? rule->delayMs
                                                   : (timeouts_.count(row.code) ? timeouts_[row.code] : 2000);
                }
                // delayed is set on the first pass, so the row runs at once when the timer brings
                // it back.
                if (delay > 0 && !row.delayed) {
                    if (!stillWaiting(row)) {
                        log(QString("command %1 (code %2) is no longer waiting; skipped").arg(row.id).arg(row.code));
                        pending_.pop_front();
                        continue;
                    }
                    // The line waits for this controller; what was answered
                    // so far is committed first.
                    row.delayed = true;
                    waiting_ = true;
                    lineTimer_.start(delay);
                    return;
                }
                const RowResult done = runRow(row);
                if (done == RowResult::Retry) {
                    // The line waits for this row, as it would for a
                    // controller that is busy; what was answered is
                    // committed, the row stays first in line.
                    waiting_ = true;
                    lineTimer_.start(conflictDelay(rowBackoffMs_, QString("command %1 (code %2)").arg(row.id).arg(row.code)));
                    return;
                }
                rowBackoffMs_ = 0;
                if (done == RowResult::Skipped)
                    log(QString("command %1 (code %2) is no longer waiting; skipped").arg(row.id).arg(row.code));
                pending_.pop_front();
                // Answers become visible (and announced) in small groups:
                // a waiting workstation should not wait for a whole batch.
                if (done == RowResult::Done && ++answered % kCommitEvery == 0)
                    tr_->commit();
            }
            tr_->commit();
        }
        more = true;
    });
    inQueue_ = false;
    // After a rollback the batch in memory may no longer match the table, so it is dropped;
    // unanswered rows are still 'Y' and are fetched again.
    if (result != TxResult::Done) {
        pending_.clear();
        if (result == TxResult::Conflict && online_) {
            waiting_ = true;
            lineTimer_.start(conflictDelay(rowBackoffMs_, "command queue"));
        }
    }
    // Set when the 64 rounds ran out with rows possibly left; a fresh wake-up lets other events
    // run first.
    if (more)
        wake();
}

// Why a door did not open is then read from the stand-in's log as well as
// from the database.
void DevPoll::logExecuted(const CommandRow& row, const Outcome& outcome) const
{
    log(QString("%1 %2 (code %3, data \"%4\") controller %5 reader %6: %7, answer \"%8\"")
            .arg(row.deferred ? "deferred command" : "command")
            .arg(row.id)
            .arg(row.code)
            .arg(row.data)
            .arg(row.ctrl)
            .arg(row.rcn)
            .arg(outcome.flag == 'F' ? "failed" : "done", outcome.answer));
}

// Writes the answer of a claimed row. An immediate or one-time deferred command leaves the queue
// with the outcome's flag. A repeating one keeps flag 'Y' and has its due time moved instead, so a
// failed run shows in response_data and not in the flag.
void DevPoll::finish(CommandRow& row, const Outcome& outcome)
{
    const int ms = int(std::min<qint64>(row.started.elapsed(), 2147483647));
    if (!row.deferred) {
        run(query("update control_commands set flag = :flag, response_time = current_timestamp, "
                  "response_time_ms = :ms, response_data = :answer where command_id = :id and flag = 'Y'"),
            {{"flag", QString(outcome.flag)}, {"ms", ms}, {"answer", outcome.answer}, {"id", row.id}});
        return;
    }
    const QString answer = planAnswer(outcome.answer);
    // delta_time is in minutes and may be fractional: 0.5 gives 30000 ms. A repeating row whose
    // period rounds to 0 is closed like a one-time command, as it would otherwise be due again at
    // once.
    const qint64 periodMs = qint64(std::llround(row.deltaMinutes * 60000.0));
    if (row.repeat && periodMs > 0) {
        // The next run is the first period boundary after now, so that a
        // server that was down does not replay every missed run at once.
        const QDateTime now = QDateTime::currentDateTime();
        QDateTime next = row.timeExec.isValid() ? row.timeExec : now;
        // Due at 10:00 with a period of 5 minutes and run at 10:12: 720000 / 300000 gives 2, plus
        // 1 is 3 periods, so the next run is 10:15. Counting from the due time keeps the series on
        // its own grid.
        const qint64 behind = next.msecsTo(now);
        if (behind >= 0)
            next = next.addMSecs((behind / periodMs + 1) * periodMs);
        run(query("update control_plan set time_exec = :next, response_time = current_timestamp, "
                  "response_time_ms = :ms, response_data = :answer where command_id = :id and flag = 'Y'"),
            {{"next", next}, {"ms", ms}, {"answer", answer}, {"id", row.id}});
    } else {
        run(query("update control_plan set flag = :flag, response_time = current_timestamp, "
                  "response_time_ms = :ms, response_data = :answer where command_id = :id and flag = 'Y'"),
            {{"flag", QString(outcome.flag)}, {"ms", ms}, {"answer", answer}, {"id", row.id}});
    }
}

// Decides the outcome of one row. Injected rules come first and override even the reload commands;
// then come commands for the whole host or a line, the check that the code is known, and last the
// controller's own commands.
Outcome DevPoll::execute(CommandRow& row)
{
    if (const AnswerRule* rule = findAnswerRule(opt_.rules, row.code, row.ctrl)) {
        if (rule->action == AnswerRule::Timeout) {
            const SimController* c = controller(row.ctrl);
            writeError(c ? c->lineId : 0, c ? row.ctrl : 0, row.code, 3, "Контроллер не отвечает");
            return kNoAnswer;
        }
        if (rule->action == AnswerRule::Error)
            return {'F', rule->error};
    }
    // These codes skip the known-code check and do not need a controller in row.ctrl: a search
    // reads that field as a line, a rights batch goes by the token in row.rcn, and a token
    // deletion by the data.
    switch (row.code) {
    case cmdReloadServer:
    case cmdConfigChanged:
        loadConfig();
        writeOnline();
        return {};
    case cmdFindCtrls:
        return scanLine(row);
    case cmdDeleteToken:
        return deleteEverywhere(row);
    case cmdWriteRightsBatch:
        return writeBatch(row);
    default:
        break;
    }
    if (!timeouts_.count(row.code))
        return {'F', "02"};
    // Addressed to no single controller: the data is checked, but no simulated state changes.
    if (row.ctrl <= 0)
        return isHexText(row.data) ? Outcome{} : kBadData;
    SimController* c = controller(row.ctrl);
    if (!c) {
        // Configured since the last read: read again before giving up.
        loadConfig();
        c = controller(row.ctrl);
    }
    if (!c)
        return kNoAnswer;
    if (const SimLine* l = line(c->lineId); l && !l->served)
        return {'F', kLineOff};
    return executeFor(row, *c);
}

// Carries out a command on one controller. Data is checked before state changes, so a row answered
// "03" leaves the controller as it was. Changes to memory, zones and address survive a database
// rollback, so a new command must give the same result when runRow() repeats it.
Outcome DevPoll::executeFor(CommandRow& row, SimController& c)
{
    const auto bytes = parseHexBytes(row.data);
    int code = row.code;
    int channel = row.rcn;
    // Codes just above cmdChannel2 are the plain commands for the second channel: cmdChannel2 + 5
    // runs as code 5 on channel 1, whatever the row's own channel says. Channels count from 0.
    if (code > cmdChannel2 && code < cmdChannel2 + 30) {
        code -= cmdChannel2;
        channel = 1;
    }
    const auto oneByte = [&] { return bytes && bytes->size() == 1; };
    switch (code) {
    case cmdWriteRights: {
        auto rec = parseRightsRecord(row.data);
        if (!rec)
            return kBadData;
        rec->tokenId = row.rcn;
        c.memory.write(*rec);
        return {};
    }
    case cmdRemoveToken: {
        const auto codes = parseTokenCodes(row.data);
        if (!codes)
            return kBadData;
        c.memory.remove(codes->first);
        return {};
    }
    case cmdClearMemory:
        // The data must repeat a fixed guard value, so a row queued with stray data does not wipe
        // the memory.
        if (!guardMatches(row.data, kClearMemoryGuard))
            return kBadData;
        c.memory.clear();
        return {};
    case cmdDeleteUnusedTokens:
        if (!guardMatches(row.data, kClearMemoryGuard))
            return kBadData;
        c.memory.removeUnused();
        return {};
    case cmdFire:
        if (!guardMatches(row.data, kFireGuard))
            return kBadData;
        for (auto& r : c.readers) {
            r.base = 2;
            writeReader(c, r);
        }
        writeEvent(c.id, 0, {}, 35);
        return {};
    case cmdReadTokens:
        return readTokens(row, c);
    case cmdAddrMode:
    case cmdSetAddr:
        return setAddress(row, c);
    case cmdAddrModeExit:
        return {};
    case cmdOpenLock:
        // Takes no data or one byte; the byte has no effect, as the opening time comes from the
        // reader.
        if (!bytes || bytes->size() > 1)
            return kBadData;
        return channelCommand(row, c, channel, cmdOpenLock, 0);
    case cmdBlockLock:
        if (!bytes || !bytes->empty())
            return kBadData;
        return channelCommand(row, c, channel, cmdBlockLock, 0);
    case cmdFreePass:
        if (!oneByte())
            return kBadData;
        return channelCommand(row, c, channel, cmdFreePass, bytes->front());
    case cmdArm:
        if (!oneByte())
            return kBadData;
        return channelCommand(row, c, channel, cmdArm, bytes->front());
    case cmdOpenLockEx:
        // The channel is in the first byte, counted from 1: 01 means channel 0, and 00 is refused
        // because it would give -1.
        if (!bytes || bytes->size() != 2 || bytes->front() < 1)
            return kBadData;
        return channelCommand(row, c, bytes->front() - 1, cmdOpenLock, 0);
    case cmdSetMode:
        if (!bytes || bytes->size() != 2 || bytes->front() < 1 || !DoorModeFromByte(bytes->back()))
            return kBadData;
        return channelCommand(row, c, bytes->front() - 1, cmdSetMode, bytes->back());
    case cmdArmZone:
    case cmdDisarmZone:
    case cmdResetZone:
        // Two bytes address a reader's zone by its channel, again counted from 1; other data goes
        // on to loopCommand(), which expects one byte here.
        if (bytes && bytes->size() == 2 && bytes->front() >= 1)
            return channelCommand(row, c, bytes->front() - 1, code, 0);
        return loopCommand(row, c);
    case cmdArmSecurity:
    case cmdDisarmSecurity:
    case cmdZoneMask:
        return loopCommand(row, c);
    case cmdReadLoop:
        return bytes && bytes->size() <= 1 ? Outcome{} : kBadData;
    case cmdWriteParam:
        // A time-zone slot of a universal controller is kept: its passes
        // are judged by it.
        if (auto slot = parseTimeZoneSlot(row.data)) {
            c.zones.slot[slot->first - 1] = slot->second;
            return {};
        }
        return isHexText(row.data) ? Outcome{} : kBadData;
    case cmdTablo: {
        // The board takes the mode byte and at least one glyph: without a
        // glyph there is nothing to light, and it says so.
        const QString glyphs = QString(row.data).remove(' ');
        // In hex digits: 2 for the mode byte plus 4 for a glyph, so 6, 10 and 14 digits pass,
        // while 2 (no glyph) and 8 (a glyph and a half) fail.
        return glyphs.size() > 2 && glyphs.size() % 4 == 2 && isHexText(glyphs) ? Outcome{} : kBadData;
    }
    default:
        // Parameters, indication, display texts: the layout is the
        // database's; the device takes any well-formed bytes.
        return isHexText(row.data) ? Outcome{} : kBadData;
    }
}

// Changes one channel's state and writes it, followed by a journal event if the action has one.
// Plain commands and those with the channel in their data both end here; an action the switch does
// not know answers "02" with nothing changed.
Outcome DevPoll::channelCommand(const CommandRow&, SimController& c, int channel, int action, int arg)
{
    SimReader* r = c.reader(channel);
    if (!r)
        return kBadData;
    int event = 0;
    switch (action) {
    case cmdOpenLock:
        openLock(c, *r);
        event = 36;
        break;
    case cmdBlockLock:
        // Blocking ends a single opening as well; the release timer then finds lockOpen false and
        // writes nothing.
        r->base = 1;
        r->lockOpen = false;
        event = 39;
        break;
    case cmdFreePass:
        r->base = arg ? 2 : 0;
        r->lockOpen = false;
        event = arg ? 37 : 38;
        break;
    case cmdSetMode:
        // The channel's base state: 2 free passage, 1 blocked, 0 control.
        switch (DoorModeFromByte(arg).value_or(TDoorMode::Control)) {
        case TDoorMode::FreePassage:
            r->base = 2;
            break;
        case TDoorMode::Blocking:
            r->base = 1;
            break;
        case TDoorMode::Control:
            r->base = 0;
            break;
        }
        r->lockOpen = false;
        break;
    case cmdArm:
    case cmdArmZone:
    case cmdDisarmZone:
        r->armed = action == cmdArmZone || (action == cmdArm && arg != 0);
        r->alarm = false;
        if (c.kind == 0) {
            // The universal controller's zones are its loops 3 and 4.
            if (SimLoop* l = c.loop(channel + 3)) {
                // Channel 0 maps to loop 3 and channel 1 to loop 4, so the loop's row follows the
                // reader's.
                l->mode = r->armed ? 1 : 0;
                writeLoops(c, {l});
            }
        }
        break;
    case cmdResetZone:
        r->alarm = false;
        break;
    default:
        return {'F', "02"};
    }
    writeReader(c, *r);
    if (event)
        writeEvent(c.id, channel, {}, event);
    return {};
}

// Opens the lock in memory and plans its release; the caller writes the row. The timer keeps
// numbers instead of references, because a reload may replace the controller before it fires.
void DevPoll::openLock(SimController& c, SimReader& r)
{
    r.lockOpen = true;
    const int ctrl = c.id;
    const int channel = r.channel;
    QTimer::singleShot(r.openingTime * 1000, this, [this, ctrl, channel] { releaseLock(ctrl, channel); });
}

// Closes a lock when its time is up. The reader is looked up afresh, and one that has gone or was
// closed by another command needs no write.
void DevPoll::releaseLock(int ctrlId, int channel)
{
    if (!online_ || inQueue_)
        return;
    const TxResult done = inTransaction("lock", [&] {
        SimController* c = controller(ctrlId);
        SimReader* r = c ? c->reader(channel) : nullptr;
        if (r && r->lockOpen) {
            // The flag has to go down first, as writeReader() derives the state from it. On an
            // error it goes up again, so that the retry finds the lock still open.
            r->lockOpen = false;
            try {
                writeReader(*c, *r);
            } catch (const dbkit::DbError&) {
                r->lockOpen = true; // not closed as far as anyone can see
                throw;
            }
        }
    });
    // Other errors are not retried here: inTransaction() has logged them or started a reconnect,
    // and the reload after a reconnect clears lockOpen.
    if (done == TxResult::Conflict)
        QTimer::singleShot(kFirstConflictRetryMs * 2, this, [this, ctrlId, channel] { releaseLock(ctrlId, channel); });
}

// Arms, disarms or resets loops. The command code decides how the targets are named: by a mask, a
// loop number or a zone number. Loops not in use are then dropped, and an empty result is answered
// "03" before anything changes. The remaining loops are written together, then journaled one by
// one.
Outcome DevPoll::loopCommand(const CommandRow& row, SimController& c)
{
    const auto bytes = parseHexBytes(row.data);
    if (!bytes)
        return kBadData;
    std::vector<SimLoop*> loops;
    int action = 0; // 1 arm, 2 disarm, 3 reset
    if (row.code == cmdZoneMask) {
        if (bytes->size() != 2 || bytes->front() < 1 || bytes->front() > 3)
            return kBadData;
        action = bytes->front();
        // Bit 0 stands for loop 1: a second byte of 05 selects loops 1 and 3. Loops the controller
        // does not have are passed over.
        for (int k = 1; k <= 8; ++k)
            if (bytes->back() & (1 << (k - 1)))
                if (SimLoop* l = c.loop(k))
                    loops.push_back(l);
    } else if (row.code == cmdArmSecurity || row.code == cmdDisarmSecurity) {
        if (bytes->size() != 1)
            return kBadData;
        action = row.code == cmdArmSecurity ? 1 : 2;
        const int n = bytes->front();
        // Disarming takes byte 0 or reader 255 as the whole controller. For arming, byte 0 means
        // the loop named by the reader field.
        if (row.code == cmdDisarmSecurity && (n == 0 || row.rcn == 255)) {
            for (auto& l : c.loops)
                loops.push_back(&l);
        } else if (SimLoop* l = c.loop(n ? n : row.rcn)) {
            loops.push_back(l);
        }
    } else {
        // Zone commands of the security monitor: the zone number's loops.
        if (bytes->size() != 1)
            return kBadData;
        action = row.code == cmdArmZone ? 1 : row.code == cmdDisarmZone ? 2 : 3;
        for (auto& l : c.loops)
            if (l.zone == bytes->front())
                loops.push_back(&l);
        // A controller without loops in that zone gets the command on the loop of that number
        // instead.
        if (loops.empty())
            if (SimLoop* l = c.loop(bytes->front()))
                loops.push_back(l);
    }
    std::erase_if(loops, [](const SimLoop* l) { return l->mode == 200; });
    if (loops.empty())
        return kBadData;
    for (SimLoop* l : loops) {
        // A loop with fstate 1 arms into mode 1, any other into mode 2. A reset turns mode 3 back
        // into 1, leaves other modes alone, and returns both states to 1, so a later arming gives
        // mode 1.
        if (action == 1)
            l->mode = l->fstate == 1 ? 1 : 2;
        else if (action == 2)
            l->mode = 0;
        else if (l->mode == 3)
            l->mode = 1;
        if (action == 3) {
            l->fstate = 1;
            l->state = 1;
        }
    }
    writeLoops(c, loops);
    const int event = action == 1 ? 27 : action == 2 ? 28 : 41;
    for (SimLoop* l : loops)
        writeLoopEvent(c.id, l->devId, event);
    return {};
}

// Answers a read-out by copying the controller's memory into real_access_rights, one row per token
// and reader. Records without a token id are looked up by code number, and those still unknown are
// left out. Repeating the command overwrites the same rows.
Outcome DevPoll::readTokens(const CommandRow& row, SimController& c)
{
    bool ok = false;
    // The data must be the controller's own id in decimal. The left side of the condition runs
    // first, so ok is already set when it is tested.
    if (row.data.trimmed().toInt(&ok) != c.id || !ok)
        return kBadData;
    auto& lookup = query("select first 1 token_id from tokens where token_code_number = :code and token_id > 0");
    auto& put = query("update or insert into real_access_rights (reader_id, token_id, access_flag, "
                      "schedule_flag, time_update, ctrl_id) "
                      "values (:reader, :token, :access, :sched, current_timestamp, :ctrl) "
                      "matching (reader_id, token_id)");
    for (const TokenRecord& rec : c.memory.records()) {
        int token = rec.tokenId;
        if (token <= 0) {
            run(lookup, {{"code", rec.codeNumber}});
            token = lookup.eof() ? 0 : lookup.value(0).toInt();
        }
        if (token <= 0)
            continue;
        for (const auto& r : c.readers) {
            if (r.channel < 0 || r.channel > 1)
                continue;
            const ChannelRights& ch = rec.channel[r.channel];
            run(put, {{"reader", r.readerId},
                      {"token", token},
                      {"access", ch.access},
                      {"sched", ch.schedule},
                      {"ctrl", c.id}});
        }
    }
    return {};
}

// Writes one token's current rights into the memory of the served controllers that have a reader
// in its access rights; the database builds a record for each of them. controller(id) cannot be
// null in the second loop, as nothing reloads the configuration in between.
Outcome DevPoll::writeBatch(const CommandRow& row)
{
    std::vector<int> targets;
    // "+ 0": the token's rows first, each reader by its key, rather than
    // every reader probed for the token
    auto& q = run(query("select distinct r.ctrl_id from access_rights ar "
                        "join readers r on r.reader_id = ar.reader_id + 0 where ar.token_id = :token"),
                  {{"token", row.rcn}});
    for (; !q.eof(); q.next())
        if (SimController* c = controller(q.value(0).toInt()); c && c->served())
            targets.push_back(c->id);
    auto& data = query("select command_data from pr_token_rights_data(:token, :ctrl, current_timestamp)");
    for (int id : targets) {
        try {
            run(data, {{"token", row.rcn}, {"ctrl", id}});
        } catch (const dbkit::DbError& e) {
            if (e.isLostConnection() || !db_->isConnected())
                throw;
            return kBadData; // no such token
        }
        auto rec = data.eof() ? std::nullopt : parseRightsRecord(data.value(0).toString());
        if (!rec)
            return kBadData;
        rec->tokenId = row.rcn;
        controller(id)->memory.write(*rec);
    }
    return {};
}

// Removes a code from the memory of each controller of this host, served or not. The data must be
// 16 hex digits once spaces are taken out. No table is changed here.
Outcome DevPoll::deleteEverywhere(const CommandRow& row)
{
    QString code = row.data;
    code.remove(' ');
    if (code.size() != 16 || !isHexText(code))
        return kBadData;
    for (auto& [id, c] : ctrls_)
        c.memory.remove(code);
    return {};
}

// Changes the address that a line search reports for the controller. An address already taken on
// the same line gives flag 'E' with answer "0" and no change. The new address stays in memory: a
// reload takes addr from the controllers table again.
Outcome DevPoll::setAddress(const CommandRow& row, SimController& c)
{
    const auto bytes = parseHexBytes(row.data);
    if (!bytes || bytes->size() != 1)
        return kBadData;
    const int addr = bytes->front();
    const QVariant taken = dbkit::selectValue(*db_, *tr_,
                                              "select count(*) from controllers where client_id = :line "
                                              "and addr = :addr and ctrl_id <> :ctrl and ctrl_id > 0 "
                                              "and state_id in (0, 1)",
                                              [&] {
                                                  dbkit::Params p;
                                                  p.set("line", c.lineId);
                                                  p.set("addr", addr);
                                                  p.set("ctrl", c.id);
                                                  return p;
                                              }());
    if (taken.toInt() > 0)
        return {'E', "0"};
    c.addr = addr;
    return {};
}

// Simulates a search of one line, whose id comes in row.ctrl. Earlier results of the line are
// replaced by its configured controllers of kind 2 and below plus two invented newcomers. The
// delete and the inserts share a transaction, so others do not see a half-filled list.
Outcome DevPoll::scanLine(const CommandRow& row)
{
    SimLine* l = line(row.ctrl);
    if (!l) {
        loadConfig();
        l = line(row.ctrl);
    }
    if (!l)
        return kNoAnswer;
    if (!l->served)
        return {'F', kLineOff};
    run(query("delete from find_ctrl where client_id = :line"), {{"line", l->id}});
    auto& put = query("insert into find_ctrl (com_port, client_id, ser_num, code_number, addr, "
                      "soft_version, hard_version, date_record) "
                      "values (:port, :line, :ser, :addr, :addr, :soft, :hard, current_timestamp)");
    std::set<int> serials;
    for (const auto& [id, c] : ctrls_) {
        if (c.lineId != l->id || c.kind > 2)
            continue;
        serials.insert(c.serNum);
        // The hardware text starts with the kind plus one in two digits: kind 0 gives "01", kind 2
        // gives "03". A stored text that does not fit is replaced, for example by "03.00".
        const QString model = QString("%1").arg(c.kind + 1, 2, 10, QChar('0'));
        const QString hard = c.hardVersion.startsWith(model) ? c.hardVersion : model + ".00";
        run(put, {{"port", l->comNumber},
                  {"line", l->id},
                  {"ser", c.serNum},
                  {"addr", c.addr},
                  {"soft", c.softVersion.isEmpty() ? QString("1.00") : c.softVersion},
                  {"hard", hard}});
    }
    // Two devices on every line that are not configured yet, with serial
    // numbers of their own line, so that a search always finds something new
    // until they are transferred.
    for (int i = 1; i <= 2; ++i) {
        const int ser = 0x5000 + (l->id % 256) * 16 + i;
        if (serials.count(ser))
            continue;
        run(put, {{"port", l->comNumber},
                  {"line", l->id},
                  {"ser", ser},
                  {"addr", 240 + i},
                  {"soft", QString("1.20")},
                  {"hard", i == 1 ? QString("01.20") : QString("03.20")}});
    }
    return {};
}

// --- journals ---------------------------------------------------------------

void DevPoll::writeEvent(int ctrl, int channel, const QString& token, int code)
{
    run(query("execute procedure pr_write_event(:at, :token, :code, :ctrl, :ch)"),
        {{"at", QDateTime::currentDateTime()}, {"token", token}, {"code", code}, {"ctrl", ctrl}, {"ch", channel}});
}

// Writes one loop event into two journals. The ids come from separate generators, but the time is
// taken once so that the two rows agree.
void DevPoll::writeLoopEvent(int ctrl, int devId, int code)
{
    const QDateTime at = QDateTime::currentDateTime();
    run(query("insert into event_log_ohr (log_id, user_id, token_id, reader_id, ctrl_id, dev_id, "
              "event_date, event_code) values (gen_id(event_ohr_id_gen, 1), 0, 0, 0, :ctrl, :dev, :at, :code)"),
        {{"ctrl", ctrl}, {"dev", devId}, {"at", at}, {"code", code}});
    run(query("insert into event_log (log_id, user_id, token_id, reader_id, ctrl_id, dev_id, "
              "event_date, event_code) values (gen_id(event_id_gen, 1), 0, 0, 0, :ctrl, :dev, :at, :code)"),
        {{"ctrl", ctrl}, {"dev", devId}, {"at", at}, {"code", code}});
}

// The text is cut to 255 characters. A line or controller of 0 stands for one that is not known,
// as when a command names no controller of this host.
void DevPoll::writeError(int lineId, int ctrl, int code, int type, const QString& text)
{
    run(query("insert into error_log (error_id, error, error_data, error_type, session_id, client_id, "
              "ctrl_id, command_num, date_record) values (gen_id(error_id_gen, 1), :error, '', :type, 0, "
              ":line, :ctrl, :code, current_timestamp)"),
        {{"error", text.left(255)}, {"type", type}, {"line", lineId}, {"ctrl", ctrl}, {"code", code}});
}

// --- programmable reactions -------------------------------------------------

namespace {

// A reaction's action as the queue carries it. The reactions keep their own
// encoding (free passage "00" on, "01" off; arming "00", disarming "01";
// kind 2 loop masks with loop 1 in the highest bit); the controllers take
// the queue's. False for an action that has no command here.
bool ReactionToQueue(int code, int rcn, const QString& body, int* queueCode, int* queueRcn, QString* data)
{
    const QString b = body.trimmed();
    *queueCode = code;
    *queueRcn = rcn;
    data->clear();
    switch (code) {
    case cmdOpenLock:
    case cmdBlockLock:
        return true;
    case cmdFreePass:
    case cmdArm:
        if (b != "00" && b != "01")
            return false;
        *data = b == "00" ? "01" : "00";
        return true;
    case 218:
    case cmdZoneMask: {
        int mask = 0;
        // The bit order is turned round: loop 1 is 0x80 here and bit 0 in the queue. Code 218 with
        // rcn 0xA0, loops 1 and 3, gives mask 5 and the data "03 05", which loopCommand() reads as
        // a reset of those two loops.
        for (int loop = 1; loop <= 8; ++loop)
            if (rcn & (0x80 >> (loop - 1)))
                mask |= 1 << (loop - 1);
        if (mask == 0)
            return false;
        int action = 3; // reset
        if (code == cmdZoneMask) {
            if (b != "00" && b != "01")
                return false;
            action = b == "01" ? 1 : 2;
        }
        *queueCode = cmdZoneMask;
        *queueRcn = 0;
        *data = QString("%1 %2").arg(action, 2, 16, QChar('0')).arg(mask, 2, 16, QChar('0')).toUpper();
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// The reactions whose trigger is this event (a reaction without a token
// answers to any token) queue their actions in number order, in the
// transaction that writes the event: the queue then runs them like any other
// command. Only while the installation's switch "user_act" is on.
void DevPoll::runReactions(int ctrl, int channel, const QString& token, int code)
{
    // Read on each call, so a change of the switch takes effect at the next event. A missing row
    // counts as off.
    auto& on = run(query("select avalue from main_params where param = 'user_act'"), {});
    if (on.eof() || on.value(0).toInt() != 1)
        return;
    // Token ids looked up below are above 0, so -1 stands for no token or an unknown one, and just
    // the reactions that name no token (0) are meant to match.
    int tokenId = -1;
    if (!token.isEmpty()) {
        auto& t = run(query("select first 1 token_id from tokens where token_code_number = :code and token_id > 0"),
                      {{"code", token}});
        if (!t.eof())
            tokenId = t.value(0).toInt();
    }
    struct Act {
        int reaction, num, code, ctrl, rcn;
        QString body;
    };
    std::vector<Act> acts;
    auto& q = run(query("select a.action_id, d.action_num, d.dest_command_id, d.dest_ctrl_id, d.dest_rcn, "
                        "d.dest_body from user_actions a join user_actions_dest d on d.action_id = a.action_id "
                        "where a.turned_on = 'Y' and a.sender_ctrl_id = :ctrl and a.sender_rcn = :ch "
                        "and a.sender_event_id = :code and (a.sender_token_id = 0 or a.sender_token_id = :token) "
                        "order by a.action_id, d.action_num"),
                  {{"ctrl", ctrl}, {"ch", channel}, {"code", code}, {"token", tokenId}});
    for (; !q.eof(); q.next())
        acts.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                        q.value(4).toInt(), q.value(5).toString()});
    q.close();
    if (acts.empty())
        return;
    auto& add = query("select command_id from pr_add_control_command(:ctrl, :rcn, :code, :data, 0, 0)");
    for (const Act& a : acts) {
        int queueCode = 0, queueRcn = 0;
        QString data;
        // An action that cannot be translated is logged and skipped; the ones after it are still
        // queued.
        if (!ReactionToQueue(a.code, a.rcn, a.body, &queueCode, &queueRcn, &data)) {
            log(QString("reaction %1 action %2: command %3 \"%4\" is not carried out")
                    .arg(a.reaction)
                    .arg(a.num)
                    .arg(a.code)
                    .arg(a.body));
            continue;
        }
        run(add, {{"ctrl", a.ctrl}, {"rcn", queueRcn}, {"code", queueCode}, {"data", data}});
        add.close();
        log(QString("reaction %1 action %2 queued").arg(a.reaction).arg(a.num));
    }
    // The queue runs after this transaction has ended, as wake() goes through the event loop.
    wake();
}

// --- scenario ---------------------------------------------------------------

void DevPoll::scheduleScenario()
{
    // Replays the steps that are due, one transaction each, and sets the timer for the next.
    // nextStep_ moves on after a success or an error that is not retried; a lock or a lost
    // connection leaves it, so the step comes again.
    while (online_ && nextStep_ < opt_.scenario.size()) {
        const ScenarioStep& s = opt_.scenario[nextStep_];
        const qint64 due = s.offsetMs - scenarioClock_.elapsed();
        if (due > 0) {
            // Long waits are cut to 2^30 ms, about 12 days, to fit the timer's int; when it fires,
            // the remaining time is worked out again.
            scenarioTimer_.start(int(std::min<qint64>(due, 1 << 30)));
            return;
        }
        // The queue's transaction is open, and a step's commit would close it half done; the step
        // is tried again a millisecond later.
        if (inQueue_) {
            scenarioTimer_.start(1);
            return;
        }
        bool failed = false;
        const TxResult result = inTransaction(QString("scenario line %1").arg(s.line), [&] {
            // Database errors go on to inTransaction() for the rollback. A step that names an
            // unknown controller, channel or loop is logged here and not repeated.
            try {
                runStep(s);
            } catch (const dbkit::DbError&) {
                throw;
            } catch (const std::runtime_error& e) {
                log(QString("scenario line %1: %2").arg(s.line).arg(e.what()));
                failed = true;
            }
        });
        if (result != TxResult::Done && !online_)
            return; // replayed once the database is back
        if (result == TxResult::Conflict) {
            scenarioTimer_.start(conflictDelay(scenarioBackoffMs_, QString("scenario line %1").arg(s.line)));
            return;
        }
        scenarioBackoffMs_ = 0;
        if (result == TxResult::Done && !failed)
            log(QString("scenario line %1 replayed").arg(s.line));
        ++nextStep_;
    }
}

// Turns one scenario step into database writes and changes of the simulated devices. An Event step
// needs no controller in the simulation; the others do, and a missing one raises
// std::runtime_error for scheduleScenario() to log. Reactions to a journaled event are queued in
// the same transaction.
void DevPoll::runStep(const ScenarioStep& s)
{
    if (s.kind == ScenarioStep::Event) {
        writeEvent(s.ctrl, s.point, s.token, s.eventCode);
        runReactions(s.ctrl, s.point, s.token, s.eventCode);
        return;
    }
    SimController* c = controller(s.ctrl);
    if (!c)
        throw std::runtime_error(
            QString("controller %1 is not on a line of host \"%2\"").arg(s.ctrl).arg(opt_.host).toStdString());
    switch (s.kind) {
    case ScenarioStep::Pass: {
        // A universal controller lets a token pass only within the time
        // zones its time byte names.
        const int event = judgePass(c->memory.find(s.token), s.point, c->kind == 0 ? &c->zones : nullptr,
                                    QDateTime::currentDateTime());
        writeEvent(c->id, s.point, s.token, event);
        runReactions(c->id, s.point, s.token, event);
        break;
    }
    case ScenarioStep::Door: {
        SimReader* r = c->reader(s.point);
        if (!r)
            throw std::runtime_error(QString("controller %1 has no channel %2").arg(s.ctrl).arg(s.point).toStdString());
        r->doorOpen = s.doorOpen;
        writeReader(*c, *r);
        break;
    }
    case ScenarioStep::Loop: {
        SimLoop* l = c->loop(s.point);
        if (!l)
            throw std::runtime_error(QString("controller %1 has no loop %2").arg(s.ctrl).arg(s.point).toStdString());
        // Mode 1 gives state 1 and fstate 1, mode 2 gives 2 and 2, and mode 3 gives 1 and 2.
        l->mode = s.loopMode;
        l->state = s.loopMode == 2 ? 2 : 1;
        l->fstate = s.loopMode >= 2 ? 2 : 1;
        writeLoops(*c, {l});
        if (s.eventCode) {
            writeLoopEvent(c->id, l->devId, s.eventCode);
            // For a loop event the loop's number takes the place of the channel in the reaction's
            // trigger.
            runReactions(c->id, l->number, {}, s.eventCode);
        }
        break;
    }
    case ScenarioStep::Error:
        writeError(c->lineId, c->id, 0, s.errorType, s.errorText);
        break;
    case ScenarioStep::Event:
        break;
    }
}

} // namespace devpoll
