// The whole installation against a Firebird server of the test's own: the
// server's configuration, its administrator and the installed folder all
// live in a temporary root, so nothing of the machine's server changes.
#include "FbServer.h"
#include "IniFile.h"
#include "OwnNetwork.h"
#include "Peer.h"
#include "SetupFixture.h"
#include "StopProcess.h"
#include "Wait.h"
#include "agree.h"
#include "SerialDeviceBox.h"
#include "allready.h"
#include "allright.h"
#include "createbase.h"
#include "destfolder.h"
#include "destprogr.h"
#include "fmAccess.h"
#include "fmDM.h"
#include "machinestore.h"
#include "setupstate.h"
#include "setupwizard.h"
#include "settings.h"
#include "scrambler.h"
#include "setupstore.h"
#include "session.h"
#include "SerialDeviceBox.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <QTextStream>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The test's own server, and what "service firebird3.0 restart" does to the
// machine's: the server reads its firebird.conf again.
struct TestServer : FbServer {
    TProcessResult restartAsService()
    {
        return restart() ? TProcessResult{true, 0, {}} : TProcessResult{true, 1, "the server does not start"};
    }
};

struct Install : SetupFixture {
    TestServer server;

    void SetUp() override
    {
        SetupFixture::SetUp();
        QString why;
        if (!server.start(root, &why))
            SKIP_WITHOUT_PEER(why.toStdString());
        paths.serverPort = server.port;
        // The server is already running: "starting" it only has to succeed;
        // restarting it makes it read its configuration again.
        runner.answers["service"] = [this](const QStringList& args) {
            return args.value(1) == "restart" ? server.restartAsService() : TProcessResult{true, 0, {}};
        };
    }

    // Next through the pages up to the database page, the agreement ticked;
    // onPage sees each page before its Next. False where a Next stayed.
    bool walkToDatabasePage(TSetupWizard& w, const std::function<void(int page)>& onPage = {})
    {
        while (w.currentId() != TSetupWizard::pgCreateBase) {
            const int id = w.currentId();
            if (id == TSetupWizard::pgAgree)
                w.fmAgree->CheckBox1->setChecked(true);
            if (onPage)
                onPage(id);
            w.next();
            if (w.currentId() == id)
                return false;
        }
        return true;
    }

    // The database page's passwords typed (the server's administrator
    // "Admin1", the system's account "Orvex2"), then Next: true when the
    // installation reached the finish page.
    bool installFromDatabasePage(TSetupWizard& w)
    {
        for (QLineEdit* e : {w.fmCreateBase->edAdmin, w.fmCreateBase->edAdmin1})
            e->setText("Admin1");
        for (QLineEdit* e : {w.fmCreateBase->edOrvexPswd1, w.fmCreateBase->edOrvexPswd})
            e->setText("Orvex2");
        w.next();
        return waitFor([&] { return w.currentId() == TSetupWizard::pgAllRight; }, 60000);
    }

    // The installed workstation's login with its own settings.ini.
    bool workstationLogsIn(const QString& installDir, QStringList* shown)
    {
        TDM dm;
        DM = &dm;
        ProgramDir = installDir + "/";
        dm.rzIni.setFileName(ProgramDir + "settings.ini");
        TfrmAccess d;
        d.FillFromSettings();
        d.edUsLogin->setText("admin");
        d.edUsPswd->setText("admin");
        SetMessageResponder([&](const MessageRequest& r) {
            *shown << r.text;
            return QMessageBox::Ok;
        });
        d.BitBtn1Click();
        const bool in = d.LoggedIn && dm.IBDB.isConnected();
        const QString name = dm.IBDB.databaseName();
        if (dm.IBDB.isConnected())
            dm.IBDB.disconnect();
        DM = nullptr;
        *shown << name;
        return in;
    }
};

// The installed workstation as an operator uses it: the login, the settings
// window's save, a window's view state, the theme file, the machine store.
// 0 when each went through, else the number of the first step that failed;
// what the workstation said goes into shown.
int UseInstalledWorkstation(const QString& installDir, QStringList* shown)
{
    TDM dm;
    DM = &dm;
    ProgramDir = installDir + "/";
    dm.rzIni.setFileName(ProgramDir + "settings.ini");
    dm.rzView.setFileName(ProgramDir + "sview.ini");
    dm.rzIniColor.setFileName(ProgramDir + "colorview.ini");
    SetMessageResponder([&](const MessageRequest& r) {
        *shown << r.text;
        return QMessageBox::Ok;
    });
    int failed = 0;
    {
        TfrmAccess d;
        d.FillFromSettings();
        d.edUsLogin->setText("admin");
        d.edUsPswd->setText("admin");
        d.BitBtn1Click();
        if (!d.LoggedIn || !dm.IBDB.isConnected())
            failed = 1;
    }
    if (!failed) {
        TfmSettings settings;
        settings.FormActivate();
        settings.chbSound->setChecked(!SoundOn);
        settings.RzBitBtn1Click();
        if (settings.result() != QDialog::Accepted)
            failed = 2;
    }
    if (!failed && !dm.rzView.writeInteger("ctrl", "filter", 120))
        failed = 3;
    if (!failed && !QFile(dm.rzIniColor.fileName()).open(QIODevice::ReadOnly))
        failed = 4;
    if (!failed && !TMachineStore().writeInteger(MachineValues::CtrlLog(1), 42))
        failed = 5;
    if (dm.IBDB.isConnected())
        dm.IBDB.disconnect();
    DM = nullptr;
    return failed;
}

