// The address-setting dialog: its outcome from the command's flag on the
// event "addr_finished", the forced exit, and the whole road through the
// hardware-server stand-in running as a separate process.
#include "ModalRunner.h"
#include "SessionFixture.h"

#include "EventAlerter.h"
#include "Peer.h"
#include "StopProcess.h"
#include "StandIn.h"
#include "Wait.h"
#include "commandqueue.h"
#include "ctrlsave.h"
#include "alarm.h"
#include "eventdispatch.h"
#include "hardware.h"
#include "registry.h"
#include "setaddr.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

// Line 1 of host "host-a" with universal controllers 5 (address 1) and 6
// (address 2); line 2 of host "host-b", which no stand-in serves, with the
// access controller 8.
struct SetAddr : SessionFixture {
    // Later steps go through the session's database, so the base set-up has to come first.
    void SetUp() override
    {
        SessionFixture::SetUp();
        // Rows go in parents first: building, lines, then controllers that name both. The last
        // statement moves the generator to 10, past the hand-written ids 5, 6 and 8, so a
        // controller inserted later through it cannot collide with them.
        exec({"insert into buildings (build_id, build_name) values (1, 'Корпус А')",
              "insert into clients (client_id, client_name, client_ip, com_number, com_on, build_id) values (1, "
              "'Линия 1', 'host-a', 1, 'Y', 1)",
              "insert into clients (client_id, client_name, client_ip, com_number, com_on, build_id) values (2, "
              "'Линия 2', 'host-b', 2, 'Y', 1)",
              "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id) values (5, "
              "1, 1, 1, 'Вход', 0, 0)",
              "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id) values (6, "
              "1, 1, 2, 'Выход', 0, 0)",
              "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id) values (8, "
              "2, 1, 1, 'Склад', 0, 1)",
              "set generator ctrl_id_gen to 10"});
        registerHardwareWindows();
    }

