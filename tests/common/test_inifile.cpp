/*
 * Tests IniFile against real files: typed reads with defaults, writes that change one key and
 * leave the rest of the text as it was, and the mode, group and symbolic link that must survive a
 * rewrite. Results are looked up on disk with readTestFile or stat as well as through IniFile, so
 * that a value held only in memory does not pass for a written one. The last test covers paths
 * that are refused, where reads give the default and writes return false.
 */
#include "IniFile.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The mask 07777 drops the file type and keeps the permission, set-id and sticky bits, so 0100640
// comes out as 0640. A failed stat gives -1, which no real mode can equal.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

TEST(IniFile, MissingFileAndKeysYieldTheDefaults)
{
    IniFile ini(testTempDir() + "/none.ini");
    EXPECT_EQ(ini.readString("access", "host", "localhost"), "localhost");
    EXPECT_EQ(ini.readInteger("access", "port", 3050), 3050);
    EXPECT_TRUE(ini.readBool("sound_on", "sound_on", true));
    EXPECT_FALSE(QFile::exists(ini.fileName())) << "reading never creates the file";
}

TEST(IniFile, GarbageValuesYieldTheDefaultsForThoseKeysOnly)
{
    // The value 30x50 begins with digits yet is no integer, and maybe is no boolean, so both give
    // way to the defaults, while host in the same section as port is still read. The spaces around
    // the equals sign of ALERT_ON belong to neither key nor value.
    IniFile ini(writeTempFile("garbage.ini", "[access]\nport=30x50\nhost=db1\n[sound_on]\nsound_on=maybe\n"
                                         "[own]\nown=2\n[alert_on]\nALERT_ON = 0\n"));
    EXPECT_EQ(ini.readInteger("access", "port", 3050), 3050);
    // Sections and keys match whatever their case: ACCESS and Host find host under [access].
    EXPECT_EQ(ini.readString("ACCESS", "Host", "localhost"), "db1");
    EXPECT_TRUE(ini.readBool("sound_on", "sound_on", true));
    EXPECT_EQ(ini.readInteger("own", "own", 1), 2);
    // The default is true, so false can only have come from the 0 in the file.
    EXPECT_FALSE(ini.readBool("alert_on", "alert_on", true));
}

TEST(IniFile, WritingOneKeyLeavesEverythingElseAlone)
{
    const QByteArray before = "; written by the setup\n[access]\nhost=db1\nport=3050\n\n[forms]\nopened=A;B;\n";
    IniFile ini(writeTempFile("one-key.ini", before));
    ASSERT_TRUE(ini.writeString("forms", "opened", "TfmUsers;TfmCtrl;"));
    EXPECT_EQ(readTestFile(ini.fileName()),
              "; written by the setup\n[access]\nhost=db1\nport=3050\n\n[forms]\nopened=TfmUsers;TfmCtrl;\n");
    ASSERT_TRUE(ini.writeInteger("access", "port", 3051));
    ASSERT_TRUE(ini.writeString("access", "base", "/data/orvex.fdb"));
    ASSERT_TRUE(ini.writeBool("need_alarm", "need_alarm", true));
    // A changed key stays on its own line, a new key goes after the last one of its section and
    // before the blank line there, and a new section is added at the end behind a blank line. A
    // true boolean is stored as 1.
    EXPECT_EQ(readTestFile(ini.fileName()), "; written by the setup\n[access]\nhost=db1\nport=3051\n"
                                            "base=/data/orvex.fdb\n\n[forms]\nopened=TfmUsers;TfmCtrl;\n"
                                            "\n[need_alarm]\nneed_alarm=1\n");
    EXPECT_EQ(ini.readString("forms", "opened"), "TfmUsers;TfmCtrl;");
    EXPECT_TRUE(ini.readBool("need_alarm", "need_alarm", false));
}

// settings.ini holds passwords: nobody beyond the file's owner and its group
// reads it. The installation's operators share it through their group, so
// every rewrite (a new file renamed over the old one) keeps the group and the
// group's bits.
TEST(IniFile, ARewriteKeepsTheOwnerAndTheGroupsAccessAndGivesOthersNone)
{
    const QString plain = testTempDir() + "/modes";
    const QString shared = testTempDir() + "/modes-shared";
    QDir().mkpath(plain);
    QDir().mkpath(shared);
    // The leading 2 is the set-group-ID bit: on Linux a file made in such a folder takes the
    // folder's group instead of the process's.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02770), 0);
    // A rewrite keeps the bits of owner and group and clears those of others, so 0644 becomes 0640
    // and 0660 stays. A new file starts at 0600, or at 0660 in the folder with the set-group-ID
    // bit.
    struct {
        const char* name;
        QString folder;
        int before; // -1: no file yet
        int after;
    } cases[] = {
        {"a new file", plain, -1, 0600},
        {"a file the setup left readable by all", plain, 0644, 0640},
        {"a file already private", plain, 0600, 0600},
        {"a file the installation's group shares", plain, 0660, 0660},
        {"a new file in a folder that hands its group down", shared, -1, 0660},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.folder + "/settings.ini";
        // The cases of one folder share a file name, so what the previous case left must go first:
        // those with -1 need the file to be absent.
        QFile::remove(path);
        if (c.before >= 0) {
            writeTempFile("modes" + QString(c.folder == shared ? "-shared" : "") + "/settings.ini",
                      "; kept\n[access]\nhost=db1\n");
            // The mode is set by chmod because the umask cuts down the mode a file is created with
            // but does not touch this call.
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.before)), 0);
        }
        IniFile ini(path);
        ASSERT_TRUE(ini.writeString("access", "pswd", "scrambled"));
        EXPECT_EQ(modeOf(path), c.after);
        // Rewritten, it stays so.
        ASSERT_TRUE(ini.writeString("access", "uspswd", "scrambled too"));
        // Taking a key out rewrites the file too, so the mode is checked after it as well.
        ASSERT_TRUE(ini.deleteKey("access", "pswd"));
        EXPECT_EQ(modeOf(path), c.after);
        EXPECT_EQ(ini.readString("access", "uspswd"), "scrambled too");
        if (c.before >= 0) {
            EXPECT_TRUE(readTestFile(path).startsWith("; kept\n[access]\nhost=db1\n"));
        }
    }
}

