/*
 * Reads from the database what the current operator's profile permits, per window form and per
 * menu item. Each query finds the profile through CurOperId, and nothing is cached, so a changed
 * operator counts from the next call. The three readers share DM->quTRead: each closes it, sets
 * its SQL and parameters, and closes it again on return and on exception. DM must therefore exist,
 * and a caller still stepping through that query loses its rows.
 */
#include "rights.h"

#include "fmDM.h"
#include "session.h"


TFuncRights ReadFormRights(const QString& formName)
{
    TFuncRights r;
    dbkit::Query& q = DM->quTRead;
    q.close();
    q.setSql("select flag_insert, flag_update, flag_delete, flag_print, flag_save,  flag_exec, flag_export, flag_load "
             "from oper_func where func_id in  (select func_id from skud_func where form_name=:form_name) "
             " and prof_id =(select prof_id from opers where oper_id=:oper_id)");
    q.params().clear();
    q.setParam("form_name", formName);
    q.setParam("oper_id", CurOperId);
    try {
        q.open();
        // Only the first row is used. Without one the flags stay empty strings, which the
        // accessors of TFuncRights treat as refused.
        if (!q.eof()) {
            r.flag_insert = q.value("flag_insert").toString();
            r.flag_update = q.value("flag_update").toString();
            r.flag_delete = q.value("flag_delete").toString();
            r.flag_print = q.value("flag_print").toString();
            r.flag_save = q.value("flag_save").toString();
            r.flag_exec = q.value("flag_exec").toString();
            r.flag_export = q.value("flag_export").toString();
            r.flag_load = q.value("flag_load").toString();
        }
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    return r;
}

bool FlagGranted(const TFuncRights& r, TFuncFlag flag)
{
    // There is no default label: a flag added to TFuncFlag without a case here falls through to
    // false and is denied.
    switch (flag) {
    case TFuncFlag::Insert:
        return r.Insert();
    case TFuncFlag::Update:
        return r.Update();
    case TFuncFlag::Delete:
        return r.Delete();
    case TFuncFlag::Print:
        return r.Print();
    case TFuncFlag::Save:
        return r.Save();
    case TFuncFlag::Exec:
        return r.Exec();
    case TFuncFlag::Export:
        return r.Export();
    case TFuncFlag::Load:
        return r.Load();
    }
    return false;
}

// The inner join leaves out functions for which the profile has no oper_func row; the set folds a
// menu name shared by several functions into one entry.
QSet<QString> BrowsableMenuItems()
{
    QSet<QString> items;
    dbkit::Query& q = DM->quTRead;
    q.close();
    q.setSql("select f.menu_name from skud_func f join oper_func o on o.func_id=f.func_id "
             "where o.flag_browse='Y' and f.menu_name is not null "
             "and o.prof_id =(select prof_id from opers where oper_id=:oper_id)");
    q.params().clear();
    q.setParam("oper_id", CurOperId);
    try {
        for (q.open(); !q.eof(); q.next())
            items.insert(q.value(0).toString());
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    return items;
}

// The left join keeps a function the profile has no row for, with a null flag_browse that fails
// the test for Y. Two functions under one menu name with Y and N give false; a name no function
// carries yields no rows and stays true.
bool MenuItemBrowsable(const QString& menuName)
{
    dbkit::Query& q = DM->quTRead;
    q.close();
    q.setSql("select f.func_id, o.flag_browse from skud_func f left join oper_func o on o.func_id=f.func_id "
             "and o.prof_id =(select prof_id from opers where oper_id=:oper_id) where f.menu_name=:menu_name");
    q.params().clear();
    q.setParam("oper_id", CurOperId);
    q.setParam("menu_name", menuName);
    bool browsable = true;
    try {
        for (q.open(); !q.eof(); q.next())
            if (q.value(1).toString() != QLatin1String("Y"))
                browsable = false;
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    return browsable;
}
