/*
 * Compares the rights the database holds for one token with those the controllers report, and
 * carries out the two repairs. QueueTokenRead clears the old read-back and queues the commands,
 * and ReadCommandsState follows them by the ids it returned. TestTokenAccessSql then puts both
 * sides into one row per reader, CalcTestTokenCells turns such a row into cells and a verdict, and
 * TestTokenCellValue hands them out by field name. The writing functions work on DM->trWrite
 * without committing, so the caller has to open, commit or roll back the transaction.
 */
#include "testtokenops.h"

#include "Error.h"
#include "Query.h"
#include "Sql.h"
#include "commandqueue.h"
#include "fmDM.h"
#include "savekit.h"

using dbkit::DbError;
using dbkit::Params;

// The left join leaves the r_ columns null where no read-back exists, and CalcTestTokenCells takes
// that null as "not reported". The second half gives zeros instead, so its rows compare as equal.
// The "not exists" keeps a reader with a rights row out of the second half. "order by 2" sorts the
// whole union by the reader's description.
QString TestTokenAccessSql()
{
    // Readers on which the token has a rights row, with what the controller
    // reported for it, and every other visible reader with zeros on both
    // sides.
    return "select p.reader_id, r.description, p.access_flag, p.schedule_flag,  p1.access_flag r_access_flag, "
           "p1.schedule_flag r_schedule_flag, c.ctrl_name, 'y' reader_old, r.ctrl_id, p1.time_update, p.flag  "
           "from (readers r join access_rights p on p.reader_id=r.reader_id)  join controllers c on "
           "r.ctrl_id=c.ctrl_id left join real_access_rights p1 on p1.reader_id=p.reader_id  and "
           "p1.token_id=p.token_id  where p.token_id=:token_id and r.invisible='N' and r.reader_id>0 "
           " union "
           " select r.reader_id, r.description, 0 access_flag, 0 schedule_flag, 0 r_access_flag, 0 "
           "r_schedule_flag, c.ctrl_name, 'n' reader_old, r.ctrl_id, cast(null as timestamp) time_update, 'N' flag "
           " from readers r join controllers c on r.ctrl_id=c.ctrl_id "
           " where r.invisible='N' and r.reader_id>0 and not exists (select 1 from access_rights a where "
           "a.token_id=:token_id and a.reader_id=r.reader_id) "
           " order by 2";
}

// Both flags are treated as one byte: 0 and 255 pass, -1 and 256 throw. The field name goes into
// the message so the operator can tell which side holds the bad value.
static void checkFlag(int value, const char* field)
{
    if (value < 0 || value > 255)
        throw DbError(QString("Недопустимое значение %1: %2; допустимы значения от 0 до 255").arg(field).arg(value));
}

// Bits count from 0 at the low end: the value 5 (binary 101) gives "1", "0", "1" for n = 0, 1, 2.
static QString bitText(int value, int n) { return ((value >> n) & 1) ? QStringLiteral("1") : QStringLiteral("0"); }

TTestTokenCells CalcTestTokenCells(int accessFlag, int scheduleFlag, const QVariant& rAccessFlag,
                                   const QVariant& rScheduleFlag)
{
    checkFlag(accessFlag, "access_flag");
    checkFlag(scheduleFlag, "schedule_flag");
    // A null access flag alone decides that nothing was reported. The reported cells then show
    // "0", but the verdict below does not treat them as real zeros.
    const bool reported = !rAccessFlag.isNull() && rAccessFlag.isValid();
    const int ra = reported ? rAccessFlag.toInt() : 0;
    // The schedule can be null although the access flag is present. It is drawn as 0 here, while
    // sameSchedule still refuses to call it equal to a stored 0.
    const int rs = rScheduleFlag.isNull() || !rScheduleFlag.isValid() ? 0 : rScheduleFlag.toInt();
    checkFlag(ra, "r_access_flag");
    checkFlag(rs, "r_schedule_flag");
    TTestTokenCells c;
    // Bits 0 to 2 fill the three access cells: an access flag of 3 gives "1", "1", "0".
    for (int i = 0; i < 3; ++i) {
        c.r[i] = bitText(accessFlag, i);
        c.rr[i] = bitText(ra, i);
    }
    // The "always" cell needs the full 255. That value also has bits 0 to 6 set, so the seven slot
    // cells then read "1" as well.
    c.m[0] = scheduleFlag == 255 ? "1" : "0";
    c.rm[0] = rs == 255 ? "1" : "0";
    // Slot i sits in bit i-1: a schedule flag of 5 lights slots 1 and 3. Bit 7 has no cell, so 128
    // shows only zeros, yet it still counts in the comparison below.
    for (int i = 1; i <= 7; ++i) {
        c.m[i] = bitText(scheduleFlag, i - 1);
        c.rm[i] = bitText(rs, i - 1);
    }
    const bool sameSchedule = !rScheduleFlag.isNull() && rScheduleFlag.isValid() && rs == scheduleFlag;
    // The whole "or" is the condition of the ?: operator. The raw numbers are compared, not the
    // cells, so a difference in a bit without a cell also gives 0. Stored 3/255 against reported
    // 3/255 gives 1, against 3/null gives 0, and a null access flag gives 1.
    c.sign = !reported || (ra == accessFlag && sameSchedule) ? 1 : 0;
    return c;
}

