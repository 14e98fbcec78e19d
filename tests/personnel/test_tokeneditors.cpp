// The token editors and the block dialog as the operator drives them against
// the real database: issuing and editing tokens with their rights, the
// validity period, the desktop reader, blocking, and failed saves.
#include "CardCodes.h"
#include "ModalRunner.h"
#include "SessionFixture.h"
#include "WrongCheckByte.h"
#include "Operator.h"
#include "Peer.h"
#include "StandIn.h"
#include "Wait.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "TimeEdit.h"
#include "block_token.h"
#include "deskreader.h"
#include "savekit.h"
#include "rightsgrid.h"
#include "PeriodFields.h"
#include "ed_token.h"
#include "ed_token_func.h"
#include "tokencodes.h"
#include "tokenrowsdata.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// One line of the host "devpoll-test": a plain controller (1, readers 10 and
// 11) and a shift controller (3, reader 30). Department 10 gives its people
// profile 1 "Офис", which grants access on readers 10 and 30. Иванов (7)
// works there; Петров (8) owns token 80.
struct TokenEditors : SessionFixture {
    // Code of Петров's token 80. It is a member because several tests type it or compare the
    // editor's field with it after SetUp has stored it.
    const QString petrovCode = codeOf("800000000000");
    // SetUp gives this code to no token, so a test may issue it as a new card or insert it as a
    // second token.
    const QString otherCode = codeOf("810000000000");
    // Holds the global ReaderComDevice as it was before the test, because the serial line test
    // points it at a pseudo-terminal that vanishes with its temporary directory.
    QString savedDevice;

    // The base SetUp comes first because exec needs its database. The rows follow in order of
    // reference: line, controllers, readers, profile, department, people, token, rights. The
    // message responder goes in last, so it handles only what the tests themselves provoke.
    void SetUp() override
    {
        SessionFixture::SetUp();
        savedDevice = ReaderComDevice;
        // Profile 1 has rows for readers 10 and 30 and none for 11. Tests lean on that gap: a card
        // issued with this profile still gets a rights row for 11, but with access_flag 0.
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
            "insert into profiles values (1, 'Офис', ' ', current_timestamp, 1)",
            "insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, apb_flag, exec_id) "
            "values (10, 1, 1, 255, 'N', 0)",
            "insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, apb_flag, exec_id) "
            "values (30, 1, 1, 0, 'N', 255)",
            "insert into departments (dep_id, dep_name, firm_id, profile_id) values (10, 'Цех', 0, 1)",
            "insert into users (user_id, user_fam, user_name, user_sname, dep_id) values (7, 'Иванов', 'Иван', "
            "'Иванович', 10)",
            "insert into users (user_id, user_fam, user_name, user_sname, dep_id) values (8, 'Петров', 'Пётр', "
            "'Петрович', 0)",
        });
        // Profile -1 means individual rights: the editors show such a token with chbInd checked.
        // The token stands apart from the list above because its code has to be filled in with
        // arg().
        exec(QString("insert into tokens (token_id, token_code_number, token_code_card, user_id, profile_id, flag) "
                     "values (80, '%1', '128.00000', 8, -1, 'N')")
                 .arg(petrovCode));
        // Reader 10 is granted; 11 and 30 have access_flag 0, but 30 carries ohr_flag 1, which the
        // blocking test counts as a right. The generator stands at 100 so that a new token gets an
        // id above it and cannot be taken for 80. The command queue is emptied last, so that
        // whatever the earlier statements queued is gone and tests can count from zero.
        exec({"insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, exec_id, "
              "ohr_flag, flag) values (10, 80, 1, 255, 'N', 0, 0, 'N')",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, exec_id, "
              "ohr_flag, flag) values (11, 80, 0, 255, 'N', 0, 0, 'N')",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, exec_id, "
              "ohr_flag, flag) values (30, 80, 0, 255, 'N', 255, 1, 'N')",
              // Written to the controllers long ago.
              "update access_rights set flag='N'", "set generator token_id_gen to 100",
              "delete from control_commands"});
        // Every text lands in messages, and questions also in questions, so a test can tell a
        // refusal from a request to confirm. The answer is read from answerYes at the moment of
        // asking, so a test may change it between two dialogs.
        SetMessageResponder([this](const MessageRequest& r) {
            messages << r.text;
            if (r.kind != MessageKind::Question)
                return QMessageBox::Ok;
            questions << r.text;
            return answerYes ? QMessageBox::Yes : QMessageBox::No;
        });
    }

    // The runner and the reader settings are globals that outlive a test. The runner goes first
    // because its lambda refers to locals of the test that has just ended.
    void TearDown() override
    {
        SetModalRunner(nullptr);
        ReaderType = drNone;
        ReaderComOn = false;
        ReaderComDevice = savedDevice;
        SessionFixture::TearDown();
    }

    // A NULL comes back as an empty string, the same as ''. In SQL one NULL operand also makes a
    // whole || chain NULL, so the queries that expect NULLs wrap those columns in coalesce(...,
    // 'null').
    QString text(const QString& sql) { return value(sql).toString(); }
    // For these commands the column reader_code_number holds the token id, not a reader's number,
    // so the count covers what is queued for one token on all controllers.
    int tokenCommands(int tokenId)
    {
        return count(QString("control_commands where reader_code_number=%1 and command_code in (7, 604)").arg(tokenId));
    }
    // Takes the newest entry of the type, going by log_id. The tests look for completed operations
    // under type 2, failed saves under 3 and refused codes under 4.
    QString lastLog(int type)
    {
        return text(QString("select first 1 n_msg from oper_log where msg_type=%1 order by log_id desc").arg(type));
    }
    // Gives the pending marks as one string, such as "10Y 11N 30Y", ordered by reader so that it
    // can be compared whole. It reads in its own read committed transaction and so sees what the
    // editors have committed, not what they still hold.
    QString rightsFlags(int tokenId)
    {
        QString s;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql(QString("select reader_id, flag from access_rights where token_id=%1 order by reader_id").arg(tokenId));
        for (q.open(); !q.eof(); q.next())
            s += q.value(0).toString() + q.value(1).toString() + " ";
        return s.trimmed();
    }

    // Runs the issue editor for Иванов; `drive` acts in it and returns
    // whether it leaves the editor open (cancelled at the end then).
    bool issue(const std::function<void(TfrmEdTokenFunc&)>& drive)
    {
        // The runner takes the place of the dialog's own event loop. The cast is unchecked and
        // holds because ShowNewTokenFuncForm opens this type. The runner stays installed after
        // issue returns while drive does not, so a test that opens another dialog afterwards has
        // to set a runner of its own.
        SetModalRunner([&](QDialog* d) {
            auto& f = *static_cast<TfrmEdTokenFunc*>(d);
            // Called by hand because many drives never show the window, so no activation would
            // come from the window system.
            f.FormActivate();
            drive(f);
            // An editor left unsaved is cancelled, so that result() reports a refusal. This also
            // runs when drive has already pressed Cancel, so cancelling twice must do no harm.
            if (!f.Saved)
                f.bbCancelClick();
            return f.result();
        });
        return ShowNewTokenFuncForm(0, 7, "Иванов Иван Иванович");
    }
};

