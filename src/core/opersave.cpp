/*
 * Judges whether one operator may change or delete another by comparing their privilege profiles,
 * and marks operators deleted under that rule. The checks all end in ProfileWithinOperatorNow,
 * which reads the acting operator's rights afresh from the database. A write must keep the order
 * lock, judge, write within one transaction; judged before the locks, a profile could change
 * between the answer and the write.
 */
#include "opersave.h"

#include "ed_operprofsave.h"
#include "fmDM.h"
#include "savekit.h"

#include "dbkit.h"

namespace {

// Operator id's profile; `locked`, his opers row stays as read until `tr`
// ends.
QVariant OperProfile(dbkit::Transaction& tr, int id, bool locked = false)
{
    return dbkit::selectValue(DM->IBDB, tr,
                              QStringLiteral("select prof_id from opers where oper_id=:oper_id") +
                                  (locked ? QStringLiteral(" with lock") : QString()),
                              dbkit::Params({{"oper_id", id}}));
}

// The profile is passed in, so that DeleteOper judges the same value it later names in its update.
// Account 1 is refused whoever asks.
QString DeleteRefusal(dbkit::Transaction& tr, int id, int profId, int byOperId)
{
    if (id == 1)
        return QStringLiteral("Нельзя удалить учетную запись Администратора!");
    return ProfileWithinOperatorNow(tr, profId, byOperId) ? QString() : NoRightText;
}

// The select is run for its lock alone; the value it returns is dropped.
void LockProfile(dbkit::Transaction& tr, int id)
{
    dbkit::selectValue(DM->IBDB, tr, "select prof_id from oper_profiles where prof_id=:id with lock", IdParams(id));
}

} // namespace

bool ProfileWithinOperatorNow(dbkit::Transaction& tr, int profId, int operId)
{
    int myProfId = 0;
    QString myDep, myReader;
    bool live = false;
    {
        dbkit::Query q(DM->IBDB, tr);
        // The left join keeps a live operator without a profile: he comes back with profile 0 and
        // empty scopes, while a deleted or unknown one gives no row and is refused below.
        q.setSql("select o.prof_id, p.level_dep, p.level_reader from opers o left join oper_profiles p "
                 "on o.prof_id=p.prof_id where o.oper_id=:oper_id and o.deleted='N'");
        q.setParam("oper_id", operId);
        q.open();
        if (!q.eof()) {
            live = true;
            myProfId = q.value("prof_id").toInt();
            myDep = q.value("level_dep").toString().trimmed();
            myReader = q.value("level_reader").toString().trimmed();
        }
        q.close();
    }
    if (!live)
        return false;
    if (operId == 1)
        myDep = myReader = QStringLiteral("A");
    const bool profileThere =
        !dbkit::selectValue(DM->IBDB, tr, "select prof_id from oper_profiles where prof_id=:prof_id",
                            dbkit::Params({{"prof_id", profId}}))
             .isNull();
    // A null result means no such row. ProfileWithinOperator would have nothing to compare then,
    // so the answer is settled here.
    if (!profileThere)
        return operId == 1;
    return ProfileWithinOperator(tr, profId, operId, myProfId, myDep, myReader);
}

void LockProfilesJudged(dbkit::Transaction& tr, int profId, int operId)
{
    // For operator 5 with profile 3 judged against profile 7, the locks go to his opers row, then
    // profile 3, then profile 7. His own row comes first because it tells which profile to lock.
    for (int id : {OperProfile(tr, operId, true).toInt(), profId})
        LockProfile(tr, id);
}

bool ProfileWithinOperatorLocked(dbkit::Transaction& tr, int profId, int operId)
{
    LockProfilesJudged(tr, profId, operId);
    return ProfileWithinOperatorNow(tr, profId, operId);
}

bool OperatorWithinOperator(dbkit::Transaction& tr, int targetId, int operId)
{
    return ProfileWithinOperatorNow(tr, OperProfile(tr, targetId).toInt(), operId);
}

QString OperDeleteRefusal(dbkit::Transaction& tr, int id, int byOperId)
{
    return DeleteRefusal(tr, id, OperProfile(tr, id).toInt(), byOperId);
}

void DeleteOper(int id, int byOperId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    // The target's row is locked as it is read, so his profile stays as judged up to the update.
    const QVariant profId = OperProfile(DM->trWrite, id, true);
    LockProfilesJudged(DM->trWrite, profId.toInt(), byOperId);
    const QString refusal = DeleteRefusal(DM->trWrite, id, profId.toInt(), byOperId);
    // Thrown before the update and the commit, so a refused deletion leaves the row as it was.
    if (!refusal.isEmpty())
        throw TSaveRefusal(refusal);
    // Only the operator as judged goes: a profile given him meanwhile
    // elsewhere leaves him in place.
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite,
                                      "update opers set deleted='Y' where oper_id=:oper_id and prof_id=:prof_id",
                                      dbkit::Params({{"oper_id", id}, {"prof_id", profId}})));
    guard.commit();
}
