/*
 * Derives the cells a rights grid shows from the stored flags, applies clicks back to those flags,
 * and carries rows between the database and a dataset. Display, clicks and the "any right" test
 * share one calculation, CalcRightsCells, so a click changes the same bit the cell was drawn from.
 * The SQL builders feed the grid with stored, empty or default rows. In the zone-row layout a
 * reader of state_id 2 spans several rows, and RightsRowsToWrite folds them back into one record
 * before DeliverTokenRights stores them through DM->trWrite. The functions that fill a grid share
 * the query DM->quTOuterRead, which they close before and after use.
 */
#include "rightslogic.h"

#include "commandqueue.h"
#include "fmDM.h"
#include "scopes.h"
#include "session.h"

#include <QColor>
#include <QDateTime>
#include <algorithm>
#include <map>

using dbkit::DataSet;
using dbkit::DbError;
using dbkit::Params;

// A Monday that stands for the weekly schedule instead of a real start date. AddDefaultRightsRows
// stores it and IsWeeklyReference compares against it, so with another date here the rows already
// stored would no longer be recognised as weekly.
QDate WeeklyReferenceDate() { return QDate(2012, 3, 26); }

// Only the date part counts, so a stored time of day does not matter. A null or invalid begin_exec
// is not weekly.
bool IsWeeklyReference(const QVariant& beginExec)
{
    if (beginExec.isNull() || !beginExec.isValid())
        return false;
    return beginExec.toDateTime().date() == WeeklyReferenceDate();
}

// The flags are bytes: 0 and 255 pass, -1 and 256 throw. The same test guards both the display and
// the writing of access_flag.
static void checkByte(int value, const char* field)
{
    if (value < 0 || value > 255)
        throw DbError(QString("Недопустимое значение %1: %2").arg(field).arg(value));
}

// Bit n of the value as 0 or 1, n counted from 0: bit(5, 2) is 1 and bit(5, 1) is 0.
static int bit(int value, int n) { return (value >> n) & 1; }

// The low three bits of access_flag give r1 to r3, so access_flag 5 turns r1 and r3 on and leaves
// r2 off. What comes after depends on state_id and the layout, and may replace r2 and r3 with bits
// of ohr_flag. Throws when either flag is outside 0..255, and so do ToggleRightsCell and
// AnyRightSet, which start from here.
TRightsCells CalcRightsCells(const TRightsValues& v, TRightsLayout layout)
{
    checkByte(v.access_flag, "access_flag");
    checkByte(v.ohr_flag, "ohr_flag");
    TRightsCells c;
    c.r[0] = bit(v.access_flag, 0);
    c.r[1] = bit(v.access_flag, 1);
    c.r[2] = bit(v.access_flag, 2);
    const bool door = v.state_id == 3 || v.state_id == 4;
    if (door) {
        // Compared with the whole constant and not just with zero, so the cell is on only when
        // every bit of the constant is set.
        c.r[3] = (v.access_flag & rfBlock) == rfBlock ? 1 : 0;
        c.r[4] = (v.access_flag & rfFreePass) == rfFreePass ? 1 : 0;
    }
    if (layout == TRightsLayout::ZoneRow) {
        c.zone_name = "Зона " + QString::number(v.zone_num);
        if (v.state_id == 2) {
            // The arm and disarm cells of a zone row show that zone's bit
            // only: a click toggles the zone bit, so showing the access bits
            // instead (on a row whose zones are all off) would make a click
            // subtract a bit that is not set.
            const int zb = v.zone_num >= 1 && v.zone_num <= 8 ? bit(v.ohr_flag, v.zone_num - 1) : 0;
            // Both cells get the same bit. With zone_num 3 and ohr_flag 4, bit 2 is set and r2 and
            // r3 both show 1. A zone number outside 1..8 has no bit and shows 0.
            c.r[1] = zb;
            c.r[2] = zb;
        } else if (door) {
            // For doors the arm and disarm cells come from bits 0 and 1 of ohr_flag, replacing the
            // access_flag bits put there above. ToggleRightsCell changes the same two bits in this
            // layout.
            c.r[1] = bit(v.ohr_flag, 0);
            c.r[2] = bit(v.ohr_flag, 1);
        }
    } else {
        if (v.state_id == 2) {
            // One cell per bit: z1 is bit 0 and z8 is bit 7. Here r2 and r3 keep their access_flag
            // bits, unlike in the zone-row layout.
            for (int i = 0; i < 8; ++i)
                c.z[i] = bit(v.ohr_flag, i);
        } else if (door) {
            c.z[0] = bit(v.ohr_flag, 0);
            c.z[1] = bit(v.ohr_flag, 1);
        }
    }
    return c;
}