// Follows one issue from the typed code to the stored row. Reader 11 is the control: it gets a
// rights row like the others but no access, since the department's profile says nothing about it.
TEST_F(TokenEditors, IssuingWithTheDepartmentProfileWritesTokenRightsAndCommands)
{
    const QString code = codeOf("393005000000");
    int rows = 0;
    const bool saved = issue([&](TfrmEdTokenFunc& f) {
        EXPECT_EQ(f.windowTitle(), "Добавление ключа доступа - Иванов Иван Иванович");
        EXPECT_TRUE(f.edToken->isEnabled());
        // Nobody chose this profile: Иванов is in department 10, whose profile_id is 1.
        EXPECT_EQ(f.rights->cbProf->currentValue(), "1");
        // Setting the text is enough to load the card, with no Enter. The lower-case input has to
        // come back in the stored form, or a later search by token_code_number would not find it.
        f.edToken->setText(code.toLower());
        EXPECT_EQ(f.edToken->text(), code);
        // The id is drawn from the generator as soon as the code is complete, before anything is
        // saved. SetUp left it at 100, hence above 100.
        EXPECT_GT(f.TokenId, 100);
        rows = f.quAccess->rowCount();
        // The apostrophe would end a string literal, so the note survives only if it reaches the
        // database as a value and not as SQL text.
        f.edNotes->setText("ключ O'Brien");
        f.bbSaveClick();
    });
    ASSERT_TRUE(saved) << messages.join("\n").toStdString();
    EXPECT_EQ(rows, 3);
    const QString id = text(QString("select token_id from tokens where token_code_number='%1'").arg(code));
    // Reads as owner 7, profile 1, one_time N for a permanent token, legal Y, status 0 and no end
    // date. Without the coalesce the NULL end date would turn the whole string into NULL.
    EXPECT_EQ(text("select user_id || ' ' || profile_id || ' ' || one_time || ' ' || legal || ' ' || token_stat_id "
                   "|| ' ' || coalesce(end_date, 'null') from tokens where token_id=" + id),
              "7 1 N Y 0 null");
    EXPECT_EQ(text("select notes from tokens where token_id=" + id), "ключ O'Brien");
    EXPECT_EQ(text("select token_code_card from tokens where token_id=" + id), TokenCardCode(code));
    EXPECT_EQ(text("select token_code_v26 from tokens where token_id=" + id), TokenV26Code(code));
    // The zone-row editor writes the rights pending, as the other one does.
    EXPECT_EQ(rightsFlags(id.toInt()), "10Y 11Y 30Y");
    // Readers 10 and 11 belong to the same controller, so this pair shows that the profile is
    // applied reader by reader and not to the controller as a whole.
    EXPECT_EQ(value("select access_flag from access_rights where reader_id=10 and token_id=" + id).toInt(), 1);
    EXPECT_EQ(value("select access_flag from access_rights where reader_id=11 and token_id=" + id).toInt(), 0);
    // Two commands for three readers: one command carries all the token's rights on a controller,
    // so controller 1 with readers 10 and 11 needs only one.
    EXPECT_EQ(count("control_commands where command_code=7 and ctrl_id in (1, 3) and reader_code_number=" + id), 2);
    EXPECT_EQ(text("select flag from tokens where token_id=" + id), "Y");
    // The period is part of the entry even for a permanent token, where both dates are empty;
    // hence the two spaces after "С" and the trailing space.
    EXPECT_EQ(lastLog(2), "Жетон " + code + " назначен Иванов Иван Иванович. Профиль: Офис. С  по ");
}

// The profile is chosen by mouse from its list; Enter on the closed list
// opens it instead of saving the token before a profile is chosen.
TEST_F(TokenEditors, TheProfileListOpensUnderTheMouseAndEnterOnItChoosesNotSaves)
{
    // With the department's profile gone nothing is preselected, so a token saved too early would
    // show up without a profile.
    exec("update departments set profile_id=0");
    const QString code = codeOf("393006000000");
    const bool saved = issue([&](TfrmEdTokenFunc& f) {
        // The op helpers act through the mouse and keyboard, so the window must be on screen. An
        // ASSERT inside the lambda leaves only the lambda; issue then cancels, and the ASSERT on
        // saved outside stops the test.
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        op::click(f.edToken);
        op::type(code);
        // The card has to be loaded before Enter is tried. With no token loaded a save would be
        // refused anyway, and the check below would prove nothing.
        ASSERT_GT(f.TokenId, 100);
        TComboValues* prof = f.rights->cbProf;
        EXPECT_EQ(prof->currentIndex(), 0) << "no profile yet";
        // Makes sure that no other widget lies over the list, so that the click below really
        // reaches it.
        EXPECT_EQ(op::widgetAt(prof), prof);
        op::click(prof);
        EXPECT_TRUE(prof->view()->isVisible()) << "a click opens the list";
        // Escape must close only the list and not the dialog, leaving the focus on the closed
        // list. That is the state in which Enter could fall through to the save button.
        op::key(Qt::Key_Escape);
        EXPECT_FALSE(prof->view()->isVisible());
        EXPECT_EQ(op::focused(), prof);
        op::key(Qt::Key_Return);
        EXPECT_FALSE(f.Saved) << "Enter on the list saved the token without a profile";
        EXPECT_TRUE(prof->view()->isVisible()) << "Enter opens the list";
        // Closed again so that choose starts from a closed list, as an operator would.
        prof->hidePopup();
        EXPECT_TRUE(op::choose(prof, "Офис"));
        EXPECT_FALSE(f.rights->chbInd->isChecked());
        op::click(f.bbSave);
    });
    ASSERT_TRUE(saved) << messages.join("\n").toStdString();
    EXPECT_EQ(text(QString("select profile_id from tokens where token_code_number='%1'").arg(code)), "1");
}

// A controller group, a status and a profile chosen before the new card is
// read stay chosen when it loads: the card's rows of that group show, and
// the card takes that profile's rights, not the department's.
TEST_F(TokenEditors, WhatWasChosenBeforeTheCardWasReadStaysWithTheNewCard)
{
    // Group 5 holds controller 3 alone, and profile 2 grants reader 30 alone. Reader 10 therefore
    // tells the profiles apart: the department's profile 1 would give it access_flag 1, profile 2
    // leaves it 0.
    exec({"insert into ctrl_groups (ctrlgr_id, ctrlgr_name) values (5, 'Склады')",
          "insert into ctrl_gr_list (ctrlgr_id, ctrl_id) values (5, 3)",
          "insert into profiles values (2, 'Склад', ' ', current_timestamp, 1)",
          "insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, apb_flag, exec_id) "
          "values (30, 2, 1, 0, 'N', 255)"});
    const QString code = codeOf("393007000000");
    QStringList shown;
    const bool saved = issue([&](TfrmEdTokenFunc& f) {
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        // All three choices are made while no card is loaded. Typing the code then loads the token
        // and its rights, which is the moment when they could be reset to defaults.
        ASSERT_TRUE(op::choose(f.rights->cbGr, "Склады"));
        ASSERT_TRUE(op::choose(f.cbStatus, "Пропуск"));
        ASSERT_TRUE(op::choose(f.rights->cbProf, "Склад"));
        op::click(f.edToken);
        op::type(code);
        ASSERT_GT(f.TokenId, 100);
        EXPECT_EQ(f.cbStatus->currentText(), "Пропуск");
        EXPECT_EQ(f.rights->cbProf->currentText(), "Склад");
        DataGrid* grid = f.rights->gridAccess;
        // The group filter hides rows of the grid and leaves them in the data set, so hidden rows
        // are skipped here. A grid row is not a data set row either; dataSetRow translates before
        // quAccess is read.
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (!grid->isRowHidden(r))
                shown << f.quAccess->value(grid->dataSetRow(r), "reader_id").toString();
        op::click(f.bbSave);
    });
    ASSERT_TRUE(saved) << messages.join("\n").toStdString();
    EXPECT_EQ(shown, QStringList{"30"}) << "the rows of the group's controller";
    const QString id = text(QString("select token_id from tokens where token_code_number='%1'").arg(code));
    // Profile 2 is "Склад", and 1 is the id stored for the status "Пропуск".
    EXPECT_EQ(text("select profile_id || ' ' || token_stat_id from tokens where token_id=" + id), "2 1");
    EXPECT_EQ(value("select access_flag from access_rights where reader_id=30 and token_id=" + id).toInt(), 1);
    EXPECT_EQ(value("select access_flag from access_rights where reader_id=10 and token_id=" + id).toInt(), 0)
        << "the department's profile was not laid over the chosen one";
}

