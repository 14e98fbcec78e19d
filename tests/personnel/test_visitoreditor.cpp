// The visitor editor as the operator drives it against the real database:
// a visitor with a pass and a profile, a card taken over from an employee,
// a changed profile, a cleared code, a one-time pass, refused codes, a save
// that fails half way, the desktop reader and the hardware server.
#include "CardCodes.h"
#include "ModalRunner.h"
#include "SessionFixture.h"
#include "WrongCheckByte.h"
#include "Operator.h"
#include "Peer.h"
#include "StopProcess.h"
#include "StandIn.h"
#include "Wait.h"

#include "ComboValues.h"
#include "DateField.h"
#include "TimeEdit.h"
#include "deskreader.h"
#include "edVisitor.h"
#include "mdi.h"
#include "tokencodes.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// One line of the host "devpoll-test": controller 1 (readers 10 entry, 11
// exit of the hall) and a shift controller 3 (reader 30). Profile 1 "Офис"
// grants readers 10 and 30, profile 2 "Склад" reader 11 only. Петров (8) is
// an employee holding token 80 with individual rights on all three readers.
// Гость (20) is a visitor holding pass 90 with profile 2. Token 91 is free.
struct VisitorEditor : SessionFixture {
    // The card codes are named once here so that the SQL that stores them and the texts the tests
    // expect use the same value. newCode is the one that SetUp stores in no row, so a token found
    // under it was created by the save under test.
    const QString petrovCode = codeOf("800000000000");
    const QString guestCode = codeOf("900000000000");
    const QString freeCode = codeOf("910000000000");
    const QString newCode = codeOf("393005000000");

    // ReaderComOn is a global that outlives the fixture, so its value is kept here between SetUp
    // and TearDown and does not leak into the next test.
    bool savedReaderOn = false;

    void SetUp() override
    {
        SessionFixture::SetUp();
        // No desktop reader unless a test attaches one.
        savedReaderOn = ReaderComOn;
        ReaderComOn = false;
        // Parents go in before the rows that point at them: line, controllers, readers, zones,
        // profiles, then the rights of each profile. The two rows of profile 1 differ in schedule,
        // passback, exec and ohr values, so a column lost or swapped in copying changes the text
        // that rights() builds. The row of profile 2 leaves ohr_flag out, and the tests expect 0
        // for it in the rights of a pass.
        exec({
            "insert into clients (client_id, client_name, client_ip, com_number, build_id) "
            "values (1, 'Линия 1', 'devpoll-test', 5, 0)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (1, 1, 0, 1, 'А вход', 1, 0, 4097)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (3, 1, 0, 3, 'В склад', 1, 1, 4099)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (10, 1, 'вход', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (11, 1, 'выход', 1)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (30, 3, 'вход', 0)",
            "insert into zones (zone_id, zone_name) values (1, 'Холл')",
            "insert into zone_readers_ent (zone_id, reader_enter) values (1, 10)",
            "insert into zone_readers_exit (zone_id, reader_exit) values (1, 11)",
            "insert into profiles values (1, 'Офис', ' ', current_timestamp, 1)",
            "insert into profiles values (2, 'Склад', ' ', current_timestamp, 1)",
            "insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, apb_flag, exec_id, "
            "ohr_flag) values (10, 1, 1, 255, 'E', 0, 0)",
            "insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, apb_flag, exec_id, "
            "ohr_flag) values (30, 1, 1, 0, 'N', 255, 3)",
            "insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, apb_flag, exec_id) "
            "values (11, 2, 1, 255, 'N', 0)",
            "insert into users (user_id, user_fam, user_name, user_sname) values (8, 'Петров', 'Пётр', 'Петрович')",
            "insert into users (user_id, user_fam, user_name, user_sname, visitor, sign) values (20, 'Гость', "
            "'Олег', 'Олегович', 'Y', 0)",
        });
        // Three starting states of a card: 80 has an owner and profile -1, as its rights are
        // individual; 90 has profile 2 and a past issue date, which a later save must keep; 91
        // belongs to user 0 with profile 0, which is how a free token looks.
        exec({QString("insert into tokens (token_id, token_code_number, token_code_card, user_id, profile_id, flag) "
                      "values (80, '%1', '%2', 8, -1, 'N')")
                  .arg(petrovCode, TokenCardCode(petrovCode)),
              QString("insert into tokens (token_id, token_code_number, token_code_card, user_id, profile_id, flag, "
                      "one_time, beg_date, end_date, give_date) values (90, '%1', '%2', 20, 2, 'N', 'T', "
                      "'2030-01-01 08:00:00', '2030-01-03 18:00:00', '2029-12-31 10:00:00')")
                  .arg(guestCode, TokenCardCode(guestCode)),
              QString("insert into tokens (token_id, token_code_number, token_code_card, user_id, profile_id, flag) "
                      "values (91, '%1', '%2', 0, 0, 'N')")
                  .arg(freeCode, TokenCardCode(freeCode))});
        // The statements after the rights rows give the tests a known start. Flags go back to 'N',
        // so a 'Y' found later comes from the save; the generators stand at 100, so new ids lie
        // above the fixed ones; and the command queue is emptied, so commands() counts from zero.
        exec({"insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, exec_id, "
              "ohr_flag, flag) values (10, 80, 1, 255, 'B', 0, 0, 'N')",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, exec_id, "
              "ohr_flag, flag) values (11, 80, 7, 255, 'N', 0, 0, 'N')",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, exec_id, "
              "ohr_flag, flag) values (30, 80, 1, 0, 'N', 12, 5, 'N')",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, exec_id, "
              "ohr_flag, flag) values (11, 90, 1, 255, 'N', 0, 0, 'N')",
              "update access_rights set flag='N'", "set generator token_id_gen to 100",
              "set generator user_id_gen to 100", "delete from control_commands"});
        // Questions are gathered apart from other messages, so a test can expect no messages even
        // though the operator was asked something. A question is answered from answerYes as it
        // stands at that moment, so a test may change the answer between two runs of the editor.
        SetMessageResponder([this](const MessageRequest& r) {
            if (r.kind != MessageKind::Question) {
                messages << r.text;
                return QMessageBox::Ok;
            }
            questions << r.text;
            return answerYes ? QMessageBox::Yes : QMessageBox::No;
        });
    }

