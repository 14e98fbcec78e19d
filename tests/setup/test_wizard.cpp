// The wizard's pages and their order, driven as a person would.
#include "SetupFixture.h"
#include "Wait.h"
#include "agree.h"
#include "SerialDeviceBox.h"
#include "allready.h"
#include "createbase.h"
#include "destfolder.h"
#include "destprogr.h"
#include "docopy.h"
#include "kind.h"
#include "machinestore.h"
#include "setupstate.h"
#include "setupstore.h"
#include "setupwizard.h"
#include "Peer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {

struct Wizard : SetupFixture {
    std::unique_ptr<TSetupWizard> w;

    void SetUp() override
    {
        SetupFixture::SetUp();
        ResetSetupState();
        QDir().mkpath(root + "/opt");
        w = std::make_unique<TSetupWizard>(paths, runner);
        w->show();
    }
    void TearDown() override
    {
        w.reset();
        SetupFixture::TearDown();
    }
    bool nextEnabled() const { return w->button(QWizard::NextButton)->isEnabled(); }
    // Forward to the page given, ticking the agreement on the way.
    void forwardTo(int page)
    {
        while (w->currentId() != page) {
            if (w->currentId() == TSetupWizard::pgAgree)
                w->fmAgree->CheckBox1->setChecked(true);
            const int before = w->currentId();
            w->next();
            ASSERT_NE(w->currentId(), before) << "stuck on page " << before;
        }
    }
};

} // namespace

TEST_F(Wizard, ThePagesFollowEachOtherAsTheFixedComponentsLead)
{
    forwardTo(TSetupWizard::pgCreateBase);
    EXPECT_EQ(
        w->visitedIds(),
        (QList<int>{TSetupWizard::pgHello, TSetupWizard::pgAgree, TSetupWizard::pgKind, TSetupWizard::pgDestFolder,
                    TSetupWizard::pgDestProgr, TSetupWizard::pgAllReady, TSetupWizard::pgCreateBase}));
    EXPECT_EQ(w->fmKind->Flags(), "010100");
    EXPECT_TRUE(InstallDatabase);
    EXPECT_TRUE(InstallWorkstation);
    EXPECT_FALSE(w->fmKind->RzCheckList1->isEnabled());
    EXPECT_EQ(w->fmCreateBase->title(), "Создание базы данных СКУД Орвекс");
    EXPECT_EQ(w->windowTitle(), "Установка OrvexAccess 4.0");
}

TEST_F(Wizard, NextOfTheAgreementFollowsTheTickOfAgreed)
{
    w->next();
    ASSERT_EQ(w->currentId(), TSetupWizard::pgAgree);
    EXPECT_FALSE(nextEnabled());
    w->fmAgree->CheckBox1->setChecked(true);
    EXPECT_TRUE(nextEnabled());
    w->fmAgree->CheckBox1->setChecked(false);
    EXPECT_FALSE(nextEnabled());
    w->button(QWizard::NextButton)->click();
    w->next(); // the Enter key's way: the page refuses as well
    EXPECT_EQ(w->currentId(), TSetupWizard::pgAgree);
}

TEST_F(Wizard, CancelEndsOnlyWhenConfirmed)
{
    forwardTo(TSetupWizard::pgDestFolder);
    answerYes = false;
    w->reject();
    EXPECT_EQ(messages, QStringList{"Вы действительно хотите прервать установку СКУД Орвекс?"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->currentId(), TSetupWizard::pgDestFolder);
    answerYes = true;
    w->reject();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Rejected);
}