    void TearDown() override
    {
        // The runners capture locals of the test by reference, so the last one is dropped before
        // anything else is taken down. The form goes while the session still exists; deleting it
        // is harmless if no dialog was ever made.
        SetModalRunner(nullptr);
        delete fmSetAddr;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    // Command 600 for the controller, committed as a save commits it.
    int queueAddr(int ctrlId, const QString& address)
    {
        // The command and its notification are both issued before the commit, and the id is
        // returned after it, so a caller holds the id of a row that other connections can already
        // see.
        dbkit::TransactionGuard guard(dm->trWrite);
        const int id = AddControlCommand(cmdAddrMode, ctrlId, 0, address);
        NotifyCommandServer();
        guard.commit();
        return id;
    }

    // What the hardware server writes back, and the event that follows.
    void answer(int commandId, const QString& flag)
    {
        // The flag is written before the event is run, because the event itself names no command
        // and the outcome has to be read from the row. The hooks are called directly, so the
        // dialog has reacted by the time this returns and a test can check it on the next line.
        exec(QString("update control_commands set flag='%1' where command_id=%2").arg(flag).arg(commandId));
        RunEventHooks(EvAddrFinished, {EvAddrFinished, 0}, {WellKnownForms::Addr});
    }

    // Packs code, data and flag into one string, such as "602/03/Y", so one comparison covers all
    // three. In SQL a null in any of them makes the whole string null, which arrives here as empty
    // text.
    QString row(int commandId)
    {
        return value(QString("select command_code || '/' || command_data || '/' || flag from control_commands where "
                             "command_id=%1")
                         .arg(commandId))
            .toString();
    }
};

TEST_F(SetAddr, TheCommandsFlagEndsTheWaitWithItsOutcome)
{
    struct Case {
        const char* flag;
        int result;
    };
    // X, E and F end the wait; Y and T must leave it running. The order matters as well: the pass
    // with Y follows the one that ended in sarBadAnswer, so it passes only if each opening starts
    // again from sarNoOutcome.
    for (const Case& c : {Case{"X", sarSet}, Case{"E", sarTaken}, Case{"F", sarBadAnswer}, Case{"Y", sarNoOutcome},
                          Case{"T", sarNoOutcome}}) {
        SCOPED_TRACE(c.flag);
        const int id = queueAddr(8, "03");
        bool ended = false;
        // The runner takes the place of the modal loop. It returns 0 in every pass while the
        // expected results differ, so the outcome has to come from the form's Result and not from
        // this value.
        SetModalRunner([&](QDialog* d) {
            EXPECT_EQ(d->objectName(), "fmSetAddr");
            EXPECT_EQ(d->windowTitle(), "Установка сетевого адреса");
            EXPECT_FALSE(d->windowFlags().testFlag(Qt::WindowCloseButtonHint));
            answer(id, c.flag);
            // Read while the runner is still active, so it shows that the event set the outcome
            // and not some step after the dialog was left.
            ended = fmSetAddr->Result != sarNoOutcome;
            return 0;
        });
        EXPECT_EQ(ShowSetAddrDialog(id), c.result);
        EXPECT_EQ(ended, c.result != sarNoOutcome);
        EXPECT_EQ(row(id).left(4), "600/") << "only the exit button changes the command";
    }
}

TEST_F(SetAddr, AnAnswerToAnotherCommandLeavesTheDialogWaiting)
{
    const int mine = queueAddr(8, "03");
    const int other = queueAddr(5, "04");
    SetModalRunner([&](QDialog* d) {
        // Shown by hand because the runner replaces the modal loop; without it the visibility
        // checks below would have nothing to prove.
        d->show();
        // The same event serves both commands, so the dialog has to look up its own row, still
        // unanswered, and go on waiting.
        answer(other, "X");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(fmSetAddr->Result, sarNoOutcome);
        answer(mine, "E");
        EXPECT_FALSE(d->isVisible());
        return 0;
    });
    EXPECT_EQ(ShowSetAddrDialog(mine), sarTaken);

    // The form stays; a later event, with the dialog closed, changes nothing.
    ASSERT_TRUE(fmSetAddr);
    // X would turn the result into sarSet if the closed dialog still listened.
    exec(QString("update control_commands set flag='X' where command_id=%1").arg(mine));
    RunEventHooks(EvAddrFinished, {EvAddrFinished, 0}, {WellKnownForms::Addr});
    EXPECT_EQ(fmSetAddr->Result, sarTaken);
}

TEST_F(SetAddr, AnAnswerThatCameBeforeTheDialogOpenedIsTaken)
{
    const int id = queueAddr(8, "03");
    // No event is run here: the flag has to be found in the row when the dialog is opened.
    exec(QString("update control_commands set flag='F' where command_id=%1").arg(id));
    bool shown = false;
    SetModalRunner([&](QDialog*) {
        shown = true;
        return 0;
    });
    EXPECT_EQ(ShowSetAddrDialog(id), sarBadAnswer);
    // The outcome was known at the start, so the modal step must be skipped altogether.
    EXPECT_FALSE(shown);
}

TEST_F(SetAddr, ForcedExitTurnsTheWaitingCommandIntoTheExitCommand)
{
    const int id = queueAddr(8, "03");
    SetModalRunner([&](QDialog* d) {
        d->show();
        // Neither Escape nor closing leaves the mode behind the server's back.
        QTest::keyClick(d, Qt::Key_Escape);
        d->close();
        EXPECT_TRUE(d->isVisible());
        // The button rewrites code 600 to 602 in the same row and keeps the address, giving
        // "602/03/Y".
        fmSetAddr->RzBitBtn1->click();
        EXPECT_FALSE(d->isVisible());
        return 0;
    });
    EXPECT_EQ(ShowSetAddrDialog(id), sarForcedExit);
    EXPECT_EQ(row(id), "602/03/Y");
    // A write transaction left open here would keep the changed command hidden from the server and
    // its row locked.
    EXPECT_FALSE(dm->trWrite.isActive());

    // A command answered already keeps its code: its answer is the outcome.
    const int answered = queueAddr(8, "04");
    SetModalRunner([&](QDialog*) {
        // Again without an event, so the dialog still believes it is waiting and the button press
        // itself has to notice the flag.
        exec(QString("update control_commands set flag='X' where command_id=%1").arg(answered));
        fmSetAddr->RzBitBtn1->click();
        return 0;
    });
    EXPECT_EQ(ShowSetAddrDialog(answered), sarSet);
    EXPECT_EQ(row(answered), "600/04/X");
}

TEST_F(SetAddr, ForcedExitWhileTheServerHoldsTheCommandSaysSoAndKeepsWaiting)
{
    const int id = queueAddr(8, "03");
    auto db = other();
    // A second connection plays the server, with its own transaction that stays open across the
    // first press.
    dbkit::Transaction tr(*db, dbkit::Transaction::ReadCommittedWrite);
    SetModalRunner([&](QDialog* d) {
        d->show();
        // The uncommitted update locks the row but leaves its code and flag alone, so the first
        // press fails on the lock and not on an answer.
        dbkit::execSql(*db, tr, QString("update control_commands set response_data='' where command_id=%1").arg(id));
        fmSetAddr->RzBitBtn1->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(fmSetAddr->Result, sarNoOutcome);
        EXPECT_EQ(messages.size(), 1);
        // The rollback frees the row, so the second press can write the exit command.
        tr.rollback();
        fmSetAddr->RzBitBtn1->click();
        return 0;
    });
    EXPECT_EQ(ShowSetAddrDialog(id), sarForcedExit);
    EXPECT_EQ(row(id), "602/03/Y");
    // Counted after both presses: the refused one leaves a single entry and the successful one
    // adds none.
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting with 'fmSetAddr '"), 1);
}

// The stand-in as a separate process, its events arriving through the
// workstation's own dispatch.
struct SetAddrWithServer : SetAddr {
    QProcess devpoll;
    std::unique_ptr<dbkit::EventAlerter> alerter;
    std::unique_ptr<TEventDispatch> dispatch;
    int addrEvents = 0;