// Accepts zone_name, r1 to r5 and z1 to z8 in either letter case. These are the fields
// RightsCellValue can answer.
bool IsRightsCellField(const QString& field)
{
    const QString f = field.toLower();
    if (f == "zone_name")
        return true;
    // The length test keeps out names such as "r10". A second character that is no digit makes
    // toInt give 0, which the lower bound of 1 rejects.
    if (f.size() == 2 && (f[0] == 'r' || f[0] == 'z')) {
        const int n = f.mid(1).toInt();
        return f[0] == 'r' ? (n >= 1 && n <= 5) : (n >= 1 && n <= 8);
    }
    return false;
}

// The flags come back as the texts "0" and "1", not as numbers, and an unknown field gives an
// invalid QVariant. Field numbers start at 1 and the arrays at 0, so "z3" reads z[2].
QVariant RightsCellValue(const TRightsCells& cells, const QString& field)
{
    const QString f = field.toLower();
    if (f == "zone_name")
        return cells.zone_name;
    if (!IsRightsCellField(f))
        return {};
    const int n = f.mid(1).toInt();
    return QString::number(f[0] == 'r' ? cells.r[n - 1] : cells.z[n - 1]);
}

// Adds the value when the cell shows the right off, subtracts it when on.
static void toggle(int& flag, bool on, int value) { flag += on ? -value : value; }

// Changes v in place by adding or subtracting the value of the clicked cell. The on/off state must
// come from the same v and layout, as it does here, or the sum would carry into other bits. A
// result of true does not prove that a flag changed: r4 on a row that is no door adds 0 and still
// returns true.
bool ToggleRightsCell(TRightsValues& v, const QString& field, TRightsLayout layout)
{
    const QString f = field.toLower();
    const TRightsCells c = CalcRightsCells(v, layout);
    const int k = v.state_id;
    const bool door = k == 3 || k == 4;
    if (f == "apb_flag") {
        // In the zone-column layout the anti-passback cell refuses clicks while the arm right is
        // on. The zone-row layout has no such condition.
        if (layout == TRightsLayout::ZoneColumn && c.r[1] == 1)
            return false;
        // The clicks run in a circle N, E, B and back to N, so three of them restore the first
        // value.
        if (v.apb_flag == "N")
            v.apb_flag = "E";
        else if (v.apb_flag == "E")
            v.apb_flag = "B";
        else if (v.apb_flag == "B")
            v.apb_flag = "N";
        return true;
    }
    // In this layout r1 to r5 change access_flag and z1 to z8 change ohr_flag. A value of 0 makes
    // a cell inert for that kind of row: z1 responds from state_id 2 up, z2 only for 2 and 4, r4
    // and r5 only for doors.
    if (layout == TRightsLayout::ZoneColumn) {
        if (f == "r1")
            toggle(v.access_flag, c.r[0], rfAccess);
        else if (f == "r2")
            toggle(v.access_flag, c.r[1], rfArm);
        else if (f == "r3")
            toggle(v.access_flag, c.r[2], rfDisarm);
        else if (f == "r4")
            toggle(v.access_flag, c.r[3], door ? rfBlock : 0);
        else if (f == "r5")
            toggle(v.access_flag, c.r[4], door ? rfFreePass : 0);
        else if (f == "z1")
            toggle(v.ohr_flag, c.z[0], k >= 2 ? 1 : 0);
        else if (f == "z2")
            toggle(v.ohr_flag, c.z[1], (k == 2 || k == 4) ? 2 : 0);
        else if (f.size() == 2 && f[0] == 'z') {
            // Zones 3 to 8 can be clicked for state_id 2 only. The value follows the bit order of
            // CalcRightsCells: z5 toggles 1 << 4, that is 16.
            const int n = f.mid(1).toInt();
            if (n < 3 || n > 8 || k != 2)
                return false;
            toggle(v.ohr_flag, c.z[n - 1], 1 << (n - 1));
        } else
            return false;
        return true;
    }
    // Zone-row layout.
    if (f == "r1")
        toggle(v.access_flag, c.r[0], k == 2 ? 0 : rfAccess);
    else if (f == "r2" || f == "r3") {
        // The same cell changes a different flag by kind: states 0 and 1 use the arm or disarm bit
        // of access_flag, state 2 the row's zone bit of ohr_flag, and doors bit 0 or 1 of
        // ohr_flag. This must match what CalcRightsCells shows for each kind.
        const bool arm = f == "r2";
        if (k == 0 || k == 1)
            toggle(v.access_flag, arm ? c.r[1] : c.r[2], arm ? rfArm : rfDisarm);
        else if (k == 2) {
            // Either cell toggles the one zone bit. With zone_num 3 and ohr_flag 1 a click gives 1
            // + 4 = 5, and the next one gives 5 - 4 = 1. The range test also keeps the shift count
            // from going negative.
            if (v.zone_num >= 1 && v.zone_num <= 8)
                toggle(v.ohr_flag, c.r[1], 1 << (v.zone_num - 1));
        } else if (door)
            toggle(v.ohr_flag, arm ? c.r[1] : c.r[2], arm ? 1 : 2);
    } else if (f == "r4")
        toggle(v.access_flag, c.r[3], door ? rfBlock : 0);
    else if (f == "r5")
        toggle(v.access_flag, c.r[4], door ? rfFreePass : 0);
    else
        return false;
    return true;
}