// Covers both ways to reach a token held by someone else: typing its code while issuing, and
// opening it for another person. In each, No must leave owner, rights marks and queue as they
// were, and Yes must move the token to Иванов.
TEST_F(TokenEditors, ATokenOfAnotherEmployeeIsReassignedOnlyWhenConfirmed)
{
    struct Case {
        const char* what;
        bool editMode;
        bool answer;
        int questions;
        bool saved;
        int ownerAfter;
    } cases[] = {
        {"issue, No keeps the token", false, false, 1, false, 8},
        {"issue, Yes reassigns", false, true, 1, true, 7},
        {"edit, No keeps the token", true, false, 1, false, 8},
        {"edit, Yes reassigns", true, true, 1, true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The Yes cases hand the token to Иванов, so each case first gives it back to Петров. The
        // marks are read only after this, so that anything the update itself does to them is part
        // of the state compared later.
        exec({"update tokens set user_id=8, profile_id=-1 where token_id=80", "delete from control_commands"});
        const QString before = rightsFlags(80);
        questions.clear();
        answerYes = c.answer;
        // One runner serves both modes because both functions open the same form. When issuing,
        // the code must be typed; when editing, token 80 is already loaded, so TokenId is 80
        // either way.
        SetModalRunner([&](QDialog* d) {
            auto& f = *static_cast<TfrmEdTokenFunc*>(d);
            if (!c.editMode)
                f.edToken->setText(petrovCode);
            EXPECT_EQ(f.TokenId, 80);
            // Individual rights as Петров had them.
            EXPECT_TRUE(f.rights->chbInd->isChecked());
            f.bbSaveClick();
            if (!f.Saved)
                f.bbCancelClick();
            return f.result();
        });
        // The edit call names user 7 although the token belongs to 8. That mismatch is what raises
        // the question in edit mode.
        const bool saved = c.editMode ? ShowEdTokenFuncForm(80, 7, "Иванов Иван Иванович")
                                      : ShowNewTokenFuncForm(0, 7, "Иванов Иван Иванович");
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(questions.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(questions.value(0), "Жетон назначен пользователю Петров. Переназначить жетон?");
        }
        EXPECT_EQ(value("select user_id from tokens where token_id=80").toInt(), c.ownerAfter);
        // Individual rights go along with the token: the profile of Иванов's department is not
        // laid over them even when the token becomes his.
        EXPECT_EQ(value("select profile_id from tokens where token_id=80").toInt(), -1);
        if (!c.saved) {
            EXPECT_EQ(rightsFlags(80), before);
            EXPECT_EQ(tokenCommands(80), 0);
        }
    }
}

// Typing a card the system has not met yet opens its rights for editing, but
// the card becomes a token only when the issue is saved.
TEST_F(TokenEditors, CancellingTheIssueOfANewCardLeavesNoToken)
{
    // The card gets an id and an open set of rights inside the editor before the tables hold
    // anything. The checks after Cancel cover each table that such an early load could have
    // touched.
    const QString code = codeOf("393005000000");
    const int tokens = count("tokens");
    const bool saved = issue([&](TfrmEdTokenFunc& f) {
        op::typeInto(f.edToken, code);
        EXPECT_EQ(f.edToken->text(), code);
        EXPECT_GT(f.TokenId, 0);
        EXPECT_TRUE(f.quAccess->isOpen());
        f.bbCancel->click();
    });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(count("tokens"), tokens);
    // New ids start above 100, so this finds rights rows left behind by the cancelled card and
    // cannot match those of token 80.
    EXPECT_EQ(count("access_rights where token_id>=100"), 0);
    EXPECT_EQ(count("control_commands"), 0);

    // Saved, the same card is issued with its rights.
    EXPECT_TRUE(issue([&](TfrmEdTokenFunc& f) {
        op::typeInto(f.edToken, code);
        f.bbSave->click();
    }));
    // Looked up by code and not assumed, because the cancelled attempt has already drawn a number
    // from the generator.
    const int id = value(QString("select token_id from tokens where token_code_number='%1'").arg(code)).toInt();
    EXPECT_EQ(value(QString("select user_id from tokens where token_id=%1").arg(id)).toInt(), 7);
    EXPECT_EQ(text(QString("select token_code_card || '|' || token_code_mix || '|' || token_code_v26 from tokens "
                           "where token_id=%1").arg(id)),
              TokenCardCode(code) + "|" + Wiegand26Code(code) + "|" + TokenV26Code(code));
    EXPECT_EQ(rightsFlags(id), "10Y 11Y 30Y");
}

// A new card goes into tokens whole, by one insert, and is the row an insert
// followed by an update left: the tokens triggers never meet it without its
// owner. After such an update the flag trigger queued the card before its
// rights were written, settled it at once and had "token_writed" posted for
// a card nothing was written for; the history kept an ownerless version.
TEST_F(TokenEditors, ANewCardIsAddedWholeByOneInsert)
{
    // The trigger below adds a row here for each insert or update of tokens. That reveals the
    // steps of the save, which the final row alone cannot show.
    exec("create table test_token_writes (token_id integer, kind char(1), user_id integer, flag char(1))");
    exec("create trigger test_token_writes for tokens after insert or update as begin "
         "insert into test_token_writes values (new.token_id, iif(inserting, 'I', 'U'), new.user_id, new.flag); end");
    const QDate today = QDate::currentDate();
    const struct {
        const char* what;
        QString code;
        std::function<void(TfrmEdTokenFunc&)> fill;
        // Joined with | in the order of the long select below. An empty place means an empty
        // string, while the word null means a real NULL.
        QString row; // from the status to the block dates, as below
    } cases[] = {
        {"permanent, with the department's profile", codeOf("393011000000"), [](TfrmEdTokenFunc&) {},
         "0||7|1|null|null|N|0|Y|Y|N|null|null||null|null|0"},
        {"temporary, individual rights, a status and a note", codeOf("393012000000"),
         [&](TfrmEdTokenFunc& f) {
             ASSERT_TRUE(op::choose(f.cbStatus, "Пропуск"));
             op::click(f.rights->chbInd);
             op::typeInto(f.edNotes, "на неделю");
             op::click(f.rbTime);
             // The fields react to setText as they do to typing, and FocusState tells them which
             // one the operator is editing. With Neither the days do not drive the end date, and
             // an end three days ahead lies within the ten-year limit, so the values stay as
             // given.
             f.FocusState = TfrmEdTokenBase::TFocusState::Neither;
             f.bDate->setText(today.toString("dd.MM.yyyy"));
             f.bTime->setText("8:00:00");
             f.eDate->setText(today.addDays(3).toString("dd.MM.yyyy"));
             f.eTime->setText("18:30:00");
         },
         "1|на неделю|7|-1|" + today.toString("yyyy-MM-dd") + " 08:00:00.0000|" +
             today.addDays(3).toString("yyyy-MM-dd") + " 18:30:00.0000|T|0|Y|Y|N|null|null||null|null|0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool saved = issue([&](TfrmEdTokenFunc& f) {
            f.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
            op::typeInto(f.edToken, c.code);
            c.fill(f);
            op::click(f.bbSave);
        });
        ASSERT_TRUE(saved) << messages.join("\n").toStdString();
        const QString id = text(QString("select token_id from tokens where token_code_number='%1'").arg(c.code));
        EXPECT_EQ(text("select token_code_card || '|' || token_code_mix || '|' || token_code_v26 || '|' || "
                       "token_type_id from tokens where token_id=" + id),
                  TokenCardCode(c.code) + "|" + Wiegand26Code(c.code) + "|" + TokenV26Code(c.code) + "|0");
        // The permanent case reads: status 0, empty note, owner 7, profile 1, no dates, one_time
        // N, one_time_zone 0, flag Y, legal Y, blocked N, no block dates, empty cause, no give or
        // return date, oper_id 0. Empty strings and NULLs are told apart because both cases must
        // leave exactly these values.
        EXPECT_EQ(text("select token_stat_id || '|' || coalesce(notes, 'null') || '|' || user_id || '|' || "
                       "profile_id || '|' || coalesce(beg_date, 'null') || '|' || coalesce(end_date, 'null') || "
                       "'|' || one_time || '|' || one_time_zone || '|' || flag || '|' || legal || '|' || blocked "
                       "|| '|' || coalesce(block_beg_date, 'null') || '|' || coalesce(block_end_date, 'null') || "
                       "'|' || coalesce(cause_block, 'null') || '|' || coalesce(give_date, 'null') || '|' || "
                       "coalesce(rem_date, 'null') || '|' || coalesce(oper_id, 'null') from tokens where token_id=" +
                       id),
                  c.row);
        // date_record is set to the time of writing, so it can only be checked for being filled
        // and is kept out of the compared row.
        EXPECT_EQ(count("tokens where date_record is null and token_id=" + id), 0);
        EXPECT_EQ(rightsFlags(id.toInt()), "10Y 11Y 30Y");
        EXPECT_EQ(count("control_commands where command_code=7 and ctrl_id in (1, 3) and reader_code_number=" + id), 2);
        // Written once, whole; nothing moved its pending mark since.
        EXPECT_EQ(text("select list(kind || ' ' || user_id || ' ' || flag, ', ') from test_token_writes "
                       "where token_id=" + id),
                  "I 7 Y");
        EXPECT_EQ(text("select list(user_id, ', ') from tokens_h where token_id=" + id), "7");
    }
}

