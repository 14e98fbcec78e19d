// Controller groups: the list and its editor driven as an operator drives
// them against a real database, within the operator's hardware scope.
#include "ModalRunner.h"
#include "SecondWorkstation.h"
#include "SessionFixture.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "ctrlgr.h"
#include "ed_ctrlgr.h"
#include "formactions.h"
#include "hardware.h"
#include "lookups.h"
#include "registry.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Buildings 1 and 2; line 1 in building 1 with controllers 5 "Вход" and
// 6 "Выход", line 2 in building 2 with controller 7 "Склад". Group 10
// "Периметр" holds 5 and 7, group 11 "Сервер" holds 5. Profile 2 sees
// building 1, line 1 and controllers 5 and 6; profile 3 building 2 and
// controller 6.
struct CtrlGroups : SessionFixture {

    void SetUp() override
    {
        SessionFixture::SetUp();
        exec({"insert into buildings (build_id, build_name) values (1, 'Корпус А')",
              "insert into buildings (build_id, build_name) values (2, 'Корпус Б')",
              "insert into clients (client_id, client_name, client_ip, com_number, build_id) values "
              "(1, 'Линия 1', 'host-a', 3, 1)",
              "insert into clients (client_id, client_name, client_ip, com_number, build_id) values "
              "(2, 'Линия 2', 'host-b', 4, 2)",
              "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, notes, mode_id, state_id) "
              "values (5, 1, 1, 1, 'Вход', 'Проходная', 1, 0)",
              "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, notes, mode_id, state_id) "
              "values (6, 1, 1, 2, 'Выход', '', 1, 0)",
              "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, notes, mode_id, state_id) "
              "values (7, 2, 2, 1, 'Склад', '', 1, 0)",
              "insert into ctrl_groups (ctrlgr_id, ctrlgr_name, note) values (10, 'Периметр', 'Наружные двери')",
              "insert into ctrl_groups (ctrlgr_id, ctrlgr_name, note) values (11, 'Сервер', '')",
              "insert into ctrl_gr_list (ctrlgr_id, ctrl_id) values (10, 5)",
              "insert into ctrl_gr_list (ctrlgr_id, ctrl_id) values (10, 7)",
              "insert into ctrl_gr_list (ctrlgr_id, ctrl_id) values (11, 5)",
              "insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'Охрана А', 'A', "
              "'C')",
              "insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (3, 'Охрана Б', 'A', "
              "'C')",
              "insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (2, 1, 1, 5)",
              "insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (2, 1, 1, 6)",
              "insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (3, 2, 0, 6)",
              "set generator zone_id_gen to 20"});
    }