// Judges the row by its cells, not by the raw flags. In the zone-row layout a state 2 row counts
// only its own zone's bit, so zone_num 2 with ohr_flag 1 and access_flag 0 gives false. The z
// cells are looked at only in the zone-column layout, the one that fills them.
bool AnyRightSet(const TRightsValues& v, TRightsLayout layout)
{
    const TRightsCells c = CalcRightsCells(v, layout);
    for (int x : c.r)
        if (x)
            return true;
    if (layout == TRightsLayout::ZoneColumn)
        for (int x : c.z)
            if (x)
                return true;
    return false;
}

// The view decides first by controller kind, and the group can then only narrow that choice. A
// groupId of 0 or less means no group filter.
bool RightsRowShown(TRightsView view, TRightsLayout layout, int stateId, int zoneNum, const QString& ctrlGr,
                    int groupId)
{
    bool base = false;
    switch (view) {
    case TRightsView::Access:
        base = stateId != 2;
        break;
    case TRightsView::Ohr:
        // With zone rows, a state 3 reader appears in this view only through its zone 1 row. With
        // zone columns everything but state 1 is shown.
        base = layout == TRightsLayout::ZoneRow
                   ? ((stateId == 1 || stateId == 2 || stateId == 4) || (stateId == 3 && zoneNum == 1))
                   : stateId != 1;
        break;
    case TRightsView::Dop:
        base = stateId > 2;
        break;
    }
    // The number is searched together with its # marks, so group 1 is not found in "#12#" but is
    // found in "#1#12#".
    if (base && groupId > 0)
        base = ctrlGr.contains("#" + QString::number(groupId) + "#");
    return base;
}

// In the zone-row layout each view also swaps description and zone_name: the Ohr view shows the
// zone, the other two the description. In the zone-column layout neither name is in a list, so the
// view says nothing about those columns.
TViewColumns RightsViewColumns(TRightsView view, TRightsLayout layout)
{
    const bool zr = layout == TRightsLayout::ZoneRow;
    const QStringList zones{"z1", "z2", "z3", "z4", "z5", "z6", "z7", "z8"};
    TViewColumns v;
    switch (view) {
    case TRightsView::Access:
        v.shown = {"r1", "apb_flag"};
        v.hidden = QStringList{"r2", "r3"} + zones;
        if (zr) {
            v.shown << "description";
            v.hidden << "zone_name" << "r4" << "r5";
        }
        break;
    case TRightsView::Ohr:
        v.shown = QStringList{"r2", "r3"} + zones;
        v.hidden = {"r1", "apb_flag", "r4", "r5"};
        if (zr) {
            v.shown << "zone_name";
            v.hidden << "description";
        }
        break;
    case TRightsView::Dop:
        v.shown = {"r4", "r5"};
        v.hidden = QStringList{"r1", "r2", "r3", "apb_flag"} + zones;
        if (zr) {
            v.shown << "description";
            v.hidden << "zone_name";
        }
        break;
    }
    return v;
}

