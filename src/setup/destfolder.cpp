#include "destfolder.h"

#include "Icons.h"
#include "FileDialogs.h"
#include "MessageBox.h"
#include "setupengine.h"
#include "setupstate.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfmDestFolder::TfmDestFolder(const QString& programFiles, QWidget* parent)
    : TSetupPage("Выбор каталога установки", parent, HeaderBand), programFiles_(programFiles)
{
    addText("Нажмите Далее для продолжения установки. Если вы хотите выбрать другую папку для установки, нажмите "
            "Обзор.");
    const auto folderRow = [this](QGroupBox* box, const QString& caption, QLineEdit*& edit, QPushButton*& button) {
        auto* l = new QVBoxLayout(box);
        l->addWidget(new QLabel(caption, box));
        auto* row = new QHBoxLayout;
        edit = new QLineEdit(box);
        button = new QPushButton(ThemeIcon("folder-open"), "Обзор", box);
        row->addWidget(edit, 1);
        row->addWidget(button);
        l->addLayout(row);
        client->addWidget(box);
    };
    folderRow(new QGroupBox(this), "Каталог ПО СКУД Орвекс", Edit1, Button4);
    GroupBox2 = new QGroupBox(this);
    folderRow(GroupBox2, "Каталог для хранения архивных копий", edBackup, Button5);
    client->addStretch();

    SelectFolder = [](QWidget* parent, const QString& base) {
        return ChooseFolder(parent, "Выбор каталога", base);
    };
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) { edBackup->setText(text + "/Backup"); });
    connect(Button4, &QPushButton::clicked, this, &TfmDestFolder::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TfmDestFolder::Button5Click);
    SetDefaults(QDir::cleanPath(programFiles_ + "/orvex"), QString());
}

void TfmDestFolder::SetDefaults(const QString& installDir, const QString& backupDir)
{
    defaultInstall_ = installDir;
    defaultBackup_ = backupDir;
    showDefaults();
}

void TfmDestFolder::showDefaults()
{
    Edit1->setText(defaultInstall_);
    edBackup->setText(defaultBackup_.isEmpty() ? defaultInstall_ + "/Backup" : defaultBackup_);
}

// The return from the folder dialog is no new showing of the page: what
// was chosen there stays.
void TfmDestFolder::FormActivate()
{
    showDefaults();
    GroupBox2->setVisible(InstallDatabase);
}

void TfmDestFolder::Button4Click()
{
    const QString f = SelectFolder(this, programFiles_);
    if (!f.isEmpty())
        Edit1->setText(QDir::cleanPath(f + "/orvex"));
    edBackup->setText(Edit1->text() + "/Backup");
}

void TfmDestFolder::Button5Click()
{
    const QString f = SelectFolder(this, programFiles_);
    if (!f.isEmpty())
        edBackup->setText(QDir::cleanPath(f + "/Backup"));
}

void TfmDestFolder::storeFolders()
{
    InstallDir = Edit1->text();
    BackupDir = edBackup->text();
}

bool TfmDestFolder::validatePage()
{
    if (Edit1->text().trimmed().isEmpty()) {
        ShowMessage("Нужно выбрать каталог!", MessageKind::Warning);
        Button4->setFocus();
        return false;
    }
    storeFolders();
    // Nothing is made or used where another account could change it, the
    // folders' own modes included; an open one stays as it is, for the
    // administrator to close or to choose another.
    QStringList folders{InstallDir};
    if (InstallDatabase && !BackupDir.trimmed().isEmpty())
        folders << BackupDir;
    for (const QString& folder : folders)
        if (const QString why = RootFolderProblem(folder); !why.isEmpty()) {
            ShowMessage(why, MessageKind::Warning);
            return false;
        }
    // Made as the installation makes it, every missing parent too, closed
    // to others' writes: it will hold a program root runs.
    if (const QString why = MakeFolders(InstallDir, 0755, 0); !why.isEmpty()) {
        ShowMessage("Каталог не создан.\n" + why, MessageKind::Warning);
        return false;
    }
    return true;
}

void TfmDestFolder::cleanupPage() { storeFolders(); }
