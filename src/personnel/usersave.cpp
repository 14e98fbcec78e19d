/*
 * Reads, checks and writes one employee for the editor, with no window involved. The lookups go
 * through DM->trRead and the save through DM->trWrite. The picture and schedule sets join the two:
 * they read through trRead and cache their changes, which go out through trWrite when SaveUser()
 * calls applyUpdates(). An edit starts with ReadUser(), whose snapshot comes back in
 * TUserSave::loaded so that SaveUser() can verify it before the first write.
 */
#include "usersave.h"
#include "savekit.h"

#include "editrows.h"

#include "DataSet.h"
#include "Error.h"
#include "Query.h"
#include "Transaction.h"
#include "fmDM.h"
#include "session.h"

TStoredUser ReadUser(int userId)
{
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select u.user_fam, u.user_name, u.user_sname, u.address, u.phone,  u.notes, u.user_birthdate,"
             "u.firm_id, u.dep_id, u.pos_id, u.tabnum, u.passport,  u.sex, u.first_date, u.email, u.visitor, "
             "u.sign, u.photo_id   from users u where u.user_id=:user_id");
    q.setParam("user_id", userId);
    q.open();
    if (q.eof())
        throw dbkit::DbError("Сотрудник не найден (id=" + QString::number(userId) + ")");
    TStoredUser u;
    // Taken from the same open query as the values below, so the save verifies exactly the reading
    // the operator was shown. It has to come before q.close().
    u.row = UserEditorRow.taken(userId, q);
    TUserValues& v = u.values;
    v.fam = q.value("user_fam").toString();
    v.name = q.value("user_name").toString();
    v.sname = q.value("user_sname").toString();
    v.address = q.value("address").toString();
    v.email = q.value("email").toString();
    v.notes = q.value("notes").toString();
    v.phone = q.value("phone").toString();
    v.passport = q.value("passport").toString();
    v.sex = q.value("sex").toString();
    v.firstDate = q.value("first_date");
    v.birthdate = q.value("user_birthdate");
    // From here on a NULL number and a stored 0 look the same to the caller.
    const QVariant tab = q.value("tabnum");
    v.tabnum = tab.isNull() ? 0 : tab.toInt();
    v.firmId = q.value("firm_id").toInt();
    v.depId = q.value("dep_id").toInt();
    v.posId = q.value("pos_id").toInt();
    v.sign = q.value("sign").toInt();
    u.photoId = q.value("photo_id").toInt();
    q.close();
    return u;
}

// Highest number plus one, so gaps are not filled: with 3 and 7 in use it gives 8. In an empty
// table max() is NULL, and so is NULL+1, hence the 1. The number is read, not reserved; a second
// call before a save can return it again.
int NextTabNum()
{
    const QVariant v = dbkit::selectValue(DM->IBDB, DM->trRead, "select max(tabnum)+1 from users");
    return v.isNull() ? 1 : v.toInt();
}

// The search excludes nobody: asked about the number an employee already has stored, it answers
// true because of his own row.
bool TabNumTaken(int tabnum)
{
    return !dbkit::selectValue(DM->IBDB, DM->trRead, "select user_id from users where tabnum=:tabnum",
                               dbkit::Params({{"tabnum", tabnum}}))
                .isNull();
}

// Plain SQL equality on all three parts; a person stored with NULL in one of them does not match,
// since a comparison with NULL is never true.
bool PersonNameTaken(const QString& fam, const QString& name, const QString& sname)
{
    return !dbkit::selectValue(DM->IBDB, DM->trRead,
                               "select first 1 user_id from users where user_fam=:fam and user_name=:name and "
                               "user_sname=:sname",
                               dbkit::Params({{"fam", fam}, {"name", name}, {"sname", sname}}))
                .isNull();
}

// The set has no update or delete statement: another picture means another photoes row under a new
// photo_id. It is returned unopened, with :photo_id left for the caller to set.
std::unique_ptr<dbkit::DataSet> NewUserPhotoSet()
{
    auto set = std::make_unique<dbkit::DataSet>(DM->IBDB, DM->trRead);
    set->setSelectSql("select photo_id, photo, oper_id from photoes where photo_id=:photo_id");
    set->setInsertSql("insert into photoes (photo_id, photo, oper_id, date_record) "
                      "values (:photo_id, :photo, :oper_id, current_timestamp)");
    set->setCachedUpdates(true);
    // Reading stays on trRead, while the cached insert goes through trWrite and so commits or
    // rolls back together with the users row.
    set->setUpdateTransaction(&DM->trWrite);
    return set;
}

std::unique_ptr<dbkit::DataSet> NewUserExecSet()
{
    auto set = std::make_unique<dbkit::DataSet>(DM->IBDB, DM->trRead);
    // The left join keeps a schedule row whose exec_id has no match in workmask, with a NULL name.
    // The user_id<>0 condition keeps the set empty when it is opened for id 0, an employee not yet
    // saved.
    set->setSelectSql(
        "select e.user_exec_num, e.user_id, e.exec_id, e.begin_exec, e.begin_action, e.date_record, e.oper_id, "
        "w.name from user_exec e left join workmask w on e.exec_id=w.exec_id "
        "where e.user_id=:user_id and e.user_id<>0 order by e.begin_action");
    set->setInsertSql("insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action, "
                      "date_record, oper_id) values (:user_exec_num, :user_id, :exec_id, :begin_exec, "
                      ":begin_action, :date_record, :oper_id)");
    // date_record is not among the columns set, so an edited row keeps the time it was added,
    // while oper_id moves to the operator who edited it.
    set->setUpdateSql("update user_exec set user_id=:user_id, exec_id=:exec_id, begin_exec=:begin_exec, "
                      "begin_action=:begin_action, oper_id=:oper_id where user_exec_num=:old_user_exec_num");
    set->setDeleteSql("delete from user_exec where user_exec_num=:old_user_exec_num");
    set->setCachedUpdates(true);
    set->setUpdateTransaction(&DM->trWrite);
    return set;
}

