// Reading a controller's tokens and rights back and taking them into the
// database: the read of one controller leaves another's read-back rows
// alone, the comparison and its count, the save in one transaction, and the
// whole road through the hardware-server stand-in's memory.
#include "ModalRunner.h"
#include "SecondWorkstation.h"
#include "SessionFixture.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "EventAlerter.h"
#include "Peer.h"
#include "StopProcess.h"
#include "StandIn.h"
#include "Wait.h"
#include "commandqueue.h"
#include "ctrl.h"
#include "alarm.h"
#include "eventdispatch.h"
#include "hardware.h"
#include "readtoken.h"
#include "registry.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace {

// Line 1 of host "host-a" with the access controllers 5 "Вход" and 6
// "Склад" (channels ctrl * 10 + number); tokens 501-503 of Иванов, 504 a
// foreign one. The database's rights, all written to the controllers:
// 501 on both channels of 5, 502 on 5's first, 503 on 6's first.
struct ReadToken : SessionFixture {
    void SetUp() override
    {
        SessionFixture::SetUp();
        QStringList s{
            "insert into buildings (build_id, build_name) values (1, 'Корпус А')",
            "insert into clients (client_id, client_name, client_ip, com_number, com_on, build_id) values (1, "
            "'Линия 1', 'host-a', 1, 'Y', 1)",
            "insert into users (user_id, user_fam, user_name) values (7, 'Иванов', 'Петр')",
        };
        for (const auto& [id, name] : {std::pair{5, "Вход"}, std::pair{6, "Склад"}}) {
            s << QString("insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, "
                         "state_id) values (%1, 1, 1, %1, '%2', 0, 1)")
                     .arg(id)
                     .arg(QString::fromUtf8(name));
            for (int ch = 0; ch < 2; ++ch)
                s << QString("insert into readers (reader_id, ctrl_id, description, reader_code_number) values "
                             "(%1, %2, 'Канал %3', %3)")
                         .arg(id * 10 + ch)
                         .arg(id)
                         .arg(ch);
        }
        for (int t = 501; t <= 504; ++t)
            s << QString("insert into tokens (token_id, token_code_number, token_code_card, user_id, legal, flag) "
                         "values (%1, '%2', '000.%1', %3, '%4', 'N')")
                     .arg(t)
                     .arg(QString("05%1").arg(t, 14, 10, QChar('0')))
                     .arg(t == 504 ? 0 : 7)
                     .arg(t == 504 ? "N" : "Y");
        s << "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (50, 501, 1, "
             "255, 'N')"
          << "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (51, 501, 3, "
             "3, 'N')"
          << "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (50, 502, 1, "
             "255, 'N')"
          << "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (60, 503, 1, "
             "255, 'N')"
          // As the controllers have them.
          << "update access_rights set flag='N'";
        exec(s);
        registerHardwareWindows();
    }

    void TearDown() override
    {
        SetModalRunner(nullptr);
        delete fmCtrl;
        delete fmReadToken;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    // What the hardware server writes for a read of the controller.
    void reported(int ctrlId, int readerId, int tokenId, int access, int schedule)
    {
        exec(QString("insert into real_access_rights (reader_id, token_id, access_flag, schedule_flag, ctrl_id) "
                     "values (%1, %2, %3, %4, %5)")
                 .arg(readerId)
                 .arg(tokenId)
                 .arg(access)
                 .arg(schedule)
                 .arg(ctrlId));
    }

    void answer(int commandId, const char* flag)
    {
        exec(QString("update control_commands set flag='%1' where command_id=%2").arg(flag).arg(commandId));
        RunEventHooks(EvCommandExecuted, {EvCommandExecuted, 0}, {WellKnownForms::RightsRead});
    }

    QString rights(int tokenId)
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::DataSet ds(dm->IBDB, tr);
        ds.setSelectSql("select reader_id, access_flag, schedule_flag from access_rights where token_id=:t order by "
                        "reader_id");
        ds.setParam("t", tokenId);
        ds.open();
        QStringList out;
        for (int r = 0; r < ds.rowCount(); ++r)
            out << QString("%1:%2/%3")
                       .arg(ds.value(r, "reader_id").toInt())
                       .arg(ds.value(r, "access_flag").toInt())
                       .arg(ds.value(r, "schedule_flag").toInt());
        return out.join(' ');
    }

    int lastCommand() { return value("select max(command_id) from control_commands").toInt(); }

