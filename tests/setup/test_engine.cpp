// The steps of the installation engine that need no database server.
#include "IniFile.h"
#include "Peer.h"
#include "Wait.h"
#include "OwnNetwork.h"
#include "SetupFixture.h"
#include "dbcreate.h"
#include "machinestore.h"
#include "scrambler.h"
#include "setupstore.h"
#include "tokencodes.h"

#include <QDirIterator>
#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QStandardPaths>

#include <map>

#include <QProcess>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Adds nothing to SetupFixture; it gives the tests below the suite name Engine, and
// OperatorsEngine further down builds on it. A test that changes paths, runner.answers or the
// files below root does so for itself and has to undo it between the rows of its own table.
struct Engine : SetupFixture { };

// Follows links: asked about settings.ini in the install folder it reports the file in the data
// folder that the link leads to. Where the entry itself matters, the tests use lstatOf. A path
// that does not exist gives a struct of zeros, so a comparison with a full mode such as 0600 fails
// for it.
struct stat statOf(const QString& path)
{
    // The word struct is needed because the function stat hides the type of the same name. The
    // braces zero the struct, which is what is returned when the call below fails.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

// Text in, text out, so no fixture is needed. The alias line is replaced where it stands, or added
// at the end when there is none; the rest of the text has to come back unchanged, comments and the
// braces of another alias included.
TEST(SetupAlias, TheAliasLineIsReplacedOrAddedAndEveryOtherLineKept)
{
    // The third row has the name in capitals, no blank before the equals sign and no newline at
    // the end: it is still the alias's line, keeps its place in the middle, and the last line
    // gains its newline. The fourth has a name that merely begins with skudorvex, which must not
    // be taken for it, so a line is added.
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

// FirebirdConfWithBindAddress is given the whole text and the address wanted, and BindAddressIn
// reads the address back out of such a text. An empty address stands for listening everywhere, in
// both directions.
TEST(SetupServerAddress, OnlyTheBindAddressLinesChange)
{
    // Holds the setting twice, once commented out and once live. The commented line must neither
    // be changed nor count as the setting, which the expected texts show by keeping it as it is.
    const QString debian = "# Debian's\n#RemoteBindAddress =\nRemoteServicePort = 3050\nRemoteBindAddress = localhost\n";
    // With two live lines the first takes the new address and the second is commented out, so that
    // one value is left in force. Where there is no live line, a given address is added at the
    // end, while an empty one leaves the text alone, as there is nothing to switch off.
    struct {
        QString before;
        QString address;
        QString after;
    } cases[] = {
        // Every address: the line goes, commented out.
        {debian, "", "# Debian's\n#RemoteBindAddress =\nRemoteServicePort = 3050\n#RemoteBindAddress = localhost\n"},
        {debian, "192.0.2.7",
         "# Debian's\n#RemoteBindAddress =\nRemoteServicePort = 3050\nRemoteBindAddress = 192.0.2.7\n"},
        // The single machine of before is still a choice: nothing changes.
        {debian, "localhost", debian},
        {"ServerMode = Super\n", "10.1.1.1", "ServerMode = Super\nRemoteBindAddress = 10.1.1.1\n"},
        {"ServerMode = Super\n", "", "ServerMode = Super\n"},
        {"  remotebindaddress=a\nRemoteBindAddress = b\n", "c", "RemoteBindAddress = c\n#RemoteBindAddress = b\n"},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirebirdConfWithBindAddress(c.before, c.address), c.after)
            << c.before.toStdString() << " / " << c.address.toStdString();
    // The same rules read the other way: a commented line gives nothing, a live line without a
    // value gives the same empty string as no line at all, the name matches in any case, blanks
    // around the value are dropped, and of two live lines the first one counts, here a and not b.
    for (const auto& [conf, address] : std::initializer_list<std::pair<QString, QString>>{
             {"", ""},
             {debian, "localhost"},
             {"#RemoteBindAddress = 10.1.1.1\n", ""},
             {"RemoteBindAddress =\n", ""},
             {"  remotebindaddress=a \nRemoteBindAddress = b\n", "a"},
         })
        EXPECT_EQ(BindAddressIn(conf), address) << conf.toStdString();
    // A server that listens everywhere is reached by localhost. One bound to a single address does
    // not answer on the loopback address, so the setup's own connections must then use that
    // address, as the last of these checks demands.
    EXPECT_EQ(LocalServerHost(""), "localhost");
    EXPECT_EQ(LocalServerHost("localhost"), "localhost");
    EXPECT_EQ(LocalServerHost("192.0.2.7"), "192.0.2.7");
}

// CheckPasswords returns the first message that applies, or an empty string when the page may go
// on. The account's pair is dealt with completely before the administrator's, so a page with
// several mistakes shows one message at a time.
TEST(SetupPasswords, ThePageChecksInTheOrderOfItsMessages)
{
    // The second row has both a mismatch in the account's pair and an empty administrator
    // password: the mismatch has to win. In the first row the two empty account fields agree with
    // each other, so equality alone is not enough. The mismatch text is the same for both pairs;
    // only the row tells which pair was meant.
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

// Writes both settings files with two sets of choices into the same folder and reads them back by
// the key names. The workstation's file gets the orvex account with its password, the backup's
// file gets sysdba with the administrator's, so a mix-up of the two shows in the decrypted values.
TEST_F(Engine, SettingsFilesHoldTheScrambledPasswordsTheReaderAsTheWorkstationReadsItAndOnlyTheOwnerMayReadThem)
{
    // The rows differ in each column, so the second run has to overwrite what the first wrote:
    // protocol key 1 becomes 3, port 3 becomes 1, the switch goes from 1 to 0, and the device path
    // becomes empty.
    struct {
        bool own;
        bool on;
        int port;
        int ownKey;
        QString device;
    } cases[] = {{true, true, 3, 1, "/dev/serial/by-id/usb-Reader-if00-port0"}, {false, false, 1, 3, ""}};
    for (const auto& c : cases) {
        TSetupChoices ch = choices();
        ch.ownProtocol = c.own;
        ch.readerOn = c.on;
        ch.readerPort = c.port;
        ch.readerDevice = c.device;
        TSetupEngine e(paths, runner, ch);
        // The two write steps are called on their own here, without the steps that make the
        // program's folder in a complete run, so the folder is made first.
        ASSERT_TRUE(QDir().mkpath(ch.installDir));
        ASSERT_TRUE(e.WriteWorkstationSettings().ok);
        ASSERT_TRUE(e.WriteBackupSettings().ok);
        const IniFile s(ch.installDir + "/settings.ini");
        EXPECT_EQ(s.readString("access", "host"), "localhost");
        EXPECT_EQ(s.readInteger("access", "port"), 3050);
        EXPECT_EQ(s.readString("access", "base"), "skudorvex");
        EXPECT_EQ(s.readString("access", "login"), "orvex");
        // Two checks are needed: the stored text must differ from the password, and it must
        // decrypt to it. Either alone would pass for a file with the plain password or for one
        // with an unusable text.
        EXPECT_NE(s.readString("access", "pswd"), "Orvex2");
        EXPECT_EQ(DecryptPassword(s.readString("access", "pswd")), "Orvex2");
        EXPECT_EQ(s.readString("comnumber", "comnumber"), QString::number(c.port));
        // A switch that is off has to be written as 0 and not left out: ReadInstalledSetup takes a
        // missing comnumberon or flyupravaon for on, as the test of the reader switches shows
        // further down.
        EXPECT_EQ(s.readString("comnumberon", "comnumberon"), c.on ? "1" : "0");
        // Run twice over one file: an on-board port leaves no device behind.
        EXPECT_EQ(s.readString("comnumber", "device"), c.device);
        // The workstation takes this key for its reader's protocol: 3 is
        // Motorola, 0 would be no reader at all.
        EXPECT_EQ(s.readInteger("own", "own"), c.ownKey);
        EXPECT_EQ(s.readString("flyupravaon", "flyupravaon"), "0");
        const IniFile b(ch.installDir + "/backsetup.ini");
        EXPECT_EQ(b.readString("settings", "login"), "sysdba");
        // The backup's file names the database by its alias, not by the path of its file, so the
        // path stands in databases.conf and the backup follows when the alias is changed there.
        EXPECT_EQ(b.readString("settings", "base"), "skudorvex");
        EXPECT_EQ(b.readString("settings", "dir"), ch.backupDir);
        EXPECT_EQ(DecryptPassword(b.readString("settings", "pswd")), "Admin1");
        // Masks out the six bits of group and others and compares with no permission at all. The
        // owner's own bits are left open, so the check does not depend on whether the files are
        // written as 0600 or 0400.
        for (const QString& f : {s.fileName(), b.fileName()})
            EXPECT_EQ(QFileInfo(f).permissions() &
                          (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                           QFile::WriteOther | QFile::ExeOther),
                      QFile::Permissions())
                << f.toStdString();
    }
}

// Three answers in turn: the package is there, it is missing and gets installed, it is missing and
// cannot be installed. The recorded command lines show that apt-get is asked only after dpkg-query
// has said no.
TEST_F(Engine, TheServerPackageIsInstalledOnlyWhenMissingAndAFailedInstallIsReported)
{
    TSetupEngine e(paths, runner, choices());
    // No answer is set up for dpkg-query yet, and the runner's default counts as a package that is
    // there. That is why a single command is expected on the next line.
    EXPECT_TRUE(e.InstallServerPackage().ok);
    EXPECT_EQ(runner.commandLines(), QStringList{"dpkg-query -W -f=${Status} firebird3.0-server"});

    // The calls add up over the life of the runner. Without clearing them the count of two below
    // would include the query of the first run.
    runner.calls.clear();
    runner.answers["dpkg-query"] = [](const QStringList&) { return TProcessResult{true, 1, "no packages found"}; };
    EXPECT_TRUE(e.InstallServerPackage().ok);
    ASSERT_EQ(runner.calls.size(), 2);
    EXPECT_EQ(runner.commandLines()[1], "apt-get install -y --no-install-recommends firebird3.0-server");
    // Nobody can answer the questions a package may ask while it is configured, and apt-get would
    // wait for the answer. The variable belongs to this one call's environment, so it is checked
    // there and not in the test's own.
    EXPECT_EQ(runner.calls[1].env.value("DEBIAN_FRONTEND"), "noninteractive");

    // dpkg-query still answers that the package is missing, so the step gets as far as apt-get
    // again. Its exit code 100 makes the step fail, and apt's own words are carried in the message
    // behind the Russian start.
    runner.answers["apt-get"] = [](const QStringList&) { return TProcessResult{true, 100, "E: Unable to locate"}; };
    const TStepResult r = e.InstallServerPackage();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith("Не удается установить сервер базы данных")) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("Unable to locate"));
}

// The same step writes one of two schedules, chosen by whether run/systemd/system exists below the
// root. Both halves use the same choices, so the difference comes from that folder alone.
TEST_F(Engine, TheBackupRunsOnFridaysAt18AsATimerUnderSystemdAndAsACronEntryOtherwise)
{
    TSetupChoices ch = choices();
    TSetupEngine cron(paths, runner, ch);
    ASSERT_TRUE(cron.ScheduleBackup().ok);
    const QString entry = readFile(root + "/etc/cron.d/orvex-backup");
    // Minute 0, hour 18, any day of the month, any month, weekday 5, which is Friday; then the
    // account, which files in cron.d need and a user's own crontab does not have. The quotes keep
    // a program folder with a blank in its name one argument.
    EXPECT_TRUE(entry.contains("0 18 * * 5 root \"" + ch.installDir + "/orvex-setup\" --backup \"" + ch.installDir +
                               "/backsetup.ini\""))
        << entry.toStdString();
    EXPECT_EQ(runner.commandLines(), (QStringList{"dpkg-query -W -f=${Status} cron", "service cron start"}));
    runner.calls.clear();

    // This folder is the sign of a machine that systemd has started. Making it turns the same
    // choices into a timer and a service instead of the cron entry.
    QDir().mkpath(root + "/run/systemd/system");
    TSetupEngine timer(paths, runner, ch);
    ASSERT_TRUE(timer.ScheduleBackup().ok);
    EXPECT_TRUE(readFile(root + "/etc/systemd/system/orvex-backup.timer").contains("OnCalendar=Fri *-*-* 18:00:00"));
    EXPECT_TRUE(readFile(root + "/etc/systemd/system/orvex-backup.service").contains("--backup"));
    // The order matters: systemd has to read the new unit files before it can enable the timer.
    // With --now the timer counts from this moment and not from the next start of the machine.
    EXPECT_EQ(runner.commandLines(),
              (QStringList{"systemctl daemon-reload", "systemctl enable --now orvex-backup.timer"}));

    // Run again it replaces what it wrote; a refusing systemctl is told.
    runner.answers["systemctl"] = [](const QStringList&) { return TProcessResult{true, 1, "Access denied"}; };
    // The unit files exist already, so this also runs the step over its own output. The failing
    // answer stands for systemctl as a whole; the step must hand on its words instead of trusting
    // the files it has written.
    const TStepResult r = timer.ScheduleBackup();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("Access denied")) << r.message.toStdString();
}

