/*
 * Tests TMachineStore, which keeps integers and strings under the names MachineValues supplies, in
 * an ini file. Values written through one store are read back through another opened on the same
 * path, which shows that they reached the disk. Other tests cover removal, malformed numbers, the
 * group and mode kept over a rewrite, and paths that can hold no store. The default location is
 * state of the whole process, so the test that changes it clears the setter and restores the
 * environment variable at its end.
 */
#include "NotFiles.h"
#include "machinestore.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Makes the folder but not the file, so a test can start from a store that does not exist yet.
// Each name gets a folder of its own, missing giving machine_missing/machine.ini, which keeps the
// tests out of one another's values.
QString storePath(const QString& name)
{
    const QString dir = testTempDir() + "/machine_" + name;
    QDir().mkpath(dir);
    return dir + "/machine.ini";
}

// A failed ASSERT_TRUE leaves only this helper, and the calling test runs on, marked as failed.
// The text is flushed when f is destroyed on return, so the file is complete for the store opened
// next.
void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

TEST(MachineStore, MissingStoreReadsTheDefaultsAndIsNotCreatedByReading)
{
    const TMachineStore store(storePath("missing"));
    // With no second argument the default for an integer is 0.
    EXPECT_EQ(store.readInteger(MachineValues::CtrlLog(5)), 0);
    EXPECT_EQ(store.readInteger(MachineValues::VersBD, 1), 1);
    EXPECT_EQ(store.readString(MachineValues::Path, "none"), "none");
    EXPECT_FALSE(store.valueExists(MachineValues::Path));
    EXPECT_FALSE(QFile::exists(store.fileName()));
}

TEST(MachineStore, WrittenValuesReadBackWithTheirTypesAndLeaveTheOthers)
{
    const QString path = storePath("roundtrip");
    TMachineStore store(path);
    ASSERT_TRUE(store.writeInteger(MachineValues::CtrlLog(7), 123456));
    ASSERT_TRUE(store.writeInteger(MachineValues::VersOrvexManager, -1111));
    // The space, the letter outside ASCII, the comma, the semicolon and the equals sign could each
    // be taken for syntax or be garbled in an ini file; the path must come back unchanged.
    ASSERT_TRUE(store.writeString(MachineValues::Path, "/opt/orvex dir/Ф, ; = x"));
    // A second write to the same name replaces the first, so 123460 is read below and not 123456.
    ASSERT_TRUE(store.writeInteger(MachineValues::CtrlLog(7), 123460));

    const TMachineStore again(path); // a second program reading the same file
    EXPECT_EQ(again.readInteger(MachineValues::CtrlLog(7)), 123460);
    EXPECT_EQ(again.readInteger(MachineValues::CtrlLog(8), -1), -1) << "each controller has its own position";
    EXPECT_EQ(again.readInteger(MachineValues::VersOrvexManager), -1111);
    EXPECT_EQ(again.readString(MachineValues::Path), "/opt/orvex dir/Ф, ; = x");
    // The name is what stands in the file, so its spelling is pinned: with another one, positions
    // already saved would no longer be found.
    EXPECT_EQ(MachineValues::CtrlLog(7), "ctrllog7");
    // Every operator of the group writes the same store; nobody else reads it.
    EXPECT_TRUE(QFile::permissions(path) & QFileDevice::WriteGroup);
    EXPECT_FALSE(QFile::permissions(path) & QFileDevice::ReadOther);
}

TEST(MachineStore, AStoreReplacedByAnotherWriterKeepsItsGroupAndItsGroupsAccess)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give the store to another group here";
    const QString path = storePath("shared");
    TMachineStore store(path);
    ASSERT_TRUE(store.writeInteger(MachineValues::CtrlLog(1), 1));
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid_t(-1), gid_t(65534)), 0);
    // The mode starts with read access for others, 0664, and is expected as 0660 below: the
    // rewrite drops that bit and keeps the group's write access.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0664), 0);
    ASSERT_TRUE(store.writeInteger(MachineValues::CtrlLog(1), 2));
    // Taking a value out replaces the store as writing one does.
    ASSERT_TRUE(store.writeString(MachineValues::Path, "/opt/orvex"));
    ASSERT_TRUE(store.removeValue(MachineValues::Path));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_gid, gid_t(65534));
    EXPECT_EQ(int(st.st_mode & 07777), 0660);
    EXPECT_EQ(TMachineStore(path).readInteger(MachineValues::CtrlLog(1)), 2);
    EXPECT_FALSE(TMachineStore(path).valueExists(MachineValues::Path));
}