TEST_F(Wizard, TheFolderPageKeepsAChosenFolderAcrossBackAndTheFolderDialog)
{
    forwardTo(TSetupWizard::pgDestFolder);
    TfmDestFolder* page = w->fmDestFolder;
    EXPECT_EQ(page->Edit1->text(), root + "/opt/orvex");
    EXPECT_EQ(page->edBackup->text(), root + "/opt/orvex/Backup");
    EXPECT_TRUE(page->GroupBox2->isVisible());

    QString chosen = root + "/srv";
    page->SelectFolder = [&](QWidget*, const QString& base) {
        EXPECT_EQ(base, root + "/opt");
        return chosen;
    };
    page->Button4Click();
    EXPECT_EQ(page->Edit1->text(), root + "/srv/orvex");
    EXPECT_EQ(page->edBackup->text(), root + "/srv/orvex/Backup");
    chosen = root + "/archive";
    page->Button5Click();
    EXPECT_EQ(page->edBackup->text(), root + "/archive/Backup");
    chosen.clear(); // the dialog cancelled
    page->Button5Click();
    EXPECT_EQ(page->edBackup->text(), root + "/archive/Backup");

    w->back();
    EXPECT_EQ(InstallDir, root + "/srv/orvex");
    w->next();
    EXPECT_EQ(page->Edit1->text(), root + "/srv/orvex");
    EXPECT_EQ(page->edBackup->text(), root + "/archive/Backup");
}

TEST_F(Wizard, TheFolderPageStaysWithItsMessageWhenTheFolderCannotBeMade)
{
    forwardTo(TSetupWizard::pgDestFolder);
    TfmDestFolder* page = w->fmDestFolder;
    struct {
        QString folder;
        QString message;
    } cases[] = {
        {"", "Нужно выбрать каталог!"},
        {root + "/no/such/parent/orvex", "Каталог не создан."},
    };
    for (const auto& c : cases) {
        messages.clear();
        page->Edit1->setText(c.folder);
        w->next();
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_EQ(w->currentId(), TSetupWizard::pgDestFolder);
    }
    page->Edit1->setText(root + "/orvex");
    w->next();
    EXPECT_EQ(w->currentId(), TSetupWizard::pgDestProgr);
    EXPECT_TRUE(QFileInfo(root + "/orvex").isDir());
    EXPECT_EQ(InstallDir, root + "/orvex");
    EXPECT_EQ(BackupDir, root + "/orvex/Backup");
}

TEST_F(Wizard, TheGroupAndReaderChoicesReachTheSharedStateOnNext)
{
    forwardTo(TSetupWizard::pgDestProgr);
    TfmDestProgr* group = w->fmDestProgr;
    EXPECT_EQ(group->Edit1->text(), "СКУД Орвекс");
    EXPECT_TRUE(group->CheckBox1->isChecked());
    EXPECT_TRUE(group->CheckBox2->isChecked());
    group->Edit1->setText("Доступ");
    group->CheckBox2->setChecked(false);
    w->next();
    EXPECT_EQ(GroupName, "Доступ");
    EXPECT_TRUE(CreateStartMenuGroup);
    EXPECT_FALSE(CreateDesktopShortcut);

    TfmAllReady* reader = w->fmAllReady;
    // No test of a real reader here: no device is there.
    reader->cbDevice->folders = {root + "/dev", root + "/sys"};
    reader->RefreshDevices();
    EXPECT_FALSE(reader->Panel4->isVisible());
    reader->chbComON->setChecked(true);
    EXPECT_TRUE(reader->Panel4->isVisible());
    EXPECT_FALSE(reader->chbPoln->isVisible());
    EXPECT_FALSE(SetupReaderOn) << "taken only with Next";
    reader->edCom->setValue(4);
    reader->chbMotorola->setChecked(true);
    w->next();
    EXPECT_EQ(SetupReaderPort, 4);
    EXPECT_TRUE(SetupReaderOn);
    EXPECT_FALSE(SetupOwnProtocol);
    EXPECT_FALSE(SetupReaderConfirm);
}

