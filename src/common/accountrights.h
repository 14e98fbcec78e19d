#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/types.h>
#include <vector>

// Root's work in a place that belongs to another account (an operator's
// home): done by a child process that has become that account, so that it
// can make, read and replace only what the account itself could, whatever
// links or folders the account put on its way.

// Who a child process becomes: looked up before the fork, since the child
// may read no account database.
struct TAccountIds {
    QString name;
    uid_t uid = 0;
    gid_t gid = 0;
    // Every group the account holds at its login, its own among them.
    std::vector<gid_t> groups;
    QString home;
};

// The account's name of a user id, the number where it has none.
QString AccountNameOf(uid_t uid);

// The account's ids and groups; false with why (Russian) when there is no
// such account or its groups cannot be read.
bool LookUpAccount(const QString& account, TAccountIds* ids, QString* why);

// What the child did: ran is false when it could not be started, could not
// take the account's rights or did not end in time (why says which); else
// code is what work returned and output what it wrote to its descriptor.
struct TAccountRun {
    bool ran = false;
    int code = -1;
    QByteArray output;
    QString why;
};

// Runs work in a child process with the account's groups, group and user
// (set in that order, each checked, and root not to be taken back) and a
// umask of 022; work gets the descriptor its output goes to and returns
// the child's code. The parent may have threads: work runs after the fork,
// so it makes only system calls on what was prepared before (no allocation,
// no Qt, no locks). Run by the account itself, the child changes nothing of
// its rights; run by another account that is not root, it refuses. A child
// that has not ended after timeoutMs is killed.
TAccountRun RunAsAccount(const TAccountIds& account, const std::function<int(int out)>& work,
                         int timeoutMs = 60 * 1000);