QVariant valueAs(const QString& name, const QString& user, const QString& password, const QString& sql)
{
    dbkit::Database db;
    db.setDatabaseName(name);
    db.setUserName(user);
    db.setPassword(password);
    if (user == AccountName)
        db.setRole(AccountRole);
    db.connect();
    dbkit::Transaction tr(db, dbkit::Transaction::ReadCommittedRead);
    const QVariant v = dbkit::selectValue(db, tr, sql);
    tr.commit();
    db.disconnect();
    return v;
}

} // namespace

// Started as an operator by the test below, this program is the installed
// workstation of the folder ORVEX_TEST_AS_OPERATOR names, and ends with the
// result of UseInstalledWorkstation.
QApplication* createTestApplication(int& argc, char** argv)
{
    auto* app = new QApplication(argc, argv);
    const QString installDir = qEnvironmentVariable("ORVEX_TEST_AS_OPERATOR");
    if (installDir.isEmpty())
        return app;
    dbkit::initClient(QCoreApplication::applicationDirPath());
    QStringList shown;
    const int rc = UseInstalledWorkstation(installDir, &shown);
    QTextStream(stderr) << shown.join(" | ") << Qt::endl;
    std::fflush(nullptr);
    ::_exit(rc);
}

TEST_F(Install, TheInstalledWorkstationLogsInOverTcpAndASecondRunKeepsTheDatabaseWithItsData)
{
    const TSetupChoices ch = choices();
    // tokens.txt: a sound first line; a damaged second one leaves token 2.
    writeFile(paths.sourceDir + "/tokens.txt", "01896745230100D4\n0189674523010000\n");
    bool ready = false;
    int lastProgress = -1;
    TSetupEngine first(paths, runner, ch);
    const TStepResult r = first.Run(ready, [&](int p) { lastProgress = p; });
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(ready);
    EXPECT_TRUE(first.createdDatabase());
    EXPECT_EQ(lastProgress, 100);
    EXPECT_TRUE(runner.commandLines().contains("service firebird3.0 start"));

    // What the server now holds: the alias, the new administrator password,
    // the account with its role.
    const QString alias = QString("localhost/%1:skudorvex").arg(server.port);
    EXPECT_TRUE(readFile(paths.databasesConf()).contains("skudorvex = " + paths.database()));
    EXPECT_TRUE(readFile(paths.databasesConf()).startsWith("# the test's server\n"));
    EXPECT_TRUE(readFile(paths.sysdbaPasswordFile()).contains("ISC_PASSWORD=\"Admin1\""));
    EXPECT_THROW(valueAs(alias, "SYSDBA", server.password, "select 1 from rdb$database"), dbkit::DbError);
    EXPECT_EQ(valueAs(alias, "orvex", "Orvex2", "select count(*) from tokens where token_id in (1, 2)").toInt(), 2);
    EXPECT_EQ(valueAs(alias, "SYSDBA", "Admin1", "select token_code_number from tokens where token_id=1").toString(),
              "01896745230100D4");
    EXPECT_NE(valueAs(alias, "SYSDBA", "Admin1", "select coalesce(token_code_number, '') from tokens where token_id=2")
                  .toString(),
              "0189674523010000");
    const TSetupStore store(root + "/var/lib/orvex-setup/setup.ini");
    EXPECT_EQ(store.readString("Path"), ch.installDir);
    EXPECT_EQ(store.readString("OrvexManager"), ch.installDir + "/orvex-manager");
    EXPECT_FALSE(store.readString("Date").isEmpty());
    EXPECT_EQ(store.readString("BD"), "1");
    EXPECT_FALSE(TMachineStore(root + "/var/lib/orvex/machine.ini").valueExists("Path")) << "nothing of the setup's";
    EXPECT_TRUE(QFileInfo::exists(ch.installDir + "/orvex-manager"));
    EXPECT_TRUE(QFileInfo::exists(ch.installDir + "/help/help.html"));
    EXPECT_TRUE(QFileInfo::exists(ch.installDir + "/Snd/pass.wav"));

    QStringList shown;
    EXPECT_TRUE(workstationLogsIn(ch.installDir, &shown)) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown.last(), alias);

    // The operators' data of the running installation.
    {
        dbkit::Database db;
        db.setDatabaseName(alias);
        db.setUserName("SYSDBA");
        db.setPassword("Admin1");
        db.connect();
        db.executeImmediate("update opers set oper_name='Кладовщик' where oper_id=1");
        db.disconnect();
    }

    // Installed again, with the same passwords as a reinstall has them.
    ready = false;
    TSetupEngine second(paths, runner, ch);
    const TStepResult again = second.Run(ready);
    ASSERT_TRUE(again.ok) << again.message.toStdString();
    EXPECT_FALSE(second.createdDatabase());
    EXPECT_EQ(valueAs(alias, "SYSDBA", "Admin1", "select oper_name from opers where oper_id=1").toString(),
              "Кладовщик");
    shown.clear();
    EXPECT_TRUE(workstationLogsIn(ch.installDir, &shown)) << shown.join(" | ").toStdString();
}