TEST(MachineStore, ARemovedValueIsGoneAndTheOthersStay)
{
    const QString path = storePath("remove");
    TMachineStore store(path);
    ASSERT_TRUE(store.writeString(MachineValues::Path, "/opt/orvex"));
    ASSERT_TRUE(store.writeInteger(MachineValues::CtrlLog(2), 17));
    ASSERT_TRUE(store.removeValue(MachineValues::Path));
    EXPECT_TRUE(store.removeValue(MachineValues::Date)) << "a value that is not there is no failure";
    const TMachineStore again(path);
    EXPECT_FALSE(again.valueExists(MachineValues::Path));
    EXPECT_EQ(again.readInteger(MachineValues::CtrlLog(2)), 17);
}

TEST(MachineStore, AValueThatIsNotANumberReadsAsTheDefault)
{
    const QString path = storePath("garbage");
    // 12x is refused whole instead of being read as 12, the blanks around 40 are ignored, and a
    // name with nothing after the equals sign gives the default, here 1.
    writeText(path, "[Orvex]\nctrllog3=12x\nctrllog4= 40 \nversBD=\n");
    const TMachineStore store(path);
    EXPECT_EQ(store.readInteger(MachineValues::CtrlLog(3), 0), 0);
    EXPECT_EQ(store.readInteger(MachineValues::CtrlLog(4), 0), 40);
    EXPECT_EQ(store.readInteger(MachineValues::VersBD, 1), 1);
}

TEST(MachineStore, FailuresAreReportedNotThrownAndReadAsDefaults)
{
    // A store whose folder cannot exist (a plain file stands in its way) and
    // one whose path is a folder, a pipe, a device or a link to a device:
    // none can be read nor written, whoever runs the test, and what is there
    // stays.
    const QString blocker = storePath("blocked") + ".file";
    writeText(blocker, "x");
    // This path runs through a plain file, so neither the store nor its folder can be made, even
    // by root, whom permissions would not stop.
    QStringList paths{blocker + "/machine.ini"};
    const auto things = MakeNotFileTargets(QFileInfo(storePath("not files")).path(), ".ini");
    ASSERT_EQ(things.size(), 4u);
    PipeRelease release(things);
    for (const NotAFile& t : things)
        paths << t.path;
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        // Taken before the store touches the path and compared after the writes: a rename over a
        // pipe or link would change the kind.
        const mode_t kind = KindAt(path);
        TMachineStore store(path);
        EXPECT_FALSE(store.writeInteger(MachineValues::CtrlLog(1), 10));
        EXPECT_FALSE(store.writeString(MachineValues::Date, "12.12.2026"));
        // The same object is asked after its failed write, so a 10 kept in memory would show up
        // here in place of the default.
        EXPECT_EQ(store.readInteger(MachineValues::CtrlLog(1), 0), 0);
        EXPECT_EQ(store.readString(MachineValues::Date, "-"), "-");
        EXPECT_EQ(KindAt(path), kind);
    }
}

TEST(MachineStore, LocationComesFromTheSetterThenTheEnvironmentThenTheDefault)
{
    // A null array means the variable was not set, which differs from set but empty; the end of
    // the test relies on this to put back the right state.
    const QByteArray saved = qgetenv("ORVEX_MACHINE_STORE");
    // Both sources are cleared so that the built-in path shows first. The variable is then set,
    // and the setter after it, each overruling what was in force before.
    TMachineStore::SetLocation({});
    qunsetenv("ORVEX_MACHINE_STORE");
    EXPECT_EQ(TMachineStore::Location(), "/var/lib/orvex/machine.ini");
    qputenv("ORVEX_MACHINE_STORE", "/tmp/env/machine.ini");
    EXPECT_EQ(TMachineStore::Location(), "/tmp/env/machine.ini");
    TMachineStore::SetLocation("/tmp/set/machine.ini");
    EXPECT_EQ(TMachineStore::Location(), "/tmp/set/machine.ini");
    EXPECT_EQ(TMachineStore().fileName(), "/tmp/set/machine.ini");
    // Withdrawing the set location brings the environment's path back, which shows that the setter
    // hid the variable without changing it.
    TMachineStore::SetLocation({});
    EXPECT_EQ(TMachineStore::Location(), "/tmp/env/machine.ini");
    if (saved.isNull())
        qunsetenv("ORVEX_MACHINE_STORE");
    else
        qputenv("ORVEX_MACHINE_STORE", saved);
}
