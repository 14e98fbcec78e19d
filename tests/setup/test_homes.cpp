// Root's work in places other accounts may change: the operators' homes,
// done with each account's own rights, and the folders the setup and the
// weekly backup work in.
#include "Peer.h"
#include "SetupFixture.h"
#include "accountrights.h"
#include "destfolder.h"
#include "setupstate.h"
#include "setupwizard.h"
#include "systemerror.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

struct Homes : SetupFixture { };

// Everything a folder holds as another account would find it changed: each
// entry's owner, group, mode, link target and content.
std::string snapshot(const QString& dir)
{
    QStringList entries;
    const auto one = [&](const QString& path) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            entries << path + " missing";
            return;
        }
        QString line = QString("%1 %2:%3 %4").arg(path).arg(st.st_uid).arg(st.st_gid).arg(st.st_mode, 0, 8);
        if (S_ISLNK(st.st_mode))
            line += " -> " + QFileInfo(path).symLinkTarget();
        else if (S_ISREG(st.st_mode))
            line += " " + SetupFixture::readFile(path);
        entries << line;
    };
    one(dir);
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        one(it.next());
    entries.sort();
    return entries.join('\n').toStdString();
}

void chmodTo(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

} // namespace

// The desktop step works in each operator's home as the operator: a folder
// named by the operator's own user-dirs.dirs that leads through a link into
// a folder of root's gets nothing made there (root would have made it, and
// given it to the operator), a user-dirs.dirs that links to a file only root
// reads is no file to him, and the other homes get their shortcut all the
// same.
TEST_F(Homes, TheDesktopShortcutIsMadeWithTheAccountsOwnRightsSoLinksInItsHomeLeadNowhereElse)
{
    if (const std::string why = TTestAccounts::unavailable(); !why.empty())
        SKIP_WITHOUT_PEER(why);
    TTestAccounts accounts;
    chmodTo(testTempDir(), 0711);
    // Folders of root's that a link may lead to: one closed like /root, one
    // open to read like a folder of unit drop-ins.
    const QString closed = root + "/closed", shared = root + "/shared";
    writeFile(closed + "/keys", "root's own");
    chmodTo(closed, 0700);
    writeFile(shared + "/unit.conf", "[Service]\n");
    const QString hidden = root + "/hidden/user-dirs.dirs";
    const QString elsewhere = root + "/elsewhere";
    writeFile(hidden, ("XDG_DESKTOP_DIR=\"" + elsewhere + "\"\n").toUtf8());
    chmodTo(hidden, 0600);

    const QString installDir = root + "/opt/orvex";
    struct {
        const char* what;
        QByteArray userDirs; // the line of its user-dirs.dirs; empty: a link to root's hidden one
        QString link;        // home/l leads here; empty: no link
        QString desktop;     // where the shortcut lands, in the home; empty: nowhere
        QString account = {};
    } cases[] = {
        {"plain", "XDG_DESKTOP_DIR=\"$HOME/Стол\"\n", {}, "Стол"},
        {"closed", "XDG_DESKTOP_DIR=\"$HOME/l/x\"\n", closed, {}},
        {"shared", "XDG_DESKTOP_DIR=\"$HOME/l/x\"\n", shared, {}},
        {"hidden", {}, {}, "Desktop"},
    };
    QStringList names, expected;
    for (auto& c : cases) {
        const QString home = root + "/home/" + c.what;
        c.account = accounts.user("orv" + QString(c.what).left(2), home);
        ASSERT_TRUE(accounts.users.contains(c.account));
        const QString dirs = home + "/.config/user-dirs.dirs";
        QDir().mkpath(home + "/.config");
        if (c.userDirs.isEmpty()) {
            ASSERT_TRUE(QFile::link(hidden, dirs));
        } else {
            writeFile(dirs, c.userDirs);
        }
        if (!c.link.isEmpty()) {
            ASSERT_TRUE(QFile::link(c.link, home + "/l"));
        }
        if (QString(c.what) == "hidden") {
            // Where root, reading the hidden file, would put it: a folder of
            // the account's own.
            ASSERT_TRUE(QDir().mkpath(elsewhere));
            ASSERT_EQ(QProcess::execute("chown", {c.account + ":", elsewhere}), 0);
        }
        ASSERT_EQ(QProcess::execute("chown", {"-R", "-h", c.account + ":", home}), 0);
        names << c.account;
        if (c.desktop.isEmpty())
            expected << QString("Не удается создать ярлык на рабочем столе пользователя %1: не удается создать каталог "
                                "%2/l/x: %3")
                            .arg(c.account, home, SystemErrorText(EACCES));
    }
    const std::string closedBefore = snapshot(closed), sharedBefore = snapshot(shared);

    EXPECT_EQ(SaveDesktopShortcuts(paths, installDir, names).join('\n').toStdString(),
              expected.join('\n').toStdString());

    EXPECT_EQ(snapshot(closed), closedBefore);
    EXPECT_EQ(snapshot(shared), sharedBefore);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    for (const auto& c : cases) {
        if (c.desktop.isEmpty())
            continue;
        SCOPED_TRACE(c.what);
        const QString file = root + "/home/" + c.what + "/" + c.desktop + "/orvexmanager.desktop";
        EXPECT_TRUE(readFile(file).contains("Exec=\"" + installDir + "/orvex-manager\"\n")) << file.toStdString();
        QString said;
        EXPECT_EQ(TTestAccounts::runAs(c.account, "test -O \"$1\" && test -x \"$1\" && test -O \"$(dirname \"$1\")\"",
                                       {file}, &said),
                  0)
            << said.toStdString();
    }
}

