/*
 * Builds the SQL texts behind the profile editor's function grid and scope trees, compares a
 * profile's rights with an operator's, and saves a profile. The statement builders run nothing;
 * their callers bind the parameters. A save works in one write transaction: it locks and judges
 * what is stored, writes the profile row, lets the caller write the function rows, compares the
 * resulting flags with the operator's own, and then replaces the scope rows. The flag checks read
 * in the transaction they are given, so the second one sees the rows just written and not yet
 * committed.
 */
#include "ed_operprofsave.h"

#include "fmDM.h"
#include "opersave.h"
#include "savekit.h"
#include "session.h"

#include "dbkit.h"

const QStringList OperProfileColumns = {"prof_name", "notes", "level_dep", "level_reader", "date_record"};

// The inner join lists only functions that have an oper_func row for the profile. func_id and
// o.prof_id belong in the result because OperFuncUpdateSql finds its row by that pair.
QString OperFuncSelectSql()
{
    return QString("select f.func_id, f.func_name,o.flag_insert, o.flag_update, o.flag_delete, "
                   "o.flag_print, o.flag_save, o.flag_browse, o.flag_exec, o.prof_id "
                   "from skud_func f join oper_func o on f.func_id=o.func_id "
                   "where o.prof_id=:prof_id and f.func_id not in (%1) order by 2")
        .arg(HiddenFuncIds);
}

// Writes all seven flags at once, so each must be bound even when one changed; flag_export and
// flag_load keep what they hold.
QString OperFuncUpdateSql()
{
    return "update oper_func set flag_insert=:flag_insert, flag_update=:flag_update, "
           "flag_delete=:flag_delete, flag_print=:flag_print, flag_save=:flag_save, "
           "flag_browse=:flag_browse, flag_exec=:flag_exec "
           "where prof_id=:old_prof_id and func_id=:old_func_id";
}

// A row inserted here gets the column defaults for flag_export and flag_load, since neither is
// named.
QString OperFuncInsertSql()
{
    return "insert into oper_func (prof_id, func_id, flag_insert, flag_update, flag_delete, "
           "flag_print, flag_save, flag_browse, flag_exec) values (:prof_id, :func_id, :flag_insert, "
           ":flag_update, :flag_delete, :flag_print, :flag_save, :flag_browse, :flag_exec)";
}

// Takes no parameters and returns no prof_id: a new profile has no id until SaveOperProfile draws
// one and passes it to writeFunc.
QString NewOperFuncSql()
{
    return QString("select func_name, func_id, 'N' flag_insert, 'N' flag_update,  'N' flag_delete, 'N' flag_browse, "
                   "'N' flag_exec, 'N' flag_print, 'N' flag_save  from skud_func where func_id not in (%1) "
                   "order by 1 desc")
        .arg(HiddenFuncIds);
}

QString OperProfileSql()
{
    return "select * from oper_profiles where prof_id=:prof_id";
}

// The operator's own rows narrow the list at the coarser of the two levels. With mine "F" and a
// row for firm 5, level "D" offers every department of firm 5. With mine "A" nothing is narrowed
// and the text holds no :cur_prof.
QString PeopleScopeSql(const QString& level, const QString& mine)
{
    // Both filters name the alias f, so a select that uses them must call firms f.
    const QString byBuild = " and f.build_id in  (select build_id from oper_dep where prof_id=:cur_prof)";
    const QString byFirm = " and f.firm_id in  (select firm_id from oper_dep where prof_id=:cur_prof)";
    if (level == "B")
        return "select b.build_id, b.build_name from buildings b where b.build_id>0 " +
               QString(mine != "A" ? " and build_id in (select build_id from oper_dep where prof_id=:cur_prof)" : "") +
               " order by 1";
    if (level == "F") {
        const QString restrict = mine == "B" ? byBuild : (mine == "F" || mine == "D") ? byFirm : QString();
        return "select f.build_id, b.build_name, f.firm_id, f.firm_name from  firms f left join buildings b "
               "on f.build_id=b.build_id where f.firm_id>0 " +
               restrict + " order by 1, 3";
    }
    if (level == "D") {
        const QString restrict =
            mine == "B"   ? byBuild
            : mine == "F" ? byFirm
            : mine == "D" ? QString(" and d.dep_id in  (select dep_id from oper_dep where prof_id=:cur_prof)")
                          : QString();
        // The left join keeps a firm without departments as one row with a null dep_id, unless the
        // filter on d.dep_id drops it. Sorting by the three ids keeps the rows of one building,
        // and of one firm within it, together.
        return "select f.build_id, b.build_name, f.firm_id, f.firm_name, d.dep_id, d.dep_name from  firms f "
               "left join departments d  on f.firm_id=d.firm_id left join buildings b on "
               "f.build_id=b.build_id where f.firm_id>0 " +
               restrict + " order by 1, 3, 5";
    }
    return {};
}

