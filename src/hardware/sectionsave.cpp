/*
 * Builds the SQL for the section, sector and loop lists and carries out the saves and deletes
 * behind them. The scope functions turn the operator's level letter and profile into conditions
 * that the list builders append to their where clauses. Each write opens a guard on DM->trWrite,
 * makes its checks and changes there, and commits at the end, so an error on the way keeps
 * nothing. Where sections change, the reload commands for the hardware servers are queued before
 * that commit. Row 0 of the sections means "no section": freeing a loop sets its section_id to 0.
 */
#include "sectionsave.h"

#include "Query.h"
#include "Sql.h"
#include "Transaction.h"
#include "commandqueue.h"
#include "fmDM.h"
#include "savekit.h"
#include "scopes.h"
#include "session.h"

// The update takes its values by these column names from the parameters SaveSection builds. A new
// column needs a parameter there and a place in the insert statement, which lists its columns by
// hand.
const dbkit::RowColumns SectionRow("sections", "section_id",
                                   {"section_name", "tsection_id", "build_id", "notes", "num", "client_ip"});
const dbkit::DetailColumns SectionLoops("devices", "section_id", "dev_id");
// The same holds for SaveTSection: its parameters and its insert must carry each of these columns.
const dbkit::RowColumns TSectionRow("tsections", "tsection_id", {"tsection_name", "build_id", "notes"});

namespace {

// The sections (alias "s") that hold a loop on a controller of the scope.
QString sectionsWithScopedLoops(const QString& levelReader, int profId)
{
    // ScopeCondition stands directly after "where", so it comes without a leading "and", unlike
    // the text from ScopeFilter. The text works for both 'C' and 'R', since the letter is handed
    // on.
    return "select d.section_id from devices d join controllers c on c.ctrl_id=d.ctrl_id where " +
           ScopeCondition(TScopeList::Controllers, levelReader, profId, "c");
}

// The hosts of the sections the condition names, each once, without the
// empty one (a section bound to no host has no hardware server to tell).
QStringList sectionHosts(const QString& where, const dbkit::Params& p)
{
    QStringList hosts;
    dbkit::Query q(DM->IBDB, DM->trWrite);
    q.setSql("select distinct client_ip from sections where " + where);
    q.params() = p;
    q.open();
    for (; !q.eof(); q.next()) {
        const QString host = q.value(0).toString();
        if (!host.isEmpty())
            hosts << host;
    }
    return hosts;
}

void reloadHosts(const QStringList& hosts)
{
    // Queues one command per host but notifies once for all of them, and not at all when the list
    // is empty.
    for (const QString& host : hosts)
        QueueReloadCommand(host);
    if (!hosts.isEmpty())
        NotifyCommandServer();
}

} // namespace

// For 'C' with alias "s" the result begins " and s.section_id in (select d.section_id ...",
// without an alias " and section_id in (...". Since 'C' and 'R' go by loops, such operators do not
// see a section that has no loop on their controllers.
QString SectionScopeSql(const QString& levelReader, int profId, const QString& alias)
{
    const QString p = alias.isEmpty() ? QString() : alias + ".";
    if (levelReader == "A")
        return {};
    if (levelReader == "B")
        return ScopeFilter(TScopeList::Buildings, levelReader, profId, alias);
    if (levelReader == "C" || levelReader == "R")
        return " and " + p + "section_id in (" + sectionsWithScopedLoops(levelReader, profId) + ")";
    // A damaged profile shows nothing rather than everything.
    return " and 1=0";
}

QString TSectionScopeSql(const QString& levelReader, int profId)
{
    if (levelReader == "A")
        return {};
    if (levelReader == "B")
        return ScopeFilter(TScopeList::Buildings, levelReader, profId);
    // Goes from the loops in scope to their sections and from these to the sectors. A sector
    // without sections, or whose sections hold no loop in scope, is therefore hidden from 'C' and
    // 'R'.
    if (levelReader == "C" || levelReader == "R")
        return " and tsection_id in (select s.tsection_id from sections s where s.section_id in (" +
               sectionsWithScopedLoops(levelReader, profId) + "))";
    return " and 1=0";
}

QString LoopScopeSql(const QString& levelReader, int profId, const QString& ctrlAlias)
{
    return ScopeFilter(TScopeList::Controllers, levelReader, profId, ctrlAlias);
}

// The subquery refers to devices.ctrl_id by the table's name, so the condition fits only a
// statement that uses devices without an alias.
QString SectionLoopsScope(const QString& levelReader, int profId)
{
    return "exists (select ct.ctrl_id from controllers ct where ct.ctrl_id=devices.ctrl_id" +
           LoopScopeSql(levelReader, profId, "ct") + ")";
}

// The test section_id>0 keeps the placeholder row out of the list. The inner join also drops a
// section whose tsection_id matches no sector row.
QString SectionListSql(const QString& levelReader, int profId)
{
    return "select s.*, ts.tsection_name from sections s join tsections ts on s.tsection_id=ts.tsection_id where "
           "s.section_id>0" +
           SectionScopeSql(levelReader, profId, "s") + " order by s.section_name";
}