    // The modal runner goes first, because its lambda may hold references to locals of the test
    // body that has just ended. The window is deleted unconditionally, so fmCtrlGr must be null or
    // a live window at this point. The base fixture is torn down last, after the window that uses
    // its session.
    void TearDown() override
    {
        SetModalRunner(nullptr);
        delete fmCtrlGr;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    // FormActivate is called directly, so loading the list does not hang on the window system
    // delivering an activation event. The tests use the global fmCtrlGr rather than the returned
    // reference.
    TfmCtrlGr& open()
    {
        ShowCtrlGrForm();
        fmCtrlGr->FormActivate();
        return *fmCtrlGr;
    }

    // Call this before the click that opens the editor: fill then runs in place of the modal loop,
    // and the click returns once fill is done. The cast is unchecked, so no other kind of dialog
    // may open while this runner is set. The result is 0 whichever button fill clicked; tests
    // judge the outcome by f.Saved, the messages and the tables.
    void onEditor(const std::function<void(TfmEd_ctrlgr&)>& fill)
    {
        SetModalRunner([fill](QDialog* d) {
            fill(*static_cast<TfmEd_ctrlgr*>(d));
            return 0;
        });
    }

    // Moves the current row, which the member list, bbEdit and bbDel all work from. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void standOn(int groupId) { ASSERT_TRUE(fmCtrlGr->quGroups->locate("ctrlgr_id", groupId)); }

    // Reads the table in a read-committed transaction of its own, so the answer is what was
    // committed and not what the window's datasets hold. Ids come in ascending order, which lets
    // tests compare whole lists; a group without members gives an empty list.
    QList<int> members(int groupId)
    {
        QList<int> ids;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select ctrl_id from ctrl_gr_list where ctrlgr_id=" + QString::number(groupId) + " order by 1");
        q.open();
        for (; !q.eof(); q.next())
            ids << q.value(0).toInt();
        return ids;
    }

    // Texts in row order, so a comparison with a list checks the order of the rows as well as
    // their content.
    static QStringList texts(QListWidget* list)
    {
        QStringList t;
        for (int r = 0; r < list->count(); ++r)
            t << list->item(r)->text();
        return t;
    }

    // The text must match exactly one row, so a controller that is missing or offered twice fails
    // here. Selections add up: two calls before one click on bbEnterTo move both rows.
    static void select(QListWidget* list, const QString& text)
    {
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        found.first()->setSelected(true);
    }

    // flags is pasted in as the SET list of the SQL, for example "flag_insert='N'". Only profile
    // 1's rights to this form change, so it has no effect on a test logged in under another
    // profile.
    void revoke(const QString& flags)
    {
        exec("update oper_func set " + flags +
             " where prof_id=1 and func_id=(select func_id from skud_func where form_name='fmCtrlGr')");
    }
};

TEST_F(CtrlGroups, ListShowsGroupsWithTheMembersOfTheCurrentOne)
{
    open();
    // An ASSERT, since the reads of row 0 below make sense only if the rows are there.
    ASSERT_EQ(fmCtrlGr->quGroups->rowCount(), 2);
    EXPECT_EQ(fmCtrlGr->quGroups->value(0, "ctrlgr_name").toString(), "Периметр");
    standOn(10);
    ASSERT_EQ(fmCtrlGr->quMembers->rowCount(), 2);
    EXPECT_EQ(fmCtrlGr->quMembers->value(0, "ctrl_name").toString(), "Вход");
    EXPECT_EQ(fmCtrlGr->quMembers->value(0, "notes").toString(), "Проходная");
    // Nothing is reloaded by hand between the two checks: moving the current group from 10 to 11
    // must by itself take the member list from two rows to one.
    standOn(11);
    EXPECT_EQ(fmCtrlGr->quMembers->rowCount(), 1);
    EXPECT_TRUE(fmCtrlGr->formActions->action("bbEdit")->isEnabled());
}

// Follows one new group through the editor, both tables, the log, the list's GroupId and the
// combo. The quotes in its name check that operator text reaches the SQL intact; in the queries
// below each is doubled, as an SQL literal requires.
TEST_F(CtrlGroups, NewGroupIsStoredWithItsMembersAndOfferedByTheGroupCombo)
{
    open();
    onEditor([this](TfmEd_ctrlgr& f) {
        EXPECT_EQ(texts(f.lbMembers), QStringList{});
        EXPECT_EQ(texts(f.lbAvailable), (QStringList{"Вход", "Выход", "Склад"}));
        f.edName->setText("Двери 'Юг'");
        f.edNotes->setText("Новая");
        select(f.lbAvailable, "Вход");
        select(f.lbAvailable, "Склад");
        // One click moves both selected rows, which leaves only controller 6 on offer.
        f.bbEnterTo->click();
        EXPECT_EQ(texts(f.lbAvailable), QStringList{"Выход"});
        f.bbSave->click();
    });
    fmCtrlGr->bbAdd->click();
    EXPECT_EQ(count("ctrl_groups where ctrlgr_id=21 and ctrlgr_name='Двери ''Юг''' and note='Новая'"), 1);
    EXPECT_EQ(members(21), (QList<int>{5, 7}));
    // The list must learn the id of the group just stored, although the runner returned 0 to it.
    EXPECT_EQ(fmCtrlGr->GroupId, 21);
    EXPECT_EQ(count("oper_log where n_msg='Сохранение именованной группы контроллеров \"Двери ''Юг''\"'"), 1);

    // The combo fills itself separately from the list window, so this shows that the new group can
    // be found by id elsewhere too.
    TComboValues combo;
    FillCtrlGroupCombo(&combo, 21);
    EXPECT_EQ(combo.currentId(), 21);
    EXPECT_EQ(combo.currentText(), "Двери 'Юг'");
}

TEST_F(CtrlGroups, NewGroupWithoutMembersWritesOnlyTheGroup)
{
    open();
    onEditor([](TfmEd_ctrlgr& f) {
        f.edName->setText("Пустая");
        f.bbSave->click();
    });
    fmCtrlGr->bbAdd->click();
    EXPECT_EQ(count("ctrl_groups where ctrlgr_name='Пустая'"), 1);
    // The group is the first one saved after the generator was set to 20, hence id 21.
    EXPECT_EQ(count("ctrl_gr_list where ctrlgr_id=21"), 0);
}

TEST_F(CtrlGroups, EmptyNameIsRefusedAndNothingIsWritten)
{
    open();
    onEditor([](TfmEd_ctrlgr& f) {
        f.edName->clear();
        f.bbSave->click();
        // A refused save leaves the editor open with Saved still false, and the operator then has
        // to leave by bbCancel. The two groups counted at the end are the fixture's own.
        EXPECT_FALSE(f.Saved);
        f.bbCancel->click();
    });
    fmCtrlGr->bbAdd->click();
    EXPECT_EQ(messages, QStringList{"Не указано название."});
    EXPECT_EQ(count("ctrl_groups"), 2);
}

// Group 10 starts with 5 and 7. Controller 5 is taken out, 6 is put in and taken out again, so
// only 7 may remain. Controller 5 must also stay in group 11 and in the controllers table, since
// only its membership of group 10 ends.
TEST_F(CtrlGroups, EditRemovesExactlyTheTakenOutMemberAndKeepsOtherGroups)
{
    open();
    standOn(10);
    onEditor([](TfmEd_ctrlgr& f) {
        EXPECT_EQ(f.edName->text(), "Периметр");
        EXPECT_EQ(f.edNotes->text(), "Наружные двери");
        EXPECT_EQ(texts(f.lbMembers), (QStringList{"Вход", "Склад"}));
        EXPECT_EQ(texts(f.lbAvailable), QStringList{"Выход"});
        select(f.lbMembers, "Вход");
        // The Delete key in the available list takes out the selected member.
        QTest::keyClick(f.lbAvailable, Qt::Key_Delete);
        EXPECT_EQ(texts(f.lbMembers), QStringList{"Склад"});
        // Offered again, once.
        EXPECT_EQ(f.lbAvailable->findItems("Вход", Qt::MatchExactly).size(), 1);
        select(f.lbAvailable, "Выход");
        f.bbEnterTo->click();
        // Added and taken out again in the same edit: offered once more.
        select(f.lbMembers, "Выход");
        f.bbEnterFrom->click();
        EXPECT_EQ(f.lbAvailable->findItems("Выход", Qt::MatchExactly).size(), 1);
        f.edName->setText("Периметр 2");
        f.bbSave->click();
    });
    fmCtrlGr->bbEdit->click();
    EXPECT_EQ(members(10), QList<int>{7});
    EXPECT_EQ(members(11), QList<int>{5});
    EXPECT_EQ(count("controllers where ctrl_id in (5, 6, 7)"), 3);
    EXPECT_EQ(count("ctrl_groups where ctrlgr_id=10 and ctrlgr_name='Периметр 2'"), 1);
    // Read from the list's current row and not from the table: after the save the list must show
    // the new name and still stand on the edited group.
    EXPECT_EQ(fmCtrlGr->quGroups->field("ctrlgr_name").toString(), "Периметр 2");
    EXPECT_EQ(fmCtrlGr->quMembers->rowCount(), 1);
}

// The two moves cancel out. If the save still acted on the earlier removal, controller 5 would be
// lost and only 7 would be left.
TEST_F(CtrlGroups, MemberTakenOutAndPutBackStaysAMember)
{
    open();
    standOn(10);
    onEditor([](TfmEd_ctrlgr& f) {
        select(f.lbMembers, "Вход");
        f.bbEnterFrom->click();
        select(f.lbAvailable, "Вход");
        f.bbEnterTo->click();
        f.bbSave->click();
    });
    fmCtrlGr->bbEdit->click();
    EXPECT_EQ(members(10), (QList<int>{5, 7}));
}

TEST_F(CtrlGroups, DeleteAsksLogsAndRemovesTheGroupWithItsMembersOnly)
{
    open();
    standOn(10);
    // First the operator answers no: the question must still name the group and its member count,
    // and the group must stay.
    answerYes = false;
    fmCtrlGr->bbDel->click();
    EXPECT_EQ(questions, QStringList{"Удалить группу контроллеров \"Периметр\"?\n\nВ группу входят 2 контроллера: "
                                     "они будут исключены из группы."});
    EXPECT_EQ(count("ctrl_groups where ctrlgr_id=10"), 1);

    answerYes = true;
    fmCtrlGr->bbDel->click();
    EXPECT_EQ(count("ctrl_groups where ctrlgr_id=10"), 0);
    EXPECT_EQ(members(10), QList<int>{});
    EXPECT_EQ(members(11), QList<int>{5});
    EXPECT_EQ(count("controllers where ctrl_id in (5, 7)"), 2);
    // The trailing % leaves the rest of the message open; only the name and the id are checked.
    EXPECT_EQ(count("oper_log where n_msg like 'Группа контроллеров \"Периметр\" id=10%'"), 1);
    EXPECT_EQ(fmCtrlGr->quGroups->rowCount(), 1);

    // Group 11 is now the only row and so the current one, and answerYes is still true, so this
    // click empties the list.
    fmCtrlGr->bbDel->click();
    EXPECT_EQ(fmCtrlGr->quGroups->rowCount(), 0);
    // Nothing left to edit or delete.
    EXPECT_FALSE(fmCtrlGr->formActions->action("bbEdit")->isEnabled());
    EXPECT_FALSE(fmCtrlGr->formActions->action("bbDel")->isEnabled());
}

// Another workstation holds the group's row: the save and the delete fail,
// say so, and leave the group as it was.
TEST_F(CtrlGroups, FailedSaveOrDeleteChangesNothingAndSaysSo)
{
    SecondWorkstation peer(file);
    // Setting note to itself changes no data, but the open update keeps the row locked until
    // release(), which is what makes the save and the delete fail.
    peer.hold({"update ctrl_groups set note=note where ctrlgr_id=10"});

    open();
    standOn(10);
    // Starts as true so that the check below also fails if the editor never opened and the lambda
    // never ran.
    bool saved = true;
    onEditor([&saved](TfmEd_ctrlgr& f) {
        select(f.lbMembers, "Вход");
        f.bbEnterFrom->click();
        f.edName->setText("Другое");
        f.bbSave->click();
        saved = f.Saved;
    });
    fmCtrlGr->bbEdit->click();
    EXPECT_FALSE(saved);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Не удается сохранить группу контроллеров.")) << messages[0].toStdString();

    // Cleared so that the indexes below count only what the delete reports.
    messages.clear();
    fmCtrlGr->bbDel->click();
    ASSERT_EQ(messages.size(), 2);  // the question, then the failure
    EXPECT_TRUE(messages[1].startsWith("Не удается удалить группу контроллеров.")) << messages[1].toStdString();
    peer.release();

    EXPECT_EQ(count("ctrl_groups where ctrlgr_id=10 and ctrlgr_name='Периметр'"), 1);
    EXPECT_EQ(members(10), (QList<int>{5, 7}));
    // Each failure is logged once under the form it happened in: the save under the editor's name,
    // the delete under the list's.
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting 'fmEd_ctrlgr '"), 1);
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting 'fmCtrlGr '"), 1);
}

TEST_F(CtrlGroups, RightsAreRefusedByKeyAndButton)
{
    revoke("flag_insert='N', flag_update='N', flag_delete='N'");
    open();
    // Lets pending events run before the visibility of the actions is read.
    QApplication::processEvents();
    EXPECT_FALSE(fmCtrlGr->formActions->action("bbAdd")->isVisible());
    EXPECT_FALSE(fmCtrlGr->formActions->action("bbDel")->isVisible());
    standOn(10);
    // Any editor that opens is reported as a failure. ADD_FAILURE is used because an ASSERT cannot
    // return from a lambda that yields an int.
    SetModalRunner([](QDialog*) -> int {
        ADD_FAILURE() << "no editor may open";
        return 0;
    });
    QApplication::setActiveWindow(fmCtrlGr);
    fmCtrlGr->grGroups->setFocus();
    QTest::keyClick(fmCtrlGr->grGroups, Qt::Key_Delete);
    QTest::keyClick(fmCtrlGr->grGroups, Qt::Key_Insert);
    // The actions are triggered directly because their buttons are hidden: hiding alone is not
    // enough, the handler must refuse as well.
    fmCtrlGr->formActions->action("bbDel")->trigger();
    fmCtrlGr->formActions->action("bbAdd")->trigger();
    fmCtrlGr->formActions->action("bbEdit")->trigger();
    // Two keys and three actions make five refusals. No question was asked, so the right is
    // checked before the operator is asked to confirm.
    EXPECT_EQ(messages, QStringList(5, Refusal));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(count("ctrl_groups"), 2);
}

// What a limited operator sees of group 10 (members 5 "Вход" and 7 "Склад")
// and what he may add.
TEST_F(CtrlGroups, EditorShowsOnlyTheOperatorsControllers)
{
    const struct {
        const char* level;
        int prof;
        QStringList members;
        QStringList available;
    } cases[] = {
        {"A", 1, {"Вход", "Склад"}, {"Выход"}},
        {"B", 2, {"Вход"}, {"Выход"}},  // building 1: line 1
        {"C", 2, {"Вход"}, {"Выход"}},  // line 1
        {"R", 2, {"Вход"}, {"Выход"}},  // controllers 5 and 6
        {"B", 3, {"Склад"}, {}},        // building 2: line 2
        {"C", 3, {}, {}},               // no line
        {"R", 3, {}, {"Выход"}},        // controller 6
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.level).arg(c.prof).toStdString());
        login(1, c.prof, "A", c.level);
        // Built after the login of each case, so no lists carry over from the previous operator.
        // The group is loaded directly, without the list window or a modal runner.
        TfmEd_ctrlgr f;
        f.LoadGroup(10);
        EXPECT_EQ(texts(f.lbMembers), c.members);
        EXPECT_EQ(texts(f.lbAvailable), c.available);
        // The id lists must stay as long as the visible ones: an id without a row would mean a
        // hidden controller had slipped into the edit.
        EXPECT_EQ(f.MemberIds.size(), f.lbMembers->count());
        EXPECT_EQ(f.AvailableIds.size(), f.lbAvailable->count());
    }
}