TEST(IniFile, ARewriteKeepsTheFilesGroupAndWritesThroughALinkToTheFile)
{
    // A group of this process other than its own (root may give any).
    gid_t other = 0;
    if (::geteuid() == 0) {
        other = 65534;
    } else {
        gid_t groups[64];
        // With more than 64 groups getgroups returns -1; the loop then does not run, other stays 0
        // and the test is skipped.
        const int n = ::getgroups(64, groups);
        for (int i = 0; i < n; ++i)
            if (groups[i] != ::getegid())
                other = groups[i];
        if (!other)
            GTEST_SKIP() << "this account belongs to one group only";
    }
    const QString dir = testTempDir() + "/linked";
    QDir().mkpath(dir + "/data");
    const QString file = dir + "/data/settings.ini";
    writeTempFile("linked/data/settings.ini", "[access]\nhost=db1\n");
    // An owner of uid_t(-1) means no change, so only the group is set. An ordinary account may
    // give its file only to a group it belongs to, hence the search above.
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), uid_t(-1), other), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0660), 0);
    // The link lies outside the data folder. A rename onto the link's own path would replace the
    // link and leave db1 in the target.
    ASSERT_TRUE(QFile::link(file, dir + "/settings.ini"));

    IniFile ini(dir + "/settings.ini");
    ASSERT_TRUE(ini.writeString("access", "host", "db2"));
    EXPECT_TRUE(QFileInfo(dir + "/settings.ini").isSymLink()) << "the link is left, the file it names replaced";
    EXPECT_EQ(IniFile(file).readString("access", "host"), "db2");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_gid, other);
    EXPECT_EQ(int(st.st_mode & 07777), 0660);
}

TEST(IniFile, APathThatIsNoSettingsFileIsRefusedNeitherReadNorWritten)
{
    // A file just over the limit whose first line is a good key.
    const QString large = writeTempFile("large.ini", "[colorview]\nfilename=/tmp/theme.ini\n");
    {
        QFile f(large);
        // Growing the file pads it with zero bytes and leaves the good key at its start, so size
        // is the sole ground for refusal.
        ASSERT_TRUE(f.resize(IniFile::MaxSize + 1));
    }
    const QString pipe = testTempDir() + "/pipe.ini";
    // mkfifo fails on a path that exists, so a pipe from an earlier run is removed first.
    QFile::remove(pipe);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = testTempDir();

    // Reading /dev/zero to its end would never finish, and opening a pipe without a writer could
    // wait for ever, so a refusal that came too late would hang the test here.
    for (const QString& path : {large, pipe, folder, QString("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        IniFile ini(path);
        EXPECT_TRUE(ini.problem().contains(path)) << ini.problem().toStdString();
        EXPECT_EQ(ini.readString("colorview", "filename", "default"), "default");
        EXPECT_FALSE(ini.sectionExists("colorview"));
        EXPECT_FALSE(ini.writeString("colorview", "filename", "x"));
    }
    EXPECT_EQ(QFileInfo(large).size(), IniFile::MaxSize + 1) << "a refused file is left as it was";
    // A rewrite by rename would have put a regular file in the pipe's place, so its kind is
    // checked, not just its presence.
    EXPECT_TRUE(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());

    // At the limit it still is a settings file.
    const QString full = writeTempFile("full.ini", "[colorview]\nfilename=/tmp/theme.ini\n");
    {
        QFile f(full);
        // Exactly MaxSize is still accepted, and the zero bytes behind the text must not spoil the
        // key before them.
        ASSERT_TRUE(f.resize(IniFile::MaxSize));
    }
    IniFile ok(full);
    EXPECT_TRUE(ok.problem().isEmpty());
    EXPECT_EQ(ok.readString("colorview", "filename"), "/tmp/theme.ini");
    EXPECT_TRUE(IniFile(testTempDir() + "/none.ini").problem().isEmpty()) << "a missing file is no problem";
}