// Rights changed on a token already written go to the controllers they
// concern, carrying only the new rights. When the token's pending mark was
// set before its rights, the flag trigger queued the token with its old
// rights into every controller it is on and marked all its rows pending:
// the old rights went first and an untouched controller was rewritten.
TEST_F(TokenEditors, ChangedRightsQueueOnlyTheNewRightsOfTheControllersConcerned)
{
    // Controller 4 is the untouched one: the token has entry at its reader 40 and the test never
    // changes it. The table records command writes with a rising n, so their order can be read
    // back for each controller.
    exec({"insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
          "values (4, 1, 0, 4, 'Г дверь', 1, 0, 4100)",
          "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (40, 4, 'дверь', 0)",
          "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, exec_id, ohr_flag) "
          "values (40, 80, 1, 255, 'N', 0, 0)",
          "create table test_command_writes (n integer generated by default as identity, ctrl_id integer, "
          "data varchar(1024))"});
    // Records updates as well as inserts. A command first queued with the old rights and then
    // overwritten in place would look right in control_commands, but here it leaves two rows.
    exec("create trigger test_command_writes for control_commands after insert or update as begin "
         "if (new.reader_code_number = 80 and new.command_code = 7) then "
         "insert into test_command_writes (ctrl_id, data) values (new.ctrl_id, new.command_data); end");
    const struct {
        const char* what;
        // The two editors are separate forms with a common base. The runner below uses only the
        // base, so the same steps run in both.
        std::function<bool()> open;
    } cases[] = {
        {"token list's editor", [] { return ShowEdTokenForm(80, 8, "Петров Пётр Петрович"); }},
        {"employee's editor", [] { return ShowEdTokenFuncForm(80, 8, "Петров Пётр Петрович"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Entry on 10 and on the untouched 40, all written long ago.
        exec({"update access_rights set access_flag=iif(reader_id in (10, 40), 1, 0), flag='N' where token_id=80",
              "update tokens set flag='N' where token_id=80", "delete from control_commands",
              "delete from test_command_writes"});
        messages.clear();
        SetModalRunner([&](QDialog* d) {
            auto& f = *static_cast<TfrmEdTokenBase*>(d);
            EXPECT_TRUE(f.rights->chbInd->isChecked());
            // A click on r1 toggles the right, so reader 10 goes from 1 to 0 and reader 30 from 0
            // to 1. Each of the controllers 1 and 3 thus has one change, and controller 4 has
            // none.
            f.rights->clickCell(f.quAccess->findRow("reader_id", 10), "r1"); // taken away
            f.rights->clickCell(f.quAccess->findRow("reader_id", 30), "r1"); // given
            f.bbSaveClick();
            return f.result();
        });
        ASSERT_TRUE(c.open()) << messages.join("\n").toStdString();
        // The rows are ordered in an inner select because list() itself promises no order.
        EXPECT_EQ(text("select list(reader_id || ':' || access_flag, ' ') from (select reader_id, access_flag "
                       "from access_rights where token_id=80 order by reader_id)")
                      .toStdString(),
                  "10:0 11:0 30:1 40:1");
        // The delivery marks what it wrote; the answers of controllers 1 and
        // 3 settle them.
        EXPECT_EQ(rightsFlags(80).toStdString(), "10Y 11N 30Y 40N");
        EXPECT_EQ(text("select flag from tokens where token_id=80"), "Y");
        // The expected data comes from the database's own procedure, run after the save, so it
        // describes the new rights. It names controllers 1 and 3 once each: an early command with
        // the old rights or one for controller 4 would make the list differ.
        const std::string expected =
            ("1 " + text("select command_data from pr_token_rights_data(80, 1, current_timestamp)") + ", 3 " +
            text("select command_data from pr_token_rights_data(80, 3, current_timestamp)"))
                .toStdString();
        EXPECT_EQ(text("select list(ctrl_id || ' ' || data, ', ') from (select ctrl_id, data from "
                       "test_command_writes order by ctrl_id, n)")
                      .toStdString(),
                  expected)
            << "every rights command written for the token, in the order written per controller";
        // The log above shows what was ever written; this shows what still waits in the queue.
        // Both must match, so no command was added and then taken back.
        EXPECT_EQ(text("select list(ctrl_id || ' ' || command_data, ', ') from (select ctrl_id, command_data from "
                       "control_commands where reader_code_number=80 order by ctrl_id, command_id)")
                      .toStdString(),
                  expected);
    }
}

// Another workstation gives the card to somebody else while the editor is
// open. The save is refused and the token read again; the next save leaves
// the card with its new holder: the token list's editor edits the token for
// whoever holds it, the employee's editor gives it back only when asked.
TEST_F(TokenEditors, AfterReadingAgainTheCardStaysWithWhomItWasGiven)
{
    // In both cases the first save is refused. The outcomes part at the second: the token list's
    // editor saves without asking, while the employee's editor asks about the new holder and,
    // answered No, does not save.
    const struct {
        const char* what;
        bool tokenList;
        QStringList asked;
        bool saved;
    } cases[] = {
        {"token list", true, {}, true},
        {"employee's tokens", false, {"Жетон назначен пользователю Иванов. Переназначить жетон?"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case leaves the token with Иванов, so Петров gets it back here. The empty note
        // matters too: it is what the field must show after the reload.
        exec({"update tokens set user_id=8, notes='', profile_id=-1 where token_id=80", "delete from control_commands"});
        messages.clear();
        questions.clear();
        // Yes to reading the token again, No to anything else.
        SetMessageResponder([this](const MessageRequest& r) {
            messages << r.text;
            if (r.kind != MessageKind::Question)
                return QMessageBox::Ok;
            questions << r.text;
            return r.text.endsWith(RowReloadQuestion) ? QMessageBox::Yes : QMessageBox::No;
        });
        SetModalRunner([&](QDialog* d) {
            auto& f = *static_cast<TfrmEdTokenBase*>(d);
            f.edNotes->setText("выдан");
            // Runs while the dialog is open, so the row changes after the editor has read it and
            // before it saves. This is how the test plays the other workstation.
            exec("update tokens set user_id=7 where token_id=80");
            f.bbSave->click();
            EXPECT_FALSE(f.Saved);
            EXPECT_EQ(questions.size(), 1);
            EXPECT_TRUE(questions.value(0).endsWith(RowReloadQuestion)) << questions.value(0).toStdString();
            // Reading again drops the operator's unsaved note and shows the stored one.
            EXPECT_EQ(f.edNotes->text(), "");
            // Cleared so that the comparison with c.asked at the end sees only what the second
            // save asks.
            questions.clear();
            f.bbSave->click();
            if (!f.Saved)
                f.bbCancelClick();
            return f.result();
        });
        const bool saved = c.tokenList ? ShowEdTokenForm(80, 8, "Петров Пётр Петрович")
                                       : ShowEdTokenFuncForm(80, 8, "Петров Пётр Петрович");
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(questions, c.asked);
        EXPECT_EQ(value("select user_id from tokens where token_id=80").toInt(), 7);
    }
}

// A refused code must stop at the field: no id, no rights opened, and a save that writes only the
// log entry. The last part checks the opposite, a printed number that is turned into a code.
TEST_F(TokenEditors, ACodeThatIsNoTokensWritesNothing)
{
    // In order: letters that are not hexadecimal, too few digits, a series too large for the one
    // byte that 005 takes below, and a number with two points.
    const QString bad[] = {"01393005000000ZZ", "0139300500", "300.12345", "12.3.4"};
    for (const QString& code : bad) {
        SCOPED_TRACE(code.toStdString());
        messages.clear();
        const int tokens = count("tokens");
        const bool saved = issue([&](TfrmEdTokenFunc& f) {
            f.edToken->setText(code);
            EXPECT_EQ(f.TokenId, 0);
            EXPECT_FALSE(f.quAccess->isOpen());
            f.bbSaveClick();
        });
        EXPECT_FALSE(saved);
        // Only asks that the text is among the messages, since both setting the code and pressing
        // Save may speak up.
        EXPECT_TRUE(messages.contains("Неверный код жетона!")) << messages.join("|").toStdString();
        // The code follows the text directly, with no space between, and stands in the log as it
        // was typed.
        EXPECT_EQ(lastLog(4), "Неверный код жетона" + code);
        EXPECT_EQ(count("tokens"), tokens);
        EXPECT_EQ(count("control_commands"), 0);
    }
    // The number printed on a card stands for its code.
    const bool saved = issue([&](TfrmEdTokenFunc& f) {
        f.edToken->setText("005.12345");
        // 12345 is 3039 in hexadecimal and is stored low byte first as 39 30; the series 005
        // follows as 05. Together they give the digits 393005 after the leading 01.
        EXPECT_EQ(f.edToken->text(), "0139300500000043");
        f.bbSaveClick();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(value("select user_id from tokens where token_code_number='0139300500000043'").toInt(), 7);
}

// The number printed on a card, typed key by key, is that card: its first
// digits already read as another card (043.1 as 043.00001, here Петров's),
// which was loaded and then kept the field, so the rest of the number was
// lost. A shorter number is the card it reads as once Enter, or leaving the
// field, says it is done.
TEST_F(TokenEditors, ATypedCardNumberIsTakenOnlyWhenComplete)
{
    // Петров's card 043.00001 is exactly what the first digits of 043.12345 pass through at
    // "043.1". If the editor took it there, the first case would end with the wrong code and a
    // question.
    exec(QString("insert into tokens (token_id, token_code_number, token_code_card, user_id, profile_id, flag) "
                 "values (81, '%1', '043.00001', 8, -1, 'N')")
             .arg(TokenCodeFromInput("043.00001")));
    const struct {
        // The digits after the point are filled with zeros on the left: "043.1" becomes 043.00001
        // and not 043.10000. Five digits complete the number by themselves, so the first case
        // needs no closing key.
        const char* typed;
        Qt::Key done; // the key that ends the typing, if any
        const char* card;
        QStringList asked;
    } cases[] = {
        {"043.12345", Qt::Key_unknown, "043.12345", {}},
        {"043.1", Qt::Key_Return, "043.00001", {"Жетон назначен пользователю Петров. Переназначить жетон?"}},
        {"043.2", Qt::Key_Tab, "043.00002", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        questions.clear();
        const bool saved = issue([&](TfrmEdTokenFunc& f) {
            f.show();
            f.activateWindow();
            // The window must be active and not merely visible: focus, and with it the Tab that
            // leaves the field, works only in an active window.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
            f.edToken->setFocus();
            QTest::keyClicks(f.edToken, c.typed);
            if (c.done != Qt::Key_unknown)
                QTest::keyClick(f.edToken, c.done);
            EXPECT_EQ(f.edToken->text(), TokenCodeFromInput(c.card));
            // The guard lets a case pass whether or not its closing key has already saved the
            // token.
            if (!f.Saved)
                op::click(f.bbSave);
        });
        ASSERT_TRUE(saved) << messages.join("\n").toStdString();
        // The second case relies on answerYes being true here: the card is Петров's, and it is
        // issued to Иванов only because the question is answered Yes.
        EXPECT_EQ(questions, c.asked);
        EXPECT_EQ(value(QString("select user_id from tokens where token_code_card='%1'").arg(c.card)).toInt(), 7);
        // Exactly one row: a known card is reassigned and not added again, and the shorter
        // readings on the way left no token of their own.
        EXPECT_EQ(count(QString("tokens where token_code_card='%1'").arg(c.card)), 1);
    }
}

// The period fields drive one another: days move the end date, the end date gives the days, and
// the clamp holds the end within 3650 days. FocusState decides which rule applies, so that a
// change made by code does not set off the rule for the opposite direction.
TEST_F(TokenEditors, ValidityDefaultsFollowDaysAndStayWithinTenYears)
{
    const QDate today = QDate::currentDate();
    // The limit of 3650 days is inclusive on both sides. Beyond it on either side the result is
    // the upper limit: 3651 days back gives today plus 3650, not the nearer lower bound.
    EXPECT_EQ(ClampValidityDate(today.addDays(3650), today), today.addDays(3650));
    EXPECT_EQ(ClampValidityDate(today.addDays(3651), today), today.addDays(3650));
    EXPECT_EQ(ClampValidityDate(today.addDays(-3651), today), today.addDays(3650));
    EXPECT_EQ(ClampValidityDate(today.addDays(-3650), today), today.addDays(-3650));

    using FS = TfrmEdTokenBase::TFocusState;
    struct Case {
        const char* what;
        FS focus;
        // The field is looked up by its object name, so the string must match the name set in the
        // form.
        const char* field; // "eDate", "bDate", "edDays", "eTime"
        QString text;
        QDate eDateAfter;
        QString daysAfter;
    } cases[] = {
        {"days move the end", FS::Days, "edDays", "10", today.addDays(10), "10"},
        {"a day count that is no number is ignored", FS::Days, "edDays", "1x", today.addDays(2), "1x"},
        {"days are ignored while the end date is edited", FS::EndDate, "edDays", "10", today.addDays(2), "10"},
        {"an end date gives the days", FS::EndDate, "eDate", today.addDays(30).toString("dd.MM.yyyy"),
         today.addDays(30), "30"},
        {"an end beyond ten years is pulled back", FS::EndDate, "eDate", today.addDays(4000).toString("dd.MM.yyyy"),
         today.addDays(3650), "3650"},
        {"a time edit also clamps", FS::Neither, "eTime", "23:59:59", today.addDays(3650), "3650"},
        {"no clamp while the days are edited", FS::Days, "eDate", today.addDays(4000).toString("dd.MM.yyyy"),
         today.addDays(4000), "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh form for each case, opened directly and never run as a dialog, so no modal
        // runner is needed.
        TfrmEdTokenFunc f;
        f.OpenForIssue(0, 7, "Иванов");
        EXPECT_FALSE(f.bDate->isEnabled());
        // Choosing a temporary token enables the fields and fills in the defaults checked below:
        // from today to two days later, with the current time at both ends.
        f.rbTimeClick();
        ASSERT_TRUE(f.bDate->isEnabled() && f.edDays->isEnabled());
        EXPECT_EQ(f.bDate->date(), today);
        EXPECT_EQ(f.eDate->date(), today.addDays(2));
        EXPECT_EQ(f.edDays->text(), "2");
        // The form took its time a moment earlier than this check, so up to two seconds of
        // difference are allowed.
        EXPECT_LE(std::abs(f.bTime->time().secsTo(QTime::currentTime())), 2);
        EXPECT_EQ(f.eTime->text(), f.bTime->text());
        // This case needs an end date that is already too late. It can be entered only while
        // FocusState is Days, where nothing clamps it; the later change of eTime then pulls it
        // from 5000 days back to 3650.
        if (QString(c.what) == "a time edit also clamps") {
            // Typed while the days were edited: left as it is until a time changes.
            f.FocusState = FS::Days;
            f.eDate->setText(today.addDays(5000).toString("dd.MM.yyyy"));
        }
        // Set before the text, because setText runs the change handlers at once and they look at
        // the focus.
        f.FocusState = c.focus;
        f.findChild<QLineEdit*>(c.field)->setText(c.text);
        // With 10 days the end becomes today plus 10. "1x" is no number, so the end keeps its
        // default of two days and the field keeps what was typed. With 4000 days in the end date
        // the result is 3650 in both fields.
        EXPECT_EQ(f.eDate->date(), c.eDateAfter);
        EXPECT_EQ(f.edDays->text(), c.daysAfter);
        // Going back to a permanent token empties the fields as well as disabling them, so no old
        // period remains behind the choice.
        f.rbAllTimeClick();
        EXPECT_TRUE(f.bDate->text().isEmpty() && f.eDate->text().isEmpty() && f.edDays->text().isEmpty());
        EXPECT_FALSE(f.eTime->isEnabled());
    }
}

// Runs the token list's editor through each check of the period and then through a good one. A
// refused period must leave one_time at N.
TEST_F(TokenEditors, PeriodChecksAndATemporaryTokensSave)
{
    const QDate today = QDate::currentDate();
    struct Case {
        const char* what;
        QString bDate, bTime, eDate, eTime;
        // The text the operator sees names the exact field and whether it is empty or unreadable.
        // An end equal to the start is refused as well, with the text about an end before the
        // start.
        const char* message; // empty: saved
    } cases[] = {
        {"no start date", "", "8:00:00", "01.01.2030", "8:00:00", "Не указана дата начала периода действия жетона!"},
        {"no end time", "01.01.2030", "8:00:00", "02.01.2030", "", "Не указано время конца периода действия жетона!"},
        {"an impossible date", "31.02.2030", "8:00:00", "02.03.2030", "8:00:00",
         "Неверно указана дата начала периода действия жетона. Укажите дату в виде дд.мм.гггг."},
        {"a half-typed time", today.toString("dd.MM.yyyy"), "8:", today.addDays(1).toString("dd.MM.yyyy"), "8:00:00",
         "Неверно указано время начала периода действия жетона. Укажите время в виде ч:мм:сс."},
        {"end equal to start", today.toString("dd.MM.yyyy"), "8:00:00", today.toString("dd.MM.yyyy"), "8:00:00",
         "Дата конца периода меньше даты начала. Уточните."},
        {"a proper period", today.toString("dd.MM.yyyy"), "8:00:00", today.addDays(3).toString("dd.MM.yyyy"),
         "18:30:00", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // Makes the token permanent again, so that each case starts from rbAllTime whatever the
        // previous one saved.
        exec("update tokens set one_time='N', beg_date=null, end_date=null where token_id=80");
        SetModalRunner([&](QDialog* d) {
            auto& f = *static_cast<TfrmEdTokenNEw*>(d);
            EXPECT_FALSE(f.edToken->isEnabled());
            EXPECT_TRUE(f.rbAllTime->isChecked());
            f.rbTimeClick();
            // Keeps the fields from treating these assignments as edits of the days, so each case
            // reaches the save with the texts from its table row.
            f.FocusState = TfrmEdTokenBase::TFocusState::Neither;
            f.bDate->setText(c.bDate);
            f.bTime->setText(c.bTime);
            f.eDate->setText(c.eDate);
            f.eTime->setText(c.eTime);
            f.bbSaveClick();
            if (!f.Saved)
                f.bbCancelClick();
            return f.result();
        });
        const bool saved = ShowEdTokenForm(80, 8, "Петров Пётр Петрович");
        // An empty message in the table stands for success, so the case also states whether the
        // dialog returns true.
        EXPECT_EQ(saved, QString(c.message).isEmpty());
        if (!saved) {
            EXPECT_EQ(messages.value(0), c.message);
            EXPECT_EQ(text("select one_time from tokens where token_id=80"), "N");
            continue;
        }
        EXPECT_EQ(text("select one_time from tokens where token_id=80"), "T");
        // Date and time are edited in separate fields but stored in one timestamp; this checks
        // that they were joined correctly for both ends.
        EXPECT_EQ(value("select beg_date from tokens where token_id=80").toDateTime(), QDateTime(today, QTime(8, 0)));
        EXPECT_EQ(value("select end_date from tokens where token_id=80").toDateTime(),
                  QDateTime(today.addDays(3), QTime(18, 30)));
        // A new period is written into every controller again.
        EXPECT_EQ(rightsFlags(80), "10Y 11Y 30Y");
    }
}

// Saving without a change must cost nothing: no pending marks, no commands. The same save with
// chbAllCtrl checked must send every row again, although no right has changed.
TEST_F(TokenEditors, ReopeningKeepsTheSavedPeriodAndUntouchedRightsStayUnmarked)
{
    exec("update tokens set one_time='Y', beg_date='2030-01-01 08:00:00', end_date='2030-01-05 18:00:00' "
         "where token_id=80");
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfrmEdTokenNEw*>(d);
        // A one-off token shows as temporary with its period.
        EXPECT_TRUE(f.rbTime->isChecked());
        EXPECT_EQ(f.bDate->text(), "01.01.2030");
        EXPECT_EQ(f.bTime->text(), "8:00:00");
        EXPECT_EQ(f.eDate->text(), "05.01.2030");
        // The day count is not stored; it is derived again from the two dates, here 1 to 5
        // January.
        EXPECT_EQ(f.edDays->text(), "4");
        f.bbSaveClick();
        return f.result();
    });
    ASSERT_TRUE(ShowEdTokenForm(80, 8, "Петров Пётр Петрович"));
    // The save turns one_time Y into T, since the editor knows only permanent and temporary. This
    // change alone must not mark the token pending, as the next checks show.
    EXPECT_EQ(text("select one_time from tokens where token_id=80"), "T");
    EXPECT_EQ(text("select flag from tokens where token_id=80"), "N");
    EXPECT_EQ(rightsFlags(80), "10N 11N 30N");
    EXPECT_EQ(tokenCommands(80), 0);

    // Forced, every row goes again.
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfrmEdTokenNEw*>(d);
        // The only difference from the first save, so the marks and commands that follow come from
        // this box alone.
        f.chbAllCtrl->setChecked(true);
        f.bbSaveClick();
        return f.result();
    });
    ASSERT_TRUE(ShowEdTokenForm(80, 8, "Петров Пётр Петрович"));
    EXPECT_EQ(rightsFlags(80), "10Y 11Y 30Y");
    EXPECT_GT(tokenCommands(80), 0);
    // Nothing in the grid changed, yet the token waits for its commands.
    EXPECT_EQ(text("select flag from tokens where token_id=80"), "Y");
}

// Starts from a token with a profile and switches it to individual rights. The switch must store
// profile -1, and the one changed reader must reach its controller.
TEST_F(TokenEditors, IndividualRightsChangedInTheZoneColumnEditorAreDelivered)
{
    exec("update tokens set profile_id=1 where token_id=80");
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfrmEdTokenNEw*>(d);
        EXPECT_EQ(f.rights->cbProf->currentValue(), "1");
        // Comes before the click, because a right can be changed by hand only once the token has
        // left its profile.
        f.rights->chbInd->setChecked(true);
        const int row = f.quAccess->findRow("reader_id", 11);
        f.rights->clickCell(row, "r1");
        f.bbSaveClick();
        return f.result();
    });
    ASSERT_TRUE(ShowEdTokenForm(80, 8, "Петров Пётр Петрович"));
    EXPECT_EQ(value("select profile_id from tokens where token_id=80").toInt(), -1);
    EXPECT_EQ(value("select access_flag from access_rights where token_id=80 and reader_id=11").toInt(), 1);
    EXPECT_EQ(text("select flag from access_rights where token_id=80 and reader_id=11"), "Y");
    // Reader 11 is on controller 1, and one changed row there makes one command for that
    // controller.
    EXPECT_EQ(count("control_commands where command_code=7 and ctrl_id=1 and reader_code_number=80"), 1);
}

// A right given by hand takes the owner's current shift from user_exec, and r2 also moves the
// token to status 2. The row for reader 40 starts with shift 0, so any shift found in it later was
// put there by the editor.
TEST_F(TokenEditors, ARightGivenTakesTheOwnersShiftAndArmingTheGuardStatus)
{
    exec({"insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
          "values (4, 1, 0, 4, 'Г дверь', 1, 3, 4100)",
          "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (40, 4, 'дверь', 0)",
          "insert into workmask (exec_id, name) values (7, 'Смена')",
          "insert into workmask (exec_id, name) values (8, 'Будущая')",
          "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
          "values (1, 8, 7, '2024-01-08', '2024-01-01')",
          // Not in force yet.
          "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
          "values (2, 8, 8, '2099-01-05', '2099-01-01')",
          "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, exec_id, flag) "
          "values (40, 80, 0, 255, 0, 'N')"});
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfrmEdTokenNEw*>(d);
        // Петров has two shifts. Shift 7 took effect on 2024-01-01, while shift 8 has a
        // begin_action in 2099, so it must be passed over although it is the later one.
        EXPECT_EQ(f.DefaultShift.exec_id, 7);
        EXPECT_EQ(f.cbStatus->currentIndex(), 0);
        const int row = f.quAccess->findRow("reader_id", 40);
        // r1 and r2 are clicked separately to show which of them changes the status: after r1 it
        // is still at index 0, and only r2 moves it.
        f.rights->clickCell(row, "r1");
        EXPECT_EQ(f.cbStatus->currentIndex(), 0);
        f.rights->clickCell(row, "r2");
        EXPECT_EQ(f.cbStatus->currentValue(), "2");
        f.bbSaveClick();
        return f.result();
    });
    ASSERT_TRUE(ShowEdTokenForm(80, 8, "Петров Пётр Петрович"));
    // r1 alone gives access_flag 1, and r1 with r2 gives 3. begin_exec is taken from the shift's
    // own begin_exec, 8 January, and not from the 1 January on which the assignment took effect.
    EXPECT_EQ(text("select access_flag || ' ' || exec_id || ' ' || begin_exec || ' ' || flag from access_rights "
                   "where token_id=80 and reader_id=40"),
              "3 7 2024-01-08 00:00:00.0000 Y");
    EXPECT_EQ(value("select token_stat_id from tokens where token_id=80").toInt(), 2);
}

// No code is refused for its check byte. A new one typed by hand that does
// not match is warned about and may still be issued; one read by the desktop
// reader is taken as read; a stored one is never judged again, in the edit
// mode with its field disabled either.
TEST_F(TokenEditors, ACheckByteThatDoesNotMatchIsOnlyWarnedAboutWhenTypedByHand)
{
    const QString typed = WithWrongCheckByte(codeOf("555000000000"));
    const QString read = WithWrongCheckByte(codeOf("556000000000"));
    const QString warning = "Контрольный байт кода не совпадает — проверьте код";

    // Comparing messages with a list of one text proves that the warning came and came once. The
    // same comparison after the save shows that saving does not repeat it.
    EXPECT_TRUE(issue([&](TfrmEdTokenFunc& f) {
        op::typeInto(f.edToken, typed.toLower());
        EXPECT_EQ(messages, QStringList{warning});
        EXPECT_GT(f.TokenId, 0) << "the operator goes on with the code";
        f.bbSave->click();
    })) << messages.join("\n").toStdString();
    EXPECT_EQ(messages, QStringList{warning});
    const int typedId = value(QString("select token_id from tokens where token_code_number='%1'").arg(typed)).toInt();
    ASSERT_GT(typedId, 0);
    EXPECT_EQ(value(QString("select user_id from tokens where token_id=%1").arg(typedId)).toInt(), 7);

    messages.clear();
    EXPECT_TRUE(issue([&](TfrmEdTokenFunc& f) {
        // The signal is emitted directly, so the port and the decoding of frames play no part;
        // only the way the code enters the editor differs from typing.
        emit f.ApdComPort1->codeRead(read);
        EXPECT_EQ(f.edToken->text(), read);
        f.bbSave->click();
    }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(count(QString("tokens where token_code_number='%1' and user_id=7").arg(read)), 1);

    // Stored: typed again on issue, and saved in the edit mode.
    EXPECT_TRUE(issue([&](TfrmEdTokenFunc& f) {
        // The same code that was warned about above is now in the database, so it is loaded under
        // its stored id without a warning. It already belongs to Иванов, so there is no question
        // of reassigning either.
        op::typeInto(f.edToken, typed);
        EXPECT_EQ(f.TokenId, typedId);
        f.bbSave->click();
    }));
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfrmEdTokenFunc*>(d);
        f.FormActivate();
        EXPECT_FALSE(f.edToken->isEnabled());
        f.edNotes->setText("снова");
        f.bbSave->click();
        return f.result();
    });
    EXPECT_TRUE(ShowEdTokenFuncForm(typedId, 7, "Иванов Иван Иванович"));
    // messages was last cleared before the reader's part, so this covers the repeated issue and
    // the edit together.
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(text(QString("select notes from tokens where token_id=%1").arg(typedId)), "снова");
}

// The reader is a second way to fill the code field, open only while the code may still be chosen.
// With an existing token in the editor a presented card must be ignored, or its rights could be
// saved under another code.
TEST_F(TokenEditors, TheReaderFillsTheCodeOnlyWhenTheCodeCanBeChosen)
{
    ReaderType = drOwn;
    const QByteArray frame = "0000053039";
    const QString presented = DecodeReaderFrame(drOwn, QString::fromLatin1(frame));
    // Without this the first half could pass for the wrong reason: a frame that does not decode
    // would change nothing in any mode.
    ASSERT_TRUE(IsValidTokenCode(presented));

    // Editing Петров's token: a card presented by mistake changes nothing.
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfrmEdTokenFunc*>(d);
        // Hands the frame to the reader object as if it had arrived from the port, so no device is
        // needed.
        f.ApdComPort1->ApdComPort1TriggerAvail(frame);
        EXPECT_EQ(f.edToken->text(), petrovCode);
        EXPECT_EQ(f.TokenId, 80);
        f.bbSaveClick();
        return f.result();
    });
    ASSERT_TRUE(ShowEdTokenFuncForm(80, 8, "Петров Пётр Петрович"));
    EXPECT_EQ(count(QString("tokens where token_code_number='%1'").arg(presented)), 0);
    EXPECT_EQ(value("select user_id from tokens where token_id=80").toInt(), 8);

    // Issuing: the card presented is the token issued.
    const bool saved = issue([&](TfrmEdTokenFunc& f) {
        f.ApdComPort1->ApdComPort1TriggerAvail(frame);
        EXPECT_EQ(f.edToken->text(), presented);
        f.bbSaveClick();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(value(QString("select user_id from tokens where token_code_number='%1'").arg(presented)).toInt(), 7);
}

// A reader that fails to open is reported once, and the code can still be typed and saved.
TEST_F(TokenEditors, AReaderThatCannotBeOpenedLeavesTheEditorUsable)
{
    ReaderComOn = true;
    // Ports count from 1 and devices from 0, so port 250 is /dev/ttyS249, a device the test
    // expects cannot be opened.
    ReaderComPort = 250;
    const bool saved = issue([&](TfrmEdTokenFunc& f) {
        f.edToken->setText(otherCode);
        f.bbSaveClick();
    });
    // The device and the system's reason, so that the operator knows what to ask for.
    const QStringList said = messages.filter("Не удается подключиться к com-порту /dev/ttyS249: ");
    ASSERT_EQ(said.size(), 1) << messages.join(" | ").toStdString();
    // The longer text proves that a reason stands between the colon and the final full stop,
    // without tying the test to the system's wording.
    EXPECT_GT(said[0].size(), QString("Не удается подключиться к com-порту /dev/ttyS249: .").size());
    EXPECT_TRUE(saved);
}

// The reader on a serial line (a pseudo-terminal pair made by socat): the
// editor opens the port when it is shown, a presented card fills the code,
// and closing frees the port for the next window.
TEST_F(TokenEditors, ACardPresentedAtTheReaderIsIssued)
{
    const QString socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty())
        SKIP_WITHOUT_PEER("socat is not installed");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString readerEnd = dir.filePath("reader"), hostEnd = dir.filePath("host");
    QProcess socatProc;
    // raw and echo=0 make the pair pass bytes unchanged and send nothing back; a terminal in its
    // usual mode would alter line ends and echo the input.
    socatProc.start(socat, {"pty,raw,echo=0,link=" + readerEnd, "pty,raw,echo=0,link=" + hostEnd});
    ASSERT_TRUE(socatProc.waitForStarted(5000));
    // socat creates the links some time after it has started, so both must exist before either end
    // is opened.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(readerEnd) && QFile::exists(hostEnd); }));
    ReaderComDevice = readerEnd;
    ReaderComOn = true;
    ReaderType = drOwn;
    QFile host(hostEnd);
    ASSERT_TRUE(host.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QString presented = DecodeReaderFrame(drOwn, "0000053039");

    const bool saved = issue([&](TfrmEdTokenFunc& f) {
        EXPECT_TRUE(f.ApdComPort1->isOpen()) << f.ApdComPort1->errorString().toStdString();
        host.write("0000053039\r\n");
        host.flush();
        // The bytes travel through another process and arrive later, so the field is polled and
        // not read at once.
        EXPECT_TRUE(waitFor([&] { return f.edToken->text() == presented; }));
        f.bbSaveClick();
    });
    EXPECT_TRUE(saved);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(value(QString("select user_id from tokens where token_code_number='%1'").arg(presented)).toInt(), 7);
    // A second reader opened on the same device shows that the closed editor has let the port go.
    // It runs before socat is stopped, while the device still exists.
    TDeskReader next;
    EXPECT_TRUE(next.open(1)) << next.errorString().toStdString();
    next.close();
    host.close();
    socatProc.terminate();
    socatProc.waitForFinished(3000);
}

// A save that fails on a locked row must roll back everything, keep the operator's input and leave
// the editor ready to try again. The second attempt in the same dialog proves that nothing was
// lost.
TEST_F(TokenEditors, AFailedSaveKeepsTheEditorOpenAndWritesNothing)
{
    // The token is made Иванов's own, so the save asks nothing and goes straight to the write that
    // is meant to fail.
    exec("update tokens set user_id=7 where token_id=80");
    auto otherDb = other();
    // The other connection updates the token's row and does not commit, which keeps the row
    // locked. The transaction is held by pointer outside the runner, and the runner ends it
    // between the two attempts.
    auto lock = std::make_unique<dbkit::Transaction>(*otherDb, dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(*otherDb, *lock, "update tokens set notes='занято' where token_id=80");
    int attempts = 0;
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfrmEdTokenFunc*>(d);
        f.edNotes->setText("новая заметка");
        f.rights->chbInd->setChecked(true);
        f.rights->clickCell(f.quAccess->findRow("reader_id", 11), "r1");
        f.bbSaveClick();
        ++attempts;
        EXPECT_FALSE(f.Saved);
        EXPECT_TRUE(messages.join("\n").startsWith("Не удается запрограммировать доступ. "))
            << messages.join("\n").toStdString();
        EXPECT_EQ(f.edNotes->text(), "новая заметка");
        // The changed right must still be pending in the data set after the rollback; otherwise
        // the second save would store the note but not the right.
        EXPECT_TRUE(f.quAccess->hasPendingUpdates());
        // A write transaction left open would go on holding its locks and could carry half of this
        // save into the next one.
        EXPECT_FALSE(DM->trWrite.isActive());
        EXPECT_EQ(text("select notes from tokens where token_id=80"), "");
        EXPECT_EQ(value("select access_flag from access_rights where token_id=80 and reader_id=11").toInt(), 0);
        EXPECT_EQ(count("control_commands"), 0);
        // The error entry is there although the save was rolled back, so the log is written
        // outside the failed transaction. It begins with the name of the form.
        EXPECT_TRUE(lastLog(3).startsWith("frmEdTokenFunc ")) << lastLog(3).toStdString();
        // The other workstation lets go: the same input saves.
        lock->rollback();
        f.bbSaveClick();
        ++attempts;
        return f.result();
    });
    EXPECT_TRUE(ShowEdTokenFuncForm(80, 7, "Иванов Иван Иванович"));
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(text("select notes from tokens where token_id=80"), "новая заметка");
    EXPECT_EQ(value("select access_flag from access_rights where token_id=80 and reader_id=11").toInt(), 1);
}

// Opening must fail before a dialog appears, both for an id that does not exist and for token 0.
// The runner only counts, so a dialog opened by mistake shows up in shown.
TEST_F(TokenEditors, AMissingTokenOpensNoDialog)
{
    int shown = 0;
    SetModalRunner([&](QDialog*) { return ++shown; });
    EXPECT_FALSE(ShowEdTokenForm(999, 7, "Иванов"));
    EXPECT_FALSE(ShowEdTokenFuncForm(999, 7, "Иванов"));
    // Token 0 is "no token": neither edited nor blocked.
    EXPECT_FALSE(ShowEdTokenForm(0, 7, "Иванов"));
    EXPECT_FALSE(ShowBlockTokenForm(0, "", "Гость"));
    // Row 0 does exist in tokens, so the refusal has to come from the id itself and not from a
    // search that finds nothing.
    EXPECT_EQ(text("select blocked from tokens where token_id=0"), "N");
    EXPECT_EQ(shown, 0);
    // The global form pointers must be empty too, so that a refused call leaves no half-opened
    // editor behind.
    EXPECT_FALSE(frmEdTokenNEw);
    EXPECT_FALSE(frmEdTokenFunc);
}

// Token 81 belongs to someone else and has a granted right on the same reader 10. It is the
// control: blocking token 80 must leave its marks, its state and the queue for it alone.
TEST_F(TokenEditors, BlockingMarksExactlyTheGrantingRightsAndUnblockingQueuesAgain)
{
    exec(QString("insert into tokens (token_id, token_code_number, user_id, flag) values (81, '%1', 7, 'N')")
             .arg(otherCode));
    exec({"insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (10, 81, 1, 255, "
          "'N')",
          "update access_rights set flag='N' where token_id=81"});
    const QString cause = "Потерян, со слов д'Артаньяна";
    QDateTime begin, end;
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfrmBlockToken*>(d);
        EXPECT_EQ(f.laToken->text(), "128.00000");
        EXPECT_EQ(f.laName->text(), "Петров Пётр Петрович");
        EXPECT_EQ(f.eDate->date(), f.bDate->date().addDays(5));
        EXPECT_EQ(f.edDays->text(), "5");
        // A valid day count moves the end at once; a count that is no number leaves the end where
        // the last valid one put it.
        f.edDays->setText("10");
        EXPECT_EQ(f.eDate->date(), f.bDate->date().addDays(10));
        f.edDays->setText("x");
        EXPECT_EQ(f.eDate->date(), f.bDate->date().addDays(10));
        // The first save is refused for want of a cause and leaves the dialog open, so the same
        // dialog is used for the save that succeeds.
        f.bbSaveClick();
        EXPECT_EQ(messages.value(0), "Не указана причина блокировки!");
        f.edNotes->setText(cause);
        // Read just before the save, because the period comes from the fields and the defaults
        // depend on the clock. The stored timestamps are compared with exactly these values.
        begin = FieldsDateTime(f.bDate, f.bTime);
        end = FieldsDateTime(f.eDate, f.eTime);
        f.bbSaveClick();
        return f.result();
    });
    ASSERT_TRUE(ShowBlockTokenForm(80, "128.00000", "Петров Пётр Петрович")) << messages.join("\n").toStdString();
    EXPECT_EQ(text("select blocked from tokens where token_id=80"), "Y");
    EXPECT_EQ(text("select cause_block from tokens where token_id=80"), cause);
    EXPECT_EQ(value("select block_beg_date from tokens where token_id=80").toDateTime(), begin);
    EXPECT_EQ(value("select block_end_date from tokens where token_id=80").toDateTime(), end);
    // Reader 10 is marked for its access_flag 1 and reader 30 for its ohr_flag 1 although its
    // access_flag is 0. Reader 11 grants neither, so there is nothing to withdraw at its row.
    EXPECT_EQ(rightsFlags(80), "10Y 11N 30Y");
    EXPECT_EQ(rightsFlags(81), "10N");
    EXPECT_EQ(text("select blocked from tokens where token_id=81"), "N");
    EXPECT_GT(tokenCommands(80), 0);
    EXPECT_EQ(tokenCommands(81), 0);
    EXPECT_TRUE(lastLog(2).startsWith("Пропуск 128.00000 заблокирован с " + begin.toString("dd.MM.yyyy") + " по "));

    // Clears the marks and commands of the blocking, so that what is found after UnblockToken was
    // produced by unblocking alone.
    exec({"delete from control_commands", "update access_rights set flag='N'"});
    EXPECT_TRUE(UnblockToken(80));
    EXPECT_EQ(text("select blocked || '/' || coalesce(cause_block, '') || '/' || coalesce(block_end_date, 'null') "
                   "from tokens where token_id=80"),
              "N//null");
    EXPECT_EQ(rightsFlags(80), "10Y 11N 30Y");
    EXPECT_GT(tokenCommands(80), 0);
}