    void TearDown() override
    {
        // The installed runner holds a drive whose captures refer to local variables of the
        // finished test. It is taken out here so that no later dialog calls into them.
        SetModalRunner(nullptr);
        ReaderType = drNone;
        ReaderComOn = savedReaderOn;
        SessionFixture::TearDown();
    }

    QString text(const QString& sql) { return value(sql).toString(); }
    // "reader:access/schedule/apb/exec/ohr/flag" of every rights row of a token.
    QString rights(int tokenId)
    {
        // The rows are read in reader order, so the text can be compared as a whole:
        // "10:1/255/E/0/0/Y 30:1/0/N/255/3/Y" is two readers, both still marked 'Y'. A token
        // without rights rows gives an empty string.
        QStringList rows;
        // Each call opens its own read-committed transaction, so it sees what the save has
        // committed by then and nothing of a save that is still open or rolled back.
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql(QString("select reader_id, access_flag, schedule_flag, apb_flag, exec_id, ohr_flag, flag "
                         "from access_rights where token_id=%1 order by reader_id")
                     .arg(tokenId));
        for (q.open(); !q.eof(); q.next())
            rows << QString("%1:%2/%3/%4/%5/%6/%7")
                        .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                             q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                             q.value(6).toString());
        return rows.join(' ');
    }
    QString lastLog(int type)
    {
        // The newest row of the type is the one with the highest log_id. The tests ask for 7 after
        // a visitor is saved, 9 after a card is withdrawn and 3 after a failure.
        return text(QString("select first 1 n_msg from oper_log where msg_type=%1 order by log_id desc").arg(type));
    }
    int commands(int tokenId, int code)
    {
        // Despite its name, reader_code_number is compared with a token id here. The rows expected
        // follow the controllers and not the readers: rights on readers 10, 11 and 30 give 2
        // commands, because 10 and 11 share controller 1.
        return count(QString("control_commands where reader_code_number=%1 and command_code=%2").arg(tokenId).arg(code));
    }

    using Drive = std::function<void(TfmEdVisitor&)>;
    void runner(const Drive& drive)
    {
        // The runner takes the place of the dialog's own event loop and ends with the dialog's
        // result. The drive is captured by value, since the runner is called after runner() has
        // returned. The cast is unchecked, so a drive may open no other dialog through this
        // runner.
        SetModalRunner([drive](QDialog* d) {
            auto& f = *static_cast<TfmEdVisitor*>(d);
            // The activation step is called by hand, before the drive, because the runner itself
            // never shows the form. A drive that needs a visible window has to call show() itself.
            f.FormActivate();
            drive(f);
            // A drive that was refused, or that never tried to save, leaves the form open. It is
            // closed here as the operator would do it with Cancel, so such tests need no closing
            // step of their own.
            if (!f.Saved)
                f.bbCancelClick();
            return f.result();
        });
    }
    bool addVisitor(const Drive& drive, int* newId = nullptr)
    {
        runner(drive);
        // The id starts at -1 and is handed back whatever the outcome, so a caller should look at
        // the returned flag before using it.
        int id = -1;
        const bool saved = ShowNewVisitorForm(id);
        if (newId)
            *newId = id;
        return saved;
    }
    bool editVisitor(int userId, const Drive& drive)
    {
        runner(drive);
        return ShowEdVisitorForm(userId);
    }

    static void fillNames(TfmEdVisitor& f, const QString& fam)
    {
        // The surname is the part that varies, and the tests later count or find visitors by it.
        // The other values are fixed, because the expected row and log texts spell them out.
        f.edFam->setText(fam);
        f.edName->setText("Анна");
        f.edSName->setText("Сергеевна");
        f.edPassport->setText("4500 123456");
        f.edNote->setText("переговоры");
    }
    static void period(TfmEdVisitor& f)
    {
        // Fixed dates keep the expected texts independent of the day the tests run. The tests call
        // this after entering the code and choosing the profile, since looking up a stored card
        // can put that card's own period into the same fields.
        f.bDate->setDate(QDate(2030, 2, 1));
        f.bTime->setText("9:00:00");
        f.eDate->setDate(QDate(2030, 2, 3));
        f.eTime->setText("18:00:00");
    }
};

