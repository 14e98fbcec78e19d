/*
 * Puts ReadChosenFile to real files on disk: each test builds a path, reads it under a byte limit
 * and checks the refusal, the bytes and the message. The cases go from regular files around the
 * limit, through things that are no regular files and a kernel file whose stated size is 0, to a
 * read that its progress callback may end. Wherever a refused read's bytes are checked, they must
 * be empty.
 */
#include "chosenfile.h"

#include "NotFiles.h"
#include "TestDb.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

TEST(ChosenFile, ARegularFileIsReadUpToItsLimit)
{
    // The limit is inclusive: 10 bytes pass a limit of 10, 11 are refused. An empty file is a
    // success as well, with no bytes and no refusal.
    const struct {
        qint64 size;
        qint64 limit;
        TChosenFile::Refusal refusal;
    } cases[] = {
        {0, 10, TChosenFile::None},
        {10, 10, TChosenFile::None},
        {11, 10, TChosenFile::TooLarge},
        {3 << 20, 3 << 20, TChosenFile::None}, // more than one read's worth
    };
    for (const auto& c : cases) {
        const QByteArray bytes(c.size, 'x');
        const QString path = writeTempFile("sized.bin", bytes);
        const TChosenFile f = ReadChosenFile(path, c.limit);
        EXPECT_EQ(f.refusal, c.refusal) << c.size << " of " << c.limit << ": " << f.error.toStdString();
        if (c.refusal == TChosenFile::None)
            EXPECT_EQ(f.bytes, bytes) << c.size;
        else
            EXPECT_TRUE(f.bytes.isEmpty());
    }
    const TChosenFile large = ReadChosenFile(writeTempFile("large.orx", QByteArray(11, 'x')), 10);
    EXPECT_EQ(large.error.toStdString(),
              ("Файл " + testTempDir() + "/large.orx слишком велик (11 байт, допускается не более 10).").toStdString());
    const TChosenFile missing = ReadChosenFile(testTempDir() + "/missing.orx", 10);
    EXPECT_EQ(missing.refusal, TChosenFile::Unreadable);
    EXPECT_TRUE(missing.error.startsWith("Не удается открыть файл " + testTempDir() + "/missing.orx: "))
        << missing.error.toStdString();
}

TEST(ChosenFile, WhatIsNoRegularFileIsRefusedAtOnceWithoutBeingRead)
{
    const auto things = MakeNotFiles(testTempDir(), ".orx");
    ASSERT_EQ(things.size(), 4u);
    PipeRelease release(things);
    for (const NotAFile& t : things) {
        QElapsedTimer clock;
        clock.start();
        const TChosenFile f = ReadChosenFile(t.path, 1000);
        // Opening a pipe for reading can wait until a writer comes, so the time taken is checked
        // beside the refusal.
        EXPECT_LT(clock.elapsed(), 1000) << t.what << " held the reader";
        EXPECT_EQ(f.refusal, TChosenFile::NotRegular) << t.what;
        EXPECT_EQ(f.error, "Файл " + t.path + " не является обычным файлом.") << t.what;
        EXPECT_TRUE(f.bytes.isEmpty()) << t.what;
    }
}

TEST(ChosenFile, AFileLargerThanItsSizeSaysIsReadNoFurtherThanTheLimit)
{
    // The kernel's files say 0 bytes and hold more: the size looked at is no
    // bound on what a read returns.
    const QString proc = "/proc/self/maps";
    ASSERT_GT(QFile(proc).open(QIODevice::ReadOnly) ? 1 : 0, 0);
    const TChosenFile f = ReadChosenFile(proc, 64);
    EXPECT_EQ(f.refusal, TChosenFile::TooLarge) << f.error.toStdString();
    EXPECT_TRUE(f.bytes.isEmpty());
    // The same file passes once the limit, here 1048576 bytes, leaves room for all of it.
    EXPECT_TRUE(ReadChosenFile(proc, 1 << 20).ok());
}

// A large file is read a part at a time, each part told, and the one told
// may stop the read: nothing of it is handed back then.
TEST(ChosenFile, AReadIsToldInPartsAndStopsWhenAsked)
{
    // Two whole parts and 100 bytes over: the last part is a short one, and the callback is due
    // three times, the last time with done equal to size.
    const qint64 size = 2 * kChosenFilePart + 100;
    const QByteArray bytes(size, 'x');
    const QString path = writeTempFile("parts.bin", bytes);
    QList<qint64> told;
    const TChosenFile whole = ReadChosenFile(path, size, [&](qint64 done, qint64 total) {
        EXPECT_EQ(total, size);
        told << done;
        return true;
    });
    EXPECT_EQ(whole.bytes, bytes);
    EXPECT_EQ(told, (QList<qint64>{kChosenFilePart, 2 * kChosenFilePart, size}));

    told.clear();
    // False at the first call ends the read, so told holds one entry although two parts remain.
    const TChosenFile stopped = ReadChosenFile(path, size, [&](qint64 done, qint64) {
        told << done;
        return false;
    });
    EXPECT_EQ(stopped.refusal, TChosenFile::Stopped);
    EXPECT_TRUE(stopped.bytes.isEmpty());
    EXPECT_EQ(told, QList<qint64>{kChosenFilePart});
}