QVariant TestTokenCellValue(const TTestTokenCells& c, const QString& field)
{
    const QString f = field.toLower();
    if (f == "sign")
        return c.sign;
    // Takes the number behind the prefix, which must be a single digit within lo..hi; anything
    // else gives -1 and ends in the invalid QVariant. "r3" yields 3, while "r4" is out of range
    // and "r03" is too long.
    const auto index = [&](int prefix, int lo, int hi) {
        bool ok = false;
        const int n = f.mid(prefix).toInt(&ok);
        return ok && n >= lo && n <= hi && f.size() == prefix + 1 ? n : -1;
    };
    // The two-letter prefixes must be tested before the plain 'r', because "rr1" and "rm1" start
    // with 'r' too and would be lost in that branch.
    if (f.startsWith("rr")) {
        if (const int n = index(2, 1, 3); n > 0)
            return c.rr[n - 1];
    } else if (f.startsWith("rm")) {
        // Zero is a valid number here, since rm0 is the "always" cell, so the test is n >= 0 and
        // the index is not shifted as it is for the access cells.
        if (const int n = index(2, 0, 7); n >= 0)
            return c.rm[n];
    } else if (f.startsWith('r')) {
        if (const int n = index(1, 1, 3); n > 0)
            return c.r[n - 1];
    } else if (f.startsWith('m')) {
        if (const int n = index(1, 0, 7); n >= 0)
            return c.m[n];
    }
    return {};
}

// For each controller the old rows go before its command is queued, in the same transaction, so
// rows found once the command has been answered are not leftovers of an earlier read. The ids come
// back in the order of ctrlIds.
QList<int> QueueTokenRead(int tokenId, const QList<int>& ctrlIds)
{
    QList<int> ids;
    for (const int ctrl : ctrlIds) {
        // The controller answers with every token it holds, so only this
        // token's rows of this controller are stale: a row written before the
        // controller column was kept is known by its reader.
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "delete from real_access_rights where token_id=:token_id and (ctrl_id=:ctrl_id or "
                       "reader_id in (select reader_id from readers where ctrl_id=:ctrl_id))",
                       dbkit::Params({{"token_id", tokenId}, {"ctrl_id", ctrl}}));
        ids << AddControlCommand(cmdReadTokens, ctrl, 0, QString::number(ctrl));
    }
    // One notification after the loop covers all the commands queued above.
    NotifyCommandServer();
    return ids;
}

// The ids must be distinct, since the rows found are counted against the size of the list. An
// empty list returns the defaults, with nothing known and nothing answered, and also avoids an "in
// ()" that SQL does not accept.
TReadState ReadCommandsState(const QList<int>& commandIds)
{
    TReadState s;
    if (commandIds.isEmpty())
        return s;
    int rows = 0;
    bool waiting = false;
    WalkQuery(DM->quTRead,
              "select command_id, ctrl_id, flag from control_commands where command_id in (" + Sql::ids(commandIds) + ")",
              {}, [&](const dbkit::Query& q) {
                  ++rows;
                  const QString flag = q.value("flag").toString().trimmed();
                  // 'Y' and 'T' mean still waiting and 'X' means done; every other flag, a blank
                  // one included, counts as a failure of that controller.
                  if (flag == "Y" || flag == "T")
                      waiting = true;
                  else if (flag == "X")
                      s.anyDone = true;
                  else
                      s.failedCtrls << q.value("ctrl_id").toInt();
              });
    // With three ids and two rows found, known is false and answered stays false, even if both
    // rows are 'X'.
    s.known = rows == commandIds.size();
    s.answered = s.known && !waiting;
    return s;
}