// The lock is on a rights row and not on the token, so the token's own row could be changed
// freely. That it still reads as not blocked shows that the block is one unit and is undone whole.
TEST_F(TokenEditors, AFailedBlockKeepsTheDialogOpenAndReturnsFalse)
{
    auto otherDb = other();
    dbkit::Transaction lock(*otherDb, dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(*otherDb, lock, "update access_rights set modes=1 where token_id=80 and reader_id=30");
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfrmBlockToken*>(d);
        f.edNotes->setText("утерян");
        f.bbSaveClick();
        EXPECT_FALSE(f.Result);
        EXPECT_TRUE(messages.join("\n").startsWith("Не удается заблокировать пропуск."));
        EXPECT_EQ(f.edNotes->text(), "утерян");
        EXPECT_TRUE(lastLog(3).startsWith("frmBlockToken ")) << lastLog(3).toStdString();
        f.bbCancelClick();
        return f.result();
    });
    EXPECT_FALSE(ShowBlockTokenForm(80, "128.00000", "Петров"));
    lock.rollback();
    // The result "N" also means that cause_block is an empty string and not NULL, since a NULL
    // would have emptied the whole result.
    EXPECT_EQ(text("select blocked || cause_block from tokens where token_id=80"), "N");
    EXPECT_EQ(rightsFlags(80), "10N 11N 30N");
    EXPECT_EQ(count("control_commands"), 0);
}

