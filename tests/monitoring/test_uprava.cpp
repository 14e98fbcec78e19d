// The remote-control window: which rows each command puts into the queue for
// each kind of controller, the reader list, the confirmation by the desktop
// reader, rights, and the command grid following the hardware server.

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "EventAlerter.h"
#include "IniFile.h"
#include "ModalRunner.h"
#include "Operator.h"
#include "Peer.h"
#include "SessionFixture.h"
#include "StopProcess.h"
#include "StandIn.h"
#include "Wait.h"
#include "commandqueue.h"
#include "commands.h"
#include "deskreader.h"
#include "alarm.h"
#include "eventdispatch.h"
#include "formactions.h"
#include "monitoring.h"
#include "registry.h"
#include "session.h"
#include "uprava.h"

#include <QApplication>
#include <QFile>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using A = TUpravaAction;

// Said when a button is pressed with no reader selected. The tests compare it word for word.
const QString NoReader = QStringLiteral("Не выбрана ни одна точка доступа. Команда не отправлена.");

// Checks the command table without a window or a database. Each case gives the action, the
// controller kind and the reader's channel, and lists the rows expected in queue order; an empty
// list means that the kind cannot do it.
TEST(UpravaCommands, EachActionQueuesItsCodeAndDataByControllerKind)
{
    // The data of the fire command is taken from the program's own constant, so the cases check
    // which code and channel carry it, not its content.
    const QString fire = cmdFireGuardData;
    const struct {
        A action;
        int kind;
        int rcn;
        // Each row is the command code, the channel it is queued for, and the data. For the second
        // channel 128 is added to the code where the kind has a code per channel: 12 becomes 140,
        // 13 becomes 141, 23 becomes 151 and 24 becomes 152.
        QList<TQueuedCommand> rows;
    } cases[] = {
        // universal controller: the second channel's code is the code + 128
        {A::Open, 0, 0, {{12, 0, ""}}},
        {A::Open, 0, 1, {{140, 1, ""}}},
        {A::Block, 0, 1, {{141, 1, ""}}},
        {A::Free, 0, 0, {{23, 0, "01"}}},
        {A::UnFree, 0, 1, {{151, 1, "00"}}},
        {A::Ohr, 0, 1, {{152, 1, "01"}}},
        {A::UnOhr, 0, 0, {{24, 0, "00"}}},
        {A::Fire, 0, 1, {{52, 1, fire}}},
        {A::UnFire, 0, 1, {{151, 1, "00"}}},
        {A::Tablo, 0, 1, {{35, 1, "06"}}},
        // access controller: the lock is opened by its point's number
        {A::Open, 1, 1, {{12, 1, "01"}}},
        {A::Block, 1, 0, {}},
        // and free passage by it too, on the first code for either point and
        // the same row for on and off
        {A::Free, 1, 0, {{23, 0, "00"}}},
        {A::Free, 1, 1, {{23, 1, "01"}}},
        {A::UnFree, 1, 0, {{23, 0, "00"}}},
        {A::UnFree, 1, 1, {{23, 1, "01"}}},
        {A::Ohr, 1, 0, {}},
        {A::UnOhr, 1, 0, {}},
        {A::Fire, 1, 0, {{52, 0, fire}}},
        {A::UnFire, 1, 0, {{23, 0, "00"}}},
        // security controller: disarming also disarms every loop
        {A::Open, 2, 0, {}},
        {A::Block, 2, 0, {}},
        {A::Free, 2, 0, {}},
        {A::Ohr, 2, 0, {{24, 0, "01"}}},
        {A::UnOhr, 2, 0, {{24, 0, "00"}, {215, 255, "00"}}},
        {A::UnOhr, 2, 1, {{152, 1, "00"}, {215, 255, "00"}}},
        {A::Fire, 2, 0, {}},
        {A::UnFire, 2, 0, {}},
        {A::Tablo, 2, 0, {{35, 0, "06C0"}}},
        // one- and two-door controllers: the lock and the door mode by the
        // access point; free passage is mode 01, back to control 00
        {A::Open, 3, 0, {{196, 0, "01 02"}}},
        {A::Open, 4, 1, {{196, 1, "02 02"}}},
        {A::Free, 3, 0, {{197, 0, "01 01"}}},
        {A::Free, 4, 1, {{197, 1, "02 01"}}},
        {A::UnFree, 4, 0, {{197, 0, "01 00"}}},
        {A::UnFree, 3, 0, {{197, 0, "01 00"}}},
        {A::Block, 3, 0, {{13, 0, ""}}},
        {A::Block, 4, 1, {{141, 1, ""}}},
        {A::Ohr, 3, 0, {{24, 0, "01"}}},
        {A::UnOhr, 4, 1, {{152, 1, "00"}, {215, 255, "00"}}},
        {A::Fire, 4, 1, {{52, 1, fire}}},
        {A::UnFire, 3, 0, {{23, 0, "00"}}},
        // no such kind
        {A::Tablo, 5, 0, {}},
        {A::Open, -1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("action %1 kind %2 channel %3").arg(int(c.action)).arg(c.kind).arg(c.rcn).toStdString());
        // Only the security controller's case passes glyphs, here "C0", which must follow the
        // leading "06" and give "06C0". With no glyphs the universal controller's row is the bare
        // "06".
        const QString glyphs = c.action == A::Tablo && c.kind == 2 ? "C0" : "";
        const QList<TQueuedCommand> rows = UpravaCommands(c.action, c.kind, c.rcn, glyphs);
        EXPECT_EQ(rows, c.rows);
        // A button may be enabled exactly when its action yields at least one row. Tying both
        // functions to the same table keeps the buttons and the queue from drifting apart when a
        // kind is added or changed.
        EXPECT_EQ(UpravaActionEnabled(c.action, c.kind), !c.rows.isEmpty());
    }
}