// The child that does an account's work is the account and nothing more:
// its ids and groups are the account's, root is not to be had back, what
// only root reads stays closed, and a child the account stops (its own
// process, to signal as it likes) holds the setup up only so long.
TEST_F(Homes, TheAccountsChildHasItsIdsAndGroupsAloneAndIsWaitedForOnlySoLong)
{
    if (const std::string why = TTestAccounts::unavailable(); !why.empty())
        SKIP_WITHOUT_PEER(why);
    TTestAccounts accounts;
    chmodTo(testTempDir(), 0711);
    const QString group = accounts.group("orvgr");
    const QString account = accounts.user("orvch");
    ASSERT_EQ(QProcess::execute("usermod", {"-a", "-G", group, account}), 0);
    writeFile(root + "/secret", "root's own");
    chmodTo(root + "/secret", 0600);
    TAccountIds ids;
    QString why;
    ASSERT_TRUE(LookUpAccount(account, &ids, &why)) << why.toStdString();

    struct Seen {
        uid_t ruid, euid, suid;
        gid_t rgid, egid, sgid;
        int groups;
        gid_t group[64];
        int setuidRoot, seteuidRoot, setgidRoot, openSecret, dumpable;
    };
    const QByteArray secret = QFile::encodeName(root + "/secret");
    const TAccountRun r = RunAsAccount(ids, [&secret](int out) {
        Seen s {};
        ::getresuid(&s.ruid, &s.euid, &s.suid);
        ::getresgid(&s.rgid, &s.egid, &s.sgid);
        s.groups = ::getgroups(64, s.group);
        s.setuidRoot = ::setuid(0);
        s.seteuidRoot = ::seteuid(0);
        s.setgidRoot = ::setgid(0);
        s.openSecret = ::open(secret.constData(), O_RDONLY);
        s.dumpable = ::prctl(PR_GET_DUMPABLE);
        return ::write(out, &s, sizeof s) == ssize_t(sizeof s) ? 0 : 1;
    });
    ASSERT_TRUE(r.ran) << r.why.toStdString();
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.output.size(), qsizetype(sizeof(Seen)));
    Seen s;
    std::memcpy(&s, r.output.constData(), sizeof s);
    for (const uid_t id : {s.ruid, s.euid, s.suid})
        EXPECT_EQ(id, ids.uid);
    for (const gid_t id : {s.rgid, s.egid, s.sgid})
        EXPECT_EQ(id, ids.gid);
    ASSERT_GE(s.groups, 0);
    std::vector<gid_t> held(s.group, s.group + s.groups), want = ids.groups;
    std::sort(held.begin(), held.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(held, want) << "the account's groups, no group of root's";
    const struct group* g = ::getgrnam(group.toLocal8Bit().constData());
    ASSERT_TRUE(g);
    EXPECT_TRUE(std::count(held.begin(), held.end(), g->gr_gid)) << "a group it holds besides its own";
    EXPECT_EQ(s.setuidRoot, -1);
    EXPECT_EQ(s.seteuidRoot, -1);
    EXPECT_EQ(s.setgidRoot, -1);
    EXPECT_EQ(s.openSecret, -1);
    EXPECT_EQ(s.dumpable, 0) << "the parent's memory is no more the account's to read";

    // Stopped by itself as the account may stop it: ended, and said why.
    const TAccountRun stopped = RunAsAccount(ids, [](int) { return ::raise(SIGSTOP) == 0 ? 0 : 1; }, 1000);
    EXPECT_FALSE(stopped.ran);
    EXPECT_TRUE(stopped.why.contains("не завершилось")) << stopped.why.toStdString();
}