// States other than 0, 1 and 2 give an invalid QColor, which the caller can tell apart with
// isValid().
QColor RightsRowColor(int stateId)
{
    switch (stateId) {
    case 0:
        return QColor(0xFD, 0xF0, 0xC9);
    case 1:
        return QColor(0xE8, 0xFC, 0xC7);
    case 2:
        return QColor(0x5D, 0xF6, 0xC5);
    default:
        return {};
    }
}

// token_id and oper_id are put in as constants, so that each row carries its owner and the current
// operator. Only the zone-row procedure returns zone_num.
QString TokenRightsSql(TRightsLayout layout, int tokenId, const QString& tokenCode)
{
    const bool zr = layout == TRightsLayout::ZoneRow;
    return "select reader_id, description, " + Sql::num(tokenId) +
           " token_id, access_flag, schedule_flag, mask_flag, sched_id, " +
           " ctrl_id, ctrl_name, state_id, apb_flag, mask_name, exec_id, begin_exec, ctrl_gr, ohr_flag, " +
           (zr ? "modes, zone_num, " : "modes, ") + Sql::num(CurOperId) + " oper_id from " +
           (zr ? "pr_get_access_rights_func" : "pr_get_access_rights") + " (" + Sql::quote(tokenCode) + ", " +
           Sql::quote(CurLevelReader) + ", " + Sql::num(CurProfId) + ") order by ctrl_name, description";
}

// CopyProfileIntoRights reads this query by column name too, so a column renamed or dropped here
// must be followed there.
QString ProfileRightsSql(TRightsLayout layout, int profileId)
{
    const bool zr = layout == TRightsLayout::ZoneRow;
    return "select reader_id, description, state_id, access_flag, schedule_flag, mask_flag, exec_id, begin_exec, "
           "ctrl_gr, sched_id,  ctrl_id, ctrl_name, apb_flag, mask_name, " +
           QString(zr ? "ohr_flag, modes, zone_num from pr_get_access_profiles_func("
                      : "ohr_flag, modes from pr_get_access_profiles(") +
           Sql::num(profileId) + ", " + Sql::quote(CurLevelReader) + ", " + Sql::num(CurProfId) + ") order by ctrl_name";
}

// Takes no layout, since it reads the zone-row procedure in every case. Beyond ProfileRightsSql it
// gives profile_id, oper_id and the _old flag columns.
QString ProfileRightsFuncSql(int profileId)
{
    return "select " + Sql::num(profileId) + " profile_id, ctrl_id, ctrl_name, reader_id, description, " +
           " access_flag, schedule_flag, access_flag_old, schedule_flag_old, apb_flag, apb_flag_old, mask_flag, "
           "sched_id, mask_name, state_id, exec_id, begin_exec, ctrl_gr," +
           Sql::num(CurOperId) + " oper_id, ohr_flag, modes, zone_num " + " from pr_get_access_profiles_func(" +
           Sql::num(profileId) + ", " + Sql::quote(CurLevelReader) + ", " + Sql::num(CurProfId) +
           ") p order by ctrl_name, description";
}

// The query that takes this text must name the controllers table c. DefaultReadersSql appends it
// directly after its own where conditions.
QString ReaderScopeClause()
{
    // The scope kit's rule, which the grids' filling procedures share: a
    // controller stands in the building of its line.
    return ScopeFilter(TScopeList::Controllers, "c");
}

