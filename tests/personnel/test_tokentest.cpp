// The token test against a controller: the request, its answer through
// "command_executed", the comparison and the two repairs, against the real
// database and, where the road matters, a separate orvex-devpoll.
#include "ModalRunner.h"
#include "StopProcess.h"
#include "SessionFixture.h"
#include "StandIn.h"
#include "Wait.h"

#include "ComboValues.h"
#include "DataSet.h"
#include "EventAlerter.h"
#include "formactions.h"
#include "personnel.h"
#include "registry.h"
#include "testtoken.h"
#include "tokencodes.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>

namespace {

// One line of the host "testtoken-test": universal controllers 1 "А вход"
// (readers 10 and 11) and 2 "Б склад" (reader 20). Token 70 may pass reader
// 10, token 71 readers 10 and 20; the rows are written ('N'), so a
// stand-in started now holds them.
struct TokenTest : SessionFixture {
    static inline const QString overdueText =
        "Ответ на запрос не получен: сервер оборудования его не выполнил. Повторите запрос.";
    const QString code70 = TokenCodeWithCrc("01000000000070");
    const QString code71 = TokenCodeWithCrc("01000000000071");
    const QString code72 = TokenCodeWithCrc("01000000000072");
    QProcess devpoll;
    std::unique_ptr<dbkit::Database> listenDb;
    std::unique_ptr<dbkit::EventAlerter> events;

