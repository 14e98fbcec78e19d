#pragma once

// What the zone-like lists of this subsystem (the controller groups, the
// sections, the sectors) show beside their reference list: the titled panes
// of their split.

#include <QString>

class QWidget;

// A pane of a split: `title` above `content`, with `bar` between them if
// given.
QWidget* TitledPane(QWidget* parent, const QString& title, QWidget* content, QWidget* bar = nullptr);