// A bare condition without a leading "and", for a statement whose table has a reader_id column.
QString RightsRowsScope()
{
    // The filling procedures' own test, so that the rows guarded are the
    // rows shown: a stored row within the scope is always listed.
    return "reader_id in (select r.reader_id from readers r join controllers c on c.ctrl_id=r.ctrl_id where "
           "r.reader_id>0 and c.ctrl_id>0 and fn_in_reader_scope(c.ctrl_id, c.build_id, c.client_id, " +
           Sql::quote(CurLevelReader) + ", " + Sql::num(CurProfId) + ")=1)";
}

// The casts give each column the type and width that rows appended later need, as a plain '' or
// '#' would make a column too narrow for real names and group lists. The owner column is named by
// kind, to match the ownerField given to AddDefaultRightsRows.
QString EmptyRightsRowsSql(TRightsLayout layout, bool profile)
{
    // The shape of the filling procedures' rows, with no row.
    return QString("select r.reader_id, r.description, 0 %1, cast(0 as smallint) access_flag, "
                   "cast(0 as smallint) schedule_flag, cast('N' as char(1)) mask_flag, 0 sched_id, c.ctrl_id, "
                   "c.ctrl_name, c.state_id, cast('N' as char(1)) apb_flag, cast('' as varchar(128)) mask_name, "
                   "0 exec_id, cast(null as timestamp) begin_exec, cast('#' as varchar(2000)) ctrl_gr, "
                   "0 oper_id, cast(0 as smallint) ohr_flag, 0 modes%2 "
                   "from readers r join controllers c on r.ctrl_id=c.ctrl_id where %3=-1")
        .arg(profile ? "profile_id" : "token_id",
             layout == TRightsLayout::ZoneRow ? ", 0 zone_num" : "",
             profile ? "c.ctrl_id" : "r.reader_id");
}

QString DefaultReadersSql(TRightsLayout layout, bool profile)
{
    // The groups of each controller, as the filling procedures give them, so
    // that the group filter keeps a new card's rows.
    if (profile)
        return "select r.reader_id, r.description, c.ctrl_id, c.ctrl_name, state_id, reader_code_number, "
               "fn_ctrl_gr(c.ctrl_id) ctrl_gr from readers r join controllers c on r.ctrl_id=c.ctrl_id " +
               QString(" where r.reader_id>0 and r.invisible='N' ") + ReaderScopeClause() +
               " order by ctrl_name, description";
    // The token's form also leaves out invisible controllers. reader_code_number is selected only
    // for zone rows, the one layout where AddDefaultRightsRows reads it for a token.
    return "select r.reader_id, r.description, c.ctrl_id, c.ctrl_name, state_id, fn_ctrl_gr(c.ctrl_id) ctrl_gr" +
           QString(layout == TRightsLayout::ZoneRow ? ", reader_code_number" : "") +
           "  from readers r join controllers c on r.ctrl_id=c.ctrl_id  where r.reader_id>0 and c.invisible='N' "
           " and r.invisible='N' " +
           ReaderScopeClause() + " order by ctrl_name desc, description desc";
}

// Offers the controller's own masks together with the schedules placed in its seven sched_flags
// slots. Slot n gets the flag 1 << (n - 1), so slot 1 gives 1, slot 4 gives 8 and slot 7 gives 64.
// Slots holding 0 add nothing.
QString ScheduleChoicesSql(int ctrlId)
{
    const QString id = Sql::num(ctrlId);
    QString sql = "select schedmask_id schedule_id, mask_name, schedule_flag, 0 exec_id from sched_mask where ctrl_id=" + id;
    for (int slot = 1; slot <= 7; ++slot)
        sql += QString(" union select schedule_id, name mask_name, %1 schedule_flag, 0 exec_id from schedules ")
                   .arg(1 << (slot - 1)) +
               QString(" where schedule_id=(select schedule_id%1 from sched_flags where ctrl_id=").arg(slot) + id +
               QString(" and schedule_id%1>0) ").arg(slot);
    // Sorts by the second column, the name; a union is ordered by column position.
    return sql + " order by 2";
}