    void SetUp() override
    {
        SessionFixture::SetUp();
        exec({
            "insert into clients (client_id, client_name, client_ip, com_number, build_id) "
            "values (1, 'Линия 1', 'testtoken-test', 5, 0)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (1, 1, 0, 1, 'А вход', 1, 0, 4097)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (2, 1, 0, 2, 'Б склад', 1, 0, 4098)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (10, 1, 'вход', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (11, 1, 'выход', 1)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (20, 2, 'склад', 0)",
        });
        for (const auto& [id, code] : {std::pair{70, code70}, std::pair{71, code71}})
            exec(QString("insert into tokens (token_id, token_code_number, token_code_mix, flag) values (%1, '%2', "
                         "'%3', 'N')")
                     .arg(id)
                     .arg(code, Wiegand26Code(code)));
        exec({"insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (10, 70, 1, "
              "255, 'N')",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (10, 71, 1, "
              "255, 'N')",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (20, 71, 1, "
              "255, 'N')",
              // A new granting row is pending by itself; these were written.
              "update access_rights set flag='N'"});
        registerPersonnelWindows();
        // The main window's dispatch, as far as this window is concerned.
        listenDb = other();
        events = std::make_unique<dbkit::EventAlerter>(*listenDb);
        events->setEvents({"command_executed"});
        QObject::connect(events.get(), &dbkit::EventAlerter::eventAlert, [](const QString&, int) {
            RunEventHooks(EvCommandExecuted, {EvCommandExecuted, 0});
        });
        events->registerEvents();
        SetModalRunner([](QDialog* d) {
            d->show();
            return 0;
        });
    }

    void TearDown() override
    {
        StopProcess(devpoll);
        SetModalRunner(nullptr);
        delete fmTestToken;
        events.reset();
        listenDb.reset();
        ClearRegistry();
        SessionFixture::TearDown();
    }

    void startDevpoll(const QStringList& extra = {})
    {
        devpoll.start(DEVPOLL_PROGRAM,
                      QStringList{"--db", file.path(), "--host", "testtoken-test", "--poll-ms", "200"} + extra);
        ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
        ASSERT_TRUE(
            waitForStandIn([&] { return value("select status from state_cl where client_id = 1").toInt() == 1; }))
            << devpoll.readAllStandardError().toStdString();
    }

    TfmTestToken* open(int tokenId, int ctrlId, const QString& code)
    {
        ShowTestTokenForm(tokenId, ctrlId, code);
        return fmTestToken;
    }

    // Presses "Уточнить права доступа" and lets the answer come back through
    // the database event.
    //
    // The window reads its commands right after queuing them, so a quick
    // stand-in may have answered before the press returns: what shows that
    // the request went out is a new read command, not a window still waiting.
    // The window ends a wait by itself after AnswerWaitMs, taking an answer
    // whose event it missed; the test waits longer than that, so that it is
    // the window's own outcome it sees, never a race between two equal limits.
    ::testing::AssertionResult request(TfmTestToken* f)
    {
        const QString reads = "control_commands where command_code=29";
        const int queued = count(reads);
        const qsizetype told = messages.size();
        f->bbProtClick();
        if (count(reads) == queued)
            return ::testing::AssertionFailure() << "nothing was queued\n" << messages.mid(told).join("\n").toStdString();
        const bool ended = waitFor([&] { return !f->waiting(); }, f->AnswerWaitMs + StandInWaitMs);
        if (ended && !messages.mid(told).contains(overdueText))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << (ended ? "the window got no answer" : "the window is still waiting") << "\n"
               << messages.mid(told).join("\n").toStdString() << "\nread commands: "
               << value("select list(command_id || ' ' || ctrl_id || ' ' || flag, ', ') from " + reads)
                      .toString()
                      .toStdString()
               << "\nstand-in:\n"
               << devpoll.readAllStandardError().toStdString();
    }

    // The dataset row of a reader in the comparison.
    static int rowOf(TfmTestToken* f, int reader) { return f->quAccess->findRow("reader_id", reader); }

    static bool repairsShown(TfmTestToken* f)
    {
        return f->bbCtrl->isVisibleTo(f) && f->bbBD->isVisibleTo(f);
    }

    // Answers the queued read commands as the hardware server would.
    void answer(const QString& flag, int ctrl)
    {
        exec(QString("update control_commands set flag='%1', response_time=current_timestamp where command_code=29 "
                     "and ctrl_id=%2 and flag='Y'")
                 .arg(flag)
                 .arg(ctrl));
    }
};

TEST_F(TokenTest, CellsAndAgreementOfOneRow)
{
    const struct {
        int access, schedule;
        QVariant rAccess, rSchedule;
        int sign;
        QString r2, m0, m3, rr2, rm0;
    } cases[] = {
        // Nothing reported counts as agreement.
        {3, 255, QVariant(), QVariant(), 1, "1", "1", "1", "0", "0"},
        {1, 255, 1, 255, 1, "0", "1", "1", "0", "1"},
        {3, 255, 1, 255, 0, "1", "1", "1", "0", "1"},
        {1, 4, 1, 255, 0, "0", "0", "1", "0", "1"},
        {0, 0, 0, 0, 1, "0", "0", "0", "0", "0"},
    };
    for (const auto& c : cases) {
        const TTestTokenCells cells = CalcTestTokenCells(c.access, c.schedule, c.rAccess, c.rSchedule);
        EXPECT_EQ(cells.sign, c.sign) << c.access << "/" << c.schedule;
        EXPECT_EQ(TestTokenCellValue(cells, "sign").toInt(), c.sign);
        EXPECT_EQ(TestTokenCellValue(cells, "r2").toString(), c.r2);
        EXPECT_EQ(TestTokenCellValue(cells, "m0").toString(), c.m0);
        EXPECT_EQ(TestTokenCellValue(cells, "m3").toString(), c.m3);
        EXPECT_EQ(TestTokenCellValue(cells, "rr2").toString(), c.rr2);
        EXPECT_EQ(TestTokenCellValue(cells, "rm0").toString(), c.rm0);
    }
    EXPECT_THROW(CalcTestTokenCells(256, 0, 0, 0), dbkit::DbError);
    EXPECT_THROW(CalcTestTokenCells(0, 0, 300, 0), dbkit::DbError);
}

TEST_F(TokenTest, DisagreeingRowIsTakenIntoTheDatabase)
{
    startDevpoll();
    // The database now says more than the controller holds, and the token
    // is marked pending with nothing queued for it.
    exec({"update access_rights set access_flag=3 where token_id=70 and reader_id=10",
          "execute block as begin rdb$set_context('USER_TRANSACTION', 'ORVEX_QUEUE', '1'); "
          "update tokens set flag='Y' where token_id=70; end"});
    TfmTestToken* f = open(70, 1, code70);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->chbLimit->isChecked());
    EXPECT_EQ(f->cbCtrl->currentId(), 1);
    ASSERT_TRUE(request(f));
    EXPECT_FALSE(f->Animate1->isVisible());
    EXPECT_TRUE(f->bbProt->isEnabled());
    ASSERT_TRUE(f->quAccess->isOpen());

    // Every visible reader once; reader 10 disagrees, 11 has no rights row,
    // 20 was not asked.
    EXPECT_EQ(f->quAccess->rowCount(), 3);
    const int r10 = rowOf(f, 10), r11 = rowOf(f, 11), r20 = rowOf(f, 20);
    ASSERT_GE(r10, 0);
    EXPECT_EQ(f->rowSign(r10), 0);
    EXPECT_EQ(f->quAccess->value(r10, "r_access_flag").toInt(), 1);
    EXPECT_EQ(TestTokenCellValue(f->cellsOf(r10), "r2").toString(), "1");
    EXPECT_EQ(TestTokenCellValue(f->cellsOf(r10), "rr2").toString(), "0");
    EXPECT_EQ(f->quAccess->value(r11, "reader_old").toString(), "n");
    EXPECT_EQ(f->rowSign(r11), 1);
    EXPECT_EQ(f->rowSign(r20), 1);

    f->quAccess->setCurrentRow(r11);
    EXPECT_FALSE(repairsShown(f));
    f->quAccess->setCurrentRow(r10);
    EXPECT_TRUE(repairsShown(f));

    f->bbBD->click();
    EXPECT_TRUE(messages.contains("OK")) << messages.join("\n").toStdString();
    EXPECT_EQ(value("select access_flag from access_rights where token_id=70 and reader_id=10").toInt(), 1);
    EXPECT_EQ(value("select flag from access_rights where token_id=70 and reader_id=10").toString(), "N");
    EXPECT_EQ(value("select oper_id from access_rights where token_id=70 and reader_id=10").toInt(), 1);
    EXPECT_EQ(value("select flag from tokens where token_id=70").toString(), "N") << "nothing left to write";
    // The controller's other channel became a rights row as it holds it.
    EXPECT_EQ(value("select access_flag from access_rights where token_id=70 and reader_id=11").toInt(), 0);
    // Token 71 is not touched.
    EXPECT_EQ(count("access_rights where token_id=71"), 2);
    ASSERT_GE(rowOf(f, 10), 0);
    EXPECT_EQ(f->rowSign(rowOf(f, 10)), 1);
    EXPECT_FALSE(repairsShown(f));
}

TEST_F(TokenTest, RewriteGivesTheControllerTheDatabaseValues)
{
    startDevpoll();
    exec("update access_rights set access_flag=0 where token_id=70 and reader_id=10");
    TfmTestToken* f = open(70, 1, code70);
    ASSERT_TRUE(request(f));
    const int r10 = rowOf(f, 10);
    ASSERT_GE(r10, 0);
    EXPECT_EQ(f->rowSign(r10), 0);
    f->quAccess->setCurrentRow(r10);
    ASSERT_TRUE(repairsShown(f));
    // The stand-in idle first: a rewrite meeting its answer to an earlier
    // command on the same token would fail on the row lock, as it would for
    // an operator, who then tries again.
    ASSERT_TRUE(waitForStandIn([&] { return count("control_commands where flag in ('Y', 'T')") == 0; }));
    exec("delete from control_commands");

    f->bbCtrl->click();
    EXPECT_TRUE(messages.contains("OK")) << messages.join("\n").toStdString();
    // The rewrite really went to the controller, and the token settles.
    EXPECT_GE(count("control_commands where command_code in (7, 604) and reader_code_number=70"), 1);
    ASSERT_TRUE(waitForStandIn([&] { return value("select flag from tokens where token_id=70").toString() == "N"; }))
        << value("select flag from tokens where token_id=70").toString().toStdString();
    EXPECT_EQ(value("select access_flag from access_rights where token_id=70 and reader_id=10").toInt(), 0);

    ASSERT_TRUE(request(f));
    ASSERT_GE(rowOf(f, 10), 0);
    EXPECT_EQ(f->quAccess->value(rowOf(f, 10), "r_access_flag").toInt(), 0);
    EXPECT_EQ(f->rowSign(rowOf(f, 10)), 1);
}

TEST_F(TokenTest, ControllerThatDoesNotAnswer)
{
    startDevpoll({"--answer", "code=29,ctrl=1:timeout=100"});
    TfmTestToken* f = open(70, 1, code70);
    ASSERT_TRUE(request(f));
    EXPECT_TRUE(messages.contains("Контроллер не отвечает.")) << messages.join("\n").toStdString();
    EXPECT_FALSE(f->quAccess->isOpen());
    EXPECT_TRUE(f->bbProt->isEnabled());
    EXPECT_FALSE(f->Animate1->isVisibleTo(f));
}

TEST_F(TokenTest, RequestKeepsOtherReadBackRows)
{
    exec({"insert into real_access_rights (reader_id, token_id, access_flag, schedule_flag, ctrl_id) values (10, "
          "70, 7, 255, 1)",
          "insert into real_access_rights (reader_id, token_id, access_flag, schedule_flag, ctrl_id) values (11, "
          "70, 7, 255, 0)",
          // Another workstation's read of token 71 on the same controller.
          "insert into real_access_rights (reader_id, token_id, access_flag, schedule_flag, ctrl_id) values (10, "
          "71, 1, 255, 1)",
          // Token 70 as controller 2 reported it: not asked now.
          "insert into real_access_rights (reader_id, token_id, access_flag, schedule_flag, ctrl_id) values (20, "
          "70, 1, 255, 2)"});
    TfmTestToken* f = open(70, 1, code70);
    f->bbProtClick();
    ASSERT_TRUE(f->waiting());
    EXPECT_EQ(count("control_commands where command_code=29 and ctrl_id=1 and command_data='1'"), 1);
    EXPECT_EQ(count("control_commands where command_code=29"), 1);
    EXPECT_EQ(count("real_access_rights where token_id=70 and reader_id in (10, 11)"), 0);
    EXPECT_EQ(count("real_access_rights where token_id=71 and reader_id=10"), 1);
    EXPECT_EQ(count("real_access_rights where token_id=70 and reader_id=20"), 1);
}

TEST_F(TokenTest, AllControllersWaitForEveryAnswer)
{
    TfmTestToken* f = open(70, -1, code70);
    EXPECT_TRUE(f->chbLimit->isChecked());
    f->bbProtClick();
    ASSERT_EQ(f->PendingCommands.size(), 2);
    EXPECT_FALSE(f->bbProt->isEnabled());
    EXPECT_EQ(count("control_commands where command_code=29 and ctrl_id=2 and command_data='2'"), 1);

    exec("insert into real_access_rights (reader_id, token_id, access_flag, schedule_flag, ctrl_id) values (10, 70, "
         "0, 255, 1)");
    answer("X", 1);
    f->CheckCommandState();
    EXPECT_TRUE(f->waiting()) << "controller 2 has not answered yet";
    EXPECT_FALSE(f->quAccess->isOpen());

    answer("F", 2);
    f->CheckCommandState();
    EXPECT_FALSE(f->waiting());
    // What was read is shown, and the operator is told which one was silent.
    ASSERT_TRUE(f->quAccess->isOpen());
    EXPECT_EQ(f->rowSign(rowOf(f, 10)), 0);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().startsWith("Контроллер не отвечает."));
    EXPECT_TRUE(messages.last().contains("Б склад"));
    EXPECT_FALSE(messages.last().contains("А вход"));
}

TEST_F(TokenTest, InvalidCodesAreRefused)
{
    TfmTestToken* f = open(70, 1, code70);
    const int tokens = count("tokens");
    for (const QString& typed : {QString(), QString("123"), QString("ZZ00000000000070"),
                                 QString("01000000000070") /* no check byte */}) {
        messages.clear();
        f->edToken->setText(typed);
        f->bbProtClick();
        EXPECT_EQ(messages, QStringList{"Неверный код жетона!"}) << typed.toStdString();
        EXPECT_FALSE(f->waiting());
    }
    EXPECT_EQ(count("control_commands"), 0);
    EXPECT_EQ(count("tokens"), tokens);
}

TEST_F(TokenTest, ComparisonAndRepairsFollowTheRequestedToken)
{
    TfmTestToken* f = open(70, 1, code70);
    // The operator asks about another key, one the database does not know.
    f->edToken->setText(code72.toLower());
    f->bbProtClick();
    ASSERT_TRUE(f->waiting());
    const int t72 = value("select token_id from tokens where token_code_number='" + code72 + "'").toInt();
    ASSERT_GT(t72, 0) << "an unknown code becomes a free token";
    exec(QString("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (10, %1, "
                 "1, 255, 'N')")
             .arg(t72));
    exec(QString("insert into real_access_rights (reader_id, token_id, access_flag, schedule_flag, ctrl_id) values "
                 "(10, %1, 0, 255, 1)")
             .arg(t72));
    answer("X", 1);
    f->CheckCommandState();
    ASSERT_FALSE(f->waiting());

    EXPECT_EQ(f->comparedTokenId(), t72);
    EXPECT_EQ(f->RepairTokenId, t72);
    EXPECT_EQ(f->edToken->text(), code72);
    const int r10 = rowOf(f, 10);
    ASSERT_GE(r10, 0);
    EXPECT_EQ(f->quAccess->value(r10, "access_flag").toInt(), 1) << "token 72's row, not token 70's";
    EXPECT_EQ(f->rowSign(r10), 0);

    // The code field edited afterwards changes nothing the repairs do.
    f->edToken->setText(code71);
    f->quAccess->setCurrentRow(r10);
    f->bbBD->click();
    EXPECT_EQ(value(QString("select access_flag from access_rights where token_id=%1 and reader_id=10").arg(t72)).toInt(),
              0);
    EXPECT_EQ(value("select access_flag from access_rights where token_id=70 and reader_id=10").toInt(), 1);
    EXPECT_EQ(value("select access_flag from access_rights where token_id=71 and reader_id=10").toInt(), 1);
}

TEST_F(TokenTest, UnansweredRequestLeavesTheComparisonAndItsToken)
{
    TfmTestToken* f = open(70, 1, code70);
    f->bbProtClick();
    exec("insert into real_access_rights (reader_id, token_id, access_flag, schedule_flag, ctrl_id) values (10, 70, "
         "0, 255, 1)");
    answer("X", 1);
    f->CheckCommandState();
    ASSERT_TRUE(f->quAccess->isOpen());
    const int rows = f->quAccess->rowCount();

    // Another key asked about, and the controller is silent.
    f->edToken->setText(code71);
    f->bbProtClick();
    ASSERT_TRUE(f->waiting());
    answer("F", 1);
    f->CheckCommandState();
    EXPECT_FALSE(f->waiting());
    EXPECT_EQ(messages.last(), "Контроллер не отвечает.");
    ASSERT_TRUE(f->quAccess->isOpen());
    EXPECT_EQ(f->quAccess->rowCount(), rows);
    EXPECT_EQ(f->comparedTokenId(), 70);
    EXPECT_EQ(f->RepairTokenId, 70);
    f->quAccess->setCurrentRow(rowOf(f, 10));
    f->bbBD->click();
    EXPECT_EQ(value("select access_flag from access_rights where token_id=70 and reader_id=10").toInt(), 0);
    EXPECT_EQ(value("select access_flag from access_rights where token_id=71 and reader_id=10").toInt(), 1);
}

TEST_F(TokenTest, ARequestNobodyAnswersEndsInTimeAndSaysSo)
{
    const QString told = overdueText;
    const struct {
        bool answered; // the controller answered, but the event never came
    } cases[] = {{false}, {true}};
    // Nobody dispatches "command_executed" to the window any more.
    events.reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answered ? "answered" : "silent");
        exec("delete from control_commands");
        messages.clear();
        TfmTestToken* f = open(70, 1, code70);
        f->quAccess->close();
        f->AnswerWaitMs = 300;
        f->bbProtClick();
        ASSERT_TRUE(f->waiting());
        EXPECT_FALSE(f->formActions->action("bbProt")->isEnabled());
        if (c.answered) {
            exec("insert into real_access_rights (reader_id, token_id, access_flag, schedule_flag, ctrl_id) values "
                 "(10, 70, 0, 255, 1)");
            answer("X", 1);
        }
        ASSERT_TRUE(waitFor([&] { return !f->waiting(); }));
        EXPECT_TRUE(f->formActions->action("bbProt")->isEnabled()) << "the operator may ask again";
        EXPECT_FALSE(f->Animate1->isVisibleTo(f));
        EXPECT_EQ(messages.contains(told), !c.answered) << messages.join("\n").toStdString();
        EXPECT_EQ(f->quAccess->isOpen(), c.answered);
    }
}

