#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace dbkit {
class Database;
}
class TSafeFolder;

// The installation engine of the setup program: every step a plain function
// with its own result, so that each can be run and tested without the
// wizard. The database page runs them in order (TSetupEngine::Run).

// Where the engine puts things. Every system path is taken relative to
// root, so that a test installs into a temporary folder as an ordinary user;
// a real installation has an empty root.
struct TSetupPaths {
    QString root;
    // The setup folder: the programs shipped beside the setup program; the
    // data folder: help, sounds, tokens.txt, bd.ini and the ini templates;
    // and db/ with the database's scripts.
    QString sourceDir;
    QString dataDir;
    QString dbScriptsDir;
    // What the setup program carries in itself (the help pages, the sounds,
    // the database's scripts), for what the data folder lacks; empty for
    // nothing.
    QString builtIn;

    QString programFiles = "/opt";
    QString firebirdConfDir = "/etc/firebird/3.0";
    QString databaseFile = "/var/lib/firebird/3.0/data/skd_orvex.fdb";
    QString machineStore = "/var/lib/orvex/machine.ini";
    // What the setup records of the installation (TSetupStore): root's
    // alone, out of the operators' folder.
    QString setupStore = "/var/lib/orvex-setup/setup.ini";
    // The files every operator of the installation writes: the machine
    // store, and the workstation's settings.ini, sview.ini and colorview.ini
    // (the install folder holds links to them). Owned by the installation's
    // group, which hands itself down to every file made in it.
    QString dataFolder = "/var/lib/orvex";
    QString installGroup = "orvex";
    QString systemdUnitDir = "/etc/systemd/system";
    // Present only where systemd runs the machine.
    QString systemdRunDir = "/run/systemd/system";
    QString cronDir = "/etc/cron.d";
    // What runs the cron entry where systemd does not run the machine.
    QString cronPackage = "cron";
    QString cronService = "cron";
    QStringList cronDaemons = {"/usr/sbin/cron", "/usr/sbin/crond"};
    QString applicationsDir = "/usr/share/applications";
    QString desktopDirectoriesDir = "/usr/share/desktop-directories";
    QString menusMergedDir = "/etc/xdg/menus/applications-merged";
    // The user's desktop folder; empty means the desktop of whoever runs
    // the setup (the XDG desktop folder). Not under root.
    QString desktopDir;
    // The group this machine gives its serial ports: the one group the
    // operators are given for the reader, whether it is plugged in while
    // the setup runs or later. A reader's node of another group gets none.
    QString serialGroup = "dialout";

    // The machine's host name as another computer would be told it; empty
    // for this machine's own.
    QString hostName;

    QString serverPackage = "firebird3.0-server";
    QString serverService = "firebird3.0";
    int serverPort = 3050;
    // Waiting for the started server: polls, and the pause between them.
    int startPolls = 501;
    int pollMs = 500;
    // Where the server says why it does not run.
    QString serverLog = "/var/log/firebird/firebird3.0.log";

    // A system path as seen from here.
    QString at(const QString& systemPath) const { return root + systemPath; }
    QString databasesConf() const { return at(firebirdConfDir + "/databases.conf"); }
    QString firebirdConf() const { return at(firebirdConfDir + "/firebird.conf"); }
    QString sysdbaPasswordFile() const { return at(firebirdConfDir + "/SYSDBA.password"); }
    // The settings.ini ready to copy to a workstation on another computer
    // (a system path, as the finish page names it): it holds the account's
    // password, so it lives beside the setup store, root's alone.
    QString otherWorkstationSettings() const
    {
        return setupStore.section('/', 0, -2) + "/other-workstations/settings.ini";
    }
    QString database() const { return at(databaseFile); }
    QString desktop() const;
    // An item of the data folder (help, Snd): there, else the one the setup
    // carries.
    QString media(const QString& name) const;
    // Where the setup finds what it copies: its own folder, the shared
    // folder it was installed with, or the source tree when it runs from the
    // build folder; what none of them holds, the program itself.
    static TSetupPaths ForThisProgram();
};

// What a command did. started is false when the program could not be run at
// all (missing, not executable) or did not end within its time.
struct TProcessResult {
    bool started = false;
    int exitCode = -1;
    QString output; // standard output and error together

    bool ok() const { return started && exitCode == 0; }
};

// Every outside command of the engine goes through here, so that a test can
// answer for apt-get or systemctl and provoke a failing step.
class TProcessRunner {
public:
    virtual ~TProcessRunner() = default;
    virtual TProcessResult run(const QString& program, const QStringList& args,
                               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                               int timeoutMs = 10 * 60 * 1000) = 0;
};

