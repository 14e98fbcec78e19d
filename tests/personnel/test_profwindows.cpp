// The access-profile list and editor, and the rights grid they show, as the
// operator drives them against the real database.
#include "Icons.h"
#include "ModalRunner.h"
#include "SessionFixture.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "ComboValues.h"
#include "fmEdProf.h"
#include "fmProf.h"
#include "rightsgrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QToolButton>

namespace {

// A plain controller (1, reader 10), a security controller (2, reader 20),
// a one-door controller (3, reader 30) and a shift controller (4, readers
// 40 and 41). Profile 1 "Офис" grants access on reader 10 and arms zones 1
// and 3 of reader 20; tokens 70 and 71 carry it.
struct ProfWindows : SessionFixture {

    // The rows go in before the window opens, so the list and its rights grid load them on their
    // first read. Each test therefore begins with frmProf open on a database that holds profile 1
    // and its two tokens.
    void SetUp() override
    {
        SessionFixture::SetUp();
        // Parents come before the rows that refer to them: client, controllers, readers, then the
        // profile and its rights. Setting the generator to 1 makes the next generated id 2, clear
        // of the seeded profile. Zones are bits in ohr_flag, so 5 = 1 + 4 stands for zones 1 and
        // 3. The 5 at the end of the profiles row is its oper_id, which the edit test expects to
        // survive a save.
        exec({
            "insert into clients (client_id, client_name, client_ip, com_number, build_id) "
            "values (1, 'Линия 1', 'prof-test', 5, 0)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (1, 1, 0, 1, 'А вход', 1, 0, 4097)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num, ohr) "
            "values (2, 1, 0, 2, 'Б охрана', 3, 2, 4098, 'Y')",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (3, 1, 0, 3, 'В дверь', 1, 3, 4099)",
            "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
            "values (4, 1, 0, 4, 'Г цех', 1, 1, 4100)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (10, 1, 'вход', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (20, 2, 'пульт', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (30, 3, 'дверь', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (40, 4, 'вход', 0)",
            "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (41, 4, 'выход', 1)",
            "insert into users (user_id, user_fam, user_name) values (7, 'Иванов', 'Иван')",
            "insert into workmask (exec_id, name) values (7, 'Смена')",
            "insert into profiles values (1, 'Офис', 'главный', current_timestamp, 5)",
            "set generator profile_id_gen to 1",
            "insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, apb_flag, exec_id, "
            "ohr_flag) values (10, 1, 1, 255, 'N', 0, 0)",
            "insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, apb_flag, exec_id, "
            "ohr_flag) values (20, 1, 0, 255, 'N', 255, 5)",
        });
        // One arg() call fills each %1 in the statement, so token 70 gets the codes
        // 0100000000000070 and 0000000000000A70, and the two tokens never share a code.
        for (int t : {70, 71})
            exec(QString("insert into tokens (token_id, token_code_number, token_code_mix, user_id, profile_id, flag) "
                         "values (%1, '01000000000000%1', '0000000000000A%1', 7, 1, 'N')")
                     .arg(t));
        // Six rows, two tokens by three readers, start with access_flag 0, even on reader 10 where
        // the profile grants access. A nonzero access_flag found later was thus written by the
        // save under test. Readers 40 and 41 get no row here.
        for (int t : {70, 71})
            for (int r : {10, 20, 30})
                exec(QString("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, "
                             "exec_id, ohr_flag, flag) values (%1, %2, 0, 255, 'N', 0, 0, 'N')")
                         .arg(r)
                         .arg(t));
        ShowProfForm();
        // A fatal failure in SetUp makes the test framework skip the test body but still run
        // TearDown, which is why TearDown checks frmProf before closing it.
        ASSERT_TRUE(frmProf);
    }

    void TearDown() override
    {
        // The runner's lambda captures locals of the finished test by reference, so it is dropped
        // before closing the window can call anything.
        SetModalRunner(nullptr);
        if (frmProf)
            frmProf->close();
        // The window and its datasets go before the base fixture tears down the session they read
        // from. Deleting a null pointer does nothing, so this needs no check of its own.
        delete frmProf;
        SessionFixture::TearDown();
    }

