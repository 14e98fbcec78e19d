// The dispatch of database events to the open windows, the sounds and the
// alarm pop-ups; the end-to-end cases run orvex-devpoll beside it.

#include "StopProcess.h"
#include "alarm.h"
#include "eventdispatch.h"
#include "test_mdi_fixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

namespace {

struct Dispatch : MdiFixture {
    std::unique_ptr<TEventDispatch> dispatch;
    int statusClears = 0;
    QStringList calls; // "form:reaction" in the order the hooks ran

    void SetUp() override
    {
        MdiFixture::SetUp();
        dispatch = std::make_unique<TEventDispatch>([this] { ++statusClears; }, AlarmPopups());
    }
    void TearDown() override
    {
        dispatch.reset();
        MdiFixture::TearDown();
    }

    void hook(const QString& reaction, const QString& form)
    {
        RegisterEventHook(reaction, form, [this, reaction, form](const TDbEvent& e) {
            calls << form + ":" + reaction + (e.ctrlId ? "#" + QString::number(e.ctrlId) : QString());
        });
    }

    // Person 7 with token 70 at reader 10 of controller 1.
    void people()
    {
        exec({"insert into clients (client_id, client_name, client_ip, build_id) values (1, 'Линия 1', 'h', 0)",
              "insert into controllers (ctrl_id, client_id, build_id, ctrl_name) values (1, 1, 0, 'Вход')",
              "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (10, 1, 'дверь', 0)",
              "insert into users (user_id, user_fam, user_name, user_sname) values (7, 'Иванов', 'Иван', 'Иванович')",
              "insert into tokens (token_id, token_code_number, user_id) values (70, '0100000000000001', 7)"});
    }
    void alarm(int logId, int userId, const QString& date)
    {
        exec(QString("insert into event_alarm (log_id, event_date, event_code, user_id, token_id, reader_id, ctrl_id) "
                     "values (%1, '%2', 21, %3, 70, 10, 1)")
                 .arg(logId)
                 .arg(date)
                 .arg(userId));
    }
};

} // namespace

TEST_F(Dispatch, ReactionsRunInThePrescribedWindowOrderAndOnlyForOpenWindows)
{
    FakeWindow ctrl{"fmCtrl"}, client{"fmClient"}, doorst{"fmDoorst"}, events{"fmEvents"}, uprava{"fmUprava"};
    for (FakeWindow* w : {&ctrl, &client, &doorst, &events, &uprava})
        w->registerAs();
    // Registered against the prescribed order, to show the dispatch sorts them.
    for (const QString& f : QStringList{"fmDoorst", "fmClient", "fmCtrl"})
        hook(EvCtrl, f);
    for (const QString& f : QStringList{"fmCtrl", "fmDoorst", "fmEvents", "fmUprava"})
        hook(EvPassOrNoPass, f);
    ctrl.show();
    client.show();
    doorst.show();
    events.show();
    // Remote control is closed: its hook must not run.

    dispatch->Dispatch("ctrl12");
    EXPECT_EQ(calls, (QStringList{"fmCtrl:ctrl#12", "fmClient:ctrl#12", "fmDoorst:ctrl#12"}));
    calls.clear();
    dispatch->Dispatch("event_no_pass");
    EXPECT_EQ(calls, (QStringList{"fmEvents:event_no_pass", "fmDoorst:event_no_pass", "fmCtrl:event_no_pass"}));
    EXPECT_FALSE(dispatch->PendingNoPass);
    EXPECT_FALSE(dispatch->EventRefreshBusy);
    EXPECT_GE(statusClears, 2);

    // "dev" events and "errftdi" have no reaction of their own.
    calls.clear();
    dispatch->Dispatch("dev12");
    dispatch->Dispatch("errftdi");
    EXPECT_TRUE(calls.isEmpty()) << calls.join(",").toStdString();
}

// A window may answer the quiet repeat more cheaply than a new report, so
// the hook is told which one it runs for.
TEST_F(Dispatch, TheQuietAnswerIsMarkedAsARepeat)
{
    FakeWindow doorst{"fmDoorst"};
    doorst.registerAs();
    doorst.show();
    QList<bool> again;
    RegisterEventHook(EvCtrl, "fmDoorst", [&](const TDbEvent& e) { again << e.again; });
    dispatch->Dispatch("ctrl12");
    ASSERT_TRUE(waitFor([&] { return again.size() >= 2; }, 4 * TEventDispatch::SettleMs));
    EXPECT_EQ(again, (QList<bool>{false, true}));
}

