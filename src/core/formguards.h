#pragma once

// The window kit: what every window does the same way when an operator acts
// in it. An action runs only while his profile grants it, a save either
// completes or says why not (shown here, run by the save kit beneath), and a
// text field holds no more than its column. Units that only talk to the
// database take savekit.h instead.

#include "activation.h"
#include "formhelpers.h"
#include "rights.h"
#include "savekit.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QPushButton>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class DataGrid;
class QAbstractButton;
class QAbstractItemView;
class QAction;
class QComboBox;
class QDialog;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;
class QToolButton;
class QWidget;

namespace dbkit {
class DataSet;
class DbError;
}

// A window's actions, each bound once to the right that allows it. The
// binding guards every way to start an action: its toolbar or push button,
// its key, the grid's double click and Enter, a menu holding the action. The
// right is read again from the database at the moment the action runs, so a
// hidden button reached somehow, or a right withdrawn while the window was
// open, still refuses with "Недостаточно прав для выполнения операции.".
class TFormActions : public QObject {
    Q_OBJECT
public:
    using Granted = std::function<bool()>;
    using Handler = std::function<void()>;

    // formName: the skud_func.form_name whose flags govern the window (its
    // own name, or the one it borrows).
    TFormActions(QWidget* form, const QString& formName);

    // An action the operator may start only with flag granted.
    // name: the object name (its button's name); text: its caption or hint.
    QAction* add(const QString& name, const QString& text, TFuncFlag flag, Handler handler);
    // An action governed by a condition of its own (scopes, for instance).
    QAction* add(const QString& name, const QString& text, Granted granted, Handler handler);
    // An action that needs flag and, besides, a condition of its own.
    QAction* add(const QString& name, const QString& text, TFuncFlag flag, Granted also, Handler handler);
    // An action anybody who sees the window may start (refresh, close).
    QAction* addFree(const QString& name, const QString& text, Handler handler);

    // The key starts the action while the focus is anywhere in the window
    // (a text field keeps the editing keys it uses itself), granted or not.
    void setKey(QAction* action, const QKeySequence& key);
    // A double click on the view and Enter in it start the action.
    void bindActivation(QAbstractItemView* view, QAction* action);
    // A double click on an empty list starts the action (adding, as a rule),
    // while `when` holds, if given. An empty list has no row to click, so
    // the double click is the grid's own, on its blank area.
    void bindEmptyList(DataGrid* grid, QAction* action, Granted when = {});
    // A push button that shows, hides, enables and clicks as the action does.
    void bindButton(QAbstractButton* button, QAction* action);

    // Reads the window's flags once and shows each action exactly when it is
    // granted (the window's SetVisButtons); returns the flags for controls
    // with conditions of their own.
    TFuncRights apply();

    // The action of that name, or null.
    QAction* action(const QString& name) const;

    // Whether the action is granted now (read from the database).
    bool granted(QAction* action) const;

    // Every action bound here, in the order added.
    QList<QAction*> actions() const;
    // The flag that governs the action, if one does.
    std::optional<TFuncFlag> flagOf(QAction* action) const;
    // Whether anybody who sees the window may start the action.
    bool isFree(QAction* action) const;

