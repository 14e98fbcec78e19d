// Configuration writes: parameters, indication, time zones and shift
// schedules queued as commands 21/149, and the look-ups around them.
#include "DbFixture.h"

#include <QDate>

#include <set>

namespace {

// Controllers 5, 6 and 8 stand for three kinds that the writing procedures treat differently, and
// the tests refer to them by these ids. Nothing here is committed; the tests read the queue in the
// transaction that filled it.
struct Config : DbFixture {
    void SetUp() override
    {
        addLine(1);
        addController(5, 1, 1); // access controller, two channels
        addReader(5, 0);
        addReader(5, 1);
        addController(6, 1, 0); // universal
        addReader(6, 0);
        addController(8, 1, 2); // security, two loops
        addReader(8, 0);
        addDevice(81, 8, 3);
        addDevice(82, 8, 4);
        // Loop 82 gets a parameter string of its own while loop 81 keeps what the database gives
        // it, so both cases appear in the expected commands.
        exec("update devices set dev_str = '04 00 01 12 1E 05 0A' where dev_id = 82");
    }

    // The waiting parameter commands of a controller, "code:data" each.
    std::multiset<QString> params(int ctrl)
    {
        // The order of the queue does not matter, but a repeated command does: a multiset keeps
        // both copies and the comparison fails, where a set would hide the repeat.
        std::multiset<QString> out;
        for (const Row& r : rows("select command_code, command_data from control_commands "
                                 "where ctrl_id = :c and flag = 'Y'",
                                 P({{"c", ctrl}})))
            out.insert(r.value("command_code").toString() + ":" + r.value("command_data").toString());
        return out;
    }
};

} // namespace

TEST_F(Config, ControllerParametersOnePerCommandAndNeverRepeated)
{
    // Parameter number, then value in hex: the times 5, 10, 15 and 20 from addReader appear as 05,
    // 0A, 0F and 14. Channel 0 gets them under command 21, channel 1 under 149.
    const std::multiset<QString> channel = {"01 01", "10 05", "11 0A", "12 0F", "13 14", "14 00 00"};
    // These three belong to the controller as a whole, so they are expected once, under 21 only.
    std::multiset<QString> expected = {"21:03 00", "21:05 00", "21:07 01"};
    for (const QString& p : channel) {
        expected.insert("21:" + p);
        expected.insert("149:" + p);
    }
    exec("execute procedure pr_writectrlparams(5)");
    EXPECT_EQ(params(5), expected);

    // A second save before the server got to the first replaces values.
    exec("update readers set opening_time = 300 where reader_id = 51");
    exec("update controllers set apb = 'Y', priz = 1 where ctrl_id = 5");
    exec("execute procedure pr_writectrlparams(5)");
    // Reader 51 is channel 1, so only the 149 command changes and 21:10 05 stays. 300 does not fit
    // a byte and becomes FF; wrapping would give 300 - 256 = 44, hex 2C.
    expected.erase(expected.find("149:10 05"));
    expected.insert("149:10 FF"); // clamped, not wrapped
    expected.erase(expected.find("21:05 00"));
    expected.insert("21:05 01");
    expected.erase(expected.find("21:07 01"));
    expected.insert("21:07 00");
    // Comparing the whole queue also shows that the replaced values are gone: 15 commands before,
    // 15 after.
    EXPECT_EQ(params(5), expected);
}

TEST_F(Config, ASecurityControllerGetsItsLoopsNotChannelTimes)
{
    exec("execute procedure pr_writectrlparams(8)");
    // Controller 8 has a reader too, yet none of the commands 10 to 14 appear. After 20 comes the
    // loop's number and its data: loop 4 carries the dev_str from SetUp unchanged, loop 3 the
    // default.
    const std::multiset<QString> expected = {"21:03 00", "21:05 00", "21:07 01", "21:20 03 20 00 00 1E 05 0A",
                                             "21:20 04 00 01 12 1E 05 0A"};
    EXPECT_EQ(params(8), expected);
}