    // The window on the controller, driven by `steps` while it is open.
    void run(int ctrlId, const std::function<void(TfmReadToken&)>& steps)
    {
        bool ran = false;
        SetModalRunner([&](QDialog* d) {
            d->show();
            EXPECT_EQ(d->objectName(), "fmReadToken");
            EXPECT_EQ(d->windowTitle(), "Синхронизация прав доступа");
            steps(*fmReadToken);
            ran = true;
            return 0;
        });
        ShowReadTokenForm(ctrlId);
        EXPECT_TRUE(ran);
        EXPECT_EQ(fmReadToken, nullptr) << "freed when closed";
    }

    // The shown value of a field in the comparison's row of token and reader.
    static QVariant cell(TfmReadToken& f, int tokenId, int readerId, const QString& field)
    {
        for (int r = 0; r < f.quAccess->rowCount(); ++r)
            if (f.quAccess->value(r, "token_id").toInt() == tokenId &&
                f.quAccess->value(r, "reader_id").toInt() == readerId)
                return f.quAccess->value(r, field);
        return QStringLiteral("(no row)");
    }
};

TEST_F(ReadToken, AReadClearsOnlyItsControllersRowsAndQueuesTheRead)
{
    // Another workstation's read of controller 6, and rows left over from
    // an earlier read of 5 (one written before rows named their read).
    reported(6, 60, 503, 1, 255);
    reported(5, 50, 501, 1, 255);
    exec("insert into real_access_rights (reader_id, token_id, access_flag, schedule_flag, ctrl_id) values (51, "
         "502, 1, 1, 0)");
    run(5, [&](TfmReadToken& f) {
        EXPECT_EQ(f.cbCtrl->currentId(), 5);
        EXPECT_FALSE(f.Animate1->isVisible());

        // No controller: said, and nothing of anybody's is touched.
        f.cbCtrl->setCurrentIndex(0);
        messages.clear();
        f.bbProt->click();
        EXPECT_EQ(messages, QStringList{"Не указан контроллер!"});
        EXPECT_EQ(count("real_access_rights"), 3);
        EXPECT_EQ(count("control_commands"), 0);

        f.cbCtrl->selectValue("5");
        messages.clear();
        f.bbProt->click();
        EXPECT_EQ(messages, QStringList{"Считывание жетонов с памяти контроллера занимает продолжительное время. "
                                        "Пожалуйста, не закрывайте окно до завершения операции."});
        EXPECT_EQ(count("real_access_rights where reader_id in (50, 51)"), 0);
        EXPECT_EQ(count("real_access_rights where ctrl_id=6 and reader_id=60 and token_id=503"), 1);
        EXPECT_EQ(value("select command_code || '/' || ctrl_id || '/' || reader_code_number || '/' || command_data "
                        "|| '/' || flag from control_commands")
                      .toString(),
                  "29/5/0/5/Y");
        EXPECT_EQ(f.CommandId, lastCommand());
        EXPECT_FALSE(dm->trWrite.isActive());
        EXPECT_TRUE(f.Animate1->isVisible());
        EXPECT_FALSE(f.bbProt->isEnabled());
        EXPECT_FALSE(f.bbBD->isEnabled());
    });
}