    // The dataset row of the editor's grid for a reader (and zone).
    static int rowOf(TfrmEdProf& f, int reader, int zone = 0)
    {
        dbkit::DataSet& ds = *f.quAccess;
        // With zone 0 the first row of the reader matches, which is enough for readers that have a
        // single row. Reader 20 has eight, so a caller who wants a particular zone passes its
        // number. The result counts dataset rows, which is what clickCell and setCurrentRow take,
        // not positions in the visible grid.
        for (int r = 0; r < ds.rowCount(); ++r)
            if (ds.value(r, "reader_id").toInt() == reader && (!zone || ds.value(r, "zone_num").toInt() == zone))
                return r;
        return -1;
    }

    // A view hides rows and does not remove them from the model, so the model's row count stays
    // the same across views and only the rows not hidden tell the views apart.
    static int shownRows(TRightsGrid* g)
    {
        int n = 0;
        for (int r = 0; r < g->gridAccess->model()->rowCount(); ++r)
            n += g->gridAccess->isRowHidden(r) ? 0 : 1;
        return n;
    }
};

TEST_F(ProfWindows, NewProfileSavesEveryReaderWithZonesMerged)
{
    // The runner is installed before the click because bbAddClick opens the editor and the lambda
    // then plays the operator inside that call. The checks after the click see the finished
    // result.
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfrmEdProf*>(d);
        EXPECT_EQ(f.windowTitle(), "Новый профиль доступа");
        EXPECT_EQ(f.edName->text(), "Новый профиль");
        // Eight zone rows for the security reader, one for each other reader.
        EXPECT_EQ(f.quAccess->rowCount(), 8 + 4);
        // Zone rows are hidden in the Access view, so the zones are clicked in the Ohr view and
        // the door's access after switching back. Zones 2 and 8 are clicked in different columns,
        // r2 and r3, and both must end up in the same ohr_flag.
        f.rights->setView(TRightsView::Ohr);
        f.rights->clickCell(rowOf(f, 20, 2), "r2");
        f.rights->clickCell(rowOf(f, 20, 8), "r3");
        f.rights->setView(TRightsView::Access);
        f.rights->clickCell(rowOf(f, 30), "r1");
        f.edName->setText("Склад");
        f.edName1->clear();
        f.BitBtn1Click();
        EXPECT_TRUE(f.Saved);
        return 0;
    });
    frmProf->bbAddClick();
    // The generator hands out rising ids from 2, so the highest id is the profile just saved.
    const int id = value("select max(profile_id) from profiles").toInt();
    EXPECT_EQ(value(QString("select profile_name from profiles where profile_id=%1").arg(id)).toString(), "Склад");
    // A cleared note is stored as a single space, not as null or an empty string.
    EXPECT_EQ(value(QString("select notes from profiles where profile_id=%1").arg(id)).toString(), " ");
    // The twelve grid rows shrink to five stored ones: the eight zone rows of reader 20 become
    // one, and readers 30, 40, 41 and 10 keep one each, whether or not they were clicked.
    EXPECT_EQ(count(QString("access_profiles where profile_id=%1").arg(id)), 5);
    // Zone n is bit n - 1: zone 2 gives 2, zone 8 gives 128, together 130.
    EXPECT_EQ(value(QString("select ohr_flag from access_profiles where profile_id=%1 and reader_id=20").arg(id)).toInt(),
              2 + 128);
    EXPECT_EQ(
        value(QString("select access_flag from access_profiles where profile_id=%1 and reader_id=30").arg(id)).toInt(), 1);
    // The list stands on the new profile and shows its rights.
    EXPECT_EQ(frmProf->quProf->field("profile_id").toInt(), id);
    // Five stored rows are shown as twelve because the merged row of reader 20 is split into its
    // eight zones again when read.
    EXPECT_EQ(frmProf->quAccess->rowCount(), 12);
}

