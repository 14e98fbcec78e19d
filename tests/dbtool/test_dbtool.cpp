// orvex-db as the run script, the tests and the benchmarks call it: a new
// database from db/, never one made over a file that is in use, and a
// mistyped command line refused before any file is touched.
#include "StandIn.h"
#include "TestDb.h"
#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/stat.h>

using namespace dbkit;

namespace {

struct ToolRun {
    int code = -1;
    QString out;
    QString err;
};

// Making a database from db/ takes minutes in a sanitizer build on a busy
// machine; the limit only keeps a hung tool from holding the run.
constexpr int ToolLimitMs = 600000;

ToolRun dbtool(const QStringList& args)
{
    QProcess p;
    p.start(DBTOOL_PROGRAM, args);
    ToolRun r;
    if (!p.waitForFinished(ToolLimitMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.err = "orvex-db did not finish";
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString dbDir()
{
    return sourceDir() + "/db";
}

QString scratch(const QString& name)
{
    const QString dir = testTempDir() + "/" + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(dir);
    return dir + "/" + name;
}

// Reads the shipped command names: the file is a database made from db/.
int commandCount(const QString& path)
{
    Database db;
    db.setDatabaseName(path);
    db.connect();
    Transaction tr(db, Transaction::ReadCommittedRead);
    return selectValue(db, tr, "select count(*) from commands").toInt();
}

} // namespace

TEST(DbTool, ADatabaseInUseIsNotReplaced)
{
    TestDb file;
    const int shipped = commandCount(file.path());
    ASSERT_GT(shipped, 0);

    // The stand-in is the usual other program on the database.
    QProcess devpoll;
    devpoll.start(DEVPOLL_PROGRAM, {"--db", file.path(), "--host", "dbtool-test"});
    QString log;
    ASSERT_TRUE(waitForStandIn(
        [&] {
            log += QString::fromUtf8(devpoll.readAllStandardError());
            return log.contains("online:");
        }))
        << log.toStdString();

    ToolRun r = dbtool({"create", file.path(), "--force", "--db-dir", dbDir()});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(file.path() + " is open in another program")) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("created"));
    EXPECT_EQ(devpoll.state(), QProcess::Running);

    devpoll.terminate();
    ASSERT_TRUE(devpoll.waitForFinished(10000));
    EXPECT_EQ(devpoll.exitCode(), 0) << "it stopped on its database, not on a missing one";

    // This test program is another process to orvex-db as well.
    {
        auto db = file.connect();
        r = dbtool({"create", file.path(), "--force", "--db-dir", dbDir()});
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("is open in another program")) << r.err.toStdString();
        Transaction tr(*db, Transaction::ReadCommittedRead);
        EXPECT_EQ(selectValue(*db, tr, "select count(*) from commands").toInt(), shipped)
            << "the attached database is still there";
    }

    // Nobody on it any more: replaced by a new one.
    r = dbtool({"create", file.path(), "--force", "--db-dir", dbDir()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("created " + file.path()));
    EXPECT_EQ(commandCount(file.path()), shipped);
}

TEST(DbTool, MistakesAreRefusedBeforeAnyFileIsTouched)
{
    TestDb existing; // what a --force would replace
    const qint64 existingSize = QFileInfo(existing.path()).size();
    const QString fresh = scratch("new.fdb");
    const QString missing = scratch("missing");
    const QString empty = scratch("empty");
    QDir().mkpath(empty);

    const struct {
        QStringList args;
        QString named; // what the message must say
    } cases[] = {
        {{}, "no command"},
        {{"make", fresh}, "unknown command \"make\""},
        {{"create"}, "create needs the name of the database file"},
        {{"create", "--demo"}, "create needs the name of the database file"},
        {{"create", "--force", "--demo"}, "create needs the name of the database file"},
        {{"create", fresh, "--db-dir", missing}, "--db-dir " + missing + " does not exist"},
        {{"create", fresh, "--db-dir", empty}, empty + "/schema does not exist"},
        {{"create", existing.path(), "--force", "--db-dir", empty}, empty + "/schema does not exist"},
        {{"create", fresh, "--db-dir"}, "--db-dir needs a value"},
        {{"create", fresh, "--db-dir", dbDir(), "elsewhere.fdb"}, "\"elsewhere.fdb\" is one too many"},
        {{"create", fresh, "--frob"}, "unknown option \"--frob\""},
        {{"apply", existing.path()}, "apply needs at least one folder"},
        {{"apply", existing.path(), missing}, "the folder " + missing + " does not exist"},
        {{"apply", existing.path(), empty}, "the folder " + empty + " holds no *.sql scripts"},
        {{"apply", existing.path(), dbDir() + "/data", missing}, "the folder " + missing + " does not exist"},
        {{"apply", existing.path(), dbDir() + "/data", "--force"}, "--force is an option of create only"},
    };
    for (const auto& c : cases) {
        const std::string what = c.args.join(' ').toStdString();
        const ToolRun r = dbtool(c.args);
        EXPECT_EQ(r.code, 2) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.named)) << what << ": " << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("created")) << what;
        EXPECT_FALSE(QFileInfo::exists(fresh)) << what;
        EXPECT_FALSE(QFileInfo::exists("--demo")) << what;
        EXPECT_EQ(QFileInfo(existing.path()).size(), existingSize) << what;
    }
    EXPECT_GT(commandCount(existing.path()), 0) << "the existing database is untouched";
}

// The test template as every ctest run makes it: skipped while current, and
// rebuilt aside, so that a test of another run copying it meanwhile never
// finds it missing or half made.
TEST(DbTool, TheTestTemplateIsRebuiltAsideAndOnlyWhenItsSourcesChanged)
{
    const QString tpl = scratch("template.fdb");
    const auto make = [&tpl] {
        QProcess p;
        p.start(CMAKE_PROGRAM, {"-DDBTOOL=" DBTOOL_PROGRAM, "-DTEMPLATE=" + tpl, "-DDB_DIR=" + dbDir(), "-P",
                                MAKE_TEMPLATE_SCRIPT});
        EXPECT_TRUE(p.waitForFinished(ToolLimitMs));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const auto fileId = [](const QString& path) {
        struct stat st{};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? std::pair{qint64(st.st_ino), qint64(st.st_size)}
                                                                     : std::pair{qint64(-1), qint64(-1)};
    };
    make();
    const auto first = fileId(tpl);
    ASSERT_GT(first.second, 0);

    EXPECT_TRUE(make().contains("is current"));
    EXPECT_EQ(fileId(tpl), first) << "a current template is left alone";

    // db/ changed (here: its stamp no longer matches): rebuilt while the
    // path is watched as a copying test would see it.
    ASSERT_TRUE(QFile::remove(tpl + ".stamp"));
    std::atomic<bool> done = false;
    QList<std::pair<qint64, qint64>> seen;
    std::thread watcher([&] {
        while (!done) {
            const auto now = fileId(tpl);
            if (seen.isEmpty() || seen.last() != now)
                seen << now;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    make();
    done = true;
    watcher.join();
    const auto rebuilt = fileId(tpl);
    EXPECT_NE(rebuilt.first, first.first) << "a new file took the template's place";
    for (const auto& s : seen)
        EXPECT_TRUE(s == first || s == rebuilt) << "inode " << s.first << " size " << s.second;
    EXPECT_TRUE(QDir(QFileInfo(tpl).path()).entryList({"*.tmp"}).isEmpty());

    const QString copy = scratch("copy.fdb");
    ASSERT_TRUE(QFile::copy(tpl, copy));
    EXPECT_GT(commandCount(copy), 0);
}
