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

// A file only root may read and write, for a link of another account's to
// lead to.
void writeRootsSecret(const QString& path)
{
    SetupFixture::writeFile(path, "root's own");
    chmodTo(path, 0600);
}

// An account of the test's, a member of a group of the test's (its id in
// *gid), able to reach the test's folders.
QString memberOfNewGroup(TTestAccounts& accounts, const QString& groupPrefix, const QString& userPrefix,
                         gid_t* gid = nullptr)
{
    chmodTo(testTempDir(), 0711);
    const QString group = accounts.group(groupPrefix);
    const QString account = accounts.user(userPrefix);
    EXPECT_EQ(QProcess::execute("usermod", {"-a", "-G", group, account}), 0);
    const struct group* g = ::getgrnam(group.toLocal8Bit().constData());
    EXPECT_TRUE(g);
    if (gid && g)
        *gid = g->gr_gid;
    return account;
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
    const QString account = memberOfNewGroup(accounts, "orvgr", "orvch");
    const QString group = accounts.groups.value(0);
    writeRootsSecret(root + "/secret");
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
// (his own folder, one open to all, a folder of his in the way, his link,
// a folder of root's left open by its own mode) is refused before anything
// is made or closed, with what lets him.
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
    // Root's, left open by an earlier run or an administrator: whatever
    // another account laid there meanwhile would stay if it were closed now.
    QDir().mkpath(root + "/opt/open");
    chmodTo(root + "/opt/open", 0777);
    QDir().mkpath(root + "/opt/sticky");
    chmodTo(root + "/opt/sticky", 01755);
    QDir().mkpath(root + "/var/tmp");
    chmodTo(root + "/var/tmp", 01777);
    QDir().mkpath(root + "/opt/group/Backup");
    chmodTo(root + "/opt/group/Backup", 02770);

    struct {
        QString install, backup;
        QString refused; // the folder refused; empty: taken
        QString culprit; // what lets another account change it
    } cases[] = {
        {root + "/opt/orvex", root + "/opt/orvex/Backup", {}, {}},
        {root + "/opt/open", root + "/opt/open/Backup", root + "/opt/open", root + "/opt/open"},
        {root + "/opt/sticky", root + "/opt/orvex/Backup", root + "/opt/sticky", root + "/opt/sticky"},
        {root + "/opt/orvex", root + "/var/tmp", root + "/var/tmp", root + "/var/tmp"},
        {root + "/opt/orvex", root + "/opt/group/Backup", root + "/opt/group/Backup", root + "/opt/group/Backup"},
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

    // The steps themselves refuse them too, as they are: nothing closed,
    // nothing copied in.
    struct {
        QString install, backup;
        TStepResult (TSetupEngine::*step)();
        QString refused;
    } steps[] = {
        {root + "/opt/open", root + "/opt/orvex/Backup", &TSetupEngine::CopyCommonFiles, root + "/opt/open"},
        {root + "/opt/orvex", root + "/var/tmp", &TSetupEngine::CreateBackupFolder, root + "/var/tmp"},
        {root + "/opt/orvex", root + "/opt/group/Backup", &TSetupEngine::CreateBackupFolder,
         root + "/opt/group/Backup"},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.refused.toStdString());
        TSetupChoices ch = choices();
        ch.installDir = c.install;
        ch.backupDir = c.backup;
        const std::string before = snapshot(c.refused);
        const TStepResult r = (TSetupEngine(paths, runner, ch).*c.step)();
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.startsWith(QString("Каталог %1 не подходит: %1 может изменить не только root").arg(c.refused)))
            << r.message.toStdString();
        EXPECT_EQ(snapshot(c.refused), before);
    }
}

