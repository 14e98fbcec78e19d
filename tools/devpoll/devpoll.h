#pragma once

// The hardware server's stand-in: serves the lines of one host from the
// database alone. It executes the command queue against simulated
// controllers, keeps their live state in the state tables and replays a
// scenario of events, so that the database posts its events exactly as it
// does for the real server.

#include "answer.h"
#include "protocol.h"
#include "scenario.h"

#include "dbkit.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <set>

namespace devpoll {

struct Options {
    QString database;
    QString host;
    QString user = "SYSDBA";
    QString password;
    int pollMs = 1000;
    std::vector<AnswerRule> rules;
    std::vector<ScenarioStep> scenario;
};

struct SimReader {
    int readerId = 0;
    int channel = 0;
    int openingTime = 3; // seconds the lock stays open
    int base = 0;        // 0 control, 1 blocked, 2 free passage
    bool armed = false;
    bool alarm = false;
    bool lockOpen = false;
    bool doorOpen = false;
    // state_r.state_id as the workstation shows it.
    int stateId() const;
};

struct SimLoop {
    int devId = 0;
    int number = 0;
    int zone = 0;
    int sectionId = 0;
    int shlType = 0;
    int mode = 0;
    int state = 1;
    int fstate = 1;
};

struct SimController {
    int id = 0;
    int lineId = 0;
    int kind = 0;
    int addr = 0;
    int serNum = 0;
    QString invisible;
    QString softVersion, hardVersion;
    std::vector<SimReader> readers;
    std::vector<SimLoop> loops;
    RightsMemory memory;
    TimeZones zones; // kind 0: the time-zone slots its tokens' time bytes name
    SimReader* reader(int channel);
    SimLoop* loop(int number);
    bool served() const { return invisible != "T"; }
};

struct SimLine {
    int id = 0;
    int comNumber = 0;
    bool served = true; // com_on
};

// One row of control_commands or control_plan.
struct CommandRow {
    qint64 id = 0;
    bool deferred = false;
    int ctrl = 0;
    int rcn = 0;
    QString macro;
    int code = 0;
    QString data;
    QString clientIp;
    QDateTime timeExec;
    bool repeat = false;
    double deltaMinutes = 0;
    bool delayed = false; // its injected delay is over
    QElapsedTimer started;
};

struct Outcome {
    QChar flag = 'X';
    QString answer = "0";
};

// Another transaction holds a row the statement writes (no-wait lock
// conflict, update conflict, deadlock): worth another try once it is done.
bool isLockConflict(const dbkit::DbError& e);
// The database will not take this program as it is told: not a database,
// a file it cannot open, a user name or password refused. Retrying cannot
// help until someone changes the file or the options.
bool isRefusal(const dbkit::DbError& e);

class DevPoll : public QObject {
    Q_OBJECT
public:
    explicit DevPoll(Options options, QObject* parent = nullptr);
    ~DevPoll() override;

    void start();
    // Reports the stop through the live state, then detaches.
    void stop();
    // What the program should exit with once stopped() was emitted: 0 after
    // stop(), 1 when the database refused it for good at the start.
    int exitCode() const { return exitCode_; }

signals:
    void stopped();

private:
    enum class TxResult { Done, Conflict, Failed };
    enum class RowResult { Done, Skipped, Retry };

    // connection
    void tryConnect();
    void connectionLost(const QString& why);
    void giveUp(const dbkit::DbError& e);
    bool handleError(const dbkit::DbError& e, const QString& context);
    // Runs work and commits. A lock conflict (another transaction holds a
    // row it writes) is rolled back and reported as Conflict, for the
    // caller to try again; other errors are logged and end in Failed.
    template <class F> TxResult inTransaction(const QString& context, F&& work);

    // configuration and live state
    void loadConfig();
    void seedMemory(SimController& c);
    void warmUp();
    void writeOnline();
    void writeReader(const SimController& c, const SimReader& r);
    void writeLoops(SimController& c, const std::vector<SimLoop*>& loops);
    void refreshSections(const std::set<int>& sections);
    SimController* controller(int id);
    SimLine* line(int id);

    // queue
    void wake();
    void processQueue();
    bool fetch();
    bool stillWaiting(const CommandRow& row);
    bool claim(CommandRow& row);
    RowResult runRow(CommandRow& row);
    // The next wait for a row locked elsewhere (doubling, capped), logged.
    int conflictDelay(int& backoffMs, const QString& what);
    void logExecuted(const CommandRow& row, const Outcome& outcome) const;
    void finish(CommandRow& row, const Outcome& outcome);
    Outcome execute(CommandRow& row);
    Outcome executeFor(CommandRow& row, SimController& c);
    Outcome readTokens(const CommandRow& row, SimController& c);
    Outcome writeBatch(const CommandRow& row);
    Outcome deleteEverywhere(const CommandRow& row);
    Outcome scanLine(const CommandRow& row);
    Outcome setAddress(const CommandRow& row, SimController& c);
    Outcome loopCommand(const CommandRow& row, SimController& c);
    Outcome channelCommand(const CommandRow& row, SimController& c, int channel, int action, int arg);
    void openLock(SimController& c, SimReader& r);
    void releaseLock(int ctrlId, int channel);

    // journals
    void writeEvent(int ctrl, int channel, const QString& token, int code);
    void writeLoopEvent(int ctrl, int devId, int code);
    void writeError(int lineId, int ctrl, int code, int type, const QString& text);

    // programmable reactions
    void runReactions(int ctrl, int channel, const QString& token, int code);

    // scenario
    void scheduleScenario();
    void runStep(const ScenarioStep& s);

    dbkit::Query& query(const QString& sql);
    void log(const QString& text) const;

    Options opt_;
    std::unique_ptr<dbkit::Database> db_;
    std::unique_ptr<dbkit::Transaction> tr_;
    std::unique_ptr<dbkit::EventAlerter> alerter_;
    std::map<QString, std::unique_ptr<dbkit::Query>> queries_;
    std::map<int, SimLine> lines_;
    std::map<int, SimController> ctrls_;
    std::map<int, int> timeouts_; // command code -> ms
    std::set<int> seeded_;

    bool online_ = false;
    bool reachedOnce_ = false; // attached at least once: a refusal is no longer final
    int exitCode_ = 0;
    bool stopping_ = false;
    bool wakeQueued_ = false;
    bool waiting_ = false; // an injected delay is running
    bool inQueue_ = false;
    std::deque<CommandRow> pending_;
    QTimer pollTimer_;
    QTimer lineTimer_;
    QTimer reconnectTimer_;
    int backoffMs_ = 0;
    int rowBackoffMs_ = 0;     // a command whose rows are locked by someone else
    int scenarioBackoffMs_ = 0;

    QTimer scenarioTimer_;
    QElapsedTimer scenarioClock_;
    size_t nextStep_ = 0;
};

} // namespace devpoll
