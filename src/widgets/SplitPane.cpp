/*
 * Collapses one pane of a splitter or restores it, the caller's variable carrying the size between
 * calls.
 */
#include "SplitPane.h"

#include <QSplitter>

#include <algorithm>

bool TogglePane(QSplitter* splitter, int pane, int& remembered)
{
    const QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2 || pane < 0 || pane > 1)
        return false;
    const int total = sizes[0] + sizes[1];
    const int other = 1 - pane;
    QList<int> next{0, 0};
    if (sizes[pane] > 0) {
        remembered = sizes[pane];
        next[other] = total;
    } else {
        // With 900 pixels in all and nothing remembered, the pane gets 300 and the other 600.
        const int size = remembered > 0 ? remembered : total / 3;
        next[pane] = size;
        next[other] = std::max(0, total - size);
    }
    splitter->setSizes(next);
    return splitter->sizes().value(pane) > 0;
}