// The folder page makes the install folder with its parents as root: in a
// place another account may change it makes nothing, and an install or
// backup folder of root's left open by its own mode it refuses as it is,
// for the administrator to close or to choose another.
TEST_F(Homes, TheFolderPageTakesNoFolderAnotherAccountCouldChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a folder to another account";
    QDir().mkpath(root + "/home/op");
    ASSERT_EQ(::chown(QFile::encodeName(root + "/home/op").constData(), 65534, 65534), 0);
    QDir().mkpath(root + "/opt/open");
    chmodTo(root + "/opt/open", 01777);
    QDir().mkpath(root + "/opt/orvex/Backup");
    ASSERT_EQ(::chown(QFile::encodeName(root + "/opt/orvex/Backup").constData(), 0, 65534), 0);
    chmodTo(root + "/opt/orvex/Backup", 02770);
    struct {
        QString install;
        QString refused;
        QString culprit; // what lets another account change it
        QString how;
    } cases[] = {
        {root + "/home/op/orvex", root + "/home/op/orvex", root + "/home/op", "(владелец nobody, права 0755)"},
        {root + "/opt/open", root + "/opt/open", root + "/opt/open", "(владелец root, права 1777)"},
        {root + "/opt/orvex", root + "/opt/orvex/Backup", root + "/opt/orvex/Backup", "(владелец root, права 2770)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.install.toStdString());
        messages.clear();
        ResetSetupState();
        TSetupWizard wizard(paths, runner);
        InstallDatabase = true;
        wizard.setStartId(TSetupWizard::pgDestFolder);
        wizard.show();
        wizard.restart();
        ASSERT_EQ(wizard.currentId(), TSetupWizard::pgDestFolder);
        wizard.fmDestFolder->Edit1->setText(c.install);
        const std::string before = snapshot(root);
        QTest::mouseClick(wizard.button(QWizard::NextButton), Qt::LeftButton);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(
            QString("Каталог %1 не подходит: %2 может изменить не только root %3").arg(c.refused, c.culprit, c.how)))
            << messages[0].toStdString();
        EXPECT_EQ(wizard.currentId(), TSetupWizard::pgDestFolder);
        EXPECT_EQ(snapshot(root), before) << "nothing made, nothing closed";
    }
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
// to a file of root's, and an install folder closed only after it was left
// open may still hold links anybody laid.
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

// A backup folder of root's left open to a group (by an earlier run or an
// administrator) is refused as it is: what a member laid there at the
// log's and the next backups' names (links to a file only root may write)
// leads nowhere, and the folder keeps its mode for the administrator to
// close. Closed, the run makes its log and its backup as new files of its
// own through the folder: a link still at a name is replaced or refused,
// never written through.
TEST_F(Homes, ABackupFolderLeftOpenIsRefusedAndWhatAMemberLaidThereLeadsNowhere)
{
    if (const std::string why = TTestAccounts::unavailable(); !why.empty())
        SKIP_WITHOUT_PEER(why);
    TTestAccounts accounts;
    gid_t gid = 0;
    const QString member = memberOfNewGroup(accounts, "orvbk", "orvop", &gid);
    TSetupChoices ch = choices();
    TSetupEngine e(paths, runner, ch);
    ASSERT_TRUE(QDir().mkpath(ch.installDir));
    ASSERT_TRUE(e.WriteBackupSettings().ok);
    const QString backups = ch.backupDir;
    ASSERT_TRUE(QDir().mkpath(backups));
    ASSERT_EQ(::chown(QFile::encodeName(backups).constData(), 0, gid), 0);
    chmodTo(backups, 02770);
    const QString secret = root + "/var/secret";
    writeRootsSecret(secret);
    QStringList names{BackupLogName};
    for (int minute = 0; minute < 3; ++minute)
        names << "skd_orvex-" + QDateTime::currentDateTime().addSecs(60 * minute).toString("yyyyMMdd-HHmm") + ".fbk";
    for (const QString& name : names) {
        QString said;
        ASSERT_EQ(TTestAccounts::runAs(member, "ln -s \"$1\" \"$2\"", {secret, backups + "/" + name}, &said), 0)
            << said.toStdString();
    }
    const std::string secretBefore = snapshot(root + "/var");
    const std::string laid = snapshot(backups);

    const TStepResult r = RunBackup(ch.installDir + "/backsetup.ini", runner);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QString("Резервное копирование не выполнено. Каталог %1 не подходит: %1 может "
                                             "изменить не только root (владелец root, права 2770)")
                                         .arg(backups)))
        << r.message.toStdString();
    EXPECT_TRUE(runner.calls.isEmpty()) << "no backup started";
    EXPECT_EQ(snapshot(root + "/var"), secretBefore);
    EXPECT_EQ(snapshot(backups), laid) << "nothing changed there, the mode neither";

    // Closed by the administrator, the links still there: the backup and
    // the log are new files of root's alone in their place.
    chmodTo(backups, 0700);
    const TStepResult closed = RunBackup(ch.installDir + "/backsetup.ini", runner);
    EXPECT_TRUE(closed.ok) << closed.message.toStdString();
    ASSERT_EQ(runner.calls.size(), 1);
    EXPECT_EQ(snapshot(root + "/var"), secretBefore);
    const QStringList made = QDir(backups).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(made.size(), names.size()) << made.join(' ').toStdString();
    int replaced = 0;
    for (const QString& name : names) {
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(backups + "/" + name).constData(), &st), 0) << name.toStdString();
        if (S_ISLNK(st.st_mode))
            continue;
        ++replaced;
        EXPECT_EQ(st.st_uid, 0u) << name.toStdString();
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name.toStdString();
    }
    EXPECT_EQ(replaced, 2) << "the log and this minute's backup";
    EXPECT_TRUE(readFile(backups + "/" + BackupLogName).contains("готово: " + backups + "/skd_orvex-"));
}

