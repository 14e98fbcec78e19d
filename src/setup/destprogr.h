#pragma once

#include "setupengine.h"
#include "setuppage.h"

class QCheckBox;
class QLineEdit;
class QListWidget;

// The menu group of the workstation and whether a group entry and a
// desktop shortcut are made.
class TfmDestProgr : public TSetupPage {
    Q_OBJECT
public:
    explicit TfmDestProgr(const TSetupPaths& paths, QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr;
    QListWidget* ListBox1 = nullptr; // the groups already there, for information
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;

    void initializePage() override;
    bool validatePage() override;

private:
    const TSetupPaths& paths_;
};