TEST_F(Config, IndicationIsWrittenToSecurityKindsOnly)
{
    // Both controllers get the indication, so the empty queue of controller 5 is due to its kind
    // and not to a missing setting.
    exec("update controllers set led_id = 1 where ctrl_id in (5, 8)");
    exec("execute procedure pr_writeleds(5)");
    EXPECT_TRUE(params(5).empty()) << "an access controller has no indication";
    exec("execute procedure pr_writeleds(8)");
    const int outputs = count("select count(*) from leds_param where led_id = 1");
    const int patterns = count("select count(*) from leds_custom where led_id = 1");
    // With no outputs the first comparison below would hold as 0 = 0 and prove nothing.
    ASSERT_GT(outputs, 0);
    EXPECT_EQ(count("select count(*) from control_commands where ctrl_id = 8 and command_data starting with '30 '"),
              outputs);
    EXPECT_EQ(count("select count(*) from control_commands where ctrl_id = 8 and command_data starting with '31 '"),
              patterns);
    EXPECT_EQ(count("select count(*) from control_commands where ctrl_id = 8 and command_data = "
                    "'30 00 05 FF 00 01 00 00 00 00'"),
              1);
    exec("execute procedure pr_writeleds(8)");
    // The second write replaces the waiting commands instead of doubling them. As the total has no
    // filter on the data, it also shows that nothing but the 30 and 31 commands was queued.
    EXPECT_EQ(count("select count(*) from control_commands where ctrl_id = 8"), outputs + patterns);
}

TEST_F(Config, TimeZoneSlotsAreListedAndWrittenToTheUniversalController)
{
    exec("insert into schedules (schedule_id, name, from_time, to_time, weekday) "
         "values (4, 'Рабочее время', '08:00:00', '17:30:00', 31)");
    // One slot of each sort: 4 exists, 255 means round the clock, and 77 has no schedule row. The
    // other four slots are not set at all.
    exec("insert into sched_flags (ctrl_id, schedule_id1, schedule_id2, schedule_id3) values (6, 4, 255, 77)");

    const Rows zoneSlots = rows("select * from pr_get_schedules(6)");
    // Seven slots are listed even though three were filled. This is an ASSERT because the lines
    // below index into the result.
    ASSERT_EQ(zoneSlots.size(), 7u);
    EXPECT_EQ(zoneSlots[0].value("sched_name").toString(), "Рабочее время");
    EXPECT_EQ(zoneSlots[1].value("sched_name").toString(), "круглосуточно");
    EXPECT_EQ(zoneSlots[2].value("sched_name").toString(), "никогда") << "a time zone that no longer exists";
    EXPECT_EQ(zoneSlots[6].value("schedule_num").toInt(), 7);

    exec("execute procedure pr_write_sched(6)");
    // After 40 come the slot, the start and end as hour and minute, and the weekday value, in hex:
    // 08:00 to 17:30 with weekday 31 gives 08 00 11 1E 1F. Round the clock is 00:00 to 23:59 with
    // FF. Unknown and unset slots are still sent, as zeros, so all seven are written.
    const std::multiset<QString> expected = {"21:40 01 08 00 11 1E 1F", "21:40 02 00 00 17 3B FF",
                                             "21:40 03 00 00 00 00 00", "21:40 04 00 00 00 00 00",
                                             "21:40 05 00 00 00 00 00", "21:40 06 00 00 00 00 00",
                                             "21:40 07 00 00 00 00 00"};
    EXPECT_EQ(params(6), expected);
    exec("execute procedure pr_write_sched(5)");
    EXPECT_TRUE(params(5).empty()) << "only the universal controller works with time zones";

    // Deleting the time zone empties its slot and writes the zero zone.
    exec("delete from control_commands");
    // The queue was emptied just before and no write procedure is called after this, so the zero
    // command found below comes from the deletion itself.
    exec("delete from schedules where schedule_id = 4");
    EXPECT_EQ(value("select schedule_id1 from sched_flags where ctrl_id = 6").toInt(), 0);
    EXPECT_EQ(params(6).count("21:40 01 00 00 00 00 00"), 1u);
}