// An entry in /etc/cron.d is only a backup where a cron daemon runs it.
TEST_F(Engine, WithoutSystemdTheBackupHasARunningCronOrTheSetupSaysWhatToInstall)
{
    // Each row describes the machine by whether a cron program exists and by the exit codes of
    // three commands, then gives the commands expected in order. dpkg-query does not appear where
    // the program itself is found, and service does not appear where the package could not be
    // installed.
    struct {
        const char* what;
        bool daemonThere;
        int dpkgCode;
        int aptCode;
        int serviceCode;
        QStringList commands;
        QString says; // empty: the step succeeds
    } cases[] = {
        {"a cron daemon is there", true, 0, 0, 0, {"service cron start"}, ""},
        {"its package is installed", false, 0, 0, 0, {"dpkg-query -W -f=${Status} cron", "service cron start"}, ""},
        {"none: it is installed",
         false,
         1,
         0,
         0,
         {"dpkg-query -W -f=${Status} cron", "apt-get install -y --no-install-recommends cron", "service cron start"},
         ""},
        {"none and no package to be had",
         false,
         1,
         100,
         0,
         {"dpkg-query -W -f=${Status} cron", "apt-get install -y --no-install-recommends cron"},
         "Установите пакет cron"},
        {"a daemon that does not start", true, 0, 0, 1, {"service cron start"}, "service cron start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the machine back before each row: a cron program left by the row before would hide
        // the query for its package, and an entry left behind would make the last check of the
        // loop speak of the wrong run.
        QDir(root + "/usr").removeRecursively();
        QFile::remove(root + "/etc/cron.d/orvex-backup");
        if (c.daemonThere) {
            writeFile(root + "/usr/sbin/cron", "#!/bin/sh\n");
            // The file is given the right to be run, since a plain file of that name is no daemon.
            // An empty shell script is enough, as nothing in the test starts it: service is
            // answered by the runner.
            QFile::setPermissions(root + "/usr/sbin/cron", QFile::ReadOwner | QFile::ExeOwner);
        }
        runner.calls.clear();
        // The three answers take the row by reference and are set anew in each round, so an answer
        // never speaks for the row before. apt-get and service are set even where the row expects
        // no call of them; the comparison of the command lines is what shows that they were not
        // used.
        runner.answers["dpkg-query"] = [&c](const QStringList&) {
            return c.dpkgCode == 0 ? TProcessResult{true, 0, "install ok installed"}
                                   : TProcessResult{true, c.dpkgCode, "no packages found"};
        };
        runner.answers["apt-get"] = [&c](const QStringList&) {
            return TProcessResult{true, c.aptCode, c.aptCode ? "E: Unable to locate package cron" : ""};
        };
        runner.answers["service"] = [&c](const QStringList&) { return TProcessResult{true, c.serviceCode, {}}; };
        TSetupEngine e(paths, runner, choices());
        const TStepResult r = e.ScheduleBackup();
        EXPECT_EQ(runner.commandLines(), c.commands);
        // The step has to succeed exactly where the row names no message. On the next line an
        // empty text is contained in any message, so that check has an effect in the failing rows
        // alone.
        EXPECT_EQ(r.ok, c.says.isEmpty()) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(c.says)) << r.message.toStdString();
        // The entry is missing only where apt-get failed. A daemon that is installed but does not
        // start leaves the entry in place, although the step fails: once the daemon is started, it
        // finds the entry there.
        EXPECT_EQ(QFileInfo::exists(root + "/etc/cron.d/orvex-backup"), c.aptCode == 0) << "no entry nothing runs";
    }
}

// Calls the step for the server by itself. The message has to be the same whether the start
// command fails or claims success, since in both cases nothing answers on the port.
TEST_F(Engine, AServerThatDoesNotStartStopsWithItsMessage)
{
    paths.serverPort = 1; // nothing answers there
    // Two polls keep the wait short; the step has to give up after them and must not wait for a
    // server that never comes.
    paths.startPolls = 2;
    struct {
        // The second row is the one that matters: exit code 0 from service does not count as a
        // started server.
        int exitCode;
    } cases[] = {{1}, {0}};
    for (const auto& c : cases) {
        runner.answers["service"] = [&](const QStringList&) { return TProcessResult{true, c.exitCode, "failed"}; };
        TSetupEngine e(paths, runner, choices());
        const TStepResult r = e.StartDatabaseServer();
        EXPECT_FALSE(r.ok);
        // Taken alone the step's failure is not marked as retryable. It is Run that makes it so
        // for the page, as the next test shows with the same failure.
        EXPECT_FALSE(r.retryable);
        EXPECT_TRUE(r.message.startsWith("Невозможно запустить службу FireBird! \n Убедитесь, что у вас достаточно "
                                         "прав для инсталляции системы."))
            << r.message.toStdString();
    }
    EXPECT_EQ(runner.commandLines().first(), "service firebird3.0 start");
    QDir().mkpath(root + "/run/systemd/system");
    runner.calls.clear();
    // The result is not looked at, as nothing listens here either. What counts is the command:
    // under systemd the server is enabled as well as started, so it also comes back after a
    // restart of the machine.
    TSetupEngine e(paths, runner, choices());
    e.StartDatabaseServer();
    EXPECT_EQ(runner.commandLines().first(), "systemctl enable --now firebird3.0");
}