TEST_F(Dispatch, AFailingOrClosedWindowNeitherStopsTheOthersNorLeavesTheBusyMark)
{
    FakeWindow ctrl{"fmCtrl"}, events{"fmEvents"}, pass{"fmPass"};
    for (FakeWindow* w : {&ctrl, &events, &pass})
        w->registerAs();
    events.show();
    pass.show();
    // The controller list is closed: its hook would touch a freed window.
    RegisterEventHook(EvPassOrNoPass, "fmCtrl", [](const TDbEvent&) { ADD_FAILURE() << "closed window refreshed"; });
    RegisterEventHook(EvPass, "fmPass", [](const TDbEvent&) { throw std::runtime_error("pass monitor broke"); });
    RegisterEventHook(EvPassOrNoPass, "fmEvents", [](const TDbEvent&) {
        throw dbkit::DbError("lock conflict on no wait transaction");
    });
    hook(EvPassOrNoPass, "fmEvents");

    dispatch->Dispatch("event_pass");
    EXPECT_EQ(calls, QStringList{"fmEvents:event_no_pass"});
    EXPECT_EQ(sounds, QStringList{SndPass}) << "the pass sound still plays after a failed refresh";
    EXPECT_FALSE(dispatch->EventRefreshBusy);
    EXPECT_FALSE(dispatch->PendingPass);

    // The next event is refreshed again: nothing was left half done.
    calls.clear();
    dispatch->Dispatch("event_pass");
    EXPECT_EQ(calls, QStringList{"fmEvents:event_no_pass"});
}

TEST_F(Dispatch, EveryEventIsAnsweredOnceMoreWhenQuietWithoutItsSound)
{
    people();
    FakeWindow uprava{"fmUprava"};
    uprava.registerAs();
    uprava.show();
    // The window reads what the command's transaction wrote; the engine may
    // let it see those rows only a moment after the event.
    dbkit::DataSet quCom(dm->IBDB, dm->trRead);
    quCom.setSelectSql("select command_id from control_commands where command_id = 501");
    quCom.open();
    RegisterEventHook(EvCommandExecuted, "fmUprava", [&](const TDbEvent& e) {
        calls << "fmUprava:" + e.name;
        quCom.reopen("command_id");
    });
    hook(EvPassOrNoPass, "fmUprava");

    dispatch->Dispatch("command_executed");
    dispatch->Dispatch("event_pass");
    EXPECT_EQ(calls, (QStringList{"fmUprava:command_executed", "fmUprava:event_no_pass"}));
    EXPECT_EQ(sounds, QStringList{SndPass});
    EXPECT_EQ(quCom.rowCount(), 0);
    exec("insert into control_commands (command_id, command_code, flag) values (501, 12, 'X')");
    calls.clear();
    sounds.clear();

    ASSERT_TRUE(waitFor([&] { return calls.size() >= 2; }, 10000));
    EXPECT_EQ(quCom.rowCount(), 1) << "the row committed after the first refresh is shown";
    EXPECT_EQ(calls.count("fmUprava:command_executed"), 1);
    EXPECT_EQ(calls.count("fmUprava:event_no_pass"), 1);
    EXPECT_TRUE(sounds.isEmpty()) << "the pass sound plays once, at the first delivery";
    // Settled: nothing comes back after that.
    calls.clear();
    waitFor([] { return false; }, 3 * TEventDispatch::SettleMs);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(",").toStdString();
}

