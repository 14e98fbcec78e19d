// The global parameters dialog driven as an operator drives it against a
// real database, and the reload it queues reaching the hardware-server
// stand-in.
#include "ModalRunner.h"
#include "SecondWorkstation.h"
#include "SessionFixture.h"

#include "Peer.h"
#include "StopProcess.h"
#include "StandIn.h"
#include "Wait.h"
#include "formactions.h"
#include "hardware.h"
#include "mainparams.h"
#include "registry.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

static bool operator==(const TMainParams& a, const TMainParams& b)
{
    return a.apb == b.apb && a.userAct == b.userAct && a.tok == b.tok && a.timeExec == b.timeExec;
}

// GoogleTest picks this up for PrintToString and for failed comparisons, so a trace names the four
// values instead of dumping raw bytes.
static void PrintTo(const TMainParams& p, std::ostream* os)
{
    *os << "apb " << p.apb << " user_act " << p.userAct << " tok " << p.tok << " time " << p.timeExec;
}

namespace {

// Four lines on three computers: lines 1 and 2 share host-a, line 3 is on
// host-b, line 4 on host-c.
struct MainParams : SessionFixture {
    void SetUp() override
    {
        SessionFixture::SetUp();
        QStringList lines;
        // Two lines on one host make the reload count meaningful: four lines must give three
        // commands, not four.
        const struct {
            int id;
            const char* host;
        } rows[] = {{1, "host-a"}, {2, "host-a"}, {3, "host-b"}, {4, "host-c"}};
        // QString::arg replaces every %1 at once, so the id also serves as the number in the name
        // and as com_number: row 3 becomes 'Линия 3', 'host-b', 3.
        for (const auto& r : rows)
            lines << QString("insert into clients (client_id, client_name, client_ip, com_number, sernum, speed_com, "
                             "speed_off_com, speed_comex, speed_time, speed_act, log_on, com_on, fast_update_bd, "
                             "need_init, dop, build_id) values (%1, 'Линия %1', '%2', %1, '', 2, 60, 2, 10, 2, 'N', "
                             "'Y', 'N', 'N', 1, 0)")
                         .arg(r.id)
                         .arg(r.host);
        exec(lines);
        registerHardwareWindows();
    }