TEST_F(TokenTest, RepairsNeedTheUpdateRight)
{
    TfmTestToken* f = open(70, 1, code70);
    f->bbProtClick();
    exec("insert into real_access_rights (reader_id, token_id, access_flag, schedule_flag, ctrl_id) values (10, 70, "
         "0, 255, 1)");
    answer("X", 1);
    f->CheckCommandState();
    ASSERT_TRUE(f->quAccess->isOpen());
    f->quAccess->setCurrentRow(rowOf(f, 10));
    ASSERT_TRUE(repairsShown(f));

    // The right is withdrawn while the window is open.
    exec("update oper_func set flag_update='N' where prof_id=1 and func_id=(select func_id from skud_func where "
         "form_name='fmTokens')");
    exec("delete from control_commands");
    messages.clear();
    for (const char* name : {"bbCtrl", "bbBD"})
        f->formActions->action(name)->trigger();
    EXPECT_EQ(messages, (QStringList{"Недостаточно прав для выполнения операции.",
                                     "Недостаточно прав для выполнения операции."}));
    EXPECT_EQ(value("select access_flag from access_rights where token_id=70 and reader_id=10").toInt(), 1);
    EXPECT_EQ(count("control_commands"), 0);

    // Shown again, the window hides them.
    f->hide();
    f->show();
    EXPECT_FALSE(repairsShown(f));
}

} // namespace
