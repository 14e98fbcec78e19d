#pragma once

#include "Wait.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QStringList>

// A grid as the operator reads it, and waiting for a row to show up there.

// Each row as its shown texts joined by " | ".
inline QStringList shownRows(const QAbstractItemView* grid)
{
    QStringList rows;
    const QAbstractItemModel* m = grid->model();
    if (!m)
        return rows;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data(Qt::DisplayRole).toString();
        rows << cells.join(" | ");
    }
    return rows;
}

// The first row that shows every one of `parts`, or -1.
inline int rowWith(const QAbstractItemView* grid, const QStringList& parts)
{
    const QStringList rows = shownRows(grid);
    for (int r = 0; r < rows.size(); ++r) {
        bool all = true;
        for (const QString& p : parts)
            all = all && rows.at(r).contains(p);
        if (all)
            return r;
    }
    return -1;
}

// Lets the event loop run until the grid shows a row with every one of
// `parts`; false when the time is up first.
inline bool waitForRow(const QAbstractItemView* grid, const QStringList& parts, int ms = 5000)
{
    return waitFor([&] { return rowWith(grid, parts) >= 0; }, ms);
}
