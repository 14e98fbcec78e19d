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

// Whether anything keeps the token's id: its events and alarms, a reaction
// that waits for it, a past issue to a person, rights it once held. Such a
// token stays as a free row so that journals and history still name it.
// `id` is the SQL expression of the token's id. The question before a
// withdrawal and the withdrawal itself both judge by this one condition.
QString keptByHistory(const QString& id)
{
    return QString("exists (select 1 from event_log where token_id=%1) "
                   "or exists (select 1 from event_log_ohr where token_id=%1) "
                   "or exists (select 1 from event_alarm where token_id=%1) "
                   "or exists (select 1 from user_actions where sender_token_id=%1) "
                   "or exists (select 1 from tokens_h where token_id=%1 and user_id<>0) "
                   "or exists (select 1 from access_rights_h where token_id=%1 and (access_flag<>0 or ohr_flag<>0))")
        .arg(id);
}

// Adds the tokens that `where` (a condition on tokens t and their holders
// u) finds to the split, each as its withdrawal would treat it, read in tr.
void planTokens(dbkit::Transaction& tr, const QString& where, const dbkit::Params& params, TTokenWithdrawal& w)
{
    dbkit::Query q(DM->IBDB, tr);
    q.setSql("select t.token_id, t.token_code_card, t.token_code_number, iif(" + keptByHistory("t.token_id") +
             ", 1, 0) kept from tokens t left join users u on u.user_id=t.user_id where t.token_id>0 and " + where +
             " order by t.token_id");
    q.params() = params;
    for (q.open(); !q.eof(); q.next()) {
        const int id = q.value("token_id").toInt();
        if (w.removed.contains(id) || w.kept.contains(id))
            continue;
        // A row written without its card form is named by its code.
        const QString card = q.value("token_code_card").toString().trimmed();
        w.cards.insert(id, card.isEmpty() ? q.value("token_code_number").toString().trimmed() : card);
        (q.value("kept").toInt() == 1 ? w.kept : w.removed) << id;
    }
    q.close();
}

TTokenWithdrawal planTokenIds(dbkit::Transaction& tr, const QList<int>& tokenIds)
{
    TTokenWithdrawal w;
    for (const int id : tokenIds)
        planTokens(tr, "t.token_id=:id", IdParams(id), w);
    return w;
}

QString peopleWhere(TPeopleOf of)
{
    switch (of) {
    case TPeopleOf::User:
        return QStringLiteral("u.user_id=:id");
    case TPeopleOf::Visitor:
        return QStringLiteral("u.user_id=:id and u.visitor='Y'");
    case TPeopleOf::Firm:
        return QStringLiteral("u.firm_id=:id");
    case TPeopleOf::Department:
        return QStringLiteral("u.dep_id=:id");
    }
    return {};
}

// Deletes the people `of` names and says how many went and what became of
// their tokens. Their tokens are withdrawn first, one token per statement so
// that the rights and the queue are reached through their indexes however
// many people go; everything else that names a person is freed by the
// database as his row goes (users_delete), whoever deletes him.
qint64 deletePeople(TPeopleOf of, int id, TTokenWithdrawal& tokens)
{
    const QString where = peopleWhere(of);
    QList<int> ids;
    WalkQuery(DM->quTempF,
              "select t.token_id from users u join tokens t on t.user_id=u.user_id where t.token_id>0 and " + where,
              IdParams(id), [&](const dbkit::Query& q) { ids << q.value("token_id").toInt(); });
    tokens = WithdrawTokens(ids);
    return WriteSql("delete from users u where " + where, IdParams(id));
}

} // namespace

TTokenWithdrawal PlanTokenWithdrawal(const QList<int>& tokenIds)
{
    return planTokenIds(DM->trRead, tokenIds);
}

TTokenWithdrawal PlanPeopleWithdrawal(TPeopleOf of, int id)
{
    TTokenWithdrawal w;
    planTokens(DM->trRead, peopleWhere(of), IdParams(id), w);
    return w;
}

namespace {

// At most this many tokens are named one by one; a longer list ends in the
// count of the rest.
constexpr int NamedTokens = 10;

QString tokenNames(const QList<int>& ids, const std::function<QString(int)>& label)
{
    QStringList names;
    for (int i = 0; i < ids.size() && i < NamedTokens; ++i)
        names << label(ids[i]);
    QString text = names.join(", ");
    if (ids.size() > NamedTokens)
        text += " и еще " + QString::number(ids.size() - NamedTokens);
    return text;
}

} // namespace

