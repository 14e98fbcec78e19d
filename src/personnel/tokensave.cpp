#include "tokensave.h"
#include "savekit.h"

#include "editrows.h"

#include "Query.h"
#include "Transaction.h"
#include "fmDM.h"
#include "tokenrowsdata.h"

namespace {

// The token's columns as the editors write them; the derived forms are
// computed once, from the code the editor parsed.
dbkit::Params tokenParams(const TTokenRow& row)
{
    const QVariant noDate(QMetaType(QMetaType::QDateTime));
    dbkit::Params p;
    p.set("token_id", row.tokenId);
    BindTokenCodeForms(p, row.code);
    p.set("notes", row.notes);
    p.set("beg_date", row.temporary ? QVariant(row.begin) : noDate);
    p.set("end_date", row.temporary ? QVariant(row.end) : noDate);
    p.set("one_time", row.temporary ? "T" : "N");
    p.set("stat", row.statusId);
    p.set("flag", row.flag);
    p.set("user_id", row.userId);
    p.set("profile_id", row.profileId);
    return p;
}

} // namespace

void SaveToken(const TTokenSave& s)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    dbkit::Transaction& tr = DM->trWrite;
    const dbkit::Params p = tokenParams(s.row);
    if (s.isNew) {
        // Written whole at once: an update after the insert would run the
        // tokens triggers on a token with neither owner nor rights (queued
        // and settled before its rights exist, "token_writed" posted for it).
        dbkit::execSql(DM->IBDB, tr,
                       "insert into tokens (token_id, token_code_number, token_code_v26, token_code_mix, "
                       "token_code_card, token_type_id, notes, beg_date, end_date, one_time, token_stat_id, flag, "
                       "user_id, legal, profile_id, date_record) values (:token_id, :code, :v26, :mix, :card, 0, "
                       ":notes, :beg_date, :end_date, :one_time, :stat, :flag, :user_id, 'Y', :profile_id, "
                       "current_timestamp)",
                       p);
    } else {
        // The owner is written back with the rest: a card given to somebody
        // else meanwhile would go back to the holder the editor showed.
        if (s.loaded)
            s.loaded->verify(DM->IBDB, tr);
        // The rights are written by reader: a right set elsewhere meanwhile
        // would be put back to what this grid shows, and delivered so.
        if (s.loadedRights)
            s.loadedRights->verify(DM->IBDB, tr);
        ExpectRowsAffected(dbkit::execSql(
            DM->IBDB, tr,
            "update tokens set notes=:notes, token_code_v26=:v26, token_code_mix=:mix, token_code_card=:card, "
            "token_type_id=0,  beg_date=:beg_date, end_date=:end_date, one_time=:one_time, token_stat_id=:stat, "
            "user_id=:user_id, legal='Y', date_record=current_timestamp , profile_id=:profile_id "
            "where token_id=:token_id",
            p));
    }
    DeliverTokenRights(s.rights, s.layout, s.row.tokenId, s.markAll);
    if (!s.isNew) {
        // The pending mark goes last. Set to 'Y' it has the flag trigger
        // queue the token: written before the rights, it queued the old ones
        // into every controller the token is on and marked all its rows.
        // A mark the delivery has set to 'Y' stays: commands wait for it.
        dbkit::execSql(DM->IBDB, tr,
                       "update tokens set flag=:flag where token_id=:token_id and flag is distinct from 'Y'", p);
    }
    guard.commit();
}

TTokenOwner TokenOwner(int tokenId)
{
    dbkit::Query& q = DM->quTRead;
    q.close();
    q.params().clear();
    q.setSql("select t.user_id, u.user_fam, u.user_name, u.user_sname from tokens t join users u on "
             "t.user_id=u.user_id where t.token_id=:id");
    q.setParam("id", tokenId);
    q.open();
    TTokenOwner o;
    if (!q.eof()) {
        o.userId = q.value(0).toInt();
        o.surname = q.value(1).toString();
        QStringList parts;
        for (int i = 1; i <= 3; ++i)
            if (const QString part = q.value(i).toString().trimmed(); !part.isEmpty())
                parts << part;
        o.fullName = parts.join(' ');
    }
    q.close();
    return o;
}

std::optional<TStoredToken> ReadStoredToken(int tokenId)
{
    dbkit::Query& q = DM->quTOuterRead;
    q.close();
    q.params().clear();
    q.setSql("select * from tokens where token_id=:token_id");
    q.setParam("token_id", tokenId);
    q.open();
    if (q.eof()) {
        q.close();
        return std::nullopt;
    }
    TStoredToken t;
    t.row = dbkit::RowSnapshot::taken("tokens", "token_id", tokenId, q, TokenEditorGuard);
    t.code = q.value("token_code_number").toString();
    t.notes = q.value("notes").toString();
    t.profileId = q.value("profile_id").toInt();
    t.temporary = q.value("one_time").toString() != "N";
    t.statusId = q.value("token_stat_id").toInt();
    t.userId = q.value("user_id").toInt();
    const QVariant begin = q.value("beg_date");
    const QVariant end = q.value("end_date");
    t.begin = begin.isNull() ? QDateTime() : begin.toDateTime();
    t.end = end.isNull() ? QDateTime() : end.toDateTime();
    q.close();
    return t;
}

bool TokenHasRights(int tokenId)
{
    return !dbkit::selectValue(DM->IBDB, DM->trRead,
                               "select first 1 reader_id from access_rights where token_id=:token_id",
                               dbkit::Params({{"token_id", tokenId}}))
                .isNull();
}

dbkit::DetailSnapshot ReadTokenRights(int tokenId)
{
    return TokenRightsRows.read(DM->IBDB, DM->trRead, tokenId, RightsRowsScope());
}

TCurrentShift CurrentShift(int userId)
{
    dbkit::Query& q = DM->quTRead;
    q.close();
    q.params().clear();
    q.setSql("select ue.exec_id, ue.begin_exec, wm.name from user_exec ue  join workmask wm on ue.exec_id=wm.exec_id "
             " where user_id=:user_id and begin_action=(select max(t1.begin_action) from user_exec t1 where "
             "t1.begin_action<=current_timestamp and ue.user_id=t1.user_id) ");
    q.setParam("user_id", userId);
    q.open();
    TCurrentShift s;
    if (!q.eof()) {
        s.execId = q.value(0).toInt();
        s.beginExec = q.value(1);
        s.name = q.value(2).toString();
    }
    q.close();
    return s;
}

QVariant DepartmentProfile(int userId)
{
    return dbkit::selectValue(
        DM->IBDB, DM->trRead,
        "select profile_id from departments where dep_id=(select dep_id from users where user_id=:user_id)",
        dbkit::Params({{"user_id", userId}}));
}