// One save has to write the visitor, the token, its rights, the commands and the log line. Each is
// read back from the database and not from the form.
TEST_F(VisitorEditor, ANewVisitorGetsAPassWithExactlyItsProfilesRightsInOneSave)
{
    int id = 0;
    ASSERT_TRUE(addVisitor(
        [&](TfmEdVisitor& f) {
            EXPECT_EQ(f.windowTitle(), "Добавление посетителя");
            // Two days from today by default.
            EXPECT_EQ(f.edDays->text(), "2");
            EXPECT_EQ(f.eDate->date(), f.bDate->date().addDays(2));
            fillNames(f, "Смирнова");
            f.chbZayav->setChecked(true);
            // The code is given in lower case and the field is expected to hold it in upper case,
            // which is also the form looked for in the tokens table below.
            f.edToken->setText(newCode.toLower());
            EXPECT_EQ(f.edToken->text(), newCode);
            f.cbProf->selectValue("1");
            period(f);
            f.bbSaveClick();
        },
        &id));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    // The generator was set to 100 in SetUp, so an id above that is one the save drew for itself.
    EXPECT_GT(id, 100);
    const QString uid = QString::number(id);
    // All columns are joined into one text and compared at once. A null in any part makes the
    // whole SQL concatenation null, so a column left unset fails the comparison too. The sign of 4
    // is what is expected with the chbZayav box ticked above.
    EXPECT_EQ(text("select user_fam || '|' || user_name || '|' || user_sname || '|' || passport || '|' || notes || "
                   "'|' || visitor || '|' || sign || '|' || tabnum from users where user_id=" + uid),
              "Смирнова|Анна|Сергеевна|4500 123456|переговоры|Y|4|0");
    const int tok = value(QString("select token_id from tokens where token_code_number='%1'").arg(newCode)).toInt();
    ASSERT_GT(tok, 0);
    // The issue date is the moment of the save and cannot be written into the expected text, so
    // the query turns it into '+' when present and '-' when null.
    EXPECT_EQ(text(QString("select user_id || '|' || profile_id || '|' || one_time || '|' || one_time_zone || '|' || "
                           "token_stat_id || '|' || beg_date || '|' || end_date || '|' || iif(give_date is null, "
                           "'-', '+') from tokens where token_id=%1")
                       .arg(tok)),
              uid + "|1|T|0|1|2030-02-01 09:00:00.0000|2030-02-03 18:00:00.0000|+");
    // Every column of the profile's rows, pending for the controllers.
    EXPECT_EQ(rights(tok), "10:1/255/E/0/0/Y 30:1/0/N/255/3/Y");
    // Profile 1 covers reader 10 on controller 1 and reader 30 on controller 3, hence one command
    // for each of the two controllers.
    EXPECT_EQ(commands(tok, 7), 2);
    EXPECT_EQ(lastLog(7), "Добавление посетителя: id=" + uid +
                              " \"Смирнова Анна Сергеевна\", ф.=\"\" отд.=\"\" Жетон " + TokenCardCode(newCode) +
                              " назначен . Профиль: Офис. С 01.02.2030 по 03.02.2030");
}

// The same input is tried twice, first with the operator declining and then agreeing, so the
// second half also shows that the declined attempt left nothing in the way.
TEST_F(VisitorEditor, ACardOfAnEmployeeIsTakenOverOnlyWhenTheOperatorAgrees)
{
    // The rights are remembered as text before the first attempt. Comparing the whole text
    // afterwards catches a changed flag as well as a changed access value.
    const QString before = rights(80);
    answerYes = false;
    EXPECT_FALSE(addVisitor([&](TfmEdVisitor& f) {
        fillNames(f, "Смирнова");
        f.edToken->setText(petrovCode);
        f.cbProf->selectValue("2");
        period(f);
        f.bbSaveClick();
        // The operator's input stays for another try.
        EXPECT_EQ(f.edFam->text(), "Смирнова");
    }));
    // value(0) gives an empty string when no question was asked, so the test fails with a readable
    // difference where an index into an empty list would stop the run.
    EXPECT_EQ(questions.value(0), "Жетон назначен пользователю Петров. Переназначить жетон?");
    EXPECT_EQ(count("users where user_fam='Смирнова'"), 0);
    EXPECT_EQ(value("select user_id from tokens where token_id=80").toInt(), 8);
    EXPECT_EQ(rights(80), before);
    EXPECT_EQ(commands(80, 7), 0);

    // The first question is dropped so that the size checked below counts the second attempt
    // alone.
    questions.clear();
    answerYes = true;
    int id = 0;
    ASSERT_TRUE(addVisitor(
        [&](TfmEdVisitor& f) {
            fillNames(f, "Смирнова");
            f.edToken->setText(petrovCode);
            f.cbProf->selectValue("2");
            period(f);
            f.bbSaveClick();
        },
        &id));
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(value("select user_id from tokens where token_id=80").toInt(), id);
    // Петров's rights are gone from every reader outside the profile, anti-
    // passback, shift and security zones included, and go to the controllers.
    EXPECT_EQ(rights(80), "10:0/0/N/0/0/Y 11:1/255/N/0/0/Y 30:0/0/N/0/0/Y");
    // Three rights rows changed, but readers 10 and 11 sit on the same controller, so two commands
    // are enough.
    EXPECT_EQ(commands(80, 7), 2);
    EXPECT_EQ(lastLog(9), "Изъятие жетона " + TokenCardCode(petrovCode) + " у Петров  id=8");
}