TEST_F(ProfWindows, EditCarriesTheChangeToItsTokensWithProgress)
{
    // bbEditClick takes the list's current row, so the cursor is put on the profile first.
    frmProf->quProf->locate("profile_id", 1);
    int progressSeen = 0;
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfrmEdProf*>(d);
        EXPECT_EQ(f.edName->text(), "Офис");
        // Profile 1 has no stored row for reader 30, so this click adds a right and does not
        // change an existing one.
        f.rights->clickCell(rowOf(f, 30), "r1");
        // A shift schedule chosen on one reader goes to every shown reader of its controller.
        f.quAccess->setCurrentRow(rowOf(f, 41));
        // The schedule combo serves the cell in focus, so the row of reader 41 and the mask_name
        // column are set before a schedule is chosen.
        f.rights->focusCell("mask_name");
        // At least two other entries stand ahead of the schedules from workmask, so schedule 7 is
        // expected at index 2 or later.
        EXPECT_GE(f.rights->cbShed->findValue("7"), 2);
        // Keeping the highest value seen means that a bar set back after the save would not hide
        // that it reached 100.
        QObject::connect(f.PB, &QProgressBar::valueChanged, [&](int v) { progressSeen = std::max(progressSeen, v); });
        f.rights->chooseShed(f.rights->cbShed->findValue("7"));
        // Reader 41 was the current row, but its neighbour 40 on controller 4 is checked: both the
        // id and the displayed name must have been copied across.
        EXPECT_EQ(f.quAccess->value(rowOf(f, 40), "exec_id").toInt(), 7);
        EXPECT_EQ(f.quAccess->value(rowOf(f, 40), "mask_name").toString(), "Смена");
        f.edName->setText("Офис 2");
        f.BitBtn1Click();
        EXPECT_TRUE(f.Saved);
        EXPECT_FALSE(f.PB->isVisible());
        return 0;
    });
    frmProf->bbEditClick();
    // value(0) yields an empty string when nothing was asked, so a missing question shows up as a
    // failed comparison and not as an index out of range. The 2 counts tokens 70 and 71.
    EXPECT_EQ(questions.value(0), "Измененные права доступа будут применены к 2 картам. Продолжить сохранение профиля?");
    EXPECT_EQ(progressSeen, 100);
    EXPECT_EQ(value("select profile_name from profiles where profile_id=1").toString(), "Офис 2");
    // The creator of the profile stays as read.
    EXPECT_EQ(value("select oper_id from profiles where profile_id=1").toInt(), 5);
    // Both tokens began with access_flag 0 on reader 30, so a count of 2 proves that the profile's
    // new right reached each of them.
    EXPECT_EQ(count("access_rights where reader_id=30 and access_flag=1 and token_id in (70, 71)"), 2);
    EXPECT_EQ(value("select exec_id from access_profiles where profile_id=1 and reader_id=41").toInt(), 7);
    EXPECT_GT(count("control_commands"), 0);
    EXPECT_EQ(frmProf->quProf->field("profile_name").toString(), "Офис 2");
}