QString TokenWithdrawalText(const TTokenWithdrawal& w, const std::function<QString(int)>& label)
{
    const auto name = label ? label : [&w](int id) { return w.cards.value(id); };
    QStringList sentences;
    if (w.removed.size() == 1)
        sentences << "Жетон " + tokenNames(w.removed, name) + " будет удален из системы.";
    else if (!w.removed.isEmpty())
        sentences << "Жетоны " + tokenNames(w.removed, name) + " будут удалены из системы.";
    if (w.kept.size() == 1)
        sentences << "Жетон " + tokenNames(w.kept, name) +
                         " останется в системе свободным: по нему есть история (события, тревоги, реакции или "
                         "выдача).";
    else if (!w.kept.isEmpty())
        sentences << "Жетоны " + tokenNames(w.kept, name) +
                         " останутся в системе свободными: по ним есть история (события, тревоги, реакции или "
                         "выдача).";
    return sentences.join('\n');
}

QString TokenWithdrawalStatus(const TTokenWithdrawal& w)
{
    return QString("Удалено жетонов: %1, оставлено свободными: %2.").arg(w.removed.size()).arg(w.kept.size());
}

QString WithTokenFate(const QString& question, const TTokenWithdrawal& plan, const QString& separator)
{
    const QString told = TokenWithdrawalText(plan);
    return told.isEmpty() ? question : question + separator + told;
}

TTokenWithdrawal WithdrawTokens(const QList<int>& tokenIds)
{
    // Judged in the withdrawal's own transaction: what the operator was told
    // may have changed since on another workstation.
    const TTokenWithdrawal fate = planTokenIds(DM->trWrite, tokenIds);
    bool withdrawn = false;
    for (const int id : tokenIds) {
        if (id <= 0)
            continue;
        const QString code = dbkit::selectValue(DM->IBDB, DM->trWrite,
                                                "select token_code_number from tokens where token_id=:id", IdParams(id))
                                 .toString()
                                 .toUpper();
        // Deferred commands that would still carry the code to a controller.
        if (IsHexTokenCode(code))
            WriteSql("delete from control_plan where command_data like :pattern and flag='Y' ",
                     dbkit::Params({{"pattern", "%" + CodePairs(code) + "%"}}));
        WriteSql("update access_rights set access_flag=0, schedule_flag=0, exec_id=0, apb_flag='N', flag='Y' "
                 "where token_id=:id",
                 IdParams(id));
        WriteSql("execute procedure del_token (:id, '2000-01-01 00:00:00', :oper_id)",
                 dbkit::Params({{"id", id}, {"oper_id", CurOperId}}));
        withdrawn = true;
        if (!fate.removed.contains(id)) {
            ExpectRowsAffected(WriteSql("update tokens set user_id=0, beg_date=null, profile_id=0, end_date=null, "
                                        "give_date=null, rem_date=null where token_id=:id",
                                        IdParams(id)));
        } else {
            // Its rights are withdrawn already: the row goes without a second
            // removal from the controllers.
            WriteSql("delete from access_rights where token_id=:id", IdParams(id));
            ExpectRowsAffected(WriteSql("delete from tokens where token_id=:id", IdParams(id)));
        }
    }
    // The removals del_token queued wait for the caller's commit, and the
    // wake-up with them.
    if (withdrawn)
        NotifyCommandServer();
    return fate;
}

TTokenWithdrawal DeleteUser(int userId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    TTokenWithdrawal tokens;
    ExpectRowsAffected(deletePeople(TPeopleOf::User, userId, tokens));
    guard.commit();
    return tokens;
}

TTokenWithdrawal DeleteVisitor(int userId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    TTokenWithdrawal tokens;
    ExpectRowsAffected(deletePeople(TPeopleOf::Visitor, userId, tokens));
    guard.commit();
    return tokens;
}

TTokenWithdrawal DeleteFirm(int firmId, bool withPeople)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = IdParams(firmId);
    TTokenWithdrawal tokens;
    if (withPeople)
        deletePeople(TPeopleOf::Firm, firmId, tokens);
    else
        WriteSql("update users set firm_id=0, dep_id=0 where firm_id=:id", p);
    for (const char* sql : {"update readers set firm_id=0 where firm_id=:id", "delete from departments where firm_id=:id",
                            "delete from oper_dep where firm_id=:id"})
        WriteSql(QString::fromUtf8(sql), p);
    ExpectRowsAffected(WriteSql("delete from firms where firm_id=:id", p));
    guard.commit();
    return tokens;
}

TTokenWithdrawal DeleteDepartment(int depId, bool withPeople)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = IdParams(depId);
    TTokenWithdrawal tokens;
    if (withPeople)
        deletePeople(TPeopleOf::Department, depId, tokens);
    else
        WriteSql("update users set dep_id=0 where dep_id=:id", p);
    WriteSql("delete from oper_dep where dep_id=:id", p);
    ExpectRowsAffected(WriteSql("delete from departments where dep_id=:id", p));
    guard.commit();
    return tokens;
}