// Runs the whole installation with one thing broken in each row and looks at how far it got: by
// the commands given and by the install path in the setup's record.
TEST_F(Engine, ARunStopsAtTheFirstFailingStepAndSaysWhy)
{
    paths.serverPort = 1; // nothing answers there
    paths.startPolls = 1;
    // The first two rows fail in the checks made before any change, so they expect no command and
    // no recorded path. The third passes the checks and fails at the server, so the package query,
    // cron and the server's start have been called, in this order, and the path is recorded.
    struct {
        const char* what;
        // Gets the row's choices to alter, but may also change the files below root, the paths or
        // the runner's answers. It therefore has to be called before the engine is made from them.
        std::function<void(TSetupChoices&)> arrange;
        QString message; // the start of it
        QStringList commands;
        bool checked = false; // found before anything was changed
    } cases[] = {
        {"an install folder that cannot be made (its parent is a file)",
         [&](TSetupChoices& c) {
             writeFile(root + "/opt/blocked", "x");
             c.installDir = root + "/opt/blocked/orvex";
         },
         "Не удается создать каталог " + root + "/opt/blocked/orvex: " + root + "/opt/blocked - не каталог",
         {},
         true},
        {"a program missing from the setup folder",
         [&](TSetupChoices&) { QFile::remove(paths.sourceDir + "/" + SetupProgram); },
         "Не найден файл " + paths.sourceDir + "/orvex-setup",
         {},
         true},
        {"a server that does not start",
         [&](TSetupChoices&) {
             // The same program starts cron and the server, told apart by its first argument.
             // Failing for both would stop the run at the backup's schedule, before the server is
             // reached.
             runner.answers["service"] = [](const QStringList& args) {
                 return TProcessResult{true, args.value(0) == "firebird3.0" ? 1 : 0, "failed"};
             };
         },
         "Невозможно запустить службу FireBird! \n Убедитесь, что у вас достаточно прав для инсталляции системы.",
         {"dpkg-query -W -f=${Status} firebird3.0-server", "dpkg-query -W -f=${Status} cron", "service cron start",
          "service firebird3.0 start"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what the row before arranged: the recorded calls, a failing service, the setup
        // program that the second row deletes. This has to come before arrange, which then breaks
        // one thing on a complete machine.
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
        // Next is never dead: the cause mended, the page is tried again.
        EXPECT_TRUE(r.retryable);
        // Recorded before anything else: the path of the installation; a
        // check that fails comes before that.
        EXPECT_EQ(TSetupStore(root + "/var/lib/orvex-setup/setup.ini").readString("Path"),
                  c.checked ? QString() : ch.installDir);
        // Without this the path recorded by one row would still be read in the next, where a row
        // that fails in the checks expects an empty one.
        QFile::remove(root + "/var/lib/orvex-setup/setup.ini");
    }
}

// Each row breaks one condition that can be found out by looking, then checks that the run left no
// trace: no command, no folder, no record, no schedule and an unchanged firebird.conf.
TEST_F(Engine, NothingIsChangedUntilEverythingThatCanBeKnownIsChecked)
{
    // Eight characters of a fresh UUID make account names that do not exist on the machine the
    // test runs on. root, used beside them, does exist, so the message has to leave it out and
    // name the others.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString confBefore = readFile(paths.firebirdConf());
    struct {
        const char* what;
        std::function<void(TSetupChoices&)> arrange;
        QString message; // the start of it
    } cases[] = {
        {"the database's scripts missing", [&](TSetupChoices&) { paths.dbScriptsDir = root + "/nowhere"; },
         "Не найдены сценарии базы данных: нет каталога " + root + "/nowhere/schema"},
        {"a folder of scripts without a script",
         [&](TSetupChoices&) {
             QDir().mkpath(root + "/db/schema");
             paths.dbScriptsDir = root + "/db";
         },
         "Не найдены сценарии базы данных: в каталоге " + root + "/db/schema нет файлов *.sql"},
        {"the help pages missing", [&](TSetupChoices&) { QDir(paths.sourceDir + "/help").removeRecursively(); },
         "Не найден каталог " + paths.sourceDir + "/help"},
        {"an operator this machine does not have", [&](TSetupChoices& c) { c.operators = {"root", "opr2" + tag}; },
         "На этом компьютере нет пользователя Linux opr2" + tag + ". Уточните список пользователей"},
        {"two of them", [&](TSetupChoices& c) { c.operators = {"opr2" + tag, "root", "opr3" + tag}; },
         "На этом компьютере нет пользователей Linux opr2" + tag + ", opr3" + tag + "."},
        {"a password the server would not take", [&](TSetupChoices& c) { c.adminPassword = "Админ"; },
         "В паролях могут использоваться только латинские буквы и цифры!"},
        {"a backup folder that cannot be made",
         [&](TSetupChoices& c) {
             // A file where a parent folder is needed. Refusing by permissions would not work, as
             // the test may run as root, whom they do not stop.
             writeFile(root + "/srv/backup", "x");
             c.backupDir = root + "/srv/backup/orvex";
         },
         "Не удается создать каталог " + root + "/srv/backup/orvex: " + root + "/srv/backup - не каталог"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two rows point dbScriptsDir elsewhere. The copy is put back right after the run, so that
        // the checks below and the next row work with the fixture's own paths.
        const TSetupPaths pathsBefore = paths;
        TSetupChoices ch = choices();
        c.arrange(ch);
        TSetupEngine e(paths, runner, ch);
        bool ready = false;
        const TStepResult r = e.Run(ready);
        paths = pathsBefore;
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.retryable);
        EXPECT_TRUE(r.message.startsWith(c.message)) << r.message.toStdString();
        // These words begin the list of changes that a failure part way adds to its message. They
        // must not appear where nothing has been changed.
        EXPECT_FALSE(r.message.contains("уже изменила")) << r.message.toStdString();
        EXPECT_TRUE(runner.calls.isEmpty()) << runner.commandLines().join(", ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(root + "/var/lib/orvex")) << "not even the install path recorded";
        EXPECT_FALSE(QFileInfo::exists(root + "/var/lib/orvex-setup"));
        // The folder of the program is judged by the checks without being made. A check that tried
        // it out by creating it would be found here.
        EXPECT_FALSE(QFileInfo::exists(ch.installDir));
        EXPECT_FALSE(QFileInfo::exists(paths.databasesConf()));
        EXPECT_FALSE(QFileInfo::exists(root + "/etc/cron.d"));
        EXPECT_EQ(readFile(paths.firebirdConf()), confBefore);
        // Takes away the scripts folder of the second row and puts back the help folder the third
        // removed, so that the rows after them fail for their own reason and not for that one.
        QDir(root + "/db").removeRecursively();
        QDir().mkpath(paths.sourceDir + "/help");
    }
}

// A step that fails once others changed the machine says what they
// changed, and Next runs the installation again.
TEST_F(Engine, AStepThatFailsPartWaySaysWhatWasChangedAndMayBeTriedAgain)
{
    paths.serverPort = 1; // nothing answers there
    paths.startPolls = 1;
    // Cron starts and the server does not, so the run gets through the files, the alias, the
    // schedule and the address and stops at the last of the steps needed here.
    runner.answers["service"] = [](const QStringList& args) {
        return TProcessResult{true, args.value(0) == "firebird3.0" ? 1 : 0, "failed"};
    };
    TSetupChoices ch = choices();
    ch.serverAddress = ""; // every address: firebird.conf changes
    TSetupEngine e(paths, runner, ch);
    bool ready = false;
    const TStepResult r = e.Run(ready);
    ASSERT_FALSE(r.ok);
    EXPECT_TRUE(r.retryable);
    EXPECT_FALSE(ready);
    // The list is compared whole, so its order is part of the check: it follows the order in which
    // the steps made the changes. The server's package is not in it, because the runner's default
    // answer says it was there already, and the recorded path is not listed either.
    const QStringList changed{
        "создан каталог программы " + ch.installDir + " со справкой",
        "в " + paths.databasesConf() + " записан псевдоним базы данных skudorvex",
        "создан каталог резервных копий " + ch.backupDir,
        "в " + ch.installDir + " скопирована программа резервного копирования orvex-setup",
        "зарегистрировано еженедельное резервное копирование (" + root + "/etc/cron.d/orvex-backup)",
        "в " + paths.firebirdConf() + " изменено, где сервер БД принимает подключения (RemoteBindAddress)",
    };
    EXPECT_EQ(e.changes(), changed);
    EXPECT_TRUE(r.message.startsWith("Невозможно запустить службу FireBird!")) << r.message.toStdString();
    // The message is put together from the same list: a dash before each entry, a semicolon
    // between them, a full stop after the last, then the advice to remove the cause and press the
    // button again.
    EXPECT_TRUE(r.message.contains("Программа установки уже изменила на этом компьютере:\n- " + changed.join(";\n- ") +
                                   ".\n\nЭто остается как есть. Устраните причину ошибки и нажмите «Далее»"))
        << r.message.toStdString();

    // The cause mended (here: still no server), the same page runs again
    // from its start, over what is there; the server still owes the
    // restart that reads its changed configuration.
    runner.calls.clear();
    runner.answers.erase("service");
    // The same engine runs a second time. firebird.conf already holds the wanted address now, so
    // this run changes nothing in it, and still the server has to be restarted: it has not yet
    // read the change of the first run. Starting alone would leave a running server with its old
    // address.
    const TStepResult again = e.Run(ready);
    EXPECT_TRUE(again.message.startsWith("Невозможно запустить службу FireBird!")) << again.message.toStdString();
    EXPECT_TRUE(again.retryable);
    EXPECT_TRUE(runner.commandLines().contains("service firebird3.0 restart"))
        << runner.commandLines().join(", ").toStdString();
}

// A package the setup installed stays installed, also when the step that
// wanted it fails afterwards: the list of changes names each one.
TEST_F(Engine, TheListOfChangesNamesEveryPackageTheSetupInstalled)
{
    paths.serverPort = 1; // nothing answers there
    paths.startPolls = 1;
    // dpkg-query says no for both packages, and goes on saying so after apt-get has succeeded by
    // the runner's default. The engine must therefore list a package by its own successful
    // install.
    runner.answers["dpkg-query"] = [](const QStringList&) { return TProcessResult{true, 1, "no packages found"}; };
    struct {
        const char* what;
        // The exit code of the cron start, not a count: 1 makes the schedule fail just after its
        // package was installed, 0 lets the run go on to the server, which fails in both rows if
        // it is reached.
        int cronStarts;
        QString failure; // the start of the message
    } cases[] = {
        {"the cron daemon does not start", 1, "Не удается создать задание резервного копирования"},
        {"the server does not start", 0, "Невозможно запустить службу FireBird!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        runner.answers["service"] = [&c](const QStringList& args) {
            return TProcessResult{true, args.value(0) == "cron" ? c.cronStarts : 1, "failed"};
        };
        TSetupEngine e(paths, runner, choices());
        bool ready = false;
        const TStepResult r = e.Run(ready);
        ASSERT_FALSE(r.ok);
        EXPECT_TRUE(r.message.startsWith(c.failure)) << r.message.toStdString();
        EXPECT_TRUE(e.changes().contains("установлен сервер БД (пакет firebird3.0-server)"))
            << e.changes().join(" | ").toStdString();
        EXPECT_TRUE(e.changes().contains("установлен пакет cron")) << e.changes().join(" | ").toStdString();
        EXPECT_TRUE(r.message.contains("\n- установлен пакет cron")) << r.message.toStdString();
        // Picks the entries that contain the word for a package. Two are expected, the server's
        // and cron's, in both rows; an entry added both by the step and by its failure would make
        // three.
        EXPECT_EQ(e.changes().filter("пакет").size(), 2) << "each named once";
    }
}

// CopyItem takes a file or a folder and returns the message of what went wrong, or an empty string
// when all was copied. The test covers a folder over an existing one first, then the two failures.
TEST_F(Engine, CopiesMergeFoldersReplaceFilesAndReportWhatFails)
{
    const QString d = root + "/dest";
    // One file exists only in the target, the other in both places. After the copy the first must
    // still hold its old text and the second the source's.
    writeFile(d + "/help/old.html", "old");
    writeFile(d + "/help/help.html", "old");
    EXPECT_EQ(CopyItem(paths.sourceDir + "/help", d + "/help"), "");
    EXPECT_EQ(readFile(d + "/help/help.html"), "<html>help</html>");
    EXPECT_EQ(readFile(d + "/help/old.html"), "old");
    EXPECT_FALSE(QFileInfo::exists(d + "/help/help")) << "the folder merges, it does not land inside itself";

    // A target whose folder cannot be made (its parent is a file, which
    // stops root as well) and a source that is not there.
    writeFile(d + "/plain", "x");
    // The message names the folder that could not be made, not the file that was to go into it,
    // since the folder is what the user has to look at.
    EXPECT_EQ(CopyItem(paths.sourceDir + "/help/help.html", d + "/plain/help/help.html"),
              "Не удается создать каталог " + d + "/plain/help");
    EXPECT_EQ(CopyItem(paths.sourceDir + "/missing.ini", d + "/missing.ini"),
              "Не найден файл " + paths.sourceDir + "/missing.ini");
}

TEST_F(Engine, TheMenuGroupAndTheDesktopShortcutStartTheWorkstationInItsFolder)
{
    // The blank in the name is there for the launcher: Exec is split into arguments and needs
    // quotes, while Path takes the rest of its line as it is and must not have them.
    const QString dir = root + "/opt/my orvex";
    ASSERT_TRUE(CreateMenuGroup(paths, "СКУД Орвекс", dir).ok);
    ASSERT_TRUE(SaveDesktopShortcut(paths, dir).ok);
    const QString entry = readFile(root + "/usr/share/applications/orvex-manager.desktop");
    EXPECT_TRUE(entry.contains("Name=Орвекс - Управление доступом\n"));
    EXPECT_TRUE(entry.contains("Exec=\"" + dir + "/orvex-manager\"\n"));
    EXPECT_TRUE(entry.contains("Path=" + dir + "\n"));
    // The group takes the item by its category.
    EXPECT_TRUE(entry.endsWith("Terminal=false\nCategories=X-Orvex;\n"));
    // The menu file and the program's entry find each other through the category X-Orvex alone.
    // Changing it in one of the two would leave an empty group and an entry outside it.
    const QString menu = readFile(root + "/etc/xdg/menus/applications-merged/orvex.menu");
    EXPECT_TRUE(menu.contains("<Name>СКУД Орвекс</Name>"));
    EXPECT_TRUE(menu.contains("<Category>X-Orvex</Category>"));
    // Reads the group's name back from the menu file just written, so the writer and the reader of
    // that file are held to the same format.
    EXPECT_EQ(ExistingMenuGroups(paths), QStringList{"СКУД Орвекс"});
    const QString shortcut = root + "/home/desktop/orvexmanager.desktop";
    EXPECT_TRUE(readFile(shortcut).contains("Exec=\"" + dir + "/orvex-manager\"\n"));
    // Desktops may refuse to start a launcher on the desktop that is not marked as executable; the
    // entry in the applications folder is not checked for this.
    EXPECT_TRUE(QFileInfo(shortcut).isExecutable());

    // A desktop that cannot be written is reported.
    writeFile(root + "/home/file", "x");
    paths.desktopDir = root + "/home/file/desktop";
    EXPECT_FALSE(SaveDesktopShortcut(paths, dir).ok);
}

// The settings are written by the engine, but RunBackup gets nothing except the path of the file
// and the runner, as in the scheduled run. All it knows of the server, the login and the folder
// comes from there.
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
    // Host and port are joined by a slash, and the alias follows the colon. The password is
    // missing here on purpose; it is looked for in the environment below.
    EXPECT_EQ(call.args.mid(0, 4), (QStringList{"-b", "-user", "sysdba", "localhost/3050:skudorvex"}));
    // Written through the run's own descriptor, then named.
    EXPECT_TRUE(call.args[4].startsWith(QString("/proc/%1/fd/").arg(::getpid()))) << call.args[4].toStdString();
    // The runner's gbak writes nothing, so the one file found here was made by RunBackup itself.
    // That is how it can have its final mode of 0600 before a byte of the backup is in it.
    const QStringList made = QDir(choices().backupDir).entryList({"skd_orvex-*.fbk"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(made.size(), 1) << made.join(' ').toStdString();
    const QString fbk = choices().backupDir + "/" + made[0];
    EXPECT_EQ(statOf(fbk).st_mode & 07777, 0600u);
    // Command lines can be read by other accounts of the machine while the program runs; a
    // process's environment can be read by its own account and root. gbak takes the password from
    // ISC_PASSWORD.
    EXPECT_FALSE(call.args.join(' ').contains("Admin1"));
    EXPECT_EQ(call.env.value("ISC_PASSWORD"), "Admin1");

    // A failure nobody watches is found beside the backups, by their owner
    // alone.
    runner.answers["gbak"] = [](const QStringList&) {
        return TProcessResult{true, 1, "Unable to complete network request to host \"localhost\"."};
    };
    const TStepResult r = RunBackup(ini, runner);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("Unable to complete network request"));
    const QString log = choices().backupDir + "/" + BackupLogName;
    const QStringList runs = readFile(log).split('\n', Qt::SkipEmptyParts);
    // Two runs, three lines: the first run's success with the name of its backup, then the second
    // run's failure, whose text has a line of its own for gbak's words. The log is appended to, so
    // the success is still there.
    ASSERT_EQ(runs.size(), 3) << readFile(log).toStdString();
    EXPECT_TRUE(runs[0].contains("готово: " + fbk)) << runs[0].toStdString();
    EXPECT_TRUE(runs[1].contains("ошибка: Резервное копирование не выполнено")) << runs[1].toStdString();
    EXPECT_TRUE(runs[2].contains("Unable to complete network request to host")) << runs[2].toStdString();
    EXPECT_EQ(statOf(log).st_mode & 077, 0u);
    // A backup that cannot even start says so there too.
    QFile::remove(ini);
    // Without its settings file the run cannot know the folder for the backups. The log then goes
    // beside the missing file, into the install folder, as the next line checks.
    EXPECT_FALSE(RunBackup(ini, runner).ok);
    EXPECT_TRUE(readFile(choices().installDir + "/" + BackupLogName).contains("ошибка: Не найден файл " + ini));
}

// backsetup.ini holds the server administrator's password: it is written
// anew as root's alone, whatever stood at its name (another account's open
// file, a link) and whatever group a setgid install folder hands down.
TEST_F(Engine, BackupSettingsAreWrittenAnewAsRootsAloneWhateverStoodThere)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a file to another account";
    // The number of the account nobody on Debian, used as owner and as group without looking it
    // up. Any number other than root's would do, as it only has to differ from what the settings
    // file must end up with.
    constexpr uid_t kNobody = 65534;
    const QString secret = root + "/var/secret";
    writeFile(secret, "root's own");
    struct {
        const char* what;
        // Makes what stands at the name of the settings file, or how its folder is set, before the
        // step runs. The ASSERT macros inside leave this function and not the test around it.
        std::function<void(const QString& file)> arrange;
    } cases[] = {
        {"another account's file open to read",
         [&](const QString& file) {
             // Holds a key the setup does not write. If the step edited the old file instead of
             // making a new one, that key would survive, and the owner would too.
             writeFile(file, "[settings]\nhost=203.0.113.9\nother=kept?\n");
             ASSERT_EQ(::chown(QFile::encodeName(file).constData(), kNobody, kNobody), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
         }},
        {"a new file in a setgid folder of another group",
         [&](const QString& file) {
             const QByteArray dir = QFile::encodeName(QFileInfo(file).absolutePath());
             ASSERT_EQ(::chown(dir.constData(), 0, kNobody), 0);
             // With the setgid bit a new file takes the folder's group, here the one set in the
             // line above. The step has to give the file root's group itself, or the group check
             // below fails.
             ASSERT_EQ(::chmod(dir.constData(), 02755), 0);
         }},
        {"a link to a file of root's", [&](const QString& file) { ASSERT_TRUE(QFile::link(secret, file)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSetupChoices ch = choices();
        // A new folder for each row: the setgid bit, the foreign group and the link of the row
        // before must not reach the next one.
        QDir(ch.installDir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(ch.installDir));
        const QString file = ch.installDir + "/backsetup.ini";
        c.arrange(file);
        const TStepResult r = TSetupEngine(paths, runner, ch).WriteBackupSettings();
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        struct stat st {};
        // lstat looks at the entry itself. In the row with the link, stat would report the file it
        // leads to, and a link left in place would pass for a regular file.
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, ::getegid());
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        const IniFile b(file);
        EXPECT_EQ(DecryptPassword(b.readString("settings", "pswd")), "Admin1");
        EXPECT_EQ(b.readString("settings", "host"), "localhost");
        EXPECT_FALSE(b.valueExists("settings", "other")) << "nothing of what stood there";
        // Matters in the row with the link: writing through it would have put the settings into
        // this file. In the other two rows nothing points here.
        EXPECT_EQ(readFile(secret), "root's own");
    }
}

// The backup reaches the server where the rest of the setup does; an IPv6
// address in brackets, as the client reads it.
TEST_F(Engine, TheBackupConnectsWhereTheServerListens)
{
    // The first column is what the server was told to listen on, the second the whole database
    // argument for gbak. An empty address means everywhere and is reached by localhost. The
    // brackets keep the colons of an IPv6 address apart from the one before the alias.
    struct {
        QString listens;
        QString database;
    } cases[] = {
        {"", "localhost/3050:skudorvex"},
        {"localhost", "localhost/3050:skudorvex"},
        {"192.0.2.7", "192.0.2.7/3050:skudorvex"},
        {"fd00::2", "[fd00::2]/3050:skudorvex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listens.toStdString());
        TSetupChoices ch = choices();
        ch.serverAddress = c.listens;
        TSetupEngine e(paths, runner, ch);
        ASSERT_TRUE(QDir().mkpath(ch.installDir));
        ASSERT_TRUE(e.WriteBackupSettings().ok);
        runner.calls.clear();
        // Goes through the settings file and not directly from the choices, so the address has to
        // survive being written by the engine and read again by the backup.
        ASSERT_TRUE(RunBackup(ch.installDir + "/backsetup.ini", runner).ok);
        ASSERT_EQ(runner.calls.size(), 1);
        EXPECT_EQ(runner.calls[0].args.value(3), c.database);
    }
}

// The server counts as started when it answers as the server does, not when
// anything takes a connection on its port; why it does not is said in
// Russian: the program that holds the port, or the server's own log.
TEST_F(Engine, AServerThatDoesNotAnswerIsNamedWithTheProgramOnItsPortOrItsOwnLog)
{
    // The port is really taken in one of the rows below and has to be free in the others, which
    // cannot be counted on where a database server may be running on the machine.
    RUN_ON_OWN_NETWORK();
    if (QStandardPaths::findExecutable("socat").isEmpty())
        SKIP_WITHOUT_PEER("socat is missing here");
    ASSERT_TRUE(OwnNetwork::BringUp().isEmpty());
    paths.serverPort = 3050;
    paths.startPolls = 3;
    const QString log = paths.at(paths.serverLog);
    // An entry of an earlier day: not this start's reason.
    writeFile(log, "vm\tMon Dec 14 04:19:17 2026\n\tOperating system call pthread_mutex_destroy failed.\n\n");
    // The first row needs a program that takes connections on the port without being the server.
    // The other two leave the port free: one lets the start add an entry to the server's log,
    // whose words must appear in the message, the other adds none, so the message ends without a
    // mention of the log.
    struct {
        const char* what;
        bool portTaken;
        QString logged; // what the server writes into its log as it fails
        QString reason;
    } cases[] = {
        {"another program holds the port", true, {},
         "Невозможно запустить службу FireBird! \nПорт 3050 занят другой программой (socat, процесс "},
        {"the server fails and says why", false, "\tINET/inet_error: bind errno = 98\n",
         "Невозможно запустить службу FireBird! \n Убедитесь, что у вас достаточно прав для инсталляции системы.\n\n"
         "Сервер БД не отвечает на порту 3050 (журнал сервера " + log + ": INET/inet_error: bind errno = 98)."},
        {"the server fails silently", false, {},
         "Невозможно запустить службу FireBird! \n Убедитесь, что у вас достаточно прав для инсталляции системы.\n\n"
         "Сервер БД не отвечает на порту 3050."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess other;
        if (c.portTaken) {
            // Takes every connection and answers it with a line of HTTP. A check that only tried
            // to connect would call this a running server. The fork option lets it serve more than
            // one connection, as the wait below already uses one.
            other.start("socat", {"TCP-LISTEN:3050,reuseaddr,fork", "SYSTEM:echo HTTP/1.0 400 Bad Request"});
            ASSERT_TRUE(other.waitForStarted());
            // socat has started but may not listen yet. Without waiting for a first successful
            // connection the run could find the port free and report the wrong reason.
            ASSERT_TRUE(waitFor([] {
                QTcpSocket s;
                s.connectToHost("127.0.0.1", 3050);
                return s.waitForConnected(200);
            }));
        }
        runner.calls.clear();
        runner.answers["service"] = [&](const QStringList& args) {
            // Writes the entry while the start command runs, as the server would, and not
            // beforehand: an entry that stood there before the start must not be given as its
            // reason. Appending keeps the older entry in the file beside it.
            if (args.value(0) == "firebird3.0" && !c.logged.isEmpty()) {
                QFile f(log);
                if (f.open(QIODevice::Append))
                    f.write(("vm\tMon Dec 14 05:00:00 2026\n" + c.logged + "\n").toUtf8());
            }
            return TProcessResult{true, 0, {}};
        };
        TSetupEngine e(paths, runner, choices());
        bool ready = false;
        const TStepResult r = e.Run(ready);
        // Ended before the checks, so that the port is free again for the next row whatever they
        // find.
        other.kill();
        other.waitForFinished();
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.startsWith(c.reason)) << r.message.toStdString();
        EXPECT_FALSE(r.message.contains("connection rejected")) << "the client's words only in brackets";
        EXPECT_FALSE(r.message.contains("pthread_mutex_destroy")) << r.message.toStdString();
        // No entry of the list may speak of the server: it was not installed by this run, and with
        // the fixture's choices its address stays as it was.
        EXPECT_TRUE(e.changes().filter("сервер БД").isEmpty()) << e.changes().join(" | ").toStdString();
        // The run has to stop at the start of the server. Going on to create the database would
        // fail as well, but with a message that hides the cause.
        EXPECT_FALSE(r.message.contains("Не удается создать базу данных")) << r.message.toStdString();
    }
}

TEST_F(Engine, TheSummarySaysHowAnotherWorkstationConnectsAndWhoRunsTheProgram)
{
    TSetupChoices ch = choices();
    ch.serverAddress = "192.0.2.7";
    // The blanks around the second name come from typing a list by hand. The summary has to show
    // the name without them.
    ch.operators = {"anna", " boris "};
    paths.installGroup = "orvex";
    TSetupEngine e(paths, runner, ch);
    EXPECT_EQ(e.RemoteAccess().hosts, QStringList{"192.0.2.7"});
    EXPECT_EQ(e.RemoteAccess().alias, "skudorvex");
    // Every key another workstation needs, the account's password in the
    // form the workstation reads.
    EXPECT_EQ(e.Summary(),
              "Другие рабочие места подключаются к серверу БД: хост 192.0.2.7, порт 3050, база данных skudorvex, "
              "логин orvex и пароль учетной записи СКУД. Готовый settings.ini для них записан в "
              "/var/lib/orvex-setup/other-workstations/settings.ini: скопируйте его в каталог программы на другом "
              "компьютере. Либо введите эти параметры в окне входа программы («Показать параметры подключения»): "
              "после подключения она запишет их в свой settings.ini (раздел [access]: host, port, base, login и "
              "pswd - пароль в зашифрованном виде).\n\n"
              "Программу Менеджер системы запускают пользователи группы orvex (anna, boris). Другого пользователя "
              "добавляет команда «usermod -a -G orvex ИМЯ»; она действует с его следующего входа в систему.");
    const QString file = root + "/var/lib/orvex-setup/other-workstations/settings.ini";
    // Writes the file the summary has just promised. Its keys are those of the workstation's own
    // settings.ini, so on another computer it can be put into the program's folder as it is.
    ASSERT_TRUE(e.WriteOtherWorkstationSettings().ok);
    const IniFile other(file);
    EXPECT_EQ(other.readString("access", "host"), "192.0.2.7");
    EXPECT_EQ(other.readInteger("access", "port"), 3050);
    EXPECT_EQ(other.readString("access", "base"), "skudorvex");
    EXPECT_EQ(other.readString("access", "login"), "orvex");
    EXPECT_EQ(DecryptPassword(other.readString("access", "pswd")), "Orvex2");
    EXPECT_EQ(statOf(file).st_mode & 077, 0u) << "the password is root's";

    // The choices are changed within the same engine. RemoteAccess and Summary must work them out
    // at each call; a list kept from the first call would still name the old address.
    e.choices().serverAddress = "";
    EXPECT_TRUE(e.RemoteAccess().hosts.contains(MachineAddresses().value(0))) << "every address of the machine";
    e.choices().serverAddress = "localhost";
    EXPECT_TRUE(e.RemoteAccess().hosts.isEmpty());
    EXPECT_TRUE(e.Summary().startsWith("Сервер БД принимает подключения только с этого компьютера (localhost)"));
    // Nobody else reaches the server: an earlier file goes.
    ASSERT_TRUE(e.WriteOtherWorkstationSettings().ok);
    EXPECT_FALSE(QFileInfo::exists(file));

    // Who is in the group is what the machine answers through the runner,
    // not the group of the machine the test happens to run on.
    runner.answers["getent"] = [](const QStringList& args) {
        return args == QStringList{"group", "orvex"} ? TProcessResult{true, 0, "orvex:x:990:anna,carl\n"}
                                                     : TProcessResult{true, 2, ""};
    };
    const QString withMember = e.Summary();
    // The names from the page come first, then the members the page does not name. anna is in both
    // lists and appears once; carl is in the group alone and so is also named in the sentence
    // after it.
    EXPECT_TRUE(withMember.contains("пользователи группы orvex (anna, boris, carl).")) << withMember.toStdString();
    EXPECT_TRUE(withMember.contains("Пользователи carl не названы на странице базы данных")) << withMember.toStdString();
}

// ShareWithOperators moves the files the workstation writes into the data folder, leaves links to
// them in the install folder and gives them to the group. The programs stay where they are, and
// the install folder stays closed to the group for writing.
TEST_F(Engine, TheWorkstationsFilesAreTheInstallationGroupsAndTheProgramsStayRoots)
{
    TSetupChoices ch = choices();
    ch.operators = {"anna"};
    // A template settings.ini copied before, and a store written already.
    writeFile(ch.installDir + "/settings.ini", "; template\n[sound_on]\nsound_on=0\n");
    writeFile(ch.installDir + "/" + ManagerProgram, "#!/bin/sh\n");
    TMachineStore store(root + "/var/lib/orvex/machine.ini");
    ASSERT_TRUE(store.writeString(MachineValues::Path, ch.installDir));
    // Exit code 2 says that the group is unknown, so the step has to create it before it adds the
    // operator. The runner only records groupadd and usermod here.
    runner.answers["getent"] = [](const QStringList&) { return TProcessResult{true, 2, ""}; };
    TSetupEngine e(paths, runner, ch);
    TStepResult r = e.ShareWithOperators();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(runner.commandLines(), (QStringList{"getent group " + paths.installGroup,
                                                  "groupadd --system " + paths.installGroup,
                                                  "usermod -a -G " + paths.installGroup + " anna"}));
    // The group's number is needed for the real files, so a group of this name must exist on the
    // machine running the test: the recorded groupadd does not make it, and the result is used
    // without a check for null.
    const gid_t gid = ::getgrnam(paths.installGroup.toLocal8Bit().constData())->gr_gid;
    const QString data = root + "/var/lib/orvex";
    // The leading 2 is the setgid bit: files made in the folder later get the group of the folder
    // and not that of whoever makes them, so the operators can share them. Accounts outside the
    // group cannot even enter.
    EXPECT_EQ(statOf(data).st_mode & 07777, 02770u);
    EXPECT_EQ(statOf(data).st_gid, gid);
    EXPECT_EQ(statOf(ch.installDir).st_mode & 07777, 0755u);
    for (const QString& name : QStringList{"settings.ini", "sview.ini", "colorview.ini", "machine.ini"}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(statOf(data + "/" + name).st_mode & 07777, 0660u);
        EXPECT_EQ(statOf(data + "/" + name).st_gid, gid);
        // The machine store is opened in the data folder directly, so it needs no link. The other
        // three are looked for beside the program, and the link leads from there.
        if (name != "machine.ini") {
            EXPECT_TRUE(QFileInfo(ch.installDir + "/" + name).isSymLink());
            EXPECT_EQ(QFileInfo(ch.installDir + "/" + name).symLinkTarget(), data + "/" + name);
        }
    }
    EXPECT_TRUE(readFile(data + "/settings.ini").startsWith("; template\n")) << "the template moved";

    // Written through the link, the settings keep their group and mode.
    ASSERT_TRUE(e.WriteWorkstationSettings().ok);
    // Replacing the link by a new file would lose the group and the mode, and the operators could
    // no longer save their settings. The write has to end up in the file behind it.
    EXPECT_EQ(statOf(data + "/settings.ini").st_mode & 07777, 0660u);
    EXPECT_EQ(IniFile(ch.installDir + "/settings.ini").readString("access", "login"), "orvex");
    // Installed again: what the operators changed stays.
    IniFile(ch.installDir + "/sview.ini").writeInteger("ctrl", "filter", 77);
    runner.calls.clear();
    // Back to the default answer, which counts as a group that exists. The expected commands below
    // therefore have no groupadd, while usermod is given again, as it does no harm to a member.
    runner.answers.erase("getent");
    ASSERT_TRUE(TSetupEngine(paths, runner, ch).ShareWithOperators().ok);
    EXPECT_EQ(runner.commandLines(),
              (QStringList{"getent group " + paths.installGroup, "usermod -a -G " + paths.installGroup + " anna"}));
    EXPECT_EQ(IniFile(ch.installDir + "/sview.ini").readInteger("ctrl", "filter"), 77);

    // An account that is not there is named.
    runner.answers["usermod"] = [](const QStringList&) {
        return TProcessResult{true, 6, "usermod: user 'anya' does not exist"};
    };
    ch.operators = {"anya"};
    r = TSetupEngine(paths, runner, ch).ShareWithOperators();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith("Не удается добавить пользователя anya в группу " + paths.installGroup))
        << r.message.toStdString();
}

// The scheduled backup runs without anybody at the screen: a command line
// it cannot use must end at once, never open the wizard.
// tokens.txt gives tokens 1 and 2 their codes. A file that cannot be read,
// or whose codes the database refuses, leaves both as they were and is only
// warned of: the installation goes on.
TEST_F(Engine, ATokensFileThatCannotBeUsedIsOnlyWarnedOf)
{
    // A database of the test's own, as tokens 1 and 2 must exist in it to be given codes.
    TestDb testDb;
    const auto db = testDb.connect();
    // Starts a new transaction at each call, so it sees what has been committed and not what a
    // failed attempt left open. An empty code is shown as a dash, since list() leaves out nulls
    // and the position of the other code would not be known.
    const auto codes = [&] {
        dbkit::Transaction tr(*db, dbkit::Transaction::ReadCommittedRead);
        return dbkit::selectValue(*db, tr,
                                  "select list(coalesce(token_code_number, '-'), ' ') from (select token_code_number "
                                  "from tokens where token_id in (1, 2) order by token_id)")
            .toString();
    };
    const QString before = codes();
    const QString file = root + "/tokens.txt";
    // Two valid codes that differ, each completed with its checksum by the program's own function.
    // A wrong checksum would have the file refused for a reason other than the one tested.
    const QString first = TokenCodeWithCrc("01896745230100"), second = TokenCodeWithCrc("01000000000071");
    const QString kept = "\nКоды жетонов оставлены без изменений.";

    EXPECT_EQ(ApplyTokensFile(*db, file), "") << "no file, nothing to do";
    // A folder in the place of the file can be found but not read, which holds for root as well,
    // unlike a file without permissions. It is removed again below to make room for the real file.
    QDir().mkpath(file);
    QString warning = ApplyTokensFile(*db, file);
    EXPECT_TRUE(warning.startsWith("Не удается прочитать " + file + ": ")) << warning.toStdString();
    EXPECT_TRUE(warning.endsWith(kept));
    EXPECT_EQ(codes(), before);
    QDir(file).removeRecursively();

    // One code for both tokens: the second is refused, the first is not kept.
    writeFile(file, (first + "\n" + first + "\n").toUtf8());
    warning = ApplyTokensFile(*db, file);
    EXPECT_TRUE(warning.startsWith("Не удается записать коды жетонов из tokens.txt:\n")) << warning.toStdString();
    EXPECT_TRUE(warning.endsWith(kept));
    EXPECT_EQ(codes(), before);

    writeFile(file, (first + "\n" + second + "\n").toUtf8());
    EXPECT_EQ(ApplyTokensFile(*db, file), "");
    // The first line of the file goes to token 1 and the second to token 2. The query sorts by
    // token_id, so the two cannot be swapped unseen.
    EXPECT_EQ(codes(), first + " " + second);
}

TEST(SetupCommandLine, ABackupWithoutItsOneFileEndsWithTheUsage)
{
    // The command takes exactly one file. Both too few and too many are tried, since a program
    // that took the first name and ignored the rest would pass with the first list alone.
    for (const QStringList& args : {QStringList{"--backup"}, QStringList{"--backup", "a.ini", "b.ini"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess setup;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Lets the program start without a screen. If it opened the wizard by mistake, it would
        // then stay there waiting and be caught by the time limit, instead of failing for want of
        // a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        setup.setProcessEnvironment(env);
        setup.start(SETUP_PROGRAM, args);
        ASSERT_TRUE(setup.waitForStarted(10000));
        const bool ended = setup.waitForFinished(30000);
        // The program is ended before the check that may leave the test, so that no process
        // remains behind and the QProcess is not destroyed while its program still runs.
        if (!ended) {
            setup.kill();
            setup.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "the wizard was started";
        EXPECT_EQ(setup.exitStatus(), QProcess::NormalExit);
        // Exit code 2 stands for a wrong command line; the child program above uses the same
        // number for its own. The usage has to be on the error output, where cron or systemd can
        // pick it up.
        EXPECT_EQ(setup.exitCode(), 2);
        EXPECT_TRUE(setup.readAllStandardError().contains("usage: orvex-setup [--backup"));
    }
}

TEST_F(Engine, AStopSignalDuringTheStepsLetsThemEndWholeAndThenEndsTheProgram)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.start(SETUP_CHILD, {root});
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool ended = child.waitForFinished(30000);
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the signal ended the program in a step";
    // Code 1 comes from the handler of the signal. The child's own end after its last step would
    // give 0, so 0 here would mean that the signal was lost.
    EXPECT_EQ(child.exitCode(), 1) << "the program went on after the steps";
    // All three lines are expected, although the signal came in the first step. The request to
    // exit is taken up while the child handles events after that step, but it ends the event loop
    // only when the function with the steps returns, so the steps after it still run whole.
    EXPECT_EQ(QString::fromLocal8Bit(child.readAllStandardOutput()), "package done\nalias done\nbackup folder done\n");
    // The child was given the fixture's root, so its files are found by the fixture's own paths.
    // The complete alias line shows that the step after the signal did its work and did not just
    // report it.
    EXPECT_EQ(readFile(paths.databasesConf()), "skudorvex = " + paths.database() + "\n");
}

// Whatever the umask the setup runs under and whatever an earlier run or an
// operator left: what the workstation writes is the installation group's,
// the rest root's, and the file for other workstations root's alone.
TEST_F(Engine, OnlyWhatTheWorkstationWritesIsTheGroupsWhateverTheUmaskAndWhatWasThere)
{
    // Real accounts and groups are made below, which needs rights and tools a machine may lack.
    // The function gives the reason, or an empty string when it can be done.
    if (const std::string why = TTestAccounts::unavailable(); !why.empty())
        SKIP_WITHOUT_PEER(why);
    TTestAccounts accounts;
    paths.installGroup = accounts.group("orvgr");
    const struct group* g = ::getgrnam(paths.installGroup.toLocal8Bit().constData());
    ASSERT_TRUE(g);
    const gid_t gid = g->gr_gid;
    const QString data = root + "/var/lib/orvex";
    const QString other = data + "/other-workstations";
    const QString moved = root + "/var/lib/orvex-setup/other-workstations";
    // An earlier installation's folder, handing the group down and open to
    // it, with an operator's file in it.
    writeFile(other + "/settings.ini", "[access]\nhost=203.0.113.66\n");
    // The folder has the setgid bit and is open to everybody, the file may be written by anybody.
    // Taking either over by a plain rename would keep these modes, so the checks below demand 0700
    // and 0600 in the new place. The uid of -1 leaves the owner as it is.
    for (const auto& [path, mode] : {std::pair{other, 02777}, std::pair{other + "/settings.ini", 0666}}) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid_t(-1), gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    }
    // A page in a folder of its own below help, so that the modes are checked for nested folders
    // too.
    writeFile(paths.sourceDir + "/help/sub/page.html", "<html/>");
    TSetupChoices ch = choices();
    ch.serverAddress = "192.0.2.7";
    // With a mask of 0 nothing is taken away from the modes that the program asks for. A step that
    // relied on the usual mask of 022 would leave files here that others may write.
    const mode_t mask = ::umask(0);
    TSetupEngine e(paths, runner, ch);
    using Step = TStepResult (TSetupEngine::*)();
    // WriteWorkstationSettings comes after ShareWithOperators, so it meets the links and writes
    // into the data folder. The two steps that copy files come before it, so their results are
    // there when the links are made.
    for (Step step : {&TSetupEngine::RecordInstallPath, &TSetupEngine::CopyCommonFiles,
                      &TSetupEngine::CreateBackupFolder, &TSetupEngine::CopyBackupProgram,
                      &TSetupEngine::RecordDatabaseValues, &TSetupEngine::WriteBackupSettings,
                      &TSetupEngine::CopyWorkstationFiles, &TSetupEngine::ShareWithOperators,
                      &TSetupEngine::WriteWorkstationSettings, &TSetupEngine::WriteOtherWorkstationSettings,
                      &TSetupEngine::RecordWorkstationValues}) {
        const TStepResult r = (e.*step)();
        // EXPECT and not ASSERT: leaving the test here would skip the line that puts the process's
        // mask back, and the tests after this one would run with 0.
        EXPECT_TRUE(r.ok) << r.message.toStdString();
    }
    ::umask(mask);

    // Links must be seen as links, as the search further down passes over them by their type. With
    // stat it would judge the files behind them a second time.
    const auto lstatOf = [](const QString& path) {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st;
    };
    struct Expected {
        mode_t mode;
        gid_t gid;
    };
    // The entries with a mode of their own. The first four belong to the group, the rest to
    // root's; the setup's record may be read by everybody, while what holds a password is closed
    // to all but the owner. The search below skips this list and holds the remaining entries to
    // one common rule.
    const std::map<QString, Expected> special{
        {data, {02770, gid}},
        {data + "/settings.ini", {0660, gid}},
        {data + "/sview.ini", {0660, gid}},
        {data + "/colorview.ini", {0660, gid}},
        {root + "/var/lib/orvex-setup", {0755, ::getegid()}},
        {root + "/var/lib/orvex-setup/setup.ini", {0644, ::getegid()}},
        {moved, {0700, ::getegid()}},
        {moved + "/settings.ini", {0600, ::getegid()}},
        {ch.backupDir, {0700, ::getegid()}},
        {ch.installDir + "/backsetup.ini", {0600, ::getegid()}},
    };
    for (const auto& [path, want] : special) {
        SCOPED_TRACE(path.toStdString());
        const struct stat st = lstatOf(path);
        EXPECT_EQ(st.st_mode & 07777, want.mode);
        EXPECT_EQ(st.st_gid, want.gid);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
    EXPECT_EQ(IniFile(moved + "/settings.ini").readString("access", "host"), "192.0.2.7");
    EXPECT_FALSE(QFileInfo::exists(other)) << "moved out of the operators' folder";
    // Everything else the setup put there: root's, open to read, written by
    // nobody else.
    int seen = 0;
    // Searches both folders to the bottom, hidden entries included, so a file that a step adds
    // later is checked without being named here.
    for (const QString& top : {data, ch.installDir}) {
        QDirIterator it(top, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const struct stat st = lstatOf(path);
            if (S_ISLNK(st.st_mode) || special.count(path))
                continue;
            ++seen;
            SCOPED_TRACE(path.toStdString());
            EXPECT_EQ(st.st_uid, ::geteuid());
            // Neither group nor others may write, and all three may read. The bits for running a
            // file are left open, as programs and folders have them and help pages do not.
            EXPECT_EQ(st.st_mode & 0022, 0u);
            EXPECT_EQ(st.st_mode & 0444, 0444u);
        }
    }
    // Keeps the loop from passing by finding nothing: with a wrong folder it would run no check at
    // all.
    EXPECT_GE(seen, 6) << "the programs, the help and the sounds";
    EXPECT_EQ(lstatOf(ch.installDir + "/help/sub").st_mode & 07777, 0755u);
}

// Run again with an operator left off the page, the setup takes nobody out
// of a group (it cannot tell who it put there): the finish page names every
// member of the installation's group, and how to take one out.
TEST_F(Engine, AnOperatorLeftOffOnAnUpdateStaysInTheGroupAndTheFinishPageNamesHim)
{
    if (const std::string why = TTestAccounts::unavailable(); !why.empty())
        SKIP_WITHOUT_PEER(why);
    TTestAccounts accounts;
    paths.installGroup = accounts.group("orvgr");
    const QString anna = accounts.user("orvan");
    const QString boris = accounts.user("orvbo");
    TSystemRunner machine;
    // The call below names two of the arguments of run, which the declaration in the base type
    // allows, so it goes through a reference to that type.
    TProcessRunner& system = machine;
    for (const QString program : {"getent", "groupadd", "usermod"})
        runner.answers[program] = [&system, program](const QStringList& args) { return system.run(program, args); };
    TSetupChoices ch = choices();
    ch.operators = {anna, boris};
    ASSERT_TRUE(QDir().mkpath(ch.installDir));
    ASSERT_TRUE(TSetupEngine(paths, runner, ch).ShareWithOperators().ok);

    // The second run is given anna alone. usermod -a only adds, so boris remains a member, and the
    // summary has to learn of him from the group and not from the page.
    ch.operators = {anna};
    TSetupEngine update(paths, runner, ch);
    const TStepResult r = update.ShareWithOperators();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(GroupMembers(runner, paths.installGroup), (QStringList{anna, boris}));
    const QString summary = update.Summary();
    EXPECT_TRUE(summary.contains(
        QString("Программу Менеджер системы запускают пользователи группы %1 (%2, %3).").arg(paths.installGroup, anna, boris)))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QString("Пользователи %1 не названы на странице базы данных, но остаются в группе %2: "
                                         "программа установки никого не убирает из групп. Закрыть пользователю доступ "
                                         "к программе: команда «gpasswd -d %1 %2»; она действует с его следующего "
                                         "входа в систему.")
                                     .arg(boris, paths.installGroup)))
        << summary.toStdString();
    // Each one left off gets his own command.
    ch.operators = {};
    // With nobody on the page both are left over. The plural text has one command for each, both
    // with the same group; gpasswd -d takes a single account at a time.
    const QString both = TSetupEngine(paths, runner, ch).Summary();
    EXPECT_TRUE(both.contains(QString("команды «gpasswd -d %1 %3», «gpasswd -d %2 %3»; каждая действует")
                                  .arg(anna, boris, paths.installGroup)))
        << both.toStdString();

    // With everybody named, nobody is said to be left over.
    ch.operators = {boris, anna};
    EXPECT_FALSE(TSetupEngine(paths, runner, ch).Summary().contains("не названы")) << "named in any order";
}

// A root run fills the folder the setup recorded with programs (the weekly
// backup runs one of them as root): the record is taken only where no other
// account could have written it. An earlier installation's record in the
// operators' machine store is taken once, for a folder only root could have
// made what it is, and moves to root's own store.
TEST_F(Engine, AnUpdateTakesItsFolderOnlyFromWhatRootAloneCouldHaveWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives the record to another account";
    // The setup's own store and the older one shared with the operators. The first decides when it
    // holds a record; the second is asked only when the first has none.
    const QString store = paths.at(paths.setupStore);
    const QString machine = paths.at(paths.machineStore);
    const QString installed = root + "/srv/orvex";
    const QString elsewhere = root + "/home/opr2/orvex";
    // A folder counts as an installation only with a settings.ini in it. Both get one, so that the
    // second is refused for who can change it and not for being empty.
    writeFile(installed + "/settings.ini", "[access]\nhost=localhost\n");
    writeFile(elsewhere + "/settings.ini", "[access]\nhost=localhost\n");
    // The folder above is given away, not the installation itself. Whoever owns it can rename what
    // is inside and put something else there, so the check has to go up the whole path and name
    // this folder.
    ASSERT_EQ(::chown(QFile::encodeName(root + "/home/opr2").constData(), 65534, 65534), 0);
    const auto setMode = [](const QString& path, mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    };
    // installDir is what may be taken from the record, and distrust the start of the reason when
    // it is not. In the second row both stores hold a path, and the operators' one must be ignored
    // without a word.
    struct {
        const char* what;
        std::function<void()> arrange;
        QString installDir; // empty: the defaults
        QString distrust;   // the start of why, when not taken
    } cases[] = {
        {"root's store", [&] { ASSERT_TRUE(TSetupStore(store).writeString("Path", installed)); }, installed, {}},
        {"root's store wins over the machine store",
         [&] {
             ASSERT_TRUE(TSetupStore(store).writeString("Path", installed));
             ASSERT_TRUE(TMachineStore(machine).writeString("Path", elsewhere));
         },
         installed,
         {}},
        {"a store others may write",
         [&] {
             ASSERT_TRUE(TSetupStore(store).writeString("Path", elsewhere));
             setMode(store, 0666);
         },
         {},
         "Сведения о прежней установке (" + store + ") не используются: " + store + " может изменить не только root "
             "(владелец root, права 0666)"},
        {"a store of another account's",
         [&] {
             ASSERT_TRUE(TSetupStore(store).writeString("Path", elsewhere));
             ASSERT_EQ(::chown(QFile::encodeName(store).constData(), 65534, uid_t(-1)), 0);
         },
         {},
         "Сведения о прежней установке (" + store + ") не используются: " + store + " может изменить не только root"},
        {"a store in a folder open to others",
         [&] {
             // The file itself is root's and has its proper mode here; it is the open folder that
             // lets anybody replace it. The message therefore names the folder and not the file.
             ASSERT_TRUE(TSetupStore(store).writeString("Path", elsewhere));
             setMode(QFileInfo(store).absolutePath(), 0777);
         },
         {},
         "Сведения о прежней установке (" + store + ") не используются: " + QFileInfo(store).absolutePath()},
        {"an earlier installation's record", [&] { ASSERT_TRUE(TMachineStore(machine).writeString("Path", installed)); },
         installed, {}},
        {"an earlier record naming an operator's folder",
         [&] { ASSERT_TRUE(TMachineStore(machine).writeString("Path", elsewhere)); },
         {},
         "Сведения о прежней установке (" + machine + ") не используются: " + root + "/home/opr2 может изменить не "
             "только root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes both stores with their folders, so that an owner or a mode set by one row does
        // not reach the next.
        QDir(root + "/var/lib").removeRecursively();
        c.arrange();
        const TInstalledSetup s = ReadInstalledSetup(paths, runner);
        EXPECT_EQ(s.installDir, c.installDir);
        EXPECT_TRUE(s.distrust.startsWith(c.distrust)) << s.distrust.toStdString();
        // Needed beside the check above, since any text starts with an empty one. In the rows
        // where the record is taken, this is what demands that no reason is given.
        EXPECT_EQ(s.distrust.isEmpty(), c.distrust.isEmpty()) << s.distrust.toStdString();
    }
}

// The setup's own record moves out of the operators' machine store on the
// first run, which leaves them their export positions; a record another
// account may have written is replaced by root's alone.
TEST_F(Engine, TheSetupsRecordMovesOutOfTheMachineStoreAndIsRootsAlone)
{
    const QString store = paths.at(paths.setupStore);
    const QString machine = paths.at(paths.machineStore);
    // An older store with the three values of the setup and one of the workstation in the same
    // file. The move has to pick out its own three and leave the fourth, whose number is kept as
    // 1234.
    TMachineStore old(machine);
    ASSERT_TRUE(old.writeString(MachineValues::Path, root + "/srv/orvex"));
    ASSERT_TRUE(old.writeInteger(MachineValues::VersBD, 7));
    ASSERT_TRUE(old.writeString(MachineValues::Date, "01.02.2025"));
    ASSERT_TRUE(old.writeInteger(MachineValues::CtrlLog(5), 1234));
    ASSERT_EQ(::chmod(QFile::encodeName(machine).constData(), 0660), 0);
    TSetupChoices ch = choices();
    TSetupEngine e(paths, runner, ch);
    // The store is changed as a private copy, in no temporary folder: su
    // or sudo -E may leave TMPDIR pointing into one another account can
    // change. A folder's time shows an entry made or removed in it.
    const QString tmp = root + "/tmp";
    ASSERT_TRUE(QDir().mkpath(tmp));
    ASSERT_EQ(::chmod(QFile::encodeName(tmp).constData(), 0777), 0);
    // The access time and the modification time, both far in the past. Making or removing an entry
    // sets the folder's modification time to now, so even a file that was there for a moment is
    // noticed.
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(tmp).constData(), past, 0), 0);
    const QByteArray tmpdir = qgetenv("TMPDIR");
    // qgetenv returns the same empty value for a variable that is empty and one that is not set.
    // The flag keeps the two apart, so that the variable can be put back or removed correctly.
    const bool hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const TStepResult recorded = e.RecordInstallPath();
    // Put back before the first check that can leave the test, as the variable belongs to the
    // whole process and would reach the tests that follow.
    if (hadTmpdir)
        qputenv("TMPDIR", tmpdir);
    else
        qunsetenv("TMPDIR");
    ASSERT_TRUE(recorded.ok) << recorded.message.toStdString();
    EXPECT_EQ(statOf(tmp).st_mtim.tv_sec, past[1].tv_sec) << "nothing made in TMPDIR";
    EXPECT_EQ(QDir(QFileInfo(store).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QFileInfo(store).fileName()})
        << "the private copy is gone";

    const TSetupStore moved(store);
    // The path of this run, not the older one that was in the machine store: moving the values
    // comes first, and the new path is written over it. The version and the date have no newer
    // value and are carried over.
    EXPECT_EQ(moved.readString(MachineValues::Path), ch.installDir);
    EXPECT_EQ(moved.readString(MachineValues::VersBD), "7");
    EXPECT_EQ(moved.readString(MachineValues::Date), "01.02.2025");
    for (const QString& name : {MachineValues::Path, MachineValues::VersBD, MachineValues::Date})
        EXPECT_FALSE(TMachineStore(machine).valueExists(name)) << name.toStdString();
    EXPECT_EQ(TMachineStore(machine).readInteger(MachineValues::CtrlLog(5)), 1234) << "the workstation's stays";
    EXPECT_EQ(statOf(machine).st_mode & 07777, 0660u) << "still the operators' to write";
    EXPECT_EQ(statOf(store).st_mode & 07777, 0644u);
    EXPECT_EQ(statOf(QFileInfo(store).absolutePath()).st_mode & 07777, 0755u);
    EXPECT_EQ(moved.distrust(), "");

    // Run again: what the machine store says now is nothing to the setup.
    ASSERT_TRUE(TMachineStore(machine).writeString(MachineValues::Path, root + "/home/opr2"));
    // The path is taken from the setup's own store, where the folder has no settings.ini yet, and
    // so the answer is empty. An answer naming the operators' path would show that the machine
    // store is still asked.
    EXPECT_EQ(ReadInstalledSetup(paths, runner).installDir, QString()) << "no settings.ini there yet";
    writeFile(ch.installDir + "/settings.ini", "[access]\n");
    EXPECT_EQ(ReadInstalledSetup(paths, runner).installDir, ch.installDir);

    // Opened to others, the record is replaced, not written through.
    if (::geteuid() == 0) {
        // Another owner, a file open to all and an open folder at once. The next check makes sure
        // that this is seen as untrusted, or the repair after it would prove nothing.
        ASSERT_EQ(::chown(QFile::encodeName(store).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(store).constData(), 0666), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(store).absolutePath()).constData(), 0777), 0);
        ASSERT_FALSE(TSetupStore(store).distrust().isEmpty());
        ASSERT_TRUE(TSetupEngine(paths, runner, ch).RecordInstallPath().ok);
        EXPECT_EQ(statOf(store).st_uid, 0u);
        EXPECT_EQ(statOf(store).st_gid, ::getegid());
        EXPECT_EQ(statOf(store).st_mode & 07777, 0644u);
        EXPECT_EQ(statOf(QFileInfo(store).absolutePath()).st_mode & 07777, 0755u);
        EXPECT_EQ(TSetupStore(store).distrust(), "");
        EXPECT_EQ(TSetupStore(store).readString(MachineValues::Path), ch.installDir);

        // A folder further up that others may write is not the setup's to
        // mend: the record is not trusted, yet each value written stays.
        const QString above = QFileInfo(QFileInfo(store).absolutePath()).absolutePath();
        // One folder higher than the setup's own. The step may correct the folder it made, but not
        // this one, so the record stays untrusted while the modes of the file itself are in order.
        ASSERT_EQ(::chmod(QFile::encodeName(above).constData(), 0777), 0);
        ASSERT_TRUE(TSetupEngine(paths, runner, ch).RecordInstallPath().ok);
        ASSERT_TRUE(TSetupEngine(paths, runner, ch).RecordDatabaseValues().ok);
        EXPECT_EQ(TSetupStore(store).readString(MachineValues::Path), ch.installDir);
        // Path and BD are written by two engines one after the other. If an untrusted record were
        // started anew at each write, the second would have thrown away the path checked above.
        EXPECT_EQ(TSetupStore(store).readString(MachineValues::BD), "1");
        EXPECT_TRUE(TSetupStore(store).distrust().startsWith(above)) << TSetupStore(store).distrust().toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(above).constData(), 0755), 0);
    }
}