// The server is asked where it listens, after the restart that makes it
// read a changed firebird.conf.
TEST_F(Install, TheServerIsRestartedWhenWhereItListensChangedAndAskedThere)
{
    runner.answers["systemctl"] = [this](const QStringList& args) {
        return args.value(0) == "restart" ? server.restartAsService() : TProcessResult{true, 0, {}};
    };
    struct {
        const char* what;
        bool systemd;
        QString address;
        QStringList commands;
    } cases[] = {
        {"unchanged", false, "localhost", {"service firebird3.0 start"}},
        {"to every address", false, "", {"service firebird3.0 restart"}},
        {"unchanged again", false, "", {"service firebird3.0 start"}},
        {"back to this machine", true, "localhost",
         {"systemctl enable firebird3.0", "systemctl restart firebird3.0"}},
        {"unchanged under systemd", true, "localhost", {"systemctl enable --now firebird3.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.systemd)
            QDir().mkpath(root + "/run/systemd/system");
        runner.calls.clear();
        TSetupChoices ch = choices();
        ch.serverAddress = c.address;
        TSetupEngine e(paths, runner, ch);
        ASSERT_TRUE(e.ConfigureServerAddress().ok);
        const TStepResult r = e.StartDatabaseServer();
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(runner.commandLines(), c.commands);
    }
    const QString conf = readFile(paths.firebirdConf());
    EXPECT_TRUE(conf.contains("\n#RemoteBindAddress = localhost\n")) << conf.toStdString();
    EXPECT_TRUE(conf.endsWith("\nRemoteBindAddress = localhost\n")) << conf.toStdString();
}

// Run again over an installation, the database page never changes the
// account's password unasked: a password the account refuses is asked
// about, left as it was on No, changed on Yes, and the finish page says
// what the other workstations need then.
TEST_F(Install, AnUpdateChangesTheAccountPasswordOnlyWhenTheAdministratorAgrees)
{
    const TSetupChoices ch = choices();
    bool ready = false;
    ASSERT_TRUE(TSetupEngine(paths, runner, ch).Run(ready).ok);
    const QString alias = QString("localhost/%1:skudorvex").arg(server.port);
    const QString question = "Пароль учетной записи orvex будет изменен; на других рабочих местах нужно заменить "
                             "settings.ini или ввести новый пароль в окне входа программы, иначе они не подключатся к "
                             "базе данных.\n\nВведенный пароль учетной записи СКУД не совпадает с паролем установленной "
                             "системы. Изменить пароль?";

    ResetSetupState();
    TSetupWizard w(paths, runner);
    w.show();
    ASSERT_TRUE(walkToDatabasePage(w)) << messages.join(" | ").toStdString();
    w.fmCreateBase->cbListen->setCurrentIndex(w.fmCreateBase->cbListen->findData("localhost"));
    TfmCreateBase* page = w.fmCreateBase;
    for (QLineEdit* e : {page->edAdmin, page->edAdmin1})
        QTest::keyClicks(e, "Admin1");
    const auto typeAccount = [&](const QString& password) {
        for (QLineEdit* e : {page->edOrvexPswd1, page->edOrvexPswd}) {
            e->clear();
            QTest::keyClicks(e, password);
        }
    };
    const auto next = [&] {
        messages.clear();
        runner.calls.clear();
        QTest::mouseClick(w.button(QWizard::CommitButton), Qt::LeftButton);
    };

    // A typo: the question, No its default (an Enter meant for the page
    // does not agree), and No leaves everything as it was.
    typeAccount("Orvex3");
    answerYes = false;
    defaults.clear();
    next();
    EXPECT_EQ(messages, QStringList{question});
    EXPECT_EQ(defaults, QList<QMessageBox::StandardButton>{QMessageBox::No});
    EXPECT_EQ(w.currentId(), TSetupWizard::pgCreateBase);
    EXPECT_TRUE(w.button(QWizard::CommitButton)->isEnabled());
    EXPECT_EQ(w.focusWidget(), page->edOrvexPswd1);
    EXPECT_TRUE(runner.calls.isEmpty()) << runner.commandLines().join(", ").toStdString();
    EXPECT_EQ(valueAs(alias, "orvex", "Orvex2", "select 1 from rdb$database").toInt(), 1);

    // The installed password again: no question.
    typeAccount("Orvex2");
    answerYes = false;
    next();
    ASSERT_TRUE(waitFor([&] { return w.currentId() == TSetupWizard::pgAllRight; }, 60000))
        << messages.join(" | ").toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    EXPECT_FALSE(w.fmAllRight->laSummary->text().contains("изменен")) << w.fmAllRight->laSummary->text().toStdString();

    // Agreed, the password changes and the finish page says what that means
    // for the other workstations.
    ResetSetupState();
    TSetupWizard again(paths, runner);
    again.show();
    while (again.currentId() != TSetupWizard::pgCreateBase) {
        if (again.currentId() == TSetupWizard::pgAgree)
            again.fmAgree->CheckBox1->setChecked(true);
        again.next();
    }
    again.fmCreateBase->cbListen->setCurrentIndex(again.fmCreateBase->cbListen->findData("localhost"));
    page = again.fmCreateBase;
    for (QLineEdit* e : {page->edAdmin, page->edAdmin1})
        QTest::keyClicks(e, "Admin1");
    typeAccount("Orvex3");
    answerYes = true;
    messages.clear();
    // A later step fails once the password has changed; Next again
    // resumes past the server and finishes.
    runner.answers["getent"] = [](const QStringList&) { return TProcessResult{true, 2, ""}; };
    runner.answers["groupadd"] = [](const QStringList&) { return TProcessResult{true, 10, "groupadd: failed"}; };
    QTest::mouseClick(again.button(QWizard::CommitButton), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 2) << messages.join(" | ").toStdString();
    EXPECT_EQ(messages[0], question);
    EXPECT_TRUE(messages[1].contains("- изменен пароль учетной записи orvex сервера БД;")) << messages[1].toStdString();
    runner.answers.erase("getent");
    runner.answers.erase("groupadd");
    messages.clear();
    QTest::mouseClick(again.button(QWizard::CommitButton), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return again.currentId() == TSetupWizard::pgAllRight; }, 60000))
        << messages.join(" | ").toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    EXPECT_EQ(valueAs(alias, "orvex", "Orvex3", "select 1 from rdb$database").toInt(), 1);
    EXPECT_THROW(valueAs(alias, "orvex", "Orvex2", "select 1 from rdb$database"), dbkit::DbError);
    EXPECT_TRUE(again.fmAllRight->laSummary->text().contains(
        "Пароль учетной записи orvex изменен: на других рабочих местах замените settings.ini или введите новый "
        "пароль в окне входа программы («Показать параметры подключения»)."))
        << again.fmAllRight->laSummary->text().toStdString();
    EXPECT_EQ(DecryptPassword(IniFile(ch.installDir + "/settings.ini").readString("access", "pswd")), "Orvex3");
}

