#include "IniFile.h"
#include "TestDb.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

QString writeFile(const QString& name, const QByteArray& text)
{
    const QString path = testTempDir() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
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
    IniFile ini(writeFile("garbage.ini", "[access]\nport=30x50\nhost=db1\n[sound_on]\nsound_on=maybe\n"
                                         "[own]\nown=2\n[alert_on]\nALERT_ON = 0\n"));
    EXPECT_EQ(ini.readInteger("access", "port", 3050), 3050);
    EXPECT_EQ(ini.readString("ACCESS", "Host", "localhost"), "db1");
    EXPECT_TRUE(ini.readBool("sound_on", "sound_on", true));
    EXPECT_EQ(ini.readInteger("own", "own", 1), 2);
    EXPECT_FALSE(ini.readBool("alert_on", "alert_on", true));
}

TEST(IniFile, WritingOneKeyLeavesEverythingElseAlone)
{
    const QByteArray before = "; written by the setup\n[access]\nhost=db1\nport=3050\n\n[forms]\nopened=A;B;\n";
    IniFile ini(writeFile("one-key.ini", before));
    ASSERT_TRUE(ini.writeString("forms", "opened", "TfmUsers;TfmCtrl;"));
    EXPECT_EQ(readFile(ini.fileName()),
              "; written by the setup\n[access]\nhost=db1\nport=3050\n\n[forms]\nopened=TfmUsers;TfmCtrl;\n");
    ASSERT_TRUE(ini.writeInteger("access", "port", 3051));
    ASSERT_TRUE(ini.writeString("access", "base", "/data/orvex.fdb"));
    ASSERT_TRUE(ini.writeBool("need_alarm", "need_alarm", true));
    EXPECT_EQ(readFile(ini.fileName()), "; written by the setup\n[access]\nhost=db1\nport=3051\n"
                                        "base=/data/orvex.fdb\n\n[forms]\nopened=TfmUsers;TfmCtrl;\n"
                                        "\n[need_alarm]\nneed_alarm=1\n");
    EXPECT_EQ(ini.readString("forms", "opened"), "TfmUsers;TfmCtrl;");
    EXPECT_TRUE(ini.readBool("need_alarm", "need_alarm", false));
}

TEST(IniFile, TheFileIsReadableByItsOwnerAloneAfterEveryWrite)
{
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    struct {
        const char* name;
        bool exists;
        QFile::Permissions before;
    } cases[] = {
        {"a new file", false, {}},
        {"a file the setup left readable by all", true,
         QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther},
        {"a file already private", true, ownerOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = testTempDir() + "/private.ini";
        QFile::remove(path);
        if (c.exists) {
            writeFile("private.ini", "; kept\n[access]\nhost=db1\n");
            ASSERT_TRUE(QFile::setPermissions(path, c.before));
        }
        IniFile ini(path);
        ASSERT_TRUE(ini.writeString("access", "pswd", "scrambled"));
        EXPECT_EQ(QFile::permissions(path), ownerOnly);
        // Rewritten, it stays so.
        ASSERT_TRUE(ini.writeString("access", "uspswd", "scrambled too"));
        ASSERT_TRUE(ini.deleteKey("access", "pswd"));
        EXPECT_EQ(QFile::permissions(path), ownerOnly);
        EXPECT_EQ(ini.readString("access", "uspswd"), "scrambled too");
        if (c.exists)
            EXPECT_TRUE(readFile(path).startsWith("; kept\n[access]\nhost=db1\n"));
    }
}

TEST(IniFile, APathThatIsNoSettingsFileIsRefusedNeitherReadNorWritten)
{
    // A file just over the limit whose first line is a good key.
    const QString large = writeFile("large.ini", "[colorview]\nfilename=/tmp/theme.ini\n");
    {
        QFile f(large);
        ASSERT_TRUE(f.resize(IniFile::MaxSize + 1));
    }
    const QString pipe = testTempDir() + "/pipe.ini";
    QFile::remove(pipe);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = testTempDir();

    for (const QString& path : {large, pipe, folder, QString("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        IniFile ini(path);
        EXPECT_TRUE(ini.problem().contains(path)) << ini.problem().toStdString();
        EXPECT_EQ(ini.readString("colorview", "filename", "default"), "default");
        EXPECT_FALSE(ini.sectionExists("colorview"));
        EXPECT_FALSE(ini.writeString("colorview", "filename", "x"));
    }
    EXPECT_EQ(QFileInfo(large).size(), IniFile::MaxSize + 1) << "a refused file is left as it was";
    EXPECT_TRUE(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());

    // At the limit it still is a settings file.
    const QString full = writeFile("full.ini", "[colorview]\nfilename=/tmp/theme.ini\n");
    {
        QFile f(full);
        ASSERT_TRUE(f.resize(IniFile::MaxSize));
    }
    IniFile ok(full);
    EXPECT_TRUE(ok.problem().isEmpty());
    EXPECT_EQ(ok.readString("colorview", "filename"), "/tmp/theme.ini");
    EXPECT_TRUE(IniFile(testTempDir() + "/none.ini").problem().isEmpty()) << "a missing file is no problem";
}
