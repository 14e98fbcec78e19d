/*
 * Loads a visitor with his pass for editing and writes the edited result back in one transaction.
 * Reading goes through one shared query, so each reader closes it, copies the values out and
 * closes it again. Saving first verifies the snapshots taken at loading, then writes the person's
 * row, gives back the old token where it changes, and fills the new token with its profile's
 * rights. The person comes before the pass because the token's row needs the visitor's id, which a
 * new visitor gets only on insertion.
 */
#include "visitorsave.h"

#include "editrows.h"
#include "peoplesave.h"

#include "Error.h"
#include "Query.h"
#include "Transaction.h"
#include "commandqueue.h"
#include "fmDM.h"
#include "savekit.h"
#include "session.h"
#include "tokenrowsdata.h"

#include <stdexcept>
#include <vector>

TStoredVisitor ReadVisitor(int userId)
{
    // The query is shared with other readers, so whatever a previous use left open or bound is
    // cleared before the new SQL is set.
    dbkit::Query& q = DM->quTOuterRead;
    q.close();
    q.params().clear();
    q.setSql("select u.user_fam, u.user_name, u.user_sname,  u.notes, u.firm_id, u.dep_id, u.passport, u.visitor, "
             "u.tabnum, t.token_id, "
             "t.profile_id, t.token_code_number, t.blocked,  t.beg_date, t.end_date, t.give_date, t.flag, "
             "t.token_stat_id, t.one_time, t.one_time_zone   from users u left join tokens t on u.user_id=t.user_id "
             "where u.user_id=:user_id");
    q.setParam("user_id", userId);
    q.open();
    if (q.eof()) {
        q.close();
        throw dbkit::DbError("Посетитель не найден (id=" + QString::number(userId) + ")");
    }
    TStoredVisitor v;
    // Both snapshots come from this one joined row, so person and pass are seen at the same
    // moment. A column in either list has to be in the select above.
    v.row = dbkit::RowSnapshot::taken("users", "user_id", userId, q, VisitorEditorColumns);
    // The left join returns the visitor even without a token; then token_id is null, tokenId stays
    // 0 and the pass snapshot stays empty.
    if (!q.value("token_id").isNull()) {
        v.pass = dbkit::RowSnapshot::taken("tokens", "token_id", q.value("token_id"), q, VisitorPassColumns);
        // The select does not return t.user_id, but the join proves its value. Adding it to the
        // snapshot makes the holder part of what the save expects to find.
        v.pass.set("user_id", userId);
        v.tokenId = q.value("token_id").toInt();
    }
    v.fam = q.value("user_fam").toString();
    v.name = q.value("user_name").toString();
    v.sname = q.value("user_sname").toString();
    v.notes = q.value("notes").toString();
    v.passport = q.value("passport").toString();
    // A null firm or department reads as 0, the same value the save writes for none chosen.
    v.firmId = q.value("firm_id").toInt();
    v.depId = q.value("dep_id").toInt();
    v.code = q.value("token_code_number").toString();
    v.begin = q.value("beg_date").toDateTime();
    v.end = q.value("end_date").toDateTime();
    q.close();
    return v;
}

std::optional<TTokenPassView> ReadTokenPass(const QString& code)
{
    dbkit::Query& q = DM->quTOuterRead;
    q.close();
    q.params().clear();
    q.setSql("select * from tokens where token_code_number=:code");
    q.setParam("code", code);
    q.open();
    if (q.eof()) {
        q.close();
        return std::nullopt;
    }
    TTokenPassView t;
    // Null numbers become 0 here, while the two dates stay QVariant so that an unset period
    // remains distinguishable from a set one.
    t.profileId = q.value("profile_id").toInt();
    t.oneTime = q.value("one_time").toString() == "Y";
    t.zoneId = q.value("one_time_zone").toInt();
    t.begin = q.value("beg_date");
    t.end = q.value("end_date");
    q.close();
    return t;
}