QString TSectionListSql(const QString& levelReader, int profId)
{
    return "select * from tsections where tsection_id>0 " + TSectionScopeSql(levelReader, profId) +
           " order by tsection_name";
}

QString TSectionSectionsSql(const QString& levelReader, int profId)
{
    // The sector is a parameter and not part of the text, so the same statement serves each sector
    // the master set moves to.
    return "select * from sections where tsection_id=:mas_tsection_id " + SectionScopeSql(levelReader, profId) +
           " order by section_name";
}

QString SectionLoopListSql(int sectionId, const QString& levelReader, int profId)
{
    return "select c.ctrl_id, c.ctrl_name, d.dev_name from devices d join controllers c on d.ctrl_id=c.ctrl_id "
           "where d.section_id=" +
           Sql::num(sectionId) + LoopScopeSql(levelReader, profId, "c") + " order by 2";
}

// Sorts by column position: 1 is the joined name here, while 2 is ctrl_name in SectionLoopListSql.
// Reordering the selected columns would change the sort.
QString EdSectionLoopsSql(int sectionId, const QString& levelReader, int profId)
{
    return "select ct.ctrl_name||' '||d.dev_name name, ct.ctrl_id, d.dev_id  from controllers ct join devices d on "
           "d.ctrl_id=ct.ctrl_id where d.section_id=" +
           Sql::num(sectionId) + LoopScopeSql(levelReader, profId, "ct") + " order by 1";
}

QString LoopTreeSql(bool freeOnly, const QList<int>& shown, const QString& host, const QString& levelReader,
                    int profId, int ownSection)
{
    QString sql = "SELECT ct.ctrl_name, ct.ctrl_id, d.dev_id, d.dev_code_number, d.dev_name  from controllers ct join "
                  "devices d on d.ctrl_id=ct.ctrl_id where d.dev_id>0 and d.shl_type>0 ";
    // With freeOnly and section 7 the test is "in (0, 7)"; for a new section, where ownSection is
    // 0, it is "=0". Without freeOnly there is no test, so loops of other sections are offered too
    // and SaveSection moves those that are chosen.
    if (freeOnly && ownSection > 0)
        sql += " and d.section_id in (0, " + Sql::num(ownSection) + ") ";
    else if (freeOnly)
        sql += " and d.section_id=0 ";
    sql += " and ct.state_id in (0, 2, 3, 4)";
    // The check for an empty list is needed because "not in ()" is not valid SQL.
    if (!shown.isEmpty())
        sql += " and d.dev_id not in (" + Sql::ids(shown) + ")";
    if (!host.isEmpty())
        sql += " and ct.client_id in (select client_id from clients where client_ip=" + Sql::quote(host) + ")";
    sql += LoopScopeSql(levelReader, profId, "ct");
    // Sorting by controller first keeps the loops of one controller in consecutive rows.
    return sql + " order by ct.ctrl_id, d.dev_id";
}

// Gives the highest number plus one, so 41 leads to 42 and gaps are not filled; with no numbers at
// all max is null and the result is 1. Nothing is reserved: two editors open at once can be
// offered the same number.
int NextSectionNumber()
{
    const QVariant max = dbkit::selectValue(DM->IBDB, DM->trRead, "select max(num) num from sections");
    return max.isNull() ? 1 : max.toInt() + 1;
}

// For a new section exceptId is 0, which leaves only the placeholder row out of the count.
bool SectionNumberTaken(int num, int exceptId)
{
    return dbkit::selectValue(DM->IBDB, DM->trRead,
                              "select count(*) from sections where num=:num and section_id<>:section_id",
                              dbkit::Params({{"num", num}, {"section_id", exceptId}}))
               .toInt() > 0;
}

