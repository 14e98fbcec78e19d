#include "tokendata.h"

#include "savekit.h"

#include "Query.h"
#include "Transaction.h"
#include "commandqueue.h"
#include "fmDM.h"
#include "session.h"
#include "tokencodes.h"

#include <QRegularExpression>

#include <stdexcept>
#include <vector>

namespace {

bool isHexCode(const QString& code)
{
    static const QRegularExpression hex("^[0-9A-Fa-f]{16}$");
    return hex.match(code).hasMatch();
}

dbkit::Params idParam(int id)
{
    return dbkit::Params({{"id", id}});
}

qint64 write(const QString& sql, const dbkit::Params& params)
{
    return dbkit::execSql(DM->IBDB, DM->trWrite, sql, params);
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

} // namespace

QString CodePairs(const QString& code)
{
    QStringList pairs;
    for (int i = 0; i + 1 < code.size(); i += 2)
        pairs << code.mid(i, 2);
    return pairs.join(' ');
}

int WithdrawTokens(const QList<int>& tokenIds)
{
    int deleted = 0;
    for (const int id : tokenIds) {
        if (id <= 0)
            continue;
        const QString code = dbkit::selectValue(DM->IBDB, DM->trWrite,
                                                "select token_code_number from tokens where token_id=:id", idParam(id))
                                 .toString()
                                 .toUpper();
        // Deferred commands that would still carry the code to a controller.
        if (isHexCode(code))
            write("delete from control_plan where command_data like :pattern and flag='Y' ",
                  dbkit::Params({{"pattern", "%" + CodePairs(code) + "%"}}));
        write("update access_rights set access_flag=0, schedule_flag=0, exec_id=0, apb_flag='N', flag='Y' "
              "where token_id=:id",
              idParam(id));
        write("execute procedure del_token (:id, '2000-01-01 00:00:00', :oper_id)",
              dbkit::Params({{"id", id}, {"oper_id", CurOperId}}));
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
    return deleted;
}

void RequeueToken(int tokenId)
{
    if (tokenId <= 0)
        return;
    // The rights first: the token's mark then queues them all at once.
    write("update access_rights set flag='Y' where token_id=:id", idParam(tokenId));
    ExpectRowsAffected(write("update tokens set flag='Y' where token_id=:id", idParam(tokenId)));
    write("execute procedure put_token_commands (:id) ", idParam(tokenId));
    NotifyCommandServer();
}

void ResetTokenApb(int ctrlId, const QString& codeMix)
{
    QString data;
    for (const QString& pair : CodePairs(codeMix).split(' ', Qt::SkipEmptyParts))
        data += pair + ' ';
    AddControlCommand(cmdResetApb, ctrlId, 0, data);
    NotifyCommandServer();
}

int UpdateTokenCodeForms(const QString& table, const std::function<void(int, int)>& progress)
{
    if (table != "tokens" && table != "tokens_h")
        throw std::invalid_argument("UpdateTokenCodeForms: " + table.toStdString());
    struct Row {
        int id;
        QString code;
    };
    std::vector<Row> rows;
    WalkQuery(DM->quTOuterRead,
              "select distinct token_id, token_code_number from " + table +
                  " where token_id>0 and token_code_card='0'",
              {},
              [&](const dbkit::Query& q) { rows.push_back({q.value(0).toInt(), q.value(1).toString()}); });
    int done = 0;
    for (const Row& r : rows) {
        // Every version of the token that holds this code (the history keeps
        // several rows per token).
        write("update " + table + " set token_code_v26=:v26, token_code_mix=:mix, token_code_card=:card "
                                  "where token_id=:id and token_code_number=:code",
              dbkit::Params({{"v26", TokenV26Code(r.code)},
                           {"mix", Wiegand26Code(r.code)},
                           {"card", TokenCardCode(r.code)},
                           {"id", r.id},
                           {"code", r.code}}));
        ++done;
        if (progress)
            progress(done, int(rows.size()));
    }
    return done;
}