// Appends a row without any right for each reader in scope. The owner field also picks the reader
// list: "profile_id" takes the profile's, any other name the token's.
void AddDefaultRightsRows(DataSet& grid, TRightsLayout layout, const QString& ownerField, int ownerId)
{
    const bool zr = layout == TRightsLayout::ZoneRow;
    const bool profile = ownerField == "profile_id";
    struct Reader {
        int reader_id, ctrl_id, state_id, rcn;
        QString description, ctrl_name, ctrl_gr;
    };
    // The readers are collected first, so the shared query is closed again before the grid
    // changes.
    std::vector<Reader> readers;
    {
        dbkit::Query& q = DM->quTOuterRead;
        q.close();
        q.setSql(DefaultReadersSql(layout, profile));
        for (q.open(); !q.eof(); q.next())
            readers.push_back({q.value("reader_id").toInt(), q.value("ctrl_id").toInt(), q.value("state_id").toInt(),
                               zr ? q.value("reader_code_number").toInt() : 0, q.value("description").toString(),
                               q.value("ctrl_name").toString(), q.value("ctrl_gr").toString()});
        q.close();
    }
    // The token's reader list comes in descending order because the rows
    // used to be inserted at the cursor; either way the grid ends ascending.
    if (!profile)
        std::reverse(readers.begin(), readers.end());
    const QDateTime weekly(WeeklyReferenceDate(), QTime(0, 0));
    for (const Reader& r : readers) {
        // Only a state 2 reader in the zone-row layout gets eight rows, one per zone; the others
        // get one.
        const int zones = zr && r.state_id == 2 ? 8 : 1;
        for (int z = 0; z < zones; ++z) {
            const int row = grid.appendRow();
            grid.setValue(row, "reader_id", r.reader_id);
            grid.setValue(row, "description", r.description);
            grid.setValue(row, ownerField, ownerId);
            grid.setValue(row, "access_flag", 0);
            grid.setValue(row, "schedule_flag", 255);
            grid.setValue(row, "mask_flag", "N");
            grid.setValue(row, "sched_id", 0);
            grid.setValue(row, "ctrl_id", r.ctrl_id);
            grid.setValue(row, "ctrl_name", r.ctrl_name);
            grid.setValue(row, "state_id", r.state_id);
            grid.setValue(row, "apb_flag", "N");
            grid.setValue(row, "mask_name", "круглосуточно");
            grid.setValue(row, "exec_id", 255);
            // Zone rows start with the weekly reference date at midnight, which IsWeeklyReference
            // recognises. The zone-column layout starts with null.
            grid.setValue(row, "begin_exec", zr ? QVariant(weekly) : QVariant());
            grid.setValue(row, "ctrl_gr", r.ctrl_gr);
            grid.setValue(row, "oper_id", CurOperId);
            grid.setValue(row, "ohr_flag", 0);
            grid.setValue(row, "modes", 0);
            // The first row takes its zone from the reader's code number, so code 0 gives zone 1
            // and code 1 gives zone 2. The further rows of a state 2 reader take 2 to 8 from the
            // loop.
            if (zr)
                grid.setValue(row, "zone_num", z == 0 ? r.rcn + 1 : z + 1);
        }
    }
    grid.first();
}

// Overwrites the rights of the grid rows whose reader occurs in the profile; rows of other readers
// keep their values. The filter limits the copy to some rows, and an empty function means all of
// them.
void CopyProfileIntoRights(DataSet& grid, TRightsLayout layout, int profileId, const std::function<bool(int)>& shown)
{
    struct Src {
        QVariant schedule_flag, access_flag, apb_flag, exec_id, begin_exec, mask_name, ohr_flag, modes;
    };
    std::map<int, Src> byReader; // the first profile row of each reader
    dbkit::Query& q = DM->quTOuterRead;
    q.close();
    q.setSql(ProfileRightsSql(layout, profileId));
    for (q.open(); !q.eof(); q.next()) {
        const int reader = q.value("reader_id").toInt();
        // Later profile rows of the same reader are skipped, so all grid rows of a reader get
        // equal values.
        if (byReader.count(reader))
            continue;
        byReader[reader] = {q.value("schedule_flag"), q.value("access_flag"), q.value("apb_flag"),
                            q.value("exec_id"),       q.value("begin_exec"),  q.value("mask_name"),
                            q.value("ohr_flag"),      q.value("modes")};
    }
    q.close();
    for (int row = 0; row < grid.rowCount(); ++row) {
        if (shown && !shown(row))
            continue;
        const auto it = byReader.find(grid.value(row, "reader_id").toInt());
        if (it == byReader.end())
            continue;
        const Src& s = it->second;
        // The zone rows keep their own zone_num: display and clicks depend on it.
        grid.setValue(row, "schedule_flag", s.schedule_flag);
        grid.setValue(row, "access_flag", s.access_flag);
        grid.setValue(row, "apb_flag", s.apb_flag);
        grid.setValue(row, "exec_id", s.exec_id);
        grid.setValue(row, "begin_exec", s.begin_exec);
        grid.setValue(row, "mask_name", s.mask_name);
        // Each zone row receives the whole byte and shows its own bit of it: with ohr_flag 5 the
        // rows of zones 1 and 3 come out on.
        grid.setValue(row, "ohr_flag", s.ohr_flag);
        grid.setValue(row, "modes", s.modes);
        grid.setValue(row, "oper_id", CurOperId);
    }
}

