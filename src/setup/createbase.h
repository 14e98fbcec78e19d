#pragma once

#include "setupengine.h"
#include "setuppage.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;

// The database page: the two passwords of the installation; Next runs the
// installation engine.
class TfmCreateBase : public TSetupPage {
    Q_OBJECT
public:
    TfmCreateBase(const TSetupPaths& paths, TProcessRunner& runner, QWidget* parent = nullptr);

    QGroupBox* GroupBox1 = nullptr;
    QFrame* Panel7 = nullptr;
    QLineEdit* edHost = nullptr;
    QFrame* Panel6 = nullptr;
    QLineEdit* edAdmin = nullptr;
    QLineEdit* edAdmin1 = nullptr;
    QFrame* Panel5 = nullptr;
    QLineEdit* edOrvexPswd1 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* edOrvexPswd = nullptr;
    // Where the server takes connections: every address of the machine
    // (further workstations), this machine alone, or one address.
    QFrame* paListen = nullptr;
    QComboBox* cbListen = nullptr;
    // The Linux accounts that will run the workstation, separated by
    // commas or blanks; the user who started the setup to begin with.
    QLineEdit* edOperators = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    // An update: the installed operators, the title of an update.
    void ShowInstalled(const TInstalledSetup& installed);

    void initializePage() override;
    // Next: the checks, then the engine; false keeps the page open.
    bool validatePage() override;
    // Next is disabled while the engine runs and after a failure that
    // trying again cannot mend.
    bool isComplete() const override;

private:
    const TSetupPaths& paths_;
    TProcessRunner& runner_;
    bool blocked_ = false;
    // A Next of this run changed the account's password.
    bool passwordChanged_ = false;
};