TEST_F(Dispatch, NoSecondRefreshWhileAnAlarmPopUpIsOpen)
{
    people();
    alarm(31, 7, "2026-01-01 10:00:00");
    FakeWindow events{"fmEvents"};
    events.registerAs();
    events.show();
    hook(EvPassOrNoPass, "fmEvents");

    AlarmAnswerer answer;
    bool refreshedWhileShown = false;
    bool waited = false;
    answer.whileShown = [&] {
        if (waited)
            return;
        waited = true;
        // The pop-up stays open well past the quiet time.
        waitFor([] { return false; }, 3 * TEventDispatch::SettleMs);
        refreshedWhileShown = !calls.isEmpty();
    };
    dispatch->Dispatch("event_alarm");
    EXPECT_FALSE(refreshedWhileShown);
    EXPECT_EQ(answer.shownIds, QList<qint64>{31});
    ASSERT_TRUE(waitFor([&] { return calls.size() >= 2; }, 10000));
    EXPECT_EQ(answer.shownIds, QList<qint64>{31}) << "an acknowledged alarm does not pop up again";
    EXPECT_EQ(sounds.count(SndPassAlarm), 1);
}

TEST_F(Dispatch, SwitchesDecideWhatAPassAndAnAlarmDo)
{
    people();
    FakeWindow events{"fmEvents"};
    events.registerAs();
    events.show();
    hook(EvPassOrNoPass, "fmEvents");

    struct Case {
        const char* event;
        bool live, sound, needAlarm, alarmPending;
        QStringList sounds;
        int refreshes; // by the delivery; its quiet answer refreshes as many again
        int popups;
    } cases[] = {
        {"event_pass", true, true, true, false, {SndPass}, 1, 0},
        {"event_pass", true, false, true, false, {}, 1, 0},
        {"event_pass", false, true, true, false, {}, 0, 0},
        // The alarm sound and pop-up come first; the journals and the pass
        // sound only after the last pop-up is closed.
        {"event_alarm", true, true, true, true, {SndPassAlarm, SndAlarm, SndPass}, 1, 1},
        {"event_alarm", true, true, false, true, {SndPassAlarm, SndPass}, 1, 0},
        // Live events off: no refresh, yet the alarm still pops up.
        {"event_alarm", false, true, true, true, {SndPassAlarm, SndAlarm}, 0, 1},
        {"event_alarm", false, false, true, true, {}, 0, 1},
    };
    int logId = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + " live=" + std::to_string(c.live) + " sound=" + std::to_string(c.sound)
                     + " needAlarm=" + std::to_string(c.needAlarm));
        exec("delete from event_alarm");
        if (c.alarmPending)
            alarm(++logId, 7, "2026-01-01 10:00:00");
        LiveEventsOn = c.live;
        SoundOn = c.sound;
        NeedAlarm = c.needAlarm;
        sounds.clear();
        calls.clear();
        AlarmAnswerer answer;
        bool refreshedAfterPopups = true;
        answer.whileShown = [&] { refreshedAfterPopups = calls.isEmpty(); };
        // A dispatch of its own per case: the earlier cases' names, answered
        // again once quiet, must not land in this one while a pop-up waits.
        dispatch = std::make_unique<TEventDispatch>([this] { ++statusClears; }, AlarmPopups());
        dispatch->Dispatch(c.event);
        // Counted once the event is settled: its quiet answer comes SettleMs
        // after the delivery, inside the pop-up's wait when that is slower.
        waitFor([&] { return calls.size() >= 2 * c.refreshes; }, 10000);
        waitFor([] { return false; }, 2 * TEventDispatch::SettleMs);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(calls.size(), 2 * c.refreshes) << "the delivery and its quiet answer";
        EXPECT_EQ(answer.shownIds.size(), c.popups);
        EXPECT_TRUE(refreshedAfterPopups);
        EXPECT_FALSE(AlarmShowing);
    }
}

TEST_F(Dispatch, EveryPendingAlarmPopsUpOldestFirstAndIsGoneOnceAcknowledged)
{
    people();
    alarm(12, 7, "2026-01-01 10:05:00");
    alarm(11, 7, "2026-01-01 10:00:00");
    // His person row was deleted behind the database's back: still an alarm.
    alarm(13, 999, "2026-01-01 10:06:00");
    exec("update event_alarm set reader_id = 555 where log_id = 13");

    AlarmAnswerer answer;
    EXPECT_TRUE(ShowAlarms());
    EXPECT_EQ(answer.shownIds, (QList<qint64>{11, 12, 13}));
    EXPECT_EQ(answer.shownUsers[0], "Иванов Иван Иванович");
    EXPECT_EQ(answer.shownPlaces[0], "Вход - дверь");
    EXPECT_EQ(answer.shownUsers[2], "(неизвестный пользователь)");
    EXPECT_EQ(answer.shownPlaces[2], "(неизвестное место)");
    EXPECT_EQ(count("event_alarm"), 0);
    EXPECT_FALSE(ShowAlarms()) << "nothing left to show";
}

