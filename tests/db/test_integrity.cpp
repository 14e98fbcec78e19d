// What keeps the database whole: references reset when a parent goes, and
// rights complete enough for a workstation that logs in with the role.
#include "DbFixture.h"

namespace {

// Adds nothing to DbFixture and exists to group these tests under their own suite name. googletest
// builds a new fixture object for each TEST_F, so each test inserts its own rows and may reuse ids
// such as controller 5 or token 100.
struct Integrity : DbFixture {};

} // namespace

// Points rows of several tables at building 3 and position 5, deletes both parents, then reads
// each reference back. Rows tied to building 4 and to no building (-1) act as controls: a reset
// that touched more than the deleted id would change them too.
TEST_F(Integrity, ADeletedBuildingOrPositionLeavesNothingPointingAtIt)
{
    exec("insert into buildings (build_id, build_name) values (3, 'Корпус Б')");
    exec("insert into buildings (build_id, build_name) values (4, 'Корпус В')");
    addLine(1);
    addController(5, 1, 1);
    addController(6, 1, 1);
    // The two controllers go to different buildings, so the delete has one row to reset (5) and
    // one to leave alone (6).
    exec("update controllers set build_id = 3 where ctrl_id = 5");
    exec("update controllers set build_id = 4 where ctrl_id = 6");
    exec("insert into tsections (tsection_id, tsection_name, build_id) values (1, 'Сектор', 3)");
    // -1 is not the deleted id, so it must survive as -1 and not be turned into the 0 that a reset
    // writes.
    exec("insert into tsections (tsection_id, tsection_name, build_id) values (2, 'Без здания', -1)");
    exec("insert into sections (section_id, section_name, tsection_id, build_id) values (1, 'Склад', 1, 3)");
    exec("insert into positions (pos_id, pos_name) values (5, 'Мастер')");
    exec("insert into opers (oper_id, oper_name, login, prof_id, pos_id, user_id) values (7, 'Иванов', 'ivanov', 1, 5, 0)");

    exec("delete from buildings where build_id = 3");
    exec("delete from positions where pos_id = 5");

    EXPECT_EQ(value("select build_id from controllers where ctrl_id = 5").toInt(), 0);
    EXPECT_EQ(value("select build_id from controllers where ctrl_id = 6").toInt(), 4) << "another building's";
    EXPECT_EQ(value("select build_id from sections where section_id = 1").toInt(), 0);
    EXPECT_EQ(value("select build_id from tsections where tsection_id = 1").toInt(), 0);
    EXPECT_EQ(value("select build_id from tsections where tsection_id = 2").toInt(), -1);
    EXPECT_EQ(value("select pos_id from opers where oper_id = 7").toInt(), 0);
    // Descending ctrl_id_num with "first 1" picks the newest history version of controller 5. It
    // has to show build_id 0, which proves that the reset wrote a version of its own and did not
    // just alter the live row.
    EXPECT_EQ(value("select first 1 build_id from controllers_h where ctrl_id = 5 order by ctrl_id_num desc").toInt(), 0)
        << "the reset is a change like any other";
}

