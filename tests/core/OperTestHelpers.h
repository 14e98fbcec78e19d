#pragma once

#include "CheckTree.h"
#include "ComboValues.h"

#include <QTimer>

#include <string>

#include <functional>

// Acts on a modal window once its event loop runs (the window's global
// pointer is set by then).
inline void WhenModal(std::function<void()> act)
{
    QTimer::singleShot(0, std::move(act));
}

// The first node of a tree with that text, or null.
inline QTreeWidgetItem* NodeByText(TCheckTree* tree, const QString& text)
{
    for (QTreeWidgetItem* n : tree->nodes())
        if (n->text(0) == text)
            return n;
    return nullptr;
}

inline void Tick(TCheckTree* tree, const QString& text, bool on = true)
{
    if (QTreeWidgetItem* n = NodeByText(tree, text))
        n->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

// The names of the ticked nodes of one level, in tree order.
inline QStringList TickedTexts(TCheckTree* tree, int level)
{
    QStringList out;
    for (QTreeWidgetItem* n : tree->nodes(level))
        if (TCheckTree::isTicked(n))
            out << n->text(0);
    return out;
}

inline QStringList ComboNames(const TComboValues* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Selects the row with that name; false when there is none.
inline bool ChooseByName(TComboValues* combo, const QString& name)
{
    const int i = combo->findText(name);
    combo->setCurrentIndex(i);
    return i >= 0;
}

// Texts as gtest shows them on a failure.
inline std::string Shown(const QStringList& texts)
{
    return texts.join(" | ").toStdString();
}