TEST_F(Dispatch, ASecondAlarmWhileAPopUpIsOpenOpensNoSecondPopUp)
{
    people();
    alarm(21, 7, "2026-01-01 10:00:00");
    FakeWindow events{"fmEvents"};
    events.registerAs();
    events.show();
    hook(EvPassOrNoPass, "fmEvents");

    AlarmAnswerer answer;
    bool nested = false;
    answer.whileShown = [&] {
        if (nested)
            return;
        nested = true;
        alarm(22, 7, "2026-01-01 10:01:00");
        sounds.clear();
        dispatch->Dispatch("event_alarm");
        // Its sound and its refresh, but no pop-up of its own.
        EXPECT_EQ(sounds, (QStringList{SndPassAlarm, SndPass}));
        EXPECT_EQ(calls, QStringList{"fmEvents:event_no_pass"});
    };
    dispatch->Dispatch("event_alarm");
    EXPECT_TRUE(nested);
    EXPECT_EQ(answer.shownIds, QList<qint64>{21});
    EXPECT_EQ(count("event_alarm where log_id = 22"), 1) << "left for the next ShowAlarms";
    EXPECT_TRUE(ShowAlarms());
    EXPECT_EQ(answer.shownIds, (QList<qint64>{21, 22}));
}

TEST_F(Dispatch, AWrittenTokenEndsTheWaitOnlyWhenItsFlagLeavesY)
{
    people();
    // Sent to the controllers: 'Y' until the hardware server has written it.
    exec("insert into tokens (token_id, token_code_number, user_id, flag) values (71, '0100000000000002', 7, 'Y')");
    dbkit::DataSet tokens(dm->IBDB, dm->trRead);
    tokens.setSelectSql("select token_id, flag from tokens where user_id = 7 order by token_id");
    tokens.open();
    ASSERT_TRUE(tokens.locate("token_id", 71));

    bool pending = false;
    RefreshWrittenToken(tokens, "token_id", pending);
    EXPECT_FALSE(pending) << "not waiting: nothing to do";

    pending = true;
    RefreshWrittenToken(tokens, "token_id", pending);
    EXPECT_TRUE(pending) << "still 'Y'";
    exec("update tokens set flag = 'N' where token_id = 71");
    RefreshWrittenToken(tokens, "token_id", pending);
    EXPECT_FALSE(pending);
    EXPECT_EQ(tokens.field("flag").toString(), "N");
    EXPECT_EQ(tokens.field("token_id").toInt(), 71) << "the cursor stays on the written token";
}

// --- with the hardware-server stand-in as a separate process ---------------

namespace {

struct LiveDispatch : MdiFixture {
    QProcess devpoll;
    std::unique_ptr<TfmMDI> mdi;

    void SetUp() override
    {
        MdiFixture::SetUp();
        exec({"insert into clients (client_id, client_name, client_ip, com_number, build_id) "
              "values (1, 'Линия 1', 'mdi-test', 5, 0)",
              "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
              "values (1, 1, 0, 1, 'Вход', 1, 0, 4097)",
              "insert into readers (reader_id, ctrl_id, description, reader_code_number, opening_time) "
              "values (10, 1, 'вход', 0, 1)",
              "insert into users (user_id, user_fam, user_name, user_sname) values (7, 'Иванов', 'Иван', 'Иванович')",
              "insert into tokens (token_id, token_code_number, token_code_mix, user_id) "
              "values (70, '0100000000000001', '0000000000000A01', 7)"});
        mdi = std::make_unique<TfmMDI>();
        fmMDI = mdi.get();
    }
    void TearDown() override
    {
        StopProcess(devpoll);
        if (HasFailure())
            std::fprintf(stderr, "orvex-devpoll:\n%s\n", devpoll.readAllStandardError().constData());
        mdi.reset();
        MdiFixture::TearDown();
    }