// The desktop step's child is the operator's own process: he may stop it
// (SIGSTOP) while the wizard waits on it. It then costs the wizard a few
// seconds, is killed, and the finish page names the account. The child is
// caught as it opens the home's user-dirs.dirs (the open waits for the
// test's word) and stopped there, as the operator would stop it.
TEST_F(Homes, AStoppedChildOfTheDesktopStepHoldsTheWizardOnlyAFewSeconds)
{
    if (const std::string why = TTestAccounts::unavailable(); !why.empty())
        SKIP_WITHOUT_PEER(why);
    const int watch = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (watch < 0)
        SKIP_WITHOUT_PEER(std::string("no fanotify here: ") + std::strerror(errno));
    TTestAccounts accounts;
    chmodTo(testTempDir(), 0711);
    const QString home = root + "/home/stopper";
    const QString account = accounts.user("orvsp", home);
    const QString userDirs = home + "/.config/user-dirs.dirs";
    writeFile(userDirs, "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    ASSERT_EQ(QProcess::execute("chown", {"-R", account + ":", home}), 0);
    if (::fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, QFile::encodeName(userDirs).constData()) != 0) {
        const int error = errno;
        ::close(watch);
        SKIP_WITHOUT_PEER(std::string("no fanotify open permission events here: ") + std::strerror(error));
    }
    std::atomic<int> stopped{0};
    std::atomic<bool> done{false};
    std::thread operatorStops([&] {
        while (!done) {
            pollfd p{watch, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[4096];
            ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (auto* m = reinterpret_cast<fanotify_event_metadata*>(buffer); n > 0 && FAN_EVENT_OK(m, n);
                 m = FAN_EVENT_NEXT(m, n)) {
                if (m->fd < 0)
                    continue;
                if ((m->mask & FAN_OPEN_PERM) && m->pid != ::getpid() && ::kill(m->pid, SIGSTOP) == 0)
                    ++stopped;
                const fanotify_response answer{m->fd, FAN_ALLOW};
                (void)::write(watch, &answer, sizeof answer);
                ::close(m->fd);
            }
        }
    });

    QElapsedTimer clock;
    clock.start();
    const QStringList failed = SaveDesktopShortcuts(paths, root + "/opt/orvex", {account});
    const qint64 held = clock.elapsed();
    done = true;
    operatorStops.join();
    ::close(watch);

    EXPECT_EQ(stopped.load(), 1);
    EXPECT_LT(held, 10 * 1000) << "the wizard was held " << held << " ms";
    EXPECT_EQ(failed, QStringList{QString("Не удается создать ярлык на рабочем столе пользователя %1: действие от "
                                          "имени пользователя %1 не завершилось за 5 с")
                                      .arg(account)});
    EXPECT_FALSE(QFileInfo::exists(home + "/Desktop/orvexmanager.desktop"));
}

// The install folder holds the program the weekly backup runs as root, and
// the backup folder is where it writes: a place another account may change
// (his own folder, one open to all, a folder of his in the way, his link)
// is refused before anything is made, with what lets him.
TEST_F(Homes, TheInstallAndBackupFoldersAreRefusedWhereAnotherAccountCouldChangeThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a folder to another account";
    constexpr uid_t kOther = 65534;
    const auto give = [](const QString& path) {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kOther, kOther), 0) << path.toStdString();
    };
    QDir().mkpath(root + "/home/op");
    give(root + "/home/op");
    QDir().mkpath(root + "/srv");
    chmodTo(root + "/srv", 0777);
    QDir().mkpath(root + "/tmp/mine");
    chmodTo(root + "/tmp", 01777);
    QDir().mkpath(root + "/opt/theirs");
    give(root + "/opt/theirs");
    QDir().mkpath(root + "/opt/real");
    ASSERT_TRUE(QFile::link(root + "/opt/real", root + "/opt/link"));
    give(root + "/opt/link");
    // Left open by an earlier run under an open umask: the setup closes it.
    QDir().mkpath(root + "/opt/open");
    chmodTo(root + "/opt/open", 0777);

    struct {
        QString install, backup;
        QString refused; // the folder refused; empty: taken
        QString culprit; // what lets another account change it
    } cases[] = {
        {root + "/opt/orvex", root + "/opt/orvex/Backup", {}, {}},
        {root + "/opt/open", root + "/opt/open/Backup", {}, {}},
        {root + "/tmp/mine/orvex", root + "/tmp/mine/orvex/Backup", {}, {}},
        {root + "/home/op/orvex", root + "/opt/orvex/Backup", root + "/home/op/orvex", root + "/home/op"},
        {root + "/srv/orvex", root + "/opt/orvex/Backup", root + "/srv/orvex", root + "/srv"},
        {root + "/tmp/orvex", root + "/opt/orvex/Backup", root + "/tmp/orvex", root + "/tmp"},
        {root + "/opt/theirs", root + "/opt/orvex/Backup", root + "/opt/theirs", root + "/opt/theirs"},
        {root + "/opt/link/orvex", root + "/opt/orvex/Backup", root + "/opt/link/orvex", root + "/opt/link"},
        {root + "/opt/orvex", root + "/home/op/Backup", root + "/home/op/Backup", root + "/home/op"},
        {root + "/opt/orvex", root + "/srv/a/b/Backup", root + "/srv/a/b/Backup", root + "/srv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.install + " " + c.backup).toStdString());
        TSetupChoices ch = choices();
        ch.installDir = c.install;
        ch.backupDir = c.backup;
        const std::string before = snapshot(root);
        const TStepResult r = TSetupEngine(paths, runner, ch).CheckBeforeChanges();
        EXPECT_EQ(r.ok, c.refused.isEmpty()) << r.message.toStdString();
        if (c.refused.isEmpty())
            continue;
        EXPECT_TRUE(r.message.startsWith(QString("Каталог %1 не подходит: %2 может изменить не только root (владелец ")
                                             .arg(c.refused, c.culprit)))
            << r.message.toStdString();
        EXPECT_EQ(snapshot(root), before) << "nothing made";
    }

    // In an install folder an earlier run left open, another account may
    // have laid the backup folder as a link to a folder of root's: the
    // install folder is closed first, and the backup folder then refused.
    writeFile(root + "/var/victim/keep", "root's own");
    ASSERT_TRUE(QFile::link(root + "/var/victim", root + "/opt/open/Backup"));
    give(root + "/opt/open/Backup");
    const std::string victim = snapshot(root + "/var/victim");
    TSetupChoices ch = choices();
    ch.installDir = root + "/opt/open";
    ch.backupDir = root + "/opt/open/Backup";
    TSetupEngine e(paths, runner, ch);
    ASSERT_TRUE(e.CopyCommonFiles().ok);
    const TStepResult r = e.CreateBackupFolder();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QString("Каталог %1/Backup не подходит: %1/Backup может изменить не только root")
                                         .arg(ch.installDir)))
        << r.message.toStdString();
    EXPECT_EQ(snapshot(root + "/var/victim"), victim);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(ch.installDir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "closed again";
}