// The question about the profile's cards comes before the save writes a
// row: while its box is open, another workstation can still change the
// profile, its rights and its cards' rights. Answered Yes, the save goes
// on as asked.
TEST_F(ProfWindows, TheCardsQuestionComesBeforeTheSaveLocksAnything)
{
    frmProf->quProf->locate("profile_id", 1);
    // The probes need a connection of their own: a transaction does not conflict with its own
    // locks, so the session's connection could not show what the save holds.
    const auto peer = other();
    QStringList heldWhileAsked;
    // This responder takes the place of the fixture's, so it has to record messages and questions
    // itself for the checks below.
    SetMessageResponder([&](const MessageRequest& r) {
        messages << r.text;
        if (r.kind != MessageKind::Question)
            return QMessageBox::Ok;
        questions << r.text;
        // Each statement sets a column to its own value: no data changes, yet the row must be
        // writable, so an uncommitted write by the save would make it fail. The three cover the
        // profile, its rows and its tokens' rights.
        for (const char* sql : {"update profiles set notes=notes where profile_id=1",
                                "update access_profiles set access_flag=access_flag where profile_id=1",
                                "update access_rights set flag=flag where token_id in (70, 71)"}) {
            // A transaction for each statement keeps a failure in one probe from affecting the
            // next.
            dbkit::Transaction tr(*peer, dbkit::Transaction::ReadCommittedWrite);
            try {
                dbkit::execSql(*peer, tr, sql);
            } catch (const dbkit::DbError&) {
                heldWhileAsked << sql;
            }
            // The rollback frees the rows the probe has just locked. Without it the save that
            // follows the Yes would run into the test's own locks.
            tr.rollback();
        }
        return QMessageBox::Yes;
    });
    bool saved = false;
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfrmEdProf*>(d);
        f.rights->clickCell(rowOf(f, 30), "r1");
        f.edName->setText("Офис 2");
        f.BitBtn1Click();
        // The flag is copied out while the editor exists, because the check runs after bbEditClick
        // has returned.
        saved = f.Saved;
        return 0;
    });
    frmProf->bbEditClick();
    EXPECT_EQ(questions, QStringList{"Измененные права доступа будут применены к 2 картам. Продолжить сохранение "
                                     "профиля?"});
    EXPECT_TRUE(heldWhileAsked.isEmpty()) << heldWhileAsked.join("\n").toStdString();
    EXPECT_TRUE(saved);
    EXPECT_EQ(value("select profile_name from profiles where profile_id=1").toString(), "Офис 2");
    EXPECT_EQ(count("access_rights where reader_id=30 and access_flag=1 and token_id in (70, 71)"), 2);
    EXPECT_GT(count("control_commands"), 0);
}

TEST_F(ProfWindows, DeclinedDeliveryKeepsTheEditorOpenWithNothingWritten)
{
    frmProf->quProf->locate("profile_id", 1);
    // The fixture's responder now answers No, so the save stops at the question about the cards.
    answerYes = false;
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfrmEdProf*>(d);
        f.rights->clickCell(rowOf(f, 30), "r1");
        f.edName->setText("Другое");
        f.BitBtn1Click();
        EXPECT_FALSE(f.Saved);
        // The edit is still there to save again.
        EXPECT_EQ(f.quAccess->value(rowOf(f, 30), "access_flag").toInt(), 1);
        f.BitBtn2Click();
        return 0;
    });
    frmProf->bbEditClick();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(value("select profile_name from profiles where profile_id=1").toString(), "Офис");
    EXPECT_EQ(count("access_profiles where profile_id=1 and reader_id=30"), 0);
    // The seeded rights are all 0, so a single nonzero flag would mean the declined save had
    // reached a token.
    EXPECT_EQ(count("access_rights where access_flag<>0"), 0);
    EXPECT_EQ(count("control_commands"), 0);
}

// The function rights are read again each time the window becomes the
// active one: a right withdrawn meanwhile hides its buttons.
TEST_F(ProfWindows, ActivationReadsTheFunctionRightsAgain)
{
    // A second operator gets a profile of his own with every flag on function 5 set to Y, so the
    // first activation has buttons to show and the later withdrawal touches nobody else.
    exec({"insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'p2', 'A', 'A')",
          "insert into opers (oper_id, oper_name, login, prof_id) values (2, 'op2', 'op2', 2)",
          "insert into oper_func (prof_id, func_id, flag_insert, flag_update, flag_delete, flag_print) "
          "values (2, 5, 'Y', 'Y', 'Y', 'Y')"});
    CurOperId = 2;
    CurProfId = 2;
    // The slot is called by name, and invokeMethod returns false if it finds none. The assertion
    // stops the test there, so that the button checks do not run on stale state.
    ASSERT_TRUE(QMetaObject::invokeMethod(frmProf, "FormActivate"));
    EXPECT_FALSE(frmProf->bbAdd->isHidden());
    EXPECT_FALSE(frmProf->bbDel->isHidden());
    // Only insert and delete are withdrawn. flag_update stays Y, which is why bbEdit must still be
    // visible at the end.
    exec("update oper_func set flag_insert='N', flag_delete='N' where prof_id=2 and func_id=5");
    ASSERT_TRUE(QMetaObject::invokeMethod(frmProf, "FormActivate"));
    QApplication::processEvents(); // the toolbar lays its buttons out on the next pass
    EXPECT_TRUE(frmProf->bbAdd->isHidden());
    EXPECT_TRUE(frmProf->bbDel->isHidden());
    EXPECT_FALSE(frmProf->bbEdit->isHidden());
}