// Runs the command and waits for it.
class TSystemRunner : public TProcessRunner {
public:
    TProcessResult run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                       int timeoutMs) override;
};

// The outcome of one step: on failure the message the user is shown.
struct TStepResult {
    bool ok = true;
    QString message;
    // A failure the user may mend on the page (a password) and try again;
    // otherwise he can only go back or cancel.
    bool retryable = false;

    static TStepResult done() { return {}; }
    static TStepResult fail(const QString& message) { return {false, message, false}; }
    static TStepResult retry(const QString& message) { return {false, message, true}; }
};

// The choices the engine works with: the wizard's shared state and the two
// passwords of the database page.
struct TSetupChoices {
    QString installDir;
    QString backupDir;
    QString host = "localhost";
    QString adminPassword;
    QString accountPassword;
    bool installDatabase = true;
    bool installWorkstation = true;
    int readerPort = 1;
    bool readerOn = false;
    bool ownProtocol = true;
    bool readerConfirm = false;
    // The reader's device when not the on-board port of readerPort.
    QString readerDevice;
    // Where the server takes connections: empty for every address of the
    // machine, "localhost" for this machine alone, or one address.
    QString serverAddress;
    // The Linux accounts that run the workstation: members of the
    // installation's group.
    QStringList operators;
    // An earlier Next of this run changed the account's password already
    // (a later one resumes past that step): the finish page still says so.
    bool accountPasswordChanged = false;

    // From setupstate.h.
    static TSetupChoices FromSetupState();
};

// The server's administrator password as it comes with a new server.
inline const QString FactoryAdminPassword = QStringLiteral("quillbarn");
// The alias of the system's database and its account.
inline const QString DatabaseAlias = QStringLiteral("skudorvex");
inline const QString AccountName = QStringLiteral("orvex");
inline const QString AccountRole = QStringLiteral("rorvex");
// The name of the workstation's program and of the sounds folder.
inline const QString ManagerProgram = QStringLiteral("orvex-manager");
inline const QString SetupProgram = QStringLiteral("orvex-setup");
inline const QString MenuItemName = QStringLiteral("Орвекс - Управление доступом");
// The program's picture, carried in the setup program itself.
inline const QString ProgramPicture = QStringLiteral(":/setup/orvex.svg");
// The help pages, the sounds and the database's scripts (db/) the setup
// program carries in itself.
inline const QString BuiltInMedia = QStringLiteral(":/setup/media");

// The address this machine's own programs reach the server on.
QString LocalServerHost(const QString& serverAddress);

// The firebird.conf text with the server taking connections on address:
// every RemoteBindAddress line commented out for every address (empty),
// otherwise the first one set to it (added when there is none) and any
// further one commented out. Every other line kept.
QString FirebirdConfWithBindAddress(const QString& text, const QString& address);
// The address a firebird.conf text has the server take connections on: the
// first RemoteBindAddress line in force, empty for every address.
QString BindAddressIn(const QString& text);

// The machine's own addresses other computers may reach it on (no
// loopback), IPv4 first.
QStringList MachineAddresses();
// Whether another computer may reach this one by name: it resolves to an
// address other than loopback (Debian's 127.0.1.1 line is loopback only).
bool ReachableHostName(const QString& name);

// The Linux accounts of the list that this machine does not have.
QStringList UnknownAccounts(const QStringList& accounts);
// A password the setup takes: Latin letters and digits only.
bool IsLatinPassword(const QString& password);
// The members of a Linux group (its member list), none when there is no
// such group. Asked of the machine through the runner, as every other
// account change of the engine, so that a test answers for the machine.
QStringList GroupMembers(TProcessRunner& runner, const QString& group);

// Why the database cannot be made from the scripts of dbDir, in Russian;
// empty when it can.
QString DatabaseScriptsProblem(const QString& dbDir);

// The Linux account that started the setup through sudo or pkexec; empty
// when root started it himself.
QString InvokingAccount();

// The databases.conf text with the alias line for the database set,
// replaced where it was and added where it was not; every other line kept.
QString DatabasesConfWithAlias(const QString& text, const QString& alias, const QString& file);

// The version number of a shipped program (major·1000 + minor·100 +
// release·10 + build), -1111 for a file that is not there.
int ProgramVersionNumber(const QString& file);

// Makes folder with every missing parent, the new parents with mode 0755
// and folder itself with mode, whatever the umask. The last ownLevels
// folders of the path are the setup's own: where an earlier run left one
// of them writable by group or others (under an open umask), it is closed
// to their writes again, if it is this user's and not a shared sticky
// folder. Empty when done, else why not ("/srv/a - не каталог",
// "/srv: нет прав").
QString MakeFolders(const QString& folder, int mode = 0755, int ownLevels = 1);