    const QString& formName() const { return formName_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Entry {
        QAction* action;
        bool free;
        bool byFlag;
        TFuncFlag flag;
        Granted custom;
    };
    QAction* make(const QString& name, const QString& text, Entry entry, Handler handler);
    const Entry* find(QAction* action) const;
    bool grantedBy(const Entry& e, const TFuncRights* rights) const;

    QWidget* form_;
    QString formName_;
    std::vector<Entry> entries_;
    QHash<int, QAction*> keys_;
    QHash<QObject*, QAction*> activations_;
};

// A window's activation work (SetVisButtons and what it re-reads). A
// database error there goes to the operator log as an error under the
// form's name, and the window stays as it was: an activation never shows a
// message box of its own.
void RunActivation(QObject* form, const std::function<void()>& work);

// Actions that need a row to stand on (edit and delete, unless named
// otherwise) are enabled exactly while the list is open and holds a row.
void EnableForRows(TFormActions* actions, const dbkit::DataSet* list,
                   std::initializer_list<const char*> names = {"bbEdit", "bbDel"});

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

// The headline of a failed save whose editor names none of its own.
extern const QString SaveFailedHeadline;

// Runs a save or delete. Any error rolls back the data module's write
// transaction, goes to the operator log as an error (type 3, the form's name,
// a blank and the message) and is shown in Russian after `headline`; false
// then, and the caller leaves the window open with the operator's input.
bool RunSave(QObject* form, const std::function<void()>& work, const QString& headline = SaveFailedHeadline);

// RunSave for an editor that writes back a row it read (guarded by a
// dbkit::RowSnapshot): when the row was changed on another workstation
// meanwhile, the refusal says so, keeps the operator's input and asks
// whether to read the row again; `reload` runs on Yes. A row removed
// meanwhile, or any other failure, is shown as RunSave shows it.
bool RunRowSave(QObject* form, const std::function<void()>& work, const QString& headline,
                const std::function<void()>& reload);


// Runs a window's reading (a list read again, an editor opened from it): a
// database error goes to the operator log under the form's name and is shown
// in Russian after `headline`; false then.
bool RunGuarded(QObject* form, const std::function<void()>& work, const QString& headline);

// Deletes a row once the operator answers Yes to `question`: the delete runs
// through RunSave with `headline`, and only a delete that went through
// reaches the operator log, as `logText`. True when the row is gone.
bool DeleteAsked(QObject* form, const QString& question, const std::function<void()>& del,
                 const QString& headline, const QString& logText);
// The Yes/No question of a delete that changes or removes other rows as
// well: what else goes or changes, with the counts, stands under the
// question, so that the operator knows before he answers. A count that
// cannot be read fails as `headline`; false then, as for No.
bool AskDelete(QObject* form, const QString& question, int id, const TDeleteEffects& effects,
               const QString& headline);
// DeleteAsked whose question tells the delete's effects on row `id`.
bool DeleteAsked(QObject* form, const QString& question, int id, const TDeleteEffects& effects,
                 const std::function<void()>& del, const QString& headline, const QString& logText);
// DeleteAsked for a row that may still be in use: `refusal` says why it
// cannot go (empty when it can). A refusal is shown as a warning and nothing
// is asked; a refusal that cannot be read fails as `headline`. The
// question tells the delete's `effects` on row `id`, as DeleteAsked does.
bool DeleteUnlessRefused(QObject* form, const std::function<QString()>& refusal, const QString& question,
                         const std::function<void()>& del, const QString& headline, const QString& logText,
                         int id = 0, const TDeleteEffects& effects = {});

// A required text field left empty: the rejection goes to the operator log
// as "Ввод параметров: " followed by the message with a small first letter,
// the message is shown and the field takes the focus; false then.
bool RequireText(QLineEdit* edit, const QString& message);

// An editor's "Сохранить" and "Отмена" at the right of one row; Save runs
// `onSave`, Cancel rejects the dialog, and neither is the dialog's default
// button (Enter in a field saves through the field's own signal).
QHBoxLayout* SaveCancelButtons(QDialog* dialog, QPushButton** save, QPushButton** cancel,
                               const std::function<void()>& onSave);

// A small reference editor's body: one group box of labelled text fields,
// each limited to its column of `table`, Enter in any of them saves, and
// the editor's "Сохранить" and "Отмена" below.
struct TTextFieldDef {
    QString objectName;
    QString caption;
    QString column;
    QLineEdit** edit;
};
void BuildTextFieldsEditor(QDialog* dialog, const QString& boxTitle, const QString& table,
                           const std::vector<TTextFieldDef>& fields, QPushButton** save, QPushButton** cancel,
                           const std::function<void()>& onSave);

// The declared length in characters of a text column (0 when it is not a
// text column or unknown). Read once per table from the database's
// metadata.
int ColumnLength(const QString& table, const QString& column);
// The field holds no more characters than the column, and only characters
// the database can store (KeepStorableText).
void LimitToColumn(QLineEdit* edit, const QString& table, const QString& column);
void LimitToColumn(QComboBox* combo, const QString& table, const QString& column);
void LimitToColumn(QPlainTextEdit* memo, const QString& table, const QString& column);
// Characters the database's character set cannot hold are taken out of the
// field as they are typed or pasted, and the operator is told which
// (UnstorableTextMessage).
void KeepStorableText(QLineEdit* edit);
// "Эти символы нельзя сохранить в базе данных: " and the characters.
QString UnstorableTextMessage(const QString& chars);
// The longest password whose scrambled text fits a column of that length.
int MaxPasswordLength(int scrambledColumnLength);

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
// Add, edit and delete are bound to the insert, update and delete flags, or
// all three to `granted` when the window follows a rule of its own; Insert
// and Delete start them from the keyboard. The form's handlers of the same
// names run them.
template <class Form>
QHBoxLayout* ListButtons(Form* form, const QString& add, const QString& edit, const QString& del,
                         const TFormActions::Granted& granted = {})
{
    TFormActions* actions = form->formActions = new TFormActions(form, form->objectName());
    const auto bind = [&](QPushButton*& button, const char* name, const QString& text, TFuncFlag flag,
                          void (Form::*handler)()) {
        button = new QPushButton(text, form);
        button->setObjectName(name);
        QAction* a = granted ? actions->add(name, text, granted, [form, handler] { (form->*handler)(); })
                             : actions->add(name, text, flag, [form, handler] { (form->*handler)(); });
        actions->bindButton(button, a);
        return a;
    };
    actions->setKey(bind(form->bbAdd, "bbAdd", add, TFuncFlag::Insert, &Form::bbAddClick), Qt::Key_Insert);
    bind(form->bbEdit, "bbEdit", edit, TFuncFlag::Update, &Form::bbEditClick);
    actions->setKey(bind(form->bbDel, "bbDel", del, TFuncFlag::Delete, &Form::bbDelClick), Qt::Key_Delete);
    form->bbRefresh = new QPushButton(QStringLiteral("Обновить"), form);
    form->BtnSetTabs = new QPushButton(QStringLiteral("Выровнять ширину столбцов по значению"), form);
    form->bbClose = new QPushButton(QStringLiteral("Закрыть"), form);
    QObject::connect(form->bbRefresh, &QPushButton::clicked, form, &Form::bbRefreshClick);
    QObject::connect(form->BtnSetTabs, &QPushButton::clicked, form, &Form::BtnSetTabsClick);
    QObject::connect(form->bbClose, &QPushButton::clicked, form, [form] { CloseMdiChild(form); });
    SetListButtonIcons({{form->bbAdd, "document-new"},
                        {form->bbEdit, "document-edit"},
                        {form->bbDel, "edit-delete"},
                        {form->bbRefresh, "view-refresh"},
                        {form->BtnSetTabs, "zoom-fit-width"},
                        {form->bbClose, "window-close"}});
    return ButtonRow({form->bbAdd, form->bbEdit, form->bbDel, form->bbRefresh, form->BtnSetTabs}, form->bbClose);
}