// Another computer is told a host name only where it leads to this one: a
// name that resolves to loopback alone (Debian's 127.0.1.1) would lead it
// back to itself.
TEST_F(Engine, OnlyAHostNameThatReachesThisMachineIsOffered)
{
    TSetupChoices ch = choices();
    ch.serverAddress = "";
    struct {
        QString name;
        // localhost leads to the loopback address alone and must be left out. The numeric address
        // stands for a name that leads elsewhere; it needs no name server, so the result does not
        // depend on the network.
        bool offered;
    } cases[] = {{"localhost", false}, {"192.0.2.9", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        paths.hostName = c.name;
        const QStringList hosts = TSetupEngine(paths, runner, ch).RemoteAccess().hosts;
        EXPECT_EQ(hosts.contains(c.name), c.offered) << hosts.join(' ').toStdString();
        // The addresses of the machine come in their own order before any name, since an address
        // works for the other computer without looking anything up.
        EXPECT_EQ(hosts.mid(0, MachineAddresses().size()), MachineAddresses()) << "the addresses first";
    }
    EXPECT_FALSE(ReachableHostName("localhost"));
    EXPECT_FALSE(ReachableHostName("127.0.1.1"));
    EXPECT_TRUE(ReachableHostName("192.0.2.9"));
}

// The setup program copied with the programs it installs into a folder of
// their own, far from the source tree: it still has its database scripts,
// help pages and sounds, carried in itself.
TEST_F(Engine, CopiedIntoAnEmptyFolderTheSetupCarriesWhatItInstalls)
{
    // A folder of its own with nothing but programs in it. What the child finds besides them it
    // must have brought along.
    const QString programs = root + "/a/b/c/programs";
    const QString target = root + "/target";
    ASSERT_TRUE(QDir().mkpath(programs));
    // The child itself is copied, because it finds its files by where the running program lies.
    // Started from its place in the build it could still reach the source tree.
    ASSERT_TRUE(QFile::copy(SETUP_CHILD, programs + "/setup_child"));
    ASSERT_TRUE(QFile::copy(SETUP_PROGRAM, programs + "/" + SetupProgram));
    // The programs to install are not carried in the setup but expected beside it, so both must be
    // there or the check before any change fails. The workstation's program is not started and may
    // be an empty script.
    writeFile(programs + "/" + ManagerProgram, "#!/bin/sh\n");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(programs);
    child.start(programs + "/setup_child", {"--carried", target});
    ASSERT_TRUE(child.waitForFinished(60000));
    // The output expected of the child: the three steps, then the scripts of each folder in the
    // order in which they would run. The names come from the source tree, so a script added there
    // but missing from the program shows up as a difference.
    QString expected = "check done\ncommon files done\nworkstation files done\n";
    for (const QString& folder : {QString("schema"), QString("procedures"), QString("data")})
        expected += "scripts " + folder + ": " + ScriptsIn(QString(ORVEX_DB_DIR) + "/" + folder).join(' ') + "\n";
    EXPECT_EQ(QString::fromLocal8Bit(child.readAllStandardOutput()), expected);

    const QString source = QFileInfo(QString(ORVEX_DB_DIR)).absolutePath();
    for (const QString& item : {QString("help/help.html"), QString("Snd/pass.wav"), QString("Snd/alarm.wav")}) {
        SCOPED_TRACE(item.toStdString());
        // The child puts the program into opt/orvex below the root it is given, which has to match
        // its own code.
        const QString installed = target + "/opt/orvex/" + item;
        ASSERT_TRUE(QFileInfo::exists(installed));
        QFile a(source + "/" + item), b(installed);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll());
    }
    // The scripts it carries are the database's own, byte for byte.
    for (const QString& folder : DatabaseScriptFolders(QString(ORVEX_DB_DIR), false, nullptr))
        for (const QString& script : ScriptsIn(folder)) {
            // Opened in the test's own process under the prefix for built-in files, not in the
            // copied child; the child has shown the names, and this compares the contents.
            QFile a(folder + "/" + script), b(BuiltInMedia + "/db/" + QDir(folder).dirName() + "/" + script);
            ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << script.toStdString();
            EXPECT_EQ(a.readAll(), b.readAll()) << script.toStdString();
        }
}