// Where the server answers only once the update has started it, the
// question comes then; No stops with the account as it was, and says so.
TEST_F(Install, AnUpdateThatStartsTheServerAsksBeforeTheAccountPasswordChanges)
{
    TSetupChoices ch = choices();
    bool ready = false;
    ASSERT_TRUE(TSetupEngine(paths, runner, ch).Run(ready).ok);
    StopProcess(server.process);
    runner.answers["service"] = [this](const QStringList& args) {
        if (args.value(1) == "restart")
            return server.restartAsService();
        return server.process.state() == QProcess::Running || server.launch() ? TProcessResult{true, 0, {}}
                                                                              : TProcessResult{true, 1, "failed"};
    };
    ch.accountPassword = "Orvex3";
    QStringList asked;
    TSetupEngine update(paths, runner, ch);
    update.setConfirm([&](const QString& q) {
        asked << q;
        return false;
    });
    ready = false;
    const TStepResult r = update.Run(ready);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.retryable);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(r.message.startsWith("Пароль учетной записи orvex не изменен. Введите пароль, с которым она "
                                     "установлена, или согласитесь на его изменение.\n\nПрограмма установки уже "
                                     "изменила"))
        << r.message.toStdString();
    const QString alias = QString("localhost/%1:skudorvex").arg(server.port);
    EXPECT_EQ(valueAs(alias, "orvex", "Orvex2", "select 1 from rdb$database").toInt(), 1);
    EXPECT_TRUE(update.changes().filter("учетн").isEmpty()) << update.changes().join(" | ").toStdString();
}

TEST_F(Install, AWrongAccountPasswordIsRetriedWithoutTouchingTheServerAgain)
{
    TSetupChoices ch = choices();
    bool ready = false;
    ASSERT_TRUE(TSetupEngine(paths, runner, ch).Run(ready).ok);
    runner.calls.clear();

    ch.accountPassword = "Mistyped9";
    TSetupEngine retry(paths, runner, ch);
    const TStepResult r = retry.Run(ready);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.retryable);
    EXPECT_EQ(r.message, "Не удается подключиться к базе данных - уточните пароль!");
    EXPECT_TRUE(runner.calls.isEmpty()) << runner.commandLines().join(", ").toStdString();

    retry.choices().accountPassword = "Orvex2";
    EXPECT_TRUE(retry.Run(ready).ok);
}

TEST_F(Install, AnAdministratorPasswordTheServerRefusesIsReportedAndNothingIsCreated)
{
    // The server's administrator password is neither the package's, the
    // factory one, nor the one typed.
    writeFile(paths.sysdbaPasswordFile(), "ISC_PASSWORD=\"wrong\"\n");
    bool ready = false;
    TSetupEngine e(paths, runner, choices());
    const TStepResult r = e.Run(ready);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.retryable);
    EXPECT_TRUE(r.message.startsWith("Не удается изменить пароль администратора\n\nПрограмма установки уже изменила "
                                     "на этом компьютере:"))
        << r.message.toStdString();
    EXPECT_FALSE(r.message.contains("создана база данных")) << r.message.toStdString();
    EXPECT_FALSE(ready);
    EXPECT_FALSE(QFileInfo::exists(paths.database()));
}