QString HardwareScopeSql(const QString& level, const QString& mine)
{
    if (level == "B")
        return "select b.build_id, b.build_name from buildings b where b.build_id>0 " +
               QString(mine != "A" ? " and build_id in (select build_id from oper_readers where prof_id=:cur_prof)"
                                   : "") +
               " order by 1";
    if (level == "C") {
        // An operator at level "R" is offered the clients his controllers belong to: a row of his
        // with client 7 and controller 31 lists client 7.
        const QString restrict =
            mine == "B" ? " and c.build_id=any (select build_id from oper_readers where prof_id=:cur_prof) "
            : (mine == "C" || mine == "R")
                ? " and c.client_id=any (select client_id from oper_readers where prof_id=:cur_prof) "
                : "";
        return "select c.build_id, c.client_id, client_name, b.build_name  from clients c left join buildings "
               "b on c.build_id=b.build_id where c.client_id>0" +
               restrict + " order by 1, 2";
    }
    if (level == "R") {
        // A controller with no client, or whose client has no building, gets build_id 0 instead of
        // null.
        const QString columns = "select coalesce(c.build_id, 0) build_id, b.build_name, ct.client_id, c.client_name, "
                                "ct.ctrl_id, ct.ctrl_name, ";
        const QString from = " from controllers ct left join clients c on ct.client_id=c.client_id "
                             "left join buildings b on c.build_id=b.build_id ";
        // The two halves never overlap: if the profile holds controller 12 but not 13, 12 comes
        // with mark 12 and 13 with mark 0. Scope rows of a wider level carry ctrl_id 0, which
        // matches no controller; a null there would make "not in" reject the whole second half.
        return columns + "opr.ctrl_id mark" + from +
               "join oper_readers opr on ct.ctrl_id=opr.ctrl_id where ct.ctrl_id>0 and opr.prof_id=:prof_id "
               " union " +
               columns + "0 mark" + from +
               "where ct.ctrl_id>0 and ct.ctrl_id not in (select ctrl_id from oper_readers  where "
               "prof_id=:prof_id) order by 1, 3, 5";
    }
    return {};
}

// The table and column names go into the SQL as text, so they must be fixed names from code.
// Repeated ids collapse: two departments of firm 2 give a single 2 for firm_id.
QSet<qint64> ScopeIds(const QString& table, const QString& column, int profId)
{
    QSet<qint64> ids;
    WalkQuery(DM->quTRead, "select " + column + " from " + table + " where prof_id=:prof_id",
              dbkit::Params({{"prof_id", profId}}), [&](const dbkit::Query& q) { ids.insert(q.value(0).toLongLong()); });
    return ids;
}

QStringList OperFuncFlagFields()
{
    return {"flag_insert", "flag_update", "flag_delete", "flag_print", "flag_save", "flag_browse", "flag_exec"};
}

// The two extra flags count when a whole profile is judged, so one granting flag_export is refused
// to an operator who lacks it, although the editor does not write that flag.
QStringList AllOperFuncFlagFields()
{
    return OperFuncFlagFields() + QStringList{"flag_export", "flag_load"};
}

// For example, function 12 with flag_print gives "12:flag_print". Sets are subtracted from each
// other, so every key must be built in this form.
QString FlagKey(qint64 funcId, const QString& field)
{
    return QString::number(funcId) + ':' + field;
}

