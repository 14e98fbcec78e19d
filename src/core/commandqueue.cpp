/*
 * Queues hardware commands by calling stored procedures or writing control_commands directly. Each
 * routine wraps the shared DM->quTempF in a ScratchWrite, binds its values, adds the sender where
 * the statement asks for one, and executes. The work stays in the caller's transaction until the
 * caller commits.
 */
#include "commandqueue.h"

#include "controllerguards.h"

#include "fmDM.h"
#include "session.h"

const char* const cmdGuardData = kClearMemoryGuard;
const char* const cmdFireGuardData = kFireGuard;

namespace {

// Every routine runs on the shared write query, which nobody keeps open
// across calls: close it before and after.
struct ScratchWrite {
    dbkit::Query& q = DM->quTempF;
    explicit ScratchWrite(const QString& sql)
    {
        // Parameters are cleared too, so a value bound for the previous statement cannot carry
        // over.
        q.close();
        q.params().clear();
        q.setSql(sql);
    }
    // Runs on an exception as well, so a failed command does not leave the shared query open.
    ~ScratchWrite() { q.close(); }
};

// The statement must name both :session_id and :oper_id.
void bindSender(dbkit::Query& q)
{
    q.setParam("session_id", CurSessionId);
    q.setParam("oper_id", CurOperId);
}

int runReturningId(dbkit::Query& q)
{
    q.exec();
    // No row means the procedure returned no id. Throwing keeps the caller from going on to its
    // commit.
    if (q.eof())
        throw dbkit::DbError(QStringLiteral("Команда не поставлена в очередь"));
    return q.value(0).toInt();
}

} // namespace

int AddControlCommand(int code, int ctrlId, int readerNum, const QString& data)
{
    ScratchWrite w("select command_id from pr_add_control_command(:ctrl_id, :reader_num, :code, :data, :session_id, "
                   ":oper_id)");
    w.q.setParam("ctrl_id", ctrlId);
    w.q.setParam("reader_num", readerNum);
    w.q.setParam("code", code);
    w.q.setParam("data", data);
    bindSender(w.q);
    return runReturningId(w.q);
}

int AddControlPlan(int code, int ctrlId, int readerNum, const QString& data, const QString& execTime,
                   const QString& repeatFlag, double repeatMinutes)
{
    ScratchWrite w("select command_id from pr_add_control_plan(:ctrl_id, :reader_num, :exec_time, :code, :data, "
                   ":session_id, :oper_id, :repeat_flag, :repeat_minutes)");
    w.q.setParam("ctrl_id", ctrlId);
    w.q.setParam("reader_num", readerNum);
    w.q.setParam("exec_time", execTime);
    w.q.setParam("code", code);
    w.q.setParam("data", data);
    bindSender(w.q);
    w.q.setParam("repeat_flag", repeatFlag);
    w.q.setParam("repeat_minutes", repeatMinutes);
    return runReturningId(w.q);
}

void NotifyCommandServer()
{
    ScratchWrite w("execute procedure skd_command");
    w.q.exec();
}

void QueueReloadCommand(const QString& clientIp)
{
    // Code 101 and client_id 0 are constants here, so client_ip alone tells the rows apart: two
    // calls for one host leave one row, two hosts get two.
    ScratchWrite w("update or insert into control_commands (command_id, ctrl_id,reader_code_number, m_command, "
                   "command_code,  command_data, command_time, response_time, response_time_ms, response_data, "
                   "flag, session_id, oper_id, client_ip, client_id) values  (gen_id(command_id_gen, 1), 0, 0, "
                   "'N', 101, '', current_timestamp, null, null, null, 'Y', :session_id, :oper_id, :client_ip, "
                   "0)  matching (command_code, client_ip, client_id)");
    bindSender(w.q);
    w.q.setParam("client_ip", clientIp);
    w.q.exec();
}
