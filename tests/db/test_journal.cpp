// Events entering the journal: pr_write_event and what the journal's
// triggers add (the person, the versions, pending alarms, last-seen zones).
#include "DbFixture.h"

#include <QDateTime>
#include <QThread>

namespace {

struct Journal : DbFixture {
    void SetUp() override
    {
        addLine(1);
        addController(5, 1, 1);
        addReader(5, 0);
        addReader(5, 1);
        addUser(10, "Петров");
        addToken(100, "0000000012345601", 10);
        exec("insert into zones (zone_id, zone_name) values (1, 'Офис')");
        exec("insert into zone_readers_ent (zone_id, reader_enter) values (1, 50)");
        exec("insert into zone_readers_exit (zone_id, reader_exit) values (1, 51)");
    }
    void event(const char* at, const QString& code, int eventCode, int channel)
    {
        exec("execute procedure pr_write_event(:at, :code, :ev, 5, :ch)",
             P({{"at", QString(at)}, {"code", code}, {"ev", eventCode}, {"ch", channel}}));
    }
};

} // namespace

TEST_F(Journal, AnImportedEventFindsItsChannelTokenPersonAndVersions)
{
    for (const char* notes : {"выдан", "заменён чехол", "продлён"}) {
        QThread::msleep(5); // a version per moment
        exec("update tokens set notes = :n where token_id = 100", P({{"n", QString::fromUtf8(notes)}}));
    }
    event("2012-03-26 09:01:02", "0000000012345601", 2, 1);
    event("2012-03-26 09:05:00", "00000000ABCDEF01", 6, 0);

    const Rows rs = rows("select * from event_log order by log_id");
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].value("event_date").toDateTime(), QDateTime(QDate(2012, 3, 26), QTime(9, 1, 2)));
    EXPECT_EQ(rs[0].value("reader_id").toInt(), 51);
    EXPECT_EQ(rs[0].value("ctrl_id").toInt(), 5);
    EXPECT_EQ(rs[0].value("token_id").toInt(), 100);
    EXPECT_EQ(rs[0].value("user_id").toInt(), 10);
    EXPECT_EQ(rs[0].value("user_id_num").toInt(), value("select max(user_id_num) from users_h where user_id = 10").toInt());
    EXPECT_EQ(value("select notes from tokens_h where token_id_num = :n", P({{"n", rs[0].value("token_id_num")}}))
                  .toString(),
              "продлён")
        << "the token's newest version";
    EXPECT_GT(rs[0].value("reader_id_num").toInt(), 0);
    EXPECT_GT(rs[0].value("ctrl_id_num").toInt(), 0);
    EXPECT_EQ(rs[1].value("token_id").toInt(), 0) << "a stranger's card";
    EXPECT_EQ(rs[1].value("user_id").toInt(), 0);
}

TEST_F(Journal, EachAlarmWaitsOnceForItsAcknowledgement)
{
    event("2012-03-26 10:00:00", "", 21, 0); // door forced
    event("2012-03-26 10:00:01", "", 21, 0);
    event("2012-03-26 10:00:02", "0000000012345601", 1, 0);
    exec("update event_codes set alarm = 'Y' where event_code = 7"); // the operator makes a refusal an alarm
    event("2012-03-26 10:00:03", "0000000012345601", 7, 0);
    EXPECT_EQ(count("select count(*) from event_alarm"), 3);
    EXPECT_EQ(count("select count(*) from event_alarm a join event_log e on e.log_id = a.log_id "
                    "and e.event_code = a.event_code and e.ctrl_id = a.ctrl_id"),
              3);
    EXPECT_EQ(count("select count(*) from event_alarm where event_code = 7 and user_id = 10"), 1);
}

TEST_F(Journal, PassesKeepWhereTheTokenWasLastSeen)
{
    event("2012-03-26 09:00:00", "0000000012345601", 2, 0); // in through the entry reader
    Rows last = rows("select zone_id, reader_id, enter, event_date from token_last where token_id = 100");
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].value("zone_id").toInt(), 1);
    EXPECT_EQ(last[0].value("enter").toInt(), 1);

    event("2012-03-26 18:00:00", "0000000012345601", 3, 1); // out through the exit reader
    event("2012-03-26 12:00:00", "0000000012345601", 2, 0); // imported late: older
    event("2012-03-26 19:00:00", "0000000012345601", 7, 0); // refused: no pass
    last = rows("select zone_id, reader_id, enter, event_date from token_last where token_id = 100");
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].value("reader_id").toInt(), 51);
    EXPECT_EQ(last[0].value("enter").toInt(), 0);
    EXPECT_EQ(last[0].value("event_date").toDateTime().time(), QTime(18, 0));
}

// An import held open in its transaction has moved the card; a pass of the
// same card from another connection is written at once (its transaction does
// not wait for a lock, so a wait shows as a failure), is the card's position
// while the import is open, and stays so unless the import, once committed,
// holds a later one. A rolled-back import leaves no position behind.
TEST_F(Journal, APassOfACardAnOpenImportMovedIsWrittenAtOnceAndKept)
{
    event("2012-03-26 08:00:00", kTokenCode, 2, 0);
    commit();
    const struct {
        const char* what;
        const char* imported; // the import's last pass of the card, in through the entry
        bool commits;
        int reader;           // then the card's position
    } cases[] = {
        {"the import's pass is the later", "2012-03-26 12:00:00", true, 50},
        {"the live pass is the later", "2012-03-26 10:00:00", true, 51},
        {"the import is rolled back", "2012-03-26 12:00:00", false, 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("delete from token_last");
        commit();
        const auto import = file.connect();
        dbkit::Transaction held(*import, dbkit::Transaction::ReadCommittedWrite);
        for (const char* at : {"2012-03-26 09:00:00", "2012-03-26 09:30:00", c.imported})
            dbkit::execSql(*import, held, "execute procedure pr_write_event(:at, :code, 2, 5, 0)",
                           P({{"at", QString(at)}, {"code", kTokenCode}}));

        const auto live = file.connect();
        dbkit::Transaction pass(*live, dbkit::Transaction::ReadCommittedWrite);
        ASSERT_NO_THROW(dbkit::execSql(*live, pass, "execute procedure pr_write_event(:at, :code, 3, 5, 1)",
                                       P({{"at", QString("2012-03-26 11:00:00")}, {"code", kTokenCode}})));
        pass.commit();
        EXPECT_EQ(count("select reader_id from token_last where token_id = 100"), 51) << "while the import is open";
        commit();

        if (c.commits)
            held.commit();
        else
            held.rollback();
        const Rows last = rows("select zone_id, reader_id from token_last where token_id = 100");
        ASSERT_EQ(last.size(), 1u);
        EXPECT_EQ(last[0].value("reader_id").toInt(), c.reader);
        commit();
    }
}

// The rows a token's newer positions supersede do not pile up, pass after
// pass.
TEST_F(Journal, ATokensOlderPositionsGoOnceANewerOneIsCommitted)
{
    commit();
    for (int minute = 0; minute < 10; ++minute) {
        event(qPrintable(QString("2012-03-26 09:%1:00").arg(minute, 2, 10, QChar('0'))), kTokenCode, 2, minute % 2);
        commit();
    }
    EXPECT_LE(count("select count(*) from token_seen where token_id = 100"), 2);
    EXPECT_EQ(count("select reader_id from token_last where token_id = 100"), 51);
}