// The limited operator's save changes only what he sees: controllers of
// the group hidden from him stay members.
TEST_F(CtrlGroups, LimitedOperatorsSaveKeepsTheMembersHeCannotSee)
{
    const struct {
        const char* level;
        int prof;
        QList<int> after;
    } cases[] = {
        {"C", 2, {6, 7}},  // sees 5 and 6: takes 5 out, puts 6 in; 7 stays
        {"R", 2, {6, 7}},
        {"B", 2, {6, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.level).arg(c.prof).toStdString());
        // The previous case left the group with 6 and 7. Without this reset, controller 5 would
        // not be there to take out.
        exec({"delete from ctrl_gr_list where ctrlgr_id=10", "insert into ctrl_gr_list values (10, 5)",
              "insert into ctrl_gr_list values (10, 7)"});
        login(1, c.prof, "A", c.level);
        open();
        standOn(10);
        onEditor([](TfmEd_ctrlgr& f) {
            select(f.lbMembers, "Вход");
            f.bbEnterFrom->click();
            select(f.lbAvailable, "Выход");
            f.bbEnterTo->click();
            f.bbSave->click();
            EXPECT_TRUE(f.Saved);
        });
        fmCtrlGr->bbEdit->click();
        EXPECT_EQ(members(10), c.after);
        EXPECT_EQ(members(11), QList<int>{5});
        // The next case logs in as someone else, so the window must be created anew under that
        // login.
        delete fmCtrlGr;
    }
}