namespace {

// Writes the person's columns only. `userId` is input when editing and output when creating: it
// refers to the save's own field, so later steps and the error text see the new id.
void writeVisitorRow(const TVisitorValues& v, bool isEdit, int& userId)
{
    dbkit::Params p = dbkit::Params({{"user_name", v.name},
                                    {"user_sname", v.sname},
                                    {"user_fam", v.fam},
                                    {"passport", v.passport},
                                    {"firm_id", v.firmId},
                                    {"dep_id", v.depId},
                                    {"notes", v.notes},
                                    {"oper_id", CurOperId}});
    // The update leaves `sign` alone, so a pass request is recorded only at creation. An id that
    // matches no row is no SQL error, hence the check of the affected count.
    if (isEdit) {
        p.set("user_id", userId);
        ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite,
                                          "update users set user_name=:user_name, user_sname=:user_sname, "
                                          "user_fam=:user_fam, passport=:passport, firm_id=:firm_id, dep_id=:dep_id, "
                                          "notes=:notes, visitor='Y', tabnum=0,  oper_id=:oper_id where "
                                          "user_id=:user_id",
                                          p));
        return;
    }
    // Taken before the insert because the pass is tied to this id later in the same transaction. A
    // generator is not rolled back, so a failed save leaves a gap in the numbers.
    userId = int(DM->IBDB.genId("user_id_gen", 1));
    p.set("user_id", userId);
    // A pass request (user status 4) is marked when the visitor is created.
    p.set("sign", v.passRequest ? 4 : 0);
    dbkit::execSql(DM->IBDB, DM->trWrite,
                   "insert into users (user_id, user_name, user_sname, user_fam, user_birthdate, passport,  phone, "
                   "address, firm_id, dep_id, pos_id, notes, visitor, sign, exec_id, tabnum, oper_id, photo_id,  "
                   "first_date, sex, email ) values (:user_id, :user_name, :user_sname, :user_fam, null, :passport, "
                   "'', '', :firm_id, :dep_id, 0, :notes, 'Y', :sign, 0, 0, :oper_id, 0, null, '', '')",
                   p);
}

TTokenWithdrawal releaseToken(int tokenId)
{
    // The token leaves the controllers and the visitor; its row stays when
    // journals and history still name it.
    const TTokenWithdrawal released = WithdrawTokens({tokenId});
    // The row may outlive the withdrawal, so its one-time mark and room are cleared for the next
    // holder. The affected count is not checked, as the row may also be gone.
    dbkit::execSql(DM->IBDB, DM->trWrite, "update tokens set one_time='N', one_time_zone=0 where token_id=:id",
                   dbkit::Params({{"id", tokenId}}));
    return released;
}

// Rebuilds the token for its new holder: old rights zeroed, the profile's rights laid over them,
// stale traces removed, then the token's row and its commands. It also serves a visitor who keeps
// his token; `newlyGiven` false then preserves the original give_date. The token's row must
// already exist.
void writePass(int tokenId, int userId, const TVisitorPass& pass, bool newlyGiven)
{
    dbkit::Database& db = DM->IBDB;
    dbkit::Transaction& tr = DM->trWrite;
    const dbkit::Params tok = dbkit::Params({{"token_id", tokenId}});
    // The pass carries exactly its profile's rights: whatever a previous
    // holder or profile left on other readers is zeroed and written to the
    // controllers with the rest.
    dbkit::execSql(db, tr,
                   "update access_rights set access_flag=0, schedule_flag=0, exec_id=0, apb_flag='N', ohr_flag=0, "
                   "modes=0, begin_exec=null, flag='Y', oper_id=:oper_id where token_id=:token_id",
                   dbkit::Params({{"token_id", tokenId}, {"oper_id", CurOperId}}));
    struct Row {
        QVariant reader_id, access_flag, schedule_flag, apb_flag, exec_id, begin_exec, ohr_flag, modes;
    };
    // The profile is gathered in full first, and the writing starts only after the walk. The
    // fields are taken by position, so the order in the select must match that of Row.
    std::vector<Row> rows;
    WalkQuery(DM->quTRead,
              "select reader_id, access_flag, schedule_flag, apb_flag, exec_id, begin_exec, ohr_flag, modes from "
              "access_profiles where profile_id=:profile_id",
              dbkit::Params({{"profile_id", pass.profileId}}), [&](const dbkit::Query& q) {
                  rows.push_back({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5), q.value(6),
                                  q.value(7)});
              });
    // Matching on reader and token updates a zeroed row or inserts a missing one. If the token had
    // readers 1 and 2 and the profile holds 2 and 3, reader 1 stays zeroed, 2 is updated, 3 is
    // inserted, and all three carry flag 'Y'.
    for (const Row& r : rows)
        dbkit::execSql(db, tr,
                       "update or insert into access_rights (reader_id, token_id, access_flag, schedule_flag, "
                       "apb_flag , exec_id, begin_exec, ohr_flag, modes, flag, oper_id) values (:reader_id, "
                       ":token_id, :access_flag, :schedule_flag, :apb_flag, :exec_id, :begin_exec, :ohr_flag, :modes, "
                       "'Y', :oper_id) matching (reader_id, token_id)",
                       dbkit::Params({{"reader_id", r.reader_id},
                                    {"token_id", tokenId},
                                    {"access_flag", r.access_flag},
                                    {"schedule_flag", r.schedule_flag},
                                    {"apb_flag", r.apb_flag},
                                    {"exec_id", r.exec_id},
                                    {"begin_exec", r.begin_exec},
                                    {"ohr_flag", r.ohr_flag},
                                    {"modes", r.modes},
                                    {"oper_id", CurOperId}}));
    // Rights on channels out of use never let the pass through.
    dbkit::execSql(db, tr, "execute procedure put_invis_rights(:token_id)", tok);
    dbkit::execSql(db, tr, "delete from real_access_rights where token_id=:token_id", tok);
    // The visitor counts as outside every room.
    dbkit::execSql(db, tr, "delete from token_last where token_id=:token_id", tok);
    // Stale deferred writes of the token; the new ones follow its period.
    dbkit::execSql(db, tr,
                   " delete from control_plan where reader_code_number=:token_id and command_code in (:c1, :c2, :c3) "
                   "and flag || ''='Y'",
                   dbkit::Params({{"token_id", tokenId},
                                {"c1", cmdWriteRights},
                                {"c2", cmdWriteRightsBatch},
                                {"c3", cmdDeleteTokenRights}}));
    // The token's row last: its pending mark queues the rights just written
    // with the new period.
    ExpectRowsAffected(dbkit::execSql(
        db, tr,
        QString("update tokens set notes='', token_type_id=0, token_stat_id=1, flag='Y', user_id=:user_id, "
                "profile_id=:profile_id, ") +
            (newlyGiven ? "give_date=current_timestamp " : "give_date=give_date ") +
            ", beg_date=:beg_date , end_date=:end_date , one_time=:one_time, one_time_zone=:zone where "
            "token_id=:token_id",
        dbkit::Params({{"user_id", userId},
                     {"profile_id", pass.profileId},
                     {"beg_date", pass.begin},
                     {"end_date", pass.end},
                     {"one_time", pass.oneTime ? "Y" : "T"},
                     {"zone", pass.zoneId},
                     {"token_id", tokenId}})));
    // Called in the same transaction after the token's row is updated, so whatever the procedure
    // reads there is the new holder and period.
    dbkit::execSql(db, tr, "execute procedure put_token_commands (:token_id)", tok);
}

} // namespace

