#pragma once

#include <QSet>
#include <QString>


// Function rights of the current operator's profile for one window, looked
// up by the window's form name. Each flag holds the database's letter; only
// the exact 'Y' grants, and a missing row grants nothing.
struct TFuncRights {
    QString flag_insert, flag_update, flag_delete, flag_print, flag_save, flag_exec, flag_export, flag_load;

    bool Insert() const { return flag_insert == QLatin1String("Y"); }
    bool Update() const { return flag_update == QLatin1String("Y"); }
    bool Delete() const { return flag_delete == QLatin1String("Y"); }
    bool Print() const { return flag_print == QLatin1String("Y"); }
    bool Save() const { return flag_save == QLatin1String("Y"); }
    bool Exec() const { return flag_exec == QLatin1String("Y"); }
    bool Export() const { return flag_export == QLatin1String("Y"); }
    bool Load() const { return flag_load == QLatin1String("Y"); }
};

// The flags of the function whose form_name is formName (a window's own Name,
// or "fmHard", "fmDep", "fmTokens", "fmWorkMask" where a window borrows
// another's), for the profile of CurOperId.
TFuncRights ReadFormRights(const QString& formName);

// Which flag governs an action (see TFormActions, which binds a window's
// actions to them).
enum class TFuncFlag { Insert, Update, Delete, Print, Save, Exec, Export, Load };
bool FlagGranted(const TFuncRights& rights, TFuncFlag flag);

// The main-menu items (skud_func.menu_name) whose flag_browse is 'Y' for the
// current operator's profile: the windows he may open.
QSet<QString> BrowsableMenuItems();

// Whether the current operator may browse the function of the main-menu item
// menuName; an item that stands for no function is open to everybody.
bool MenuItemBrowsable(const QString& menuName);
