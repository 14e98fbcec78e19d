/*
 * Runs the setup as one wizard: the constructor builds every page up front, then reads what an
 * earlier run installed and fills the pages from it. The path between pages is worked out anew
 * from the current page and the shared InstallWorkstation flag, so a choice changed after going
 * back changes the pages that follow. Cancel asks first, while the close box acts as Back on the
 * pages between the first and the last.
 */
#include "setupwizard.h"

#include "agree.h"
#include "allready.h"
#include "allright.h"
#include "createbase.h"
#include "destfolder.h"
#include "destprogr.h"
#include "docopy.h"
#include "hello.h"
#include "kind.h"
#include "MessageBox.h"
#include "setuppage.h"
#include "setupstate.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>

TSetupWizard::TSetupWizard(TSetupPaths paths, TProcessRunner& runner, QWidget* parent)
    : QWizard(parent), paths_(std::move(paths))
{
    // These globals outlive a wizard, so a second one in the same process must not find the
    // engine's work marked as done.
    InstallDatabase = false;
    DbServerReady = false;
    setWindowTitle(SetupTitle);
    setWindowIcon(QIcon(":/setup/orvex.svg"));
    setWizardStyle(QWizard::ModernStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    setOption(QWizard::NoBackButtonOnLastPage);
    setOption(QWizard::NoCancelButtonOnLastPage);
    setButtonText(QWizard::BackButton, "< Назад");
    setButtonText(QWizard::NextButton, "Далее >");
    setButtonText(QWizard::CommitButton, "Далее >");
    setButtonText(QWizard::CancelButton, "Отмена");
    setButtonText(QWizard::FinishButton, "Готово");
    setPixmap(QWizard::LogoPixmap, SetupPicture(48));

    fmHello = new TfmHello;
    fmAgree = new TfmAgree;
    fmKind = new TfmKind;
    fmDestFolder = new TfmDestFolder(paths_.at(paths_.programFiles));
    fmDestProgr = new TfmDestProgr(paths_);
    fmAllReady = new TfmAllReady;
    fmCreateBase = new TfmCreateBase(paths_, runner);
    fmDoCopy = new TfmDoCopy(paths_);
    fmAllRight = new TfmAllRight;
    // The wizard takes ownership of each page here; the fm pointers only refer to them.
    setPage(pgHello, fmHello);
    setPage(pgAgree, fmAgree);
    setPage(pgKind, fmKind);
    setPage(pgDestFolder, fmDestFolder);
    setPage(pgDestProgr, fmDestProgr);
    setPage(pgAllReady, fmAllReady);
    setPage(pgCreateBase, fmCreateBase);
    setPage(pgDoCopy, fmDoCopy);
    setPage(pgAllRight, fmAllRight);
    setStartId(pgHello);
    // Runs on every arrival at the folder page, by Next or by Back, so the page can refresh itself
    // each time.
    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        if (id == pgDestFolder)
            fmDestFolder->FormActivate();
    });
    // Has to come after the pages are made, since it writes into their fields and titles.
    ShowInstalled(ReadInstalledSetup(paths_, runner));
    resize(700, 520);
}

void TSetupWizard::ShowInstalled(const TInstalledSetup& installed)
{
    // The warning comes before the check for an installation, so it is shown even when no earlier
    // setup is taken over and the pages keep their defaults.
    if (!installed.distrust.isEmpty())
        ShowMessage(installed.distrust, MessageKind::Warning);
    if (!installed.present())
        return;
    fmDestFolder->SetDefaults(installed.installDir, installed.backupDir);
    if (!installed.groupName.isEmpty())
        fmDestProgr->Edit1->setText(installed.groupName);
    fmAllReady->ShowInstalled(installed);
    fmCreateBase->ShowInstalled(installed);
    fmDoCopy->setTitle("Обновление СКУД Орвекс");
    fmAllRight->setTitle("Обновление СКУД Орвекс успешно завершено");
    fmAllRight->laDone->setText("Обновление СКУД Орвекс выполнено. Нажмите Готово для выхода из программы установки.");
}

// With the workstation chosen the path is folder, program group, ready, database; without it the
// folder page leads straight to the database page. The -1 after the last page is what makes
// QWizard treat it as final.
int TSetupWizard::nextId() const
{
    switch (currentId()) {
    case pgHello:
        return pgAgree;
    case pgAgree:
        return pgKind;
    case pgKind:
        return pgDestFolder;
    case pgDestFolder:
        return InstallWorkstation ? pgDestProgr : pgCreateBase;
    case pgDestProgr:
        return InstallWorkstation ? pgAllReady : pgCreateBase;
    case pgAllReady:
        return pgCreateBase;
    case pgCreateBase:
        return pgDoCopy;
    case pgDoCopy:
        return pgAllRight;
    default:
        return -1;
    }
}

void TSetupWizard::reject()
{
    // Nothing is left to cancel on the finish page.
    if (currentId() == pgAllRight || ConfirmSetupCancel())
        QWizard::reject();
}

void TSetupWizard::closeEvent(QCloseEvent* event)
{
    // Refused by default: only the branches that really end the program accept the event, so going
    // back a page leaves the window open.
    event->ignore();
    if (!isVisible()) {
        event->accept();
        return;
    }
    switch (currentId()) {
    case pgHello:
        // Calls done directly, not reject, so closing the welcome page asks for no confirmation.
        QWizard::done(QDialog::Rejected);
        event->accept();
        return;
    case pgAllRight:
        QWizard::done(QDialog::Accepted);
        event->accept();
        return;
    default:
        // Where Back cannot be pressed (the engine or the last step runs),
        // the close box does nothing either.
        if (QAbstractButton* back = button(QWizard::BackButton); back && back->isVisible() && back->isEnabled())
            QWizard::back();
    }
}
