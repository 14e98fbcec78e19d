/*
 * Checks that WriteWholeFile either replaces a file completely or leaves what was there untouched,
 * with no temporary file beside it. It returns an empty string on success and otherwise the
 * reason. Content comes as bytes or from a callback that writes to a device and returns false to
 * refuse. The tests cover permissions, a full disk imitated by a file size limit, refusals, and
 * targets that are not regular files.
 */
#include "FileSizeLimit.h"
#include "NotFiles.h"
#include "TestDb.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Creates the file afresh with known content and mode 0640, so that a later check can tell an
// untouched file from a replaced one.
QString oldFile(const QString& name)
{
    const QString path = testTempDir() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("old content");
    f.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    return path;
}

} // namespace

TEST(WholeFile, WritesANewFileAndReplacesAnOldOneKeepingItsPermissions)
{
    const QString fresh = testTempDir() + "/fresh.txt";
    // A file left by an earlier run would turn this into the replacing case.
    QFile::remove(fresh);
    EXPECT_EQ(WriteWholeFile(fresh, QByteArray("new")), QString());
    EXPECT_EQ(readTestFile(fresh), "new");

    const QString old = oldFile("replaced.txt");
    EXPECT_EQ(WriteWholeFile(old, QByteArray("second")), QString());
    EXPECT_EQ(readTestFile(old), "second");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(old).constData(), &st), 0);
    // The mask drops the file type bits. 0640 must be carried over from the old file, as a newly
    // created one would have a mode of its own.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The pattern needs a dot and more after the name, so it does not match replaced.txt itself.
    EXPECT_EQ(QDir(testTempDir()).entryList({"*replaced.txt.*"}, QDir::Files | QDir::Hidden), QStringList())
        << "no temporary file is left beside it";
}

TEST(WholeFile, AFailedOrRefusedWriteLeavesTheOldFileAndSaysWhy)
{
    const QByteArray big(64 * 1024, 'x');
    // The first callback reports the short write itself. The next two ignore write errors and
    // return true, so WriteWholeFile has to find the failure on its own. The last one writes
    // without trouble but refuses.
    struct Case {
        const char* name;
        std::function<bool(QFileDevice&)> write;
        rlim_t limit; // 0: none
        bool reasonIsRefusal;
    } const cases[] = {
        {"disk full", [&](QFileDevice& f) { return f.write(big) == big.size(); }, 1024, false},
        {"full at the end", [&](QFileDevice& f) { f.write(big); return true; }, 1024, false},
        {"full while buffered",
         [](QFileDevice& f) {
             // 50 * 100 = 5000 bytes pass the 1024 limit, but such small writes can sit in the
             // device's buffer and fail only when it is flushed.
             for (int i = 0; i < 50; ++i)
                 f.write(QByteArray(100, 'y'));
             return true;
         },
         1024, false},
        {"refused", [](QFileDevice& f) { f.write("half"); return false; }, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = oldFile("kept.txt");
        QString error;
        if (c.limit) {
            // Scoped to this block so that the limit covers the write alone and not the checks
            // after it.
            FileSizeLimit limit(c.limit);
            error = WriteWholeFile(path, c.write);
        } else {
            error = WriteWholeFile(path, c.write, "отменено");
        }
        EXPECT_FALSE(error.isEmpty());
        // A refusal has to return the caller's text word for word; for the other failures any
        // non-empty reason will do.
        if (c.reasonIsRefusal) {
            EXPECT_EQ(error, "отменено");
        }
        EXPECT_EQ(readTestFile(path), "old content");
        EXPECT_EQ(QDir(testTempDir()).entryList({"*kept.txt.*"}, QDir::Files | QDir::Hidden), QStringList());
    }
    const QString nowhere = testTempDir() + "/no such folder/file.txt";
    EXPECT_FALSE(WriteWholeFile(nowhere, QByteArray("x")).isEmpty());
    // The missing folder is not created on the way.
    EXPECT_FALSE(QFile::exists(nowhere));
}

// What is at the name stays there, whatever it is: a pipe, a device, a
// folder, a link to a device, or a pipe put in place of the file while it
// was being written. A link to a file is written through.
TEST(WholeFile, NothingButARegularFileIsReplaced)
{
    QTemporaryDir dir;
    const auto things = MakeNotFileTargets(dir.path(), ".txt");
    ASSERT_EQ(things.size(), 4u);
    const QString device = things[1].path;
    // QDir::System is needed for pipes and devices to be listed at all. The list is taken before
    // the first write, so any extra name later is a leftover.
    const QStringList made = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const NotAFile& t : things) {
        SCOPED_TRACE(t.what);
        const mode_t kind = KindAt(t.path);
        bool asked = false;
        const QString error = WriteWholeFile(t.path, [&](QFileDevice& f) {
            asked = true;
            return f.write("x") == 1;
        });
        EXPECT_EQ(error, "Файл " + t.path + " не является обычным файлом.");
        EXPECT_FALSE(asked) << "content was made for a target that is refused";
        EXPECT_EQ(KindAt(t.path), kind);
        // Looked at on every pass, since a write to a link could reach a device behind it.
        EXPECT_EQ(KindAt(device), mode_t(S_IFCHR));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot), made)
            << "a temporary file was left";
    }

    const QString file = dir.filePath("file.txt"), link = dir.filePath("link to file.txt");
    ASSERT_EQ(WriteWholeFile(file, QByteArray("old")), QString());
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_EQ(WriteWholeFile(link, QByteArray("through the link")), QString());
    // The link itself must survive: replacing it by a regular file would leave the old content in
    // file.txt.
    EXPECT_EQ(KindAt(link), mode_t(S_IFLNK));
    EXPECT_EQ(readTestFile(file), "through the link");

    const QString taken = dir.filePath("taken.txt");
    ASSERT_EQ(WriteWholeFile(taken, QByteArray("old")), QString());
    // The target is still a regular file when the write begins and the callback succeeds, so the
    // error can only come from a second check made after the content is written.
    const QString error = WriteWholeFile(taken, [&](QFileDevice& f) {
        QFile::remove(taken);
        ::mkfifo(QFile::encodeName(taken).constData(), 0600);
        return f.write("new") == 3;
    });
    EXPECT_EQ(error, "Файл " + taken + " не является обычным файлом.");
    // Only the kind is looked at, because opening a pipe for reading with no writer would block
    // the test.
    EXPECT_EQ(KindAt(taken), mode_t(S_IFIFO));
    EXPECT_EQ(QDir(dir.path()).entryList({"*taken.txt.*"}, QDir::Files | QDir::Hidden), QStringList());
}
