/*
 * Checks the helpers for tokens, controllers and zones against a test database, and the small
 * helpers for week days, dates, padding and chosen files without one. The database tests prepare
 * rows, call a helper and read the tables back through value and count. Transactions are part of
 * what is tested: adding a token must leave the caller's open write transaction alone, whereas
 * unblocking one ends with that transaction committed.
 */
#include "DmFixture.h"
#include "tokencodes.h"
#include "chosenfile.h"
#include "datetexts.h"
#include "picturedata.h"
#include "sitedata.h"
#include "tokenrowsdata.h"

#include <QFile>

namespace {

struct TokenHelpers : DmFixture {
    // The base fixture has to come first, because exec needs the database it prepares; the
    // hardware and people rows are then added for each test.
    void SetUp() override
    {
        DmFixture::SetUp();
        exec(HardwareAndPeople());
    }
};

// Creates a file of exactly the given number of bytes and returns its path. The size is part of
// the name, so files of different sizes do not overwrite each other, and the file is closed on
// return, which puts its full content on disk before a caller reads it.
QString fileOfSize(qint64 size)
{
    const QString path = testTempDir() + QString("/size-%1.bin").arg(size);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QByteArray(size, 'x'));
    return path;
}

} // namespace

TEST_F(TokenHelpers, ANewCodeBecomesOneTokenWithAllItsForms)
{
    const int before = count("tokens");
    const int id = FindOrAddToken("0139300500000043");
    EXPECT_EQ(count("tokens"), before + 1);
    // The shared tail of the queries below, tying each of them to the row just added.
    const QString row = " from tokens where token_id=" + QString::number(id);
    EXPECT_EQ(value("select token_code_number" + row).toString(), "0139300500000043");
    EXPECT_EQ(value("select token_code_card" + row).toString(), "005.12345");
    EXPECT_EQ(value("select token_code_mix" + row).toString(), "0339300500000143");
    EXPECT_EQ(value("select token_code_v26" + row).toString(), "0239300500000100");
    EXPECT_EQ(value("select user_id" + row).toInt(), 0) << "a free token";

    EXPECT_EQ(FindOrAddToken("0139300500000043"), id) << "found by its code, nothing written";
    EXPECT_EQ(count("tokens"), before + 1);
    EXPECT_EQ(TokenCodeById(id), "0139300500000043");
    // An id without a token gives an empty string, not an exception.
    EXPECT_EQ(TokenCodeById(4242), "");
}

TEST_F(TokenHelpers, AddingATokenNeitherCommitsNorLosesTheCallersWork)
{
    // Plays a caller who is in the middle of his own work: the update stays uncommitted while the
    // token is added.
    dm->trWrite.start();
    dbkit::execSql(dm->IBDB, dm->trWrite, "update users set notes='не сохранено' where user_id=101");
    const int id = FindOrAddToken("021CB801000000A2");
    EXPECT_EQ(count("tokens where token_id=" + QString::number(id)), 1) << "the token is there for everyone";
    // The query does not see the pending note, so it reads outside the caller's transaction;
    // finding the token the same way means the token is already committed. That is also why it
    // survives the rollback below.
    EXPECT_EQ(value("select notes from users where user_id=101").toString(), "") << "the caller's update is still his";
    dm->trWrite.rollback();
    EXPECT_EQ(count("tokens where token_id=" + QString::number(id)), 1);
}

TEST_F(TokenHelpers, AFailedInsertIsReportedNotAnId)
{
    // The generator hands out an id that token 1 already has.
    exec("set generator token_id_gen to 0");
    EXPECT_THROW(FindOrAddToken("0139300500000043"), dbkit::DbError);
    EXPECT_EQ(count("tokens where token_code_number='0139300500000043'"), 0);
}

TEST_F(TokenHelpers, CodesAreValuesNotSql)
{
    const int before = count("tokens");
    // The text is refused as a malformed code, with TokenCodeError and not a database error, and
    // the table keeps its row count.
    EXPECT_THROW(FindOrAddToken("' or '1'='1"), TokenCodeError);
    EXPECT_EQ(count("tokens"), before);
}

TEST_F(TokenHelpers, UnblockingQueuesOnlyRightsThatGrant)
{
    // Three rights for token 50 cover the cases: reader 70 grants access, reader 71 has just the
    // security flag, and reader 80 has both at zero and so grants nothing.
    exec({"insert into tokens (token_id, token_code_number, blocked, cause_block, block_beg_date, flag) values (50, "
          "'0139300500000043', 'Y', 'утерян', '2020-01-01 00:00:00', 'N')",
          "insert into access_rights (reader_id, token_id, access_flag, ohr_flag, flag) values (70, 50, 1, 0, 'N')",
          "insert into access_rights (reader_id, token_id, access_flag, ohr_flag, flag) values (71, 50, 0, 3, 'N')",
          "insert into access_rights (reader_id, token_id, access_flag, ohr_flag, flag) values (80, 50, 0, 0, 'N')",
          "insert into token_last (token_id, zone_id, reader_id) values (50, 0, 70)",
          // New granting rights come marked; these were delivered long ago.
          "update access_rights set flag='N' where token_id=50"});
    // Guards the setup: with no right marked beforehand, a mark found later must come from
    // UnblockToken.
    ASSERT_EQ(count("access_rights where token_id=50 and flag='Y'"), 0);
    const int commandsBefore = count("control_commands");

    EXPECT_TRUE(UnblockToken(50));
    EXPECT_FALSE(dm->trWrite.isActive()) << "committed";

    EXPECT_EQ(value("select blocked from tokens where token_id=50").toString(), "N");
    EXPECT_EQ(value("select cause_block from tokens where token_id=50").toString(), "");
    EXPECT_TRUE(value("select block_beg_date from tokens where token_id=50").isNull());
    EXPECT_EQ(value("select flag from access_rights where reader_id=80 and token_id=50").toString(), "N")
        << "a right that grants nothing stays unmarked";
    EXPECT_EQ(count("access_rights where token_id=50 and reader_id in (70, 71) and flag<>'N'"), 2)
        << "access and security rights go to the controllers again";
    EXPECT_EQ(count("token_last where token_id=50"), 0);
    // The commands carry the token id in reader_code_number. Controller 7 must receive at least
    // one for token 50, and controller 8 none with this command code.
    EXPECT_GT(count("control_commands where command_code=7 and ctrl_id=7 and reader_code_number=50"), 0);
    EXPECT_EQ(count("control_commands where command_code=7 and ctrl_id=8"), 0);
    EXPECT_GT(count("control_commands"), commandsBefore);
}