// An update offers the reader as the workstation uses it: a settings file
// without the switches is read by the workstation as both on.
TEST_F(Engine, AnUpdateReadsTheReaderSwitchesAsTheWorkstationDoes)
{
    const QString installed = root + "/srv/orvex";
    ASSERT_TRUE(TSetupStore(paths.at(paths.setupStore)).writeString("Path", installed));
    // The third row has one switch on and the other off, so that reading the two the wrong way
    // round is noticed; the first two rows alone would let that pass.
    const struct {
        const char* settings;
        bool on;
        bool confirm;
    } cases[] = {
        {"[access]\nhost=localhost\n", true, true},
        {"[comnumberon]\ncomnumberon=0\n[flyupravaon]\nflyupravaon=0\n", false, false},
        {"[comnumberon]\ncomnumberon=1\n[flyupravaon]\nflyupravaon=0\n", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        writeFile(installed + "/settings.ini", c.settings);
        const TInstalledSetup s = ReadInstalledSetup(paths, runner);
        // A record that is not accepted gives no settings to look at, so the test ends here before
        // it compares switches that were never read.
        ASSERT_EQ(s.installDir, installed);
        EXPECT_EQ(s.readerOn, c.on);
        EXPECT_EQ(s.readerConfirm, c.confirm);
    }
}

namespace {

// Looks at the entry itself and not at what a link leads to, unlike statOf. The tests below need
// both the type of the entry and its owner, as a link may stand where a file is expected.
struct stat lstatOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// The test's own installation group and operator, with the machine's own
// answers for the account commands, so that what the engine does to them
// really happens.
struct OperatorsEngine : Engine {
    // The accounts and groups made through this member have to last as long as the test does,
    // since the engine and the checks look them up on the machine.
    TTestAccounts accounts;
    TSystemRunner machine;
    QString op;
    uid_t opUid = uid_t(-1);

    void SetUp() override
    {
        // The base comes first, as it prepares the paths and the runner that are altered below.
        Engine::SetUp();
        if (const std::string why = TTestAccounts::unavailable(); !why.empty())
            SKIP_WITHOUT_PEER(why);
        paths.installGroup = accounts.group("orvgr");
        op = accounts.user("orvop");
        const struct passwd* pw = ::getpwnam(op.toLocal8Bit().constData());
        ASSERT_TRUE(pw);
        // Copied out at once: getpwnam returns a pointer to storage of the library's own, which
        // the next lookup may overwrite.
        opUid = pw->pw_uid;
        for (const QString program : {"getent", "groupadd", "usermod"})
            runner.answers[program] = [this, program](const QStringList& args) {
                // The cast picks the declaration of run in the base type, which can be called with
                // two arguments. The calls reach the machine, so group members can be read back as
                // they really are.
                return static_cast<TProcessRunner&>(machine).run(program, args);
            };
    }
};

} // namespace

// Every operator may rename, remove and make entries in the data folder. What
// one of them puts at a name root works on (a link to a file of root's, a
// second name of such a file, a file of somebody outside the group) leaves
// that file as it was: the entry is made anew, and the finish page names it.
TEST_F(OperatorsEngine, WhatAnOperatorPutsIntoTheDataFolderLeavesEveryOtherFileAsItWas)
{
    const gid_t gid = ::getgrnam(paths.installGroup.toLocal8Bit().constData())->gr_gid;
    const QString data = root + "/var/lib/orvex";
    const QString secret = root + "/etc/secret";
    // Root's alone, and written as the setup's record would be.
    const QByteArray secretText = "[Orvex]\nDate=tajna\n[access]\nlogin=secret\n";
    const auto plantLink = [&](const QString& name) {
        QFile::remove(data + "/" + name);
        ASSERT_TRUE(QFile::link(secret, data + "/" + name));
    };
    const auto plantHardLink = [&](const QString& name) {
        QFile::remove(data + "/" + name);
        // A second name for the same file, which cannot be told from the first by its type, only
        // by its count of names. It works within one file system, and both paths lie below the
        // test's root.
        ASSERT_EQ(::link(QFile::encodeName(secret).constData(), QFile::encodeName(data + "/" + name).constData()), 0);
    };
    struct {
        QString name;
        std::function<void(const QString&)> plant;
        QString why; // how the finish page names what it found
    } cases[] = {
        {"sview.ini", plantLink, "sview.ini - символьная ссылка"},
        {"settings.ini", plantLink, "settings.ini - символьная ссылка"},
        {"machine.ini", plantLink, "machine.ini - символьная ссылка"},
        {"colorview.ini", plantHardLink, "у файла " + data + "/colorview.ini есть другие имена"},
    };
    TSetupChoices ch = choices();
    ch.operators = {op};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QDir(root + "/var/lib").removeRecursively();
        QDir(ch.installDir).removeRecursively();
        writeFile(secret, secretText);
        ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
        ASSERT_TRUE(QDir().mkpath(ch.installDir));
        // An installation the operators share, the machine store written.
        ASSERT_TRUE(TSetupEngine(paths, runner, ch).ShareWithOperators().ok);
        ASSERT_TRUE(TMachineStore(data + "/machine.ini").writeInteger(MachineValues::CtrlLog(1), 5));
        c.plant(c.name);

        TSetupEngine e(paths, runner, ch);
        // These three between them touch all four names: the first moves the record out of
        // machine.ini, the second gives the shared files their group and mode, the third writes
        // the settings through the link in the install folder.
        for (auto step : {&TSetupEngine::RecordInstallPath, &TSetupEngine::ShareWithOperators,
                          &TSetupEngine::WriteWorkstationSettings}) {
            const TStepResult r = (e.*step)();
            EXPECT_TRUE(r.ok) << r.message.toStdString();
        }
        const TInstalledSetup installed = ReadInstalledSetup(paths, runner);

        // Owner, group, mode and contents are checked one by one, because sharing a file changes
        // the first three without touching the text.
        const struct stat st = lstatOf(secret);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(readFile(secret).toUtf8(), secretText);
        EXPECT_EQ(TSetupStore(paths.at(paths.setupStore)).readString(MachineValues::Date), "")
            << "nothing read through the link";
        // In its place, a file of root's the operators share.
        const struct stat made = lstatOf(data + "/" + c.name);
        EXPECT_TRUE(S_ISREG(made.st_mode));
        // One name only: the entry is a new file and no longer a second name of the protected one,
        // whose group and mode would otherwise have changed with it.
        EXPECT_EQ(made.st_nlink, 1u);
        EXPECT_EQ(made.st_gid, gid);
        EXPECT_EQ(made.st_mode & 07777, 0660u);
        // The run succeeds in spite of what it found, so the summary is the one place where the
        // user learns of it.
        EXPECT_TRUE(e.Summary().contains(c.why)) << e.Summary().toStdString();
        EXPECT_EQ(IniFile(ch.installDir + "/settings.ini").readString("access", "login"), "orvex");
        // The install path must still be readable from the setup's own store after the replaced
        // machine.ini.
        EXPECT_NE(installed.installDir, QString());
    }
}