TEST_F(ReadToken, TheAnswerShowsTheComparisonOrThatTheControllerIsSilent)
{
    struct Case {
        const char* flag;
        bool shown;
        QStringList messages;
    };
    const Case cases[] = {
        {"Y", false, {}},
        {"T", false, {}},
        {"F", false, {"Контроллер не отвечает."}},
        {"X", true, {}},
    };
    run(5, [&](TfmReadToken& f) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.flag);
            f.bbProt->click();
            const int id = f.CommandId;
            // Three tokens on the first channel only: three tokens, not the
            // rows halved.
            reported(5, 50, 501, 5, 255);
            reported(5, 50, 502, 1, 3);
            reported(5, 50, 504, 1, 0);
            // Another command's answer changes nothing.
            const int other = AddControlCommand(cmdOpenLock, 6, 0, {});
            dm->trWrite.commit();
            messages.clear();
            answer(other, "X");
            EXPECT_TRUE(f.Animate1->isVisible());
            EXPECT_FALSE(f.quAccess->isOpen());

            answer(id, c.flag);
            EXPECT_EQ(messages, c.messages);
            EXPECT_EQ(f.quAccess->isOpen(), c.shown);
            EXPECT_EQ(f.Animate1->isVisible(), !c.shown && QString(c.flag) != "F");
            if (!c.shown && QString(c.flag) != "F")
                answer(id, "F");
        }
        ASSERT_EQ(f.quAccess->rowCount(), 3);
        EXPECT_EQ(f.laCount->text(), "Всего жетонов: 3");
        EXPECT_TRUE(f.bbProt->isEnabled());
        EXPECT_TRUE(f.bbBD->isEnabled());

        struct Bits {
            int token;
            const char* side; // "" the database, "r" the controller
            const char* bits; // r1 r2 r3 m0 m1..m7
        };
        for (const Bits& b : {Bits{501, "", "100 1 1111111"}, Bits{501, "r", "101 1 1111111"},
                              Bits{502, "", "100 1 1111111"}, Bits{502, "r", "100 0 1100000"},
                              // No right in the database: zeros beside the controller's.
                              Bits{504, "", "000 0 0000000"}, Bits{504, "r", "100 0 0000000"}}) {
            SCOPED_TRACE(QString("%1%2").arg(b.token).arg(b.side).toStdString());
            QString shown;
            for (const char* name : {"r1", "r2", "r3", " ", "m0", " ", "m1", "m2", "m3", "m4", "m5", "m6", "m7"})
                shown += *name == ' ' ? QString(" ")
                                      : cell(f, b.token, 50, QString(b.side) + name).toString();
            EXPECT_EQ(shown, b.bits);
        }
        EXPECT_TRUE(cell(f, 504, 50, "access_flag").isNull());
        EXPECT_EQ(cell(f, 501, 50, "user_name").toString(), "Иванов Петр");

        // A later answer, with the comparison shown, does not read it again.
        exec("delete from real_access_rights");
        answer(f.CommandId, "X");
        EXPECT_EQ(f.quAccess->rowCount(), 3);
    });
}

TEST_F(ReadToken, SavingTakesTheControllersRightsInOneTransaction)
{
    run(5, [&](TfmReadToken& f) {
        f.bbProt->click();
        reported(5, 50, 501, 5, 255);
        reported(5, 51, 501, 3, 3);
        reported(5, 50, 504, 1, 0);
        // Controller 6's rows are another read's: not taken over here.
        reported(6, 61, 503, 1, 255);
        answer(f.CommandId, "X");
        ASSERT_EQ(f.quAccess->rowCount(), 3);

        // One row of the save is held by another workstation: said, and
        // nothing of the save is kept.
        SecondWorkstation peer(file);
        peer.hold({"update access_rights set oper_id=0 where reader_id=51 and token_id=501"});
        messages.clear();
        f.bbBD->click();
        peer.release();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("Не удается сохранить данные в БД")) << messages[0].toStdString();
        EXPECT_EQ(rights(501), "50:1/255 51:3/3");
        EXPECT_EQ(rights(504), "");
        EXPECT_EQ(value("select legal from tokens where token_id=504").toString(), "N");
        EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting with 'fmReadToken '"), 1);
        EXPECT_FALSE(dm->trWrite.isActive());

        messages.clear();
        f.bbBD->click();
        EXPECT_EQ(messages, QStringList{"Синхронизация выполнена"});
        EXPECT_EQ(rights(501), "50:5/255 51:3/3");
        EXPECT_EQ(rights(504), "50:1/0");
        EXPECT_EQ(rights(503), "60:1/255");
        EXPECT_EQ(value("select legal from tokens where token_id=504").toString(), "A");
        EXPECT_EQ(value("select oper_id from access_rights where reader_id=50 and token_id=504").toInt(), 1);
        // The comparison shows the database's side as it is now.
        EXPECT_EQ(cell(f, 504, 50, "r1").toInt(), 1);
    });
}

TEST_F(ReadToken, ATokenTheDatabaseDoesNotKnowIsAddedAndOneItKnowsIsFoundByItsId)
{
    const int before = count("tokens");
    SaveReadRights({{0, "05000000000009FF", 51, 1, 255}});
    EXPECT_EQ(count("tokens"), before + 1);
    const int id = value("select token_id from tokens where token_code_number='05000000000009FF'").toInt();
    ASSERT_GT(id, 0);
    EXPECT_EQ(value(QString("select legal from tokens where token_id=%1").arg(id)).toString(), "A");
    EXPECT_EQ(rights(id), "51:1/255");

    // A token without a code is found by its id, not added again.
    exec("insert into tokens (token_id, token_code_number) values (505, null)");
    SaveReadRights({{505, "", 50, 1, 0}});
    EXPECT_EQ(count("tokens"), before + 2);
    EXPECT_EQ(rights(505), "50:1/0");
}

