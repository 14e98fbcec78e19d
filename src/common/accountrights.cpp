#include "accountrights.h"

#include "systemerror.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The child's code when it could not take the account's rights; its output
// is then the errno of the call that failed.
constexpr int kCouldNotBecome = 125;

// Sets groups, group and user, in that order (the user last: after it the
// rest could no longer be set), and makes sure none of root is left: ids
// real, effective and saved all the account's, and root not to be taken
// back. The errno of what failed, EPERM for rights that stayed, 0 when done.
int becomeAccount(const TAccountIds& a)
{
    if (::setgroups(a.groups.size(), a.groups.data()) != 0 || ::setgid(a.gid) != 0 || ::setuid(a.uid) != 0)
        return errno != 0 ? errno : EPERM;
    uid_t ru = 0, eu = 0, su = 0;
    gid_t rg = 0, eg = 0, sg = 0;
    if (::getresuid(&ru, &eu, &su) != 0 || ::getresgid(&rg, &eg, &sg) != 0)
        return errno;
    if (ru != a.uid || eu != a.uid || su != a.uid || rg != a.gid || eg != a.gid || sg != a.gid)
        return EPERM;
    if (a.uid != 0 && (::setuid(0) == 0 || ::seteuid(0) == 0))
        return EPERM;
    if (a.gid != 0 && (::setgid(0) == 0 || ::setegid(0) == 0))
        return EPERM;
    return 0;
}

bool writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

QString AccountNameOf(uid_t uid)
{
    if (const passwd* pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

bool LookUpAccount(const QString& account, TAccountIds* ids, QString* why)
{
    const QByteArray name = account.toLocal8Bit();
    const passwd* pw = ::getpwnam(name.constData());
    if (!pw) {
        *why = QString("Не найден пользователь %1").arg(account);
        return false;
    }
    ids->name = account;
    ids->uid = pw->pw_uid;
    ids->gid = pw->pw_gid;
    ids->home = QString::fromLocal8Bit(pw->pw_dir);
    // The groups a login of the account has, as the system lists them now.
    int count = 32;
    for (;;) {
        ids->groups.assign(size_t(count), 0);
        int n = count;
        if (::getgrouplist(name.constData(), ids->gid, ids->groups.data(), &n) >= 0) {
            ids->groups.resize(size_t(n));
            return true;
        }
        if (n <= count || n > 65536) {
            *why = QString("Не удается прочитать группы пользователя %1").arg(account);
            return false;
        }
        count = n;
    }
}

TAccountRun RunAsAccount(const TAccountIds& account, const std::function<int(int out)>& work, int timeoutMs)
{
    TAccountRun result;
    const bool become = ::geteuid() != account.uid;
    if (become && ::geteuid() != 0) {
        result.why = QString("нет прав пользователя %1").arg(account.name);
        return result;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.why = SystemErrorText(errno);
        return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        result.why = SystemErrorText(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        // The child: system calls only, on what the parent prepared.
        ::close(fds[0]);
        if (become) {
            if (const int error = becomeAccount(account); error != 0) {
                writeAll(fds[1], &error, sizeof error);
                ::_exit(kCouldNotBecome);
            }
        }
        // What the parent held (passwords among it) is no more the
        // account's to read than before: no tracing, no core, no /proc.
        ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
        ::umask(022);
        ::_exit(work(fds[1]));
    }
    ::close(fds[1]);
    // The account may stop or hold its own process: the parent waits only
    // so long.
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return int(qMax<qint64>(0, timeoutMs - clock.elapsed())); };
    bool timedOut = false;
    char block[4096];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, left());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        const ssize_t n = ::read(fds[0], block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // What no work of the setup writes: a child gone wild is cut off.
        if (result.output.size() < (1 << 20))
            result.output.append(block, n);
    }
    ::close(fds[0]);
    int status = 0;
    for (;;) {
        if (timedOut)
            ::kill(pid, SIGKILL);
        const pid_t done = ::waitpid(pid, &status, timedOut ? 0 : WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0) {
            result.why = SystemErrorText(errno);
            return result;
        }
        timedOut = left() == 0;
        if (!timedOut)
            ::usleep(10 * 1000);
    }
    if (timedOut && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        result.why = QString("действие от имени пользователя %1 не завершилось за %2 с")
                         .arg(account.name)
                         .arg(timeoutMs / 1000);
        return result;
    }
    if (!WIFEXITED(status)) {
        result.why = QString("действие от имени пользователя %1 прервано сигналом %2")
                         .arg(account.name)
                         .arg(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return result;
    }
    if (WEXITSTATUS(status) == kCouldNotBecome) {
        int error = EPERM;
        if (result.output.size() == sizeof error)
            std::memcpy(&error, result.output.constData(), sizeof error);
        result.why = QString("не удается перейти к правам пользователя %1: %2")
                         .arg(account.name, SystemErrorText(error));
        result.output.clear();
        return result;
    }
    result.ran = true;
    result.code = WEXITSTATUS(status);
    return result;
}