// An install folder of root's left open (1777), or one whose help/ or Snd/
// another account owns or may write, gets nothing copied or written into
// it: each step refuses it, naming it, and what the account laid there (his
// folder, his links to a file only root may write) stays as it was.
TEST_F(Homes, AnInstallFolderOrItsHelpAndSoundsLeftOpenGetNothingWritten)
{
    if (const std::string why = TTestAccounts::unavailable(); !why.empty())
        SKIP_WITHOUT_PEER(why);
    TTestAccounts accounts;
    chmodTo(testTempDir(), 0711);
    const QString op = accounts.user("orvin");
    const QString secret = root + "/var/secret";
    writeRootsSecret(secret);
    const auto as = [&](const QString& command, const QStringList& args) {
        QString said;
        EXPECT_EQ(TTestAccounts::runAs(op, command, args, &said), 0) << command.toStdString() << said.toStdString();
    };
    using Step = TStepResult (TSetupEngine::*)();
    struct {
        const char* what;
        std::function<void(const QString& dir)> arrange;
        QString refused; // empty: the install folder itself, else the folder in it
        std::vector<Step> steps;
    } cases[] = {
        {"the install folder open to all",
         [&](const QString& dir) {
             chmodTo(dir, 01777);
             as("mkdir \"$1/help\" && ln -s \"$2\" \"$1/backsetup.ini\" && ln -s \"$2\" \"$1/" + SetupProgram + "\"",
                {dir, secret});
         },
         {},
         {&TSetupEngine::CopyCommonFiles, &TSetupEngine::WriteBackupSettings, &TSetupEngine::CopyBackupProgram,
          &TSetupEngine::CopyWorkstationFiles}},
        {"help/ of another account's",
         [&](const QString& dir) {
             chmodTo(dir, 01777);
             as("mkdir \"$1/help\" && ln -s \"$2\" \"$1/help/help.html\"", {dir, secret});
             chmodTo(dir, 0755);
         },
         "/help",
         {&TSetupEngine::CopyCommonFiles}},
        {"Snd/ of root's left open",
         [&](const QString& dir) {
             QDir().mkpath(dir + "/Snd");
             chmodTo(dir + "/Snd", 0777);
             as("ln -s \"$2\" \"$1/Snd/pass.wav\"", {dir, secret});
         },
         "/Snd",
         {&TSetupEngine::CopyWorkstationFiles}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSetupChoices ch = choices();
        const QString dir = ch.installDir;
        QDir(dir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir));
        c.arrange(dir);
        const QString folder = dir + c.refused;
        const std::string before = snapshot(folder) + snapshot(root + "/var");
        TSetupEngine e(paths, runner, ch);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const TStepResult r = (e.*c.steps[i])();
            EXPECT_FALSE(r.ok) << i;
            EXPECT_TRUE(r.message.startsWith(QString("Каталог %1 не подходит: %1 может изменить").arg(folder)))
                << i << " " << r.message.toStdString();
        }
        EXPECT_EQ(snapshot(folder) + snapshot(root + "/var"), before);
    }
}