// QLineEdit cuts typed text at maxLength, so an overlong name or note is stopped in the field
// before it reaches a save.
TEST_F(CtrlGroups, TextFieldsAreLimitedToTheirColumns)
{
    TfmEd_ctrlgr f;
    EXPECT_EQ(f.edName->maxLength(), 100);
    EXPECT_EQ(f.edNotes->maxLength(), 255);
}

} // namespace

namespace {

// Takes the path of the main menu: the menu item's name finds the registry entry, and the form
// name in it opens the window. TearDown clears the registry again.
TEST_F(CtrlGroups, MainMenuItemOpensTheGroupList)
{
    registerHardwareWindows();
    const TWindowEntry* entry = FindWindowByMenu("miCtrlGr");
    // An ASSERT, because the entry is dereferenced on the next line.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->formName, WellKnownForms::CtrlGr);
    ASSERT_TRUE(ShowRegisteredWindow(WellKnownForms::CtrlGr));
    ASSERT_NE(fmCtrlGr, nullptr);
    EXPECT_EQ(WindowInstance(WellKnownForms::CtrlGr), fmCtrlGr);
    EXPECT_EQ(fmCtrlGr->windowTitle(), "Группы контроллеров");
    // open() is not used here, so the rows must have been loaded by showing the window through the
    // registry.
    EXPECT_EQ(fmCtrlGr->quGroups->rowCount(), 2);
}

} // namespace