// The wizard as the installer goes through it, to its finish page; the
// database's scripts, the help pages and the sounds are the ones the setup
// program carries in itself.
TEST_F(Install, TheWizardInstallsWithThePagesChoicesAndEndsOnTheFinishPage)
{
    paths.dbScriptsDir = BuiltInMedia + "/db";
    paths.builtIn = BuiltInMedia;
    for (const QString& item : {QString("help"), QString("Snd")})
        ASSERT_TRUE(QDir(paths.sourceDir + "/" + item).removeRecursively());
    ResetSetupState();
    QDir().mkpath(root + "/opt");
    TSetupWizard w(paths, runner);
    w.show();
    ASSERT_TRUE(walkToDatabasePage(w, [&](int id) {
        if (id == TSetupWizard::pgAllReady) {
            w.fmAllReady->cbDevice->folders = {root + "/dev", root + "/sys"};
            w.fmAllReady->RefreshDevices();
            w.fmAllReady->chbComON->setChecked(true);
            w.fmAllReady->edCom->setValue(2);
            w.fmAllReady->chbMotorola->setChecked(true);
        }
    })) << messages.join(" | ").toStdString();
    // This machine alone: the test's server stays on loopback.
    w.fmCreateBase->cbListen->setCurrentIndex(w.fmCreateBase->cbListen->findData("localhost"));
    ASSERT_TRUE(installFromDatabasePage(w)) << messages.join(" | ").toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    EXPECT_TRUE(DbServerReady);
    EXPECT_EQ(w.fmCreateBase->ProgressBar1->value(), 100);
    // The finish page says who reaches the server (here: this machine only).
    EXPECT_TRUE(w.fmAllRight->laSummary->text().startsWith(
        "Сервер БД принимает подключения только с этого компьютера (localhost)"))
        << w.fmAllRight->laSummary->text().toStdString();

    const QString dir = root + "/opt/orvex";
    EXPECT_TRUE(QFileInfo::exists(dir + "/help/help.html"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/Snd/alarm.wav"));
    const IniFile s(dir + "/settings.ini");
    EXPECT_EQ(s.readInteger("comnumber", "comnumber"), 2);
    EXPECT_EQ(s.readInteger("comnumberon", "comnumberon"), 1);
    EXPECT_EQ(s.readInteger("own", "own"), 3);
    EXPECT_EQ(IniFile(dir + "/backsetup.ini").readString("settings", "dir"), dir + "/Backup");
    EXPECT_TRUE(QFileInfo(dir + "/Backup").isDir());
    EXPECT_TRUE(QFileInfo::exists(root + "/usr/share/applications/orvex-manager.desktop"));
    EXPECT_TRUE(QFileInfo::exists(root + "/home/desktop/orvexmanager.desktop"));
    // Every entry's picture is where the entry names it.
    for (const QString& entry :
         {root + "/usr/share/applications/orvex-manager.desktop", root + "/usr/share/desktop-directories/orvex.directory",
          root + "/home/desktop/orvexmanager.desktop"}) {
        const QString icon = IniFile(entry).readString("Desktop Entry", "Icon");
        EXPECT_EQ(icon, dir + "/orvex.svg") << entry.toStdString();
        EXPECT_TRUE(readFile(icon).contains("<svg")) << entry.toStdString();
    }
    QStringList shown;
    EXPECT_TRUE(workstationLogsIn(dir, &shown)) << shown.join(" | ").toStdString();
}

// Started from a shell with umask 000, the wizard leaves nothing it made or
// touched for other accounts to write, also where an earlier run under that
// umask left its folders so: the install folder with the program the backup
// runs as root, the menu folders every session reads, the desktops. Only the
// workstation's own files are its group's to write.
TEST_F(Install, UnderAnOpenUmaskNothingTheWizardMakesOrTouchesIsWritableByOthers)
{
    if (const std::string why = TTestAccounts::unavailable(); !why.empty())
        SKIP_WITHOUT_PEER(why);
    TTestAccounts accounts;
    const QString op = accounts.user("orvop", root + "/home/op");
    ASSERT_EQ(accounts.users.size(), 1);
    ASSERT_EQ(::chmod(QFile::encodeName(testTempDir()).constData(), 0711), 0);
    const QString dir = root + "/opt/orvex";
    // An install folder left open is refused instead (the folder tests).
    const QStringList leftOpen{root + "/etc/xdg/menus", root + "/etc/xdg/menus/applications-merged",
                               root + "/usr/share/desktop-directories"};
    for (const QString& folder : leftOpen) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    }
    // What belongs to the test's own server, not to the setup.
    const QStringList server{root + "/lock", root + "/server.log", root + "/etc/firebird/3.0/security3.fdb"};
    const auto walk = [&] {
        std::map<QString, struct stat> entries;
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const auto within = [&](const QString& s) { return path == s || path.startsWith(s + "/"); };
            if (std::any_of(server.begin(), server.end(), within))
                continue;
            struct stat st {};
            if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISLNK(st.st_mode))
                entries[path] = st;
        }
        return entries;
    };
    const std::map<QString, struct stat> before = walk();

    ResetSetupState();
    const mode_t mask = ::umask(0);
    bool finished = false;
    {
        TSetupWizard w(paths, runner);
        w.show();
        const bool reached = walkToDatabasePage(w, [&](int id) {
            if (id == TSetupWizard::pgAllReady) {
                w.fmAllReady->cbDevice->folders = {root + "/dev", root + "/sys"};
                w.fmAllReady->RefreshDevices();
            }
        });
        if (reached) {
            w.fmCreateBase->cbListen->setCurrentIndex(w.fmCreateBase->cbListen->findData("localhost"));
            w.fmCreateBase->edOperators->setText(op);
            finished = installFromDatabasePage(w);
        }
    }
    ::umask(mask);
    ASSERT_TRUE(finished) << messages.join(" | ").toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();

    const QString data = root + "/var/lib/orvex";
    QStringList checked;
    for (const auto& [path, st] : walk()) {
        const auto was = before.find(path);
        const bool touched = was == before.end() || was->second.st_ctim.tv_sec != st.st_ctim.tv_sec ||
            was->second.st_ctim.tv_nsec != st.st_ctim.tv_nsec || leftOpen.contains(path);
        if (!touched)
            continue;
        checked << path;
        SCOPED_TRACE(path.toStdString());
        // The workstation's own files: its group's, nobody else's; and the
        // database as its server makes every database, for the server's
        // group too.
        const bool group = path == data || (QFileInfo(path).absolutePath() == data && path.endsWith(".ini")) ||
            path == paths.database();
        EXPECT_EQ(st.st_mode & (group ? 0002 : 0022), 0u) << QString::number(st.st_mode & 07777, 8).toStdString();
    }
    for (const QString& path :
         leftOpen + QStringList{dir + "/" + SetupProgram, dir + "/help", root + "/home/desktop",
                                root + "/home/op/Desktop", root + "/usr/share/applications",
                                root + "/usr/share/applications/orvex-manager.desktop", dir + "/Backup",
                                root + "/etc/cron.d/orvex-backup", paths.databasesConf()})
        EXPECT_TRUE(checked.contains(path)) << path.toStdString();
}