namespace {

// profileSql is the SQL expression for the profile's id, and params must bind whatever it names.
// HiddenFuncIds is not applied, so flags of functions the grid leaves out are judged too.
QSet<QString> GrantedFlags(dbkit::Transaction& tr, const QString& profileSql, const dbkit::Params& params,
                           const QStringList& fields)
{
    QSet<QString> out;
    dbkit::Query q(DM->IBDB, tr);
    q.setSql("select func_id, " + fields.join(", ") + " from oper_func where prof_id=" + profileSql);
    q.params() = params;
    // Column 0 is func_id, so flag i sits in column i + 1. Null or anything but "Y" counts as not
    // granted.
    for (q.open(); !q.eof(); q.next())
        for (int i = 0; i < fields.size(); ++i)
            if (q.value(i + 1).toString() == QLatin1String("Y"))
                out.insert(FlagKey(q.value(0).toLongLong(), fields[i]));
    q.close();
    return out;
}

// Whether one scope of profile `prof` lies within the same scope of profile
// `mine`: `levels` are its letters from the widest restricted one down and
// `cols` the columns of its rows at those levels. The profile must be at
// the operator's level or below it, and each of its rows inside one of his
// at his level.
bool ScopeWithin(dbkit::Transaction& tr, const QString& table, const QStringList& levels, const QStringList& cols,
                 int prof, int mine, const QString& myLetter)
{
    if (myLetter == QLatin1String("A"))
        return true;
    const int myLevel = levels.indexOf(myLetter);
    // An empty or unknown letter of the operator's covers nothing, so the profile is refused.
    if (myLevel < 0)
        return false;
    const QString letterCol = table == QLatin1String("oper_dep") ? "level_dep" : "level_reader";
    const QString letter =
        dbkit::selectValue(DM->IBDB, tr, "select " + letterCol + " from oper_profiles where prof_id=:prof_id",
                           dbkit::Params({{"prof_id", prof}}))
            .toString()
            .trimmed();
    // "A" or a missing letter gives -1 and is refused as wider. For an operator at "F" (1), a
    // profile at "B" (0) fails and one at "D" (2) goes on to the row check.
    if (levels.indexOf(letter) < myLevel)
        return false;
    const QString col = cols[myLevel];
    // Counts the profile's rows that have no match among the operator's. Rows carry their
    // ancestors' ids, so a department row (2, 5, 40) lies within an operator's firm 5. A profile
    // without rows counts 0 and passes.
    return dbkit::selectValue(DM->IBDB, tr,
                              "select count(*) from " + table + " p where p.prof_id=:prof_id and not exists "
                              "(select 1 from " + table + " m where m.prof_id=:mine and m." + col + "=p." + col + ")",
                              dbkit::Params({{"prof_id", prof}, {"mine", mine}}))
               .toInt() == 0;
}

} // namespace

QSet<QString> ProfileFlags(dbkit::Transaction& tr, int profId, const QStringList& fields)
{
    return GrantedFlags(tr, ":prof_id", dbkit::Params({{"prof_id", profId}}), fields);
}

QSet<QString> OperatorFlags(dbkit::Transaction& tr, int operId, const QStringList& fields)
{
    // An unknown operator, or one without a profile, matches no rows and so holds no flags.
    return GrantedFlags(tr, "(select prof_id from opers where oper_id=:oper_id)",
                        dbkit::Params({{"oper_id", operId}}), fields);
}

bool ProfileWithinOperator(dbkit::Transaction& tr, int profId, int operId, int myProfId, const QString& myDep,
                           const QString& myReader)
{
    const QStringList fields = AllOperFuncFlagFields();
    // Anything left after the subtraction is a flag the operator lacks; one is enough to refuse.
    if (!(ProfileFlags(tr, profId, fields) - OperatorFlags(tr, operId, fields)).isEmpty())
        return false;
    // Levels and columns are matched by position, so both lists must run in the same order, widest
    // first.
    return ScopeWithin(tr, "oper_dep", {"B", "F", "D"}, {"build_id", "firm_id", "dep_id"}, profId, myProfId, myDep) &&
           ScopeWithin(tr, "oper_readers", {"B", "C", "R"}, {"build_id", "client_id", "ctrl_id"}, profId, myProfId,
                       myReader);
}