void SaveVisitor(TVisitorSave& s)
{
    const QString prefix = "Неуд сохр посетителя:  ";
    // Captures the save by reference and is evaluated only on an error, so it uses the id as it
    // stands then. Without a callback the name is simply left out.
    const auto person = [&s] { return s.personText ? s.personText(s.userId) : QString(); };
    try {
        dbkit::TransactionGuard guard(DM->trWrite);
        // A new visitor has no earlier row to compare. All verification precedes the first write;
        // done later, it would meet this save's own changes.
        if (s.isEdit)
            s.loaded.verify(DM->IBDB, DM->trWrite);
        s.oldPass.verify(DM->IBDB, DM->trWrite);
        s.newPass.verify(DM->IBDB, DM->trWrite);
        writeVisitorRow(s.values, s.isEdit, s.userId);
        // With old token 15: an empty code releases 15; a code of token 20 releases 15 and writes
        // 20; the code of 15 itself releases nothing and rewrites 15. With no old token and no
        // code, passes are left untouched.
        if (s.code.isEmpty()) {
            if (s.oldTokenId != 0)
                s.released = releaseToken(s.oldTokenId);
        } else {
            if (s.oldTokenId != 0 && s.oldTokenId != s.newTokenId)
                s.released = releaseToken(s.oldTokenId);
            // A card not yet known gets its id and row here, because writePass updates an existing
            // token and checks that it did.
            if (s.newTokenId == 0) {
                s.newTokenId = int(DM->IBDB.genId("token_id_gen"));
                InsertToken(DM->trWrite, s.newTokenId, s.code);
            }
            writePass(s.newTokenId, s.userId, s.pass, s.newlyGiven);
        }
        // Saving only the person changes nothing for the controllers, so the server is told only
        // when a pass was given, rewritten or given back.
        if (!s.code.isEmpty() || s.oldTokenId != 0)
            NotifyCommandServer();
        guard.commit();
    } catch (const dbkit::RowChangedError&) {
        // Caught ahead of the broader handlers so that the caller receives this type unwrapped and
        // can tell a concurrent change from a failure.
        throw;
    } catch (const dbkit::DbError& e) {
        // Only the text is extended; the codes, the lost-connection flag and the statement are
        // carried over for callers that examine them.
        throw dbkit::DbError(prefix + person() + e.reason(), e.codes(), e.isLostConnection(), e.statement());
    } catch (const std::exception& e) {
        throw std::runtime_error((prefix + person() + QString::fromUtf8(e.what())).toStdString());
    }
}
