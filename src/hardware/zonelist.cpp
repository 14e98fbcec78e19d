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

void AddInEditor(int& current, const std::function<bool(int&)>& editor, const std::function<void()>& reread)
{
    int id = 0;
    if (!editor(id))
        return;
    current = id;
    reread();
}

void EditInEditor(int current, const std::function<bool(int)>& editor, const std::function<void()>& reread)
{
    if (current > 0 && editor(current))
        reread();
}