// Ids of 0 and below are left out. "order by 2" sorts by the second selected column, so changing
// the column order would change the sorting too.
QList<QPair<int, QString>> ShiftSchedules()
{
    QList<QPair<int, QString>> out;
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql("select exec_id, name from workmask where exec_id>0 order by 2");
    for (q.open(); !q.eof(); q.next())
        out.append({q.value(0).toInt(), q.value(1).toString()});
    return out;
}

// The order of steps carries the logic: both snapshots are verified before the first write, the
// picture is stored before the users row that refers to it, and that row before the schedule rows
// that need its id. The ids put into s count only once the call has returned; after an exception
// they may belong to no row.
void SaveUser(TUserSave& s)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    dbkit::Transaction& tr = DM->trWrite;
    // Every column is written back: a change made on another workstation
    // since the editor read the row would be lost without a word.
    if (s.editMode && s.loaded)
        s.loaded->verify(DM->IBDB, tr);
    // The schedule rows are written by key: one changed or removed elsewhere
    // would be overwritten or deleted again.
    if (s.editMode && s.loadedExec)
        s.loadedExec->verify(DM->IBDB, tr);
    // The picture goes with the employee: a failed save leaves no stray
    // image in the store.
    if (s.photoState == TPictureChange::Removed) {
        // Only the reference is dropped; the row in photoes stays.
        s.photoId = 0;
    } else if (s.photoState == TPictureChange::New && s.photos && s.photos->rowCount() > 0) {
        // Generator values are not rolled back, so a failed save skips a number instead of reusing
        // it.
        s.photoId = int(DM->IBDB.genId("photo_id_gen", 1));
        for (int r = 0; r < s.photos->rowCount(); ++r)
            if (s.photos->rowState(r) == dbkit::DataSet::Inserted)
                s.photos->setValue(r, "photo_id", s.photoId);
        s.photos->applyUpdates();
    }
    // By now photoId is settled: 0 for a removed picture, the generated id for a new one,
    // otherwise what the caller passed.
    const TUserValues& v = s.values;
    // Both the update and the insert use these values, so a new column has to be added here and in
    // each of the two statements.
    dbkit::Params p = dbkit::Params({{"user_name", v.name},
                                    {"user_sname", v.sname},
                                    {"user_fam", v.fam},
                                    {"user_birthdate", v.birthdate},
                                    {"first_date", v.firstDate},
                                    {"sex", v.sex},
                                    {"passport", v.passport},
                                    {"phone", v.phone},
                                    {"address", v.address},
                                    {"firm_id", v.firmId},
                                    {"dep_id", v.depId},
                                    {"pos_id", v.posId},
                                    {"notes", v.notes},
                                    {"visitor", "N"},
                                    {"sign", v.sign},
                                    {"email", v.email},
                                    {"tabnum", v.tabnum},
                                    {"oper_id", CurOperId},
                                    {"photo_id", s.photoId}});
    if (s.editMode) {
        // The count of updated rows is checked, so that an employee deleted meanwhile does not
        // pass for a saved one. The text argument adds who saved and when, by the server's clock.
        ExpectRowsAffected(UserEditorRow.update(DM->IBDB, tr, s.userId, p,
                                                "oper_id=:oper_id, date_record=current_timestamp"));
    } else {
        // Drawn before the insert because the schedule rows below need the same id.
        s.userId = int(DM->IBDB.genId("user_id_gen", 1));
        p.set("user_id", s.userId);
        dbkit::execSql(DM->IBDB, tr,
                       "insert into users (user_id, user_name, user_sname, user_fam, user_birthdate, passport,  "
                       "phone, address, firm_id, dep_id, pos_id, notes, visitor, sign, tabnum, oper_id, photo_id,  "
                       "first_date, sex, email, date_record) values (:user_id, :user_name, :user_sname, "
                       ":user_fam, :user_birthdate, :passport, :phone, :address, :firm_id, :dep_id, :pos_id, "
                       ":notes, :visitor, :sign, :tabnum, :oper_id, :photo_id, :first_date, :sex, :email, "
                       "current_timestamp)",
                       p);
    }
    // The rows added in this editor get their keys and their employee now,
    // so the save touches exactly these rows and no other employee's.
    if (dbkit::DataSet* rows = s.execRows) {
        // With one row untouched, one edited and one added, the added row gets a key and the
        // employee, the edited one only the employee, the untouched one neither.
        for (int r = 0; r < rows->rowCount(); ++r) {
            if (rows->rowState(r) == dbkit::DataSet::Inserted)
                rows->setValue(r, "user_exec_num", DM->IBDB.genId("userexec_id_gen", 1));
            if (rows->rowState(r) != dbkit::DataSet::Unchanged)
                rows->setValue(r, "user_id", s.userId);
        }
        rows->applyUpdates();
    }
    guard.commit();
}
