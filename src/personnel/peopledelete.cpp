#include "peopledelete.h"

#include "tokens.h"

#include "commandqueue.h"
#include "fmDM.h"
#include "savekit.h"
#include "formhelpers.h"
#include "session.h"

#include "Query.h"
#include "Transaction.h"

void DeleteUser(int userId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = dbkit::Params({{"id", userId}});
    QList<int> tokens;
    WalkQuery(DM->quTempF, "select token_id from tokens where user_id=:id", p,
              [&](const dbkit::Query& q) { tokens << q.value("token_id").toInt(); });
    // Rights zeroed and removed from the controllers; each token stays as a
    // free token so that its history still resolves.
    WithdrawTokens(tokens);
    for (const char* sql : {"update tokens set user_id=0, profile_id=0 where user_id=:id",
                            "update opers set user_id=0 where user_id=:id",
                            // The journal keeps the token: it stays as a free token.
                            "update event_log set user_id=0 where user_id=:id",
                            "update event_log_ohr set user_id=0 where user_id=:id",
                            "update event_alarm set user_id=0 where user_id=:id",
                            "delete from user_exec where user_id=:id",
                            "delete from wt_absence where user_id=:id"})
        dbkit::execSql(DM->IBDB, DM->trWrite, QString::fromUtf8(sql), p);
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from users where user_id=:id", p));
    if (!tokens.isEmpty())
        NotifyCommandServer();
    guard.commit();
}

void DeleteVisitor(int userId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    QList<int> tokens;
    WalkQuery(DM->quTempF, "select token_id from tokens where user_id=:id and token_id>0",
              dbkit::Params({{"id", userId}}), [&](const dbkit::Query& q) { tokens << q.value("token_id").toInt(); });
    for (int token : tokens) {
        const dbkit::Params p = dbkit::Params({{"token_id", token}, {"oper_id", CurOperId}});
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "update access_rights set access_flag=0, schedule_flag=0, apb_flag='N', flag='Y' where "
                       "token_id=:token_id",
                       p);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "update tokens set user_id=0, beg_date=null, profile_id=0, end_date=null, give_date=null, "
                       "rem_date=null where token_id=:token_id",
                       p);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "execute procedure del_token (:token_id, '2000-01-01 00:00:00', :oper_id)", p);
    }
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from users where user_id=:id and visitor='Y'",
                                      dbkit::Params({{"id", userId}})));
    // The wake-up is posted with the commit; posted after it, it would open
    // the write transaction again and wait there for somebody else's save.
    if (!tokens.isEmpty())
        NotifyCommandServer();
    guard.commit();
}