// The expected glyphs are mostly built by the same function, so they show which texts are
// equivalent. The checks after the loop then pin the form of the result itself.
TEST(UpravaCommands, DisplayTextTakesThreeShowableCapitals)
{
    const struct {
        const char* text;
        QString glyphs;
    } cases[] = {
        {"ab1", TabloGlyphString("АВ")}, // lower case raised, the digit adds nothing
        {"ВОР", TabloGlyphString("BOP")}, // Latin look-alikes show the Cyrillic glyphs
        {"", ""},
        {"123", ""},
        {"ЧЧЧЧ", TabloGlyphString("ЧЧЧ")},
        {"яюэ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TabloGlyphString(QString::fromUtf8(c.text)), c.glyphs) << c.text;
    // Each letter gives four hex digits: two letters make 8 and three make 12, and the digit in
    // "ab1" adds none.
    EXPECT_EQ(TabloGlyphString("ab1").size(), 8);
    EXPECT_EQ(TabloGlyphString("ЧЧЧ").size(), 12);
    EXPECT_NE(TabloGlyphString("А"), TabloGlyphString("Б"));
    const QString all = QString::fromUtf8("АБВГДЕЖЗИКЛМНОПРСТУФХЧ");
    // A set drops duplicates, so if two letters shared a glyph it would end up smaller than the
    // alphabet.
    QSet<QString> codes;
    for (QChar c : all) {
        const QString g = TabloGlyphString(QString(c));
        EXPECT_EQ(g.size(), 4) << QString(c).toStdString();
        // Capital hex digits only, since the string goes into the command data as it stands.
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{4}$").match(g).hasMatch());
        codes << g;
    }
    EXPECT_EQ(codes.size(), all.size()) << "every letter has a glyph of its own";
}

// Building 1 with line 1 (host-a): controllers 7 (kind 0, channels 70 and
// 71), 8 (kind 1, 80), 9 (kind 2, 90), 10 (kind 3, 100), 11 (kind 4, 110
// and 111); building 2 with line 2: controller 12 (kind 0, 120 of firm 2),
// not running; reader 72 of controller 7 hidden.
struct Uprava : SessionFixture {
    // The two switches are globals of the program. Their values are taken when the fixture is
    // constructed, before SetUp changes anything, and TearDown puts them back for the tests that
    // follow.
    bool savedConfirm = ReaderConfirmOn;
    bool savedComOn = ReaderComOn;

    void SetUp() override
    {
        SessionFixture::SetUp();
        // Without this every button press would ask for a card; the tests of the confirmation
        // switch it on themselves.
        ReaderConfirmOn = false;
        // The statements run in the order added, so buildings, firms and lines exist before the
        // controllers and readers that refer to them.
        QStringList s{
            "insert into buildings (build_id, build_name) values (1, 'Корпус А')",
            "insert into buildings (build_id, build_name) values (2, 'Корпус Б')",
            "insert into firms (firm_id, firm_name, build_id) values (2, 'Бета', 2)",
            "insert into clients (client_id, client_name, client_ip, com_number, com_on, build_id) values (1, "
            "'Линия 1', 'host-a', 1, 'Y', 1)",
            "insert into clients (client_id, client_name, client_ip, com_number, com_on, build_id) values (2, "
            "'Линия 2', 'host-b', 2, 'Y', 2)",
        };
        // The kind goes into the column state_id, and the address equals the controller's number.
        // The names begin with successive letters, so sorting by name and sorting by number give
        // the same order.
        const struct {
            int id, client, build, kind;
            const char* name;
        } ctrls[] = {{7, 1, 1, 0, "А Универсальный"}, {8, 1, 1, 1, "Б Доступ"},    {9, 1, 1, 2, "В Охрана"},
                     {10, 1, 1, 3, "Г Одна дверь"},    {11, 1, 1, 4, "Д Две двери"}, {12, 2, 2, 0, "Е Второй корпус"}};
        for (const auto& c : ctrls)
            s << QString("insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id) "
                         "values (%1, %2, %3, %1, '%4', 1, %5)")
                     .arg(c.id)
                     .arg(c.client)
                     .arg(c.build)
                     .arg(c.name)
                     .arg(c.kind);
        // The field rcn is the channel, 0 or 1. Reader 72 shares channel 1 with reader 71 and is
        // hidden, so it would show up at once if the list ignored the invisible flag.
        const struct {
            int id, ctrl, rcn;
            const char* name;
            const char* invisible;
            int firm;
        } readers[] = {{70, 7, 0, "Вход", "N", 0},    {71, 7, 1, "Выход", "N", 0},  {72, 7, 1, "Скрытый", "Y", 0},
                       {80, 8, 0, "Склад", "N", 0},   {90, 9, 0, "Пульт", "N", 0},  {100, 10, 0, "Дверь", "N", 0},
                       {110, 11, 0, "Дверь 1", "N", 0}, {111, 11, 1, "Дверь 2", "N", 0},
                       {120, 12, 0, "Проходная", "N", 2}};
        for (const auto& r : readers)
            s << QString("insert into readers (reader_id, ctrl_id, description, reader_code_number, invisible, "
                         "firm_id, opening_time) values (%1, %2, '%3', %4, '%5', %6, 1)")
                     .arg(r.id)
                     .arg(r.ctrl)
                     .arg(r.name)
                     .arg(r.rcn)
                     .arg(r.invisible)
                     .arg(r.firm);
        // Status 1 lets the readers of controllers 7 to 11 into the list, and status 2 keeps
        // controller 12 out until a test changes it. The rows of state_c are updated, not
        // inserted, so this has to come after the controllers.
        s << "update state_c set status_id=1 where ctrl_id between 7 and 11"
          << "update state_c set status_id=2 where ctrl_id=12";
        exec(s);
    }

    void TearDown() override
    {
        // A runner may hold references to locals of the test that has just ended, so it is removed
        // before anything else can open a dialog.
        SetModalRunner(nullptr);
        // Deleting a null pointer is harmless, so tests that closed the window themselves or never
        // opened one need nothing special.
        delete fmUprava;
        // Takes back what registerMonitoringWindows() entered, so the next test starts with an
        // empty registry.
        ClearRegistry();
        ReaderConfirmOn = savedConfirm;
        ReaderComOn = savedComOn;
        SessionFixture::TearDown();
    }

    // Activation is called directly, so the test does not depend on a window system making the
    // window active. The window is reached through the global fmUprava, which a test may delete
    // and create again with another open().
    TfmUprava& open()
    {
        ShowUpravaForm();
        fmUprava->FormActivate();
        return *fmUprava;
    }

    // The ids in the order of the list; the queue is expected to follow the same order, whatever
    // order the readers were selected in.
    QList<int> listedReaders()
    {
        QList<int> ids;
        for (int r = 0; r < fmUprava->quReaders->rowCount(); ++r)
            ids << fmUprava->quReaders->value(r, "reader_id").toInt();
        return ids;
    }

    // Focuses the first reader and selects all of them.
    void select(const QList<int>& readerIds)
    {
        fmUprava->grReaders->selectionModel()->clearSelection();
        if (readerIds.isEmpty())
            return;
        // Moves the current record, and with it the focus, to the first id. The fire commands act
        // on the focused reader alone, so the order of the argument matters.
        ASSERT_TRUE(fmUprava->quReaders->locate("reader_id", readerIds.first()));
        auto* sel = fmUprava->grReaders->selectionModel();
        // Moving the focus can select a row by itself, so the selection is emptied once more
        // before the wanted rows are added.
        sel->clearSelection();
        for (int id : readerIds) {
            // findRow only looks the row up; using locate here would carry the focus away from the
            // first reader.
            const int row = fmUprava->quReaders->findRow("reader_id", id);
            ASSERT_GE(row, 0) << id;
            sel->select(fmUprava->grReaders->model()->index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // One queued command as the tests compare it: controller, code, channel, data.
    struct Row {
        int ctrl, code, rcn;
        QString data;
        bool operator==(const Row&) const = default;
    };
    // The rows queued after id `after`, in queue order.
    QList<Row> queuedAfter(int after)
    {
        // Only waiting rows of operator 1 in session 77 are read. A command queued without that
        // flag or under another operator or session would be missing here, so each comparison also
        // checks how the row was stamped.
        QList<Row> rows;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql(QString("select ctrl_id, command_code, reader_code_number, command_data from control_commands where "
                         "command_id>%1 and flag='Y' and oper_id=1 and session_id=77 order by command_id")
                     .arg(after));
        for (q.exec(); !q.eof(); q.next())
            rows << Row{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toString()};
        return rows;
    }
    // Gives 0 for an empty queue, so it serves as the starting point for queuedAfter() even before
    // the first command.
    int lastId() { return value("select coalesce(max(command_id), 0) from control_commands").toInt(); }

    // The argument is the SET part of the update, for instance flag_exec='N', applied to the
    // rights of profile 1 on this window. The test that uses it calls it before opening the
    // window.
    void revoke(const QString& flags)
    {
        exec("update oper_func set " + flags +
             " where prof_id=1 and func_id=(select func_id from skud_func where form_name='fmUprava')");
    }

    // Answers the display text's dialog by typing text and pressing "ОК"
    // (or "Отмена"); shown: what the dialog said the board will show.
    void typeText(const QString& text, bool ok = true, QString* shown = nullptr)
    {
        // Only installs the answer; the dialog comes later, when the button is clicked. Text and
        // choice are therefore captured by value, and the string behind shown has to outlive that
        // click.
        SetModalRunner([text, ok, shown](QDialog* d) {
            // Some other dialog in this place fails the test and is rejected, so nothing is sent
            // on its account.
            auto* input = dynamic_cast<TfmTablo*>(d);
            EXPECT_TRUE(input);
            if (!input)
                return int(QDialog::Rejected);
            EXPECT_EQ(input->windowTitle(), "Вывод на табло");
            // The field starts empty each time; a text sent earlier is not offered again.
            EXPECT_TRUE(input->edText->text().isEmpty());
            input->show();
            op::typeInto(input->edText, text);
            // Read before the button is pressed, since the operator has to see this while he can
            // still cancel.
            if (shown)
                *shown = input->laShown->text();
            auto* box = input->findChild<QDialogButtonBox*>();
            QTest::mouseClick(box->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
            // The dialog runs no loop of its own here. The mouse click accepts or rejects it, and
            // the result is handed back as if it had been run modally.
            const int result = input->result();
            input->hide();
            return result;
        });
    }
};

// Lets a failed comparison print the rows in the notation of the test tables instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Uprava::Row& r)
{
    return os << "{" << r.ctrl << ", " << r.code << ", " << r.rcn << ", \"" << r.data.toStdString() << "\"}";
}

TEST_F(Uprava, ReaderListHoldsVisibleReadersOfRunningControllersInScope)
{
    open();
    EXPECT_EQ(listedReaders(), (QList<int>{70, 71, 80, 90, 100, 110, 111}));
    // Once controller 12 runs, its reader 120 must appear at the next refresh in the same window,
    // without opening it again.
    exec("update state_c set status_id=1 where ctrl_id=12");
    fmUprava->bbRefreshClick();
    EXPECT_EQ(listedReaders(), (QList<int>{70, 71, 80, 90, 100, 110, 111, 120}));

    // The filters.
    fmUprava->cbRBuild->selectValue("2");
    // The boxes are set by code, so the list is loaded explicitly afterwards.
    fmUprava->LoadReaders();
    EXPECT_EQ(listedReaders(), (QList<int>{120}));
    // Back to the first entry, which filters nothing, so the firm alone must narrow the list to
    // reader 120.
    fmUprava->cbRBuild->setCurrentIndex(0);
    fmUprava->cbRFirm->selectValue("2");
    fmUprava->LoadReaders();
    EXPECT_EQ(listedReaders(), (QList<int>{120}));
    delete fmUprava;

    // The operator's hardware scope.
    exec(Profile(2, "A", "B", {}, {"2, 0, 0"}));
    exec(Profile(3, "A", "C", {}, {"1, 1, 0"}));
    exec(Profile(4, "A", "R", {}, {"1, 1, 11"}));
    // Controller 12 is still running from the step above, so the building level has reader 120 to
    // show. The level "?" is none the program knows, and it must list nothing rather than
    // everything.
    const struct {
        const char* level;
        int prof;
        QList<int> readers;
    } cases[] = {{"B", 2, {120}}, {"C", 3, {70, 71, 80, 90, 100, 110, 111}}, {"R", 4, {110, 111}}, {"?", 1, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        login(1, c.prof, "A", c.level);
        open();
        EXPECT_EQ(listedReaders(), c.readers);
        // The window is dropped so that the next one opens under the scope of the next login.
        delete fmUprava;
    }
}

// The expected values agree with the empty and filled rows of the command table: the access
// controller can neither block nor arm, and the security controller can only arm and disarm. The
// display button stays enabled for all three.
TEST_F(Uprava, ButtonsFollowTheFocusedReadersKind)
{
    open();
    const struct {
        int reader;
        bool open, block, free, ohr, fire;
    } cases[] = {{70, true, true, true, true, true},
                 {80, true, false, true, false, true},
                 {90, false, false, false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader);
        // Only one reader is selected at a time, so it is both the focus and the whole selection.
        select({c.reader});
        EXPECT_EQ(fmUprava->bbOpen->isEnabled(), c.open);
        EXPECT_EQ(fmUprava->bbBlock->isEnabled(), c.block);
        EXPECT_EQ(fmUprava->bbFree->isEnabled(), c.free);
        EXPECT_EQ(fmUprava->bbUnFree->isEnabled(), c.free);
        EXPECT_EQ(fmUprava->bbOhr->isEnabled(), c.ohr);
        EXPECT_EQ(fmUprava->bbUnOhr->isEnabled(), c.ohr);
        EXPECT_EQ(fmUprava->bbFire->isEnabled(), c.fire);
        EXPECT_EQ(fmUprava->bbUnFire->isEnabled(), c.fire);
        EXPECT_TRUE(fmUprava->BtnFinish->isEnabled());
    }
}

// The window stays open through all the cases, and each one compares only what was queued after
// its own starting id. This leaves a full queue at the end, against which the log and the grid are
// checked.
TEST_F(Uprava, ButtonsQueueForEverySelectedReaderInListOrder)
{
    open();
    const struct {
        const char* name;
        QList<int> readers;
        // A pointer to the member names the button without needing the window when the table is
        // built.
        QPushButton* TfmUprava::*button;
        // The rows follow the list: selecting 80 and then 70 still queues controller 7 before 8.
        // The fire alarm and its reset have two readers selected but yield a row for the focused
        // one only, 71 in the first case and 80 in the second.
        QList<Row> rows;
    } cases[] = {
        {"open on the universal's second channel", {71}, &TfmUprava::bbOpen, {{7, 140, 1, ""}}},
        {"open on two controllers", {80, 70}, &TfmUprava::bbOpen, {{7, 12, 0, ""}, {8, 12, 0, "00"}}},
        {"block", {70, 111}, &TfmUprava::bbBlock, {{7, 13, 0, ""}, {11, 141, 1, ""}}},
        {"free passage", {70, 80}, &TfmUprava::bbFree, {{7, 23, 0, "01"}, {8, 23, 0, "00"}}},
        {"end of free passage", {71}, &TfmUprava::bbUnFree, {{7, 151, 1, "00"}}},
        {"arm", {90, 70}, &TfmUprava::bbOhr, {{7, 24, 0, "01"}, {9, 24, 0, "01"}}},
        {"disarm a security controller", {90}, &TfmUprava::bbUnOhr, {{9, 24, 0, "00"}, {9, 215, 255, "00"}}},
        {"fire alarm: the focused reader only", {71, 70}, &TfmUprava::bbFire, {{7, 52, 1, cmdFireGuardData}}},
        {"fire alarm reset", {80, 70}, &TfmUprava::bbUnFire, {{8, 23, 0, "00"}}},
        {"open the doors of the door controllers", {110, 100, 111}, &TfmUprava::bbOpen,
         {{10, 196, 0, "01 02"}, {11, 196, 0, "01 02"}, {11, 196, 1, "02 02"}}},
        {"free passage through the second door", {111}, &TfmUprava::bbFree, {{11, 197, 1, "02 01"}}},
        {"the first door back under control", {110}, &TfmUprava::bbUnFree, {{11, 197, 0, "01 00"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.readers);
        const int before = lastId();
        (fmUprava->*c.button)->click();
        EXPECT_EQ(queuedAfter(before), c.rows);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    // Reader 80 is opened in just one case, hence exactly one line, which names both the
    // controller and the reader. The fire alarm's line names neither.
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Удаленное открытие двери - Б Доступ - Склад'"), 1);
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Пожарная тревога!'"), 1);
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Удаленное снятие с охраны - В Охрана - Пульт'"), 1);
    // The grid lists them, newest first.
    EXPECT_EQ(fmUprava->quCom->rowCount(), count("control_commands"));
    // Row 0 must be the command with the highest id, the last one queued.
    EXPECT_EQ(fmUprava->quCom->value(0, "command_id").toInt(), lastId());
    // The grid's query replaces the stored flag 'Y' by a word the operator can read.
    EXPECT_EQ(fmUprava->quCom->value(0, "flag").toString(), "ожидание");
    EXPECT_EQ(fmUprava->laCount->text(), "Всего команд: " + QString::number(count("control_commands")));
}

TEST_F(Uprava, AccessControllersFreePassageNamesThePointOnEitherReader)
{
    // The common hardware has one reader on the access controller. A second one on channel 1 is
    // added before the window opens, so that the list already holds it.
    exec("insert into readers (reader_id, ctrl_id, description, reader_code_number, invisible, firm_id, "
         "opening_time) values (81, 8, 'Склад выход', 1, 'N', 0, 1)");
    open();
    // Both buttons must queue the same two rows. The data is the number of the point, "00" or
    // "01", and not an on or off value as with the universal controller.
    for (QPushButton* TfmUprava::*button : {&TfmUprava::bbFree, &TfmUprava::bbUnFree}) {
        select({80, 81});
        const int before = lastId();
        (fmUprava->*button)->click();
        EXPECT_EQ(queuedAfter(before), (QList<Row>{{8, 23, 0, "00"}, {8, 23, 1, "01"}}));
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

TEST_F(Uprava, NothingQueuedIsSaidSo)
{
    open();
    select({});
    fmUprava->grReaders->selectionModel()->clearSelection();
    // The actions are triggered directly, so the check for an empty selection is reached whatever
    // state the buttons are in.
    fmUprava->formActions->action("bbOpen")->trigger();
    fmUprava->formActions->action("bbBlock")->trigger();
    // If the dialog opened anyway, the failure is recorded and 0, a rejection, lets the test run
    // on.
    SetModalRunner([](QDialog*) -> int {
        ADD_FAILURE() << "nothing to show the text on: no text is asked for";
        return 0;
    });
    fmUprava->BtnFinish->click();
    // One message for each of the three attempts, and none of them may reach the queue.
    EXPECT_EQ(messages, QStringList(3, NoReader));
    EXPECT_EQ(count("control_commands"), 0);

    // A reader whose controller cannot do it is left out, and named.
    messages.clear();
    // A mixed selection is sent in part: controller 7 can block, and the access controller cannot.
    // The command for 70 goes out, and the message names the reader left out.
    select({70, 80});
    fmUprava->bbBlock->click();
    EXPECT_EQ(queuedAfter(0), (QList<Row>{{7, 13, 0, ""}}));
    EXPECT_EQ(messages, QStringList{"Контроллер не выполняет эту команду, она не отправлена:\nБ Доступ - Склад"});
}

TEST_F(Uprava, DisplayTextGoesToEverySelectedReaderAtOnce)
{
    open();
    // Two kinds of controller that both take the display text, so one dialog must serve both with
    // the same data.
    select({70, 90});
    typeText("ab1");
    fmUprava->BtnFinish->click();
    const QString data = "06" + TabloGlyphString("АВ");
    EXPECT_EQ(queuedAfter(0), (QList<Row>{{7, 35, 0, data}, {9, 35, 0, data}}));
    // Two digits of the mode byte and four for each of the two letters.
    EXPECT_EQ(data.size(), 10);
    EXPECT_EQ(count("oper_log where n_msg='Вывод матрицы - А Универсальный - Вход'"), 1);

    // The same text cancelled: from this id on nothing may be queued.
    const int before = lastId();
    typeText("ab1", false);
    fmUprava->BtnFinish->click();
    EXPECT_EQ(queuedAfter(before), QList<Row>{});

}

// The dialog says what lights up before it is sent, and a text of which the
// board shows nothing is refused rather than sent as a bare mode byte that
// the list would then report as carried out.
TEST_F(Uprava, DisplayTextSaysWhatTheBoardShowsAndRefusesNothing)
{
    open();
    select({70});
    const QString logged = "oper_log where n_msg='Вывод матрицы - А Универсальный - Вход'";
    // The accepted texts are counted from here, so the check at the end also proves that refused
    // ones leave no line in the operator log.
    const int loggedBefore = count(logged);
    // This dialog is never shown; it is made only to read its hint, which has to give the limit
    // and the letters the board knows.
    TfmTablo probe;
    EXPECT_TRUE(probe.laHint->text().contains("не более 3 знаков")) << probe.laHint->text().toStdString();
    EXPECT_TRUE(probe.laHint->text().contains(TabloLettersText()));

    // The text is cut to three characters first, and only then are those without a glyph dropped.
    // So "a1b" still shows two letters, while in "   Да" the spaces use up all three places and
    // nothing is left.
    const struct {
        const char* typed;
        const char* shown;
        const char* data; // nullptr: refused
    } cases[] = {
        {"Добро пожаловать", "На табло: ДОБ", "ДОБ"},
        {"ok!", "На табло: ОК", "ОК"},
        {"a1b", "На табло: АВ", "АВ"},
        {"123", "На табло: ничего", nullptr},
        {"   Да", "На табло: ничего", nullptr},
        {"ЁЩЬ", "На табло: ничего", nullptr},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        messages.clear();
        const int before = lastId();
        QString shown;
        typeText(typed, true, &shown);
        fmUprava->BtnFinish->click();
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.typed;
        // An accepted text is queued with exactly the letters the dialog announced, and without
        // any message; a refused one is the reverse.
        if (c.data) {
            EXPECT_EQ(queuedAfter(before), (QList<Row>{{7, 35, 0, "06" + TabloGlyphString(QString::fromUtf8(c.data))}}))
                << c.typed;
            EXPECT_TRUE(messages.isEmpty()) << c.typed;
        } else {
            EXPECT_EQ(queuedAfter(before), QList<Row>{}) << c.typed;
            EXPECT_EQ(messages, QStringList{"В первых 3 знаках строки нет ни одной буквы, которую показывает табло. "
                                            "Команда не отправлена."})
                << c.typed;
        }
    }
    // Three of the six texts were accepted.
    EXPECT_EQ(count(logged), loggedBefore + 3);
}

TEST_F(Uprava, GridShowsOnlyThisOperatorsCommandsSinceOpening)
{
    // A command of the same operator, but from before the window opened. Its id becomes the
    // starting point, and the grid lists only what comes after it.
    exec("insert into control_commands (command_id, ctrl_id, command_code, oper_id) values (5, 7, 12, 1)");
    open();
    EXPECT_EQ(fmUprava->StartCommandId, 5);
    EXPECT_EQ(fmUprava->quCom->rowCount(), 0);
    // Row 6 belongs to operator 2 and must stay out of the grid. The generator is moved past the
    // ids written by hand, or the command queued by the button would collide with them.
    exec({"set generator command_id_gen to 6",
          "insert into control_commands (command_id, ctrl_id, command_code, oper_id) values (6, 7, 12, 2)"});
    select({70});
    fmUprava->bbOpen->click();
    EXPECT_EQ(fmUprava->quCom->rowCount(), 1);
    EXPECT_EQ(fmUprava->quCom->value(0, "ctrl_name").toString(), "А Универсальный");
    EXPECT_EQ(fmUprava->quCom->value(0, "command_name").toString(), "Открыть замок");
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();

    // At most the newest hundred.
    QStringList many{"set generator command_id_gen to 200"};
    // These 120 rows have the ids 100 to 219. Together with the command queued above 121 qualify,
    // so the grid must stop at a hundred and start from 219.
    for (int i = 0; i < 120; ++i)
        many << QString("insert into control_commands (command_id, ctrl_id, command_code, oper_id) values (%1, 7, "
                        "13, 1)")
                    .arg(100 + i);
    exec(many);
    fmUprava->bbRefreshClick();
    EXPECT_EQ(fmUprava->quCom->rowCount(), 100);
    EXPECT_EQ(fmUprava->quCom->value(0, "command_id").toInt(), 219);
}

// The hooks as the monitoring subsystem registers them: a refused pass is a
// reason to read the grid again as much as an answered command or a pass.
TEST_F(Uprava, EveryEventOfTheRefreshPassReadsTheCommandsAgain)
{
    // This also registers the hooks that tie database events to the window; without them the
    // dispatcher would have nothing to call.
    registerMonitoringWindows();
    TEventDispatch dispatch([] {}, AlarmPopups());
    open();
    int id = 10;
    for (const char* event : {"command_executed", "event_pass", "event_alarm", "event_no_pass"}) {
        SCOPED_TRACE(event);
        const int before = fmUprava->quCom->rowCount();
        // The row is written past the window, which cannot know of it. Only a new reading caused
        // by the event can make the grid one row longer.
        exec(QString("insert into control_commands (command_id, ctrl_id, command_code, oper_id) values (%1, 7, 12, 1)")
                 .arg(++id));
        // The event is handled within this call, so the grid can be checked straight away.
        dispatch.Dispatch(event);
        EXPECT_EQ(fmUprava->quCom->rowCount(), before + 1);
        EXPECT_EQ(fmUprava->laCount->text(), "Всего команд: " + QString::number(before + 1));
    }
}

TEST_F(Uprava, RightsAreCheckedWhenAButtonIsPressed)
{
    // The right to execute is withdrawn before the window opens, so the window starts with its
    // buttons hidden.
    revoke("flag_exec='N'");
    open();
    // Pending events are handled first, so that the visibility of the actions is up to date.
    QApplication::processEvents();
    EXPECT_FALSE(fmUprava->formActions->action("bbOpen")->isVisible());
    select({70});
    SetModalRunner([](QDialog*) -> int {
        ADD_FAILURE() << "no text may be asked for";
        return 0;
    });
    // Hiding the buttons is not enough: an action triggered some other way must run into the check
    // of rights too. For the display text the check has to come before the dialog.
    for (const char* name : {"bbOpen", "bbFree", "bbOhr", "bbFire", "BtnFinish"})
        fmUprava->formActions->action(name)->trigger();
    // The sixth attempt goes past the action and calls the handler itself, which must refuse in
    // the same way.
    fmUprava->bbBlockClick();
    EXPECT_EQ(messages, QStringList(6, Refusal));
    EXPECT_EQ(count("control_commands"), 0);
}

TEST_F(Uprava, ConfirmationThatCannotBeGivenRefuses)
{
    ReaderConfirmOn = true;
    open();
    select({70});
    // Both obstacles are known before a card is asked for, so the confirmation dialog must not
    // open at all.
    SetModalRunner([](QDialog*) -> int {
        ADD_FAILURE() << "no token can be presented";
        return 0;
    });
    // No desktop reader on this workstation.
    ReaderComOn = false;
    fmUprava->bbOpen->click();
    // A reader, but the administrator is nobody's account: he has no token.
    ReaderComOn = true;
    fmUprava->bbOpen->click();
    EXPECT_EQ(count("control_commands"), 0);
    // Stops here if a message is missing, since at(1) would otherwise reach past the end of the
    // list.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages.at(0).startsWith("Удаленное управление подтверждается настольным считывателем"));
    EXPECT_EQ(messages.at(1), "Оператору не назначен сотрудник с жетоном: подтвердить полномочия нельзя. Команда не "
                              "отправлена.");
}

// What settings.ini says about the reader decides whether a door command
// waits for a card: a settings file without a word on it means a reader
// that confirms; one that says "no reader", as the demo's does, sends at once.
TEST_F(Uprava, AWorkstationWithoutAReaderSendsWithoutConfirmationOthersAskForIt)
{
    QTemporaryDir dir;
    IniFile fresh(dir.filePath("fresh.ini"));
    // Both start as false, so the true values below can only come from reading the file.
    ReaderComOn = ReaderConfirmOn = false;
    ReadWorkstationSwitches(fresh);
    EXPECT_TRUE(ReaderComOn) << "missing keys mean a reader";
    EXPECT_TRUE(ReaderConfirmOn);
    IniFile none(dir.filePath("settings.ini"));
    // The keys are written with an explicit false, which has to be told apart from keys that are
    // missing.
    none.writeBool("comnumberon", "comnumberon", false);
    none.writeBool("flyupravaon", "flyupravaon", false);
    ReadWorkstationSwitches(none);
    EXPECT_FALSE(ReaderComOn);
    EXPECT_FALSE(ReaderConfirmOn);
    open();
    select({70});
    SetModalRunner([](QDialog*) -> int {
        ADD_FAILURE() << "nothing to confirm without a reader";
        return 0;
    });
    fmUprava->bbOpen->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_EQ(count("control_commands"), 1);

    // The setup's reader page wrote the reader and the confirmation.
    IniFile chosen(dir.filePath("chosen.ini"));
    chosen.writeBool("comnumberon", "comnumberon", true);
    chosen.writeBool("flyupravaon", "flyupravaon", true);
    // The window is already open when the switches change, and the next press must follow the new
    // values.
    ReadWorkstationSwitches(chosen);
    EXPECT_TRUE(ReaderComOn);
    EXPECT_TRUE(ReaderConfirmOn);
    // The count stays at the one command sent before. The single message is the refusal for lack
    // of a token, which shows that confirmation was demanded this time.
    fmUprava->bbOpen->click();
    EXPECT_EQ(count("control_commands"), 1) << "the administrator has no token to confirm with";
    EXPECT_EQ(messages.size(), 1);
}

// The desktop reader on a pseudo-terminal pair made by socat.
TEST_F(Uprava, ConfirmationTakesOnlyTheOperatorsOwnToken)
{
    // Without socat there is no way to stand in for the serial line, so the test is skipped, not
    // failed.
    const QString socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty())
        SKIP_WITHOUT_PEER("socat is not installed");
    QTemporaryDir dir;
    const QString readerEnd = dir.filePath("reader"), hostEnd = dir.filePath("host");
    QProcess pair;
    // Two linked terminals: what the test writes into one end the program reads at the other. Raw
    // mode without echo keeps the frames unchanged and stops them from coming back to the sender.
    pair.start(socat, {"pty,raw,echo=0,link=" + readerEnd, "pty,raw,echo=0,link=" + hostEnd});
    ASSERT_TRUE(pair.waitForStarted(5000));
    // The process counts as started before it has made its links, so their appearance is awaited
    // separately.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(readerEnd) && QFile::exists(hostEnd); }));
    // TearDown restores only the two switches; the device and the type of reader are saved here
    // and put back at the end of the test.
    const QString savedDevice = ReaderComDevice;
    const int savedType = ReaderType;
    ReaderComDevice = readerEnd;
    ReaderType = drOwn;
    ReaderConfirmOn = true;
    ReaderComOn = true;

    // The administrator is employee 101 with the token of frame 1; frame 2
    // is somebody else's.
    const QByteArray own = "0000000A01", foreign = "0000000B02";
    // The stored token codes are decoded from the very frames sent later, so the test does not
    // depend on how a frame is laid out. Operator 1 is tied to employee 101, without which he
    // would be refused before any card is read.
    exec({"insert into users (user_id, user_fam, user_name, user_sname) values (101, 'Иванов', 'Иван', 'Иванович')",
          "insert into users (user_id, user_fam, user_name, user_sname) values (102, 'Петров', 'Пётр', 'Петрович')",
          "update opers set user_id=101 where oper_id=1",
          QString("insert into tokens (token_id, token_code_number, user_id) values (21, '%1', 101)")
              .arg(DecodeReaderFrame(drOwn, own)),
          QString("insert into tokens (token_id, token_code_number, user_id) values (22, '%1', 102)")
              .arg(DecodeReaderFrame(drOwn, foreign))});
    open();
    select({70});
    QFile host(hostEnd);
    ASSERT_TRUE(host.open(QIODevice::ReadWrite));
    // Plays the operator holding a card to the reader: the dialog is shown, the frame is sent down
    // the line, and the dialog is expected to close by itself. The frame is captured by value,
    // because the runner is used only after this function has returned.
    const auto present = [&](const QByteArray& frame) {
        SetModalRunner([&host, frame](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), "Подтверждение полномочий");
            d->show();
            host.write(frame);
            host.flush();
            // Events keep running while this waits, so the reader's data can arrive. If the dialog
            // never finishes, its result is still 0, a rejection.
            waitFor([d] { return d->result() != 0 || !d->isVisible(); });
            return d->result();
        });
    };
    // The other person's token is known to the database, so it is refused for its owner and not as
    // an unknown one.
    present(foreign);
    fmUprava->bbOpen->click();
    EXPECT_EQ(count("control_commands"), 0);
    EXPECT_EQ(messages, QStringList{"Жетон не принадлежит оператору! Команда не отправлена."});

    present(own);
    fmUprava->bbOpen->click();
    EXPECT_EQ(queuedAfter(0), (QList<Row>{{7, 12, 0, ""}}));

    // Cancelled: nothing.
    SetModalRunner([](QDialog*) { return int(QDialog::Rejected); });
    fmUprava->bbOpen->click();
    EXPECT_EQ(count("control_commands"), 1);

    // The device name points into the temporary directory, which disappears with this test.
    ReaderComDevice = savedDevice;
    ReaderType = savedType;
    pair.terminate();
    pair.waitForFinished(3000);
}

TEST_F(Uprava, GridShowsTheHardwareServersAnswerAfterTheEvent)
{
    // The hardware server is a separate program that may not have been built; the test is then
    // skipped.
    if (!QFile::exists(DEVPOLL_PROGRAM))
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    registerMonitoringWindows();
    TEventDispatch dispatch([] {}, AlarmPopups());
    dbkit::EventAlerter alerter(dm->IBDB);
    RegisterDatabaseEvents(alerter);
    // The same path as in the running program: the server records its answer, the database raises
    // an event, the alerter receives it, and the dispatcher has the window read its commands
    // again. The test never refreshes the grid itself.
    QObject::connect(&alerter, &dbkit::EventAlerter::eventAlert,
                     [&](const QString& name, int) { dispatch.Dispatch(name); });

    QProcess devpoll;
    // The server works on the test's own database and serves the line of host-a, to which
    // controllers 7 and 11 belong. The short polling interval keeps the wait short.
    devpoll.start(DEVPOLL_PROGRAM, {"--db", file.path(), "--host", "host-a", "--poll-ms", "200"});
    ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
    open();
    // Free passage on the universal controller's channel and on the second
    // door of a two-door controller.
    select({70});
    fmUprava->bbFree->click();
    select({111});
    fmUprava->bbFree->click();
    // Both rows have to be answered. The row count comes first, so values are read only from rows
    // that exist.
    const auto answered = [&] {
        return fmUprava->quCom->rowCount() == 2 && fmUprava->quCom->value(0, "flag").toString() == "выполнено" &&
               fmUprava->quCom->value(1, "flag").toString() == "выполнено";
    };
    // The outcome is kept and the server stopped before the assertion, which leaves the test on
    // failure. The process is then never left running, and its error output can go into the
    // message.
    const bool shown = waitForStandIn(answered);
    StopProcess(devpoll);
    ASSERT_TRUE(shown) << "the grid was not re-read after the answers\n"
                       << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
    DataGrid* g = fmUprava->RzDBGrid1;
    // The raw answer is stored in response_data and turned into words only by the grid's delegate,
    // so its text is asked for instead of the stored value.
    auto* d = dynamic_cast<TCommandAnswerDelegate*>(g->itemDelegate());
    ASSERT_TRUE(d);
    for (int row : {0, 1})
        EXPECT_EQ(d->displayText(g->model()->index(row, g->findField("response_data"))), "ОК");
    // Newest first: the door's command was queued second and stands in row 0.
    EXPECT_EQ(fmUprava->quCom->value(0, "command_code").toInt(), 197);
    EXPECT_EQ(fmUprava->quCom->value(1, "command_code").toInt(), 23);
    // The stand-in's live state: both doors open for free passage (2), not
    // blocked (1).
    EXPECT_EQ(value("select state_id from state_r where reader_id=111").toInt(), 2);
    EXPECT_EQ(value("select state_id from state_r where reader_id=70").toInt(), 2) << "free passage";
}

} // namespace

namespace {

// Follows the window's life through the registry: it is opened by its registered name, found there
// as the same object, and gone from both the registry and the global pointer once closed.
TEST_F(Uprava, MainMenuOpensTheWindowAndClosingForgetsIt)
{
    registerMonitoringWindows();
    ASSERT_TRUE(ShowRegisteredWindow(WellKnownForms::Uprava));
    ASSERT_TRUE(fmUprava);
    EXPECT_EQ(WindowInstance(WellKnownForms::Uprava), fmUprava);
    EXPECT_EQ(fmUprava->windowTitle(), "Управление");
    EXPECT_EQ(fmUprava->laCount->text(), "Всего команд: 0");
    fmUprava->bbClose->click();
    QApplication::processEvents();
    // Closing only schedules the deletion, and processEvents() does not carry out deferred deletes
    // here, outside a running event loop. They are delivered by hand; without this the pointer
    // would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fmUprava, nullptr);
    EXPECT_EQ(WindowInstance(WellKnownForms::Uprava), nullptr);
}

} // namespace
