// Version rows: one per change of a versioned table, stamped with the moment
// of the change, holding the values as they became.
#include "DbFixture.h"

#include <QThread>

namespace {

// The rows made here get their first versions at once, in the same transaction, so a test starts
// with history already present for the reader, the controller and the token.
struct History : DbFixture {
    void SetUp() override
    {
        addLine(1);
        addController(5, 1, 1);
        addReader(5, 0);
        addToken(100, "0000000012345601");
    }
    // Versions are keyed by the moment; let the clock move on.
    void nextMoment() { QThread::msleep(5); }
};

} // namespace

TEST_F(History, EveryChangeWritesOneVersion)
{
    // One case follows one row through its life: created by insert or by SetUp, then changed once.
    // The where text picks its versions in the history table and must match that row alone, or the
    // counts would mix in other rows.
    struct Case {
        const char* table;
        const char* history;
        const char* where;  // the row, in both tables
        const char* insert; // empty when SetUp made the row
        const char* update;
        const char* column; // a column the update changes
        const char* value;  // its new value in the version
    };
    const Case cases[] = {
        {"users", "users_h", "user_id = 10",
         "insert into users (user_id, user_fam, firm_id, dep_id, pos_id, photo_id) values (10, 'Петров', 0, 0, 0, 0)",
         "update users set user_fam = 'Петрова' where user_id = 10", "user_fam", "Петрова"},
        {"tokens", "tokens_h", "token_id = 100", "", "update tokens set notes = 'запасной' where token_id = 100",
         "notes", "запасной"},
        {"firms", "firms_h", "firm_id = 3", "insert into firms (firm_id, firm_name) values (3, 'Альфа')",
         "update firms set firm_name = 'Бета' where firm_id = 3", "firm_name", "Бета"},
        {"departments", "departments_h", "dep_id = 4",
         "insert into departments (dep_id, dep_name, firm_id) values (4, 'Склад', 0)",
         "update departments set dep_name = 'Цех' where dep_id = 4", "dep_name", "Цех"},
        {"positions", "positions_h", "pos_id = 5", "insert into positions (pos_id, pos_name) values (5, 'Мастер')",
         "update positions set pos_name = 'Инженер' where pos_id = 5", "pos_name", "Инженер"},
        {"readers", "readers_h", "reader_id = 50", "", "update readers set description = 'Вход' where reader_id = 50",
         "description", "Вход"},
        {"controllers", "controllers_h", "ctrl_id = 5", "",
         "update controllers set ctrl_name = 'Проходная' where ctrl_id = 5", "ctrl_name", "Проходная"},
        {"profiles", "profiles_h", "profile_id = 7",
         "insert into profiles values (7, 'Охрана', '', current_timestamp, 1)",
         "update profiles set profile_name = 'Водители' where profile_id = 7", "profile_name", "Водители"},
        {"zones", "zones_h", "zone_id = 2", "insert into zones (zone_id, zone_name) values (2, 'Офис')",
         "update zones set zone_name = 'Цех' where zone_id = 2", "zone_name", "Цех"},
        {"access_rights", "access_rights_h", "reader_id = 50 and token_id = 100",
         "insert into access_rights (reader_id, token_id, access_flag) values (50, 100, 1)",
         "update access_rights set access_flag = 3 where reader_id = 50 and token_id = 100", "access_flag", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const QString versions = QString("select count(*) from %1 where %2").arg(c.history, c.where);
        int before = count(versions);
        // Tests the first character: an empty string means that SetUp has already made the row.
        if (*c.insert) {
            exec(c.insert);
            // Exactly one more, so both a missing version and a doubled one fail.
            EXPECT_EQ(count(versions), before + 1) << "insert";
            before += 1;
        } else {
            ASSERT_GE(before, 1) << "the row made by SetUp has its first version";
        }
        // Without the pause the update could fall on the same moment as the version before it; the
        // two would merge into one and the count would not grow.
        nextMoment();
        exec(c.update);
        EXPECT_EQ(count(versions), before + 1) << "update";
        // Takes the newest version by its date, so the check fails if the version holds the values
        // from before the update.
        const QString latest = QString("select first 1 %1 from %2 where %3 order by date_record desc")
                                   .arg(c.column, c.history, c.where);
        // Values are compared as text, which lets one table hold both names and numbers:
        // access_flag 3 is expected as "3".
        EXPECT_EQ(value(latest).toString(), QString::fromUtf8(c.value));
    }
}

TEST_F(History, TwoChangesAtOneMomentMakeOneVersion)
{
    // Keeps the block below apart from the version SetUp caused; at the same moment they would
    // merge and the final count would be 1.
    nextMoment();
    // One request sees one current_timestamp: a point-in-time look-up must
    // still find exactly one version of the token at that moment.
    exec("execute block as begin "
         "update tokens set notes = 'первая' where token_id = 100; "
         "update tokens set notes = 'вторая', blocked = 'Y' where token_id = 100; end");
    // Selects by the latest date and not with "first 1", so that two versions at that moment would
    // both come back and fail the size check.
    const Rows rs = rows("select notes, blocked from tokens_h where token_id = 100 "
                         "and date_record = (select max(date_record) from tokens_h where token_id = 100)");
    ASSERT_EQ(rs.size(), 1u);
    // The version holds the state after the second update, so the later change overwrites what the
    // first one recorded.
    EXPECT_EQ(rs[0].value("notes").toString(), "вторая");
    EXPECT_EQ(rs[0].value("blocked").toString(), "Y");
    // One version from SetUp and one for the whole block; a version per update would make 3.
    EXPECT_EQ(count("select count(*) from tokens_h where token_id = 100"), 2);
}
