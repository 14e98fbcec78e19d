// The command journal: answers and command names in words, the filters, and
// cancelling and repeating queue rows.

#include "CheckTree.h"
#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "ModalRunner.h"
#include "Peer.h"
#include "SessionFixture.h"
#include "StopProcess.h"
#include "StandIn.h"
#include "Wait.h"
#include "commandqueue.h"
#include "TimeEdit.h"
#include "commands.h"
#include "formactions.h"
#include "fr_preview.h"
#include "monitoring.h"
#include "registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Drives the command journal window against a real database and checks what it lists, shows,
// cancels, repeats and prints. Two plain tests feed tables of codes to the text functions; the
// others share the CommandJournal fixture, which seeds lines, controllers and rights. Such a test
// usually queues rows with row(), calls open(), places the cursor with standOn() and triggers an
// action, then compares the tables and the captured messages. The form lives in the global
// fmCommands, so listed() and standOn() need it open, and a fresh set of filters or another login
// needs it deleted and opened again.
TEST(CommandAnswers, ReadAsWords)
{
    // The same answer can read differently by command code, so each case pairs the two. For code
    // 12 both 0 and 55 read as success and free text passes through unchanged, while code 7 gives
    // an empty text for 07 and for no answer. The comparison is exact: the trailing space in the
    // text for answer 03 belongs to the expected value.
    const struct {
        int code;
        const char* answer;
        const char* shown;
    } cases[] = {
        {12, "0", "ОК"},
        {12, "55", "ОК"},
        {23, "timeout", "Таймаут"},
        {13, "02", "Неверная команда"},
        {13, "03", "Неверные данные "},
        {7, "04", "Исчерпаны ресурсы устройства"},
        {7, "05", "Аппаратная авария"},
        {7, "07", ""},
        {7, "", ""},
        {12, "Линия не обслуживается", "Линия не обслуживается"},
        // The second channel's arming reads as its time-out notice, whatever
        // came back.
        {152, "0", "Не истек таймаут при постановке/снятии с охраны"},
        {152, "Линия не обслуживается", "Не истек таймаут при постановке/снятии с охраны"},
        {24, "0", "ОК"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandAnswerText(c.code, c.answer), QString(c.shown)) << c.code << " " << c.answer;
}

TEST(CommandNames, NameTheParameterOrTheLoop)
{
    // Codes 22 and 210 get the same data, 05, yet the first must show the parameter's name and the
    // second the raw data in brackets. Unknown parameter 99 leaves the bare name, but code 211
    // keeps its brackets even around empty data. Codes 12 and 23 ignore their data.
    const struct {
        int code;
        const char* data;
        const char* shown;
    } cases[] = {
        {22, "05", "Имя (антипассбек)"},
        {210, "05", "Имя (05)"},
        {21, "14 01", "Имя (контроль геркона)"},
        {149, "10 05", "Имя (время откр.)"},
        {150, "13", "Имя (время на закр. двери)"},
        {22, "99", "Имя"},
        {211, "", "Имя ()"},
        {217, "03", "Имя (03)"},
        {12, "01", "Имя"},
        {23, "05", "Имя"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandNameText(c.code, "Имя", c.data), QString(c.shown)) << c.code << " " << c.data;
}

// Line 1 on host-a with controllers 7 (kind 0) and 8 (kind 1) in building
// 1, line 2 on host-b with controller 9 (kind 2) in building 2; operator 2
// beside the administrator; token 12 with rights on both readers of 7.
struct CommandJournal : SessionFixture {
    // All three rights of token 12 start with flag Y, including the one on reader 80 of controller
    // 8. The cancelling test depends on that: a command for controller 7 may change readers 70 and
    // 71 only, and reader 80 shows whether it reached too far.
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec({"insert into buildings (build_id, build_name) values (1, 'Корпус А')",
              "insert into buildings (build_id, build_name) values (2, 'Корпус Б')",
              "insert into clients (client_id, client_name, client_ip, build_id) values (1, 'Линия 1', 'host-a', 1)",
              "insert into clients (client_id, client_name, client_ip, build_id) values (2, 'Линия 2', 'host-b', 2)",
              "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (7, 1, 1, 'Вход 7', "
              "0)",
              "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (8, 1, 1, 'Склад "
              "8', 1)",
              "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (9, 2, 2, 'Охрана "
              "9', 2)",
              "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (70, 7, 'Вход', 0)",
              "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (71, 7, 'Выход', 1)",
              "insert into readers (reader_id, ctrl_id, description, reader_code_number) values (80, 8, 'Склад', 0)",
              "insert into opers (oper_id, oper_name, login, pswd, prof_id, pos_id, user_id, deleted) values (2, "
              "'Дежурный', 'duty', '', 1, 0, 0, 'N')",
              "insert into tokens (token_id, token_code_number, user_id) values (12, '0100000000000C00', 0)",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (70, 12, 1, "
              "255, 'Y')",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (71, 12, 1, "
              "255, 'Y')",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (80, 12, 1, "
              "255, 'Y')"});
    }

    void TearDown() override
    {
        SetModalRunner(nullptr);
        // The form goes before the base fixture takes the session down, because its dataset reads
        // through that session. Deleting a null pointer does nothing, so this also suits a test
        // that never opened the form or has already closed it.
        delete fmCommands;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    // A queue row as the hardware server leaves it.
    void row(int id, int ctrl, int code, const QString& data, const QString& flag, int oper = 1,
             const QString& host = "host-a", const QString& time = "2026-03-10 12:00:00", int rcn = 0,
             const QString& answer = {})
    {
        // The placeholders follow the column list, not the parameter order: rcn comes late in the
        // signature but fills %3. The call with three arguments fills %5 to %7 in one pass, yet
        // later arg() calls scan the inserted text again, so data must not hold a per cent sign
        // followed by a digit, nor a single quote. An empty answer becomes an unquoted SQL null.
        // The client_id stays 1 for every host, so rows of host-b differ in client_ip only.
        exec(QString("insert into control_commands (command_id, ctrl_id, reader_code_number, m_command, "
                     "command_code, command_data, command_time, flag, oper_id, client_ip, client_id, response_data) "
                     "values (%1, %2, %3, 'N', %4, '%5', '%6', '%7', %8, '%9', 1, %10)")
                 .arg(id)
                 .arg(ctrl)
                 .arg(rcn)
                 .arg(code)
                 .arg(data, time, flag)
                 .arg(oper)
                 .arg(host, answer.isEmpty() ? "null" : "'" + answer + "'"));
    }

    // Runs the activation handler directly, so the list can be read as soon as this returns,
    // without waiting for the window system to activate the window.
    TfmCommands& open()
    {
        ShowCommandsForm();
        fmCommands->FormActivate();
        return *fmCommands;
    }

    // Gives the ids in display order, so comparisons check the sorting too. It sees only rows the
    // dataset has read so far; for a long list that is the first block, not the whole result.
    QList<int> listed()
    {
        QList<int> ids;
        for (int r = 0; r < fmCommands->quCom->rowCount(); ++r)
            ids << fmCommands->quCom->value(r, "command_id").toInt();
        return ids;
    }

    // A failed ASSERT leaves only this helper, not the calling test, which then carries on with
    // the cursor not on the wanted row. Look at the first reported failure when several follow.
    void standOn(int id) { ASSERT_TRUE(fmCommands->quCom->locate("command_id", id)); }

    // Takes the assignments of an SQL set clause and applies them to profile 1, for this form's
    // function alone. Operator 2 has the same profile, so the change reaches both operators. Call
    // it before open(), as the form hides its actions by these rights.
    void revoke(const QString& flags)
    {
        exec("update oper_func set " + flags +
             " where prof_id=1 and func_id=(select func_id from skud_func where form_name='fmCommands')");
    }
};

TEST_F(CommandJournal, FiltersSelectTheRowsTheOperatorAskedFor)
{
    // Ids and times rise together, so newest first is also highest id first. Row 5 sits on the
    // last second of 8 March to test the end of a period, and row 6 carries a per cent sign for
    // the data filter.
    row(1, 7, 12, "", "X", 1, "host-a", "2026-03-01 10:00:00");
    row(2, 7, 22, "05", "F", 1, "host-a", "2026-03-05 10:00:00");
    row(3, 8, 23, "01", "Y", 2, "host-a", "2026-03-06 10:00:00");
    row(4, 9, 24, "00", "X", 2, "host-b", "2026-03-07 10:00:00");
    row(5, 9, 215, "00", "F", 1, "host-b", "2026-03-08 23:59:59");
    row(6, 7, 35, "06% ", "Y", 1, "host-a", "2026-03-09 10:00:00");
    open();
    EXPECT_EQ(listed(), (QList<int>{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(fmCommands->laCount->text(), "Всего команд: 6");

    // One filter setting and the ids it must leave, in display order. The setter works on a
    // freshly opened form, so a case states only what differs from the defaults.
    struct Case {
        const char* name;
        std::function<void(TfmCommands&)> set;
        QList<int> ids;
    };
    // The limit box has to be off, since the dates are ignored while it is ticked.
    const auto period = [](TfmCommands& f, QDate from, QDate to) {
        f.chbLimit->setChecked(false);
        f.bDate->setDate(from);
        f.eDate->setDate(to);
    };
    // Sets every node, not just the wanted one, so the result does not depend on what is ticked by
    // default.
    const auto tickOper = [](TfmCommands& f, int operId) {
        for (QTreeWidgetItem* n : f.tvOper->nodes())
            n->setCheckState(0, TCheckTree::nodeId(n) == operId ? Qt::Checked : Qt::Unchecked);
    };
    const auto tickCode = [](TfmCommands& f, int code) {
        for (QTreeWidgetItem* n : f.tvCommands->nodes())
            n->setCheckState(0, TCheckTree::nodeId(n) == code ? Qt::Checked : Qt::Unchecked);
    };
    // The period from 5 to 8 March keeps rows 5, 4, 3 and 2: row 5, at 23:59:59 on the 8th, is
    // still inside, so the end date counts as a whole day. The data filter matches inside the
    // text: 6% finds row 6, whose data starts with 06%. The quoted text must find nothing; if it
    // ended the SQL string early, its condition could let rows through.
    const Case cases[] = {
        {"the newest two", [](TfmCommands& f) { f.edWork->setValue(2); }, {6, 5}},
        {"no row wanted", [](TfmCommands& f) { f.edWork->setValue(0); }, {}},
        {"the period, ends included",
         [&](TfmCommands& f) { period(f, QDate(2026, 3, 5), QDate(2026, 3, 8)); },
         {5, 4, 3, 2}},
        {"the period is ignored while only the newest are wanted",
         [&](TfmCommands& f) {
             period(f, QDate(2026, 3, 5), QDate(2026, 3, 5));
             // Must come after period(), which unticks this box; the other way round the dates
             // would apply and only row 2 would be left.
             f.chbLimit->setChecked(true);
         },
         {6, 5, 4, 3, 2, 1}},
        {"waiting", [](TfmCommands& f) { f.rbY->setChecked(true); }, {6, 3}},
        {"failed", [](TfmCommands& f) { f.rbF->setChecked(true); }, {5, 2}},
        {"host", [](TfmCommands& f) { f.cbHost->setCurrentIndex(f.cbHost->findText("host-b")); }, {5, 4}},
        {"controller", [](TfmCommands& f) { f.cbCtrl->selectValue("7"); }, {6, 2, 1}},
        {"data", [](TfmCommands& f) { f.edData->setText("05"); }, {2}},
        {"a per cent sign is a character, not a wild card", [](TfmCommands& f) { f.edData->setText("6%"); }, {6}},
        {"a quote is a character too", [](TfmCommands& f) { f.edData->setText("0' or ''='"); }, {}},
        {"operator", [&](TfmCommands& f) { tickOper(f, 2); }, {4, 3}},
        {"command", [&](TfmCommands& f) { tickCode(f, 24); }, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case keeps one case's filters from narrowing the next.
        delete fmCommands;
        open();
        c.set(*fmCommands);
        // The controls only hold the choice; the refresh runs the query with it. The count label
        // and the print button must then agree with the list, down to no rows and a disabled
        // button.
        fmCommands->bbRefreshClick();
        EXPECT_EQ(listed(), c.ids);
        EXPECT_EQ(fmCommands->laCount->text(), "Всего команд: " + QString::number(c.ids.size()));
        EXPECT_EQ(fmCommands->bbPrint->isEnabled(), !c.ids.isEmpty());
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

TEST_F(CommandJournal, ScopeLimitsTheRowsByTheOperatorsHardware)
{
    row(1, 7, 12, "", "X");
    row(2, 8, 12, "00", "X");
    row(3, 9, 24, "01", "X", 1, "host-b");
    // Profile 2 is tied to controller 8 in building 1. At level B it sees the whole building, rows
    // 2 and 1; at level R only the controller's own row 2. Level A shows everything, and the
    // unknown level X shows nothing rather than everything.
    exec(Profile(2, "A", "R", {}, {"1, 1, 8"}));
    exec(Profile(3, "A", "C", {}, {"2, 2, 9"}));
    const struct {
        const char* level;
        int prof;
        QList<int> ids;
    } cases[] = {{"A", 1, {3, 2, 1}}, {"B", 2, {2, 1}}, {"C", 3, {3}}, {"R", 2, {2}}, {"X", 1, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // The login changes before the form is rebuilt, so that the form is created and loaded
        // under the new scope.
        login(1, c.prof, "A", c.level);
        delete fmCommands;
        open();
        EXPECT_EQ(listed(), c.ids);
    }
}

// Rows 2 to 4 each differ from row 1 in a single reference, so a wrong result points at that
// column. Row 5 shows that zero for controller and operator does not count as unknown.
TEST_F(CommandJournal, UnknownControllerCommandOrOperatorIsNotListed)
{
    row(1, 7, 12, "", "X");
    row(2, 77, 12, "", "X");    // no such controller
    row(3, 7, 999, "", "X");    // no such command
    row(4, 7, 12, "", "X", 55); // no such operator
    row(5, 0, 604, "", "Y", 0); // a rights rewrite: controller 0, operator 0
    open();
    EXPECT_EQ(listed(), (QList<int>{5, 1}));
}

TEST_F(CommandJournal, CancellingAWaitingRow)
{
    // For the rights commands, 7 and 604, the reader_code_number column carries the token id, here
    // 12, and not a reader's number. That is how cancelling row 1 finds the rights to mark.
    row(1, 7, 7, "", "Y", 1, "host-a", "2026-03-10 12:00:00", 12);
    row(2, 7, 12, "", "Y");
    row(3, 0, 604, "", "Y", 0, "host-a", "2026-03-10 12:00:00", 12);
    row(4, 7, 13, "", "X");
    open();

    // The menu offers each action only for rows in its state.
    const struct {
        int id;
        bool cancel, repeat;
    } menus[] = {{1, true, false}, {4, false, false}};
    for (const auto& m : menus) {
        standOn(m.id);
        // Calls the popup handler without showing a menu; it sets the enabled state from the row
        // under the cursor, so standOn() has to come first. An executed row, such as 4, allows
        // neither action.
        fmCommands->PopupMenu1Popup();
        EXPECT_EQ(fmCommands->miCancel->isEnabled(), m.cancel) << m.id;
        EXPECT_EQ(fmCommands->miOneMore->isEnabled(), m.repeat) << m.id;
    }

    standOn(3);
    fmCommands->miCancel->trigger();
    EXPECT_EQ(messages, QStringList{"Нельзя отменить запись прав!"});
    EXPECT_EQ(count("control_commands where command_id=3"), 1);

    // A waiting rights command goes, and its rights on that controller's
    // readers count as not written; the other controller's stay waiting.
    standOn(1);
    fmCommands->miCancel->trigger();
    EXPECT_EQ(count("control_commands where command_id=1"), 0);
    EXPECT_EQ(count("access_rights where token_id=12 and reader_id in (70, 71) and flag='F'"), 2);
    EXPECT_EQ(count("access_rights where token_id=12 and reader_id=80 and flag='Y'"), 1);

    standOn(2);
    fmCommands->miCancel->trigger();
    EXPECT_EQ(count("control_commands where command_id=2"), 0);
    // No refresh is called here: the cancelling reloads the list itself.
    EXPECT_EQ(listed(), (QList<int>{4, 3}));
    // This one is row 3, refused earlier. Cancelling the rights command of row 1 must not queue a
    // rewrite of its own.
    EXPECT_EQ(count("control_commands where command_code=604 and flag='Y'"), 1);

    // The hardware server answered a row the list still shows waiting: it
    // stays, and the operator is told.
    row(5, 7, 12, "", "Y");
    fmCommands->bbRefreshClick();
    standOn(5);
    // Changed behind the form after its refresh, so the list still holds flag Y while the table
    // says X. The cancelling has to check the table, not the list.
    exec("update control_commands set flag='X', response_data='0' where command_id=5");
    // Drops the earlier refusal, so the exact comparison below sees only the new message.
    messages.clear();
    fmCommands->miCancel->trigger();
    EXPECT_EQ(count("control_commands where command_id=5"), 1);
    EXPECT_EQ(messages, QStringList{"Команда уже выполнена: отменить ее нельзя."});
}

TEST_F(CommandJournal, RepeatingAFailedRightsCommandTwiceLeavesOneRewrite)
{
    row(1, 7, 7, "", "F", 1, "host-a", "2026-03-10 12:00:00", 12, "05");
    // Puts the rights in the state a failed command leaves, so that the later check for flag Y
    // proves the repeat set them waiting again.
    exec("update access_rights set flag='F' where token_id=12 and reader_id in (70, 71)");
    // Moves the generator past the hand-picked ids. A repeated row then gets an id above 100,
    // which tells it from the original row 1.
    exec("set generator command_id_gen to 100");
    open();
    standOn(1);
    fmCommands->PopupMenu1Popup();
    EXPECT_TRUE(fmCommands->miOneMore->isEnabled());
    fmCommands->miOneMore->trigger();

    const int first = value("select command_id from control_commands where command_code=7").toInt();
    EXPECT_GT(first, 100);
    // The repeated row must look unanswered: a leftover response or response time would belong to
    // the failed attempt.
    EXPECT_EQ(count("control_commands where command_code=7 and flag='Y' and response_data is null and "
                    "response_time is null and response_time_ms is null"),
              1);
    // Repeating a rights command also queues one rewrite, 604, for the same token under controller
    // 0.
    EXPECT_EQ(count("control_commands where command_code=604 and flag='Y' and ctrl_id=0 and reader_code_number=12"),
              1);
    EXPECT_EQ(count("access_rights where token_id=12 and reader_id in (70, 71) and flag='Y'"), 2);

    // It fails again and is repeated again.
    exec(QString("update control_commands set flag='F', response_data='timeout' where command_id=%1").arg(first));
    // The rewrite fails too, so the second repeat meets an old 604 row. The checks below want one
    // such row, waiting again, and not a second beside it.
    exec("update control_commands set flag='F', response_data='05' where command_code=604");
    fmCommands->bbRefreshClick();
    standOn(first);
    fmCommands->miOneMore->trigger();
    const int second = value("select command_id from control_commands where command_code=7").toInt();
    EXPECT_GT(second, first);
    EXPECT_EQ(count("control_commands where command_code=7"), 1);
    EXPECT_EQ(count("control_commands where command_code=604"), 1);
    EXPECT_EQ(count("control_commands where command_code=604 and flag='Y' and reader_code_number=12"), 1);
    // The list was reloaded by the repeat, and the highest id stands on top.
    EXPECT_EQ(listed().first(), value("select max(command_id) from control_commands").toInt());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

TEST_F(CommandJournal, RepeatingAnyOtherFailedCommandOnlyRenumbersIt)
{
    row(1, 7, 12, "", "F", 1, "host-a", "2026-03-10 12:00:00", 0, "timeout");
    row(2, 7, 13, "", "X", 1, "host-a", "2026-03-10 12:00:00", 0, "0");
    exec("set generator command_id_gen to 100");
    open();
    standOn(2);
    // Triggered without the popup handler, so the repeat itself must refuse a row that has not
    // failed.
    fmCommands->miOneMore->trigger();
    EXPECT_EQ(count("control_commands where command_id=2 and flag='X'"), 1) << "only a failed row is repeated";

    standOn(1);
    fmCommands->miOneMore->trigger();
    EXPECT_EQ(count("control_commands where command_id=1"), 0);
    // Only the id and the state change: the old id 1 is gone and a waiting row with an id above
    // both originals takes its place. Not being a rights command, it queues no rewrite.
    EXPECT_EQ(count("control_commands where command_code=12 and flag='Y' and command_id>2"), 1);
    EXPECT_EQ(count("control_commands where command_code=604"), 0);
}

TEST_F(CommandJournal, RightsAreCheckedByKeyAndMenu)
{
    row(1, 7, 12, "", "Y");
    row(2, 7, 13, "", "F", 1, "host-a", "2026-03-10 12:00:00", 0, "05");
    revoke("flag_delete='N', flag_exec='N', flag_print='N'");
    open();
    QApplication::processEvents();
    EXPECT_FALSE(fmCommands->miCancel->isVisible());
    EXPECT_FALSE(fmCommands->miOneMore->isVisible());
    EXPECT_FALSE(fmCommands->bbPrint->isVisible());

    standOn(1);
    // Qt gives a widget the keyboard focus only while its window is active, so the window is
    // activated before the grid is focused.
    QApplication::setActiveWindow(fmCommands);
    fmCommands->RzDBGrid1->setFocus();
    QTest::keyClick(fmCommands->RzDBGrid1, Qt::Key_Delete);
    fmCommands->miCancel->trigger();
    standOn(2);
    fmCommands->miOneMore->trigger();
    fmCommands->formActions->action("bbPrint")->trigger();
    // One refusal for each of the four ways in: the Delete key, the cancel item, the repeat item
    // and the print action. Hiding the controls is not enough, because the key and the actions can
    // still be reached, so each way must check the right itself.
    EXPECT_EQ(messages, QStringList(4, Refusal));
    EXPECT_EQ(count("control_commands where command_id=1 and flag='Y'"), 1);
    EXPECT_EQ(count("control_commands where command_id=2 and flag='F'"), 1);
}

// The counterpart of the refused key press above: the same key on the same kind of row, with the
// right in place, deletes it without a message.
TEST_F(CommandJournal, DeleteKeyCancelsWithTheRight)
{
    row(1, 7, 12, "", "Y");
    open();
    standOn(1);
    QApplication::setActiveWindow(fmCommands);
    fmCommands->RzDBGrid1->setFocus();
    QTest::keyClick(fmCommands->RzDBGrid1, Qt::Key_Delete);
    EXPECT_EQ(count("control_commands where command_id=1"), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

TEST_F(CommandJournal, ShownAnswersAndNamesAreWords)
{
    row(1, 7, 22, "05", "X", 1, "host-a", "2026-03-10 12:00:00", 0, "0");
    row(2, 9, 152, "01", "X", 1, "host-b", "2026-03-10 12:00:00", 1, "0");
    open();
    DataGrid* g = fmCommands->RzDBGrid1;
    // Asks the grid's delegate for the text it displays, which is not the stored value. If the
    // grid has another delegate, the fallback text makes the comparison fail instead of using a
    // null pointer.
    const auto shown = [&](int id, const QString& field) {
        const int row = fmCommands->quCom->findRow("command_id", id);
        const int col = g->findField(field);
        auto* d = dynamic_cast<TCommandAnswerDelegate*>(g->itemDelegate());
        return d ? d->displayText(g->model()->index(row, col)) : QString("no delegate");
    };
    EXPECT_EQ(shown(1, "command_name"), "Чтение параметра (антипассбек)");
    EXPECT_EQ(shown(1, "response_data"), "ОК");
    EXPECT_EQ(shown(2, "response_data"), "Не истек таймаут при постановке/снятии с охраны");
}

} // namespace

namespace {

// A command the stand-in fails, repeated from the journal once the fault is
// gone, runs under its new id.
TEST_F(CommandJournal, RepeatedCommandRunsUnderItsNewId)
{
    if (!QFile::exists(DEVPOLL_PROGRAM))
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    // The fixture's rows have no address, mode or port set, and the polling program gets its
    // controllers from this database, so they are filled in here. Controller 7 gets address 7.
    exec({"update controllers set addr=ctrl_id, mode_id=1", "update clients set com_number=1, com_on='Y'",
          "set generator command_id_gen to 100"});
    // The command and the notice share one transaction, committed before the id is returned, so
    // the separate process can read the row by the time a run starts.
    const auto queue = [&] {
        dbkit::TransactionGuard guard(dm->trWrite);
        const int id = AddControlCommand(13, 7, 0, "");
        NotifyCommandServer();
        guard.commit();
        return id;
    };
    const auto flagOf = [&](int id) {
        return value(QString("select flag from control_commands where command_id=%1").arg(id)).toString();
    };
    // Starts a polling process for this call only and stops it before returning, so the journal's
    // actions between two runs meet no process working on the same rows. Returns false when the
    // program does not start or the condition is not met in time. In the second case the process
    // has already been stopped when its error output is read, so the failure shows all of it.
    const auto run = [&](const QStringList& extra, const std::function<bool()>& until) {
        QProcess devpoll;
        devpoll.start(DEVPOLL_PROGRAM, QStringList{"--db", file.path(), "--host", "host-a", "--poll-ms", "200"} + extra);
        if (!devpoll.waitForStarted(StandInWaitMs))
            return false;
        const bool done = waitForStandIn(until);
        StopProcess(devpoll);
        if (!done)
            ADD_FAILURE() << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
        return done;
    };

    const int failed = queue();
    ASSERT_TRUE(run({"--answer", "code=13:05"}, [&] { return flagOf(failed) == "F"; }));
    open();
    standOn(failed);
    fmCommands->miOneMore->trigger();
    const int repeated = value("select max(command_id) from control_commands where command_code=13").toInt();
    EXPECT_GT(repeated, failed);
    EXPECT_EQ(count(QString("control_commands where command_id=%1").arg(failed)), 0);
    ASSERT_TRUE(run({}, [&] { return flagOf(repeated) == "X"; }));
    // Another process changed the row, so the list must be read again before it can show the
    // result.
    fmCommands->bbRefreshClick();
    standOn(repeated);
    // The dataset delivers the flag in words, while the table itself holds X, as the condition
    // above reads it.
    EXPECT_EQ(fmCommands->quCom->field("flag").toString(), "выполнено");
    EXPECT_EQ(CommandAnswerText(13, fmCommands->quCom->field("response_data").toString()), "ОК");
}

} // namespace

namespace {

// A long list is read in blocks as it is scrolled; the printout holds every
// row, not only those read so far.
TEST_F(CommandJournal, ListIsReadInBlocksAndPrintedWhole)
{
    // Row i is timed i seconds after midnight, so row 1200 falls at 00:20:00 and one day's period
    // covers them all, with the highest id being the newest.
    dm->IBDB.executeImmediate("execute block as declare i integer = 1; begin while (i <= 1200) do begin "
         "insert into control_commands (command_id, ctrl_id, command_code, command_data, command_time, flag, "
         "oper_id, client_ip) values (:i, 7, 12, '', dateadd(:i second to timestamp '2026-03-10 00:00:00'), 'X', 1, "
         "'host-a'); i = i + 1; end end");
    open();
    // Without this the list would hold only the newest rows up to the limit, and the dates would
    // be ignored.
    fmCommands->chbLimit->setChecked(false);
    fmCommands->bDate->setDate(QDate(2026, 3, 10));
    fmCommands->eDate->setDate(QDate(2026, 3, 10));
    fmCommands->bbRefreshClick();
    EXPECT_LT(fmCommands->quCom->rowCount(), 1200) << "the first block only";
    EXPECT_EQ(fmCommands->quCom->value(0, "command_id").toInt(), 1200);
    // The label gives the size of the whole result although fewer rows have been read, so it
    // cannot come from rowCount().
    EXPECT_EQ(fmCommands->laCount->text(), "Всего команд: 1200");

    QStringList printed;
    // Queued before printing because the preview is modal: the trigger below does not return until
    // it is closed. The timer fires inside the preview's own event loop, collects the page texts
    // and closes it.
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<TfmPreview*>(QApplication::activeModalWidget());
        ASSERT_TRUE(preview);
        if (const auto report = preview->prepared())
            for (const auto& page : report->pages)
                for (const auto& item : page.items)
                    printed << item.text;
        preview->close();
    });
    fmCommands->formActions->action("bbPrint")->trigger();
    // The total of 1200 shows that the printing read past the first block. If no report was
    // prepared, the list is empty and each of these checks fails.
    for (const char* t : {"Команды", "Контроллер", "Оператор", "Вход 7", "Всего: 1200"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(t))) << t;
}

} // namespace

namespace {

TEST_F(CommandJournal, MainMenuOpensTheJournalAndClosingForgetsIt)
{
    // This fixture does not register the windows in SetUp(), so the test does it before asking for
    // one by name; TearDown() clears the registry again.
    registerMonitoringWindows();
    ASSERT_TRUE(ShowRegisteredWindow(WellKnownForms::Commands));
    ASSERT_TRUE(fmCommands);
    EXPECT_EQ(WindowInstance(WellKnownForms::Commands), fmCommands);
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Просмотр очереди команд'"), 1);
    fmCommands->bbCloseClick();
    QApplication::processEvents();
    // The form is deleted later, not in the close handler. processEvents() does not carry out
    // deferred deletions, so they are sent explicitly; without this the pointer would still be set
    // in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fmCommands, nullptr);
    // The registry must forget the form together with the global pointer, or the next opening
    // would be handed a deleted window.
    EXPECT_EQ(WindowInstance(WellKnownForms::Commands), nullptr);
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Закрытие формы просмотра очереди команд'"), 1);
}

} // namespace