// Gives one record per reader with at least one changed row, in the order the readers first appear
// in the grid. The zone rows of a reader each hold an ohr_flag of their own, so its bits are
// gathered from all of them and not taken from a single row.
std::vector<TRightsWrite> RightsRowsToWrite(const DataSet& grid, TRightsLayout layout)
{
    struct Acc {
        TRightsWrite w;
        bool haveBase = false;
        bool baseChanged = false;
        int zoneBits = 0;     // bits taken from their own zone rows
        int zoneMask = 0;     // which bits those are
        bool anyChange = false;
        bool allNew = true;
    };
    std::map<int, Acc> acc;
    std::vector<int> order;
    for (int row = 0; row < grid.rowCount(); ++row) {
        const int reader = grid.value(row, "reader_id").toInt();
        // try_emplace leaves an existing entry alone, so rows of one reader add up even when they
        // are not adjacent. The map sorts by id, which is why the grid order is kept apart in a
        // vector.
        auto [it, inserted] = acc.try_emplace(reader);
        if (inserted)
            order.push_back(reader);
        Acc& a = it->second;
        const auto state = grid.rowState(row);
        const bool changed = state != DataSet::Unchanged;
        a.anyChange = a.anyChange || changed;
        // One row that was not inserted is enough to make the reader count as already stored.
        a.allNew = a.allNew && state == DataSet::Inserted;
        // The reader's values come from a changed row when there is one.
        if (!a.haveBase || (changed && !a.baseChanged)) {
            // The first row serves as a start and is replaced at most once, by the first changed
            // row. Changed rows after that one no longer alter these values; they still contribute
            // their zone bit below.
            a.w.reader_id = reader;
            a.w.access_flag = grid.value(row, "access_flag").toInt();
            a.w.schedule_flag = grid.value(row, "schedule_flag").toInt();
            a.w.apb_flag = grid.value(row, "apb_flag").toString();
            a.w.exec_id = grid.value(row, "exec_id").toInt();
            a.w.begin_exec = grid.value(row, "begin_exec");
            a.w.ohr_flag = grid.value(row, "ohr_flag").toInt();
            a.w.modes = grid.value(row, "modes").toInt();
            a.w.oper_id = grid.value(row, "oper_id").toInt();
            a.haveBase = true;
            a.baseChanged = changed;
        }
        // Unchanged rows take part as well, or the zones nobody clicked would lose their bits in
        // the merged flag.
        if (layout == TRightsLayout::ZoneRow && grid.value(row, "state_id").toInt() == 2) {
            const int z = grid.value(row, "zone_num").toInt();
            if (z >= 1 && z <= 8) {
                const int b = 1 << (z - 1);
                a.zoneMask |= b;
                if (grid.value(row, "ohr_flag").toInt() & b)
                    a.zoneBits |= b;
            }
        }
    }
    std::vector<TRightsWrite> out;
    for (int reader : order) {
        Acc& a = acc[reader];
        if (!a.anyChange)
            continue;
        // Bits that have their own row replace those of the base row, the rest stay. With eight
        // rows, zone 1 holding 1, zone 3 holding 4 and the others 0, the mask is 255 and the
        // result 5. Without zone rows the mask is 0 and the base value passes through, cut to
        // eight bits.
        a.w.ohr_flag = ((a.w.ohr_flag & ~a.zoneMask) | a.zoneBits) & 0xFF;
        a.w.isNew = a.allNew;
        // One bad value throws and no list is returned. In DeliverTokenRights the first delete has
        // already run by then, so the caller must treat the whole delivery as failed.
        checkByte(a.w.access_flag, "access_flag");
        out.push_back(a.w);
    }
    return out;
}

