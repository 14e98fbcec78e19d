/*
 * Builds a tool button as a child of the bar, with its icon drawn from the bar's own style.
 */
#include "listwindow.h"

#include <QToolBar>
#include <QToolButton>

QToolButton* AddToolButton(QToolBar* bar, const QString& name, const QString& hint, QStyle::StandardPixmap icon)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(bar->style()->standardIcon(icon));
    bar->addWidget(b);
    return b;
}
