#pragma once

class DataGrid;
class QObject;
class QWidget;

// The component tag: picks a panel's or label's theme role (0 plain, 1
// accent panel or caption label, 2 panel left in the form colour) and a
// grid's title-click behaviour (0 sort by the column, 1 the attendance
// grids' fixed sorts, anything else: the grid's own). Kept as the dynamic
// property "Tag"; a widget without it has tag 0.
int ComponentTag(const QObject* component);
void SetComponentTag(QObject* component, int tag);

// Themes a window and every widget inside it with the colours and fonts read
// at start-up, and gives every data grid the shared title-click and
// mouse-wheel handlers below. The window grows by 20 pixels each way, except
// the alarm pop-up "fmAlarm". Every window calls it once when it is created.
void ApplyTheme(QWidget* form);

// Sort by the clicked column; the same column again turns the direction.
void GridTitleClick(DataGrid* grid, int column);
// The attendance grids: fixed three-field sorts for the USER_NAME and A_DATE
// columns; other columns do nothing.
void GridTitleClickMulti(DataGrid* grid, int column);
// A wheel step towards the user moves to the next record, away from him to
// the previous one.
void GridMouseWheel(DataGrid* grid, int delta);