    static QString writeScenario(const QString& name, const QByteArray& steps)
    {
        const QString path = testTempDir() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(steps);
        return path;
    }

    void startDevpoll(const QStringList& extra = {})
    {
        const QString program = QCoreApplication::applicationDirPath() + "/orvex-devpoll";
        ASSERT_TRUE(QFileInfo::exists(program)) << "build orvex-devpoll beside the tests";
        devpoll.start(program, QStringList{"--db", file.path(), "--host", "mdi-test", "--poll-ms", "200"} + extra);
        ASSERT_TRUE(devpoll.waitForStarted(5000));
        ASSERT_TRUE(waitFor([&] { return value("select status from state_cl where client_id = 1").toInt() == 1; },
                            15000));
    }
};

} // namespace

TEST_F(LiveDispatch, AnExecutedCommandRefreshesTheWaitingWindow)
{
    // The remote-control window waits for its command's answer.
    FakeWindow uprava{"fmUprava"};
    uprava.registerAs("miUprava");
    dbkit::DataSet quCom(dm->IBDB, dm->trRead);
    quCom.setSelectSql("select command_id, flag from control_commands order by command_id");
    QStringList seen; // the flag the window read at each refresh
    RegisterEventHook(EvCommandExecuted, "fmUprava", [&](const TDbEvent&) {
        quCom.reopen("command_id");
        seen << (quCom.rowCount() ? quCom.field("flag").toString() : QString("-"));
    });
    mdi->StartSession();
    uprava.show();
    ASSERT_TRUE(mdi->SIBfibEventAlerter1->events().contains("ctrl1"));
    quCom.open();
    startDevpoll();

    exec({"select command_id from pr_add_control_command(1, 0, 12, '', 0, 0)", "execute procedure skd_command"});
    ASSERT_TRUE(waitFor([&] { return quCom.rowCount() == 1 && quCom.field("flag").toString() == "X"; }, 15000))
        << "refreshes read: " << seen.join(",").toStdString() << "; in the database: "
        << value("select list(flag) from control_commands").toString().toStdString();
}

TEST_F(LiveDispatch, APassOfTheScenarioReachesTheDispatchWithItsSound)
{
    const QString scenario = writeScenario("passes.txt", "1 1 0 0100000000000001 pass\n4 1 0 0100000000000001 pass\n");

    // Written rights: the controller knows the token and lets it pass.
    exec({"insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (10, 70, 1, 255, 'Y')",
          "update access_rights set flag = 'N' where token_id = 70"});
    FakeWindow pass{"fmPass"};
    pass.registerAs("miPass");
    int passRefreshes = 0;
    RegisterEventHook(EvPass, "fmPass", [&](const TDbEvent&) { ++passRefreshes; });
    mdi->StartSession();
    pass.show();
    SoundOn = false;
    startDevpoll({"--scenario", scenario});
    ASSERT_TRUE(waitFor([&] { return passRefreshes > 0; }, 15000))
        << "events: " << value("select list(event_code) from event_log").toString().toStdString();
    EXPECT_FALSE(sounds.contains(SndPass)) << "sounds are off";

    // The second pass, three seconds later, with sounds on. The first one's
    // quiet second refresh plays nothing.
    SoundOn = true;
    const int first = passRefreshes;
    ASSERT_TRUE(waitFor([&] { return sounds.contains(SndPass); }, 15000));
    EXPECT_GT(passRefreshes, first);
}

TEST_F(LiveDispatch, AnAlarmOfTheScenarioPopsUpAndItsAcknowledgementRemovesItsRow)
{
    const QString scenario = writeScenario("alarm.txt", "1 1 0 - 21\n");

    LiveEventsOn = false; // the alarm still pops up
    AlarmAnswerer answer;
    mdi->StartSession();
    startDevpoll({"--scenario", scenario});
    ASSERT_TRUE(waitFor([&] { return !answer.shownIds.isEmpty(); }, 15000));
    EXPECT_TRUE(waitFor([&] { return count("event_alarm") == 0; }));
    EXPECT_EQ(sounds.first(), SndPassAlarm);
}