TEST_F(Config, AShiftScheduleTravelsWithEveryDayOfItsCycle)
{
    exec("execute procedure pr_write_exec(5, 1)");
    const QString day = " 09 00 12 00", off = " 00 00 00 00";
    // After 50 come the schedule number, the cycle length and four bytes for each day: 09 00 12 00
    // is 09:00 to 18:00, as hex 12 is 18. A day off is sent as zeros, not left out.
    EXPECT_EQ(params(5), std::multiset<QString>{"21:50 01 07" + day + day + day + day + day + off + off});
    exec("execute procedure pr_write_exec(5, 1)");
    EXPECT_EQ(params(5).size(), 1u);
    exec("execute procedure pr_write_exec(6, 1)");
    EXPECT_TRUE(params(6).empty()) << "the universal controller works with time zones instead";
}

TEST_F(Config, RestBetweenShiftsIsChecked)
{
    exec("insert into workdays (day_id, name, begin_work, end_work) values (2, 'Ночь', '22:00:00', '06:00:00')");
    exec("insert into workdays (day_id, name, begin_work, end_work) values (3, 'Утро', '07:00:00', '15:00:00')");
    struct Case {
        int cnt;
        std::vector<int> days;
        int result;
    };
    // The result is the number of the day whose shift leaves too little rest before the next one,
    // or 0. For {3, 2, 3}, day 1 ends at 15:00 and day 2 starts at 22:00, which is enough; day 2
    // ends at 06:00 on day 3, one hour before the next start, so the answer is 2.
    const Case cases[] = {
        {7, {1, 1, 1, 1, 1, 0, 0}, 0},
        {3, {2, 3, 0}, 1},  // night until 06:00, morning at 07:00: one hour of rest
        {3, {3, 2, 3}, 2},  // the night shift ends next morning 06:00, day 3 starts 07:00
        {2, {3, 2}, 0},     // 15:00 to 22:00 the next day
        {3, {2, 0, 3}, 0},  // a day off between
        {1, {2}, 0},        // the cycle's end is not compared with its start
    };
    for (const Case& c : cases) {
        // check_wday takes the cycle length and then fifteen day numbers, so a shorter cycle is
        // padded with 0: the last case calls it with 1, 2 and fourteen zeros.
        QStringList args{QString::number(c.cnt)};
        for (int i = 0; i < 15; ++i)
            args << QString::number(i < int(c.days.size()) ? c.days[i] : 0);
        const QString sql = "select day_num from check_wday(" + args.join(", ") + ")";
        EXPECT_EQ(value(sql).toInt(), c.result) << sql.toStdString();
    }
}

TEST_F(Config, TokensNotSeenSinceADate)
{
    addToken(100, "0000000000000101");
    addToken(101, "0000000000000201");
    addToken(102, "0000000000000301");
    // Token 100 is last seen before the date asked for and token 101 after it; token 102 has no
    // event at all.
    exec("execute procedure pr_write_event('2012-01-10 09:00:00', '0000000000000101', 1, 5, 0)");
    exec("execute procedure pr_write_event('2012-03-20 09:00:00', '0000000000000201', 1, 5, 0)");
    std::map<int, QVariant> listed;
    for (const Row& r : rows("select token_id, last_event from old_tokens('2012-03-01')"))
        listed[r.value("token_id").toInt()] = r.value("last_event");
    EXPECT_TRUE(listed.count(100));
    EXPECT_EQ(listed[100].toDateTime().date(), QDate(2012, 1, 10));
    EXPECT_FALSE(listed.count(101)) << "seen after the date";
    // This has to be an ASSERT: listed[102] would add a null value for a missing key, and the
    // isNull check would then pass for a token that was not listed.
    ASSERT_TRUE(listed.count(102));
    EXPECT_TRUE(listed[102].isNull()) << "never seen";
    EXPECT_FALSE(listed.count(0)) << "the placeholder is no token";
}
