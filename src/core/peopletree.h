#pragma once

// The people tree of a report's or a journal's filter: the people by firm
// and department, or one flat list by name while its "по алф" box is ticked,
// and a box that ticks or clears everybody. The windows word and order the
// two boxes each their own way.

#include <QString>

class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QWidget;
class TCheckTree;

struct TPeopleTreeLook {
    const char* byNameText;  // the box that lists the people flat, by name
    const char* byNameName;
    const char* tickAllText; // the box that ticks or clears everybody
    const char* tickAllName;
    // Left to right: the by-name box first, else the tick-all box.
    bool byNameFirst = true;
    // Tab goes from the tree to the tick-all box before the by-name box,
    // wherever they stand.
    bool tickAllTabsFirst = false;
    // The tree's fill: employees only, or visitors too.
    bool noVisitors = true;
    // Turning to the flat list ticks everybody in it.
    bool byNameTicksAll = false;
};

// Where the tree and its boxes go.
struct TPeopleTreeFields {
    TCheckTree*& tree; // named "tvUsers"
    QCheckBox*& byName;
    QCheckBox*& tickAll;
};

// The tree and its two boxes in `parent`, the tree filled by firm and
// department and both boxes working; returns the boxes' row, which the
// caller places with the tree.
QHBoxLayout* AddPeopleTree(QWidget* parent, const TPeopleTreeLook& look, const TPeopleTreeFields& f);

// The same in a group box `title` of `panel`, placed in `row` at `stretch`:
// the tree above its boxes.
QGroupBox* AddPeopleTreeBox(QWidget* panel, QBoxLayout* row, int stretch, const QString& title,
                            const TPeopleTreeLook& look, const TPeopleTreeFields& f);