// A file of somebody outside the installation's group is no operator's: it
// keeps its owner and mode (root keeps a descriptor of it to look), and the
// operators get a new file.
TEST_F(OperatorsEngine, AFileOfAnAccountOutsideTheGroupIsNotGivenToTheOperators)
{
    const QString outsider = accounts.user("orvou");
    TSetupChoices ch = choices();
    ch.operators = {op};
    ASSERT_TRUE(QDir().mkpath(ch.installDir));
    ASSERT_TRUE(TSetupEngine(paths, runner, ch).ShareWithOperators().ok);
    const QString data = root + "/var/lib/orvex";
    const struct passwd* pw = ::getpwnam(outsider.toLocal8Bit().constData());
    ASSERT_TRUE(pw);
    const uid_t outsiderUid = pw->pw_uid;
    QFile::remove(data + "/sview.ini");
    writeFile(data + "/sview.ini", "his own");
    // The file is given to the outsider with mode 0600, so nobody in the group could have opened
    // it before. Giving it the group's usual 0660 would hand its contents to the operators.
    ASSERT_EQ(::chown(QFile::encodeName(data + "/sview.ini").constData(), outsiderUid, outsiderUid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(data + "/sview.ini").constData(), 0600), 0);
    // Keeps hold of the file itself. Once the step has put a new file at the name, the old one can
    // no longer be found by its path, yet its owner and mode can still be read through this
    // descriptor.
    const int fd = ::open(QFile::encodeName(data + "/sview.ini").constData(), O_RDONLY);
    ASSERT_GE(fd, 0);

    TSetupEngine e(paths, runner, ch);
    const TStepResult r = e.ShareWithOperators();
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    struct stat his {};
    ASSERT_EQ(::fstat(fd, &his), 0);
    ::close(fd);
    EXPECT_EQ(his.st_uid, outsiderUid);
    EXPECT_EQ(his.st_mode & 07777, 0600u);
    EXPECT_EQ(lstatOf(data + "/sview.ini").st_uid, 0u);
    EXPECT_TRUE(e.Summary().contains(data + "/sview.ini принадлежит пользователю " + outsider + ", не входящему в группу " +
                                     paths.installGroup))
        << e.Summary().toStdString();
}

