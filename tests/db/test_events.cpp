// Every database event, received as a workstation receives it: through an
// EventAlerter on a connection of its own, after the writer's commit.
#include "DbFixture.h"

namespace {

// The number after ctrl and dev is a controller's id: a change of loop 51 posts dev5. ctrl0 goes
// with a change of a line's status. A name left out of this list is not registered, so a test for
// its absence would prove nothing.
const QStringList kEvents = {"ctrl5", "dev5", "ctrl0", "ctrl6", "devpoll_closed", "command_executed",
                             "addr_finished", "token_writed", "event_pass", "event_no_pass", "event_alarm",
                             "errftdi", "skd_command"};

// Line 1 with controller 5 (a security controller with loop 51 in section 1
// of sector 1) and controller 6 on line 2.
struct Events : DbFixture {
    void SetUp() override
    {
        addLine(1);
        addLine(2);
        addController(5, 1, 3);
        addReader(5, 0);
        addController(6, 2, 1);
        addReader(6, 0);
        exec("insert into tsections (tsection_id, tsection_name, build_id) values (1, 'Корпус', 0)");
        exec("insert into sections (section_id, section_name, num, tsection_id, build_id) values (1, 'Склад', 1, 1, 0)");
        addDevice(51, 5, 1);
        // addDevice leaves the loop in section 0. Moving it ties controller 5 to section 1 and,
        // through that, to sector 1, which the section and sector cases depend on.
        exec("update devices set section_id = 1 where dev_id = 51");
        addToken(100, "0000000012345601");
        // Firebird delivers events on commit, so whatever the set-up posts goes out here, before a
        // test creates its recorder.
        commit();
    }
};

} // namespace

