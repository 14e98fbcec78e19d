#pragma once

// The buttons that start a window's actions: a list window's toolbar and
// its row of push buttons, each bound to its right through TFormActions.

#include "formactions.h"
#include "formhelpers.h"
#include "globalex.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>

class QAbstractButton;
class QAction;
class QToolBar;
class QToolButton;

// Gives each button the icon of its freedesktop name.
void SetListButtonIcons(std::initializer_list<std::pair<QAbstractButton*, const char*>> icons);

// One button of a list window's toolbar: the action's name (the button's
// too), its hint, its icon's freedesktop name, the flag that allows it (none
// for refresh and close), its handler, where the button goes, and the key
// that starts it as well.
struct TToolButtonDef {
    const char* name;
    const char* text;
    const char* icon;
    std::optional<TFuncFlag> flag;
    TFormActions::Handler handler;
    QToolButton** button;
    Qt::Key key = Qt::Key_unknown;
};
// The toolbar of a list window, in the order given, each button's action
// bound to its right by `actions`.
void AddToolButtons(QToolBar* bar, TFormActions* actions, std::initializer_list<TToolButtonDef> buttons);

// A toolbar button for an action, with the icon of the freedesktop name and
// the action's text as its hint; the button takes the action's object name.
QToolButton* AddActionButton(QToolBar* bar, QAction* action, const QString& iconName);

// The members of a list window that ListButtons fills in.
struct TListButtonMembers {
    QPushButton* bbAdd = nullptr;
    QPushButton* bbEdit = nullptr;
    QPushButton* bbDel = nullptr;
    QPushButton* bbRefresh = nullptr;
    QPushButton* BtnSetTabs = nullptr;
    QPushButton* bbClose = nullptr;
    // Add, edit and delete bound to the window's rights.
    TFormActions* formActions = nullptr;
};

// The standard buttons of a list window (bbAdd, bbEdit, bbDel with the given
// captions, then bbRefresh, BtnSetTabs and bbClose), laid out in one row,
// and the window's formActions for its form name.
// Add, edit and delete are bound to the insert, update and delete flags, and
// all three to `also` besides when the window has a rule of its own; Insert
// and Delete start them from the keyboard. The form's handlers of the same
// names run them.
template <class Form>
QHBoxLayout* ListButtons(Form* form, const QString& add, const QString& edit, const QString& del,
                         const TFormActions::Granted& also = {})
{
    TFormActions* actions = form->formActions = new TFormActions(form, form->objectName());
    const auto bind = [&](QPushButton*& button, const char* name, const QString& text, TFuncFlag flag,
                          void (Form::*handler)()) {
        button = new QPushButton(text, form);
        button->setObjectName(name);
        QAction* a = actions->add(name, text, flag, also, [form, handler] { (form->*handler)(); });
        actions->bindButton(button, a);
        return a;
    };
    actions->setKey(bind(form->bbAdd, "bbAdd", add, TFuncFlag::Insert, &Form::bbAddClick), Qt::Key_Insert);
    bind(form->bbEdit, "bbEdit", edit, TFuncFlag::Update, &Form::bbEditClick);
    actions->setKey(bind(form->bbDel, "bbDel", del, TFuncFlag::Delete, &Form::bbDelClick), Qt::Key_Delete);
    form->bbRefresh = new QPushButton(QStringLiteral("Обновить"), form);
    form->BtnSetTabs = new QPushButton(QStringLiteral("Выровнять ширину столбцов по значению"), form);
    form->bbClose = new QPushButton(QStringLiteral("Закрыть"), form);
    QObject::connect(form->bbRefresh, &QPushButton::clicked, form,
                     Guarded(form->bbRefresh, [form] { form->bbRefreshClick(); }));
    QObject::connect(form->BtnSetTabs, &QPushButton::clicked, form,
                     Guarded(form->BtnSetTabs, [form] { form->BtnSetTabsClick(); }));
    QObject::connect(form->bbClose, &QPushButton::clicked, form, [form] { CloseMdiChild(form); });
    SetListButtonIcons({{form->bbAdd, "document-new"},
                        {form->bbEdit, "document-edit"},
                        {form->bbDel, "edit-delete"},
                        {form->bbRefresh, "view-refresh"},
                        {form->BtnSetTabs, "zoom-fit-width"},
                        {form->bbClose, "window-close"}});
    return ButtonRow({form->bbAdd, form->bbEdit, form->bbDel, form->bbRefresh, form->BtnSetTabs}, form->bbClose);
}