namespace {

// Replaces a profile's scope rows in `table` (its three id columns) by the
// chosen nodes (none for the full scope).
void WriteScopeRows(int profId, const QString& table, const QStringList& cols, const TScopeRows& rows)
{
    // Runs for the full scope as well, so a profile widened to it keeps no old rows.
    dbkit::execSql(DM->IBDB, DM->trWrite, "delete from " + table + " where prof_id=:prof_id",
                   dbkit::Params({{"prof_id", profId}}));
    if (rows.level < 0)
        return;
    const QString list = "prof_id, " + cols.join(", ");
    // Matching on all four columns makes a path given twice rewrite its own row instead of adding
    // another.
    const QString sql = "update or insert into " + table + " (" + list + ") values (:prof_id, :" + cols.join(", :") +
                        ") matching (" + list + ")";
    // Each path must hold three ids; a chosen firm 5 in building 2 is {2, 5, 0}.
    for (const QList<qint64>& ids : rows.paths)
        dbkit::execSql(DM->IBDB, DM->trWrite, sql,
                       dbkit::Params({{"prof_id", profId}, {cols[0], ids[0]}, {cols[1], ids[1]}, {cols[2], ids[2]}}));
}

QVariant LetterOrNull(const QString& letter)
{
    return letter.isEmpty() ? QVariant() : QVariant(letter);
}

} // namespace

int SaveOperProfile(int profId, const TOperProfValues& values, const dbkit::RowSnapshot* loaded,
                    const std::function<void(int id)>& writeFunc)
{
    // Leaving by an exception before the commit, one from writeFunc included, undoes every write
    // below.
    dbkit::TransactionGuard guard(DM->trWrite);
    // His own rights and the profile as it stands stay as read until the
    // commit.
    LockProfilesJudged(DM->trWrite, profId, CurOperId);
    // Read before anything is written: the operator may be editing his own
    // profile.
    const QStringList flags = OperFuncFlagFields();
    // Read after the writes, this set would already contain flags he had just added to his own
    // profile, and the later comparison would let them through.
    const QSet<QString> mine = OperatorFlags(DM->trWrite, CurOperId, flags);
    dbkit::Params p = dbkit::Params({{"prof_name", values.name},
                                     {"notes", values.notes},
                                     {"level_dep", LetterOrNull(values.levelDep)},
                                     {"level_reader", LetterOrNull(values.levelReader)}});
    int id = profId;
    if (loaded) {
        p.set("prof_id", id);
        loaded->verify(DM->IBDB, DM->trWrite);
        // Changing a profile, taking rights away as well as giving them,
        // acts on its operators: only one who holds all it grants himself
        // may, as he may change only operators within his own rights.
        if (!ProfileWithinOperatorNow(DM->trWrite, id, CurOperId))
            throw TSaveRefusal(NoRightText);
        // Stamped, so that a save that changed only the rights or the
        // scopes still tells the other editors of the profile.
        ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite,
                                          "update oper_profiles set prof_name=:prof_name,  notes=:notes, "
                                          "level_dep=:level_dep, level_reader=:level_reader, "
                                          "date_record=current_timestamp where prof_id=:prof_id",
                                          p));
    } else {
        // Generator values are not rolled back, so a refused save leaves a gap in the ids.
        id = int(dbkit::nextId(DM->IBDB, DM->trWrite, "OTHERS_ID_GEN"));
        p.set("prof_id", id);
        dbkit::execSql(DM->IBDB, DM->trWrite,
                       "insert into oper_profiles (prof_id, prof_name, notes, level_dep, level_reader, date_record)  "
                       "values (:prof_id, :prof_name, :notes, :level_dep, :level_reader, current_timestamp)",
                       p);
    }
    // Called once the profile row exists, so function rows can refer to it. It must write in
    // DM->trWrite, or the check below would not see its rows.
    if (writeFunc)
        writeFunc(id);
    // Nobody grants a right he does not hold himself (what the profile held
    // already he holds: it was judged above).
    if (!(ProfileFlags(DM->trWrite, id, flags) - mine).isEmpty())
        throw TSaveRefusal(NoRightText);
    WriteScopeRows(id, "oper_dep", {"build_id", "firm_id", "dep_id"}, values.people);
    WriteScopeRows(id, "oper_readers", {"build_id", "client_id", "ctrl_id"}, values.hardware);
    guard.commit();
    return id;
}
