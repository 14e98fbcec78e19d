#pragma once

#include "mainframe.h"

#include <QAction>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>

namespace dbkit {
class EventAlerter;
}
class IniFile;
class QApplication;
class TEventDispatch;

// The main window: MDI frame of every browser window, with the main menu, the
// bar of open windows, the status bar, and the listener of database events.
class TfmMDI : public QMainWindow, public TMainFrame {
    Q_OBJECT
public:
    explicit TfmMDI(QWidget* parent = nullptr);
    ~TfmMDI() override;

    QWidget* frameWidget() override { return this; }
    QMdiArea* mdiArea() const override { return mdiArea_; }

    // Main menu items, groups included, by component name ("miUser", "miRef").
    QAction* menuItem(const QString& name) const override { return menuItems_.value(name); }
    QStringList menuItemNames() const { return menuItems_.keys(); }
    // Toolbar buttons by component name ("tbUser").
    QAction* toolButton(const QString& name) const { return toolButtons_.value(name); }

    QToolBar* RzToolbar1 = nullptr;
    QAction* bbChangeOptions = nullptr;
    QLabel* RzVersionInfoStatus1 = nullptr; // the program's version
    QLabel* statusBD = nullptr;             // the database state glyph
    QLabel* statusText = nullptr;
    QProgressBar* statusProgress = nullptr;
    QLabel* RzClockStatus1 = nullptr;
    void setVersionText(const QString& version);

    dbkit::EventAlerter* SIBfibEventAlerter1 = nullptr;
    TEventDispatch* dispatch() const { return dispatch_; }

    // The session begins on the first activation: the login, then StartSession.
    void FormActivate();
    // What follows a successful login: events, navigator, window restore,
    // pending alarms.
    void StartSession();
    bool FormCloseQuery() { return true; }
    void FormClose();

    void RestoreOpenWindows();
    // A station is watched, not typed into: a connection lost while nobody
    // works (the database shut down, the server gone) is found by this
    // check, run every few seconds of the session, and announced as a
    // failing call announces it.
    void CheckConnection();
    void N6Click() { close(); }
    void bbChangeOptionsClick();
    void SIBfibEventAlerter1EventAlert(const QString& eventName, int eventCount);
    void RefreshAfterEvents();

    // Re-reads which windows are registered: their items, nodes and buttons
    // become enabled, the others keep the "not implemented" hint.
    void UpdateImplemented();
    // Shows the toolbar buttons of the windows that are open, hides the rest.
    void UpdateWindowButtons();

    // Gives a new child its first place: a frame that shows the form at
    // `formSize` (within the area), one title bar below and to the right of
    // the child opened before it, and back at the corner when it would not
    // fit there.
    void placeNewChild(QMdiSubWindow* sub, const QSize& formSize) override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormCreat();
    void createMenu();
    void createToolbar();
    void createStatusBar();
    void windowShown(const QString& formName);
    void watchOpenWindows();

    QMdiArea* mdiArea_ = nullptr;
    QHash<QString, QAction*> menuItems_;
    QHash<QString, QString> menuForms_; // item -> the form it opens
    QHash<QString, QAction*> toolButtons_;
    // button -> the forms whose open state it shows; the first is the one it opens
    QHash<QString, QStringList> buttonForms_;
    TEventDispatch* dispatch_ = nullptr;
    QTimer clock_;
    // Looks at the connection while nobody works with the database.
    QTimer connectionWatch_;
    bool activated_ = false;
    bool closed_ = false;
};

extern TfmMDI* fmMDI;

// Puts text in the main window's status line; nothing without a main window.
void ShowStatusText(const QString& text);

// The form opened by a main-menu item, or empty for items of their own
// (groups, settings, exit).
QString MenuItemForm(const QString& menuName);

// The windows the restore may reopen, with the menu item whose visibility
// permits it; the names are read up to each ';' and any text after the last
// ';' is dropped.
QString RestoreMenuItem(const QString& formName);
QStringList RestoreList(const QString& opened);

// Themes the main window and puts it back where it was closed, kept in
// settings.ini; a window closed and opened again keeps its size.
void ThemeMainWindow(TfmMDI* form, IniFile* ini);

// Shows the main window and runs the program until it ends: by the
// operator, a lost connection, or a stop signal (SIGTERM, SIGINT; read from
// ReadStopSignals on), which closes it as the operator would. Every loop
// ends first, an open editor's too; the main window is closed and freed
// afterwards. A stop that came before, the window never shows. The exit
// code.
int RunMainWindow(QApplication& app);