// Checks the snapshots first, then frees loops, writes the row, assigns loops and queues the
// reload. If the loops read were 4, 5, 6 and those shown are 5, 6, 9, loop 4 is released, 9 joins,
// and 5 and 6 are not touched.
int SaveSection(const TSectionData& data)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    data.loaded.verify(DM->IBDB, DM->trWrite);
    data.loadedLoops.verify(DM->IBDB, DM->trWrite);
    const QList<int> released = data.loadedLoops.removed(data.loops);
    const QList<int> joined = data.loadedLoops.added(data.loops);
    int id = data.id;
    dbkit::Params p = dbkit::Params({{"section_name", data.name},
                                   {"tsection_id", data.tsectionId},
                                   {"build_id", data.buildId},
                                   {"notes", data.notes},
                                   {"num", data.num},
                                   {"client_ip", data.host},
                                   {"oper_id", CurOperId}});
    if (id) {
        // The extra test on section_id frees a loop only while it still belongs to this section.
        if (!released.isEmpty())
            dbkit::execSql(DM->IBDB, DM->trWrite,
                           "update devices set section_id=0, date_record=current_timestamp, oper_id=:oper_id where "
                           "dev_id in (" +
                               Sql::ids(released) + ") and section_id=:section_id",
                           dbkit::Params({{"oper_id", CurOperId}, {"section_id", id}}));
        ExpectRowsAffected(SectionRow.update(DM->IBDB, DM->trWrite, id, p, "oper_id=:oper_id"));
    } else {
        // The id is drawn before the insert because the loops assigned below need it as well as
        // the row.
        id = int(dbkit::nextId(DM->IBDB, DM->trWrite, "zone_id_gen"));
        p.set("section_id", id);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into sections (section_id, section_name, tsection_id, build_id, notes, date_record, "
                       "oper_id, client_ip, num)  values (:section_id, :section_name, :tsection_id, :build_id, "
                       ":notes, current_timestamp, :oper_id, :client_ip, :num)",
                       p);
    }
    if (!joined.isEmpty()) {
        // The loop's former section is not tested, so a loop taken from another section simply
        // moves here. If 3 loops should join and only 2 rows change, the save fails and the
        // transaction keeps nothing.
        const qint64 rows = dbkit::execSql(DM->IBDB, DM->trWrite,
                                           "update devices set section_id=:section_id, date_record=current_timestamp, "
                                           "oper_id=:oper_id where dev_id in (" +
                                               Sql::ids(joined) + ")",
                                           dbkit::Params({{"section_id", id}, {"oper_id", CurOperId}}));
        // A loop deleted meanwhile with its controller cannot join.
        if (rows != joined.size())
            ExpectRowsAffected(0);
    }
    // The command is queued before the commit, so it takes effect together with the rows the
    // server is to read again.
    QueueReloadCommand(data.host);
    NotifyCommandServer();
    guard.commit();
    return id;
}

// Follows the same order as SaveSection, but only a tsections row changes, so no reload is queued
// for the hardware servers.
int SaveTSection(const TTSectionData& data)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    data.loaded.verify(DM->IBDB, DM->trWrite);
    int id = data.id;
    dbkit::Params p = dbkit::Params(
        {{"tsection_name", data.name}, {"build_id", data.buildId}, {"notes", data.notes}, {"oper_id", CurOperId}});
    if (id) {
        ExpectRowsAffected(TSectionRow.update(DM->IBDB, DM->trWrite, id, p, "oper_id=:oper_id"));
    } else {
        id = int(dbkit::nextId(DM->IBDB, DM->trWrite, "tsection_id_gen"));
        p.set("tsection_id", id);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into tsections (tsection_id, tsection_name, build_id, notes, date_record, oper_id)  "
                       "values (:tsection_id, :tsection_name, :build_id, :notes, current_timestamp, :oper_id)",
                       p);
    }
    guard.commit();
    return id;
}

void DeleteSection(int sectionId)
{
    // The placeholder row 0 stands for "no section" and is never deleted.
    if (sectionId <= 0)
        ExpectRowsAffected(0);
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = dbkit::Params({{"section_id", sectionId}});
    // The hosts have to be read before the delete, since client_ip is gone with the row.
    const QStringList hosts = sectionHosts("section_id=:section_id", p);
    // The loops are freed first, so no device is left pointing to a section that no longer exists.
    dbkit::execSql(DM->IBDB, DM->trWrite, "update devices set section_id=0 where section_id=:section_id", p);
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from sections where section_id=:section_id", p));
    // The hardware server would otherwise keep serving a section that is gone.
    reloadHosts(hosts);
    guard.commit();
}

// Counts without the operator's scope, because DeleteTSection also removes sections he does not
// see. It reads in DM->trRead, so the number may be out of date by the time of the delete.
int TSectionSectionCount(int tsectionId)
{
    return dbkit::selectValue(DM->IBDB, DM->trRead, "select count(*) from sections where tsection_id=:tsection_id",
                              dbkit::Params({{"tsection_id", tsectionId}}))
        .toInt();
}

void DeleteTSection(int tsectionId, int expectedSections)
{
    if (tsectionId <= 0)
        ExpectRowsAffected(0);
    dbkit::TransactionGuard guard(DM->trWrite);
    const dbkit::Params p = dbkit::Params({{"tsection_id", tsectionId}});
    // Each host comes once: three sections on two hosts lead to two reload commands.
    const QStringList hosts = sectionHosts("tsection_id=:tsection_id", p);
    // The subquery finds the loops through their sections, so this must run while those rows are
    // still there.
    dbkit::execSql(DM->IBDB, DM->trWrite,
                   "update devices set section_id=0 where section_id in (select section_id from sections where "
                   "tsection_id=:tsection_id)",
                   p);
    // The number of rows deleted is the check itself: if the operator was told 3 and 4 go, the
    // error below leaves the transaction uncommitted and all four stay.
    const qint64 sections =
        dbkit::execSql(DM->IBDB, DM->trWrite, "delete from sections where tsection_id=:tsection_id", p);
    if (sections != expectedSections)
        throw dbkit::DbError("Состав сектора изменился на другом рабочем месте. Обновите список и повторите "
                             "удаление.");
    // The sector goes last, after the sections that refer to it. If it was already removed
    // elsewhere, no row is affected and the whole delete fails.
    ExpectRowsAffected(
        dbkit::execSql(DM->IBDB, DM->trWrite, "delete from tsections where tsection_id=:tsection_id", p));
    reloadHosts(hosts);
    guard.commit();
}