    void TearDown() override
    {
        // The dialog outlives its closing, so it is deleted here, before the base fixture ends the
        // session. Deleting null is harmless when a test never opened it.
        SetModalRunner(nullptr);
        delete fmMainParams;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    // Opens the dialog from the main menu's item; `drive` acts in it while it
    // is up. Returns the dialog's result.
    int open(const std::function<void(TfmMainParams&)>& drive)
    {
        // -1 is neither Rejected (0) nor Accepted (1), so a dialog that never ran cannot pass for
        // either outcome.
        int result = -1;
        // The callback holds references to this call's locals and is valid only until open()
        // returns; the next open() replaces it and TearDown clears the last one.
        SetModalRunner([&](QDialog* d) {
            auto* f = qobject_cast<TfmMainParams*>(d);
            EXPECT_NE(f, nullptr);
            if (f)
                drive(*f);
            return result = d->result();
        });
        const TWindowEntry* entry = FindWindowByMenu("miMainParams");
        EXPECT_NE(entry, nullptr);
        if (entry)
            entry->show();
        return result;
    }

    // Exactly one button of each pair must be checked, which is why reading the "On" buttons alone
    // is enough for the result.
    static TMainParams shown(const TfmMainParams& f)
    {
        EXPECT_NE(f.rbApbOn->isChecked(), f.rbApbOff->isChecked());
        EXPECT_NE(f.rbPrOn->isChecked(), f.rbPrOff->isChecked());
        EXPECT_NE(f.rbTokOn->isChecked(), f.rbTokOff->isChecked());
        return {f.rbApbOn->isChecked(), f.rbPrOn->isChecked(), f.rbTokOn->isChecked(), f.edTime1->value()};
    }

    static void set(TfmMainParams& f, const TMainParams& p)
    {
        (p.apb ? f.rbApbOn : f.rbApbOff)->click();
        (p.userAct ? f.rbPrOn : f.rbPrOff)->click();
        (p.tok ? f.rbTokOn : f.rbTokOff)->click();
        // QSpinBox clamps to its range without complaint, so a limit below 10000 would surface as
        // a mismatch in the saved timeouts.
        f.edTime1->setValue(p.timeExec);
    }

    int param(const QString& name) { return value("select avalue from main_params where param='" + name + "'").toInt(); }

    // The timeouts of the four long commands and of one other command.
    QList<int> timeouts()
    {
        QList<int> t;
        // The order matters to callers: the first four entries must follow the dialog's timeout,
        // while the last, command 12, must stay at 2000.
        for (int code : {7, 8, 9, 20, 12})
            t << value(QString("select time_exec from commands where command_num=%1").arg(code)).toInt();
        return t;
    }

    // The argument is spliced in as the SET list, so the same helper withdraws a right with 'N'
    // and gives it back with 'Y'. It changes the whole profile of operator 1.
    void revoke(const QString& flags)
    {
        exec("update oper_func set " + flags +
             " where prof_id=(select prof_id from opers where oper_id=1) and "
             "func_id=(select func_id from skud_func where form_name='fmMainParams')");
    }
};

TEST_F(MainParams, EveryParameterIsSavedAndShownAgain)
{
    // Each flag is saved both on and off, and the timeouts include 0, which must be stored as a
    // real value.
    const TMainParams cases[] = {
        {true, false, true, 2000}, {false, true, false, 0}, {true, true, true, 10000},
        {false, false, false, 1500}, {false, false, true, 2000},
    };
    for (const TMainParams& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        messages.clear();
        EXPECT_EQ(open([&](TfmMainParams& f) {
                      set(f, c);
                      f.bbSave->click();
                  }),
                  QDialog::Accepted);
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
        EXPECT_EQ(param("apb"), c.apb ? 1 : 0);
        EXPECT_EQ(param("user_act"), c.userAct ? 1 : 0);
        EXPECT_EQ(param("tok"), c.tok ? 1 : 0);
        // The second case expects 0, 0, 0, 0, 2000. With a timeout of 2000 all five entries agree,
        // so only the other cases can show that command 12 is left alone.
        EXPECT_EQ(timeouts(), (QList<int>{c.timeExec, c.timeExec, c.timeExec, c.timeExec, 2000}));
        EXPECT_FALSE(dm->trWrite.isActive());

        // Shown again from the database, not from what the kept dialog held.
        TMainParams reopened;
        open([&](TfmMainParams& f) {
            set(f, {!c.apb, !c.userAct, !c.tok, 1});
            f.LoadParams();
            reopened = shown(f);
            f.bbCancel->click();
        });
        EXPECT_EQ(reopened, c);
    }
}

TEST_F(MainParams, MissingRowsShowTheDefaultsAndAreCreatedOnSave)
{
    exec("delete from main_params");
    TMainParams first;
    EXPECT_EQ(open([&](TfmMainParams& f) {
                  first = shown(f);
                  f.bbSave->click();
              }),
              QDialog::Accepted);
    EXPECT_EQ(first, (TMainParams{false, false, true, 2000}));
    // One row per flag; the timeout has no row here, as it lives in commands.time_exec.
    EXPECT_EQ(count("main_params"), 3);
    EXPECT_EQ(count("main_params where (param='apb' and avalue=0) or (param='user_act' and avalue=0) or "
                    "(param='tok' and avalue=1)"),
              3);

    // A stored value beside a missing row: the missing one keeps what the
    // dialog shows.
    exec({"update main_params set avalue=1 where param='apb'", "delete from main_params where param='tok'"});
    TMainParams second;
    open([&](TfmMainParams& f) {
        second = shown(f);
        f.bbCancel->click();
    });
    EXPECT_EQ(second, (TMainParams{true, false, true, 2000}));
}

TEST_F(MainParams, SaveQueuesOneReloadPerComputerAndCancelWritesNothing)
{
    open([](TfmMainParams& f) {
        f.rbApbOn->click();
        f.bbCancel->click();
    });
    EXPECT_EQ(param("apb"), 0);
    EXPECT_EQ(count("control_commands"), 0);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        open([](TfmMainParams& f) { f.bbSave->click(); });
        // The inner query sorts before list() joins, which keeps the text comparable. The commands
        // carry zero for controller and line, so the address alone says who they are for.
        const QString hosts =
            value("select list(client_ip, ',') from (select client_ip from control_commands where command_code=101 "
                  "and flag='Y' and ctrl_id=0 and client_id=0 order by client_ip)")
                .toString();
        EXPECT_EQ(hosts, "host-a,host-b,host-c");
        // In the second round the three earlier rows are already marked 'X', yet the total must
        // still be 3: repeated saves may not pile up rows.
        EXPECT_EQ(count("control_commands"), 3);
        // Queued only: the hardware servers read them at their next poll.
        exec("update control_commands set flag='X'");
    }
}

TEST_F(MainParams, FailedSaveChangesNothingSaysSoAndKeepsTheInput)
{
    const QList<int> before = timeouts();
    // Another workstation holds the timeouts while this one saves.
    SecondWorkstation peer(file);
    // Assigning the column to itself locks the row without changing it, so the timeouts can still
    // be compared with `before`.
    peer.hold({"update commands set time_exec=time_exec where command_num=20"});
    const TMainParams input{true, true, false, 3000};
    const int result = open([&](TfmMainParams& f) {
        set(f, input);
        f.bbSave->click();
        EXPECT_NE(f.result(), QDialog::Accepted);
        EXPECT_EQ(shown(f), input);
        // A failed ASSERT leaves only this lambda, not the test; it guards the messages[0] access
        // below.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("Изменения не сохранены.")) << messages[0].toStdString();
        EXPECT_EQ(param("apb"), 0);
        EXPECT_EQ(param("user_act"), 0);
        EXPECT_EQ(param("tok"), 1);
        EXPECT_EQ(timeouts(), before);
        EXPECT_EQ(count("control_commands"), 0);
        // The failure's log entry must survive although everything else the save wrote is undone.
        EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting 'fmMainParams '"), 1);
        EXPECT_FALSE(dm->trWrite.isActive());

        // Once the other workstation lets go, the same input saves.
        peer.release();
        f.bbSave->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(param("apb"), 1);
    EXPECT_EQ(param("tok"), 0);
    EXPECT_EQ(timeouts(), (QList<int>{3000, 3000, 3000, 3000, 2000}));
    EXPECT_EQ(count("control_commands"), 3);
}

TEST_F(MainParams, SaveIsRefusedWithoutTheRight)
{
    revoke("flag_update='N'");
    open([](TfmMainParams& f) {
        QApplication::processEvents();
        EXPECT_FALSE(f.formActions->action("bbSave")->isVisible());
        EXPECT_TRUE(f.bbSave->isHidden());
        f.rbApbOn->click();
        // Triggering the action goes round the hidden button, so the refusal has to come from the
        // save path itself.
        f.formActions->action("bbSave")->trigger();
    });
    EXPECT_EQ(messages, QStringList{Refusal});

    // A right withdrawn while the dialog is open refuses as well.
    revoke("flag_update='Y'");
    messages.clear();
    open([this](TfmMainParams& f) {
        EXPECT_FALSE(f.bbSave->isHidden());
        // The button was shown while the right still existed, so the right must be checked again
        // at the click.
        revoke("flag_update='N'");
        f.rbApbOn->click();
        f.bbSave->click();
    });
    EXPECT_EQ(messages, QStringList{Refusal});
    EXPECT_EQ(param("apb"), 0);
    EXPECT_EQ(count("control_commands"), 0);
}

TEST_F(MainParams, TheHardwareServerStandInRunsTheReload)
{
    if (!QFile::exists(DEVPOLL_PROGRAM))
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    QProcess devpoll;
    devpoll.start(DEVPOLL_PROGRAM, {"--db", file.path(), "--host", "host-b", "--poll-ms", "200"});
    ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
    // Its start marks its line online; the reload is what follows.
    const bool started = waitForStandIn([&] { return count("state_cl where client_id=3 and status=1") == 1; });
    if (started) {
        // Clearing the status first means that a later 1 can only have been written after this
        // point, not left from the start.
        exec("update state_cl set status=0 where client_id=3");
        open([](TfmMainParams& f) { f.bbSave->click(); });
    }
    // Each stage waits only if the one before succeeded, so an early failure does not cost further
    // timeouts.
    const bool done = started && waitForStandIn([&] {
        return count("control_commands where command_code=101 and client_ip='host-b' and flag='X'") == 1;
    });
    const bool online = done && waitForStandIn([&] { return count("state_cl where client_id=3 and status=1") == 1; });
    // The process is stopped before the assertions, since a failed ASSERT returns at once, and
    // before its error output is read, so the log is complete.
    StopProcess(devpoll);
    const std::string log = QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
    ASSERT_TRUE(started) << log;
    ASSERT_TRUE(done) << log;
    EXPECT_TRUE(online) << "the reload reports the line's state again";
    // The other computers' reloads wait for their own servers.
    EXPECT_EQ(count("control_commands where command_code=101 and flag='Y'"), 2);
}

} // namespace