// Runs one deletion per case against the same set of rows. Depending on the reference, the
// children must vanish, stay with the id set to 0, or leave a command in control_commands. To
// cover another parent, add its rows to build() and a case to the table.
TEST_F(Integrity, EveryDeletedParentLeavesItsReferencesAtZero)
{
    // One installation: employee 10 with token 100 (rights on channel 50,
    // last seen in zone 1, an alarm pending), controller 5 on line 1 with
    // channel 50 and loop 51, access profile 7 given to token 100 and
    // department 4.
    auto build = [this] {
        // The order follows the references: line, controller, channel and loop, then the person
        // and the card, then what links them. addReader(5, 0) gives the channel that the later
        // statements call 50.
        addLine(1);
        addController(5, 1, 2);
        addReader(5, 0);
        addDevice(51, 5, 1);
        addUser(10, "Петров");
        addToken(100, "0000000012345601", 10);
        addRight(50, 100, "N");
        exec("insert into profiles values (7, 'Охрана', '', current_timestamp, 1)");
        exec("insert into access_profiles (reader_id, profile_id, access_flag) values (50, 7, 1)");
        // Comes after access_profiles has its row for channel 50, so the profile already has
        // content when the token receives it. The profile case later expects the token's right to
        // remain with access_flag 0.
        exec("update tokens set profile_id = 7 where token_id = 100");
        exec("insert into departments (dep_id, dep_name, firm_id, profile_id) values (4, 'Склад', 0, 7)");
        exec("insert into zones (zone_id, zone_name) values (1, 'Офис')");
        exec("insert into zone_readers_ent (zone_id, reader_enter) values (1, 50)");
        exec("update tokens set one_time_zone = 1 where token_id = 100");
        // Must follow the zone_readers_ent row above: the event at controller 5, channel 0 is an
        // entry through channel 50, and that row is what places token 100 in zone 1. Written
        // earlier, it would leave no zone 1 in token_last and the precondition in the loop would
        // fail.
        exec("execute procedure pr_write_event('2012-03-26 09:00:00', '0000000012345601', 2, 5, 0)");
        // Inserted directly because the row has to name loop 51, and the pr_write_event call above
        // has no argument for a loop. This is the pending alarm that the user, token and
        // controller cases look for.
        exec("insert into event_log (event_date, event_code, reader_id, dev_id, token_id) "
             "values ('2012-03-26 09:05:00', 21, 50, 51, 100)");
        exec("insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
             "values (1, 10, 1, '2012-03-26 00:00:00', '2012-03-26 00:00:00')");
    };
    // One deletion and the counts expected after it. An expected 0 says that no row still carries
    // the deleted id; an expected 1 says that a row survived in its reset form or that a command
    // was queued.
    struct Case {
        const char* deletion;
        std::vector<std::pair<const char*, int>> checks; // a count and what it must be
    };
    // The controller case shows both outcomes at once: readers, devices, state and rights of
    // controller 5 must be gone, while the alarm stays as one row with ctrl_id, reader_id and
    // dev_id all 0. Deleting the token must queue command 32, and deleting the profile command 7,
    // each with the token id 100 in reader_code_number.
    const Case cases[] = {
        {"delete from users where user_id = 10",
         {{"select count(*) from tokens where token_id = 100 and user_id = 0", 1},
          {"select count(*) from event_log where user_id = 10", 0},
          {"select count(*) from event_alarm where user_id = 10", 0},
          {"select count(*) from user_exec where user_id = 10", 0}}},
        {"delete from tokens where token_id = 100",
         {{"select count(*) from access_rights where token_id = 100", 0},
          {"select count(*) from token_last where token_id = 100", 0},
          {"select count(*) from event_alarm where token_id = 100", 0},
          {"select count(*) from control_commands where command_code = 32 and reader_code_number = 100", 1}}},
        {"delete from controllers where ctrl_id = 5",
         {{"select count(*) from readers where ctrl_id = 5", 0},
          {"select count(*) from devices where ctrl_id = 5", 0},
          {"select count(*) from state_c where ctrl_id = 5", 0},
          {"select count(*) from access_rights where reader_id = 50", 0},
          {"select count(*) from zone_readers_ent where reader_enter = 50", 0},
          {"select count(*) from event_log where ctrl_id = 5 or reader_id = 50 or dev_id = 51", 0},
          {"select count(*) from event_alarm where ctrl_id = 0 and reader_id = 0 and dev_id = 0", 1}}},
        {"delete from profiles where profile_id = 7",
         {{"select count(*) from access_profiles where profile_id = 7", 0},
          {"select count(*) from departments where dep_id = 4 and profile_id = 0", 1},
          {"select count(*) from tokens where token_id = 100 and profile_id = 0", 1},
          {"select count(*) from access_rights where token_id = 100 and access_flag = 0", 1},
          {"select count(*) from control_commands where command_code = 7 and reader_code_number = 100", 1}}},
        {"delete from zones where zone_id = 1",
         {{"select count(*) from zone_readers_ent where zone_id = 1", 0},
          {"select count(*) from token_last where zone_id = 1", 0},
          {"select count(*) from tokens where one_time_zone = 1", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deletion);
        build();
        // Guards against an empty success: if the event had not placed the token in zone 1, the
        // later "count is 0" checks on token_last would pass without testing anything. Being an
        // ASSERT, it ends the whole test, not just this case.
        ASSERT_EQ(count("select count(*) from token_last where token_id = 100 and zone_id = 1"), 1);
        exec(c.deletion);
        for (const auto& [sql, expected] : c.checks)
            EXPECT_EQ(count(sql), expected) << sql;
        // Discards both the deletion and everything build() inserted. The next case inserts the
        // same ids again, so without the rollback, or with a commit inside the loop, the rows
        // would collide.
        tr.rollback();
    }
}

// Compares Firebird's system tables with the grants stored in rdb$user_privileges, so a new
// routine is covered without editing the test. The first query lists non-system procedures, and
// functions outside packages, that lack privilege 'X' (execute) for the role. The second lists
// pairs of a routine or trigger and an object it depends on for which no privilege row exists. It
// skips triggers that implement check constraints, and system objects whose names start with RDB$.
TEST_F(Integrity, EveryServerSideObjectHasTheRightsItNeeds)
{
    // The role runs every procedure and function.
    const Rows missing = rows(
        "select trim(p.rdb$procedure_name) name from rdb$procedures p "
        "where coalesce(p.rdb$system_flag, 0) = 0 and not exists (select 1 from rdb$user_privileges u "
        "  where u.rdb$user = 'RORVEX' and u.rdb$privilege = 'X' and u.rdb$relation_name = p.rdb$procedure_name) "
        "union all "
        "select trim(f.rdb$function_name) from rdb$functions f "
        "where coalesce(f.rdb$system_flag, 0) = 0 and f.rdb$package_name is null "
        "and not exists (select 1 from rdb$user_privileges u "
        "  where u.rdb$user = 'RORVEX' and u.rdb$privilege = 'X' and u.rdb$relation_name = f.rdb$function_name)");
    // Each row becomes a failure of its own and the loop goes on, so one run names all the missing
    // grants. The column is called "name" after the alias in the first half of the union; trim
    // removes the padding of catalog names.
    for (const Row& r : missing)
        ADD_FAILURE() << "no EXECUTE for rorvex on " << r.value("name").toString().toStdString();

    // Each procedure, function and trigger may use what it depends on: the
    // tables it reads or writes, the routines it calls, generators and the
    // exception. A trigger's own table needs no grant.
    const Rows gaps = rows(
        "select distinct trim(d.rdb$dependent_name) who, trim(d.rdb$depended_on_name) what "
        "from rdb$dependencies d "
        "where d.rdb$dependent_type in (2, 5, 15) and d.rdb$depended_on_type in (0, 5, 7, 14, 15) "
        "and d.rdb$depended_on_name not starting with 'RDB$' "
        "and not exists (select 1 from rdb$check_constraints cc where cc.rdb$trigger_name = d.rdb$dependent_name) "
        "and not exists (select 1 from rdb$triggers t where d.rdb$dependent_type = 2 "
        "  and t.rdb$trigger_name = d.rdb$dependent_name and t.rdb$relation_name = d.rdb$depended_on_name) "
        "and not exists (select 1 from rdb$user_privileges u "
        "  where u.rdb$user = d.rdb$dependent_name and u.rdb$relation_name = d.rdb$depended_on_name) "
        "order by 1, 2");
    // "who" is the dependent routine or trigger and "what" the object it uses, which together give
    // the grant to add to the schema.
    for (const Row& r : gaps)
        ADD_FAILURE() << r.value("who").toString().toStdString() << " has no right on "
                      << r.value("what").toString().toStdString();
}

// Runs a workstation's statements over a second connection that logs in with the role. The catalog
// test above checks that grants exist; this one checks that they suffice when triggers and nested
// procedures really run.
TEST_F(Integrity, AWorkstationLoggedInWithTheRoleDoesItsWork)
{
    addLine(1);
    addController(5, 1, 1);
    addReader(5, 0);
    addToken(100, "0000000012345601");
    // The second connection cannot see rows that the fixture's transaction has not committed, so
    // without this the token and the controller would not exist for it.
    commit();

    dbkit::Database ws;
    ws.setDatabaseName(file.path());
    ws.setUserName("ORVEX");
    // Privileges granted to a role count for a connection that has taken that role, so it is set
    // before connect().
    ws.setRole("RORVEX");
    ws.connect();
    dbkit::Transaction w(ws, dbkit::Transaction::ReadCommittedWrite);
    auto run = [&](const QString& sql) { return dbkit::execSql(ws, w, sql); };
    // The steps build on one another, so the first refused statement ends the sequence. The catch
    // reports the database's message as a failure, and the code after it still runs.
    try {
        run("insert into access_rights (reader_id, token_id, access_flag) values (50, 100, 1)");
        run("execute procedure put_invis_rights(100)");
        run("execute procedure put_token_commands(100)");
        run("execute procedure skd_command");
        // Read through selectValue and not run(): a selectable procedure does its work when a row
        // is fetched.
        dbkit::selectValue(ws, w, "select command_id from pr_add_control_command(5, 0, 12, '', 1, 1)");
        dbkit::selectValue(ws, w, "select command_id from pr_add_control_plan(5, 0, '2031-01-01 00:00:00', 12, '', 1, 1, 'N', 0)");
        run("execute procedure pr_writectrlparams(5)");
        run("execute procedure pr_write_exec(5, 1)");
        // Event 21 raises the alarm that the last line of the test counts. It has to be written
        // while controller 5 still exists.
        run("execute procedure pr_write_event('2012-03-26 10:00:00', '0000000012345601', 21, 5, 0)");
        // Plays the part of the reply to the queued rights commands. The next check expects the
        // token's flag to be 'N' after it, so the update must come first.
        run("update control_commands set flag = 'X', response_data = '0' where command_code = 7");
        EXPECT_EQ(dbkit::selectValue(ws, w, "select flag from tokens where token_id = 100").toString(), "N");
        EXPECT_EQ(dbkit::selectValue(ws, w, "select count(*) from pr_get_access_rights_func('0000000012345601', 'A', 1)")
                      .toInt(),
                  1);
        run("delete from tokens where token_id = 100");
        run("delete from controllers where ctrl_id = 5");
        // Ends the workstation's work before the alarm is counted, because the fixture counts over
        // its own connection and sees committed rows.
        w.commit();
    } catch (const dbkit::DbError& e) {
        ADD_FAILURE() << e.message().toStdString();
    }
    ws.disconnect();
    EXPECT_EQ(count("select count(*) from event_alarm where ctrl_id = 0"), 1) << "the alarm stays, without its controller";
}
