#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

// Root's work inside a folder that other accounts may write into (the
// operators' data folder): any name there may be removed, renamed or
// replaced by a link between two calls, so nothing is reached by its path.
// The folder is held by a descriptor, opened without following a link; each
// entry is looked at and opened through that descriptor without following
// one, checked to be what it must be, and changed only through its own
// descriptor. A file is replaced by a new one made beside it (never written
// through what was there) and renamed over the name. Every refusal is a
// Russian text naming the entry.

// A descriptor, closed with its holder.
class TFd {
public:
    TFd() = default;
    explicit TFd(int fd) : fd_(fd) {}
    TFd(TFd&& other) noexcept : fd_(other.release()) {}
    TFd& operator=(TFd&& other) noexcept;
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd();

    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// What a file or a folder was when it was opened, held open. owner and
// group -1 keep what it has.
class TSafeEntry {
public:
    bool ok() const { return problem_.isEmpty(); }
    // Why it was not opened (or is not what it must be), naming it.
    const QString& problem() const { return problem_; }
    const QString& path() const { return path_; }
    int fd() const { return fd_.get(); }
    const struct stat& info() const { return info_; }

    // Empty when it belongs to owner, else why not.
    QString ownedBy(uid_t owner) const;
    // Changes its owner, group and mode through its descriptor; info()
    // says what they are then.
    QString setOwnerAndMode(uid_t owner, gid_t group, mode_t mode);

protected:
    TFd fd_;
    QString path_;
    struct stat info_ {};
    QString problem_;
};

// A regular file with no other name (a hard link would make root change
// what the other name is), opened through its folder.
class TSafeFile : public TSafeEntry {
public:
    // Reads the file whole; one larger than limit is refused.
    QString readAll(qint64 limit, QByteArray* bytes) const;

private:
    friend class TSafeFolder;
};

class TSafeFolder : public TSafeEntry {
public:
    TSafeFolder() = default;
    // Opens path as a folder: a link at its last part is refused, never
    // followed (the folders above it are those of root's).
    explicit TSafeFolder(const QString& path);
    // The same, made first with mode when nothing is there.
    static TSafeFolder Make(const QString& path, mode_t mode);

    // A folder in this one, the same ways.
    TSafeFolder folder(const QString& name) const;
    TSafeFolder makeFolder(const QString& name, mode_t mode) const;

    QString entryPath(const QString& name) const { return path_ + "/" + name; }
    // A hidden name beside name, random, for a new file to be made under
    // before it takes name (or to stay private).
    static QString tempName(const QString& name);
    // What is at name, a link not followed: false when nothing is (errno
    // says why).
    bool lookAt(const QString& name, struct stat* st) const;
    // Opens name to read, as a regular file with no other name, never
    // through a link and never waiting (a pipe).
    TSafeFile openFile(const QString& name) const;
    // A new file at name, refused when anything is there, with its owner,
    // group and mode set before it is handed out.
    TSafeFile createFile(const QString& name, uid_t owner, gid_t group, mode_t mode) const;
    // Removes what is at name (a link itself, never where it leads; a
    // folder only when empty).
    QString remove(const QString& name) const;
    // Renames from over to: whatever to was (a file, a link) goes, what a
    // link led to stays as it was.
    QString rename(const QString& from, const QString& to) const;
    // What is at name removed and a new file made in its place.
    TSafeFile remake(const QString& name, uid_t owner, gid_t group, mode_t mode) const;
    // Replaces name whole by a new file holding bytes, with its owner,
    // group and mode set before a byte is written; whatever name was (a
    // file, a link) is left as it was when the replacing fails.
    QString replace(const QString& name, const QByteArray& bytes, uid_t owner, gid_t group, mode_t mode) const;
    // The same with the content written by write into the new file's
    // descriptor; ready, when given, is asked last, before the rename. What
    // either says (empty: go on) ends it, the new file removed again.
    QString replace(const QString& name, uid_t owner, gid_t group, mode_t mode,
                    const std::function<QString(int fd)>& write, const std::function<QString()>& ready = {}) const;
};
