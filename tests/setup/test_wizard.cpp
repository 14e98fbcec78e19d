// The wizard's pages and their order, driven as a person would.
#include "SetupFixture.h"
#include "Wait.h"
#include "agree.h"
#include "allright.h"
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
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture that gives each test a fresh wizard over the fixture's own paths and runner. The choices
// the pages store (InstallDir, GroupName, SetupReaderPort and the like) are globals shared by the
// whole test program, so a test reads them after Next and the next test must not inherit them.
struct Wizard : SetupFixture {
    std::unique_ptr<TSetupWizard> w;

    void SetUp() override
    {
        // The order matters. The base sets up first, since root is used just below; the shared
        // state is cleared before the wizard is built, so that its pages do not start from what an
        // earlier test chose.
        SetupFixture::SetUp();
        ResetSetupState();
        // The parent of the default install folder root/opt/orvex. It is also the folder the
        // folder dialog is expected to start from.
        QDir().mkpath(root + "/opt");
        w = std::make_unique<TSetupWizard>(paths, runner);
        w->show();
    }
    void TearDown() override
    {
        // The wizard was handed the fixture's paths and runner, so it goes before the base tears
        // down. Left to the unique_ptr, it would live on until the fixture itself is destroyed,
        // after TearDown.
        w.reset();
        SetupFixture::TearDown();
    }
    bool nextEnabled() const { return w->button(QWizard::NextButton)->isEnabled(); }
    // Forward to the page given, ticking the agreement on the way.
    void forwardTo(int page)
    {
        // Every step goes through next(), so each page on the way checks and stores its values as
        // for a user. A page that refuses would keep this loop turning forever; the comparison
        // with the id before stops it. A failed ASSERT returns from this helper alone: the calling
        // test goes on with its own lines.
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
    // Nobody has touched the component page on the way: its list is disabled, and both install
    // switches come out true by themselves. The later tests rely on this when they expect the
    // database page to follow the reader page.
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
    // click() does nothing on a disabled button, so this line shows only that the button is off.
    // The call of next() after it does not pass through the button, and there it is the page's own
    // validation that has to hold the wizard back.
    w->button(QWizard::NextButton)->click();
    w->next(); // the Enter key's way: the page refuses as well
    EXPECT_EQ(w->currentId(), TSetupWizard::pgAgree);
}

TEST_F(Wizard, CancelEndsOnlyWhenConfirmed)
{
    forwardTo(TSetupWizard::pgDestFolder);
    // The fixture's answer to the question reject() asks. With no, the wizard stays open on the
    // same page; with yes, the same call closes it with the result Rejected.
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

TEST_F(Wizard, TheFolderPageStartsFromItsDefaultsEachTimeItIsShownAndKeepsWhatTheFolderDialogChose)
{
    forwardTo(TSetupWizard::pgDestFolder);
    TfmDestFolder* page = w->fmDestFolder;
    EXPECT_EQ(page->Edit1->text(), root + "/opt/orvex");
    EXPECT_EQ(page->edBackup->text(), root + "/opt/orvex/Backup");
    EXPECT_TRUE(page->GroupBox2->isVisible());

    QString chosen = root + "/srv";
    // Stands in for the folder dialog. It captures chosen by reference, so each later assignment
    // to chosen decides what the next click returns, and an empty string means cancelled. The base
    // is expected to be root/opt at every click, for both buttons, even after the page's folder
    // has moved to root/srv.
    page->SelectFolder = [&](QWidget*, const QString& base) {
        EXPECT_EQ(base, root + "/opt");
        return chosen;
    };
    QTest::mouseClick(page->Button4, Qt::LeftButton);
    // The program's folder name is added to the parent chosen: root/srv gives root/srv/orvex, and
    // the backup folder follows it. Button5 moves the backup folder alone, root/archive giving
    // root/archive/Backup.
    EXPECT_EQ(page->Edit1->text(), root + "/srv/orvex");
    EXPECT_EQ(page->edBackup->text(), root + "/srv/orvex/Backup");
    chosen = root + "/archive";
    QTest::mouseClick(page->Button5, Qt::LeftButton);
    EXPECT_EQ(page->edBackup->text(), root + "/archive/Backup");
    chosen.clear(); // the dialog cancelled
    QTest::mouseClick(page->Button5, Qt::LeftButton);
    EXPECT_EQ(page->edBackup->text(), root + "/archive/Backup");

    // Back takes what the page holds; shown again, it starts anew.
    QTest::mouseClick(w->button(QWizard::BackButton), Qt::LeftButton);
    EXPECT_EQ(InstallDir, root + "/srv/orvex");
    EXPECT_EQ(BackupDir, root + "/archive/Backup");
    QTest::mouseClick(w->button(QWizard::NextButton), Qt::LeftButton);
    ASSERT_EQ(w->currentId(), TSetupWizard::pgDestFolder);
    // The fields are not filled from InstallDir, which Back has just set to root/srv/orvex.
    // Whoever goes back and forward without choosing again therefore gets the default folder.
    EXPECT_EQ(page->Edit1->text(), root + "/opt/orvex");
    EXPECT_EQ(page->edBackup->text(), root + "/opt/orvex/Backup");

    // Back from the next page shows it anew as well; Next took the folder.
    chosen = root + "/srv";
    QTest::mouseClick(page->Button4, Qt::LeftButton);
    QTest::mouseClick(w->button(QWizard::NextButton), Qt::LeftButton);
    ASSERT_EQ(w->currentId(), TSetupWizard::pgDestProgr);
    EXPECT_EQ(InstallDir, root + "/srv/orvex");
    QTest::mouseClick(w->button(QWizard::BackButton), Qt::LeftButton);
    ASSERT_EQ(w->currentId(), TSetupWizard::pgDestFolder);
    EXPECT_EQ(page->Edit1->text(), root + "/opt/orvex");
    EXPECT_EQ(page->edBackup->text(), root + "/opt/orvex/Backup");
}

TEST_F(Wizard, TheFolderPageMakesEveryMissingParentClosedToOthersOrSaysWhyNot)
{
    forwardTo(TSetupWizard::pgDestFolder);
    TfmDestFolder* page = w->fmDestFolder;
    writeFile(root + "/file", "x");
    QDir().mkpath(root + "/ro");
    ::chmod(QFile::encodeName(root + "/ro").constData(), 0555);
    // The message names the first part of the path that stops the work, not the folder typed: for
    // root/file/a/orvex that is root/file, the plain file, and for root/ro/a/orvex it is
    // root/ro/a, the first folder that could not be made. The last case rests on the mode 0555,
    // which does not stop root.
    struct {
        QString folder;
        QString message;
        bool asRoot; // the case also holds where root writes anywhere
    } cases[] = {
        {"", "Нужно выбрать каталог!", true},
        {root + "/file/orvex", "Каталог не создан.\n" + root + "/file - не каталог", true},
        {root + "/file/a/orvex", "Каталог не создан.\n" + root + "/file - не каталог", true},
        {root + "/ro/a/orvex", "Каталог не создан.\n" + root + "/ro/a: нет прав", false},
    };
    for (const auto& c : cases) {
        if (!c.asRoot && ::geteuid() == 0)
            continue;
        SCOPED_TRACE(c.folder.toStdString());
        messages.clear();
        page->Edit1->setText(c.folder);
        QTest::mouseClick(w->button(QWizard::NextButton), Qt::LeftButton);
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_EQ(w->currentId(), TSetupWizard::pgDestFolder);
    }
    // Whatever the umask the setup was started with.
    messages.clear();
    // With a umask of 0 a folder requested with 0777 really gets 0777, so the 0755 expected below
    // can only come from the setup setting the mode itself. The umask belongs to the whole process
    // and is put back right after the click.
    const mode_t mask = ::umask(0);
    page->Edit1->setText(root + "/srv/site/orvex");
    QTest::mouseClick(w->button(QWizard::NextButton), Qt::LeftButton);
    ::umask(mask);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    EXPECT_EQ(w->currentId(), TSetupWizard::pgDestProgr);
    // All three levels are checked, not just the last, since a parent open to others would let
    // them replace the folder below it. The mask 07777 also catches a setuid, setgid or sticky
    // bit.
    for (const QString& made : {root + "/srv", root + "/srv/site", root + "/srv/site/orvex"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &st), 0) << made.toStdString();
        EXPECT_EQ(st.st_mode & 07777, 0755u) << made.toStdString();
    }
    // The folder was typed, not picked in the dialog, and the backup folder still follows it.
    EXPECT_EQ(InstallDir, root + "/srv/site/orvex");
    EXPECT_EQ(BackupDir, root + "/srv/site/orvex/Backup");

    // A folder an earlier run under that umask left open to all, to hold
    // the program the backup runs as root, is refused as it is: closed now,
    // it would keep whatever another account laid there meanwhile.
    const QString earlier = root + "/opt/orvex";
    ASSERT_TRUE(QDir().mkpath(earlier));
    // chmod is not cut by the umask, unlike the mode mkpath creates with, so the folder is sure to
    // have 0777.
    ASSERT_EQ(::chmod(QFile::encodeName(earlier).constData(), 0777), 0);
    QTest::mouseClick(w->button(QWizard::BackButton), Qt::LeftButton);
    messages.clear();
    // Typed only after Back, because the page fills its fields with the defaults each time it is
    // shown.
    page->Edit1->setText(earlier);
    QTest::mouseClick(w->button(QWizard::NextButton), Qt::LeftButton);
    EXPECT_EQ(w->currentId(), TSetupWizard::pgDestFolder);
    ASSERT_EQ(messages.size(), 1);
    // Both places of %1 take the path and %2 the owner's name. The owner is whoever runs the
    // tests, as the folder was made by this process, hence the lookup by the effective user id.
    EXPECT_TRUE(messages[0].startsWith(QString("Каталог %1 не подходит: %1 может изменить не только root (владелец "
                                               "%2, права 0777)")
                                           .arg(earlier, QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name))))
        << messages[0].toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(earlier).constData(), &st), 0);
    // The refusal leaves the folder untouched: the mode is still 0777, not quietly tightened.
    EXPECT_EQ(st.st_mode & 07777, 0777u);
}

