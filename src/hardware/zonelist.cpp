/*
 * Stacks a title, an optional bar and a content widget in a new box, which becomes the content's
 * parent and gives it the spare height.
 */
#include "zonelist.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

QWidget* TitledPane(QWidget* parent, const QString& title, QWidget* content, QWidget* bar)
{
    auto* box = new QWidget(parent);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new QLabel(title, box));
    if (bar)
        lay->addWidget(bar);
    content->setParent(box);
    lay->addWidget(content, 1);
    return box;
}
