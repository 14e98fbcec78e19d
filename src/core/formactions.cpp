/*
 * Ties a form's actions to the operator's rights and to the keys, double clicks and buttons that
 * start them. make() records each action as an entry; apply() hides those not granted, and the
 * right is checked again when an action is triggered. Keys, views and buttons all go through
 * trigger(), so none of them gets round that check.
 */
#include "formactions.h"

#include "formhelpers.h"
#include "globalex.h"

#include "DataGrid.h"
#include "DataSet.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

TFormActions::TFormActions(QWidget* form, const QString& formName) : QObject(form), form_(form), formName_(formName)
{
}

QAction* TFormActions::make(const QString& name, const QString& text, Entry entry, Handler handler)
{
    auto* action = new QAction(text, form_);
    action->setObjectName(name);
    entry.action = action;
    entries_.push_back(std::move(entry));
    // Holds the action and looks its entry up at each trigger, so entries added later cannot leave
    // it with a dangling pointer. The null rights make grantedBy ask ReadFormRights again instead
    // of relying on what apply() saw.
    auto run = [this, action, handler = std::move(handler)] {
        const Entry* e = find(action);
        if (e && !e->free && !ActionGranted(grantedBy(*e, nullptr)))
            return;
        handler();
    };
    connect(action, &QAction::triggered, this, Guarded(action, std::move(run)));
    return action;
}

QAction* TFormActions::add(const QString& name, const QString& text, TFuncFlag flag, Handler handler)
{
    return make(name, text, {nullptr, false, flag, {}}, std::move(handler));
}

QAction* TFormActions::add(const QString& name, const QString& text, TFuncFlag flag, Granted also, Handler handler)
{
    return make(name, text, {nullptr, false, flag, std::move(also)}, std::move(handler));
}

QAction* TFormActions::addFree(const QString& name, const QString& text, Handler handler)
{
    // Insert only fills the field: for a free entry grantedBy does not look at the flag and flagOf
    // returns nothing.
    return make(name, text, {nullptr, true, TFuncFlag::Insert, {}}, std::move(handler));
}

void TFormActions::setKey(QAction* action, const QKeySequence& key)
{
    // Not the action's shortcut: a hidden action's key would fall silent,
    // while the operator pressing it should hear why nothing happens. A key
    // that no child takes for itself (a text field keeps Delete) reaches the
    // form, which starts the action.
    if (keys_.isEmpty())
        form_->installEventFilter(this);
    // Only the first chord of the sequence is used, and a second action given the same key
    // replaces the first.
    keys_.insert(key[0].toCombined(), action);
}

// Enter in a bound view is looked up first and ignores modifiers, so Ctrl+Enter starts the action
// as well; the form's keys must match with their modifiers. Returning true ends the key's
// handling, so the view or form does not act on it too.
bool TFormActions::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, e);
    const auto* k = static_cast<QKeyEvent*>(e);
    QAction* action = nullptr;
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
        action = activations_.value(watched);
    if (!action && watched == form_)
        action = keys_.value(k->keyCombination().toCombined());
    if (!action)
        return QObject::eventFilter(watched, e);
    action->trigger();
    return true;
}

void TFormActions::bindActivation(QAbstractItemView* view, QAction* action)
{
    connect(view, &QAbstractItemView::doubleClicked, action, [action] { action->trigger(); });
    // Enter in the view starts the action too; the view itself would only
    // move on.
    activations_.insert(view, action);
    view->installEventFilter(this);
}

// A double click on the blank area below existing rows does nothing: the model must have no rows,
// and `when`, if given, must agree.
void TFormActions::bindEmptyList(DataGrid* grid, QAction* action, Granted when)
{
    connect(grid, &DataGrid::blankDoubleClicked, action, [grid, action, when = std::move(when)] {
        if (grid->model() && grid->model()->rowCount() == 0 && (!when || when()))
            action->trigger();
    });
}

// The button copies the action's state at each change, not at binding, so bind it before apply()
// for it to follow what is hidden there. An icon the button already has is kept.
void TFormActions::bindButton(QAbstractButton* button, QAction* action)
{
    const auto follow = [button, action] {
        button->setVisible(action->isVisible());
        button->setEnabled(action->isEnabled());
    };
    connect(action, &QAction::changed, button, follow);
    connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
    if (button->icon().isNull() && !action->icon().isNull())
        button->setIcon(action->icon());
}

const TFormActions::Entry* TFormActions::find(QAction* action) const
{
    for (const Entry& e : entries_)
        if (e.action == action)
            return &e;
    return nullptr;
}

// `custom` can only narrow the right: it is asked once the flag is granted, and both must hold.
// Callers with many entries pass `rights` to spare a reading for each.
bool TFormActions::grantedBy(const Entry& e, const TFuncRights* rights) const
{
    if (e.free)
        return true;
    const bool flag = rights ? FlagGranted(*rights, e.flag) : FlagGranted(ReadFormRights(formName_), e.flag);
    return flag && (!e.custom || e.custom());
}

QAction* TFormActions::action(const QString& name) const
{
    for (const Entry& e : entries_)
        if (e.action->objectName() == name)
            return e.action;
    return nullptr;
}

bool TFormActions::granted(QAction* action) const
{
    const Entry* e = find(action);
    return e && grantedBy(*e, nullptr);
}

QList<QAction*> TFormActions::actions() const
{
    QList<QAction*> all;
    for (const Entry& e : entries_)
        all << e.action;
    return all;
}

// Empty both for a free action and for one that was not added here; isFree tells the two apart.
std::optional<TFuncFlag> TFormActions::flagOf(QAction* action) const
{
    const Entry* e = find(action);
    if (!e || e->free)
        return std::nullopt;
    return e->flag;
}

bool TFormActions::isFree(QAction* action) const
{
    const Entry* e = find(action);
    return e && e->free;
}

// Changes visibility only; enabling is left to others, such as EnableForRows. The rights are
// returned so that the form can use the same reading.
TFuncRights TFormActions::apply()
{
    const TFuncRights rights = ReadFormRights(formName_);
    for (const Entry& e : entries_)
        if (!e.free)
            e.action->setVisible(grantedBy(e, &rights));
    return rights;
}

// A closed list counts as one without rows. Each name must be that of an action already added,
// since action() returns null for others.
void EnableForRows(TFormActions* actions, const dbkit::DataSet* list, std::initializer_list<const char*> names)
{
    const bool rows = list->isOpen() && list->rowCount() > 0;
    for (const char* name : names)
        actions->action(name)->setEnabled(rows);
}