// The file for other workstations holds the account's password: it lives
// beside the setup's record, root's alone, taken once from where an earlier
// installation kept it in the operators' folder. There an operator may have
// renamed root's folder away and made one of his own with a link in it:
// that is left as it is, nothing is written where the link leads, and the
// finish page says so.
TEST_F(OperatorsEngine, TheFileForOtherWorkstationsMovesBesideTheSetupsRecordAndNothingIsWrittenThroughTheOldPlace)
{
    TSetupChoices ch = choices();
    ch.operators = {op};
    ch.serverAddress = "192.0.2.7";
    const QString data = root + "/var/lib/orvex";
    const QString former = data + "/other-workstations";
    const QString now = root + "/var/lib/orvex-setup/other-workstations";
    // Does not exist at the start. A link that leads to it is therefore broken, and opening that
    // link for writing would create the file, which the check after the step looks for.
    const QString planted = root + "/etc/cron.d/planted";
    QDir().mkpath(root + "/etc/cron.d");

    // root's own folder of an earlier installation moves; the operator's
    // stays as he left it.
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed away" : "root's");
        QDir(root + "/var/lib").removeRecursively();
        ASSERT_TRUE(QDir().mkpath(ch.installDir));
        ASSERT_TRUE(TSetupEngine(paths, runner, ch).ShareWithOperators().ok);
        writeFile(former + "/settings.ini", "[access]\nhost=203.0.113.5\n");
        ASSERT_EQ(::chmod(QFile::encodeName(former).constData(), 0700), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(former + "/settings.ini").constData(), 0600), 0);
        if (renamed) {
            // Renaming needs rights on the folder above and none on this one, so an operator can
            // do it even with root's closed folder. The steps here are done by root and then given
            // the operator as owner.
            ASSERT_TRUE(QDir().rename(former, data + "/old"));
            ASSERT_TRUE(QDir().mkpath(former));
            ASSERT_EQ(::chown(QFile::encodeName(former).constData(), opUid, uid_t(-1)), 0);
            ASSERT_TRUE(QFile::link(planted, former + "/settings.ini"));
        }

        TSetupEngine e(paths, runner, ch);
        const TStepResult r = e.WriteOtherWorkstationSettings();
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(planted));
        // The address of this run and not the one from the earlier file: what was moved is written
        // over with the present choices.
        EXPECT_EQ(IniFile(now + "/settings.ini").readString("access", "host"), "192.0.2.7");
        EXPECT_EQ(lstatOf(now).st_mode & 07777, 0700u);
        EXPECT_EQ(lstatOf(now + "/settings.ini").st_mode & 07777, 0600u);
        EXPECT_EQ(lstatOf(now + "/settings.ini").st_uid, 0u);
        EXPECT_TRUE(e.Summary().contains("Готовый settings.ini для них записан в "
                                         "/var/lib/orvex-setup/other-workstations/settings.ini"))
            << e.Summary().toStdString();
        if (renamed) {
            EXPECT_EQ(lstatOf(former).st_uid, opUid);
            EXPECT_TRUE(S_ISLNK(lstatOf(former + "/settings.ini").st_mode));
            EXPECT_TRUE(e.Summary().contains(former + " не перенесен в " + now + " (" + former +
                                             " принадлежит пользователю " + op + ")"))
                << e.Summary().toStdString();
        } else {
            EXPECT_FALSE(QFileInfo::exists(former));
        }
    }
}

