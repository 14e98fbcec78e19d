#pragma once

// A window's actions and the rights that allow them: an action runs only
// while the operator's profile grants it, however it is started.

#include "rights.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class DataGrid;
class QAbstractButton;
class QAbstractItemView;
class QAction;
class QWidget;

namespace dbkit {
class DataSet;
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
        bool free; // else the flag is needed, and custom besides when set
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

// Actions that need a row to stand on (edit and delete, unless named
// otherwise) are enabled exactly while the list is open and holds a row.
void EnableForRows(TFormActions* actions, const dbkit::DataSet* list,
                   std::initializer_list<const char*> names = {"bbEdit", "bbDel"});
