#include "peoplesave.h"

#include "savekit.h"
#include "tokendata.h"

#include "Query.h"
#include "Transaction.h"
#include "commandqueue.h"
#include "fmDM.h"
#include "session.h"
#include "tokencodes.h"


namespace {

qint64 write(const QString& sql, const dbkit::Params& params)
{
    return dbkit::execSql(DM->IBDB, DM->trWrite, sql, params);
}

dbkit::Params idParam(int id)
{
    return dbkit::Params({{"id", id}});
}

// Whether anything keeps the token's id: its events and alarms, a reaction
// that waits for it, a past issue to a person, rights it once held. Such a
// token stays as a free row so that journals and history still name it.
bool tokenReferenced(int id)
{
    return dbkit::selectValue(
               DM->IBDB, DM->trWrite,
               "select iif(exists (select 1 from event_log where token_id=:id) "
               "or exists (select 1 from event_log_ohr where token_id=:id) "
               "or exists (select 1 from event_alarm where token_id=:id) "
               "or exists (select 1 from user_actions where sender_token_id=:id) "
               "or exists (select 1 from tokens_h where token_id=:id and user_id<>0) "
               "or exists (select 1 from access_rights_h where token_id=:id and (access_flag<>0 or ohr_flag<>0)), "
               "1, 0) from rdb$database",
               idParam(id))
               .toInt() == 1;
}

// Deletes the people `where` names (a condition on users u, :id bound) and
// returns how many went. Their tokens are withdrawn first, one token per
// statement so that the rights and the queue are reached through their
// indexes however many people go; everything else that names a person is
// freed by the database as his row goes (users_delete), whoever deletes him.
qint64 deletePeople(const QString& where, int id)
{
    QList<int> tokens;
    WalkQuery(DM->quTempF,
              "select t.token_id from users u join tokens t on t.user_id=u.user_id where t.token_id>0 and " + where,
              idParam(id), [&](const dbkit::Query& q) { tokens << q.value("token_id").toInt(); });
    WithdrawTokens(tokens);
    return write("delete from users u where " + where, idParam(id));
}

} // namespace

int WithdrawTokens(const QList<int>& tokenIds)
{
    int deleted = 0;
    bool withdrawn = false;
    for (const int id : tokenIds) {
        if (id <= 0)
            continue;
        const QString code = dbkit::selectValue(DM->IBDB, DM->trWrite,
                                                "select token_code_number from tokens where token_id=:id", idParam(id))
                                 .toString()
                                 .toUpper();
        // Deferred commands that would still carry the code to a controller.
        if (IsHexTokenCode(code))
            write("delete from control_plan where command_data like :pattern and flag='Y' ",
                  dbkit::Params({{"pattern", "%" + CodePairs(code) + "%"}}));
        write("update access_rights set access_flag=0, schedule_flag=0, exec_id=0, apb_flag='N', flag='Y' "
              "where token_id=:id",
              idParam(id));
        write("execute procedure del_token (:id, '2000-01-01 00:00:00', :oper_id)",
              dbkit::Params({{"id", id}, {"oper_id", CurOperId}}));
        withdrawn = true;
        if (tokenReferenced(id)) {
            ExpectRowsAffected(write("update tokens set user_id=0, beg_date=null, profile_id=0, end_date=null, "
                                     "give_date=null, rem_date=null where token_id=:id",
                                     idParam(id)));
        } else {
            // Its rights are withdrawn already: the row goes without a second
            // removal from the controllers.
            write("delete from access_rights where token_id=:id", idParam(id));
            ExpectRowsAffected(write("delete from tokens where token_id=:id", idParam(id)));
            ++deleted;
        }
    }
    // The removals del_token queued wait for the caller's commit, and the
    // wake-up with them.
    if (withdrawn)
        NotifyCommandServer();
    return deleted;
}

void DeleteUser(int userId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    ExpectRowsAffected(deletePeople("u.user_id=:id", userId));
    guard.commit();
}

void DeleteVisitor(int userId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    ExpectRowsAffected(deletePeople("u.user_id=:id and u.visitor='Y'", userId));
    guard.commit();
}

void DeleteFirm(int firmId, bool withPeople)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = idParam(firmId);
    if (withPeople)
        deletePeople("u.firm_id=:id", firmId);
    else
        write("update users set firm_id=0, dep_id=0 where firm_id=:id", p);
    for (const char* sql : {"update readers set firm_id=0 where firm_id=:id", "delete from departments where firm_id=:id",
                            "delete from oper_dep where firm_id=:id"})
        write(QString::fromUtf8(sql), p);
    ExpectRowsAffected(write("delete from firms where firm_id=:id", p));
    guard.commit();
}

void DeleteDepartment(int depId, bool withPeople)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = idParam(depId);
    if (withPeople)
        deletePeople("u.dep_id=:id", depId);
    else
        write("update users set dep_id=0 where dep_id=:id", p);
    write("delete from oper_dep where dep_id=:id", p);
    ExpectRowsAffected(write("delete from departments where dep_id=:id", p));
    guard.commit();
}
