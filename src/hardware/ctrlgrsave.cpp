/*
 * Builds the group editor's member queries and writes or deletes a group with its member rows. The
 * operator's scope enters the queries and the members' condition through the same ScopeFilter
 * call, so the lists shown and the rows checked cover the same controllers. Saving and deleting
 * each run in one transaction on DM->trWrite, committed as the last step before returning.
 */
#include "ctrlgrsave.h"

#include "Sql.h"
#include "Transaction.h"
#include "fmDM.h"
#include "savekit.h"
#include "scopes.h"

#include <QStringList>

const dbkit::RowColumns CtrlGroupRow("ctrl_groups", "ctrlgr_id", {"ctrlgr_name", "note"});
const dbkit::DetailColumns CtrlGroupMembers("ctrl_gr_list", "ctrlgr_id", "ctrl_id");

QString CtrlGrMembersScope(const QString& levelReader, int profId)
{
    // The condition refers to ctrl_gr_list by its full name, so a query using it must not give
    // that table an alias.
    return "exists (select ct.ctrl_id from controllers ct where ct.ctrl_id=ctrl_gr_list.ctrl_id" +
           ScopeFilter(TScopeList::Controllers, levelReader, profId, "ct") + ")";
}

QString CtrlGrAvailableSql(int groupId, const QString& levelReader, int profId)
{
    return "SELECT ct.ctrl_name, ct.ctrl_id  from controllers ct where ct.ctrl_id>0 and ct.ctrl_id not in (select "
           "ctrl_id from ctrl_gr_list where ctrlgr_id=" +
           Sql::num(groupId) + ")" + ScopeFilter(TScopeList::Controllers, levelReader, profId, "ct") + " order by ct.ctrl_name";
}

QString CtrlGrMembersSql(int groupId, const QString& levelReader, int profId)
{
    return "select ct.ctrl_name, ct.ctrl_id  from controllers ct join ctrl_gr_list d on d.ctrl_id=ct.ctrl_id where "
           "d.ctrlgr_id=" +
           Sql::num(groupId) + ScopeFilter(TScopeList::Controllers, levelReader, profId, "ct") + " order by 1";
}

int SaveCtrlGroup(const TCtrlGroupData& data)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    // Both checks come before the first write and in the same transaction as the writes.
    data.loaded.verify(DM->IBDB, DM->trWrite);
    data.loadedMembers.verify(DM->IBDB, DM->trWrite);
    int id = data.id;
    if (id) {
        ExpectRowsAffected(CtrlGroupRow.update(DM->IBDB, DM->trWrite, id,
                                               dbkit::Params({{"ctrlgr_name", data.name}, {"note", data.note}})));
    } else {
        id = int(dbkit::nextId(DM->IBDB, DM->trWrite, "ZONE_ID_GEN"));
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into ctrl_groups (ctrlgr_id, ctrlgr_name, note)  values (:ctrlgr_id, :name, :note)",
                       dbkit::Params({{"ctrlgr_id", id}, {"name", data.name}, {"note", data.note}}));
    }
    // Only differences are written: with members 3 and 5 loaded and 5 and 8 shown now, 8 is added,
    // 3 is removed and the row of 5 is left alone.
    CtrlGroupMembers.saveMembers(DM->IBDB, DM->trWrite, id, data.loadedMembers.added(data.members),
                                 data.loadedMembers.removed(data.members));
    guard.commit();
    return id;
}

void DeleteCtrlGroup(int groupId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = dbkit::Params({{"ctrlgr_id", groupId}});
    dbkit::execSql(DM->IBDB, DM->trWrite, "delete from ctrl_gr_list where ctrlgr_id=:ctrlgr_id", p);
    // The row count is checked for the group alone, since a group without members is deleted too.
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from ctrl_groups where ctrlgr_id=:ctrlgr_id", p));
    guard.commit();
}