// Each case spoils one field of an otherwise acceptable dialog, so the message shown must be the
// one for that field.
TEST_F(TokenEditors, AnUnreadableBlockPeriodIsNamed)
{
    struct Case {
        const char* field;
        QString text;
        const char* message;
    } cases[] = {
        {"bDate", "", "Не указана дата начала периода действия блокировки!"},
        {"eTime", "", "Не указано время окончания периода действия блокировки!"},
        {"eDate", "30.02.2031", "Неверно указана дата окончания периода действия блокировки. Укажите дату в виде дд.мм.гггг."},
        {"eDate", "01.01.2000", "Дата конца периода меньше даты начала. Уточните."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        messages.clear();
        SetModalRunner([&](QDialog* d) {
            auto& f = *static_cast<TfrmBlockToken*>(d);
            // The cause is filled in first, because an empty cause is refused as well and would
            // hide the message about the period.
            f.edNotes->setText("утерян");
            f.findChild<QLineEdit*>(c.field)->setText(c.text);
            f.bbSaveClick();
            f.bbCancelClick();
            return f.result();
        });
        EXPECT_FALSE(ShowBlockTokenForm(80, "128.00000", "Петров"));
        EXPECT_EQ(messages.value(0), c.message);
        EXPECT_EQ(text("select blocked from tokens where token_id=80"), "N");
    }
}

// The whole road with the hardware-server stand-in running on the same
// database: the issued token is written and its mark moves off 'Y'.
TEST_F(TokenEditors, AnIssuedTokenIsWrittenByTheHardwareServer)
{
    // The test needs the built program, so it is skipped where there is none, as the serial line
    // test is without socat.
    if (!QFileInfo(DEVPOLL_PROGRAM).isExecutable())
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    QProcess devpoll;
    devpoll.start(DEVPOLL_PROGRAM, {"--db", file.path(), "--host", "devpoll-test", "--poll-ms", "200"});
    ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
    // The token is issued only after the line has reported status 1, so the waits below measure
    // the writing of the token and not the start of the program.
    ASSERT_TRUE(waitForStandIn([&] { return value("select status from state_cl where client_id = 1").toInt() == 1; }))
        << devpoll.readAllStandardError().toStdString();

    // Declared before the alerter whose handler fills it. The events are registered before the
    // token is issued, so a notification sent right after the save is not lost.
    QStringList seen;
    auto listenDb = other();
    dbkit::EventAlerter events(*listenDb);
    events.setEvents({"token_writed"});
    QObject::connect(&events, &dbkit::EventAlerter::eventAlert, [&](const QString& n, int) { seen << n; });
    events.registerEvents();

    const QString code = codeOf("393005000000");
    ASSERT_TRUE(issue([&](TfrmEdTokenFunc& f) {
        f.edToken->setText(code);
        f.bbSaveClick();
    }));
    const QString id = text(QString("select token_id from tokens where token_code_number='%1'").arg(code));
    EXPECT_TRUE(waitForStandIn([&] { return seen.contains("token_writed"); }));
    // Waits only for the mark to leave Y and then checks the value it took, so a different final
    // mark is reported as a wrong value and not as a timeout.
    EXPECT_TRUE(waitForStandIn([&] { return text("select flag from tokens where token_id=" + id) != "Y"; }));
    EXPECT_EQ(text("select flag from tokens where token_id=" + id), "N");
    EXPECT_EQ(count("access_rights where flag='Y' and token_id=" + id), 0);
    // Both controllers answered the token's writing.
    EXPECT_EQ(count("control_commands where command_code=7 and flag='X' and reader_code_number=" + id), 2);
    devpoll.terminate();
    devpoll.waitForFinished(5000);
}

} // namespace
