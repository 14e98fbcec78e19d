#pragma once

#include <QString>

// Tooltip of a menu item, navigator node or toolbar button whose window is
// not part of this build.
inline const QString NotImplementedHint = QStringLiteral("Не реализовано");

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QSize;
class QWidget;

// What the units beneath the main window need of it: its MDI area, the first
// place of a new child, its menu items and the window itself. The main window
// implements it and names its lookup here when it is made, so the window
// helpers and the navigator reach it without including its header.
class TMainFrame {
public:
    virtual QWidget* frameWidget() = 0;
    virtual QMdiArea* mdiArea() const = 0;
    virtual void placeNewChild(QMdiSubWindow* sub, const QSize& formSize) = 0;
    // A main-menu item by component name ("miUser"), or nullptr.
    virtual QAction* menuItem(const QString& name) const = 0;

protected:
    ~TMainFrame() = default;
};

// The main window now, or nullptr when there is none (as in most tests).
TMainFrame* MainFrame();
// Called by the main window: how to find the one in charge (it may be
// replaced or cleared at any time, so the lookup runs at every call).
void SetMainFrameLookup(TMainFrame* (*lookup)());
