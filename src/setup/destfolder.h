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

    // What the page shows each time it is shown: the folders of an
    // installation there, else the program-files folder's.
    void SetDefaults(const QString& installDir, const QString& backupDir);

    // Each time the page becomes the current one, forward or back: the
    // edits start from the defaults.
    void FormActivate();
    void Button4Click();
    void Button5Click();
    bool validatePage() override;
    // Back: what the page holds still goes into the shared state.
    void cleanupPage() override;

private:
    void storeFolders();
    void showDefaults();
    QString programFiles_;
    QString defaultInstall_;
    QString defaultBackup_;
};