// The folder page makes the install folder with its parents as root: in a
// place another account may change it makes nothing, and says why.
TEST_F(Homes, TheFolderPageMakesNoFolderWhereAnotherAccountCouldChangeIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a folder to another account";
    QDir().mkpath(root + "/home/op");
    ASSERT_EQ(::chown(QFile::encodeName(root + "/home/op").constData(), 65534, 65534), 0);
    ResetSetupState();
    TSetupWizard wizard(paths, runner);
    wizard.setStartId(TSetupWizard::pgDestFolder);
    wizard.show();
    wizard.restart();
    ASSERT_EQ(wizard.currentId(), TSetupWizard::pgDestFolder);
    const QString folder = root + "/home/op/orvex";
    wizard.fmDestFolder->Edit1->setText(folder);
    QTest::mouseClick(wizard.button(QWizard::NextButton), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(
        QString("Каталог %1 не подходит: %2/home/op может изменить не только root (владелец ").arg(folder, root)))
        << messages[0].toStdString();
    EXPECT_EQ(wizard.currentId(), TSetupWizard::pgDestFolder);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// The weekly backup runs as root from backsetup.ini: a file another account
// could have changed, or a backup folder he could have laid as a link to a
// folder of root's, gets no backup, no change of mode and no log; the run
// says why.
TEST_F(Homes, TheBackupTakesItsFileAndFolderOnlyWhereNoOtherAccountCouldHaveChangedThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a file to another account";
    constexpr uid_t kOther = 65534;
    const QString installed = root + "/opt/orvex";
    const QString victim = root + "/var/victim";
    writeFile(victim + "/keep", "root's own");
    const QString shared = root + "/shared";
    QDir().mkpath(shared);
    chmodTo(shared, 0777);
    ASSERT_TRUE(QFile::link(victim, shared + "/Backup"));
    QDir().mkpath(root + "/home/op");
    ASSERT_EQ(::chown(QFile::encodeName(root + "/home/op").constData(), kOther, kOther), 0);
    const auto backsetup = [](const QString& dir) {
        return ("[settings]\nhost=localhost\nport=3050\nbase=skudorvex\nlogin=sysdba\npswd=\ndir=" + dir + "\n")
            .toUtf8();
    };
    struct {
        const char* what;
        QString ini;
        QString dir;
        bool othersFile;
        QString why;     // the start of the refusal; empty: the backup runs
        bool logBeside;  // the refusal is logged beside backsetup.ini
    } cases[] = {
        {"root's", installed + "/backsetup.ini", installed + "/Backup", false, {}, false},
        {"a link in an open folder", installed + "/backsetup.ini", shared + "/Backup", false,
         "Резервное копирование не выполнено. Каталог " + shared + "/Backup не подходит: " + shared, true},
        {"another account's file", installed + "/backsetup.ini", victim, true,
         "Резервное копирование не выполнено: файл " + installed + "/backsetup.ini не используется: " + installed +
             "/backsetup.ini может изменить",
         true},
        {"in another account's folder", root + "/home/op/backsetup.ini", victim, false,
         "Резервное копирование не выполнено: файл " + root + "/home/op/backsetup.ini не используется: " + root +
             "/home/op может изменить",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        runner.calls.clear();
        QFile::remove(installed + "/backsetup.ini");
        writeFile(c.ini, backsetup(c.dir));
        if (c.othersFile) {
            ASSERT_EQ(::chown(QFile::encodeName(c.ini).constData(), kOther, kOther), 0);
        }
        const QString log = QFileInfo(c.ini).absolutePath() + "/" + BackupLogName;
        QFile::remove(log);
        const std::string victimBefore = snapshot(victim);
        const TStepResult r = RunBackup(c.ini, runner);
        EXPECT_EQ(r.ok, c.why.isEmpty()) << r.message.toStdString();
        EXPECT_EQ(runner.calls.size(), c.why.isEmpty() ? 1 : 0);
        if (!c.why.isEmpty()) {
            EXPECT_TRUE(r.message.startsWith(c.why)) << r.message.toStdString();
            EXPECT_EQ(snapshot(victim), victimBefore);
            EXPECT_EQ(QFileInfo::exists(log), c.logBeside);
        }
        QFile::remove(c.ini);
    }
}

// What the setup copies into the install folder replaces a link it finds
// at a name there, never writes through it: the settings' links lead into
// the operators' folder, where an operator may have laid a link of his own
// to a file of root's, and an install folder an earlier run left open may
// hold links anybody laid.
TEST_F(Homes, TheSetupsCopiesReplaceALinkInTheInstallFolderAndNeverWriteThroughIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's own files show what root would write over";
    const QString secret = root + "/var/secret", closed = root + "/var/closed";
    writeFile(secret, "root's own");
    chmodTo(secret, 0600);
    writeFile(closed + "/keep", "root's own");
    writeFile(paths.sourceDir + "/settings.ini", "[access]\nhost=template\n");
    TSetupChoices ch = choices();
    const QString dir = ch.installDir;
    ASSERT_TRUE(QDir().mkpath(dir));
    chmodTo(dir, 0777);
    // The operators' settings.ini, laid as a link by one of them.
    const QString data = root + "/var/lib/orvex";
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QFile::link(secret, data + "/settings.ini"));
    struct {
        QString name;
        QString leadsTo;
        bool folder; // a real folder in its place afterwards, else a file
    } cases[] = {
        {"settings.ini", data + "/settings.ini", false},
        {SetupProgram, secret, false},
        {"help", closed, true},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(QFile::link(c.leadsTo, dir + "/" + c.name)) << c.name.toStdString();
    const std::string before = snapshot(root + "/var");

    TSetupEngine e(paths, runner, ch);
    for (const auto step : {&TSetupEngine::CopyCommonFiles, &TSetupEngine::CopyBackupProgram,
                            &TSetupEngine::CopyWorkstationFiles}) {
        const TStepResult r = (e.*step)();
        EXPECT_TRUE(r.ok) << r.message.toStdString();
    }

    EXPECT_EQ(snapshot(root + "/var"), before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QFileInfo now(dir + "/" + c.name);
        EXPECT_FALSE(now.isSymLink());
        EXPECT_EQ(now.isDir(), c.folder);
        EXPECT_EQ(now.ownerId(), 0u);
    }
    EXPECT_EQ(readFile(dir + "/settings.ini"), "[access]\nhost=template\n");
}
