#pragma once

#include <QTextBrowser>
#include <QWidget>

// The workstation's help page in an MDI child.
class TfrmHelp : public QWidget {
    Q_OBJECT
public:
    explicit TfrmHelp(QWidget* parent = nullptr);
    ~TfrmHelp() override;

    QTextBrowser* WebBrowser1 = nullptr;

    // The page shown: the program's folder + "help/help.html".
    static QString HelpPage();
};

extern TfrmHelp* frmHelp;

// Creates the window on first use, opens the help page (re-read at every
// call) and shows the window when it is hidden.
void ShowHelpForm();

// Registers the help window for the main menu's "Справка" and the window
// restore; the program body calls it with the subsystems' registrations.
void registerHelpWindow();