TEST_F(Install, AnOperatorsOwnAccountRunsTheInstalledWorkstationAndWritesItsFilesAndRootStillDoes)
{
    if (::geteuid() != 0)
        SKIP_WITHOUT_PEER("only root makes the test's operator account");
    for (const char* tool : {"useradd", "userdel", "groupadd", "groupdel", "usermod", "runuser", "getent"})
        if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}).isEmpty())
            SKIP_WITHOUT_PEER(std::string(tool) + " is missing here");
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString user = "orvop" + tag;
    paths.installGroup = "orvgr" + tag;
    struct Accounts {
        QString user, group;
        ~Accounts()
        {
            QProcess::execute("userdel", {user});
            QProcess::execute("groupdel", {group});
        }
    } accounts{user, paths.installGroup};
    ASSERT_EQ(QProcess::execute("useradd", {"-M", "-s", "/bin/sh", user}), 0);
    // The accounts are the machine's own; everything else the test answers.
    TSystemRunner machine;
    TProcessRunner& system = machine;
    for (const QString program : {"getent", "groupadd", "usermod"})
        runner.answers[program] = [&system, program](const QStringList& args) { return system.run(program, args); };

    TSetupChoices ch = choices();
    ch.operators = {user};
    bool ready = false;
    TSetupEngine engine(paths, runner, ch);
    const TStepResult r = engine.Run(ready);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(engine.Summary().contains(paths.installGroup + " (" + user + ")")) << engine.Summary().toStdString();

    // The operator reaches the installation through the test's folder.
    ASSERT_EQ(::chmod(QFile::encodeName(testTempDir()).constData(), 0711), 0);
    const QString store = root + "/var/lib/orvex/machine.ini";
    const auto asOperator = [&](QString* said) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORVEX_TEST_AS_OPERATOR", ch.installDir);
        env.insert("ORVEX_MACHINE_STORE", store);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("runuser", {"-u", user, "--", QCoreApplication::applicationFilePath()});
        if (!p.waitForFinished(120000))
            p.kill();
        *said = QString::fromLocal8Bit(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString said;
    ASSERT_EQ(asOperator(&said), 0) << said.toStdString();
    const IniFile settings(ch.installDir + "/settings.ini");
    EXPECT_EQ(settings.readString("access", "uslogin"), "admin") << "the login wrote its keys";
    EXPECT_TRUE(settings.valueExists("sound_on", "sound_on")) << "the settings window saved";
    EXPECT_EQ(IniFile(ch.installDir + "/sview.ini").readInteger("ctrl", "filter"), 120);
    EXPECT_EQ(TMachineStore(store).readInteger(MachineValues::CtrlLog(1)), 42);

    // Root, as before.
    const bool soundBefore = settings.readBool("sound_on", "sound_on");
    TMachineStore::SetLocation(store);
    QStringList shown;
    EXPECT_EQ(UseInstalledWorkstation(ch.installDir, &shown), 0) << shown.join(" | ").toStdString();
    TMachineStore::SetLocation({});
    EXPECT_NE(settings.readBool("sound_on", "sound_on"), soundBefore);
    // The files root rewrote are still the operators'.
    ASSERT_EQ(asOperator(&said), 0) << said.toStdString();

    // Nothing the workstation keeps is for others to read, the password
    // least of all; the programs are root's alone to change.
    for (const QString& file : {root + "/var/lib/orvex/settings.ini", root + "/var/lib/orvex/sview.ini",
                                root + "/var/lib/orvex/colorview.ini", store, ch.installDir + "/backsetup.ini"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
        EXPECT_EQ(st.st_mode & 0007, 0u) << file.toStdString();
    }
    struct stat program {};
    ASSERT_EQ(::stat(QFile::encodeName(ch.installDir + "/" + ManagerProgram).constData(), &program), 0);
    EXPECT_EQ(program.st_uid, 0u);
    EXPECT_EQ(program.st_mode & 0022, 0u);
}

// The installation on a network of the test's own (OwnNetwork.h): the
// server may be told to listen on one of the machine's addresses.
struct InstallOnOwnNetwork : Install {
    void SetUp() override
    {
        if (!OwnNetwork::Inside()) {
            // Only runs the test again inside.
            SetupFixture::SetUp();
            return;
        }
        const QString why = OwnNetwork::BringUp();
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        Install::SetUp();
    }
};

TEST_F(InstallOnOwnNetwork, ASecondWorkstationLogsInOverTheNetworkAndARefusedOneNamesTheHost)
{
    RUN_ON_OWN_NETWORK();
    struct {
        QString address;
        QString database; // with %1 for the port
    } cases[] = {
        {OwnNetwork::Ipv4, OwnNetwork::Ipv4 + "/%1:skudorvex"},
        {OwnNetwork::Ipv6, "[" + OwnNetwork::Ipv6 + "]/%1:skudorvex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        TSetupChoices ch = choices();
        ch.serverAddress = c.address;
        bool ready = false;
        TSetupEngine engine(paths, runner, ch);
        const TStepResult r = engine.Run(ready);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_TRUE(readFile(paths.firebirdConf()).contains("\nRemoteBindAddress = " + c.address + "\n"));
        EXPECT_TRUE(runner.commandLines().contains("service firebird3.0 restart"));
        const TSetupEngine::TRemoteAccess access = engine.RemoteAccess();
        EXPECT_EQ(access.hosts, QStringList{c.address});
        EXPECT_EQ(access.port, server.port);

        // This machine's workstation reaches the server where it listens.
        QStringList shown;
        EXPECT_TRUE(workstationLogsIn(ch.installDir, &shown)) << shown.join(" | ").toStdString();
        EXPECT_EQ(shown.last(), c.database.arg(server.port));

        // A second workstation with the settings.ini the setup wrote for it,
        // as the finish page tells.
        const QString second = root + "/second-" + QString::number(&c - cases);
        QDir().mkpath(second);
        ASSERT_TRUE(QFile::copy(root + paths.otherWorkstationSettings(), second + "/settings.ini"));
        shown.clear();
        EXPECT_TRUE(workstationLogsIn(second, &shown)) << shown.join(" | ").toStdString();

        // The single machine again: the server takes no connection from the
        // network, and the refusal names the server.
        engine.choices().serverAddress = "localhost";
        ASSERT_TRUE(engine.ConfigureServerAddress().ok);
        ASSERT_TRUE(engine.StartDatabaseServer().ok);
        shown.clear();
        EXPECT_FALSE(workstationLogsIn(second, &shown));
        EXPECT_TRUE(shown.contains(QString("Сервер БД не существует или недоступен.\nХост: %1, порт: %2")
                                       .arg(c.address)
                                       .arg(server.port)))
            << shown.join(" | ").toStdString();
        engine.choices().serverAddress = c.address;
        const TStepResult refused = engine.ConnectAsAccount();
        EXPECT_FALSE(refused.ok);
        EXPECT_TRUE(refused.message.contains(c.address)) << refused.message.toStdString();
    }
}

// The weekly backup as cron runs it, against a server that listens on one
// address only: a backup that restores with its data, in a folder nobody
// but root enters, and its word in the log beside it.
TEST_F(InstallOnOwnNetwork, TheRegisteredBackupReachesTheServerWhereItListensAndOnlyRootReadsWhatItMakes)
{
    RUN_ON_OWN_NETWORK();
    if (::geteuid() != 0)
        SKIP_WITHOUT_PEER("only root can try the backups as another account");
    // The installed backup is the setup program itself.
    QFile::remove(paths.sourceDir + "/" + SetupProgram);
    ASSERT_TRUE(QFile::copy(SETUP_PROGRAM, paths.sourceDir + "/" + SetupProgram));
    TSetupChoices ch = choices();
    ch.serverAddress = OwnNetwork::Ipv4;
    // An umask that leaves new files readable by all.
    const mode_t mask = ::umask(022);
    bool ready = false;
    const TStepResult r = TSetupEngine(paths, runner, ch).Run(ready);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const QString onServer = QString("%1/%2:").arg(OwnNetwork::Ipv4).arg(server.port);
    {
        dbkit::Database db;
        db.setDatabaseName(onServer + "skudorvex");
        db.setUserName("SYSDBA");
        db.setPassword("Admin1");
        db.connect();
        db.executeImmediate("update opers set oper_name='Кладовщик' where oper_id=1");
        db.disconnect();
    }

    // The registered command, in the bare environment cron gives it.
    const QString entry = readFile(root + "/etc/cron.d/orvex-backup");
    const auto m = QRegularExpression("^0 18 \\* \\* 5 root (.+)$", QRegularExpression::MultilineOption).match(entry);
    ASSERT_TRUE(m.hasMatch()) << entry.toStdString();
    QProcess cron;
    QProcessEnvironment bare;
    bare.insert("PATH", "/usr/bin:/bin");
    bare.insert("HOME", "/root");
    bare.insert("SHELL", "/bin/sh");
    cron.setProcessEnvironment(bare);
    cron.setProcessChannelMode(QProcess::MergedChannels);
    cron.start("/bin/sh", {"-c", m.captured(1)});
    ASSERT_TRUE(cron.waitForFinished(300000));
    ::umask(mask);
    ASSERT_EQ(cron.exitCode(), 0) << m.captured(1).toStdString() << "\n" << cron.readAll().toStdString();
    const QStringList backups = QDir(ch.backupDir).entryList({"*.fbk"}, QDir::Files);
    ASSERT_EQ(backups.size(), 1) << backups.join(' ').toStdString();
    const QString fbk = ch.backupDir + "/" + backups[0];
    EXPECT_TRUE(readFile(ch.backupDir + "/" + BackupLogName).contains("готово: " + fbk));

    // Another account of the machine reaches the install folder, yet nothing
    // of the backups.
    ASSERT_EQ(::chmod(QFile::encodeName(testTempDir()).constData(), 0711), 0);
    const auto asNobody = [](const QStringList& command) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--"} + command);
        p.waitForFinished();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    ASSERT_EQ(asNobody({"cat", ch.installDir + "/help/help.html"}), 0) << "the install folder is open to all";
    EXPECT_NE(asNobody({"ls", ch.backupDir}), 0);
    EXPECT_NE(asNobody({"cat", fbk}), 0);
    for (const QString& path : {ch.backupDir, fbk, ch.backupDir + "/" + BackupLogName}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        EXPECT_EQ(st.st_uid, 0u) << path.toStdString();
        EXPECT_EQ(st.st_mode & 077, 0u) << path.toStdString();
    }

    // It restores, with the data of the moment.
    const QString restored = root + "/restored.fdb";
    QProcess gbak;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_PASSWORD", "Admin1");
    gbak.setProcessEnvironment(env);
    gbak.setProcessChannelMode(QProcess::MergedChannels);
    gbak.start("gbak", {"-c", "-user", "sysdba", fbk, onServer + restored});
    ASSERT_TRUE(gbak.waitForFinished(300000));
    ASSERT_EQ(gbak.exitCode(), 0) << gbak.readAll().toStdString();
    EXPECT_EQ(valueAs(onServer + restored, "SYSDBA", "Admin1", "select oper_name from opers where oper_id=1").toString(),
              "Кладовщик");
}

// A reader chosen for operators who must open its device, an account
// outside the installation, and the setup run again over what it installed.
TEST_F(Install, OperatorsOpenTheReaderAnOutsiderIsToldWhyAndAnUpdateStartsFromWhatIsInstalled)
{
    if (const std::string why = TTestAccounts::unavailable(); !why.empty())
        SKIP_WITHOUT_PEER(why);
    TTestAccounts accounts;
    paths.installGroup = accounts.group("orvgr");
    // The group this machine gives its serial ports.
    const QString deviceGroup = accounts.group("orvdv");
    paths.serialGroup = deviceGroup;
    const QString op = accounts.user("orvop");
    const QString outsider = accounts.user("orvou");
    ASSERT_EQ(accounts.users.size() + accounts.groups.size(), 4);
    TSystemRunner machine;
    TProcessRunner& system = machine;
    for (const QString program : {"getent", "groupadd", "usermod"})
        runner.answers[program] = [&system, program](const QStringList& args) { return system.run(program, args); };
    // The reader's device as the system gives it: root's, for its group (a
    // character device with the null device's numbers stands for it).
    const QString device = root + "/dev/ttyUSB5";
    QDir().mkpath(root + "/dev");
    ASSERT_EQ(::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0660, makedev(1, 3)), 0);
    ASSERT_EQ(QProcess::execute("chown", {"root:" + deviceGroup, device}), 0);
    ASSERT_TRUE(QFile::setPermissions(device, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup));
    ASSERT_EQ(::chmod(QFile::encodeName(testTempDir()).constData(), 0711), 0);

    TSetupChoices ch = choices();
    ch.operators = {op};
    ch.readerOn = true;
    ch.readerPort = 3;
    ch.readerDevice = "/dev/ttyUSB5";
    ch.ownProtocol = false;
    bool ready = false;
    TSetupEngine first(paths, runner, ch);
    const TStepResult r = first.Run(ready);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_TRUE(CreateMenuGroup(paths, "Доступ", ch.installDir).ok);
    // The finish page says so, and when it takes effect.
    EXPECT_TRUE(first.Summary().contains(QString("(/dev/ttyUSB5) пользователи %1 добавлены в группу %2; это действует "
                                                 "с их следующего входа в систему")
                                             .arg(op, deviceGroup)))
        << first.Summary().toStdString();

    // The operator, logged in anew, opens the device; the outsider does not.
    const QString openDevice = "exec 3<>\"$1\"";
    QString said;
    EXPECT_EQ(TTestAccounts::runAs(op, openDevice, {device}, &said), 0) << said.toStdString();
    EXPECT_NE(TTestAccounts::runAs(outsider, openDevice, {device}), 0);

    // The outsider's workstation says that it cannot read its settings and
    // what to do, instead of blaming the login.
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ORVEX_TEST_AS_OPERATOR", ch.installDir);
        env.insert("ORVEX_MACHINE_STORE", root + "/var/lib/orvex/machine.ini");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("runuser", {"-u", outsider, "--", QCoreApplication::applicationFilePath()});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(p.readAll());
        EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
        EXPECT_TRUE(out.contains("Файл настроек " + ch.installDir + "/settings.ini недоступен для чтения (Отказано в "
                                 "доступе)"))
            << out.toStdString();
        EXPECT_TRUE(out.contains("usermod -a -G " + paths.installGroup + " " + outsider)) << out.toStdString();
        EXPECT_FALSE(out.contains("логин или пароль")) << out.toStdString();
    }

    // The setup again: every page starts from the installation.
    ResetSetupState();
    TSetupWizard w(paths, runner);
    w.show();
    EXPECT_EQ(w.fmDestFolder->Edit1->text(), ch.installDir);
    EXPECT_EQ(w.fmDestFolder->edBackup->text(), ch.backupDir);
    EXPECT_EQ(w.fmDestProgr->Edit1->text(), "Доступ");
    EXPECT_EQ(w.fmCreateBase->edOperators->text(), op);
    EXPECT_EQ(w.fmCreateBase->title(), "Обновление СКУД Орвекс: база данных сохраняется");
    ASSERT_TRUE(walkToDatabasePage(w, [&](int id) {
        if (id == TSetupWizard::pgAllReady) {
            EXPECT_TRUE(w.fmAllReady->chbComON->isChecked());
            EXPECT_TRUE(w.fmAllReady->Panel4->isVisibleTo(w.fmAllReady));
            EXPECT_EQ(w.fmAllReady->edCom->value(), 3);
            EXPECT_EQ(w.fmAllReady->PortName(), "/dev/ttyUSB5");
            EXPECT_TRUE(w.fmAllReady->chbMotorola->isChecked());
        }
    })) << messages.join(" | ").toStdString();
    EXPECT_EQ(w.fmCreateBase->cbListen->currentData().toString(), "localhost");
    ASSERT_TRUE(installFromDatabasePage(w)) << messages.join(" | ").toStdString();
    EXPECT_EQ(w.fmAllRight->title(), "Обновление СКУД Орвекс успешно завершено");
    const IniFile s(ch.installDir + "/settings.ini");
    EXPECT_EQ(s.readInteger("comnumberon", "comnumberon"), 1);
    EXPECT_EQ(s.readInteger("comnumber", "comnumber"), 3);
    EXPECT_EQ(s.readString("comnumber", "device"), "/dev/ttyUSB5");
    EXPECT_EQ(s.readInteger("own", "own"), 3);
}