TEST_F(ProfWindows, EmptyNameIsRefused)
{
    frmProf->quProf->locate("profile_id", 1);
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfrmEdProf*>(d);
        EXPECT_EQ(f.edName->maxLength(), 80); // profiles.profile_name
        EXPECT_EQ(f.edName1->maxLength(), 100); // profiles.notes
        f.edName->clear();
        f.BitBtn1Click();
        EXPECT_FALSE(f.Saved);
        f.BitBtn2Click();
        return 0;
    });
    frmProf->bbEditClick();
    EXPECT_EQ(messages.value(0), "Не указано наименование профиля.");
    EXPECT_EQ(value("select profile_name from profiles where profile_id=1").toString(), "Офис");
}

// Cancel and the close box both throw the editor's cache away: the list
// shows the profile as it is in the database and a new profile's row goes.
TEST_F(ProfWindows, CancelAndCloseBoxDiscardTheCache)
{
    // Each way of leaving is tried on an existing profile and then on a new one, four editors in
    // all.
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Отмена");
        frmProf->quProf->locate("profile_id", 1);
        SetModalRunner([&](QDialog* d) {
            auto& f = *static_cast<TfrmEdProf*>(d);
            f.rights->clickCell(rowOf(f, 10), "r1");
            f.edName->setText("Черновик");
            // The editor works on the list's own quProf, so this leaves a pending change there
            // too. Leaving the editor must clear both that dataset and its own quAccess.
            frmProf->quProf->setValue(frmProf->quProf->currentRow(), "profile_name", "Черновик");
            // QDialog's close handling rejects only a visible dialog, so without show() the close
            // box path would not be exercised.
            f.show();
            if (closeBox)
                f.close();
            else
                f.BitBtn2Click();
            // quAccess belongs to the editor, so it is checked inside the runner, while quProf can
            // wait until the click has returned.
            EXPECT_FALSE(f.quAccess->hasPendingUpdates());
            return 0;
        });
        frmProf->bbEditClick();
        EXPECT_FALSE(frmProf->quProf->hasPendingUpdates());
        EXPECT_EQ(frmProf->quProf->field("profile_name").toString(), "Офис");

        // Adding puts a new row in the list's dataset before the editor opens, so the count is
        // taken first and must be back to it after leaving.
        const int before = frmProf->quProf->rowCount();
        SetModalRunner([&](QDialog* d) {
            d->show();
            if (closeBox)
                d->close();
            else
                static_cast<TfrmEdProf*>(d)->BitBtn2Click();
            return 0;
        });
        frmProf->bbAddClick();
        EXPECT_EQ(frmProf->quProf->rowCount(), before);
        EXPECT_FALSE(frmProf->quProf->hasPendingUpdates());
    }
    // Profiles with an id of 0 or below are added to the expected figure, so such rows do not
    // upset the check. With none of them the count must be 1, and a draft left behind under a
    // positive id would make it 2.
    EXPECT_EQ(count("profiles"), 1 + value("select count(*) from profiles where profile_id<=0").toInt());
}

