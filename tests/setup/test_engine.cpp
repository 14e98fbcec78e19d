// The steps of the installation engine that need no database server.
#include "IniFile.h"
#include "SetupFixture.h"
#include "machinestore.h"
#include "scrambler.h"

#include <QFileInfo>
#include <QProcess>

namespace {

struct Engine : SetupFixture { };

} // namespace

TEST(SetupAlias, TheAliasLineIsReplacedOrAddedAndEveryOtherLineKept)
{
    struct {
        QString before;
        QString after;
    } cases[] = {
        {"", "skudorvex = /db/a.fdb\n"},
        {"# aliases\nsecurity.db = $(dir_secDb)/security3.fdb\n{\n\tRemoteAccess = false\n}\n",
         "# aliases\nsecurity.db = $(dir_secDb)/security3.fdb\n{\n\tRemoteAccess = false\n}\nskudorvex = /db/a.fdb\n"},
        {"employee = /x.fdb\nSKUDORVEX= /old/skd.fdb\nother = /y.fdb",
         "employee = /x.fdb\nskudorvex = /db/a.fdb\nother = /y.fdb\n"},
        {"skudorvex2 = /z.fdb\n", "skudorvex2 = /z.fdb\nskudorvex = /db/a.fdb\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DatabasesConfWithAlias(c.before, "skudorvex", "/db/a.fdb"), c.after) << c.before.toStdString();
}

TEST(SetupPasswords, ThePageChecksInTheOrderOfItsMessages)
{
    struct {
        QString account, accountConfirm, admin, adminConfirm, message;
    } cases[] = {
        {"", "", "a", "a", "Не указан пароль учетной записи СКУД"},
        {"p", "q", "", "", "Пароли не совпадают. Уточните."},
        {"p", "p", "", "", "Не указан пароль администратора"},
        {"p", "p", "a", "b", "Пароли не совпадают. Уточните."},
        {"p", "p", "a", "a", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSetupEngine::CheckPasswords(c.account, c.accountConfirm, c.admin, c.adminConfirm), c.message);
}

TEST_F(Engine, SettingsFilesHoldTheScrambledPasswordsTheReaderAsTheWorkstationReadsItAndOnlyTheOwnerMayReadThem)
{
    struct {
        bool own;
        bool on;
        int port;
        int ownKey;
    } cases[] = {{true, true, 3, 1}, {false, false, 1, 3}};
    for (const auto& c : cases) {
        TSetupChoices ch = choices();
        ch.ownProtocol = c.own;
        ch.readerOn = c.on;
        ch.readerPort = c.port;
        TSetupEngine e(paths, runner, ch);
        ASSERT_TRUE(QDir().mkpath(ch.installDir));
        ASSERT_TRUE(e.WriteWorkstationSettings().ok);
        ASSERT_TRUE(e.WriteBackupSettings().ok);
        const IniFile s(ch.installDir + "/settings.ini");
        EXPECT_EQ(s.readString("access", "host"), "localhost");
        EXPECT_EQ(s.readInteger("access", "port"), 3050);
        EXPECT_EQ(s.readString("access", "base"), "skudorvex");
        EXPECT_EQ(s.readString("access", "login"), "orvex");
        EXPECT_NE(s.readString("access", "pswd"), "Orvex2");
        EXPECT_EQ(DecryptPassword(s.readString("access", "pswd")), "Orvex2");
        EXPECT_EQ(s.readString("comnumber", "comnumber"), QString::number(c.port));
        EXPECT_EQ(s.readString("comnumberon", "comnumberon"), c.on ? "1" : "0");
        // The workstation takes this key for its reader's protocol: 3 is
        // Motorola, 0 would be no reader at all.
        EXPECT_EQ(s.readInteger("own", "own"), c.ownKey);
        EXPECT_EQ(s.readString("flyupravaon", "flyupravaon"), "0");
        const IniFile b(ch.installDir + "/backsetup.ini");
        EXPECT_EQ(b.readString("settings", "login"), "sysdba");
        EXPECT_EQ(b.readString("settings", "base"), "skudorvex");
        EXPECT_EQ(b.readString("settings", "dir"), ch.backupDir);
        EXPECT_EQ(DecryptPassword(b.readString("settings", "pswd")), "Admin1");
        for (const QString& f : {s.fileName(), b.fileName()})
            EXPECT_EQ(QFileInfo(f).permissions() &
                          (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                           QFile::WriteOther | QFile::ExeOther),
                      QFile::Permissions())
                << f.toStdString();
    }
}

TEST_F(Engine, TheServerPackageIsInstalledOnlyWhenMissingAndAFailedInstallIsReported)
{
    TSetupEngine e(paths, runner, choices());
    EXPECT_TRUE(e.InstallServerPackage().ok);
    EXPECT_EQ(runner.commandLines(), QStringList{"dpkg-query -W -f=${Status} firebird3.0-server"});

    runner.calls.clear();
    runner.answers["dpkg-query"] = [](const QStringList&) { return TProcessResult{true, 1, "no packages found"}; };
    EXPECT_TRUE(e.InstallServerPackage().ok);
    ASSERT_EQ(runner.calls.size(), 2);
    EXPECT_EQ(runner.commandLines()[1], "apt-get install -y --no-install-recommends firebird3.0-server");
    EXPECT_EQ(runner.calls[1].env.value("DEBIAN_FRONTEND"), "noninteractive");

    runner.answers["apt-get"] = [](const QStringList&) { return TProcessResult{true, 100, "E: Unable to locate"}; };
    const TStepResult r = e.InstallServerPackage();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith("Не удается установить сервер базы данных")) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("Unable to locate"));
}

TEST_F(Engine, TheBackupRunsOnFridaysAt18AsATimerUnderSystemdAndAsACronEntryOtherwise)
{
    TSetupChoices ch = choices();
    TSetupEngine cron(paths, runner, ch);
    ASSERT_TRUE(cron.ScheduleBackup().ok);
    const QString entry = readFile(root + "/etc/cron.d/orvex-backup");
    EXPECT_TRUE(entry.contains("0 18 * * 5 root \"" + ch.installDir + "/orvex-setup\" --backup \"" + ch.installDir +
                               "/backsetup.ini\""))
        << entry.toStdString();
    EXPECT_TRUE(runner.calls.isEmpty());

    QDir().mkpath(root + "/run/systemd/system");
    TSetupEngine timer(paths, runner, ch);
    ASSERT_TRUE(timer.ScheduleBackup().ok);
    EXPECT_TRUE(readFile(root + "/etc/systemd/system/orvex-backup.timer").contains("OnCalendar=Fri *-*-* 18:00:00"));
    EXPECT_TRUE(readFile(root + "/etc/systemd/system/orvex-backup.service").contains("--backup"));
    EXPECT_EQ(runner.commandLines(),
              (QStringList{"systemctl daemon-reload", "systemctl enable --now orvex-backup.timer"}));

    // Run again it replaces what it wrote; a refusing systemctl is told.
    runner.answers["systemctl"] = [](const QStringList&) { return TProcessResult{true, 1, "Access denied"}; };
    const TStepResult r = timer.ScheduleBackup();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("Access denied")) << r.message.toStdString();
}