TEST_F(ReadToken, TheButtonsNeedTheControllerListsRights)
{
    run(5, [&](TfmReadToken& f) {
        exec("update oper_func set flag_exec='N', flag_update='N' where prof_id=1 and func_id=(select func_id from "
             "skud_func where form_name='fmCtrl')");
        messages.clear();
        f.bbProt->click();
        EXPECT_EQ(messages, QStringList{"Недостаточно прав для выполнения операции."});
        EXPECT_EQ(count("control_commands"), 0);
    });
}

TEST_F(ReadToken, TheControllerListOpensTheWindowOnItsCurrentController)
{
    ShowCtrlForm();
    fmCtrl->FormActivate();
    ASSERT_TRUE(fmCtrl->quCtrl->locate("ctrl_id", 6));
    int shown = 0;
    SetModalRunner([&](QDialog* d) {
        d->show();
        shown = fmReadToken->cbCtrl->currentId();
        return 0;
    });
    fmCtrl->bbReadToken->click();
    EXPECT_EQ(shown, 6);
    EXPECT_EQ(fmReadToken, nullptr);
}

// The stand-in as a separate process: its controllers remember the rights
// the database recorded as written when it first saw them.
struct ReadTokenWithServer : ReadToken {
    QProcess devpoll;
    std::unique_ptr<dbkit::EventAlerter> alerter;
    std::unique_ptr<TEventDispatch> dispatch;

    void SetUp() override
    {
        ReadToken::SetUp();
        dispatch = std::make_unique<TEventDispatch>([] {}, AlarmPopups());
        alerter = std::make_unique<dbkit::EventAlerter>(dm->IBDB);
        RegisterDatabaseEvents(*alerter);
        QObject::connect(alerter.get(), &dbkit::EventAlerter::eventAlert,
                         [this](const QString& name, int) { dispatch->Dispatch(name); });
    }

    void TearDown() override
    {
        StopProcess(devpoll);
        alerter.reset();
        dispatch.reset();
        ReadToken::TearDown();
    }

    bool start()
    {
        devpoll.start(DEVPOLL_PROGRAM, {"--db", file.path(), "--host", "host-a", "--poll-ms", "200"});
        return devpoll.waitForStarted(StandInWaitMs) &&
               waitForStandIn([&] { return count("state_c where ctrl_id in (5, 6) and status_id=1") == 2; });
    }
};

TEST_F(ReadTokenWithServer, ReadsTheControllersMemoryComparesAndSaves)
{
    if (!QFile::exists(DEVPOLL_PROGRAM))
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    ASSERT_TRUE(start()) << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
    // The database drifts from what the controller holds: one right
    // changed, one withdrawn without reaching it.
    exec({"update access_rights set access_flag=0, schedule_flag=0, flag='N' where reader_id=51 and token_id=501",
          "delete from access_rights where reader_id=50 and token_id=502"});
    // Another workstation's read of controller 6.
    reported(6, 60, 503, 1, 255);
    run(5, [&](TfmReadToken& f) {
        f.bbProt->click();
        ASSERT_TRUE(waitForStandIn([&] { return f.quAccess->isOpen(); }))
            << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
        // Tokens 501 and 502, on both channels each; an access controller
        // keeps no time zones.
        EXPECT_EQ(f.quAccess->rowCount(), 4);
        EXPECT_EQ(f.laCount->text(), "Всего жетонов: 2");
        EXPECT_EQ(cell(f, 501, 51, "r_access_flag").toInt(), 3);
        EXPECT_EQ(cell(f, 501, 51, "r_schedule_flag").toInt(), 0);
        EXPECT_EQ(cell(f, 501, 51, "access_flag").toInt(), 0);
        EXPECT_EQ(cell(f, 502, 50, "r_access_flag").toInt(), 1);
        EXPECT_TRUE(cell(f, 502, 50, "access_flag").isNull());
        EXPECT_EQ(count("real_access_rights where ctrl_id=6 and reader_id=60 and token_id=503"), 1)
            << "another controller's read-back rows survive";

        messages.clear();
        f.bbBD->click();
        EXPECT_EQ(messages, QStringList{"Синхронизация выполнена"});
    });
    EXPECT_EQ(rights(501), "50:1/0 51:3/0");
    EXPECT_EQ(rights(502), "50:1/0 51:0/0");
}

} // namespace
