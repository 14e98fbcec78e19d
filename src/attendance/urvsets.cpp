/*
 * Writes and deletes the rows naming the employees and zones a report covers, all under one report
 * id. Both fills turn the ticks into a list of ids and pass it to one insert loop, which commits
 * the set in a single transaction.
 */
#include "urvsets.h"

#include "fmDM.h"
#include "lookups.h"

#include <QListWidget>
#include <QScopeGuard>

namespace {

// Inserts one row per id into a work set and commits.
void fillWorkSet(const QString& sql, int reportId, const QList<int>& ids)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    dbkit::Query& q = DM->quTWrite;
    q.close();
    // The query object is shared through DM, so parameters of its previous use are cleared before
    // the new statement is set.
    q.params().clear();
    q.setSql(sql);
    for (int id : ids) {
        q.setParam("id", reportId);
        q.setParam("item", id);
        q.exec();
    }
    q.close();
    guard.commit();
}

} // namespace

void FillUrvUsers(int reportId, TCheckTree* tree, bool flat)
{
    fillWorkSet("insert into urv_user (id, user_id) values (:id, :item)", reportId,
                CheckedIdsOrAll(tree, flat ? 0 : 2));
}

void FillUrvZones(int reportId, const QStringList& ids, QListWidget* zones)
{
    const QList<int> zoneIds = CheckedListIdsOrAll(ids, zones);
    const bool wasEnabled = zones->isEnabled();
    zones->setEnabled(false);
    // Gives the list back its earlier state even when an insert throws.
    const auto restore = qScopeGuard([&] { zones->setEnabled(wasEnabled); });
    fillWorkSet("insert into urv_zone (id, zone_id) values (:id, :item)", reportId, zoneIds);
}

void DeleteUrvWorkSets(int reportId, bool zones)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params id({{"id", reportId}});
    dbkit::execSql(DM->IBDB, DM->trWrite, "delete from urv_user where id=:id", id);
    if (zones)
        dbkit::execSql(DM->IBDB, DM->trWrite, "delete from urv_zone where id=:id", id);
    guard.commit();
}