TEST_F(Engine, AServerThatDoesNotStartStopsWithItsMessage)
{
    paths.serverPort = 1; // nothing answers there
    paths.startPolls = 2;
    struct {
        int exitCode;
    } cases[] = {{1}, {0}};
    for (const auto& c : cases) {
        runner.answers["service"] = [&](const QStringList&) { return TProcessResult{true, c.exitCode, "failed"}; };
        TSetupEngine e(paths, runner, choices());
        const TStepResult r = e.StartDatabaseServer();
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.retryable);
        EXPECT_TRUE(r.message.startsWith("Невозможно запустить службу FireBird! \n Убедитесь, что у вас достаточно "
                                         "прав для инсталляции системы."))
            << r.message.toStdString();
    }
    EXPECT_EQ(runner.commandLines().first(), "service firebird3.0 start");
    QDir().mkpath(root + "/run/systemd/system");
    runner.calls.clear();
    TSetupEngine e(paths, runner, choices());
    e.StartDatabaseServer();
    EXPECT_EQ(runner.commandLines().first(), "systemctl enable --now firebird3.0");
}

TEST_F(Engine, ARunStopsAtTheFirstFailingStepAndSaysWhy)
{
    paths.serverPort = 1; // nothing answers there
    paths.startPolls = 1;
    struct {
        const char* what;
        std::function<void(TSetupChoices&)> arrange;
        QString message; // the start of it
        QStringList commands;
    } cases[] = {
        {"an install folder that cannot be made (its parent is a file)",
         [&](TSetupChoices& c) {
             writeFile(root + "/opt/blocked", "x");
             c.installDir = root + "/opt/blocked/orvex";
         },
         "Не удается создать каталог " + root + "/opt/blocked/orvex",
         {}},
        {"a program missing from the setup folder",
         [&](TSetupChoices&) { QFile::remove(paths.sourceDir + "/" + SetupProgram); },
         "Не найден файл " + paths.sourceDir + "/orvex-setup",
         {"dpkg-query -W -f=${Status} firebird3.0-server"}},
        {"a server that does not start",
         [&](TSetupChoices&) {
             runner.answers["service"] = [](const QStringList&) { return TProcessResult{true, 1, "failed"}; };
         },
         "Невозможно запустить службу FireBird! \n Убедитесь, что у вас достаточно прав для инсталляции системы.",
         {"dpkg-query -W -f=${Status} firebird3.0-server", "service firebird3.0 start"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        runner.calls.clear();
        runner.answers.erase("service");
        writeFile(paths.sourceDir + "/" + SetupProgram, "#!/bin/sh\n");
        TSetupChoices ch = choices();
        c.arrange(ch);
        TSetupEngine e(paths, runner, ch);
        bool ready = false;
        const TStepResult r = e.Run(ready);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(ready);
        EXPECT_TRUE(r.message.startsWith(c.message)) << r.message.toStdString();
        EXPECT_FALSE(r.message.contains("успешно"));
        EXPECT_EQ(runner.commandLines(), c.commands);
        // Recorded before anything else: the path of the installation.
        EXPECT_EQ(TMachineStore(root + "/var/lib/orvex/machine.ini").readString("Path"), ch.installDir);
    }
}

TEST_F(Engine, CopiesMergeFoldersReplaceFilesAndReportWhatFails)
{
    const QString d = root + "/dest";
    writeFile(d + "/help/old.html", "old");
    writeFile(d + "/help/help.html", "old");
    EXPECT_EQ(CopyItem(paths.sourceDir + "/help", d + "/help"), "");
    EXPECT_EQ(readFile(d + "/help/help.html"), "<html>help</html>");
    EXPECT_EQ(readFile(d + "/help/old.html"), "old");
    EXPECT_FALSE(QFileInfo::exists(d + "/help/help")) << "the folder merges, it does not land inside itself";

    // A target whose folder cannot be made (its parent is a file, which
    // stops root as well) and a source that is not there.
    writeFile(d + "/plain", "x");
    EXPECT_EQ(CopyItem(paths.sourceDir + "/help/help.html", d + "/plain/help/help.html"),
              "Не удается создать каталог " + d + "/plain/help");
    EXPECT_EQ(CopyItem(paths.sourceDir + "/missing.ini", d + "/missing.ini"),
              "Не найден файл " + paths.sourceDir + "/missing.ini");
}

TEST_F(Engine, TheMenuGroupAndTheDesktopShortcutStartTheWorkstationInItsFolder)
{
    const QString dir = root + "/opt/my orvex";
    ASSERT_TRUE(CreateMenuGroup(paths, "СКУД Орвекс", dir).ok);
    ASSERT_TRUE(SaveDesktopShortcut(paths, dir).ok);
    const QString entry = readFile(root + "/usr/share/applications/orvex-manager.desktop");
    EXPECT_TRUE(entry.contains("Name=Орвекс - Управление доступом\n"));
    EXPECT_TRUE(entry.contains("Exec=\"" + dir + "/orvex-manager\"\n"));
    EXPECT_TRUE(entry.contains("Path=" + dir + "\n"));
    EXPECT_TRUE(readFile(root + "/etc/xdg/menus/applications-merged/orvex.menu").contains("<Name>СКУД Орвекс</Name>"));
    EXPECT_EQ(ExistingMenuGroups(paths), QStringList{"СКУД Орвекс"});
    const QString shortcut = root + "/home/desktop/orvexmanager.desktop";
    EXPECT_TRUE(readFile(shortcut).contains("Exec=\"" + dir + "/orvex-manager\"\n"));
    EXPECT_TRUE(QFileInfo(shortcut).isExecutable());

    // A desktop that cannot be written is reported.
    writeFile(root + "/home/file", "x");
    paths.desktopDir = root + "/home/file/desktop";
    EXPECT_FALSE(SaveDesktopShortcut(paths, dir).ok);
}

TEST_F(Engine, TheBackupGivesGbakThePasswordByTheEnvironmentAndReportsItsFailure)
{
    TSetupEngine e(paths, runner, choices());
    ASSERT_TRUE(QDir().mkpath(choices().installDir));
    ASSERT_TRUE(e.WriteBackupSettings().ok);
    const QString ini = choices().installDir + "/backsetup.ini";
    ASSERT_TRUE(RunBackup(ini, runner).ok);
    ASSERT_EQ(runner.calls.size(), 1);
    const auto& call = runner.calls[0];
    EXPECT_EQ(call.program, "gbak");
    EXPECT_EQ(call.args.mid(0, 4), (QStringList{"-b", "-user", "sysdba", "localhost/3050:skudorvex"}));
    EXPECT_TRUE(call.args[4].startsWith(choices().backupDir + "/skd_orvex-"));
    EXPECT_FALSE(call.args.join(' ').contains("Admin1"));
    EXPECT_EQ(call.env.value("ISC_PASSWORD"), "Admin1");

    runner.answers["gbak"] = [](const QStringList&) { return TProcessResult{true, 1, "I/O error"}; };
    const TStepResult r = RunBackup(ini, runner);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("I/O error"));
}

// The scheduled backup runs without anybody at the screen: a command line
// it cannot use must end at once, never open the wizard.
TEST(SetupCommandLine, ABackupWithoutItsOneFileEndsWithTheUsage)
{
    for (const QStringList& args : {QStringList{"--backup"}, QStringList{"--backup", "a.ini", "b.ini"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess setup;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        setup.setProcessEnvironment(env);
        setup.start(SETUP_PROGRAM, args);
        ASSERT_TRUE(setup.waitForStarted(10000));
        const bool ended = setup.waitForFinished(30000);
        if (!ended) {
            setup.kill();
            setup.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "the wizard was started";
        EXPECT_EQ(setup.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(setup.exitCode(), 2);
        EXPECT_TRUE(setup.readAllStandardError().contains("usage: orvex-setup [--backup"));
    }
}
