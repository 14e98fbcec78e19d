#pragma once

class QSplitter;

// Hides or brings back one pane of a two-pane splitter, as the detail and
// photo buttons of the lists do. A pane being hidden leaves its size in
// `remembered`; brought back, it takes that size again (a third of the
// splitter when none was kept) and the other pane the rest. Returns whether
// the pane is shown afterwards; a splitter with fewer than two panes is left
// alone.
bool TogglePane(QSplitter* splitter, int pane, int& remembered);
