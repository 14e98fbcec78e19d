// The controller search on a line: the scan queued for the hardware server,
// its rows listed as they arrive, and the transfer that creates the found
// controllers once, against a real database and the hardware-server
// stand-in.
#include "ModalRunner.h"
#include "SessionFixture.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "Peer.h"
#include "StopProcess.h"
#include "StandIn.h"
#include "Wait.h"
#include "client.h"
#include "commandqueue.h"
#include "findctrl.h"
#include "formactions.h"
#include "hardware.h"
#include "registry.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

// Lines 1 (host-a, building 1) and 2 (host-b) share COM port 3, as lines of
// two computers do. Line 1 holds the configured universal controller 5.
struct FindCtrl : SessionFixture {
    // The base fixture goes first, as the inserts need its database. Setting the generator to 10
    // gives the first transferred controller id 11, the next 12 and so on, and tests below count
    // on those ids.
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec({"insert into buildings (build_id, build_name) values (1, 'Корпус А')",
              "insert into clients (client_id, client_name, client_ip, com_number, com_on, build_id) values "
              "(1, 'Линия 1', 'host-a', 3, 'Y', 1)",
              "insert into clients (client_id, client_name, client_ip, com_number, com_on, build_id) values "
              "(2, 'Линия 2', 'host-b', 3, 'Y', 0)",
              "insert into state_cl (client_id, status, refresh) values (1, 0, current_timestamp)",
              "insert into state_cl (client_id, status, refresh) values (2, 0, current_timestamp)",
              "insert into controllers (ctrl_id, client_id, build_id, addr, raddr, ser_num, hard_version, "
              "ctrl_name, state_id) values (5, 1, 1, 1, 1, 257, '01.05', 'Вход', 0)",
              "set generator ctrl_id_gen to 10"});
    }

    void TearDown() override
    {
        // The runner goes first, because a test may have installed one that refers to its own
        // local variables. The windows are deleted before the base fixture ends the session;
        // deleting a null pointer does nothing.
        SetModalRunner(nullptr);
        delete fmFindCtrl;
        delete fmClient;
        ClearRegistry();
        SetFindCtrlProc(nullptr);
        SessionFixture::TearDown();
    }

    // Creates the shared window on first use and prepares it anew on each call. Client 1 gets
    // host-a and any other id host-b, matching the two lines of SetUp().
    TfmFindCtrl& window(int clientId = 1)
    {
        if (!fmFindCtrl)
            fmFindCtrl = new TfmFindCtrl;
        fmFindCtrl->Prepare(3, clientId, clientId == 1 ? "host-a" : "host-b");
        return *fmFindCtrl;
    }

    // What the hardware server writes for a scan, done by the test itself.
    void answer(int commandId, const QStringList& rows, const QString& flag = "X")
    {
        // Each string in rows is a ready SQL value list in the insert's column order: COM port,
        // line, serial number, code number, address and two versions. An empty list writes no
        // controllers and only ends the command.
        QStringList s;
        for (const QString& r : rows)
            s << "insert into find_ctrl (com_port, client_id, ser_num, code_number, addr, soft_version, "
                 "hard_version) values (" + r + ")";
        // The flag is written after the rows, so the window finds them in place once it sees the
        // command ended. Any flag but "X" comes with the text "timeout", which the window shows in
        // its message.
        s << QString("update control_commands set flag='%1', response_data='%2' where command_id=%3")
                 .arg(flag, flag == "X" ? "0" : "timeout")
                 .arg(commandId);
        exec(s);
    }

    // Reads a column as the operator sees it: the grid's own text where the grid formats the
    // field, the plain value otherwise. Serial number 4660 therefore comes back as "1234".
    QStringList listed(const QString& field)
    {
        QStringList out;
        const DataGrid* grid = fmFindCtrl->RzDBGrid1;
        const int col = grid->findField(field);
        for (int r = 0; r < fmFindCtrl->quFind->rowCount(); ++r) {
            const QVariant v = fmFindCtrl->quFind->value(r, field);
            QString text;
            out << (grid->fieldText(col, v, &text) ? text : v.toString());
        }
        return out;
    }

    // Comes true only after a scan that ended well. A failed scan also stops the timer but leaves
    // the button disabled, so tests of a failure wait for the timer alone.
    bool finished() { return fmFindCtrl->bbTransfer->isEnabled() && !fmFindCtrl->Timer1->isActive(); }

    // Everything a controller consists of, per table.
    QString rowsOf(int ctrlId)
    {
        // Gives one string to compare: "c1 s1 r2 sr2 d4 sd4 f1" is a controller with its state
        // row, two readers and four devices with theirs, and one sched_flags row. A controller
        // that left nothing behind gives zeros throughout.
        const QString id = QString::number(ctrlId);
        return QString("c%1 s%2 r%3 sr%4 d%5 sd%6 f%7")
            .arg(count("controllers where ctrl_id=" + id))
            .arg(count("state_c where ctrl_id=" + id))
            .arg(count("readers where ctrl_id=" + id))
            .arg(count("state_r where ctrl_id=" + id))
            .arg(count("devices where ctrl_id=" + id))
            .arg(count("state_d where ctrl_id=" + id))
            .arg(count("sched_flags where ctrl_id=" + id));
    }

    // Counts whole tables, whichever controller the rows belong to, so a second transfer that adds
    // a row to one of them changes the string.
    QString totals()
    {
        return QString("%1 %2 %3 %4 %5 %6 %7")
            .arg(count("controllers"))
            .arg(count("state_c"))
            .arg(count("readers"))
            .arg(count("state_r"))
            .arg(count("devices"))
            .arg(count("state_d"))
            .arg(count("sched_flags"));
    }
};