TEST_F(ProfWindows, CopyTakesTheSourceRows)
{
    frmProf->quProf->locate("profile_id", 1);
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfrmEdProf*>(d);
        EXPECT_EQ(f.windowTitle(), "Новый профиль доступа");
        f.edName->setText("Офис копия");
        f.BitBtn1Click();
        return 0;
    });
    frmProf->tbCloneClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    // The list stands on the copy after the save, so its current row gives the new id.
    const int id = frmProf->quProf->field("profile_id").toInt();
    EXPECT_NE(id, 1);
    EXPECT_EQ(value(QString("select access_flag from access_profiles where profile_id=%1 and reader_id=10").arg(id)).toInt(), 1);
    // Zones 1 and 3 come through the copy as the same 1 + 4 = 5.
    EXPECT_EQ(value(QString("select ohr_flag from access_profiles where profile_id=%1 and reader_id=20").arg(id)).toInt(), 5);
    // A new profile has no tokens yet: nothing was asked.
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(ProfWindows, DeleteAsksTwiceAndQueuesARemovalPerToken)
{
    frmProf->quProf->locate("profile_id", 1);
    // The question is recorded before the size is tested, so the first call sees 1 and answers Yes
    // and the second sees 2 and answers No.
    SetMessageResponder([this](const MessageRequest& r) {
        questions << r.text;
        // Yes to the first question, No to the second.
        return questions.size() == 1 ? QMessageBox::Yes : QMessageBox::No;
    });
    frmProf->bbDelClick();
    // The extra parentheses keep the comma between the two strings from splitting the macro's
    // arguments.
    EXPECT_EQ(questions, (QStringList{"Удалить профиль доступа?\n\nПрофиль назначен 2 жетонам: их права доступа "
                                      "будут сняты.",
                                      "Профиль доступа используется у пользователей, все равно удалить? "}));
    EXPECT_EQ(count("profiles where profile_id=1"), 1);
    EXPECT_EQ(count("control_commands"), 0);

    answerYes = true;
    // This responder answers Yes throughout and records nothing, so the second attempt passes both
    // questions.
    SetMessageResponder([this](const MessageRequest&) { return QMessageBox::Yes; });
    frmProf->bbDelClick();
    EXPECT_EQ(count("profiles where profile_id=1"), 0);
    // One command for each of tokens 70 and 71, queued under ctrl_id 0 and not once per
    // controller.
    EXPECT_EQ(count("control_commands where command_code=34 and ctrl_id=0"), 2);
    EXPECT_EQ(count("tokens where profile_id=1"), 0);
    EXPECT_EQ(frmProf->quProf->rowCount(), 0);
}

