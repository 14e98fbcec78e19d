#pragma once

// What the zone-like lists of this subsystem (the controller groups, the
// sections, the sectors) share beyond their reference list: the titled
// panes of the split and the handlers that open an editor and read the list
// again.

#include <QString>

#include <functional>

class QWidget;

// A pane of a split: `title` above `content`, with `bar` between them if
// given.
QWidget* TitledPane(QWidget* parent, const QString& title, QWidget* content, QWidget* bar = nullptr);

// "Новая …": the editor gives the new row's id, which becomes `current`, and
// the list is read again standing on it. Nothing happens when the editor is
// cancelled.
void AddInEditor(int& current, const std::function<bool(int&)>& editor, const std::function<void()>& reread);

// "Изменить": the editor of the current row (none when there is no row);
// the list is read again when the editor saved.
void EditInEditor(int current, const std::function<bool(int)>& editor, const std::function<void()>& reread);
