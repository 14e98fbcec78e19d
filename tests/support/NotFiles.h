#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <atomic>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Things a person may choose in a file dialog that are no files: a pipe, a
// device, a link to a device, a folder. Each is made under `dir` with the
// given name ending (".jpg", ".orx" …).
struct NotAFile {
    const char* what;
    QString path;
};

inline std::vector<NotAFile> MakeNotFiles(const QString& dir, const QString& ending)
{
    std::vector<NotAFile> made;
    const QString pipe = dir + "/pipe" + ending;
    QFile::remove(pipe);
    if (::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0)
        made.push_back({"a pipe", pipe});
    made.push_back({"a device", "/dev/zero"});
    const QString link = dir + "/zero" + ending;
    QFile::remove(link);
    if (QFile::link("/dev/zero", link))
        made.push_back({"a link to a device", link});
    const QString folder = dir + "/folder" + ending;
    QDir().mkpath(folder);
    made.push_back({"a folder", folder});
    return made;
}

// The same things as targets of a save, all under `dir`: a save that
// wrongly replaced one must not take the system's own device with it, so
// the device is a node made here, a copy of /dev/zero (the tests run as
// root), and the link points to that copy.
inline std::vector<NotAFile> MakeNotFileTargets(const QString& dir, const QString& ending)
{
    std::vector<NotAFile> made;
    const QString pipe = dir + "/pipe" + ending;
    QFile::remove(pipe);
    if (::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0)
        made.push_back({"a pipe", pipe});
    const QString device = dir + "/zero" + ending;
    QFile::remove(device);
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 5)) == 0)
        made.push_back({"a device", device});
    const QString link = dir + "/link to zero" + ending;
    QFile::remove(link);
    if (QFile::link(device, link))
        made.push_back({"a link to a device", link});
    const QString folder = dir + "/folder" + ending;
    QDir().mkpath(folder);
    made.push_back({"a folder", folder});
    return made;
}

// The kind of thing at `path` (a link not followed), to tell that a save
// left it as it was.
inline mode_t KindAt(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// While it lives, a reader that opened one of the pipes is let go after a
// while (a writer comes and goes, the reader sees the end), so that a
// program that waits on a pipe fails its test instead of hanging it.
class PipeRelease {
public:
    explicit PipeRelease(const std::vector<NotAFile>& things, int afterMs = 3000)
    {
        for (const NotAFile& t : things) {
            struct stat st {};
            if (::stat(QFile::encodeName(t.path).constData(), &st) == 0 && S_ISFIFO(st.st_mode))
                pipes_.push_back(QFile::encodeName(t.path).toStdString());
        }
        thread_ = std::thread([this, afterMs] {
            for (int waited = 0; !stop_; waited += 20) {
                if (waited >= afterMs)
                    for (const std::string& p : pipes_)
                        if (const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
                            ::close(fd);
                ::usleep(20000);
            }
        });
    }
    ~PipeRelease()
    {
        stop_ = true;
        thread_.join();
    }
    PipeRelease(const PipeRelease&) = delete;
    PipeRelease& operator=(const PipeRelease&) = delete;

private:
    std::vector<std::string> pipes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
