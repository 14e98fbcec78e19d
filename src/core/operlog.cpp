/*
 * Inserts log rows through the data module's log query and transaction, stamping each with the
 * operator and session current at the call.
 */
#include "operlog.h"

#include "fmDM.h"
#include "session.h"

void AddOperLog(int msgType, const QString& msg, const QString& task)
{
    if (!DM || !DM->IBDB.isConnected())
        return;
    try {
        dbkit::TransactionGuard guard(DM->trLog);
        dbkit::Query& q = DM->quLog;
        q.setSql("insert into oper_log (log_id, oper_id, task, session_id, n_msg, msg_type, date_msg)  values "
                 "(gen_id(OPERLOG_ID_GEN, 1), :oper_id, :task, :session_id, :n_msg, :msg_type, current_timestamp) ");
        q.setParam("oper_id", CurOperId);
        q.setParam("task", task);
        q.setParam("session_id", CurSessionId);
        // A message of 1200 characters keeps its first 1000; a shorter one passes whole.
        q.setParam("n_msg", msg.left(OperLogMaxMessage));
        q.setParam("msg_type", msgType);
        q.exec();
        guard.commit();
    } catch (...) {
        // Logging must never turn into a second error for the caller.
    }
}

void InstallOperLog()
{
    // The writer gets the text first and the type second, the reverse of AddOperLog.
    SetOperLogWriter([](const QString& text, int type) { AddOperLog(type, text, WorkstationName); });
}