// The card stays the same and the profile changes from 2 to 1, so this goes through the update of
// an issued pass and not through a new issue.
TEST_F(VisitorEditor, ReSavingAVisitorWithAnotherProfileReplacesHisRightsAndKeepsTheIssueDate)
{
    ASSERT_TRUE(editVisitor(20, [&](TfmEdVisitor& f) {
        EXPECT_EQ(f.windowTitle(), "Редактирование посетителя");
        EXPECT_EQ(f.edFam->text(), "Гость");
        EXPECT_EQ(f.edToken->text(), guestCode);
        // The pass's own values fill the fields.
        EXPECT_EQ(f.cbProf->currentValue(), "2");
        EXPECT_EQ(f.bDate->date(), QDate(2030, 1, 1));
        EXPECT_EQ(f.bTime->time(), QTime(8, 0));
        EXPECT_EQ(f.eTime->time(), QTime(18, 0));
        // The days are worked out from the stored period: 1 January to 3 January 2030 gives 2.
        EXPECT_EQ(f.edDays->text(), "2");
        EXPECT_FALSE(f.chbZayav->isEnabled());
        f.cbProf->selectValue("1");
        f.bbSaveClick();
    }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    // Reader 11 belonged to profile 2 alone, so its row stays with access 0 and flag 'Y', which is
    // how the withdrawal reaches the controllers. Deleting the row would leave nothing to carry
    // that mark. Readers 10 and 30 come from profile 1 with all their columns.
    EXPECT_EQ(rights(90), "10:1/255/E/0/0/Y 11:0/0/N/0/0/Y 30:1/0/N/255/3/Y");
    // The issue date is the one from SetUp, to the second. A save that treated the unchanged card
    // as newly issued would put the current time here.
    EXPECT_EQ(text("select profile_id || '|' || give_date from tokens where token_id=90"),
              "1|2029-12-31 10:00:00.0000");
    EXPECT_EQ(value("select sign from users where user_id=20").toInt(), 0);
    EXPECT_TRUE(lastLog(7).startsWith("Редактирование посетителя: id=20 \"Гость Олег Олегович\""));
}

// Two cards change in one save: 90 has to be released with its rights withdrawn, and 91 has to get
// the owner, the profile's rights and an issue date.
TEST_F(VisitorEditor, AnotherCodeReleasesTheOldPassAndIssuesTheNewOne)
{
    ASSERT_TRUE(editVisitor(20, [&](TfmEdVisitor& f) {
        f.edToken->setText(freeCode);
        f.cbProf->selectValue("2");
        period(f);
        f.bbSaveClick();
    }));
    // The old pass stays as a free token, out of the controllers.
    EXPECT_EQ(text("select user_id || '|' || profile_id || '|' || one_time from tokens where token_id=90"), "0|0|N");
    EXPECT_EQ(rights(90), "11:0/0/N/0/0/Y");
    // Pass 90 had rights on reader 11 alone, so one controller is told. This is command 32, while
    // a change of rights is counted with command 7 in the other tests.
    EXPECT_EQ(commands(90, 32), 1);
    // Unlike a re-save of the same card, a newly given card gets an issue date; token 91 had none
    // before.
    EXPECT_EQ(text("select user_id || '|' || iif(give_date is null, '-', '+') from tokens where token_id=91"),
              "20|+");
    EXPECT_EQ(rights(91), "11:1/255/N/0/0/Y");
    EXPECT_EQ(lastLog(9), "Изъятие жетона " + TokenCardCode(guestCode) + " у Гость  id=20");
}

// An empty code is accepted for a visitor who has a pass, but it withdraws that pass, so the
// operator is asked first. answerYes is left as the fixture has it, and the save goes through.
TEST_F(VisitorEditor, ClearingTheCodeWithdrawsThePassButKeepsItsRow)
{
    ASSERT_TRUE(editVisitor(20, [&](TfmEdVisitor& f) {
        f.edToken->clear();
        f.bbSaveClick();
    }));
    EXPECT_EQ(questions.value(0), "Не указан код жетона. Жетон " + TokenCardCode(guestCode) +
                                      " останется в системе свободным: по нему есть история (события, тревоги, "
                                      "реакции или выдача). Продолжить?");
    // The owner and profile fall to 0 while the code stays in the row, so the same card can be
    // found and issued again.
    EXPECT_EQ(text("select user_id || '|' || profile_id || '|' || token_code_number from tokens where token_id=90"),
              "0|0|" + guestCode);
    EXPECT_EQ(rights(90), "11:0/0/N/0/0/Y");
    EXPECT_EQ(commands(90, 32), 1);
    // This path logs the full code and the visitor's full name, whereas replacing the card logs
    // the printed number and the surname. The two expected texts are therefore not
    // interchangeable.
    EXPECT_EQ(lastLog(9), "Удаление жетона " + guestCode + ", пользователь  Гость Олег Олегович");
    // The visitor himself stays.
    EXPECT_EQ(count("users where user_id=20"), 1);
}

// A pass whose history (its issue, the rights it held) was cleared away
// leaves the system with its code,
// and the question and the status line say so.
TEST_F(VisitorEditor, ClearingTheCodeOfAPassWithoutHistorySaysItIsRemoved)
{
    exec({"delete from tokens_h where token_id=90", "delete from access_rights_h where token_id=90"});
    // A main window is made for this test because its status line is where the outcome is
    // reported. The editor reaches it through the global fmMDI.
    TfmMDI mdi;
    fmMDI = &mdi;
    // The result is stored and asserted later: a failing ASSERT returns at once and would leave
    // fmMDI pointing at a window that has already been destroyed.
    const bool saved = editVisitor(20, [&](TfmEdVisitor& f) {
        f.edToken->clear();
        f.bbSaveClick();
    });
    const QString status = mdi.statusText->text();
    fmMDI = nullptr;
    ASSERT_TRUE(saved);
    EXPECT_EQ(questions, QStringList{"Не указан код жетона. Жетон " + TokenCardCode(guestCode) +
                                     " будет удален из системы. Продолжить?"});
    // Here the row itself is gone, in contrast to the previous test, where the token stayed as a
    // free one.
    EXPECT_EQ(count("tokens where token_id=90"), 0);
    EXPECT_EQ(status, "Удалено жетонов: 1, оставлено свободными: 0.");
}

TEST_F(VisitorEditor, AOneTimePassIsBoundToItsRoomAndStartsOutsideEveryRoom)
{
    exec("insert into zones (zone_id, zone_name) values (2, 'Склад')");
    // The free card still carries a trace of its earlier use: last seen entering zone 1. Without
    // this row the check below, that the issue clears the trace, would pass for any save.
    exec("insert into token_last (token_id, zone_id, reader_id, event_date, enter) "
         "values (91, 1, 10, '2029-01-01 10:00:00', 1)");
    ASSERT_TRUE(addVisitor([&](TfmEdVisitor& f) {
        fillNames(f, "Смирнова");
        f.edToken->setText(freeCode);
        f.cbProf->selectValue("2");
        f.chbOneTime->setChecked(true);
        f.cbZones->selectValue("2");
        period(f);
        f.bbSaveClick();
    }));
    EXPECT_EQ(text("select one_time || '|' || one_time_zone from tokens where token_id=91"), "Y|2");
    // With no row left the pass counts as being in no room, so its single entry is not judged by
    // where an earlier holder left it.
    EXPECT_EQ(count("token_last where token_id=91"), 0);

    // The database keeps where the pass was last seen from the room's
    // readers: out through the exit reader, the pass is outside the room.
    exec("insert into event_log (token_id, reader_id, event_date, event_code) values (91, 10, current_timestamp, 33)");
    // Reader 10 is the entry reader of zone 1, so the event is kept as "1|1": zone 1, entered.
    EXPECT_EQ(text("select zone_id || '|' || enter from token_last where token_id=91"), "1|1");
    // The exit is dated one second after the entry so that the two events have a definite order.
    exec("insert into event_log (token_id, reader_id, event_date, event_code) "
         "values (91, 11, dateadd(1 second to current_timestamp), 34)");
    // Leaving does not remove the row or clear its zone; enter turns to 0, giving "1|0".
    EXPECT_EQ(text("select zone_id || '|' || enter from token_last where token_id=91"), "1|0");

    // Without the box the pass is an ordinary temporary one.
    ASSERT_TRUE(editVisitor(value("select user_id from tokens where token_id=91").toInt(), [&](TfmEdVisitor& f) {
        EXPECT_TRUE(f.chbOneTime->isChecked());
        EXPECT_EQ(f.cbZones->currentValue(), "2");
        f.chbOneTime->setChecked(false);
        f.bbSaveClick();
    }));
    // Unticking the box must reset both columns: one_time goes from 'Y' to 'T', and the zone goes
    // from 2 to 0 although the box for it still held a value.
    EXPECT_EQ(text("select one_time || '|' || one_time_zone from tokens where token_id=91"), "T|0");
}

// Each case spoils one input and leaves the rest valid, so the message can come from that input
// alone. The surname is checked with a good code and profile, the code with a good surname, and so
// on.
TEST_F(VisitorEditor, RefusedInputWritesNothing)
{
    // With no zones in the database there is no room to choose, which is what the last case of the
    // table needs.
    exec("delete from zones");
    const struct {
        const char* name;
        QString fam, code, profile;
        bool oneTime;
        QString message;
        QString focus; // the field the operator is sent to
    } cases[] = {
        {"no surname", "", newCode, "1", false, "Не указана фамилия!", "edFam"},
        {"15 characters", "Смирнова", newCode.left(15), "1", false, "Неверный код жетона!", "edToken"},
        {"not hex", "Смирнова", "01G3000500000012", "1", false, "Неверный код жетона!", "edToken"},
        {"no profile", "Смирнова", newCode, "-1", false, "Не указан профиль доступа!", "edFam"},
        {"no-access profile 0", "Смирнова", newCode, "0", false, "Не указан профиль доступа!", "edFam"},
        {"one-time without a room", "Смирнова", newCode, "1", true,
         "Не указано помещение для  контроля однократного доступа!", "cbZones"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        EXPECT_FALSE(addVisitor([&](TfmEdVisitor& f) {
            fillNames(f, c.fam);
            f.edToken->setText(c.code);
            f.cbProf->selectValue(c.profile);
            f.chbOneTime->setChecked(c.oneTime);
            period(f);
            // The focus is put on the Save button first, as after a real click. A focus found
            // elsewhere afterwards was therefore moved by the refusal.
            f.bbSave->setFocus();
            f.bbSaveClick();
            EXPECT_EQ(f.focusWidget() ? f.focusWidget()->objectName() : QString(), c.focus);
        }));
        EXPECT_EQ(messages.value(0), c.message);
        // The highest user id in SetUp is 20 and the token generator starts at 100, so these two
        // counts find any row a refused save might have left.
        EXPECT_EQ(count("users where user_id>20"), 0);
        EXPECT_EQ(count("tokens where token_id>100"), 0);
    }
    // An end before the start.
    messages.clear();
    EXPECT_FALSE(addVisitor([&](TfmEdVisitor& f) {
        fillNames(f, "Смирнова");
        f.edToken->setText(newCode);
        f.cbProf->selectValue("1");
        period(f);
        // period() has set the start to 1 February 2030, so this end lies one day before it.
        f.eDate->setDate(QDate(2030, 1, 31));
        f.bbSaveClick();
    }));
    EXPECT_EQ(messages.value(0), "Дата конца периода меньше даты начала. Уточните.");
}

// The number printed on a card, typed key by key, is looked up only once it
// is whole: its first digits already read as another stored card (043.1 as
// 043.00001), whose profile and period then stood in the pass fields. A
// shorter number is that card once Enter says it is done.
TEST_F(VisitorEditor, ATypedCardNumberIsLookedUpOnlyWhenComplete)
{
    // The stored card is free, with profile 2 and a period in 2031, values that the form would not
    // show by itself. Seeing them in the fields means the card was looked up.
    exec(QString("insert into tokens (token_id, token_code_number, token_code_card, user_id, profile_id, flag, "
                 "one_time, beg_date, end_date) values (92, '%1', '043.00001', 0, 2, 'N', 'T', "
                 "'2031-05-01 08:00:00', '2031-05-03 18:00:00')")
             .arg(TokenCodeFromInput("043.00001")));
    const struct {
        const char* typed;
        bool enter;
        QString profile; // shown once the code is read; empty: as before
        QDate begin;
    } cases[] = {
        {"043.12345", false, "", QDate::currentDate()},
        {"043.1", true, "2", QDate(2031, 5, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        int id = 0;
        ASSERT_TRUE(addVisitor(
            [&](TfmEdVisitor& f) {
                f.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
                fillNames(f, "Смирнова");
                // The profile shown before typing is remembered, because the first case expects it
                // to be untouched. Typing "043.12345" passes through "043.1", which would bring
                // profile 2 and May 2031 if it were looked up on the way.
                const QString before = f.cbProf->currentValue();
                QTest::keyClicks(f.edToken, c.typed);
                if (c.enter)
                    QTest::keyClick(f.edToken, Qt::Key_Return);
                EXPECT_EQ(f.cbProf->currentValue(), c.profile.isEmpty() ? before : c.profile);
                EXPECT_EQ(f.bDate->date(), c.begin);
                // The profile and period are set again after the lookup, so both cases save the
                // same values whatever the stored card brought in.
                f.cbProf->selectValue("1");
                period(f);
                f.bbSaveClick();
            },
            &id));
        // The card is found through its new owner, which also proves the issue. For "043.1" the
        // stored number must read 043.00001, the same card as token 92 and not a second one.
        EXPECT_EQ(text(QString("select token_code_card || ' ' || token_stat_id from tokens where user_id=%1").arg(id)),
                  QString(TokenCardCode(TokenCodeFromInput(c.typed))) + " 1");
    }
}

// No code is refused for its check byte: a new one typed by hand that does
// not match is warned about and the pass is issued; the pass's stored code is
// saved again without a word; one read by the desktop reader is taken as read.
TEST_F(VisitorEditor, ACheckByteThatDoesNotMatchIsOnlyWarnedAboutWhenTypedByHand)
{
    // The two codes differ in their digits, so the last part issues a card of its own and does not
    // take over the one typed in the first part.
    const QString typed = WithWrongCheckByte(codeOf("393005000000"));
    const QString read = WithWrongCheckByte(codeOf("394005000000"));
    const QString warning = "Контрольный байт кода не совпадает — проверьте код";
    int id = 0;
    ASSERT_TRUE(addVisitor(
        [&](TfmEdVisitor& f) {
            fillNames(f, "Смирнова");
            // typeInto is used where other tests call setText, because the warning depends on the
            // code being typed by hand.
            op::typeInto(f.edToken, typed);
            EXPECT_EQ(messages, QStringList{warning});
            f.cbProf->selectValue("1");
            period(f);
            f.bbSaveClick();
        },
        &id));
    // The list still holds the one warning from the typing, so the save did not repeat it.
    EXPECT_EQ(messages, QStringList{warning});
    EXPECT_EQ(value(QString("select user_id from tokens where token_code_number='%1'").arg(typed)).toInt(), id);

    messages.clear();
    EXPECT_TRUE(editVisitor(id, [&](TfmEdVisitor& f) {
        EXPECT_EQ(f.edToken->text(), typed);
        f.edNote->setText("снова");
        f.bbSaveClick();
    }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(text(QString("select notes from users where user_id=%1").arg(id)), "снова");

    ASSERT_TRUE(addVisitor([&](TfmEdVisitor& f) {
        fillNames(f, "Козлова");
        // The signal is raised directly with a finished code. This skips the decoding of a reader
        // frame and tests what the editor does with a code that was read.
        emit f.ApdComPort1->codeRead(read);
        EXPECT_EQ(f.edToken->text(), read);
        f.cbProf->selectValue("1");
        period(f);
        f.bbSaveClick();
    }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(count(QString("tokens where token_code_number='%1' and user_id>100").arg(read)), 1);
}

// The right is read when the save runs: one withdrawn while the editor is
// open refuses the save, and nothing is written.
TEST_F(VisitorEditor, TheSaveChecksTheOperatorsRightWhenItRuns)
{
    // Adding and editing are governed by different flags, so each is withdrawn in turn and tried
    // with the matching way into the editor.
    const struct {
        const char* flag;
        bool edit;
    } cases[] = {{"flag_insert", false}, {"flag_update", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        messages.clear();
        const Drive drive = [&](TfmEdVisitor& f) {
            fillNames(f, "Смирнова");
            f.edToken->setText(freeCode);
            f.cbProf->selectValue("1");
            period(f);
            // The flag is changed from inside the drive, when the editor is already open. A right
            // read at opening would still say yes, so a refusal here shows that it is read again
            // at the save.
            exec(QString("update oper_func set %1='N' where prof_id=(select prof_id from opers where oper_id=1) and "
                         "func_id=(select func_id from skud_func where form_name='fmVisitors')")
                     .arg(c.flag));
            // The button itself is clicked. Qt ignores click() on a disabled button, so the
            // expected message also shows that the button was still enabled.
            f.bbSave->click();
            EXPECT_FALSE(f.Saved);
        };
        EXPECT_FALSE(c.edit ? editVisitor(20, drive) : addVisitor(drive));
        EXPECT_EQ(messages, QStringList{"Недостаточно прав для выполнения операции."});
        EXPECT_EQ(count("users where user_fam='Смирнова'"), 0);
        EXPECT_EQ(value("select user_id from tokens where token_id=91").toInt(), 0);
        // The flag is given back before the next case, so that each case runs with one right
        // missing and not two.
        exec(QString("update oper_func set %1='Y' where func_id=(select func_id from skud_func where "
                     "form_name='fmVisitors')")
                 .arg(c.flag));
    }
}

// The failure comes from a row lock, which the save meets when it has to write to the token.
// Whatever it wrote before that has to be undone with it.
TEST_F(VisitorEditor, ASaveFailingHalfWayLeavesNeitherVisitorNorPass)
{
    // Another workstation holds the free token's row.
    auto otherDb = other();
    // The update is left uncommitted, and in Firebird an uncommitted change keeps other
    // transactions from writing the same row. The lock lasts until the rollback inside the drive,
    // or until this object is destroyed.
    dbkit::Transaction lock(*otherDb, dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(*otherDb, lock, "update tokens set notes='занят' where token_id=91");

    int id = 0;
    bool retried = false;
    EXPECT_TRUE(addVisitor(
        [&](TfmEdVisitor& f) {
            fillNames(f, "Смирнова");
            f.edToken->setText(freeCode);
            f.cbProf->selectValue("1");
            period(f);
            f.bbSaveClick();
            EXPECT_FALSE(f.Saved);
            EXPECT_TRUE(messages.value(0).startsWith("Не удается сохранить посетителя!")) << messages.value(0).toStdString();
            EXPECT_EQ(count("users where user_fam='Смирнова'"), 0);
            // Token 91 has no rights rows in SetUp, so an empty text means that none were left
            // behind by the failed attempt.
            EXPECT_EQ(rights(91), "");
            EXPECT_EQ(commands(91, 7), 0);
            // The log entry must be there although the save was undone, so it cannot be part of
            // the transaction that was rolled back.
            EXPECT_TRUE(lastLog(3).contains("Неуд сохр посетителя:  id=")) << lastLog(3).toStdString();
            // Everything typed is still there: once the lock is gone the same
            // input saves.
            lock.rollback();
            retried = true;
            f.bbSaveClick();
        },
        &id));
    // This guards the checks that follow: they mean something only if the drive got as far as the
    // second attempt.
    EXPECT_TRUE(retried);
    EXPECT_EQ(count("users where user_fam='Смирнова'"), 1);
    EXPECT_EQ(value("select user_id from tokens where token_id=91").toInt(), id);
    EXPECT_EQ(rights(91), "10:1/255/E/0/0/Y 30:1/0/N/255/3/Y");
}

// A step that fails ends the save there: one message, no SQL in it, and
// neither the visitor nor the new card is left in the database.
TEST_F(VisitorEditor, AFailedStepStopsTheSaveAndWritesNothing)
{
    const struct {
        const char* what;
        const char* fam;
        const char* passport;
    } cases[] = {
        // Text that reached the fields other than by typing, which refuses it.
        {"the name check fails", "Смирнова日本", "4500 123456"},
        {"the visitor's row fails", "Смирнова", "日本"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // The tokens are counted before each case, so the comparison holds whatever the starting
        // number is.
        const int tokens = count("tokens");
        EXPECT_FALSE(addVisitor([&](TfmEdVisitor& f) {
            fillNames(f, QString::fromUtf8(c.fam));
            f.edPassport->setText(QString::fromUtf8(c.passport));
            f.edToken->setText(newCode);
            f.cbProf->selectValue("1");
            period(f);
            f.bbSaveClick();
            EXPECT_FALSE(f.Saved);
        }));
        // ASSERT is needed here and not EXPECT: the lines below index messages[0], which must not
        // be reached with an empty list.
        ASSERT_EQ(messages.size(), 1) << messages.join("\n").toStdString();
        EXPECT_TRUE(messages[0].startsWith("Не удается сохранить посетителя!")) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains("Текст содержит символы, которые нельзя сохранить в базе данных."))
            << messages[0].toStdString();
        EXPECT_FALSE(messages[0].contains("select", Qt::CaseInsensitive)) << messages[0].toStdString();
        EXPECT_FALSE(messages[0].contains("insert", Qt::CaseInsensitive)) << messages[0].toStdString();
        EXPECT_EQ(count("tokens"), tokens);
        // "starting" matches the plain surname and the one with the added characters, so one check
        // serves both cases.
        EXPECT_EQ(count("users where user_fam starting 'Смирнова'"), 0);
        EXPECT_EQ(count("control_commands"), 0);
    }
}

TEST_F(VisitorEditor, APassPresentedAtTheReaderFillsThePassFields)
{
    // The reader type decides how a frame is decoded. It is a global and is set back to drNone in
    // TearDown.
    ReaderType = drOwn;
    // The expected code is made with the same decoder and frame that the reader uses below, so the
    // stored token is the one the frame will lead to.
    const QString presented = DecodeReaderFrame(drOwn, "0000053039");
    exec(QString("insert into tokens (token_id, token_code_number, token_code_card, user_id, profile_id, one_time, "
                 "one_time_zone, beg_date, end_date) values (95, '%1', '%2', 0, 2, 'Y', 1, '2030-03-01 07:30:00', "
                 "'2030-03-06 19:00:00')")
             .arg(presented, TokenCardCode(presented)));
    // Nothing is saved in this test; the runner cancels the form, and the returned false is of no
    // interest.
    addVisitor([&](TfmEdVisitor& f) {
        f.cbProf->selectValue("1");
        // Half a frame changes nothing yet.
        f.ApdComPort1->ApdComPort1TriggerAvail("00000");
        EXPECT_EQ(f.edToken->text(), "");
        EXPECT_EQ(f.cbProf->currentValue(), "1");
        // The second piece completes "0000053039", and the line end closes the frame. Port data
        // may arrive split at any point, so the code must not be read before that.
        f.ApdComPort1->ApdComPort1TriggerAvail("53039\r\n");
        EXPECT_EQ(f.edToken->text(), presented);
        EXPECT_EQ(f.cbProf->currentValue(), "2");
        EXPECT_TRUE(f.chbOneTime->isChecked());
        EXPECT_EQ(f.cbZones->currentValue(), "1");
        EXPECT_EQ(f.bDate->date(), QDate(2030, 3, 1));
        EXPECT_EQ(f.bTime->time(), QTime(7, 30));
        EXPECT_EQ(f.eDate->date(), QDate(2030, 3, 6));
        EXPECT_EQ(f.eTime->time(), QTime(19, 0));
        // The days follow from the card's own period: 1 March to 6 March 2030 is 5.
        EXPECT_EQ(f.edDays->text(), "5");
    });
}

TEST_F(VisitorEditor, TheDaysAndTheEndDateFollowEachOther)
{
    addVisitor([&](TfmEdVisitor& f) {
        f.bDate->setDate(QDate(2030, 5, 10));
        // Changing the days moves the end and leaves the start: 10 May plus 7 days is 17 May.
        f.edDays->setText("7");
        EXPECT_EQ(f.eDate->date(), QDate(2030, 5, 17));
        // The end date typed by the operator gives the days.
        QFocusEvent in(QEvent::FocusIn);
        // The end field is told that it has the focus, as when the operator steps into it. The
        // date set next then counts as his input and is turned back into days: 12 May less 10 May
        // is 2.
        QCoreApplication::sendEvent(f.eDate, &in);
        f.eDate->setDate(QDate(2030, 5, 12));
        EXPECT_EQ(f.edDays->text(), "2");
    });
}

// A visitor deleted on another workstation: said and logged, no editor.
TEST_F(VisitorEditor, AVisitorThatIsGoneOpensNoEditor)
{
    // The flag is set by the drive, so it stays false when no dialog was ever run.
    bool opened = false;
    runner([&](TfmEdVisitor&) { opened = true; });
    EXPECT_FALSE(ShowEdVisitorForm(999));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(messages.value(0).startsWith("Не удается открыть данные посетителя.")) << messages.value(0).toStdString();
    EXPECT_TRUE(lastLog(3).contains("id=999")) << lastLog(3).toStdString();
    // The global pointer must be null again, since other code could otherwise take it for an open
    // editor.
    EXPECT_EQ(fmEdVisitor, nullptr);
}

// Closing keeps the visit times shown, and the next visitor starts with them.
TEST_F(VisitorEditor, TheNextVisitorStartsWithTheTimesLastShown)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The view settings are moved to a new, empty place, so the first editor starts from 0:00 and
    // not from times that an earlier test stored.
    dm->rzView.setFileName(dir.filePath("sview.ini"));
    addVisitor([&](TfmEdVisitor& f) {
        EXPECT_EQ(f.bTime->time(), QTime(0, 0));
        f.bTime->setText("9:15:00");
        f.eTime->setText("17:45:00");
    });
    addVisitor([&](TfmEdVisitor& f) {
        EXPECT_EQ(f.bTime->time(), QTime(9, 15));
        EXPECT_EQ(f.eTime->time(), QTime(17, 45));
    });
}

// A reader port that cannot be opened is said once; typed codes still work.
TEST_F(VisitorEditor, AReaderThatCannotBeOpenedLeavesTypedCodes)
{
    // These globals describe the real reader port and are restored by hand below, as TearDown
    // restores ReaderComOn but not the port or the device.
    const int savedPort = ReaderComPort;
    const QString savedDevice = ReaderComDevice;
    ReaderComOn = true;
    // Ports are numbered from 1 and the device names from 0, so port 250 becomes /dev/ttyS249 in
    // the message. The device name is cleared so that the number is what decides.
    ReaderComPort = 250;
    ReaderComDevice.clear();
    EXPECT_TRUE(addVisitor([&](TfmEdVisitor& f) {
        fillNames(f, "Смирнова");
        f.edToken->setText(newCode);
        f.cbProf->selectValue("1");
        period(f);
        f.bbSaveClick();
    }));
    // The settings go back before the ASSERT below, which would leave the function at once if it
    // failed.
    ReaderComOn = false;
    ReaderComPort = savedPort;
    ReaderComDevice = savedDevice;
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Не удается подключиться к com-порту /dev/ttyS249: ")) << messages[0].toStdString();
    // The text compared against has nothing between the colon and the full stop, so a longer
    // message must also carry a reason for the failure.
    EXPECT_GT(messages[0].size(), QString("Не удается подключиться к com-порту /dev/ttyS249: .").size());
}

// The whole road with the hardware-server stand-in on the same database: the
// new pass reaches the simulated controllers and its mark leaves 'Y'.
TEST_F(VisitorEditor, ANewPassIsWrittenByTheHardwareServer)
{
    if (!QFileInfo(DEVPOLL_PROGRAM).isExecutable())
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    // Should an ASSERT leave the test early, the destructor of QProcess still kills the running
    // program.
    QProcess devpoll;
    devpoll.start(DEVPOLL_PROGRAM, {"--db", file.path(), "--host", "devpoll-test", "--poll-ms", "200"});
    ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
    ASSERT_TRUE(waitForStandIn([&] { return value("select status from state_cl where client_id = 1").toInt() == 1; }))
        << devpoll.readAllStandardError().toStdString();

    ASSERT_TRUE(addVisitor([&](TfmEdVisitor& f) {
        fillNames(f, "Смирнова");
        f.edToken->setText(newCode);
        f.cbProf->selectValue("1");
        // The shared period() is not used here: this pass starts today at midnight and ends two
        // days later, so it is already in force when the controllers get it.
        f.bDate->setDate(QDate::currentDate());
        f.bTime->setText("0:00:00");
        f.eDate->setDate(QDate::currentDate().addDays(2));
        f.eTime->setText("0:00:00");
        f.bbSaveClick();
    }));
    const QString id = text(QString("select token_id from tokens where token_code_number='%1'").arg(newCode));
    // The wait ends on any value other than 'Y', and the next line then demands 'N'. A card left
    // with some other mark is therefore reported at once by its value and not as a timeout.
    EXPECT_TRUE(waitForStandIn([&] { return text("select flag from tokens where token_id=" + id) != "Y"; }));
    EXPECT_EQ(text("select flag from tokens where token_id=" + id), "N");
    EXPECT_EQ(count("access_rights where flag='Y' and token_id=" + id), 0);
    // The finished commands remain in the table marked 'X', one for controller 1 and one for
    // controller 3, so they can still be counted after delivery.
    EXPECT_EQ(count("control_commands where command_code=7 and flag='X' and reader_code_number=" + id), 2);
    StopProcess(devpoll);
}

} // namespace
