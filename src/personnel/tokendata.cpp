/*
 * Writes token rows and the controller commands that follow from them, for windows that supply the
 * transaction. The changes go out without a commit here, so rights, token mark and queued commands
 * stand or fall together when the caller ends the transaction.
 */
#include "tokendata.h"

#include "savekit.h"

#include "Query.h"
#include "Transaction.h"
#include "commandqueue.h"
#include "fmDM.h"
#include "tokenrowsdata.h"

#include <stdexcept>
#include <vector>

// A last character without a partner is dropped: "01020" gives "01 02". An empty code gives an
// empty text.
QString CodePairs(const QString& code)
{
    QStringList pairs;
    for (int i = 0; i + 1 < code.size(); i += 2)
        pairs << code.mid(i, 2);
    return pairs.join(' ');
}

void RequeueToken(int tokenId)
{
    if (tokenId <= 0)
        return;
    // The rights first: the token's mark then queues them all at once.
    WriteSql("update access_rights set flag='Y' where token_id=:id", IdParams(tokenId));
    // The affected rows are checked for the token alone; a token without any rights row is a
    // normal case for the update above.
    ExpectRowsAffected(WriteSql("update tokens set flag='Y' where token_id=:id", IdParams(tokenId)));
    WriteSql("execute procedure put_token_commands (:id) ", IdParams(tokenId));
    NotifyCommandServer();
}

void ResetTokenApb(int ctrlId, const QString& codeMix)
{
    QString data;
    // Unlike the plain CodePairs text, each pair gets a blank here, the last one too: "0102"
    // becomes "01 02 ".
    for (const QString& pair : CodePairs(codeMix).split(' ', Qt::SkipEmptyParts))
        data += pair + ' ';
    AddControlCommand(cmdResetApb, ctrlId, 0, data);
    NotifyCommandServer();
}

int UpdateTokenCodeForms(const QString& table, const std::function<void(int, int)>& progress)
{
    // A table name cannot be bound as a parameter and is joined into the SQL text, so just these
    // two names are let through.
    if (table != "tokens" && table != "tokens_h")
        throw std::invalid_argument("UpdateTokenCodeForms: " + table.toStdString());
    struct Row {
        int id;
        QString code;
    };
    std::vector<Row> rows;
    // The rows are collected before the first update, because the updates change token_code_card,
    // which this select filters on. "distinct" folds equal id and code pairs into one step, and
    // the returned count is of these pairs.
    WalkQuery(DM->quTOuterRead,
              "select distinct token_id, token_code_number from " + table +
                  " where token_id>0 and token_code_card='0'",
              {},
              [&](const dbkit::Query& q) { rows.push_back({q.value(0).toInt(), q.value(1).toString()}); });
    int done = 0;
    for (const Row& r : rows) {
        // Every version of the token that holds this code (the history keeps
        // several rows per token).
        WriteSql("update " + table + " set token_code_v26=:v26, token_code_mix=:mix, token_code_card=:card "
                                     "where token_id=:id and token_code_number=:code",
                 [&] {
                     dbkit::Params p({{"id", r.id}});
                     BindTokenCodeForms(p, r.code);
                     return p;
                 }());
        ++done;
        if (progress)
            progress(done, int(rows.size()));
    }
    return done;
}