TEST_F(Events, EachChangeIsAnnouncedByItsEvent)
{
    // One recorder serves all the cases, which saves registering again for each.
    EventRecorder events(file, kEvents);
    struct Case {
        const char* what;
        std::vector<const char*> sql;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"controller status", {"update state_c set status_id = 1 where ctrl_id = 5"}, {"ctrl5"}},
        {"controller mode", {"update state_c set ctrl_mode = 2 where ctrl_id = 5"}, {"ctrl5"}},
        {"controller state word", {"update state_c set lstate = 7 where ctrl_id = 5"}, {"ctrl5"}},
        {"channel", {"update state_r set lock_state = 1 where reader_id = 50"}, {"ctrl5"}},
        {"loop", {"update state_d set dev_state = 1 where dev_id = 51"}, {"ctrl5", "dev5"}},
        {"line", {"update state_cl set status = 2 where client_id = 1"}, {"ctrl0", "ctrl5"}},
        {"section", {"update sections set state_id = 3 where section_id = 1"}, {"ctrl5"}},
        {"sector", {"update tsections set mode_id = 1 where tsection_id = 1"}, {"ctrl5"}},
        {"line stopped", {"update state_cl set status = 9 where client_id = 2"}, {"devpoll_closed", "ctrl6"}},
        {"controller stopped", {"update state_c set status_id = 9 where ctrl_id = 5"}, {"devpoll_closed", "ctrl5"}},
        {"answer",
         {"insert into control_commands (command_id, ctrl_id, command_code, flag) values (9001, 5, 12, 'Y')",
          "update control_commands set flag = 'X', response_data = '0' where command_id = 9001"},
         {"command_executed"}},
        {"address set",
         {"insert into control_commands (command_id, ctrl_id, command_code, flag) values (9002, 5, 600, 'Y')",
          "update control_commands set flag = 'E', response_data = '0' where command_id = 9002"},
         {"command_executed", "addr_finished"}},
        {"pass", {"insert into event_log (event_date, event_code, reader_id, token_id) values (current_timestamp, 1, 50, 100)"},
         {"event_pass"}},
        {"refusal", {"insert into event_log (event_date, event_code, reader_id) values (current_timestamp, 6, 50)"},
         {"event_no_pass"}},
        {"alarm", {"insert into event_log (event_date, event_code, ctrl_id, dev_id) values (current_timestamp, 24, 5, 51)"},
         {"event_alarm"}},
        {"security journal alarm",
         {"insert into event_log_ohr (event_date, event_code, ctrl_id) values (current_timestamp, 24, 5)"},
         {"event_alarm"}},
        {"converter error", {"insert into error_log (error, error_type, client_id) values ('ошибка протокола d2xx', 6, 1)"},
         {"errftdi"}},
        {"wake-up", {"execute procedure skd_command"}, {"skd_command"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Many cases expect ctrl5; without this, the one from an earlier case would satisfy the
        // wait.
        events.clear();
        for (const char* sql : c.sql)
            exec(sql);
        // The events go out only now, so a case with two statements is announced as a whole.
        commit();
        // The list is a minimum: an event beyond it does not fail the case.
        for (const QString& name : c.expected)
            EXPECT_TRUE(events.waitFor(name)) << name.toStdString();
    }
}

TEST_F(Events, TheTokenIsAnnouncedWhenItsWritingEnds)
{
    // The right is marked 'Y' by default, and its commands are queued and committed before the
    // recorder exists. What the recorder then hears comes from the answer alone.
    addRight(50, 100);
    exec("execute procedure put_token_commands(100)");
    commit();
    EventRecorder events(file, kEvents);
    // Answers only the waiting commands with code 7; the announcement follows from their result,
    // not from queueing them.
    answer("command_code = 7");
    commit();
    EXPECT_TRUE(events.waitFor("token_writed"));
}

TEST_F(Events, ChangesNobodyShowsAreNotAnnounced)
{
    // Created after SetUp's commit, so the changes made there are not taken for those below.
    EventRecorder events(file, kEvents);
    exec("update state_c set voltage = 120, bvoltage = 130, answ_date = current_timestamp where ctrl_id = 5");
    exec("update state_d set resistance = 4700, date_record = current_timestamp where dev_id = 51");
    exec("update state_cl set refresh = current_timestamp where client_id = 1");
    // An update that writes the value already there must not count as a change.
    exec("update state_c set status_id = status_id where ctrl_id = 5");
    exec("insert into control_commands (command_id, ctrl_id, command_code, flag) values (9003, 5, 12, 'Y')");
    exec("update control_commands set flag = 'T' where command_id = 9003"); // held, not answered
    // An error of type 1 stays silent, unlike the type 6 converter error in the first test, which
    // posts errftdi.
    exec("insert into error_log (error, error_type, client_id) values ('нет ответа', 1, 1)");
    // All the statements share one commit, so a failure below names the event but not the
    // statement that posted it.
    commit();
    // Each name posts a marker of its own and then waits a further 200 ms, so the six take over a
    // second. Nothing is cleared in between, so an early arrival still counts against a later
    // name.
    for (const char* name : {"ctrl5", "dev5", "ctrl0", "command_executed", "errftdi", "devpoll_closed"})
        EXPECT_FALSE(events.arrivedBeforeMarker(name)) << name;
}

TEST_F(Events, SeveralPostsInOneTransactionArriveAsOne)
{
    EventRecorder events(file, kEvents);
    // Three passes and two status changes in one transaction: Firebird joins posts of the same
    // name, so each name should give one alert.
    for (int i = 0; i < 3; ++i)
        exec("insert into event_log (event_date, event_code, reader_id, token_id) values (current_timestamp, 1, 50, 100)");
    exec("update state_c set status_id = 1 where ctrl_id = 5");
    exec("update state_c set status_id = 2 where ctrl_id = 5");
    commit();
    // waitFor returns at the first delivery and cannot show that no second one follows; the marker
    // round below adds that, and its result is not needed.
    ASSERT_TRUE(events.waitFor("event_pass"));
    ASSERT_TRUE(events.waitFor("ctrl5"));
    events.arrivedBeforeMarker("event_pass"); // let any straggler in
    // Counts alerts, not posts: the number of posts inside an alert is what total() returns.
    EXPECT_EQ(events.deliveries("event_pass"), 1);
    EXPECT_EQ(events.deliveries("ctrl5"), 1);
}