// Why folder is no place for what root installs, runs and backs up there
// (the weekly backup runs the program from the install folder as root and
// writes into the backup folder): another account may change it (it is
// his, or its own mode lets him write or it is sticky) or a folder above
// it (OthersMayChangeFolder). In Russian, for the page; empty when only
// root can. Such a folder is refused, never closed afterwards.
QString RootFolderProblem(const QString& folder);

// Copies a file or a whole folder under the name dest: a folder merges into
// one that is there (refused, with RootFolderProblem's reason, where
// another account could change it), a file replaces one, and a link at a
// name on the way is replaced, never followed. The reason of the first failure, or an
// empty text.
QString CopyItem(const QString& source, const QString& dest);

class TSetupEngine {
public:
    TSetupEngine(TSetupPaths paths, TProcessRunner& runner, TSetupChoices choices);

    const TSetupPaths& paths() const { return paths_; }
    TSetupChoices& choices() { return choices_; }
    // Asks the administrator a Yes/No question (true: Yes). Without one,
    // the answer is No: the account's password is never changed unasked.
    void setConfirm(std::function<bool(const QString&)> confirm) { confirm_ = std::move(confirm); }

    // The checks of the page before anything is done; the message when the
    // passwords are missing or differ (confirmations as the page gives them).
    static QString CheckPasswords(const QString& account, const QString& accountConfirm, const QString& admin,
                                  const QString& adminConfirm);

    // Everything that can be known before the machine is changed: the
    // passwords, the operators' accounts, what the setup copies and the
    // database's scripts, the folders it makes. A failure names what to
    // correct, and the page may be tried again.
    TStepResult CheckBeforeChanges() const;

    // The steps, in the order Run takes them.
    TStepResult RecordInstallPath();
    TStepResult CopyCommonFiles();
    TStepResult InstallServerPackage();
    TStepResult WriteDatabaseAlias();
    TStepResult CreateBackupFolder();
    TStepResult CopyBackupProgram();
    TStepResult RecordDatabaseValues();
    TStepResult ScheduleBackup();
    TStepResult StartDatabaseServer();
    // Creates the database from the scripts when there is none; an existing
    // database is kept with all its data.
    TStepResult PrepareDatabase();
    TStepResult SetAdminPassword();
    TStepResult WriteBackupSettings();
    TStepResult SetAccount();
    TStepResult ConfigureServerAddress();
    TStepResult ConnectAsAccount();
    TStepResult CopyWorkstationFiles();
    // The installation's group with the operators in it, the data folder
    // and the files they write, the install folder's links to them.
    TStepResult ShareWithOperators();
    // With a reader chosen, the operators join the group that owns its
    // device, so that their workstation may open it.
    TStepResult ShareReaderWithOperators();
    TStepResult WriteWorkstationSettings();
    // The settings.ini a workstation on another computer takes as it is;
    // none when the server takes no connection from the network.
    TStepResult WriteOtherWorkstationSettings();
    TStepResult RecordWorkstationValues();

    // The whole installation; serverReady is DbServerReady, set here once
    // the server part has completed. progress gets 0..100. Nothing is
    // changed unless CheckBeforeChanges passes; a step that fails after
    // others changed the machine says what they changed, and Next runs the
    // installation again from the start (each step may run twice).
    TStepResult Run(bool& serverReady, const std::function<void(int)>& progress = {});
    // What this run changed on the machine so far, in the order it did.
    const QStringList& changes() const { return changes_; }

    // Whether PrepareDatabase made a new database in this run.
    bool createdDatabase() const { return created_; }
    // Whether SetAccount changed the account's password in this run.
    bool accountPasswordChanged() const { return accountPasswordChanged_; }
    // The SYSDBA password the server accepted last.
    QString adminPasswordInUse() const { return sysdba_; }

    // What another workstation puts into its settings.ini to reach this
    // installation's database, and who may run the workstation here.
    struct TRemoteAccess {
        QStringList hosts; // empty: only this machine reaches the server
        int port = 3050;
        QString alias;
    };
    TRemoteAccess RemoteAccess() const;
    QString Summary() const;
    // What went wrong in a step that does not stop the installation, for the
    // page to show once the engine has finished.
    QStringList Warnings() const { return warnings_; }

private:
    QString workstationHost() const;
    QString remoteName(const QString& host, const QString& base) const;
    // Installs the package unless one of the programs it brings is there
    // (an empty text), or says why it could not.
    QString ensurePackage(const QString& package, const QStringList& programs = {}) const;
    TStepResult fileFailure(const QString& file, const QString& why) const;
    // Rewrites a configuration file through edit, which gets its text (empty
    // when there is none); changed tells whether the text is another now.
    TStepResult editConfigFile(const QString& file, const std::function<QString(const QString&)>& edit,
                               bool* changed = nullptr) const;
    void adaptTokens(dbkit::Database& db);
    QStringList operatorAccounts() const;
    // The file for other workstations an earlier installation left in the
    // operators' folder moves into folder.
    void takeFormerOtherWorkstationSettings(const TSafeFolder& folder, const QString& name);
    // What a step that went through changed, for the failure of a later one.
    QString changeOf(TStepResult (TSetupEngine::*step)()) const;