    void SetUp() override
    {
        SetAddr::SetUp();
        dispatch = std::make_unique<TEventDispatch>([] {}, AlarmPopups());
        alerter = std::make_unique<dbkit::EventAlerter>(dm->IBDB);
        RegisterDatabaseEvents(*alerter);
        // The callback uses dispatch, so the alerter must be gone before dispatch is.
        QObject::connect(alerter.get(), &dbkit::EventAlerter::eventAlert, [this](const QString& name, int) {
            if (name == EvAddrFinished)
                ++addrEvents;
            dispatch->Dispatch(name);
        });
    }

    void TearDown() override
    {
        // The process has the same database open, so it stops before the session ends. The
        // explicit resets matter too: members are destroyed in reverse order of declaration, which
        // would remove dispatch while the alerter could still call it.
        StopProcess(devpoll);
        alerter.reset();
        dispatch.reset();
        SetAddr::TearDown();
    }

    bool start()
    {
        devpoll.start(DEVPOLL_PROGRAM, {"--db", file.path(), "--host", "host-a", "--poll-ms", "200"});
        return devpoll.waitForStarted(StandInWaitMs)
            && waitForStandIn([&] { return value("select status from state_cl where client_id=1").toInt() == 1; });
    }

    // Runs the dialog as the operator sees it: shown until it closes by
    // itself; pressed out after a long wait so that a lost answer fails the
    // test instead of hanging it.
    void waitInDialog()
    {
        // The runner stays set, so one call serves every dialog the test opens afterwards.
        SetModalRunner([](QDialog* d) {
            d->show();
            if (!waitForStandIn([d] { return !d->isVisible(); }))
                fmSetAddr->RzBitBtn1->click();
            return 0;
        });
    }
};

TEST_F(SetAddrWithServer, SavedControllerWaitsForTheServersAnswer)
{
    if (!QFile::exists(DEVPOLL_PROGRAM))
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    ASSERT_TRUE(start()) << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
    waitInDialog();
    struct Case {
        int address;
        int result;
        const char* flag;
    };
    // 2 belongs to controller 6 on the same line.
    for (const Case& c : {Case{3, sarSet, "X"}, Case{2, sarTaken, "E"}}) {
        SCOPED_TRACE(c.address);
        TCtrlEditValues v;
        v.kind = ckUniversal;
        v.ctrl.clientId = 1;
        v.ctrl.name = QString("Новый %1").arg(c.address);
        v.ctrl.number = c.address;
        v.ctrl.priority = 1;
        v.setAddr = true;
        const TCtrlSaveResult r = InsertCtrl(v);
        ASSERT_TRUE(r.saved) << r.message.toStdString();
        ASSERT_GT(r.addrCommandId, 0);
        EXPECT_EQ(ShowSetAddrDialog(r.addrCommandId), c.result) << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
        // The address is padded to two digits: 3 gives "600/03/X" and 2 gives "600/02/E".
        EXPECT_EQ(row(r.addrCommandId), QString("600/%1/%2").arg(c.address, 2, 10, QChar('0')).arg(c.flag));
    }
}

TEST_F(SetAddrWithServer, ForcedExitIsCarriedOutAsTheExitCommand)
{
    if (!QFile::exists(DEVPOLL_PROGRAM))
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    // Pressed before any server took the command.
    const int id = queueAddr(5, "03");
    SetModalRunner([](QDialog* d) {
        d->show();
        fmSetAddr->RzBitBtn1->click();
        return 0;
    });
    EXPECT_EQ(ShowSetAddrDialog(id), sarForcedExit);
    EXPECT_EQ(row(id), "602/03/Y");

    // Started after the exit was written, so the server has to pick up a command that was already
    // waiting.
    ASSERT_TRUE(start()) << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
    EXPECT_TRUE(waitForStandIn([&] { return row(id) == "602/03/X"; })) << row(id).toStdString();
    // Waited for separately, as the row can be read before its event has reached this process.
    EXPECT_TRUE(waitForStandIn([&] { return addrEvents > 0; }));
    EXPECT_EQ(fmSetAddr->Result, sarForcedExit) << "the answer after the dialog closed changes nothing";
}

TEST_F(SetAddrWithServer, TheServersAnswerToAnotherCommandLeavesTheDialogWaiting)
{
    if (!QFile::exists(DEVPOLL_PROGRAM))
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    ASSERT_TRUE(start()) << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
    // Controller 8's line has no server: its command waits.
    const int mine = queueAddr(8, "03");
    SetModalRunner([&](QDialog* d) {
        d->show();
        const int other = queueAddr(5, "01");
        // Both the event and the answered row are awaited; otherwise the checks below could pass
        // before the dialog had anything to react to.
        EXPECT_TRUE(waitForStandIn([&] { return addrEvents > 0 && row(other) == "600/01/X"; }));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(fmSetAddr->Result, sarNoOutcome);
        fmSetAddr->RzBitBtn1->click();
        return 0;
    });
    EXPECT_EQ(ShowSetAddrDialog(mine), sarForcedExit);
    // The flag stays Y because no server takes commands for this line.
    EXPECT_EQ(row(mine), "602/03/Y");
}

} // namespace