// The operators join the group of the reader's device only where that is a
// serial port: its name one of the serial devices' (or a by-id link to
// one), and a character device there. The device may come from
// settings.ini, which every operator writes. And the group is the one the
// machine gives its serial ports, never another the node has: a port
// carrying a console login is the tty group's, which writes to every
// terminal.
TEST_F(OperatorsEngine, TheOperatorsJoinOnlyTheGroupOfASerialPort)
{
    const QString deviceGroup = accounts.group("orvdv");
    // The group the engine takes for serial ports is set to one of the test's own, so that
    // membership can be given and checked without touching the machine's real group.
    paths.serialGroup = deviceGroup;
    const QString staff = accounts.group("orvst");
    const QString terminals = accounts.group("orvtt");
    const QString dev = root + "/dev";
    QDir().mkpath(dev + "/serial/by-id");
    QDir().mkpath(root + "/srv");
    // Makes a real device node below the root and gives it to a group. The kind decides between a
    // character and a block device, and chown is run as a command because it takes the group by
    // its name.
    const auto node = [&](const QString& path, mode_t kind, dev_t number, const QString& group) {
        ASSERT_EQ(::mknod(QFile::encodeName(path).constData(), kind | 0660, number), 0) << path.toStdString();
        ASSERT_EQ(QProcess::execute("chown", {"root:" + group, path}), 0);
    };
    const auto file = [&](const QString& path, const QString& group) {
        writeFile(path, "");
        ASSERT_EQ(QProcess::execute("chown", {"root:" + group, path}), 0);
    };
    // A character device standing for the USB converter (the null device's
    // numbers, so that it opens anywhere).
    node(dev + "/ttyUSB5", S_IFCHR, makedev(1, 3), deviceGroup);
    // Relative, as such links are on a real machine: two folders up from serial/by-id is dev
    // itself. An absolute link would lead out of the test's root.
    ASSERT_TRUE(QFile::link("../../ttyUSB5", dev + "/serial/by-id/usb-Desk_Reader-if00-port0"));
    // From here on the entries fail one condition each: a plain file with the name of a port, a
    // disk, a character device with another name, a pipe with the name of a port, and links that
    // end at something else. All belong to staff, so joining that group would give the mistake
    // away.
    file(dev + "/ttyUSB6", staff);
    node(dev + "/sda", S_IFBLK, makedev(8, 0), staff);
    node(dev + "/mem", S_IFCHR, makedev(1, 3), staff);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dev + "/ttyACM1").constData(), 0660), 0);
    ASSERT_EQ(QProcess::execute("chown", {"root:" + staff, dev + "/ttyACM1"}), 0);
    ASSERT_TRUE(QFile::link("../../sda", dev + "/serial/by-id/usb-Disk-if00"));
    file(root + "/srv/reader", staff);
    ASSERT_TRUE(QFile::link(root + "/srv/reader", dev + "/ttyUSB7"));
    // Serial ports of another group: one carrying a console login, one of
    // root's group.
    node(dev + "/ttyS3", S_IFCHR, makedev(1, 3), terminals);
    // Readable and writable by its owner, writable by the group: the mode a terminal has while
    // somebody is logged in on it. The group alone must be enough to refuse it.
    ASSERT_EQ(::chmod(QFile::encodeName(dev + "/ttyS3").constData(), 0620), 0);
    node(dev + "/ttyS4", S_IFCHR, makedev(1, 3), "root");
    const auto refused = [](const QString& why) { return "не принято: " + why; };
    // The port is a proper one in these rows, so the text does not call the device wrong. It names
    // the group found and the group expected, and says that the operators were added to none.
    const auto otherGroup = [&](const QString& group) {
        return "принадлежит группе " + group + ", а не группе последовательных портов " + deviceGroup +
            ": пользователи " + op + " не добавлены ни в какую группу для него";
    };

    // The device is given as on the real machine, without the test's root. A row has either a
    // group that the operator must join or the reason the summary must give.
    struct {
        QString device;
        QString group; // empty: none handed out
        QString why;   // what the finish page says of the device then
    } cases[] = {
        {"/dev/ttyUSB5", deviceGroup, {}},
        {"/dev/serial/by-id/usb-Desk_Reader-if00-port0", deviceGroup, {}},
        {"/dev/ttyUSB6", {}, refused("это обычный файл, а не устройство")},
        {"/dev/ttyUSB7", {}, refused("это обычный файл, а не устройство")},
        {"/dev/ttyACM1", {}, refused("это не символьное устройство")},
        {"/dev/sda", {}, refused("это не последовательный порт")},
        {"/dev/mem", {}, refused("это не последовательный порт")},
        {"/dev/serial/by-id/usb-Disk-if00", {},
         refused("ссылка ведет на " + dev + "/sda, а это не последовательный порт")},
        {"/srv/reader", {}, refused("это не последовательный порт")},
        {"/dev/ttyS3", {}, otherGroup(terminals)},
        {"/dev/ttyS4", {}, otherGroup("root")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device.toStdString());
        TSetupChoices ch = choices();
        ch.operators = {op};
        ch.readerOn = true;
        ch.readerDevice = c.device;
        TSetupEngine e(paths, runner, ch);
        const TStepResult r = e.ShareReaderWithOperators();
        // A refused device does not make the step fail: the installation goes on, and the summary
        // tells what was left undone. Success alone therefore says nothing about the group, which
        // is why it is asked for below.
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        for (const QString& other : {staff, terminals})
            EXPECT_EQ(GroupMembers(runner, other), QStringList()) << "nobody joins a group of something else";
        if (c.group.isEmpty()) {
            EXPECT_TRUE(e.Summary().contains("Устройство считывателя " + c.device + " " + c.why))
                << e.Summary().toStdString();
            EXPECT_FALSE(e.Summary().contains("добавлены в группу")) << e.Summary().toStdString();
        } else {
            // The first two rows name the same port, once directly and once by its link. The
            // operator is a member already when the second is run and must still appear once.
            EXPECT_EQ(GroupMembers(runner, c.group), QStringList{op});
            EXPECT_TRUE(e.Summary().contains(QString("(%1) пользователи %2 добавлены в группу %3")
                                                 .arg(c.device, op, c.group)))
                << e.Summary().toStdString();
        }
    }
}
