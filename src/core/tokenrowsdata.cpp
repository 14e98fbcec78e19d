#include "tokenrowsdata.h"

#include "commandqueue.h"
#include "fmDM.h"
#include "savekit.h"
#include "tokencodes.h"

namespace {

// One value from the shared read query (null when there is no row).
QVariant readValue(const QString& sql, const dbkit::Params& params)
{
    dbkit::Query& q = DM->quTRead;
    q.close();
    q.params() = params;
    q.setSql(sql);
    q.exec();
    const QVariant v = q.eof() ? QVariant() : q.value(0);
    q.close();
    return v;
}

// Runs one statement on the shared write query.
void writeSql(dbkit::Query& q, const QString& sql, int id)
{
    q.close();
    q.params().clear();
    q.setSql(sql);
    q.setParam("id", id);
    q.exec();
    q.close();
}

} // namespace

int TokenIdByCode(const QString& code)
{
    dbkit::Params p;
    p.set("code", code);
    return readValue("select token_id from tokens where token_code_number=:code", p).toInt();
}

void BindTokenCodeForms(dbkit::Params& params, const QString& code)
{
    params.set("mix", Wiegand26Code(code));
    params.set("card", TokenCardCode(code));
    params.set("v26", TokenV26Code(code));
    params.set("code", code);
}

void InsertToken(dbkit::Transaction& tr, int tokenId, const QString& code)
{
    dbkit::Params p;
    BindTokenCodeForms(p, code);
    p.set("token_id", tokenId);
    dbkit::execSql(DM->IBDB, tr,
                   "insert into tokens (token_id, token_code_number, token_code_v26, token_code_mix,  "
                   "token_code_card, date_record) values (:token_id, :code, :v26, :mix, :card, current_timestamp) ",
                   p);
}

int FindOrAddToken(const QString& code)
{
    if (const int id = TokenIdByCode(code))
        return id;
    // The forms are computed first: a code that is not hex fails before
    // anything is started.
    TokenCardCode(code);

    dbkit::Transaction tr(DM->IBDB, dbkit::Transaction::ReadCommittedWrite);
    const int id = int(DM->IBDB.genId("token_id_gen"));
    try {
        InsertToken(tr, id, code);
        tr.commit();
    } catch (const dbkit::DbError& e) {
        tr.rollback();
        // Another workstation added the same card in the meantime: that row
        // is the token.
        if (IsDuplicateKey(e))
            if (const int other = TokenIdByCode(code))
                return other;
        throw;
    }
    return id;
}

QString TokenCodeById(int tokenId)
{
    dbkit::Params p;
    p.set("id", tokenId);
    return readValue("select token_code_number from tokens where token_id=:id", p).toString();
}

bool UnblockToken(int tokenId)
{
    if (tokenId <= 0)
        return true;
    dbkit::TransactionGuard guard(DM->trWrite);
    // Only rights that grant something go to the controllers again.
    writeSql(DM->quTempF, "update access_rights set flag='Y' where token_id=:id and (access_flag>=1 or ohr_flag>=1)",
             tokenId);
    writeSql(DM->quTWrite,
             "update tokens set cause_block='' , flag='Y', blocked='N' , block_beg_date=null, block_end_date=null  "
             "where token_id=:id",
             tokenId);
    writeSql(DM->quTWrite, "execute procedure put_token_commands (:id)", tokenId);
    writeSql(DM->quTWrite, "delete from token_last where token_id=:id", tokenId);
    NotifyCommandServer();
    guard.commit();
    return true;
}
