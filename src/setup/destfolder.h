#pragma once

#include "setuppage.h"

#include <functional>

class QGroupBox;
class QLineEdit;
class QPushButton;

// The install folder and the folder of the backups.
class TfmDestFolder : public TSetupPage {
    Q_OBJECT
public:
    // programFiles: the folder the defaults and the folder dialog start in.
    explicit TfmDestFolder(const QString& programFiles, QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr;
    QPushButton* Button4 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLineEdit* edBackup = nullptr;
    QPushButton* Button5 = nullptr;

    // The folder dialog (RzSelectFolderDialog1): the chosen folder or empty.
    // Tests answer it instead of a person.
    std::function<QString(QWidget*, const QString&)> SelectFolder;

    void Button4Click();
    void Button5Click();
    void initializePage() override;
    bool validatePage() override;
    // Back: what the page holds still goes into the shared state.
    void cleanupPage() override;

private:
    void storeFolders();
    QString programFiles_;
};
