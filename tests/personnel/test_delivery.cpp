// Saving time zones and access profiles against the real database, and the
// whole road of a token's rights through a separate orvex-devpoll.
#include "SessionFixture.h"
#include "StandIn.h"
#include "Wait.h"

#include "ed_sched.h"
#include "profilelogic.h"
#include "rightslogic.h"

#include <QProcess>

#include <algorithm>

namespace {

// One line of the host "devpoll-test": a universal controller (1, readers 10
// and 11), a security controller (2, reader 20), an access controller (3,
// reader 30) and two further universal ones (4, 5). Profile 1 grants access
// on reader 10; tokens 70..72 carry it.
struct Delivery : SessionFixture {
    // The base fixture has to run first, since the inserts go through the session it prepares.
    // Each test then starts from the same rows and adds only what its own case needs.
    void SetUp() override
    {
        SessionFixture::SetUp();
        // Parents go in before the rows that point at them: line, controllers, readers, person,
        // profile, profile rows. The controller names begin with А, Б, В, Г and Д, so ordering by
        // name gives the same sequence as ordering by id. Profile 1 has a row for reader 30 as
        // well as for reader 10; the two differ in schedule_flag and exec_id. Controller 5 has
        // address 6, so id and address are not interchangeable.
        exec({
            "insert into clients (client_id, client_name, client_ip, com_number, build_id) "
            "values (1, 'Линия 1', 'devpoll-test', 5, 0)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (1, 1, 0, 1, 'А вход', 1, 0, 4097)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num, ohr) "
            "values (2, 1, 0, 2, 'Б охрана', 3, 2, 4098, 'Y')",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (3, 1, 0, 3, 'В склад', 1, 1, 4099)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (4, 1, 0, 4, 'Г дверь', 1, 0, 4100)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (5, 1, 0, 6, 'Д дверь', 1, 0, 4101)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (10, 1, 'вход', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (11, 1, 'выход', 1)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (20, 2, 'пульт', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (30, 3, 'вход', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (40, 4, 'вход', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (50, 5, 'вход', 0)",
            "insert into users (user_id, user_fam, user_name) values (7, 'Иванов', 'Иван')",
            "insert into profiles values (1, 'Офис', ' ', current_timestamp, 1)",
            "insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, apb_flag, exec_id) "
            "values (10, 1, 1, 255, 'N', 0)",
            "insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, apb_flag, exec_id) "
            "values (30, 1, 1, 0, 'N', 255)",
        });
        // Every %1 in the text is replaced by the same number, so token 71 gets the code
        // 0100000000000071 and the mixed code 0000000000000A71. The profile deletion test looks
        // for exactly that first code in a command.
        for (int t : {70, 71, 72})
            exec(QString("insert into tokens (token_id, token_code_number, token_code_mix, user_id, profile_id, flag) "
                         "values (%1, '01000000000000%1', '0000000000000A%1', 7, 1, 'N')")
                     .arg(t));
    }

    // The condition is pasted behind "where", so it must be plain SQL over the columns of
    // control_commands.
    int commands(const QString& where) { return count("control_commands where " + where); }
};

// The readers a new card offers rights on follow the building of their
// controller's line, whatever building the controller row names.
TEST_F(Delivery, ANewCardsReadersAtBuildingScopeAreThoseOfTheLinesBuilding)
{
    // The two operator profiles differ only in the building their oper_readers row names. The line
    // moves to building 1 while its controllers keep build_id 0, so a filter on the controller's
    // own column would find no reader for either profile.
    exec({"insert into buildings (build_id, build_name) values (1, 'Корпус А')",
          "insert into buildings (build_id, build_name) values (2, 'Корпус Б')",
          "update clients set build_id=1 where client_id=1",
          "insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'А', 'A', 'B')",
          "insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (3, 'Б', 'A', 'B')",
          "insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (2, 1, 0, 0)",
          "insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (3, 2, 0, 0)"});
    // The login comes before the SQL text is built, because the text is expected to follow the
    // operator's scope. Sorting makes the comparison independent of the order the query returns.
    const auto readers = [&](int prof) {
        login(1, prof, "A", "B");
        QList<int> ids;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql(DefaultReadersSql(TRightsLayout::ZoneColumn, true));
        for (q.open(); !q.eof(); q.next())
            ids << q.value("reader_id").toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // Profile 2 names building 1, where the line stands, and gets all six readers through it.
    // Profile 3 names building 2 and gets none.
    EXPECT_EQ(readers(2), (QList<int>{10, 11, 20, 30, 40, 50}));
    EXPECT_EQ(readers(3), QList<int>{});
}

TEST_F(Delivery, TimeZoneSaveQueuesOnlyTheControllersHoldingIt)
{
    // Zone 5 sits in a different column for each of its holders, schedule_id3 for controller 1 and
    // schedule_id7 for controller 4, so the search has to cover more than one column. Controller 5
    // holds only zone 6 and is the counter-example. The queue is emptied last, so that whatever
    // the inserts may have queued is not counted below.
    exec({"insert into schedules (schedule_id, name, from_time, to_time, weekday) values (5, 'День', '8:00', "
          "'17:00', 31)",
          "insert into schedules (schedule_id, name, from_time, to_time, weekday) values (6, 'Ночь', '1:00', "
          "'5:00', 31)",
          "insert into sched_flags (ctrl_id, schedule_id3) values (1, 5)",
          "insert into sched_flags (ctrl_id, schedule_id7) values (4, 5)",
          "insert into sched_flags (ctrl_id, schedule_id1) values (5, 6)",
          "delete from control_commands"});
    // The stored zone runs from 8:00 to 17:00 with weekday 31; this save changes all three values.
    TScheduleData d{5, "День", "", "0:00:00", "18:00:00", 255, {}};
    const QList<int> ctrls = SaveSchedule(d);
    // Comparing as sets leaves the order of the returned controllers open.
    EXPECT_EQ(QSet<int>(ctrls.begin(), ctrls.end()), (QSet<int>{1, 4}));
    EXPECT_GT(commands("ctrl_id=1"), 0);
    EXPECT_GT(commands("ctrl_id=4"), 0);
    EXPECT_EQ(commands("ctrl_id=5"), 0);
    EXPECT_EQ(value("select to_time from schedules where schedule_id=5").toTime(), QTime(18, 0));

    // A zone no controller holds: saved, nothing queued.
    exec({"delete from control_commands", "set generator schedule_id_gen to 6"});
    // Id 0 marks a zone not yet stored. SaveSchedule writes the id it drew back into the
    // structure, which is why it is not const. The generator was set to 6 because zones 5 and 6
    // were inserted with explicit ids and a lower value would collide with them.
    TScheduleData fresh{0, "Новая", "", "9:00:00", "10:00:00", 127, {}};
    EXPECT_TRUE(SaveSchedule(fresh).isEmpty());
    EXPECT_GT(fresh.scheduleId, 6);
    EXPECT_EQ(count("control_commands"), 0);
    EXPECT_EQ(value("select weekday from schedules where schedule_id=" + QString::number(fresh.scheduleId)).toInt(),
              127);
}

// The token rights as the token editors' grid holds them: default rows with
// profile 1 copied in.
std::unique_ptr<dbkit::DataSet> tokenGridWithProfile(int tokenId, int profileId)
{
    // The grid is opened on an empty selection, which supplies the columns, and is then filled in
    // memory. With cached updates on, nothing reaches access_rights until the caller delivers the
    // grid. The default rows must come first, because the profile's values are copied into rows
    // that already exist.
    auto grid = std::make_unique<dbkit::DataSet>(DM->IBDB, DM->trRead);
    grid->setCachedUpdates(true);
    grid->setSelectSql(EmptyRightsRowsSql(TRightsLayout::ZoneColumn, false));
    grid->open();
    AddDefaultRightsRows(*grid, TRightsLayout::ZoneColumn, "token_id", tokenId);
    CopyProfileIntoRights(*grid, TRightsLayout::ZoneColumn, profileId, {});
    return grid;
}

TEST_F(Delivery, DefaultRowsCoverEveryVisibleReader)
{
    // Profile 9 has no row in the database yet, so all the values checked here are defaults. The
    // row count is 5 ordinary readers with one row each plus 8 zone rows, 13 in all.
    auto grid = NewProfileGrid();
    LoadNewProfileRows(*grid, 9);
    // Six readers; the security controller's one gets eight zone rows.
    ASSERT_EQ(grid->rowCount(), 13);
    EXPECT_EQ(grid->value(0, "ctrl_name").toString(), "А вход");
    for (int r = 0; r < grid->rowCount(); ++r) {
        EXPECT_EQ(grid->value(r, "access_flag").toInt(), 0);
        EXPECT_EQ(grid->value(r, "schedule_flag").toInt(), 255);
        EXPECT_EQ(grid->value(r, "mask_name").toString(), "круглосуточно");
    }
    // Saving folds the eight zone rows of reader 20 into one, so 13 grid rows become 6 stored
    // ones. No token carries profile 9, so the empty confirmation callback is enough.
    TProfileSave s{9, true, "Новый профиль", "-", 1};
    ASSERT_TRUE(SaveProfile(s, *grid, {}, {}));
    EXPECT_EQ(count("access_profiles where profile_id=9"), 6);
}

TEST_F(Delivery, ZoneRowsOfOneReaderEndInOneRow)
{
    // Only token 70 keeps the profile, which is why the confirmation below is asked about exactly
    // one token.
    exec("update tokens set profile_id=0 where token_id<>70");
    auto grid = NewProfileGrid();
    LoadProfileRows(*grid, 1);
    // Arm zones 1 and 3 of the security reader on their own rows.
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (grid->value(r, "reader_id").toInt() != 20)
            continue;
        const int zone = grid->value(r, "zone_num").toInt();
        if (zone != 1 && zone != 3)
            continue;
        // ToggleRightsCell works on this copy of the row's values. Only ohr_flag is written back
        // to the grid, as it is the one value the toggle is meant to change here.
        TRightsValues v{2, grid->value(r, "access_flag").toInt(), grid->value(r, "ohr_flag").toInt(), "N", zone};
        ASSERT_TRUE(ToggleRightsCell(v, "r2", TRightsLayout::ZoneRow));
        grid->setValue(r, "ohr_flag", v.ohr_flag);
    }
    // The token's right is inserted without an ohr_flag, so the value found on it later can only
    // come from the profile save.
    exec("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (20, 70, 0, 255, "
         "'N')");
    int asked = 0;
    // The first callback receives the number of tokens the save would touch and decides whether it
    // goes on.
    ASSERT_TRUE(SaveProfile({1, false, "Офис", " ", 1}, *grid, [&](int n) { asked = n; return true; }, {}));
    EXPECT_EQ(asked, 1);
    // Each zone is one bit, counted from zone 1: zone 1 gives 1 and zone 3 gives 4, so the merged
    // row holds 1 + 4 = 5. The same number must arrive in the rights of the token carrying the
    // profile.
    EXPECT_EQ(value("select ohr_flag from access_profiles where profile_id=1 and reader_id=20").toInt(), 5);
    EXPECT_EQ(value("select ohr_flag from access_rights where token_id=70 and reader_id=20").toInt(), 5);
    // In these command rows reader_code_number holds the token id, not a reader's number.
    EXPECT_GT(commands("command_code=7 and reader_code_number=70"), 0);
}

TEST_F(Delivery, DeclinedProfileSaveLeavesEverythingAsItWas)
{
    // All three tokens get the right that the profile grants on reader 10, so withdrawing it from
    // the profile would have to change three rows and queue commands for them.
    for (int t : {70, 71, 72})
        exec(QString("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (10, "
                     "%1, 1, 255, 'N')")
                 .arg(t));
    exec("delete from control_commands");
    auto grid = NewProfileGrid();
    LoadProfileRows(*grid, 1);
    const int row = grid->findRow("reader_id", 10);
    // The change exists only in the grid's cache until SaveProfile applies it.
    grid->setValue(row, "access_flag", 0);
    // The save carries two changes, a new name and a withdrawn access. After the refusal the
    // profile's name, its rows, the tokens' rights and the command queue are each checked, because
    // a save writes to all four.
    EXPECT_FALSE(SaveProfile({1, false, "Другое имя", " ", 1}, *grid, [](int) { return false; }, {}));
    EXPECT_EQ(value("select profile_name from profiles where profile_id=1").toString(), "Офис");
    EXPECT_EQ(value("select access_flag from access_profiles where profile_id=1 and reader_id=10").toInt(), 1);
    EXPECT_EQ(count("access_rights where access_flag=0"), 0);
    EXPECT_EQ(count("control_commands"), 0);
}

TEST_F(Delivery, ProfileSaveFailingHalfWayLeavesNothing)
{
    for (int t : {70, 71, 72})
        exec(QString("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (10, "
                     "%1, 1, 255, 'N')")
                 .arg(t));
    exec("delete from control_commands");
    // Another workstation holds token 72's right.
    auto otherDb = other();
    // The second connection leaves its update uncommitted, so the row of token 72 stays held and
    // the save cannot change it. The lock must live until SaveProfile has thrown.
    dbkit::Transaction lock(*otherDb, dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(*otherDb, lock, "update access_rights set modes=1 where token_id=72");

    auto grid = NewProfileGrid();
    LoadProfileRows(*grid, 1);
    grid->setValue(grid->findRow("reader_id", 10), "access_flag", 0);
    std::vector<int> progress;
    // The confirmation says yes here, so the save really starts writing and fails on the held row,
    // not on a refusal.
    EXPECT_THROW(SaveProfile({1, false, "Другое имя", " ", 1}, *grid, [](int) { return true; },
                             [&](int done, int) { progress.push_back(done); }),
                 dbkit::DbError);
    // Releasing the row first also undoes the modes change, so the checks below see only what the
    // failed save left behind.
    lock.rollback();
    // SaveProfile has to end its own write transaction when it throws; a transaction left open
    // would carry the half-done work into the next save.
    EXPECT_FALSE(DM->trWrite.isActive());
    EXPECT_EQ(value("select profile_name from profiles where profile_id=1").toString(), "Офис");
    EXPECT_EQ(value("select access_flag from access_profiles where profile_id=1 and reader_id=10").toInt(), 1);
    EXPECT_EQ(count("access_rights where access_flag=0"), 0);
    EXPECT_EQ(count("control_commands"), 0);
    EXPECT_TRUE(grid->hasPendingUpdates()); // the operator can save again
}

TEST_F(Delivery, DeletingAProfileQueuesOneRemovalPerToken)
{
    // Three kinds of rows depend on the profile: the tokens, a department, and a right already
    // handed out to token 70. The deletion has to deal with each of them.
    exec({"insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (10, 70, 1, 255, "
          "'N')",
          "insert into departments (dep_id, dep_name, firm_id, profile_id) values (10, 'Цех', 0, 1)",
          "delete from control_commands"});
    EXPECT_EQ(ProfileTokenCount(1), 3);
    DeleteProfile(1);
    // The removals are queued with ctrl_id 0, one per token and not one per controller. Three in
    // total, with exactly one for the code of token 71, rules out a token being queued twice in
    // place of another.
    EXPECT_EQ(commands("command_code=34 and ctrl_id=0"), 3);
    EXPECT_EQ(commands("command_code=34 and command_data='0100000000000071'"), 1);
    EXPECT_EQ(count("profiles where profile_id=1"), 0);
    EXPECT_EQ(count("tokens where profile_id=1"), 0);
    EXPECT_EQ(count("departments where profile_id=1"), 0);
    EXPECT_EQ(value("select access_flag from access_rights where token_id=70").toInt(), 0);
}

TEST_F(Delivery, TokenSaveKeepsOtherDeferredCommands)
{
    // The planned command is for controller 1 and token 70, the same pair the delivery below
    // writes for, and is due a day ahead. Only its command code sets it apart, so a cleanup by
    // controller and token alone would delete it.
    exec(QString("insert into control_plan (command_id, ctrl_id, reader_code_number, command_code, command_data, "
                 "time_exec, repeat_flag, flag) values (gen_id(command_id_gen, 1), 1, 70, 23, '01', "
                 "current_timestamp + 1, 'N', 'Y')"));
    auto grid = tokenGridWithProfile(70, 1);
    // DeliverTokenRights leaves its work in DM->trWrite, and the caller commits it. Until then the
    // counts below would not see the new rows.
    DeliverTokenRights(*grid, TRightsLayout::ZoneColumn, 70, false);
    DM->trWrite.commit();
    EXPECT_EQ(count("control_plan where command_code=23"), 1);
    EXPECT_EQ(value("select access_flag from access_rights where token_id=70 and reader_id=10").toInt(), 1);
    // Every reader gets a row, also the four that profile 1 does not mention; those keep the
    // default values.
    EXPECT_EQ(count("access_rights where token_id=70"), 6);
}

// The road of one change: a profile copied into a token's rights reaches the
// simulated controllers, the pending mark clears, and the controllers'
// memory read back equals the database's rights.
TEST_F(Delivery, ProfileRightsReachTheControllers)
{
    // The poller runs as its own process and meets the test only through the database file, so
    // everything it has to see must be committed.
    QProcess devpoll;
    devpoll.start(DEVPOLL_PROGRAM, {"--db", file.path(), "--host", "devpoll-test", "--poll-ms", "200"});
    ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
    // The line must be reported as connected before any right is changed. If it never is, the
    // poller's error output is printed with the failure.
    ASSERT_TRUE(waitForStandIn([&] { return value("select status from state_cl where client_id = 1").toInt() == 1; }))
        << devpoll.readAllStandardError().toStdString();

    QStringList seen;
    auto listenDb = other();
    // The listener is registered before the rights are delivered, because an event posted earlier
    // would be missed. It has its own connection, and the list it fills is declared before it and
    // so outlives it.
    dbkit::EventAlerter events(*listenDb);
    events.setEvents({"token_writed"});
    QObject::connect(&events, &dbkit::EventAlerter::eventAlert, [&](const QString& n, int) { seen << n; });
    events.registerEvents();

    auto grid = tokenGridWithProfile(70, 1);
    // The pending mark is set before the delivery. Nothing in the test clears it, so its return to
    // N has to come from the other side.
    exec("update tokens set flag='Y' where token_id=70");
    DeliverTokenRights(*grid, TRightsLayout::ZoneColumn, 70, false);
    DM->trWrite.commit();
    // The grid forgets its pending changes only after the database commit has succeeded; the other
    // way round a failed commit would lose them.
    grid->commitUpdates();

    EXPECT_TRUE(waitForStandIn([&] { return seen.contains("token_writed"); }));
    EXPECT_TRUE(waitForStandIn([&] { return value("select flag from tokens where token_id=70").toString() != "Y"; }));
    EXPECT_EQ(value("select flag from tokens where token_id=70").toString(), "N");

    // Controllers 1 and 3 own the three readers compared below. Each gets a command 29 whose data
    // is its own id, filled in by the same %1.
    for (int ctrl : {1, 3}) {
        exec(QString("insert into control_commands (command_id, ctrl_id, m_command, command_code, command_data, "
                     "command_time, flag) values (gen_id(command_id_gen, 1), %1, 'N', 29, '%1', current_timestamp, "
                     "'Y')")
                 .arg(ctrl));
    }
    exec("execute procedure skd_command");
    // The wait ends when no such command is marked Y or T. It does not tell how the commands
    // ended; the comparison that follows shows that.
    ASSERT_TRUE(waitForStandIn(
        [&] { return count("control_commands where command_code=29 and flag in ('Y','T')") == 0; }));
    for (int reader : {10, 11, 30}) {
        const int want = value(QString("select access_flag from access_rights where token_id=70 and reader_id=%1")
                                   .arg(reader))
                             .toInt();
        // A reader without access may have no row in the table read back, and coalesce with max
        // turns that into 0, the same value the database holds for reader 11.
        const int got = value(QString("select coalesce(max(access_flag), 0) from real_access_rights where "
                                      "token_id=70 and reader_id=%1")
                                  .arg(reader))
                            .toInt();
        EXPECT_EQ(got, want) << "reader " << reader;
    }
    // The loop would also pass if both sides were 0, so the granted reader is checked against a
    // fixed 1.
    EXPECT_EQ(value("select access_flag from real_access_rights where token_id=70 and reader_id=10").toInt(), 1);
    devpoll.terminate();
    devpoll.waitForFinished(5000);
}

} // namespace