// Id 0 counts as success, yet its granting right stays unmarked and no command is queued, so
// callers need not treat the placeholder separately.
TEST_F(TokenHelpers, UnblockingAPlaceholderDoesNothing)
{
    exec({"insert into access_rights (reader_id, token_id, access_flag, flag) values (70, 0, 1, 'N')",
          "update access_rights set flag='N' where token_id=0"});
    EXPECT_TRUE(UnblockToken(0));
    EXPECT_EQ(value("select flag from access_rights where token_id=0").toString(), "N");
    EXPECT_EQ(count("control_commands"), 0);
}

TEST_F(TokenHelpers, ControllerLineAndBuilding)
{
    exec("insert into controllers (ctrl_id, client_id, build_id, ctrl_name) values (12, 2, 1, 'Другой корпус')");
    struct {
        int ctrl, line, building;
    } cases[] = {{7, 1, 1}, {8, 2, 2}, {12, 2, 2}, {4242, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CtrlClientId(c.ctrl), c.line) << c.ctrl;
        EXPECT_EQ(CtrlBuildId(c.ctrl), c.building) << c.ctrl << ": the building of the line";
    }
    // The lookups must leave this shared query closed, including after the id that was not found.
    EXPECT_FALSE(dm->quDS.isOpen());
}

TEST_F(TokenHelpers, ZonesAreConfiguredWithEntriesAndExits)
{
    EXPECT_FALSE(ZonesConfigured());
    exec({"insert into zones (zone_id, zone_name) values (1, 'Офис')",
          "insert into zone_readers_ent (zone_id, reader_enter) values (1, 70)"});
    EXPECT_FALSE(ZonesConfigured()) << "no exit reader yet";
    exec("insert into zone_readers_exit (zone_id, reader_exit) values (1, 71)");
    EXPECT_TRUE(ZonesConfigured());
}

TEST(SmallHelpers, WeekDays)
{
    // Bits 0 to 6 stand for Monday to Sunday, so 3 = 1 + 2 gives "пн, вт " and 16 gives "пт ". Bit
    // 7 names no day by itself, but with the other seven set the text becomes "все дни". The
    // trailing space belongs to the result.
    struct {
        int mask;
        QString text;
    } cases[] = {
        {0, ""},
        {255, "все дни"},
        {127, "пн, вт, ср, чт, пт, сб, вс "},
        {3, "пн, вт "},
        {64, "вс "},
        {128, ""},
        {128 + 16, "пт "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WeekDaysText(c.mask), c.text) << c.mask;
}

TEST(SmallHelpers, DatesAndPadding)
{
    EXPECT_EQ(DateToIso("26.03.2012"), "2012-03-26");
    EXPECT_EQ(DateTimeToIso("26.03.2012 07:05:09"), "2012-03-26 07:05:09");
    // Unlike DateToIso, this form does not pad: March is "3" and the fifth is "5", so such texts
    // do not sort by date.
    EXPECT_EQ(DateText(QDate(2012, 3, 26)), "2012-3-26");
    EXPECT_EQ(DateText(QDate(2012, 11, 5)), "2012-11-5");
    struct {
        QString fill, text;
        int width;
        QString result;
    } pads[] = {{"0", "7", 3, "007"}, {"0", "1234", 3, "1234"}, {" ", "ab", 2, "ab"}, {"0", "", 2, "00"}};
    // The width is a minimum: "7" is filled up to "007", while "1234" at width 3 is returned whole
    // instead of being cut.
    for (const auto& p : pads)
        EXPECT_EQ(PadLeft(p.fill, p.text, p.width), p.result);
}

TEST(SmallHelpers, PhotoFileLimit)
{
    // The limit is inclusive: 500000 bytes are accepted and one byte more is refused. A missing
    // file is reported with a different reason from an oversized one.
    EXPECT_TRUE(ReadChosenFile(fileOfSize(500000), MaxPhotoFileSize).ok());
    EXPECT_EQ(ReadChosenFile(fileOfSize(500001), MaxPhotoFileSize).refusal, TChosenFile::TooLarge);
    EXPECT_EQ(ReadChosenFile(testTempDir() + "/no-such-photo.jpg", MaxPhotoFileSize).refusal,
              TChosenFile::Unreadable);
}