    TSetupPaths paths_;
    TProcessRunner& runner_;
    TSetupChoices choices_;
    QString sysdba_;
    bool created_ = false;
    // firebird.conf was changed: a running server must be restarted.
    bool restartServer_ = false;
    // The group the operators joined for the reader, and its device.
    QString readerGroup_;
    QString readerDevice_;
    bool serverRestarted_ = false;
    // The packages this run installed.
    mutable QStringList installedPackages_;
    QStringList changes_;
    QStringList warnings_;
    std::function<bool(const QString&)> confirm_;
    // The account's password: the installed one differs from the one typed
    // (the account refuses it), and the administrator agreed to change it;
    // what SetAccount did.
    enum class TAccountPassword { Same, Differs, Unknown };
    TAccountPassword accountPassword(const QString& host) const;
    bool agreedToChangePassword();
    bool passwordChangeAgreed_ = false;
    bool accountCreated_ = false;
    bool accountPasswordChanged_ = false;
};

// The codes of the installation's first two tokens from tokensFile (its first
// line token 1's, its second token 2's), written in one transaction of db. A
// file that is not there changes nothing. One that cannot be read or written
// leaves the tokens as they were and is no reason to stop an installation:
// what to warn of is returned, empty when all went through.
QString ApplyTokensFile(dbkit::Database& db, const QString& tokensFile);

// The Start-menu group and the desktop shortcut of the workstation (a
// freedesktop menu and a desktop entry).
TStepResult CreateMenuGroup(const TSetupPaths& paths, const QString& groupName, const QString& installDir);
TStepResult SaveDesktopShortcut(const TSetupPaths& paths, const QString& installDir);
// The shortcut on the desktop of account (its XDG desktop folder, else
// ~/Desktop), owned by the account: read, made and written by a process
// that has become the account, so it makes only what the account could
// itself. An account without a home folder gets none.
TStepResult SaveDesktopShortcut(const TSetupPaths& paths, const QString& installDir, const QString& account);
// The shortcut for the account that started the setup (the desktop of
// whoever runs it when root started it himself) and for each operator. A
// desktop that cannot take it stops no other: what could not be made, one
// text per account naming it and the reason; empty when all were made.
QStringList SaveDesktopShortcuts(const TSetupPaths& paths, const QString& installDir, const QStringList& operators);
// The names of the menu groups already there, for the group page's list.
QStringList ExistingMenuGroups(const TSetupPaths& paths);

// What an earlier run of the setup left on this machine: an update starts
// every page from it.
struct TInstalledSetup {
    QString installDir; // empty: nothing is installed
    QString backupDir;
    QString groupName; // the menu group, empty when none was made
    int readerPort = 1;
    QString readerDevice;
    bool readerOn = false;
    bool ownProtocol = true;
    bool readerConfirm = false;
    // The members of the installation's group.
    QStringList operators;
    // Where the server takes connections, as its firebird.conf says now:
    // empty for every address.
    QString serverAddress;
    // Why what an earlier run recorded was not taken (another account may
    // have changed it), in Russian; the update then starts from the
    // defaults.
    QString distrust;
    // Why the workstation's settings.ini was not read (a link, a pipe),
    // in Russian; the reader's values are then the defaults.
    QString settingsRefused;

    bool present() const { return !installDir.isEmpty(); }
};
TInstalledSetup ReadInstalledSetup(const TSetupPaths& paths, TProcessRunner& runner);

// The weekly backup, run by the timer or cron entry the setup registers:
// reads backsetup.ini and runs gbak into its backup folder. A folder
// another account could change is refused as it is (RootFolderProblem);
// the backups in it are for the account that runs it (root) alone, each
// made as a new file through the folder and renamed into place; each run
// adds its outcome to BackupLogName there (beside backsetup.ini when the
// folder cannot be used), so that a failed one is found.
TStepResult RunBackup(const QString& backsetupIni, TProcessRunner& runner);
inline const QString BackupLogName = QStringLiteral("backup.log");
