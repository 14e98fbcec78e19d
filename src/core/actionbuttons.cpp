/*
 * Puts theme icons on buttons and builds a toolbar from definitions: each becomes an action in
 * TFormActions, then a button on the bar, whose pointer is handed back through the definition.
 */
#include "actionbuttons.h"

#include "Icons.h"

#include <QAbstractButton>
#include <QAction>
#include <QToolBar>
#include <QToolButton>

void SetListButtonIcons(std::initializer_list<std::pair<QAbstractButton*, const char*>> icons)
{
    for (const auto& [button, name] : icons)
        button->setIcon(ThemeIcon(QString::fromLatin1(name)));
}

QToolButton* AddActionButton(QToolBar* bar, QAction* action, const QString& iconName)
{
    action->setIcon(ThemeIcon(iconName));
    bar->addAction(action);
    // The bar makes the widget when the action is added, so it can be asked for only afterwards.
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
    if (button)
        button->setObjectName(action->objectName());
    return button;
}

void AddToolButtons(QToolBar* bar, TFormActions* actions, std::initializer_list<TToolButtonDef> buttons)
{
    for (const TToolButtonDef& b : buttons) {
        const QString name = QString::fromLatin1(b.name), text = QString::fromUtf8(b.text);
        // A definition without a flag goes through addFree. Its button field must point at a
        // pointer to fill.
        QAction* a = b.flag ? actions->add(name, text, *b.flag, b.handler) : actions->addFree(name, text, b.handler);
        *b.button = AddActionButton(bar, a, QString::fromLatin1(b.icon));
        if (b.key != Qt::Key_unknown)
            actions->setKey(a, b.key);
    }
}
