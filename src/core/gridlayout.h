#pragma once

#include <QString>

class DataGrid;
class QMenu;

// Per-operator grid layouts in arm_params, under the grid's fixed section
// name ("gr_users" ...): five rows "colcount", "width_i", "vis_i", "fieldn_i"
// and "captn_i", the lists with every entry followed by "#".

// Writes the five rows in a transaction of its own (all or nothing). Does
// nothing while disconnected; a database error reaches the caller.
void SaveGridLayout(DataGrid* grid, const QString& section);

// Applies the operator's saved layout of the grid, if there is a complete one
// that fits the grid: a layout with more columns than the grid, a width that
// is not a number or a field the grid does not show (left over from another
// version of the window) is ignored as a whole and the design layout stays.
void RestoreGridLayout(DataGrid* grid, const QString& section);

// From item firstItem on, ticks each item named "mi" + a column's lower-case
// field name after that column's visibility.
void SyncColumnMenu(QMenu* menu, DataGrid* grid, int firstItem);

// The layout as stored, and its parsing (exposed for the tests).
struct TGridLayout {
    int colCount = 0;
    QString widths, visible, fields, captions;
};
TGridLayout GridLayoutOf(const DataGrid* grid);
// False when the layout does not fit the grid (see RestoreGridLayout).
bool ApplyGridLayout(DataGrid* grid, const TGridLayout& layout);