// close() here is not reject(): it walks back one page at a time without the question that Cancel
// asks. Only on the welcome page, where there is no page to go back to, does it end the wizard,
// with the same result as a confirmed Cancel.
TEST_F(Wizard, TheCloseBoxEndsAPageAsBackAndOnTheWelcomePageTheProgram)
{
    forwardTo(TSetupWizard::pgDestFolder);
    for (const int back : {TSetupWizard::pgKind, TSetupWizard::pgAgree, TSetupWizard::pgHello}) {
        w->close();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->currentId(), back);
    }
    EXPECT_TRUE(messages.isEmpty()) << "no question: nothing is cancelled";
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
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
    // The list has to be read again after the folders are exchanged. With nothing under root/dev,
    // ticking the reader box below has no real port to open, and the port number alone describes
    // the choice.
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
        // For Latin letters and digits Qt's key code is the upper-case character code: d (0x64)
        // gives 0x44, which is Key_D, and 7 gives Key_7. Anything else, such as a Cyrillic letter,
        // a space or an underscore, goes out as Key_unknown. The line edit inserts the event's
        // text, so the exact character arrives either way.
        const int key = c.isLetterOrNumber() && c.unicode() < 128 ? int(c.toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        // sendEvent delivers at once and does not take ownership, so the events may live on the
        // stack. It goes straight to the widget, which need not have the focus.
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
    // Each row has one bad password and one good one, and focused is the field the cursor must
    // return to: the first field of the bad pair. The rows cover Cyrillic letters, Cyrillic with a
    // space, and plain Latin with an underscore.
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
        // A refused page keeps what was typed, so without clearing, the next row would be appended
        // to the previous one.
        for (QLineEdit* e : {page->edAdmin, page->edAdmin1, page->edOrvexPswd1, page->edOrvexPswd}) {
            e->clear();
            EXPECT_EQ(e->echoMode(), QLineEdit::Password);
        }
        // Both fields of a pair get the same text. Otherwise the page could refuse because the
        // passwords differ, and the message about letters and digits would not be tested.
        for (QLineEdit* e : {page->edAdmin, page->edAdmin1})
            typeInto(e, c.admin);
        for (QLineEdit* e : {page->edOrvexPswd1, page->edOrvexPswd})
            typeInto(e, c.account);
        EXPECT_EQ(page->edOrvexPswd1->text(), c.account);
        EXPECT_EQ(page->edAdmin->text(), c.admin);
        // The database page is a commit page, on which QWizard shows the Commit button in the
        // place of Next.
        QTest::mouseClick(w->button(QWizard::CommitButton), Qt::LeftButton);
        EXPECT_EQ(messages, QStringList{"В паролях могут использоваться только латинские буквы и цифры!"});
        EXPECT_EQ(w->currentId(), TSetupWizard::pgCreateBase);
        EXPECT_TRUE(nextEnabled());
        // focusWidget() of the window gives the child that has or would get the focus, so the
        // check works even when the window is not active, as on a machine without a real screen.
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
        // The file must be in place before the wizard is built, because the constructor already
        // fills the list from it. The fixture's own wizard was built before there was any record
        // of an installation, so each row builds another.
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
    // The record names root/srv/orvex, so the default folder here shows that nothing was taken
    // from it. The title checked next is the one a first installation has.
    EXPECT_EQ(update.fmDestFolder->Edit1->text(), root + "/opt/orvex");
    EXPECT_EQ(update.fmCreateBase->title(), "Создание базы данных СКУД Орвекс");

    // Root's own again, it leads.
    ASSERT_TRUE(QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    messages.clear();
    TSetupWizard again(paths, runner);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    // The record's content has not changed since the refusal, only its mode, from 0666 to 0644.
    // That alone decides whether the folder in it is used.
    EXPECT_EQ(again.fmDestFolder->Edit1->text(), dir);
}

// A settings.ini the update does not read (a pipe in the install folder, a
// link in the operators' folder) leaves the reader page at the defaults,
// which switch the reader and the confirmation of remote control on where
// the site may have had them off: the page says so. One that is read
// shows what the site has, and no word.
TEST_F(Wizard, AnUpdateThatRefusesTheWorkstationsSettingsSaysItsValuesAreTheDefaults)
{
    const QString dir = root + "/opt/orvex";
    const QString settings = dir + "/settings.ini";
    const QString data = root + paths.dataFolder;
    // Both switches are off here, the opposite of the defaults. The state of the two boxes thus
    // tells whether the file was read.
    const QByteArray off = "[comnumberon]\ncomnumberon=0\n[flyupravaon]\nflyupravaon=0\n";
    ASSERT_TRUE(TSetupStore(paths.at(paths.setupStore)).writeString(MachineValues::Path, dir));
    QDir().mkpath(dir);
    QDir().mkpath(data);
    // Clears what the previous row planted. remove() takes away a link itself and not its target.
    // If the link stayed, mkfifo or a new link would fail on the existing name, and writeFile
    // would write through it.
    const auto fresh = [&] {
        QFile::remove(settings);
        QFile::remove(data + "/settings.ini");
    };
    // Nobody writes into this pipe, so an ordinary open for reading would wait forever. The wizard
    // has to look at the kind of file before it opens it, or the test hangs.
    const auto pipe = [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0); };
    // Two links in a row: the install folder's settings.ini leads to the one in the data folder,
    // which leads on to root/srv. The message expected names the second, so the first link is an
    // accepted way into the data folder and only the one inside it is refused.
    const auto linkInData = [&] {
        writeFile(root + "/srv/settings.ini", off);
        ASSERT_TRUE(QFile::link(root + "/srv/settings.ini", data + "/settings.ini"));
        ASSERT_TRUE(QFile::link(data + "/settings.ini", settings));
    };
    const auto plain = [&] { writeFile(settings, off); };
    struct {
        const char* what;
        std::function<void()> plant;
        QString why; // empty: read
    } cases[] = {
        {"a pipe", pipe, "Файл " + settings + " не является обычным файлом. Настройки"},
        {"a link in the operators' folder", linkInData,
         data + "/settings.ini - символьная ссылка: программа установки не читает его. Настройки"},
        {"a file", plain, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        c.plant();
        ResetSetupState();
        TSetupWizard update(paths, runner);
        TfmAllReady* page = update.fmAllReady;
        // Refusing the settings does not cancel the update: the install folder still comes from
        // the record.
        ASSERT_EQ(update.fmDestFolder->Edit1->text(), dir);
        // A filled why means the file was refused, so the boxes stand at their defaults, on. With
        // the plain file they follow the zeros in it.
        EXPECT_EQ(page->chbComON->isChecked(), !c.why.isEmpty());
        EXPECT_EQ(page->chbPoln->isChecked(), !c.why.isEmpty());
        // isHidden() and not isVisible(): this wizard is never shown, so isVisible() would be
        // false for every label on it.
        EXPECT_EQ(page->laSettings->isHidden(), c.why.isEmpty());
        if (c.why.isEmpty())
            continue;
        const QString said = page->laSettings->text();
        EXPECT_TRUE(said.startsWith("Файл settings.ini установленной системы не прочитан: " + c.why))
            << said.toStdString();
        EXPECT_TRUE(said.contains("значения по умолчанию (считыватель включен, подтверждение полномочий при "
                                  "удаленном управлении включено)"))
            << said.toStdString();
    }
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
    // The fixture's runner starts no real program: it passes the call to the function stored under
    // the program's name. Exit code 1 from dpkg-query stands for a package that is not installed,
    // which leads the engine on to apt-get.
    runner.answers["dpkg-query"] = [](const QStringList&) { return TProcessResult{true, 1, ""}; };
    // While the engine runs, Back and Cancel cannot be pressed (nothing would
    // answer them); afterwards they work again.
    bool backWhileRunning = true, cancelWhileRunning = true;
    runner.answers["apt-get"] = [&](const QStringList&) {
        backWhileRunning = w->button(QWizard::BackButton)->isEnabled();
        cancelWhileRunning = w->button(QWizard::CancelButton)->isEnabled();
        return TProcessResult{true, 100, "E: no network"};
    };
    // The installation runs inside this call, so by the time it returns the failure has been
    // reported and the buttons are back.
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

TEST_F(Wizard, TheLastStepMakesTheChosenEntriesAndNamesWhatItCouldNotMakeOnTheFinishPage)
{
    // The wizard below starts on its last step, skipping the pages that would have stored these
    // values, so the test sets the shared state itself.
    InstallWorkstation = true;
    InstallDir = root + "/opt/orvex";
    GroupName = "СКУД Орвекс";
    const QString summary = "Сервер БД принимает подключения только с этого компьютера (localhost).";
    // root/home/file is a plain file, so no folder can be made below it, and that is what breaks
    // the desktop or the menu in a row. The desktop is given as a full path, while the menus
    // folder is given without root, which the setup puts before it, as the warning shows.
    struct {
        bool group, shortcut;
        QString desktop;
        QString menus; // empty: the usual folder
        QString warning; // on the finish page, after the summary; empty: none
    } cases[] = {
        {false, false, root + "/home/file/desktop", {}, {}}, // nothing to make: the broken desktop is not touched
        {true, true, root + "/home/desktop", {}, {}},
        {true, true, root + "/home/file/desktop", {},
         "Не удается создать ярлык на рабочем столе пользователя root: " + root +
             "/home/file/desktop/orvexmanager.desktop: Не удается создать каталог " + root +
             "/home/file/desktop: " + root + "/home/file - не каталог"},
        {true, true, root + "/home/desktop", "/home/file/menus",
         "Не удается создать ярлык " + root + "/home/file/menus/orvex.menu"},
    };
    writeFile(root + "/home/file", "x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop.toStdString() + " " + c.menus.toStdString());
        messages.clear();
        // Set again for every row, so that a warning from the row before cannot be taken for one
        // of this row.
        SetupSummary = summary;
        // Takes away the menu entry of the previous row, or the check of orvex-manager.desktop
        // below could find an old file.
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
        // The copying page moves on by itself. The wait also ends when the wizard closes, so a run
        // that gives up is reported by the checks below and not by a timeout.
        ASSERT_TRUE(waitFor([&] { return wizard.currentId() == TSetupWizard::pgAllRight || !wizard.isVisible(); }));
        EXPECT_EQ(wizard.currentId(), TSetupWizard::pgAllRight);
        EXPECT_TRUE(wizard.isVisible());
        EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
        const QString shown = wizard.fmAllRight->laSummary->text();
        EXPECT_TRUE(shown.startsWith(summary)) << shown.toStdString();
        if (c.warning.isEmpty())
            EXPECT_EQ(shown, summary);
        else
            EXPECT_TRUE(shown.startsWith(summary + "\n\n" + c.warning)) << shown.toStdString();
        // The program's entry depends on the group choice alone: it is there even in the rows
        // where the desktop shortcut or the menu file fails.
        EXPECT_EQ(QFileInfo::exists(root + "/usr/share/applications/orvex-manager.desktop"), c.group);
        // Two radio buttons are checked at once, so they must not exclude each other. They end up
        // like this in every row, also in those with a warning.
        EXPECT_TRUE(wizard.fmDoCopy->RadioButton3->isChecked());
        EXPECT_TRUE(wizard.fmDoCopy->RadioButton2->isChecked());
        EXPECT_FALSE(wizard.fmDoCopy->RadioButton1->isChecked());
        EXPECT_TRUE(wizard.button(QWizard::FinishButton)->isEnabled());
    }
}

TEST_F(Wizard, ThePagesSpeakOfThisSystem)
{
    // Pages may set their texts only when they are entered, so the walk comes before the
    // collecting.
    forwardTo(TSetupWizard::pgCreateBase);
    QStringList texts;
    // All pages count, also those not visited, and findChildren goes down through nested widgets
    // and includes hidden ones. Items of a list are not widgets, so they are read from the list
    // itself.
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
    // Words of another system.
    for (const QString word : {"Windows", "Пуск", "ПУСК"})
        EXPECT_TRUE(texts.filter(word).isEmpty()) << word.toStdString() << ": " << texts.filter(word).join(" | ").toStdString();
    // The system's own words, as it has them.
    for (const QString text : {"Выберите компоненты, которые следует установить на этот компьютер.",
                               "Пароль учетной записи СКД Орвекс"})
        EXPECT_TRUE(texts.contains(text)) << text.toStdString();
}

// Each desktop as its own: one that cannot take the shortcut (an
// operator's Desktop that is root's) is named on the finish page, and the
// others are made all the same.
TEST_F(Wizard, TheShortcutGoesToTheDesktopsOfWhoStartedTheSetupAndOfTheOperatorsOwnedByThemOrIsNamedOnTheFinish)
{
    if (const std::string why = TTestAccounts::unavailable(); !why.empty())
        SKIP_WITHOUT_PEER(why);
    TTestAccounts accounts;
    const QString starter = accounts.user("orvst", root + "/home/st");
    const QString blocked = accounts.user("orvbl", root + "/home/bl");
    const QString op = accounts.user("orvop", root + "/home/op");
    ASSERT_EQ(accounts.users.size(), 3);
    // The accounts need the execute bit on the temporary folder to reach their homes below it;
    // 0711 lets them pass through without listing what is there.
    ASSERT_EQ(::chmod(QFile::encodeName(testTempDir()).constData(), 0711), 0);
    // The starter's desktop has a name of its own and is not there yet.
    writeFile(root + "/home/st/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n");
    ASSERT_EQ(QProcess::execute("chown", {"-R", starter + ":", root + "/home/st"}), 0);
    // This operator's Desktop is root's.
    ASSERT_TRUE(QDir().mkpath(root + "/home/bl/Desktop"));
    // Without -R on purpose: the home becomes the operator's, while the Desktop inside it stays
    // root's.
    ASSERT_EQ(QProcess::execute("chown", {blocked + ":", root + "/home/bl"}), 0);
    // The last operator's holds a link to a file of root's in its place, in
    // a Desktop an earlier run made open to every account.
    writeFile(root + "/secret", "root's own");
    ASSERT_TRUE(QDir().mkpath(root + "/home/op/Desktop"));
    ASSERT_TRUE(QFile::link(root + "/secret", root + "/home/op/Desktop/orvexmanager.desktop"));
    // With -h the link itself changes owner, and root/secret, to which it leads, stays root's.
    ASSERT_EQ(QProcess::execute("chown", {"-R", "-h", op + ":", root + "/home/op"}), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root + "/home/op/Desktop").constData(), 0777), 0);

    // This is how sudo tells a program who started it; the setup takes the starter's account from
    // here.
    qputenv("SUDO_USER", starter.toLocal8Bit());
    InstallWorkstation = true;
    InstallDir = root + "/opt/orvex";
    CreateStartMenuGroup = false;
    CreateDesktopShortcut = true;
    // The operator whose desktop fails comes first, so a run that stopped at the first failure
    // would leave the second without a shortcut.
    SetupOperators = {blocked, op};
    SetupSummary = "Сервер БД принимает подключения только с этого компьютера (localhost).";
    TSetupWizard wizard(paths, runner);
    wizard.setStartId(TSetupWizard::pgDoCopy);
    const mode_t mask = ::umask(0);
    wizard.show();
    wizard.restart();
    // The step runs from the event loop, so the umask of 0 has to last through the whole wait. The
    // result is kept in a variable, because an ASSERT here would leave the test before the umask
    // is put back.
    const bool ended = waitFor([&] { return wizard.currentId() == TSetupWizard::pgAllRight || !wizard.isVisible(); });
    ::umask(mask);
    ASSERT_TRUE(ended);
    EXPECT_EQ(wizard.currentId(), TSetupWizard::pgAllRight) << messages.join(" | ").toStdString();
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    // An exact comparison: one warning, for the blocked account, and nothing about the other two.
    // section() takes the text before the first blank line, so a warning added to SetupSummary
    // itself would not be counted twice.
    EXPECT_EQ(wizard.fmAllRight->laSummary->text(),
              SetupSummary.section("\n\n", 0, 0) + "\n\nНе удается создать ярлык на рабочем столе пользователя " +
                  blocked + ": каталог " + root + "/home/bl/Desktop не принадлежит пользователю");

    for (const auto& [account, desktop] : {std::pair{starter, root + "/home/st/Рабочий стол"},
                                           std::pair{op, root + "/home/op/Desktop"}}) {
        const QString file = desktop + "/orvexmanager.desktop";
        // The operator's planted link has to be replaced by a file. Writing through it would put
        // the launcher's text into root/secret, which is compared at the end.
        EXPECT_FALSE(QFileInfo(file).isSymLink()) << file.toStdString();
        EXPECT_TRUE(readFile(file).contains("Exec=\"" + InstallDir + "/orvex-manager\"\n")) << file.toStdString();
        QString said;
        // The account's own, as the account sees it, its folder too.
        EXPECT_EQ(TTestAccounts::runAs(account, "test -O \"$1\" && test -x \"$1\" && test -O \"$2\"",
                                       {file, desktop}, &said),
                  0)
            << file.toStdString() << said.toStdString();
        // Launchers in it are the account's alone to place, whatever the
        // umask and whatever an earlier run left.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(desktop).constData(), &st), 0);
        // The two desktops come to 0755 from different sides: the starter's is created under a
        // umask of 0, and the operator's was there already with 0777.
        EXPECT_EQ(st.st_mode & 0777, 0755u) << desktop.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(root + "/home/bl/Desktop/orvexmanager.desktop"));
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
    // Eight hex digits of a random UUID make it practically certain that no account of this name
    // exists on the machine running the tests.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    page->edOperators->clear();
    // root exists everywhere, so only the second name is wrong, and the message must name that one
    // alone. The blank after the comma must not become part of the name.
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
    // The record of the install folder is written before the server is installed, so it is there
    // even though the run stopped at apt-get. After the refusal above there was no such file.
    EXPECT_EQ(TSetupStore(root + "/var/lib/orvex-setup/setup.ini").readString(MachineValues::Path), root + "/opt/orvex");
    EXPECT_TRUE(nextEnabled());
}
