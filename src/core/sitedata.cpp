/*
 * Answers small lookup questions by running one query at a time on the shared dataset DM->quDS.
 * Both helpers close it before setting the SQL and again after reading, so a caller must not be
 * halfway through its own rows in quDS.
 */
#include "sitedata.h"

#include "fmDM.h"

namespace {

int scratchInt(const QString& sql, int id)
{
    dbkit::DataSet& ds = DM->quDS;
    ds.close();
    ds.setSelectSql(sql);
    ds.params().clear();
    ds.setParam("id", id);
    ds.open();
    // A missing row gives 0, so callers cannot tell an unknown controller from a stored 0.
    const int v = ds.rowCount() > 0 ? ds.value(0, 0).toInt() : 0;
    ds.close();
    return v;
}

bool hasRow(const QString& sql)
{
    dbkit::DataSet& ds = DM->quDS;
    ds.close();
    ds.setSelectSql(sql);
    ds.params().clear();
    ds.open();
    const bool any = ds.rowCount() > 0;
    ds.close();
    return any;
}

} // namespace

int CtrlClientId(int ctrlId)
{
    return scratchInt("select client_id from controllers where ctrl_id=:id", ctrlId);
}

int CtrlBuildId(int ctrlId)
{
    return scratchInt("select build_id from clients where client_id=(select client_id from controllers where ctrl_id=:id)",
                      ctrlId);
}

bool ZonesConfigured()
{
    // All three are asked, as the reports need all three.
    const bool zones = hasRow("select first 1 * from zones");
    const bool entries = hasRow("select first 1 * from zone_readers_ent");
    const bool exits = hasRow("select first 1 * from zone_readers_exit");
    return zones && entries && exits;
}