TEST_F(FindCtrl, FoundRowsAreListedAndTransferredByKind)
{
    TfmFindCtrl& f = window();
    EXPECT_FALSE(f.bbTransfer->isEnabled());
    f.bbFind->click();
    ASSERT_GT(f.CommandId, 0);
    EXPECT_EQ(f.lbStatus->text(), "Поиск контроллеров...");
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_EQ(f.Timer1->interval(), 500);
    EXPECT_EQ(count(QString("control_commands where command_id=%1 and command_code=603 and ctrl_id=1 and "
                            "reader_code_number=2 and flag='Y'")
                        .arg(f.CommandId)),
              1);

    // Serial number 4660 is 1234 in hex; "04" is listed as GR-30 and yet
    // created as a universal controller.
    answer(f.CommandId, {"3, 1, 4660, 2, 2, '1.0', '01.10'", "3, 1, 4661, 3, 3, '1.0', '02.10'",
                         "3, 1, 4662, 4, 4, '1.0', '03.10'", "3, 1, 4663, 5, 5, '1.0', '04.10'",
                         "3, 1, 257, 1, 1, '1.0', '01.05'"});
    ASSERT_TRUE(waitFor([&] { return finished(); }));
    EXPECT_EQ(f.lbStatus->text(), "Поиск завершен.");
    // Serial numbers are shown as four hex digits: 4660 is 1234, and 257, which is 101 in hex, is
    // padded to 0101.
    EXPECT_EQ(listed("ser_num"), QStringList({"1234", "1235", "1236", "1237", "0101"}));
    // The type follows the part of hard_version before the dot: 01 is VX-10, 02 is VX-20, and both
    // 03 and 04 are GR-30.
    EXPECT_EQ(listed("prot"), QStringList({"VX-10", "VX-20", "GR-30", "GR-30", "VX-10"}));
    EXPECT_EQ(listed("ctrl_name"), QStringList({"", "", "", "", "Вход"}));

    f.bbTransfer->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    // kind is the state_id the transfer must choose from the hardware version. Versions 01 and 04
    // give kind 0 with two readers, four devices and a sched_flags row; 02 gives kind 1 with two
    // readers and no devices; 03 gives kind 2 with one reader and eight devices.
    const struct {
        int serNum;
        int kind;
        const char* rows;
    } cases[] = {{4660, 0, "c1 s1 r2 sr2 d4 sd4 f1"},
                 {4661, 1, "c1 s1 r2 sr2 d0 sd0 f0"},
                 {4662, 2, "c1 s1 r1 sr1 d8 sd8 f0"},
                 {4663, 0, "c1 s1 r2 sr2 d4 sd4 f1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serNum);
        const int id = value(QString("select ctrl_id from controllers where ser_num=%1").arg(c.serNum)).toInt();
        // A serial number that is not found reads as id 0, and the generator started from 10, so
        // an id above 10 proves a newly created controller.
        ASSERT_GT(id, 10);
        EXPECT_EQ(rowsOf(id), c.rows);
        EXPECT_EQ(count(QString("controllers where ctrl_id=%1 and state_id=%2 and client_id=1 and build_id=1 and "
                                "ctrl_name='(найден на линии)' and invisible='Y' and priority=1 and addr=raddr")
                            .arg(id)
                            .arg(c.kind)),
                  1);
        EXPECT_EQ(count(QString("state_c where ctrl_id=%1 and status_id=10").arg(id)), 1);
        // Channel ids are derived from the controller id: controller 11 has 110 and, with a second
        // channel, 111.
        const QString channels = QString("readers where ctrl_id=%1 and reader_id in (%2, %3)")
                                     .arg(id)
                                     .arg(id * 10)
                                     .arg(id * 10 + 1);
        EXPECT_EQ(count(channels), c.kind == 2 ? 1 : 2);
    }
    const int security = value("select ctrl_id from controllers where ser_num=4662").toInt();
    EXPECT_EQ(value(QString("select list(dev_name, ',') from (select dev_name from devices where ctrl_id=%1 order by "
                            "dev_code_number)")
                        .arg(security))
                  .toString(),
              "шлейф1,шлейф2,шлейф3,шлейф4,шлейф5,шлейф6,шлейф7,шлейф8");
    EXPECT_EQ(value(QString("select description from readers where ctrl_id=%1").arg(security)).toString(),
              "Считыватель");
    // The security loops carry their settings packed for the device as well.
    EXPECT_EQ(count(QString("devices where ctrl_id=%1 and (dev_str is null or dev_str='')").arg(security)), 0);
    EXPECT_EQ(rowsOf(5), "c1 s1 r0 sr0 d0 sd0 f0") << "the configured controller is left as it was";
    EXPECT_EQ(count("controllers where ser_num=257"), 1);
    EXPECT_EQ(listed("ctrl_name"),
              QStringList({"(найден на линии)", "(найден на линии)", "(найден на линии)", "(найден на линии)",
                           "Вход"}));
}

TEST_F(FindCtrl, OnlyThisScanOfThisLineIsListedAndTransferred)
{
    // Left from an earlier scan of this line, and another line's scan on the
    // same COM port number.
    exec("insert into find_ctrl (com_port, client_id, ser_num, code_number, addr, hard_version) values "
         "(3, 1, 100, 7, 7, '02.00')");
    TfmFindCtrl& f = window();
    f.bbFind->click();
    // Inserted after the click, so clearing old rows at the start of a scan cannot remove it. The
    // COM port is the same, so only the line id 2 keeps it out of the list and the transfer.
    exec("insert into find_ctrl (com_port, client_id, ser_num, code_number, addr, hard_version) values "
         "(3, 2, 200, 8, 8, '02.00')");
    answer(f.CommandId, {"3, 1, 300, 9, 9, '1.0', '02.00'"});
    ASSERT_TRUE(waitFor([&] { return finished(); }));
    EXPECT_EQ(listed("ser_num"), QStringList({"012C"}));
    f.bbTransfer->click();
    EXPECT_EQ(count("controllers where ser_num=300 and client_id=1"), 1);
    EXPECT_EQ(count("controllers where ser_num in (100, 200)"), 0);
}

TEST_F(FindCtrl, FailedScanStopsThePollAndSaysSo)
{
    TfmFindCtrl& f = window();
    f.bbFind->click();
    answer(f.CommandId, {}, "F");
    ASSERT_TRUE(waitFor([&] { return !f.Timer1->isActive(); }));
    EXPECT_FALSE(f.bbTransfer->isEnabled());
    EXPECT_EQ(messages, QStringList{"Поиск контроллеров не выполнен: timeout."});
    EXPECT_EQ(f.lbStatus->text(), "Поиск контроллеров не выполнен: timeout.");

    // Closing the window ends a poll that is still running.
    f.bbFind->click();
    ASSERT_TRUE(f.Timer1->isActive());
    f.show();
    f.bbClose->click();
    EXPECT_FALSE(f.Timer1->isActive());
}

TEST_F(FindCtrl, AControllerThatFailsLeavesNothingAndTheOthersAreTransferred)
{
    // The channel id of the second new controller (12 * 10) is taken, so its
    // channels cannot be written after its controller row is.
    exec("insert into readers (reader_id, ctrl_id, description, reader_code_number) values (120, 5, 'Чужой', 0)");
    TfmFindCtrl& f = window();
    f.bbFind->click();
    // The rows take the ids 11, 12 and 13 in list order, so serial number 4661 becomes controller
    // 12 and asks for the taken channel 120.
    answer(f.CommandId, {"3, 1, 4660, 2, 2, '1.0', '02.10'", "3, 1, 4661, 3, 3, '1.0', '02.10'",
                         "3, 1, 4662, 4, 4, '1.0', '02.10'"});
    ASSERT_TRUE(waitFor([&] { return finished(); }));
    f.bbTransfer->click();
    EXPECT_EQ(count("controllers where ser_num in (4660, 4662)"), 2);
    EXPECT_EQ(count("controllers where ser_num=4661"), 0);
    // The controller row of 12 was written before the clash, so zeros mean its write was undone as
    // a whole. Controller 13 comes later and is complete: each one succeeds or fails by itself.
    EXPECT_EQ(rowsOf(12), "c0 s0 r0 sr0 d0 sd0 f0");
    EXPECT_EQ(rowsOf(13), "c1 s1 r2 sr2 d0 sd0 f0");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Невозможно добавить контроллер с адресом 3 (номер 1235)!\n"))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith("\n\nПеренесено контроллеров: 2 из 3.")) << messages[0].toStdString();
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting with 'fmFindCtrl fmFindCtrl '"), 1);
    // The failed controller must not leave the shared write transaction open for whatever is saved
    // next.
    EXPECT_FALSE(DM->trWrite.isActive());
}

TEST_F(FindCtrl, TransferNeedsTheRightToAddControllers)
{
    // The right that counts is the insert right of the controller form fmCtrl, not one belonging
    // to the search window.
    exec("update oper_func set flag_insert='N' where prof_id=1 and "
         "func_id=(select func_id from skud_func where form_name='fmCtrl')");
    TfmFindCtrl& f = window();
    f.bbFind->click();
    answer(f.CommandId, {"3, 1, 4660, 2, 2, '1.0', '02.10'"});
    ASSERT_TRUE(waitFor([&] { return !f.Timer1->isActive(); }));
    EXPECT_FALSE(f.formActions->action("bbTransfer")->isVisible());
    // Triggers the action although it is hidden, so the refusal has to come from the operation and
    // not merely from the button being out of sight.
    f.formActions->action("bbTransfer")->trigger();
    EXPECT_EQ(messages, QStringList{"Недостаточно прав для выполнения операции."});
    EXPECT_EQ(count("controllers where ser_num=4660"), 0);
}

// The whole road: the line list's button opens the search, the stand-in
// scans the line, and a second transfer finds every controller in place.
TEST_F(FindCtrl, StandInScanTransfersOnceAndKeepsIdsOnTheSecondTransfer)
{
    if (!QFile::exists(DEVPOLL_PROGRAM))
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    registerHardwareWindows();
    ShowClientForm();
    ASSERT_TRUE(fmClient->quClients->locate("client_id", 1));
    fmClient->FormActivate();
    ASSERT_TRUE(fmClient->bbFind->isEnabled());

    QProcess devpoll;
    devpoll.start(DEVPOLL_PROGRAM, {"--db", file.path(), "--host", "host-a", "--poll-ms", "200"});
    ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));

    QList<int> firstIds;
    QString firstTotals;
    bool ran = false;
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        // Takes the place of the dialog's modal loop. The lambda returns a value, and ASSERT
        // checks work only in functions that return void, so the outcome is carried out in ran and
        // checked after the loop.
        SetModalRunner([&](QDialog* d) {
            auto* f = static_cast<TfmFindCtrl*>(d);
            EXPECT_EQ(f->ClientId, 1);
            EXPECT_EQ(f->ComNumber, 3);
            f->bbFind->click();
            ran = waitForStandIn([&] { return finished(); });
            if (ran)
                f->bbTransfer->click();
            return 0;
        });
        fmClient->formActions->action("bbFind")->trigger();
        // Leaves the loop and not the test, so that the process is still stopped below before the
        // failure is reported.
        if (!ran)
            break;
        // The configured controller and the stand-in's two unconfigured
        // devices (a universal and a security controller).
        EXPECT_EQ(fmFindCtrl->quFind->rowCount(), 3);
        QList<int> ids;
        for (int r = 0; r < fmFindCtrl->quFind->rowCount(); ++r)
            ids << value(QString("select ctrl_id from controllers where client_id=1 and ser_num=%1 and addr=%2")
                             .arg(fmFindCtrl->quFind->value(r, "ser_num").toInt())
                             .arg(fmFindCtrl->quFind->value(r, "addr").toInt()))
                       .toInt();
        EXPECT_FALSE(ids.contains(0));
        if (pass == 1) {
            firstIds = ids;
            firstTotals = totals();
            EXPECT_EQ(count("controllers where client_id=1"), 3);
        } else {
            // Equal ids and equal totals show that the second transfer recognised its own
            // controllers: nothing was created twice, or deleted and made again.
            EXPECT_EQ(ids, firstIds);
            EXPECT_EQ(totals(), firstTotals);
        }
    }
    StopProcess(devpoll);
    ASSERT_TRUE(ran) << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    // Index 0 is the configured controller, then come the universal and the security one. value()
    // gives 0 for an index that is not there, so a short list fails the comparison.
    EXPECT_EQ(rowsOf(firstIds.value(1)), "c1 s1 r2 sr2 d4 sd4 f1");
    EXPECT_EQ(rowsOf(firstIds.value(2)), "c1 s1 r1 sr1 d8 sd8 f0");
}

TEST_F(FindCtrl, StandInReportsAScanOfALineItDoesNotPoll)
{
    if (!QFile::exists(DEVPOLL_PROGRAM))
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    exec("update clients set com_on='N' where client_id=1");
    QProcess devpoll;
    devpoll.start(DEVPOLL_PROGRAM, {"--db", file.path(), "--host", "host-a", "--poll-ms", "200"});
    ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
    TfmFindCtrl& f = window();
    f.bbFind->click();
    const bool stopped = waitForStandIn([&] { return !f.Timer1->isActive(); });
    // The process is stopped before the ASSERT can leave the test, and its error output is
    // complete by then.
    StopProcess(devpoll);
    ASSERT_TRUE(stopped) << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
    EXPECT_EQ(messages, QStringList{"Поиск контроллеров не выполнен: Линия не обслуживается."});
    EXPECT_FALSE(f.bbTransfer->isEnabled());
    EXPECT_EQ(count("controllers"), 2) << "the placeholder and controller 5";
}

} // namespace
