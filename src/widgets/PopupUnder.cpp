/*
 * Opens a menu from the bottom left corner of its button.
 */
#include "PopupUnder.h"

#include <QMenu>
#include <QWidget>

void PopupUnder(QMenu* menu, QWidget* button)
{
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}
