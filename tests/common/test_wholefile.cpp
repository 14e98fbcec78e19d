#include "FileSizeLimit.h"
#include "TestDb.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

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
    QFile::remove(fresh);
    EXPECT_EQ(WriteWholeFile(fresh, QByteArray("new")), QString());
    EXPECT_EQ(readFile(fresh), "new");

    const QString old = oldFile("replaced.txt");
    EXPECT_EQ(WriteWholeFile(old, QByteArray("second")), QString());
    EXPECT_EQ(readFile(old), "second");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(old).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(QDir(testTempDir()).entryList({"replaced.txt.*"}, QDir::Files | QDir::Hidden), QStringList())
        << "no temporary file is left beside it";
}

TEST(WholeFile, AFailedOrRefusedWriteLeavesTheOldFileAndSaysWhy)
{
    const QByteArray big(64 * 1024, 'x');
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
            FileSizeLimit limit(c.limit);
            error = WriteWholeFile(path, c.write);
        } else {
            error = WriteWholeFile(path, c.write, "отменено");
        }
        EXPECT_FALSE(error.isEmpty());
        if (c.reasonIsRefusal) {
            EXPECT_EQ(error, "отменено");
        }
        EXPECT_EQ(readFile(path), "old content");
        EXPECT_EQ(QDir(testTempDir()).entryList({"kept.txt.*"}, QDir::Files | QDir::Hidden), QStringList());
    }
    const QString nowhere = testTempDir() + "/no such folder/file.txt";
    EXPECT_FALSE(WriteWholeFile(nowhere, QByteArray("x")).isEmpty());
    EXPECT_FALSE(QFile::exists(nowhere));
}