// The names come sorted, so they cannot be matched by position to ctrlIds. An empty list returns
// before the query, as "in ()" is not valid SQL.
QStringList CtrlNames(const QList<int>& ctrlIds)
{
    QStringList names;
    if (ctrlIds.isEmpty())
        return names;
    WalkQuery(DM->quTRead, "select ctrl_name from controllers where ctrl_id in (" + Sql::ids(ctrlIds) + ") order by 1",
              {}, [&](const dbkit::Query& q) { names << q.value(0).toString(); });
    return names;
}

// The rows have to be marked before the procedure runs, since it works from the marks. Unlike
// RequeueToken, no statement here updates the token's own row.
void RewriteTokenRights(int tokenId)
{
    const Params p = dbkit::Params({{"token_id", tokenId}});
    // Marked rows are what put_token_commands writes: every controller the
    // token has rights on gets it again.
    dbkit::execSql(DM->IBDB, DM->trWrite, "update access_rights set flag='Y' where token_id=:token_id and flag<>'Y'",
                   p);
    dbkit::execSql(DM->IBDB, DM->trWrite, "execute procedure put_token_commands(:token_id)", p);
    NotifyCommandServer();
}

// The four statements depend on their order: missing rows are inserted, the rows to change are
// marked, the merge fills them and clears the mark, and the token is settled last. Rights rows on
// readers without a read-back keep their values and their mark.
void TakeOverReadRights(int tokenId, int operId)
{
    const Params p = dbkit::Params({{"token_id", tokenId}, {"oper_id", operId}});
    dbkit::Database& db = DM->IBDB;
    dbkit::Transaction& tr = DM->trWrite;
    // A reader the controller knows the token on, without a rights row in
    // the database: an empty row first, filled below like the others.
    dbkit::execSql(db, tr,
                   "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag, oper_id) "
                   "select p.reader_id, p.token_id, 0, 0, 'N', :oper_id from real_access_rights p "
                   "where p.token_id=:token_id and exists (select 1 from readers r where r.reader_id=p.reader_id "
                   "and r.reader_id>0) and not exists (select 1 from access_rights a where a.token_id=p.token_id "
                   "and a.reader_id=p.reader_id)",
                   p);
    // The controller already holds these values, so the rows end as written
    // ('N'). The rights trigger marks a changed row for writing unless the
    // statement moves the mark itself: the rows pass through 'Y' first.
    const QString read = " exists (select 1 from real_access_rights p where p.token_id=a.token_id and "
                         "p.reader_id=a.reader_id)";
    // Marks just the rows the merge below will reach. A row marked without a read-back would stay
    // 'Y' and be written to the controller.
    dbkit::execSql(db, tr, "update access_rights a set a.flag='Y' where a.token_id=:token_id and a.flag<>'Y' and" + read,
                   p);
    // Only the matched branch is needed because the insert above has already created the missing
    // rows. A null flag is stored as 0: a read-back of access 3 and schedule null ends as 3, 0 and
    // 'N'.
    dbkit::execSql(db, tr,
                   "merge into access_rights a using (select reader_id, token_id, access_flag, schedule_flag, "
                   "time_update from real_access_rights where token_id=:token_id) p "
                   "on a.reader_id=p.reader_id and a.token_id=p.token_id "
                   "when matched then update set a.access_flag=coalesce(p.access_flag, 0), "
                   "a.schedule_flag=coalesce(p.schedule_flag, 0), a.flag='N', "
                   "a.date_record=coalesce(p.time_update, current_timestamp), a.oper_id=:oper_id",
                   p);
    // A token marked pending only for these rows is settled now.
    dbkit::execSql(db, tr, "execute procedure pr_token_finish(:token_id)", dbkit::Params({{"token_id", tokenId}}));
}