namespace {

// Typed key by key, as a keyboard with any layout sends them: QTest's key
// clicks carry Latin-1 only.
void typeInto(QLineEdit* e, const QString& text)
{
    for (const QChar c : text) {
        const int key = c.isLetterOrNumber() && c.unicode() < 128 ? int(c.toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(e, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(e, &release);
    }
}

} // namespace

// A password field shows (behind its mask) whatever was typed: a letter
// dropped unseen would leave a password other than the one the
// administrator believes in. Next refuses what the server cannot take.
TEST_F(Wizard, APasswordWithOtherThanLatinLettersAndDigitsIsKeptAsTypedAndRefusedOnNext)
{
    forwardTo(TSetupWizard::pgCreateBase);
    TfmCreateBase* page = w->fmCreateBase;
    EXPECT_FALSE(page->Panel7->isVisible()) << "the database is always installed: the host is this machine";
    struct {
        QString admin, account;
        QLineEdit* focused;
    } cases[] = {
        {"Admin1", "Пароль7", page->edOrvexPswd1},
        {"Админ 1", "Orvex2", page->edAdmin},
        {"Admin_1", "Orvex2", page->edAdmin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account.toStdString() + " / " + c.admin.toStdString());
        messages.clear();
        for (QLineEdit* e : {page->edAdmin, page->edAdmin1, page->edOrvexPswd1, page->edOrvexPswd}) {
            e->clear();
            EXPECT_EQ(e->echoMode(), QLineEdit::Password);
        }
        for (QLineEdit* e : {page->edAdmin, page->edAdmin1})
            typeInto(e, c.admin);
        for (QLineEdit* e : {page->edOrvexPswd1, page->edOrvexPswd})
            typeInto(e, c.account);
        EXPECT_EQ(page->edOrvexPswd1->text(), c.account);
        EXPECT_EQ(page->edAdmin->text(), c.admin);
        QTest::mouseClick(w->button(QWizard::CommitButton), Qt::LeftButton);
        EXPECT_EQ(messages, QStringList{"В паролях могут использоваться только латинские буквы и цифры!"});
        EXPECT_EQ(w->currentId(), TSetupWizard::pgCreateBase);
        EXPECT_TRUE(nextEnabled());
        EXPECT_EQ(w->focusWidget(), c.focused);
        EXPECT_TRUE(runner.calls.isEmpty()) << runner.commandLines().join(", ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(root + "/opt/orvex/help")) << "nothing changed";
    }
}

TEST_F(Wizard, AnUpdateOffersWhereTheServerTakesConnectionsNow)
{
    const QString dir = root + "/opt/orvex";
    writeFile(dir + "/settings.ini", "[access]\nhost=localhost\n");
    ASSERT_TRUE(TSetupStore(paths.at(paths.setupStore)).writeString(MachineValues::Path, dir));
    struct {
        QString conf;
        QString address, shown;
    } cases[] = {
        {"RemoteServicePort = 3050\n#RemoteBindAddress = localhost\n", "",
         "с любого адреса компьютера (для других рабочих мест)"},
        {"RemoteServicePort = 3050\nRemoteBindAddress = localhost\n", "localhost",
         "только с этого компьютера (localhost)"},
        // An address set by hand, or one the machine no longer has.
        {"RemoteBindAddress = 192.0.2.77 \nRemoteBindAddress = 10.0.0.1\n", "192.0.2.77",
         "только по адресу 192.0.2.77"},
    };
    for (const auto& c : cases) {
        writeFile(paths.firebirdConf(), c.conf.toUtf8());
        ResetSetupState();
        TSetupWizard update(paths, runner);
        EXPECT_EQ(update.fmCreateBase->cbListen->currentData().toString(), c.address) << c.conf.toStdString();
        EXPECT_EQ(update.fmCreateBase->cbListen->currentText(), c.shown) << c.conf.toStdString();
    }
}

// A record of the installation another account may have written does not
// lead the update: the wizard says why and starts from the defaults.
TEST_F(Wizard, AnUpdateFromARecordOthersMayWriteStartsFromTheDefaultsAndSaysWhy)
{
    const QString dir = root + "/srv/orvex";
    writeFile(dir + "/settings.ini", "[access]\nhost=localhost\n");
    const QString store = paths.at(paths.setupStore);
    ASSERT_TRUE(TSetupStore(store).writeString(MachineValues::Path, dir));
    ASSERT_TRUE(QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                 QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
    messages.clear();
    ResetSetupState();
    TSetupWizard update(paths, runner);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Сведения о прежней установке (" + store + ") не используются: " + store +
                               " может изменить не только root (владелец " + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name) +
                               ", права 0666). Программа установки "
                               "начинает с настроек по умолчанию.");
    EXPECT_EQ(update.fmDestFolder->Edit1->text(), root + "/opt/orvex");
    EXPECT_EQ(update.fmCreateBase->title(), "Создание базы данных СКУД Орвекс");

    // Root's own again, it leads.
    ASSERT_TRUE(QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    messages.clear();
    TSetupWizard again(paths, runner);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    EXPECT_EQ(again.fmDestFolder->Edit1->text(), dir);
}

TEST_F(Wizard, AFailingInstallationStaysOnTheDatabasePageWithItsMessageAndNeverReachesTheFinish)
{
    forwardTo(TSetupWizard::pgCreateBase);
    TfmCreateBase* page = w->fmCreateBase;
    page->edOrvexPswd1->setText("Orvex2");
    page->edOrvexPswd->setText("Orvex3");
    page->edAdmin->setText("Admin1");
    page->edAdmin1->setText("Admin1");
    w->next();
    EXPECT_EQ(messages, QStringList{"Пароли не совпадают. Уточните."});
    EXPECT_TRUE(runner.calls.isEmpty());

    // The server is not installed and apt-get fails.
    messages.clear();
    page->edOrvexPswd->setText("Orvex2");
    runner.answers["dpkg-query"] = [](const QStringList&) { return TProcessResult{true, 1, ""}; };
    // While the engine runs, Back and Cancel cannot be pressed (nothing would
    // answer them); afterwards they work again.
    bool backWhileRunning = true, cancelWhileRunning = true;
    runner.answers["apt-get"] = [&](const QStringList&) {
        backWhileRunning = w->button(QWizard::BackButton)->isEnabled();
        cancelWhileRunning = w->button(QWizard::CancelButton)->isEnabled();
        return TProcessResult{true, 100, "E: no network"};
    };
    w->next();
    EXPECT_FALSE(backWhileRunning);
    EXPECT_FALSE(cancelWhileRunning);
    EXPECT_TRUE(w->button(QWizard::BackButton)->isEnabled());
    EXPECT_TRUE(w->button(QWizard::CancelButton)->isEnabled());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Не удается установить сервер базы данных")) << messages[0].toStdString();
    // What the run changed before it stopped is said, and Next stays: the
    // administrator mends the cause and goes on.
    EXPECT_TRUE(messages[0].contains("Программа установки уже изменила на этом компьютере:\n- создан каталог "
                                     "программы " + root + "/opt/orvex со справкой.\n\nЭто остается как есть."))
        << messages[0].toStdString();
    EXPECT_EQ(w->currentId(), TSetupWizard::pgCreateBase);
    EXPECT_TRUE(nextEnabled()) << "never only back or cancel";
    EXPECT_FALSE(DbServerReady);
    for (const QString& m : messages)
        EXPECT_FALSE(m.contains("успешно"));
}

TEST_F(Wizard, TheLastStepMakesTheChosenEntriesAndGoesOnToTheFinishOrEndsWithItsMessage)
{
    InstallWorkstation = true;
    InstallDir = root + "/opt/orvex";
    GroupName = "СКУД Орвекс";
    struct {
        bool group, shortcut;
        QString desktop;
        QString menus; // empty: the usual folder
        bool finished;
        QString said;  // the start of what is shown; empty: nothing
    } cases[] = {
        {false, false, root + "/home/file/desktop", {}, true, {}}, // nothing to make: the broken desktop is not touched
        {true, true, root + "/home/desktop", {}, true, {}},
        {true, true, root + "/home/file/desktop", {}, false, "Не удается"},
        // A menu group that cannot be made is said, and the wizard goes on.
        {true, true, root + "/home/desktop", "/home/file/menus", true,
         "Не удается создать ярлык " + root + "/home/file/menus/orvex.menu"},
    };
    writeFile(root + "/home/file", "x");
    for (const auto& c : cases) {
        messages.clear();
        QDir(root + "/usr").removeRecursively();
        CreateStartMenuGroup = c.group;
        CreateDesktopShortcut = c.shortcut;
        TSetupPaths p = paths;
        p.desktopDir = c.desktop;
        if (!c.menus.isEmpty())
            p.menusMergedDir = c.menus;
        TSetupWizard wizard(p, runner);
        wizard.setStartId(TSetupWizard::pgDoCopy);
        wizard.show();
        wizard.restart();
        ASSERT_TRUE(waitFor([&] { return wizard.currentId() == TSetupWizard::pgAllRight || !wizard.isVisible(); }));
        EXPECT_EQ(wizard.currentId() == TSetupWizard::pgAllRight, c.finished) << c.desktop.toStdString();
        EXPECT_EQ(wizard.isVisible(), c.finished);
        if (c.said.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
        } else {
            EXPECT_FALSE(messages.isEmpty());
            for (const QString& m : messages)
                EXPECT_TRUE(m.startsWith(c.said)) << m.toStdString();
        }
        EXPECT_EQ(QFileInfo::exists(root + "/usr/share/applications/orvex-manager.desktop"), c.group);
        EXPECT_TRUE(wizard.fmDoCopy->RadioButton3->isChecked());
        EXPECT_EQ(wizard.fmDoCopy->RadioButton2->isChecked(), c.finished);
        EXPECT_FALSE(wizard.fmDoCopy->RadioButton1->isChecked());
    }
}

TEST_F(Wizard, ThePagesSpeakOfThisSystem)
{
    forwardTo(TSetupWizard::pgCreateBase);
    QStringList texts;
    for (const int id : w->pageIds()) {
        QWizardPage* page = w->page(id);
        texts << page->title();
        for (const QLabel* l : page->findChildren<QLabel*>())
            texts << l->text();
        for (const QAbstractButton* b : page->findChildren<QAbstractButton*>())
            texts << b->text();
        for (const QGroupBox* g : page->findChildren<QGroupBox*>())
            texts << g->title();
        for (const QListWidget* list : page->findChildren<QListWidget*>())
            for (int i = 0; i < list->count(); ++i)
                texts << list->item(i)->text();
    }
    // Words of another system, and a choice offered where there is none.
    for (const QString word : {"Windows", "Пуск", "ПУСК", "СКД", "Выберите компоненты"})
        EXPECT_TRUE(texts.filter(word).isEmpty()) << word.toStdString() << ": " << texts.filter(word).join(" | ").toStdString();
}

TEST_F(Wizard, TheShortcutGoesToTheDesktopsOfWhoStartedTheSetupAndOfTheOperatorsOwnedByThem)
{
    if (const std::string why = TTestAccounts::unavailable(); !why.empty())
        SKIP_WITHOUT_PEER(why);
    TTestAccounts accounts;
    const QString starter = accounts.user("orvst", root + "/home/st");
    const QString op = accounts.user("orvop", root + "/home/op");
    ASSERT_EQ(accounts.users.size(), 2);
    ASSERT_EQ(::chmod(QFile::encodeName(testTempDir()).constData(), 0711), 0);
    // The starter's desktop has a name of its own and is not there yet.
    writeFile(root + "/home/st/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n");
    ASSERT_EQ(QProcess::execute("chown", {"-R", starter + ":", root + "/home/st"}), 0);
    // The operator's holds a link to a file of root's in its place.
    writeFile(root + "/secret", "root's own");
    ASSERT_TRUE(QDir().mkpath(root + "/home/op/Desktop"));
    ASSERT_TRUE(QFile::link(root + "/secret", root + "/home/op/Desktop/orvexmanager.desktop"));
    ASSERT_EQ(QProcess::execute("chown", {"-R", "-h", op + ":", root + "/home/op"}), 0);

    qputenv("SUDO_USER", starter.toLocal8Bit());
    InstallWorkstation = true;
    InstallDir = root + "/opt/orvex";
    CreateStartMenuGroup = false;
    CreateDesktopShortcut = true;
    SetupOperators = {op};
    TSetupWizard wizard(paths, runner);
    wizard.setStartId(TSetupWizard::pgDoCopy);
    wizard.show();
    wizard.restart();
    ASSERT_TRUE(waitFor([&] { return wizard.currentId() == TSetupWizard::pgAllRight || !wizard.isVisible(); }));
    EXPECT_EQ(wizard.currentId(), TSetupWizard::pgAllRight) << messages.join(" | ").toStdString();

    for (const auto& [account, desktop] : {std::pair{starter, root + "/home/st/Рабочий стол"},
                                           std::pair{op, root + "/home/op/Desktop"}}) {
        const QString file = desktop + "/orvexmanager.desktop";
        EXPECT_FALSE(QFileInfo(file).isSymLink()) << file.toStdString();
        EXPECT_TRUE(readFile(file).contains("Exec=\"" + InstallDir + "/orvex-manager\"\n")) << file.toStdString();
        QString said;
        // The account's own, as the account sees it, its folder too.
        EXPECT_EQ(TTestAccounts::runAs(account, "test -O \"$1\" && test -x \"$1\" && test -O \"$2\"",
                                       {file, desktop}, &said),
                  0)
            << file.toStdString() << said.toStdString();
    }
    EXPECT_EQ(readFile(root + "/secret"), "root's own");
    EXPECT_FALSE(QFileInfo::exists(root + "/home/desktop/orvexmanager.desktop")) << "root's desktop is nobody's";
}

// A Linux account mistyped on the database page is named there, before the
// setup changes anything; corrected, the same page goes on.
TEST_F(Wizard, AnOperatorThisMachineDoesNotHaveIsNamedOnTheDatabasePageBeforeAnythingChanges)
{
    forwardTo(TSetupWizard::pgCreateBase);
    TfmCreateBase* page = w->fmCreateBase;
    for (QLineEdit* e : {page->edOrvexPswd1, page->edOrvexPswd})
        QTest::keyClicks(e, "Orvex2");
    for (QLineEdit* e : {page->edAdmin, page->edAdmin1})
        QTest::keyClicks(e, "Admin1");
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    page->edOperators->clear();
    QTest::keyClicks(page->edOperators, "root, opr2" + tag);
    QTest::mouseClick(w->button(QWizard::CommitButton), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "На этом компьютере нет пользователя Linux opr2" + tag +
                               ". Уточните список пользователей, работающих с программой.");
    EXPECT_EQ(w->currentId(), TSetupWizard::pgCreateBase);
    EXPECT_TRUE(nextEnabled());
    EXPECT_TRUE(runner.calls.isEmpty()) << runner.commandLines().join(", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + "/var/lib/orvex/machine.ini")) << "nothing changed";
    EXPECT_FALSE(QFileInfo::exists(root + "/var/lib/orvex-setup/setup.ini")) << "nothing changed";
    EXPECT_FALSE(QFileInfo::exists(root + "/opt/orvex/help"));

    // Corrected, Next runs the installation (which here stops at a server
    // that cannot be installed).
    messages.clear();
    runner.answers["dpkg-query"] = [](const QStringList&) { return TProcessResult{true, 1, ""}; };
    runner.answers["apt-get"] = [](const QStringList&) { return TProcessResult{true, 100, "E: no network"}; };
    page->edOperators->clear();
    QTest::keyClicks(page->edOperators, "root");
    QTest::mouseClick(w->button(QWizard::CommitButton), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Не удается установить сервер базы данных")) << messages[0].toStdString();
    EXPECT_EQ(TSetupStore(root + "/var/lib/orvex-setup/setup.ini").readString(MachineValues::Path), root + "/opt/orvex");
    EXPECT_TRUE(nextEnabled());
}