// The list's read-only grid: which rows each view shows, and what is drawn
// in the cells of a plain controller and of a security controller.
TEST_F(ProfWindows, RightsGridShowsTheCellsOfEachKind)
{
    frmProf->quProf->locate("profile_id", 1);
    TRightsGrid* g = frmProf->rights;
    ASSERT_EQ(frmProf->quAccess->rowCount(), 12);
    // The four are readers 10, 30, 40 and 41. The dataset still holds twelve rows, since the view
    // only hides the others.
    EXPECT_EQ(shownRows(g), 4); // every reader but the security one's zones
    g->setView(TRightsView::Ohr);
    EXPECT_EQ(shownRows(g), 8 + 1 + 2); // zones, the door's first zone, the shift controller
    g->setView(TRightsView::Dop);
    EXPECT_EQ(shownRows(g), 1);

    // A read-only grid ignores clicks.
    const int r10 = frmProf->quAccess->findRow("reader_id", 10);
    g->clickCell(r10, "r1");
    EXPECT_FALSE(frmProf->quAccess->hasPendingUpdates());

    g->setView(TRightsView::Ohr);
    // The window is made large and shown so that the cells sampled below lie inside the viewport
    // and are painted.
    frmProf->resize(900, 900);
    frmProf->show();
    // Takes a dataset row, finds the grid row that displays it, paints the viewport into an image
    // and reads the pixel at the given offset from the centre of the cell.
    auto cellColour = [&](int row, const QString& field, int dx, int dy) {
        const int gridRow = [&] {
            for (int r = 0; r < g->gridAccess->model()->rowCount(); ++r)
                if (g->gridAccess->dataSetRow(r) == row)
                    return r;
            return -1;
        }();
        const QRect rect = g->gridAccess->visualRect(g->gridAccess->model()->index(gridRow, g->gridAccess->findField(field)));
        const QImage img = g->gridAccess->viewport()->grab().toImage();
        return img.pixelColor(rect.center() + QPoint(dx, dy));
    };
    // An icon centred on (8, 8) has its pixel (8, 2) six above the centre, which is the offset (0,
    // -6) used for the cells.
    const QColor armIcon = RightsIcon("r2").toImage().pixelColor(8, 2);
    int zone1 = -1, zone2 = -1;
    for (int r = 0; r < frmProf->quAccess->rowCount(); ++r)
        if (frmProf->quAccess->value(r, "reader_id").toInt() == 20) {
            // The conditional picks the variable to assign to: zone 1 stores the row in zone1,
            // zone 2 in zone2, and any other zone assigns r to itself, which leaves the loop
            // undisturbed.
            const int z = frmProf->quAccess->value(r, "zone_num").toInt();
            (z == 1 ? zone1 : z == 2 ? zone2 : r) = r;
        }
    // A selected row would be drawn in the highlight colour and the sampled pixels would not
    // match.
    g->gridAccess->clearSelection();
    // The stored 5 is binary 101: bit 0 is set, so zone 1 shows the icon, and bit 1 is clear, so
    // zone 2 shows the bare background.
    EXPECT_EQ(cellColour(zone1, "r2", 0, -6), armIcon); // zone 1 armed
    EXPECT_EQ(cellColour(zone2, "r2", 0, -6), QColor(0x5D, 0xF6, 0xC5)); // zone 2 not: the kind's colour

    g->setView(TRightsView::Access);
    g->gridAccess->clearSelection();
    EXPECT_EQ(cellColour(r10, "r1", 0, -6), RightsIcon("r1").toImage().pixelColor(8, 2));
    // The mask drops the alpha byte, so only red, green and blue are compared.
    EXPECT_EQ(cellColour(r10, "ctrl_name", 0, 0).rgb() & 0xFFFFFF, QColor(0xFD, 0xF0, 0xC9).rgb() & 0xFFFFFF);
}

TEST(RightsGridText, BeginExec)
{
    // Midnight on 26 March 2012 is a marker and not a real start: it is shown as the word for
    // weekly, where an ordinary date such as 6 May 2024 is printed as 06.05.2024.
    const QVariant weekly = QDateTime(QDate(2012, 3, 26), QTime(0, 0));
    const QVariant day = QDateTime(QDate(2024, 5, 6), QTime(0, 0));
    // In the ZoneRow layout a schedule of 0 or 255 blanks the text even when a start is set, while
    // ZoneColumn shows the start for the same values. A null start gives an empty text even with
    // schedule 7.
    struct Case {
        QVariant begin;
        int exec;
        TRightsLayout layout;
        QString text;
    } cases[] = {
        {weekly, 7, TRightsLayout::ZoneRow, "недельный"},
        {weekly, 255, TRightsLayout::ZoneRow, ""},
        {day, 0, TRightsLayout::ZoneRow, ""},
        {day, 7, TRightsLayout::ZoneRow, "06.05.2024"},
        {day, 255, TRightsLayout::ZoneColumn, "06.05.2024"},
        {weekly, 0, TRightsLayout::ZoneColumn, "недельный"},
        {QVariant(), 7, TRightsLayout::ZoneColumn, ""},
    };
    // The cases share one assertion, so the start and the schedule are printed to tell which of
    // them failed.
    for (const Case& c : cases)
        EXPECT_EQ(BeginExecText(c.begin, c.exec, c.layout), c.text) << c.begin.toString().toStdString() << " " << c.exec;
}

} // namespace