// The names must match the placeholders of the statement they are bound to. The owner's name is
// passed in because it differs by table; DeliverTokenRights gives "old_token_id". An empty
// apb_flag is written as "N".
Params RightsWriteParams(const TRightsWrite& w, const QString& ownerParam, int ownerId)
{
    Params p;
    p.set("old_reader_id", w.reader_id);
    p.set(ownerParam, ownerId);
    p.set("new_access_flag", w.access_flag);
    p.set("new_schedule_flag", w.schedule_flag);
    p.set("new_apb_flag", w.apb_flag.isEmpty() ? QString("N") : w.apb_flag);
    p.set("new_exec_id", w.exec_id);
    p.set("new_begin_exec", w.begin_exec);
    p.set("new_oper_id", w.oper_id);
    p.set("new_ohr_flag", w.ohr_flag);
    p.set("new_modes", w.modes);
    return p;
}

// Stores the changed rights first and asks for the token's commands last, so that
// put_token_commands runs on the new rows. All statements use the one transaction DM->trWrite.
void DeliverTokenRights(DataSet& grid, TRightsLayout layout, int tokenId, bool markAll)
{
    dbkit::Database& db = DM->IBDB;
    dbkit::Transaction& tr = DM->trWrite;
    Params tok;
    tok.set("token_id", tokenId);
    dbkit::execSql(db, tr, "delete from token_last where token_id=:token_id", tok);
    // The statement updates or inserts by reader and token, so isNew is not needed here. Each
    // written row gets flag 'Y' and a fresh date_record.
    for (const TRightsWrite& w : RightsRowsToWrite(grid, layout))
        dbkit::execSql(db, tr,
                       "update or insert into access_rights (reader_id, token_id, access_flag,  schedule_flag, "
                       "apb_flag, exec_id, begin_exec, flag, date_record,\n"
                       "oper_id, ohr_flag, modes) values (:old_reader_id, :old_token_id, :new_access_flag,  "
                       ":new_schedule_flag, :new_apb_flag, :new_exec_id, :new_begin_exec, 'Y', \n"
                       "current_timestamp, :new_oper_id, :new_ohr_flag, :new_modes) matching (reader_id, token_id)",
                       RightsWriteParams(w, "old_token_id", tokenId));
    dbkit::execSql(db, tr, "delete from real_access_rights where token_id=:token_id", tok);
    dbkit::execSql(db, tr, "execute procedure put_invis_rights(:token_id)", tok);
    // Only the token's own waiting rights commands: in control_plan the same
    // column holds channel, zone and loop numbers of other commands. The
    // mark stays out of the index choice ("flag || ''"): ANDed with the
    // token's index, the flag's index read the whole waiting deferred queue
    // for every token delivered.
    Params plan = tok;
    // Old waiting commands go before put_token_commands runs; in the reverse order this delete
    // would also take matching commands that call had just queued.
    plan.set("c1", cmdWriteRights);
    plan.set("c2", cmdWriteRightsBatch);
    dbkit::execSql(db, tr,
                   " delete from control_plan where reader_code_number=:token_id and command_code in (:c1, :c2) "
                   "and flag || ''='Y'",
                   plan);
    // The rows written above already have the flag; this extends it to the token's unchanged rows,
    // for a caller that wants all of them delivered again.
    if (markAll)
        dbkit::execSql(db, tr, " update access_rights set flag='Y' where token_id=:token_id", tok);
    dbkit::execSql(db, tr, "execute procedure put_token_commands (:token_id) ", tok);
    NotifyCommandServer();
}
