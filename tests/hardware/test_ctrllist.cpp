// The controller list: its filters and scopes, its live state, and the
// operations it sends to the controllers, driven as an operator drives them
// against a real database and, end to end, the hardware-server stand-in.
#include "ModalRunner.h"
#include "SecondWorkstation.h"
#include "SessionFixture.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "EventAlerter.h"
#include "PdfText.h"
#include "Peer.h"
#include "Sql.h"
#include "StopProcess.h"
#include "StandIn.h"
#include "Wait.h"
#include "commandqueue.h"
#include "controllerguards.h"
#include "ctrl.h"
#include "ctrlconfig.h"
#include "ctrlkind.h"
#include "ctrlops.h"
#include "ed_ctrl.h"
#include "doormodes.h"
#include "formhelpers.h"
#include "fr_preview.h"
#include "MyDBImage.h"
#include "alarm.h"
#include "eventdispatch.h"
#include "formactions.h"
#include "hardware.h"
#include "registry.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QClipboard>
#include <QGuiApplication>
#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <ostream>

// Readable failures of queued commands. Outside the unnamed namespace,
// beside the command's own type, so that the assertions' printer finds it.
static std::ostream& operator<<(std::ostream& os, const TCtrlCommand& c)
{
    // toStdString turns the QString into UTF-8, which a standard stream can take. The quotes keep
    // an empty data string visible, so a failure tells {17, 0, ""} from a command whose data is
    // missing a byte.
    return os << "{" << c.code << ", " << c.reader << ", \"" << c.data.toStdString() << "\"}";
}

namespace {

// Compared as a whole message list, so the text has to match to the letter. Both the parameter
// request and the removal of tokens without rights must give it for controller 16.
const QString NotInUse = QStringLiteral("Контроллер не используется! Команда не может быть выполнена.");
// Taken from the constant in controllerguards.h, so the queue tests prove only that codes 8 and 54
// carry it. Whether the hardware server accepts it is proved by the last test, which runs the
// server process.
const QString Guard = QString::fromLatin1(kClearMemoryGuard);

// Line 1 on host-a (building 1, polled) holds one controller of every kind:
// 10 universal, 11 access, 12 security, 13 one-door, 14 two-door, and 16
// access not in use; line 2 on host-b (building 2, polling off) holds 15.
// Channels are ctrl * 10 + channel; controller 11's channel 1 sorts first by
// name. Kinds 2-4 have their eight loops (ctrl * 100 + loop).
struct CtrlList : SessionFixture {
    // Parents are inserted before children: buildings, lines, controllers, then channels and
    // loops. Later tests update rows of state_c, state_r and state_d for these controllers
    // although nothing here inserts them, so the tests rely on the schema creating those rows
    // along with their parents.
    void SetUp() override
    {
        // The base comes first because it prepares the database and the session that the
        // statements below run in. TearDown goes the other way and calls the base last.
        SessionFixture::SetUp();
        QStringList s{
            "insert into buildings (build_id, build_name) values (1, 'Корпус А')",
            "insert into buildings (build_id, build_name) values (2, 'Корпус Б')",
            "insert into clients (client_id, client_name, client_ip, com_number, com_on, build_id) values (1, "
            "'Линия 1', 'host-a', 3, 'Y', 1)",
            "insert into clients (client_id, client_name, client_ip, com_number, com_on, build_id) values (2, "
            "'Линия 2', 'host-b', 4, 'N', 2)",
            "insert into state_cl (client_id, status) values (1, 0)",
            "insert into state_cl (client_id, status) values (2, 0)",
        };
        // The kind is stored in state_id. Only controller 16 has invisible 'T', which keeps it out
        // of the default list, so a test that needs it must clear the chbInvis box before standing
        // on it.
        const struct {
            int id, line, kind;
            const char* name;
            const char* invisible;
        } ctrls[] = {{10, 1, 0, "Универсал", "N"}, {11, 1, 1, "Доступ", "N"},  {12, 1, 2, "Охрана", "N"},
                     {13, 1, 3, "Дверь", "N"},     {14, 1, 4, "Двери", "N"},   {15, 2, 1, "Склад", "N"},
                     {16, 1, 1, "Ремонт", "T"}};
        for (const auto& c : ctrls) {
            s << QString("insert into controllers (ctrl_id, client_id, build_id, addr, raddr, ctrl_name, mode_id, "
                         "rmode_id, state_id, invisible) values (%1, %2, %2, %1, %1, '%3', 1, 1, %4, '%5')")
                     .arg(c.id)
                     .arg(c.line)
                     .arg(QString::fromUtf8(c.name))
                     .arg(c.kind)
                     .arg(c.invisible);
            // Kinds 2 and 3 have one channel, the others two: controller 12 gets reader 120 only,
            // controller 14 gets 140 and 141. The channel number stored in reader_code_number
            // counts from 0.
            const int channels = c.kind == 2 || c.kind == 3 ? 1 : 2;
            for (int ch = 0; ch < channels; ++ch)
                s << QString("insert into readers (reader_id, ctrl_id, description, reader_code_number) values "
                             "(%1, %2, '%3', %4)")
                         .arg(c.id * 10 + ch)
                         .arg(c.id)
                         .arg(c.id == 11 ? (ch == 0 ? "Б-вход" : "А-выход") : (ch == 0 ? "Вход" : "Выход"))
                         .arg(ch);
            // Loop numbers count from 1, unlike channel numbers, so loop 3 of controller 14 is
            // device 1403. The loops start unused (shl_type 0) and with 'old' as packed settings,
            // which lets the factory reset test see that both were rewritten.
            if (c.kind >= 2)
                for (int n = 1; n <= 8; ++n)
                    s << QString("insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, shl_type, "
                                 "dev_str) values (%1, %2, '%3й шлейф', %3, 0, 'old')")
                             .arg(c.id * 100 + n)
                             .arg(c.id)
                             .arg(n);
        }
        exec(s);
    }

    // "Новая дверь" added through the kind dialog and the editor, on the
    // current controller's line.
    void addDoor()
    {
        // One runner serves both dialogs in turn, the kind dialog first and the editor after it,
        // and tells them apart by type. It stays installed afterwards, so a test that opens the
        // editor again must set its own runner, or the new dialog would be filled in as "Новая
        // дверь" once more.
        SetModalRunner([](QDialog* d) {
            if (auto* kind = qobject_cast<TfrmCtrlKind*>(d)) {
                kind->rbGr40_1->setChecked(true);
                kind->RzBitBtn1Click();
            } else if (auto* ed = qobject_cast<TfmEditCtrl*>(d)) {
                ed->edCtrl->setText("Новая дверь");
                ed->edCtrlCodeNum->setText("7A");
                // The last entry is picked by position, so the test does not depend on which
                // values the list holds.
                ed->cbLeds->setCurrentIndex(ed->cbLeds->count() - 1);
                ed->bbOKClick();
                EXPECT_TRUE(ed->Saved);
            }
            return 0;
        });
        // Triggering the action runs the whole chain of dialogs before it returns, so callers can
        // look at the database and the list straight away.
        fmCtrl->formActions->action("bbAdd")->trigger();
    }

    void TearDown() override
    {
        // The runner goes first because some tests install one that refers to their local
        // variables, which no longer exist here. The window goes before the registry and the
        // session, since its data sets work on the session's database. Deleting a null pointer
        // does nothing, which covers tests that opened no window.
        SetModalRunner(nullptr);
        delete fmCtrl;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    TfmCtrl& open()
    {
        // Activation is called directly instead of being left to the window system. It is also the
        // step that shows or hides the actions by the operator's rights, so a test that changes
        // rights calls it again to see the effect.
        ShowCtrlForm();
        fmCtrl->FormActivate();
        return *fmCtrl;
    }

    // A failed ASSERT leaves only this helper, not the test that called it, so the test runs on
    // from the old row. A controller that the current filter leaves out cannot be found, for
    // instance 16 while only serviced ones are listed.
    void standOn(int ctrlId) { ASSERT_TRUE(fmCtrl->quCtrl->locate("ctrl_id", ctrlId)) << ctrlId; }
    void standOnChannel(int readerCodeNumber)
    {
        // The tab must be switched before the search: the channels' data set is open only while
        // its tab is the current one, and a closed set has no row to find. The argument is the
        // channel number from 0, not the reader's id.
        fmCtrl->RzPageControl1->setCurrentWidget(fmCtrl->tshReaders);
        ASSERT_TRUE(fmCtrl->quRead->locate("reader_code_number", readerCodeNumber));
    }

    // Reads the current row only, so standOn has to come first. Tests that look at another
    // controller's row use findRow and value, which leave the current row alone.
    QString shown(const QString& field) { return fmCtrl->quCtrl->field(field).toString(); }

    QList<int> ids(dbkit::DataSet* ds)
    {
        // Rows are read by index, so the current row does not move. The order is kept, and as the
        // callers compare whole lists, they check the sorting by name together with the filter.
        QList<int> out;
        for (int r = 0; r < ds->rowCount(); ++r)
            out << ds->value(r, "ctrl_id").toInt();
        return out;
    }

    // The commands queued for a controller, in queue order.
    TCtrlCommands queued(int ctrlId)
    {
        // A transaction of its own with read committed sees what the window has already committed,
        // and nothing it still holds open. Only commands with flag 'Y', those still waiting, are
        // returned; one the hardware server has dealt with carries another flag and drops out.
        TCtrlCommands out;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::DataSet ds(dm->IBDB, tr);
        ds.setSelectSql("select command_code, reader_code_number, command_data from control_commands where "
                        "ctrl_id=:id and flag='Y' order by command_id");
        ds.setParam("id", ctrlId);
        ds.open();
        for (int r = 0; r < ds.rowCount(); ++r)
            out.append({ds.value(r, "command_code").toInt(), ds.value(r, "reader_code_number").toInt(),
                        ds.value(r, "command_data").toString()});
        return out;
    }

    void revoke(const QString& flags)
    {
        // The rights changed are those of operator 1's current profile, for this form alone. Only
        // the database changes: an open window goes on showing its buttons until it is activated
        // again. The flags are pasted in as SQL, for example "flag_insert='N'".
        exec("update oper_func set " + flags +
             " where prof_id=(select prof_id from opers where oper_id=1) and "
             "func_id=(select func_id from skud_func where form_name='fmCtrl')");
    }

    // Token 501 with rights on controller 11's channels and on 14's first.
    void grantRights()
    {
        // The flags are set to 'N' last, after all inserts, so any 'Y' found later was put there
        // by the operation under test. A rewrite of controller 11 must turn readers 110 and 111 to
        // 'Y' and leave 140 as it is.
        exec({"insert into tokens (token_id, token_code_number, token_code_card) values (501, "
              "'0100000000000001', '000.00001')",
              "insert into access_rights (reader_id, token_id, access_flag, flag) values (110, 501, 1, 'N')",
              "insert into access_rights (reader_id, token_id, access_flag, flag) values (111, 501, 1, 'N')",
              "insert into access_rights (reader_id, token_id, access_flag, flag) values (140, 501, 1, 'N')",
              // As the controllers have them: written.
              "update access_rights set flag='N'", "update tokens set flag='N' where token_id=501"});
    }
};

// The reader field carries the loop number here, and the data repeats it as two digits: loop 3
// gives {211, 3, "03"}. The leading zero is fixed text, which suits numbers up to 9 only. With the
// read-all command in front, the list has nine entries.
TCtrlCommands loops(bool withReadAll)
{
    TCtrlCommands out;
    if (withReadAll)
        out.append({17, 0, ""});
    for (int n = 1; n <= 8; ++n)
        out.append({211, n, QString("0%1").arg(n)});
    return out;
}

// The first byte selects the channel, counted from 1, and the second is the mode: 00 control, 01
// free passage, 02 blocking. On a two-door controller channel 1 gives "02 02" for blocking. A
// one-door controller keeps selector 01 even when channel 1 is passed in.
TEST(DoorModes, TheBytesAndTheChannelSelectorOfCommand197)
{
    const struct {
        int kind, channel;
        TDoorMode mode;
        const char* data;
    } cases[] = {{3, 0, TDoorMode::Control, "01 00"},     {3, 1, TDoorMode::FreePassage, "01 01"},
                 {4, 0, TDoorMode::Blocking, "01 02"},    {4, 1, TDoorMode::Control, "02 00"},
                 {4, 1, TDoorMode::FreePassage, "02 01"}, {4, 1, TDoorMode::Blocking, "02 02"}};
    for (const auto& c : cases)
        EXPECT_EQ(DoorModeData(c.kind, c.channel, c.mode), c.data) << c.kind << " " << c.channel;
    // Each mode must survive the way to its byte and back, as the channel list reads back the
    // modes that the commands send.
    for (TDoorMode m : {TDoorMode::Control, TDoorMode::FreePassage, TDoorMode::Blocking})
        EXPECT_EQ(DoorModeFromByte(DoorModeByte(m)), m);
    // 3 is the first byte past the known modes. It has to give no value rather than the nearest
    // mode.
    EXPECT_FALSE(DoorModeFromByte(3).has_value());
}

// All cases run against one window and one database, one after another. Each starts with an empty
// queue and an empty message list, so the comparison can be exact in content, order and number.
TEST_F(CtrlList, EachOperationQueuesExactlyItsCodeReaderAndData)
{
    // The messages of a case include the confirmation question as well as the outcome, because the
    // session records both in one list. That is why the confirmed operations expect two texts and
    // the refusals one.
    struct Case {
        const char* what;
        int ctrl;
        std::function<void()> act;
        TCtrlCommands expected;
        QStringList messages;
    };
    // The lambda reads the global fmCtrl when it runs, not when it is made, so the table can be
    // built before the window is opened.
    const auto request = [] { fmCtrl->bbRequestClick(); };
    // The inner lambda copies the channel number and the operation, because the outer one's
    // parameters are gone by the time the case runs.
    const auto channelOp = [this](int rcn, TChannelOp op) {
        return [this, rcn, op] {
            standOnChannel(rcn);
            fmCtrl->ChannelCommandClick(op);
        };
    };
    // The controller's own parameters 03, 05 and 07 go to reader 1, the channel the case stands
    // on, and not to reader 0. Standing on the other channel would change these three entries.
    TCtrlCommands access{{17, 0, ""}, {22, 1, "03"}, {22, 1, "05"}, {22, 1, "07"}};
    // Channel 1 comes before 0 because "А-выход" sorts before "Б-вход". Each channel has five
    // parameters with its number as the second byte, from "01 01" to "13 01" and then "01 00" to
    // "13 00", so with the four commands above there are 14.
    for (int ch : {1, 0})
        for (const char* p : {"01", "10", "11", "12", "13"})
            access.append({22, ch, QString("%1 0%2").arg(p).arg(ch)});
    // The universal controller is asked in two ways: code 22 for reader 0 and code 150 for reader
    // 1, in turn for each parameter, with 03 asked once only. The access controller uses code 22
    // for both channels. Kinds 2 to 4 read their loops with code 211 instead.
    const std::vector<Case> cases = {
        {"request, universal", 10, request,
         {{17, 0, ""},
          {22, 0, "01"},
          {150, 1, "01"},
          {22, 0, "03"},
          {22, 0, "10"},
          {150, 1, "10"},
          {22, 0, "11"},
          {150, 1, "11"},
          {22, 0, "12"},
          {150, 1, "12"},
          {22, 0, "13"},
          {150, 1, "13"}},
         {}},
        // Standing on the channel that sorts first (number 1): the
        // controller's own parameters go to it, then every channel in the
        // list's order.
        {"request, access", 11,
         [&] {
             // The channel is chosen inside the action, after the loop has stood on the
             // controller. Moving to another controller reads the channels anew, so a choice made
             // earlier would be lost.
             standOnChannel(1);
             fmCtrl->bbRequestClick();
         },
         access,
         {}},
        {"request, security: no 17", 12, request, loops(false), {}},
        {"request, one-door", 13, request, loops(true), {}},
        {"request, two-door", 14, request, loops(true), {}},
        {"request, not in use", 16, request, {}, {NotInUse}},
        {"loop 3", 12,
         [this] {
             // The loops are read only while their tab is current, so the tab comes before the
             // search. The request for a single loop sends empty data, unlike the requests for all
             // eight, which repeat the number in it.
             fmCtrl->RzPageControl1->setCurrentWidget(fmCtrl->tshShl1);
             ASSERT_TRUE(fmCtrl->quShl->locate("dev_code_number", 3));
             fmCtrl->miShlParamsClick();
         },
         {{211, 3, ""}},
         {}},
        {"control, one-door", 13, channelOp(0, TChannelOp::ModeControl), {{197, 0, "01 00"}}, {}},
        {"blocking, one-door", 13, channelOp(0, TChannelOp::ModeBlocking), {{197, 0, "01 02"}}, {}},
        {"free passage, one-door", 13, channelOp(0, TChannelOp::ModeFreePassage), {{197, 0, "01 01"}}, {}},
        {"arm, one-door", 13, channelOp(0, TChannelOp::Arm), {{201, 0, "01 02"}}, {}},
        {"disarm, one-door", 13, channelOp(0, TChannelOp::Disarm), {{202, 0, "01 02"}}, {}},
        {"open, one-door", 13, channelOp(0, TChannelOp::OpenLock), {{196, 0, "01 02"}}, {}},
        {"free passage, two-door channel 2", 14, channelOp(1, TChannelOp::ModeFreePassage), {{197, 1, "02 01"}}, {}},
        {"blocking, two-door channel 2", 14, channelOp(1, TChannelOp::ModeBlocking), {{197, 1, "02 02"}}, {}},
        {"open, two-door channel 2", 14, channelOp(1, TChannelOp::OpenLock), {{196, 1, "02 02"}}, {}},
        {"arm, two-door channel 1", 14, channelOp(0, TChannelOp::Arm), {{201, 0, "01 02"}}, {}},
        {"open, access", 11, channelOp(0, TChannelOp::OpenLock), {},
         {"Версия контроллера не поддерживает данную команду"}},
        {"open, universal", 10, channelOp(0, TChannelOp::OpenLock), {},
         {"Версия контроллера не поддерживает данную команду"}},
        {"tokens without rights, access", 11, [] { fmCtrl->miDelUnusedClick(); }, {{54, 0, Guard}},
         {"Удалить из контроллера \"Доступ\" жетоны без прав доступа?",
          "Удаление жетонов без прав доступа из контроллера \"Доступ\" поставлено в очередь."}},
        {"tokens without rights, one-door", 13, [] { fmCtrl->miDelUnusedClick(); }, {},
         {"Выбранный контроллер не поддерживает операцию."}},
        {"tokens without rights, not in use", 16, [] { fmCtrl->miDelUnusedClick(); }, {}, {NotInUse}},
        {"rewrite, two-door without rights", 14, [] { fmCtrl->miRewriteClick(); }, {{8, 0, Guard}},
         {"Перепрограммировать весь доступ для контроллера?",
          "Перезапись всего доступа контроллера \"Двери\" поставлена в очередь."}},
    };
    open();
    // Brings controller 16 into the list. Without this standOn(16) would fail and the "not in use"
    // cases would act on the controller of the case before.
    fmCtrl->chbInvis->setChecked(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied before the action, since the count below covers the whole table: one command
        // left from the last case would look like one sent to the wrong controller.
        exec("delete from control_commands");
        messages.clear();
        standOn(c.ctrl);
        c.act();
        EXPECT_EQ(queued(c.ctrl), c.expected);
        EXPECT_EQ(count("control_commands"), c.expected.size()) << "nothing for other controllers";
        EXPECT_EQ(messages, c.messages);
        // Checked after refusals as well as successes. A write transaction left open would keep
        // its rows locked for other workstations and would be joined by the next operation's work.
        EXPECT_FALSE(dm->trWrite.isActive());
    }
}

TEST_F(CtrlList, RewriteClearsTheMemoryFirstThenWritesEveryGrantedToken)
{
    // The rights are in place before the window opens. They belong to two controllers, so the test
    // can show that the rewrite takes up only those of the current one.
    grantRights();
    open();
    standOn(11);
    fmCtrl->miRewriteClick();
    const TCtrlCommands q = queued(11);
    // Guards the call of first() below, which must not be made on an empty list. Only the first
    // command is compared exactly.
    ASSERT_GE(q.size(), 2);
    // The clearing has to lead the queue. Commands run in queue order, so anything written before
    // it would be wiped from the controller again.
    EXPECT_EQ(q.first(), (TCtrlCommand{8, 0, Guard}));
    EXPECT_EQ(count("access_rights where reader_id in (110, 111) and flag='Y'"), 2);
    EXPECT_EQ(count("access_rights where reader_id=140 and flag='N'"), 1) << "another controller's rights stay";
    EXPECT_EQ(count("control_commands where ctrl_id<>11"), 0) << "nothing for another controller";
    EXPECT_EQ(count("tokens where token_id=501 and flag='Y'"), 1) << "the token waits for its writing";
    EXPECT_EQ(count("controllers where ctrl_id=11 and flag='Y'"), 1);
    // The log entry is matched on its full text and must occur once. It names the operation and
    // the controller, so an entry for another controller would not count.
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Перепрограммирование всех прав доступа оператором - "
                    "Доступ'"),
              1);
}

TEST_F(CtrlList, RewriteDoesNothingWhileTheConfigurationIsBeingWrittenAndSaysSo)
{
    // This status is the only thing that differs from the rewrite test above. It is set before the
    // window opens, so the list already holds it when the operator clicks.
    exec("update state_c set status_id=2 where ctrl_id=11");
    open();
    standOn(11);
    fmCtrl->miRewriteClick();
    // No question may appear: the status is checked before the operator is asked, so nobody
    // confirms an operation that is then turned down. The single message is the explanation.
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(count("control_commands"), 0);
}

// Each operation runs twice on the same controller, first answered no and then yes. The first pass
// proves that the question comes before any change, and it leaves the data untouched for the
// second.
TEST_F(CtrlList, DestructiveOperationsAreRefusedOnNoAndDoneLoggedAndReportedOnYes)
{
    // Every case uses a controller of its own, as their changes stay in the shared database: 13 is
    // gone after the first case and may not be needed later. The done text is the part of a query
    // after "from", and its conditions must hold for exactly one row.
    const struct {
        const char* what;
        int ctrl;
        std::function<void()> act;
        QString done;   // a count that is 1 once the operation was done
        QString logged; // its operator-log text
    } cases[] = {
        {"delete", 13, [] { fmCtrl->bbDelClick(); },
         "control_commands where command_code=100 and ctrl_id=1 and command_data='1' and not exists (select 1 "
         "from controllers where ctrl_id=13)",
         "Контроллер \"Дверь\" удален из БД"},
        {"factory reset", 14, [] { fmCtrl->miFactoryClick(); },
         "controllers where ctrl_id=14 and apb='Y' and ohr='Y' and led_id=255 and priz=1 and flag='Y'",
         "Сброс настроек контроллера \"Двери\" в \"заводские\""},
        {"tokens without rights", 11, [] { fmCtrl->miDelUnusedClick(); },
         "control_commands where command_code=54 and ctrl_id=11",
         "Удаление жетонов без прав доступа из контроллера \"Доступ\""},
        {"rewrite access", 15, [] { fmCtrl->miRewriteClick(); },
         "control_commands where command_code=8 and ctrl_id=15", "Перепрограммирование всех прав доступа "
                                                                  "оператором - Склад"},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A lambda, so that the count is taken anew after each answer. The text goes through
        // Sql::quote to become a proper SQL literal.
        const auto logged = [&] { return count("oper_log where n_msg=" + Sql::quote(c.logged)); };
        // One clearing serves both passes, because the first must leave the queue empty, which is
        // checked before the answer changes to yes.
        exec("delete from control_commands");
        answerYes = false;
        questions.clear();
        messages.clear();
        standOn(c.ctrl);
        c.act();
        EXPECT_EQ(questions.size(), 1);
        // Questions are recorded as messages too, so equal lists mean that nothing was reported
        // after the operator said no.
        EXPECT_EQ(messages, questions) << "nothing but the question";
        EXPECT_EQ(count(c.done), 0);
        EXPECT_EQ(count("control_commands"), 0);
        EXPECT_EQ(logged(), 0);

        answerYes = true;
        questions.clear();
        messages.clear();
        // The row is chosen again so that the second pass does not rely on where the refused
        // operation left the list.
        standOn(c.ctrl);
        c.act();
        EXPECT_EQ(questions.size(), 1);
        EXPECT_EQ(messages.size(), 2) << "the question and the outcome";
        EXPECT_EQ(count(c.done), 1);
        EXPECT_EQ(logged(), 1);
        EXPECT_FALSE(dm->trWrite.isActive());
    }
}

TEST_F(CtrlList, DeleteRemovesOrDetachesEverythingThatDependsOnTheController)
{
    // Rights on reader 140 bring up the second question about access rights held in the
    // controller. Those on 110 and 111 belong to controller 11 and must outlive the delete.
    grantRights();
    // The rows overlap on purpose of counting. Profile 7 holds both channels of 14 and profile 8
    // only one, which makes 2 profiles, not 3. Zone 3 uses one channel to enter and one to leave,
    // yet counts as 1. Reaction 1 is sent by 14, while reaction 2 belongs to 13 and merely has one
    // of its two actions aimed at 14.
    exec({"insert into sched_flags (ctrl_id, schedule_id1) values (14, 255)",
          "insert into sched_mask (schedmask_id, ctrl_id, mask_name, schedule_flag) values (1, 14, 'М', 3)",
          "insert into ctrl_groups (ctrlgr_id, ctrlgr_name) values (5, 'Группа')",
          "insert into ctrl_gr_list (ctrlgr_id, ctrl_id) values (5, 14)",
          "insert into ctrl_gr_list (ctrlgr_id, ctrl_id) values (5, 13)",
          "insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'П', 'A', 'R')",
          "insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (2, 0, 0, 14)",
          "insert into real_access_rights (reader_id, token_id, ctrl_id) values (140, 501, 14)",
          "select command_id from pr_add_control_command(14, 0, 12, '', 0, 1)",
          "select command_id from pr_add_control_command(13, 0, 12, '', 0, 1)",
          "select command_id from pr_add_control_plan(14, 0, '2030-01-01 00:00:00', 12, '', 0, 1, 'N', 0)",
          "insert into user_actions (action_id, action_name, sender_ctrl_id) values (1, 'от 14', 14)",
          "insert into user_actions_dest (action_id, action_num, dest_ctrl_id) values (1, 1, 13)",
          "insert into user_actions (action_id, action_name, sender_ctrl_id) values (2, 'от 13', 13)",
          "insert into user_actions_dest (action_id, action_num, dest_ctrl_id) values (2, 1, 14)",
          "insert into user_actions_dest (action_id, action_num, dest_ctrl_id) values (2, 2, 13)",
          "insert into oper_redbutton (oper_id, num_button, command_code, ctrl_id, reader_code_number) values (1, "
          "1, 1, 14, 1)",
          "insert into event_log (log_id, ctrl_id, reader_id, event_date, event_code) values (1, 14, 140, "
          "current_timestamp, 1)",
          "insert into profiles (profile_id, profile_name) values (7, 'Первый')",
          "insert into profiles (profile_id, profile_name) values (8, 'Второй')",
          "insert into access_profiles (reader_id, profile_id, access_flag) values (140, 7, 1)",
          "insert into access_profiles (reader_id, profile_id, access_flag) values (141, 7, 1)",
          "insert into access_profiles (reader_id, profile_id, access_flag) values (141, 8, 1)",
          "insert into access_profiles (reader_id, profile_id, access_flag) values (110, 8, 1)",
          "insert into zones (zone_id, zone_name) values (3, 'Холл')",
          "insert into zone_readers_ent (zone_id, reader_enter) values (3, 140)",
          "insert into zone_readers_exit (zone_id, reader_exit) values (3, 141)"});
    open();
    standOn(14);
    // Both questions are answered yes within this one call. The checks below therefore see the
    // finished delete.
    fmCtrl->bbDelClick();
    // Everything else the delete takes along is counted under its first
    // question; the reaction sent by the controller is counted once, its
    // own action on another controller going with it.
    EXPECT_EQ(questions,
              (QStringList{"Удалить контроллер \"Двери\" из базы данных?\n\n"
                           "Контроллер входит в 1 группу контроллеров: из нее он будет убран.\n"
                           "Контроллер входит в область видимости 1 профиля операторов: из нее он будет убран.\n"
                           "Точки доступа контроллера входят в 2 профиля доступа: из них они будут убраны.\n"
                           "Точки доступа контроллера служат входом или выходом 1 помещения: из него они будут "
                           "убраны.\n"
                           "Контроллер вызывает 1 программируемую реакцию: она будет удалена.\n"
                           "На контроллер направлено 1 действие программируемых реакций: оно будет удалено.\n"
                           "На контроллер настроена 1 кнопка быстрых команд: она будет очищена.",
                           "В контроллер занесены права доступа, все равно удалить? "}));
    // Each entry is the tail of a count query and must find no row. Zone 3 is looked up by zone,
    // not by reader, as its only entrance and only exit were both channels of the deleted
    // controller.
    for (const char* rest : {"controllers where ctrl_id=14", "readers where ctrl_id=14", "devices where ctrl_id=14",
                             "state_c where ctrl_id=14", "state_r where ctrl_id=14", "state_d where ctrl_id=14",
                             "sched_flags where ctrl_id=14", "sched_mask where ctrl_id=14",
                             "ctrl_gr_list where ctrl_id=14", "oper_readers where ctrl_id=14",
                             "access_rights where reader_id in (140, 141)", "real_access_rights where ctrl_id=14",
                             "control_plan where ctrl_id=14", "user_actions where sender_ctrl_id=14",
                             "user_actions_dest where dest_ctrl_id=14", "oper_redbutton where ctrl_id=14",
                             "event_log where ctrl_id=14", "control_commands where ctrl_id=14",
                             "access_profiles where reader_id in (140, 141)",
                             "zone_readers_ent where zone_id=3", "zone_readers_exit where zone_id=3"})
        EXPECT_EQ(count(rest), 0) << rest;
    // The rest stays: the other controller, its reaction and commands, the
    // event moved to the placeholder controller, the quick button emptied.
    EXPECT_EQ(count("ctrl_gr_list where ctrl_id=13"), 1);
    // Reaction 2 loses its action on 14 but keeps the one on 13. Deleting a controller must not
    // take along another controller's reaction just because one of its actions was aimed there.
    EXPECT_EQ(count("user_actions_dest where action_id=2 and dest_ctrl_id=13"), 1);
    EXPECT_EQ(count("control_commands where ctrl_id=13 and command_code=12"), 1);
    EXPECT_EQ(count("event_log where log_id=1 and ctrl_id=0"), 1);
    // The button's row itself stays, with command code 0. Removing it would change the operator's
    // set of buttons instead of emptying one.
    EXPECT_EQ(count("oper_redbutton where oper_id=1 and num_button=1 and command_code=0"), 1);
    EXPECT_EQ(count("access_rights where reader_id in (110, 111)"), 2);
    EXPECT_EQ(count("access_profiles where reader_id=110 and profile_id=8"), 1);
    // This command is queued under ctrl_id 1, not 14, because the commands of the deleted
    // controller go away with it.
    EXPECT_EQ(count("control_commands where ctrl_id=1 and command_code=100 and command_data='1'"), 1);
    // findRow gives -1 when no row matches, so the open window has already dropped the controller
    // without being refreshed by hand.
    EXPECT_EQ(fmCtrl->quCtrl->findRow("ctrl_id", 14), -1);
}

TEST_F(CtrlList, AFailedDeleteLeavesEverythingAsItWasAndSaysSo)
{
    open();
    standOn(13);
    // Another workstation holds the controller's row.
    SecondWorkstation otherDb(file);
    // The second connection has changed the row and keeps its transaction open, so the delete runs
    // into a conflict on it. The change must stay pending until after the click; released earlier,
    // it would let the delete succeed.
    otherDb.hold({"update controllers set notes='занят' where ctrl_id=13"});
    fmCtrl->bbDelClick();
    otherDb.release();
    // The size is asserted before messages[1] is read. The first message is the question, the
    // second the failure.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith("Контроллер не удален.")) << messages[1].toStdString();
    EXPECT_EQ(count("controllers where ctrl_id=13"), 1);
    EXPECT_EQ(count("readers where ctrl_id=13"), 1);
    // All eight loops are still there. Had the dependent rows been removed in a transaction of
    // their own, they would be missing now although the controller survived.
    EXPECT_EQ(count("devices where ctrl_id=13"), 8);
    EXPECT_EQ(count("control_commands"), 0);
    EXPECT_EQ(count("oper_log where msg_type=9"), 0);
    // The failure is logged although the delete was rolled back, so the entry must be written
    // outside the transaction that failed.
    EXPECT_EQ(count("oper_log where msg_type=3"), 1);
    EXPECT_FALSE(dm->trWrite.isActive());
}

TEST_F(CtrlList, FactoryResetPacksEachLoopFromTheValuesStoredBesideIt)
{
    // The zones depend on the kind: 0 for every loop of a security controller, 1 for every loop
    // behind one door, and for two doors loops 1 to 4 in zone 1 and 5 to 8 in zone 2.
    const struct {
        int ctrl, kind;
        QList<int> zones; // loops 1..8
    } cases[] = {{12, 2, {0, 0, 0, 0, 0, 0, 0, 0}}, {13, 3, {1, 1, 1, 1, 1, 1, 1, 1}}, {14, 4, {1, 1, 1, 1, 2, 2, 2, 2}}};
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ctrl);
        standOn(c.ctrl);
        fmCtrl->miFactoryClick();
        // A new read transaction for each case, opened after the reset, so that it reads what the
        // reset committed.
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::DataSet ds(dm->IBDB, tr);
        ds.setSelectSql("select * from devices where ctrl_id=:id order by dev_code_number");
        ds.setParam("id", c.ctrl);
        ds.open();
        // Stops the test before the loop below reads rows by index. Sorting by loop number makes
        // row r the loop r + 1.
        ASSERT_EQ(ds.rowCount(), 8);
        for (int r = 0; r < 8; ++r) {
            // The packed string is decoded and compared field by field with the columns of the
            // same row. The two hold the same settings twice, and if they drift apart the
            // controller is sent something other than what the screen shows.
            const TLoopSettings s = DecodeDevStr(ds.value(r, "dev_str").toString());
            EXPECT_EQ(s.number, r + 1);
            EXPECT_EQ(int(s.type), ds.value(r, "shl_type").toInt());
            // Ties the comparison above to real values: loop 1 must be of type 2 and the others of
            // type 1. Without it two equally wrong copies would pass.
            EXPECT_EQ(int(s.type), r == 0 ? 2 : 1);
            EXPECT_EQ(s.zone, ds.value(r, "zone_num").toInt());
            EXPECT_EQ(s.zone, c.zones[r]);
            EXPECT_EQ(s.rearmDelay, ds.value(r, "shl_timeout").toInt());
            EXPECT_EQ(s.exitTime, ds.value(r, "shl_tp").toInt());
            EXPECT_EQ(s.entryTime, ds.value(r, "shl_tz").toInt());
            EXPECT_EQ(s.normallyClosed, ds.value(r, "shl_nz").toInt() == 1);
            EXPECT_EQ(s.seriesR, ds.value(r, "posl").toInt() == 1);
            EXPECT_EQ(s.parallelR, ds.value(r, "par").toInt() == 1);
            EXPECT_EQ(s.ready, ds.value(r, "shl_ready").toInt() == 1);
            EXPECT_EQ(s.rearm, ds.value(r, "shl_vosst").toInt() == 1);
        }
        EXPECT_EQ(count(QString("readers where ctrl_id=%1 and reader_code_number=0 and opening_time=5 and "
                                "gerkon_id=1 and proh_id=2")
                            .arg(c.ctrl)),
                  1);
        // Only the presence of code 21 is required, not a number, since how many are queued
        // depends on the controller's parameters.
        EXPECT_GT(count(QString("control_commands where ctrl_id=%1 and command_code=21").arg(c.ctrl)), 0)
            << "the parameters are queued for writing";
    }
}

TEST_F(CtrlList, FactoryResetOfAnAccessControllerLeavesLoopsAlone)
{
    // An access controller has no loops in this fixture, so one is added by hand. The reset would
    // show itself by replacing 'keep'.
    exec("insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, dev_str) values (1101, 11, 'Ш', 1, "
         "'keep')");
    open();
    standOn(11);
    fmCtrl->miFactoryClick();
    // ohr ends as 'N' here, while the reset of the two-door controller 14 sets it to 'Y'. The
    // other values are the same for both.
    EXPECT_EQ(count("controllers where ctrl_id=11 and apb='Y' and ohr='N' and led_id=255 and priz=1"), 1);
    EXPECT_EQ(count("devices where dev_id=1101 and dev_str='keep'"), 1);
    // Channel 1 gets 5 and 6 for gerkon_id and proh_id, whereas channel 0 of kinds 2 to 4 gets 1
    // and 2 in the test above.
    EXPECT_EQ(count("readers where ctrl_id=11 and reader_code_number=1 and gerkon_id=5 and proh_id=6 and "
                    "open_delay=5"),
              1);
}

TEST_F(CtrlList, FiltersAndScopesLimitTheListAndBindTheirValues)
{
    exec({"insert into ctrl_groups (ctrlgr_id, ctrlgr_name) values (5, 'Группа')",
          "insert into ctrl_gr_list (ctrlgr_id, ctrl_id) values (5, 11)",
          "insert into ctrl_gr_list (ctrlgr_id, ctrl_id) values (5, 13)",
          "update state_c set status_id=1 where ctrl_id in (10, 15)",
          "insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'П', 'A', 'A')",
          "insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (2, 2, 0, 0)",
          "insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (2, 0, 1, 0)",
          "insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (2, 0, 0, 12)"});
    // In name order: Двери 14, Дверь 13, Доступ 11, Охрана 12, Ремонт 16,
    // Склад 15, Универсал 10.
    const struct {
        // The filter's values are, in order, building, line, part of the name, status, serviced
        // only, and group. Unused ones are -1, except the status, which is 0, and the name, which
        // is empty. An expected list is in name order, so a lost sort fails as well as a wrong
        // filter.
        const char* what;
        TCtrlFilter filter;
        const char* level;
        int prof;
        QList<int> ids;
    } cases[] = {
        {"default: serviced only", {}, "A", 1, {14, 13, 11, 12, 15, 10}},
        {"all", {-1, -1, "", 0, false, -1}, "A", 1, {14, 13, 11, 12, 16, 15, 10}},
        {"building 2", {2, -1, "", 0, true, -1}, "A", 1, {15}},
        {"line 1", {-1, 1, "", 0, true, -1}, "A", 1, {14, 13, 11, 12, 10}},
        {"name, any case", {-1, -1, "ДВЕР", 0, true, -1}, "A", 1, {14, 13}},
        {"name with a wildcard taken literally", {-1, -1, "%", 0, true, -1}, "A", 1, {}},
        {"name with a quote", {-1, -1, "x' or 1=1 or c.ctrl_name like '", 0, true, -1}, "A", 1, {}},
        {"status ОК", {-1, -1, "", 1, true, -1}, "A", 1, {15, 10}},
        {"group", {-1, -1, "", 0, true, 5}, "A", 1, {13, 11}},
        {"scope B: building 2", {}, "B", 2, {15}},
        {"scope C: line 1", {-1, -1, "", 0, false, -1}, "C", 2, {14, 13, 11, 12, 16, 10}},
        {"scope R: controller 12", {}, "R", 2, {12}},
        {"scope R with a filter that would widen it", {-1, -1, "x%' or 1=1 or '", 0, true, -1}, "R", 2, {}},
        {"unknown scope letter", {}, "X", 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The query is built apart from any window, as text plus parameters. A name of "%" must
        // find nothing; used as a pattern it would match all six serviced controllers. A name with
        // a quote has to stay plain text too, above all under scope R, where it must not let more
        // than controller 12 through.
        const TCtrlListQuery q = CtrlListQuery(c.filter, c.level, c.prof);
        dbkit::DataSet ds(dm->IBDB, dm->trRead);
        ds.setSelectSql(q.sql);
        ds.params() = q.params;
        ds.open();
        EXPECT_EQ(ids(&ds), c.ids);
        EXPECT_FALSE(q.sql.contains("ДВЕР")) << "values are bound, not written into the statement";
    }
}

TEST_F(CtrlList, TheWindowsFiltersRefreshTheListAndTheScopeHidesAdding)
{
    open();
    EXPECT_EQ(ids(fmCtrl->quCtrl), (QList<int>{14, 13, 11, 12, 15, 10}));
    EXPECT_EQ(fmCtrl->laCount->text(), "Показано контроллеров: 6");
    // setChecked sends its signal even when called from code, so the list refreshes at once and
    // controller 16 joins the other six. The line edit and the combo boxes below need their
    // signals sent by hand.
    fmCtrl->chbInvis->setChecked(false);
    EXPECT_EQ(fmCtrl->quCtrl->rowCount(), 7);
    fmCtrl->edName->setText("двер");
    // setText alone does not send returnPressed, which comes only from the keyboard. The test
    // sends it in the operator's place.
    emit fmCtrl->edName->returnPressed();
    EXPECT_EQ(ids(fmCtrl->quCtrl), (QList<int>{14, 13}));
    // Clearing the name refreshes nothing by itself. The empty name takes effect with the next
    // refresh, which the status box causes, and that refresh reads all the filters together.
    fmCtrl->edName->clear();
    fmCtrl->cbStatus->selectValue("10");
    // activated is sent only when a person picks an entry, so choosing a value from code has to be
    // followed by it. All seven controllers match, since none has been reported by a hardware
    // server yet.
    emit fmCtrl->cbStatus->activated(fmCtrl->cbStatus->currentIndex());
    EXPECT_EQ(fmCtrl->quCtrl->rowCount(), 7) << "a new controller starts initialising";
    // The status goes back to 0, which means no filter, and is applied together with the line
    // chosen next. Left at 10 it would narrow the line's list as well.
    fmCtrl->cbStatus->selectValue("0");
    fmCtrl->cbClient->selectValue("2");
    emit fmCtrl->cbClient->activated(fmCtrl->cbClient->currentIndex());
    EXPECT_EQ(ids(fmCtrl->quCtrl), (QList<int>{15}));
    EXPECT_EQ(shown("status_name"), "линия не обслуживается");
    // The window is closed before the other login, so that the next one is built wholly under the
    // new profile and scope.
    delete fmCtrl;

    exec({"insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'П', 'A', 'R')",
          "insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (2, 0, 0, 12)"});
    login(1, 2, "A", "R");
    open();
    QApplication::processEvents();
    EXPECT_EQ(ids(fmCtrl->quCtrl), (QList<int>{12}));
    // The new operator is limited to controller 12, so a controller added here would lie outside
    // the scope. The add action is hidden for that reason and not for a missing right.
    EXPECT_FALSE(fmCtrl->formActions->action("bbAdd")->isVisible());
}

// The printed list as a person reads it: each controller under its caption
// with its parameters, its loops and its channels under their headers, and
// a controller whose loops go over to the next page named again at its top
// with the header of its loops.
TEST_F(CtrlList, ThePrintedListShowsEachControllerWithItsLoopsAndChannels)
{
    // The pages are read back as text with external tools. Where these are not installed the test
    // is skipped with the reason instead of failing.
    if (const std::string why = PdfToolsMissing(); !why.empty())
        SKIP_WITHOUT_PEER(why);
    // Distinct values for each column, so that a swapped column shows: 7, 9, 11 and 13 on channel
    // 2 of "Двери", and section number 3 under section id 5, which proves that the number is
    // printed and not the id.
    QStringList more{"update controllers set ser_num=4660, hard_version='03.01', soft_version='2.7' where ctrl_id=14",
                     "insert into sections (section_id, num, section_name) values (5, 3, 'Склад')",
                     "update devices set section_id=5, shl_type=1 where dev_id=1403",
                     "update readers set opening_time=7, timeout=9, open_delay=11, blocking_time=13 where "
                     "reader_id=141"};
    // Enough loops on "Охрана" to go over a page.
    for (int n = 9; n <= 70; ++n)
        more << QString("insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, shl_type, dev_str) values "
                        "(%1, 12, '%2й шлейф', %2, 0, 'old')")
                    .arg(1200 + n)
                    .arg(n);
    exec(more);
    open();
    // Holds a copy of the report, because the preview is closed before the pages are examined. It
    // stays empty when no preview with a report came up, and the ASSERT after the trigger reports
    // that.
    std::optional<report::PreparedReport> prepared;
    // The timer is set before the trigger because the preview is modal and the trigger does not
    // return until it closes. The shot fires inside the preview's own event loop, copies the
    // report and closes the window; without it the test would hang.
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<TfmPreview*>(QApplication::activeModalWidget());
        if (preview && preview->prepared())
            prepared = *preview->prepared();
        if (preview)
            preview->close();
    });
    fmCtrl->formActions->action("bbPrint")->trigger();
    ASSERT_TRUE(prepared);
    QStringList pages;
    // A fatal failure inside a helper ends the helper alone. This wrapper makes it end the test
    // too, so that missing pages are not examined.
    ASSERT_NO_FATAL_FAILURE(ReadPdfPages(*prepared, pages));
    // The lines of the pages, spaces run together.
    QList<QStringList> lines;
    for (const QString& page : pages) {
        QStringList l;
        for (QString line : page.split('\n')) {
            // Column gaps come out of the PDF as runs of spaces whose length depends on the
            // layout. Reduced to single spaces, a row can be compared with plain text.
            line = line.simplified();
            if (!line.isEmpty())
                l << line;
        }
        lines << l;
    }
    // All pages joined into one list, for checks that do not care where a page ends. The list per
    // page is kept for the check of the page break.
    const QStringList all = [&] {
        QStringList a;
        for (const QStringList& l : lines)
            a << l;
        return a;
    }();
    // Finds the first line from the given index on that begins with the text, or -1. Starting at a
    // controller's caption keeps the search from finding a heading that belongs to an earlier one.
    const auto at = [&](const QString& text, int from = 0) {
        for (int i = from; i < all.size(); ++i)
            if (all[i].startsWith(text))
                return i;
        return -1;
    };
    EXPECT_TRUE(all.first().startsWith("Контроллеры")) << all.first().toStdString();
    // "Двери": its caption, its parameters, its loops, its channels.
    const int doors = at("Двери");
    ASSERT_GE(doors, 0) << all.join("\n").toStdString();
    EXPECT_EQ(all[doors + 1], "Адрес: 0E Номер: 1234 Приоритет: 1 HARD: 03.01 ПО: 2.7 COM порт: 3 Режим: "
                              + fmCtrl->quCtrl->value(fmCtrl->quCtrl->findRow("ctrl_id", 14), "mode_name").toString())
        << all[doors + 1].toStdString();
    EXPECT_EQ(all[doors + 2], "Шлейфы");
    EXPECT_EQ(all[doors + 3], "Номер Устройство Тип зоны (для шлейфа) Раздел");
    EXPECT_EQ(all[doors + 4], "1 1й шлейф не используется");
    // Loop 1 stands four lines below the caption, so loop 3 is at six. It is in use and shows its
    // type and section, while the unused loop 1 shows only that it is not used.
    EXPECT_EQ(all[doors + 6], "3 3й шлейф Охранная мгновенная 3 Склад");
    const int channels = at("Каналы", doors);
    EXPECT_EQ(channels, doors + 12);
    EXPECT_EQ(all[channels + 1], "Номер Наименование Время откр. На откр. двери На закр. двери Время блок.");
    // Channels are printed counting from 1, though stored from 0: the one with number 1 prints as
    // 2. It comes three lines below the heading, after the column header and the first channel.
    EXPECT_EQ(all[channels + 3], "2 Выход 7 9 11 13");
    EXPECT_TRUE(all.contains("Всего контроллеров: 6"));

    // "Охрана" goes over a page: the next page begins with its caption and
    // the header of its loops, then the loop after the last one printed.
    ASSERT_GE(lines.size(), 2);
    // Looks for the first page with a line that is exactly "Охрана". The bound on page keeps the
    // loop from running past the end if the caption is missing, and the ASSERT below then stops
    // the test.
    int page = 0;
    while (page < lines.size() && !lines[page].contains("Охрана"))
        ++page;
    ASSERT_LT(page + 1, lines.size());
    const QStringList& next = lines[page + 1];
    ASSERT_GE(next.size(), 5);
    EXPECT_EQ(next[0], "Охрана");
    EXPECT_TRUE(next[1].startsWith("Адрес: 0C ")) << next[1].toStdString();
    EXPECT_EQ(next[2], "Шлейфы");
    EXPECT_EQ(next[3], "Номер Устройство Тип зоны (для шлейфа) Раздел");
    // The second line from the end is the last loop on the page. Its first word is the loop
    // number, which must be one less than the first loop number on the next page, so no loop is
    // lost or printed twice at the break.
    const QString last = lines[page][lines[page].size() - 2]; // the page number follows it
    EXPECT_EQ(next[4].section(' ', 0, 0).toInt(), last.section(' ', 0, 0).toInt() + 1)
        << last.toStdString() << " / " << next[4].toStdString();
}

TEST_F(CtrlList, AddAndEditGoThroughTheEditorAndTheListStandsOnTheController)
{
    open();
    standOn(12); // line 1: the new controller's line is the current one's
    addDoor();
    // An id of 0 means that no such controller was stored. The ASSERT then prints the messages
    // shown on the way, which say why the editor did not save.
    const int id = value("select ctrl_id from controllers where ctrl_name='Новая дверь'").toInt();
    ASSERT_GT(id, 0) << messages.join("\n").toStdString();
    EXPECT_EQ(count(QString("controllers where ctrl_id=%1 and client_id=1 and state_id=3").arg(id)), 1);
    // The list must stand on the new controller after the add. The double click below relies on
    // it, as it edits whichever row is current.
    EXPECT_EQ(fmCtrl->CtrlId(), id);
    EXPECT_EQ(SelClientId, 1);

    // The controller as the editor saved it, edited again from the list.
    SetModalRunner([](QDialog* d) {
        if (auto* ed = qobject_cast<TfmEditCtrl*>(d)) {
            EXPECT_EQ(ed->edCtrl->text(), "Новая дверь");
            ed->edCtrl->setText("Дверь склада");
            ed->bbOKClick();
            EXPECT_TRUE(ed->Saved);
        }
        return 0;
    });
    // The grid's signal is sent with the current index, which takes the edit path without
    // depending on where the row is drawn.
    emit fmCtrl->RzDBGrid1->doubleClicked(fmCtrl->RzDBGrid1->currentIndex());
    EXPECT_EQ(fmCtrl->CtrlId(), id);
    EXPECT_EQ(shown("ctrl_name"), "Дверь склада") << "the row is read again";
}

TEST_F(CtrlList, ADoubleClickOnAnEmptyListAddsUnderTheInsertRight)
{
    int editors = 0;
    // Counts both dialogs of the add and turns each one down. As the kind dialog is refused first,
    // the editor must never follow, so one add counts as 1 and not 2.
    SetModalRunner([&](QDialog* d) {
        if (qobject_cast<TfrmCtrlKind*>(d) || qobject_cast<TfmEditCtrl*>(d))
            ++editors;
        return int(QDialog::Rejected);
    });
    open();
    // A row double clicked edits; the blank area below the rows of a list
    // that has some adds nothing.
    QTest::mouseDClick(fmCtrl->RzDBGrid1->viewport(), Qt::LeftButton, {},
                       fmCtrl->RzDBGrid1->viewport()->rect().bottomLeft() + QPoint(5, -5));
    EXPECT_EQ(editors, 0);

    // A name that no controller has empties the list, and only then may a double click anywhere in
    // the grid start an add.
    fmCtrl->edName->setText("нет такого");
    emit fmCtrl->edName->returnPressed();
    ASSERT_EQ(fmCtrl->quCtrl->rowCount(), 0);
    QTest::mouseDClick(fmCtrl->RzDBGrid1->viewport(), Qt::LeftButton);
    EXPECT_EQ(editors, 1) << "the add starts with the kind of the new controller";

    // Without the insert right the double click opens nothing and says why.
    revoke("flag_insert='N'");
    messages.clear();
    QTest::mouseDClick(fmCtrl->RzDBGrid1->viewport(), Qt::LeftButton);
    // The count stays at 1, so the refusal came before the kind dialog opened. One message and no
    // dialog is the whole outcome.
    EXPECT_EQ(editors, 1);
    EXPECT_EQ(messages, QStringList{Refusal});
}

TEST_F(CtrlList, RightsAreCheckedWhereEachActionRuns)
{
    open();
    standOn(13);
    // Withdrawn while the window is open: the buttons still show, the
    // actions refuse.
    revoke("flag_insert='N', flag_update='N', flag_delete='N', flag_exec='N'");
    // The window was activated with full rights and has not been told of the change. Each action
    // must therefore look the right up itself when it runs; relying on the hidden button would let
    // these two clicks through.
    fmCtrl->bbDel->click();
    fmCtrl->bbRequest->click();
    EXPECT_EQ(messages, QStringList(2, Refusal));

    // The second activation reads the rights again and hides the actions. What follows reaches the
    // same operations by ways that need no visible button.
    fmCtrl->FormActivate();
    for (const char* hidden : {"bbAdd", "bbEdit", "bbDel", "bbRequest", "miFactory", "miOpen"})
        EXPECT_FALSE(fmCtrl->formActions->action(hidden)->isVisible()) << hidden;
    // Keys go to the widget with the focus, which needs an active window. Without these two steps
    // Delete and Insert might reach no one, and their refusals would be missing from the count.
    QApplication::setActiveWindow(fmCtrl);
    fmCtrl->RzDBGrid1->setFocus();
    QTest::keyClick(fmCtrl->RzDBGrid1, Qt::Key_Delete);
    QTest::keyClick(fmCtrl->RzDBGrid1, Qt::Key_Insert);
    fmCtrl->miFactory->trigger();
    fmCtrl->miRewrite->trigger();
    fmCtrl->miOpen->trigger();
    emit fmCtrl->RzDBGrid1->doubleClicked(fmCtrl->RzDBGrid1->currentIndex()); // edits
    // The two refusals from the clicks plus six more: Delete, Insert, factory reset, rewrite, open
    // lock and the double click. An action that did nothing at all would lower the number, so
    // silence counts as a failure too.
    EXPECT_EQ(messages, QStringList(8, Refusal));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(count("controllers where ctrl_id=13"), 1);
    EXPECT_EQ(count("control_commands"), 0);
    EXPECT_EQ(count("controllers where ctrl_id=13 and flag='Y'"), 0);
}

TEST_F(CtrlList, TheDetailTabsFollowTheControllersKind)
{
    open();
    // The schedule tab belongs to the universal controller alone. The loops tab is shown for every
    // kind but access.
    const struct {
        int ctrl;
        bool sched, loops;
    } cases[] = {{10, true, true}, {11, false, false}, {12, false, true}, {13, false, true}, {14, false, true}};
    QTabWidget* tabs = fmCtrl->RzPageControl1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ctrl);
        standOn(c.ctrl);
        EXPECT_EQ(tabs->isTabVisible(tabs->indexOf(fmCtrl->tshSched)), c.sched);
        EXPECT_EQ(tabs->isTabVisible(tabs->indexOf(fmCtrl->tshShl1)), c.loops);
        EXPECT_TRUE(fmCtrl->quRead->isOpen()) << "the channels are the tab shown first";
        EXPECT_FALSE(fmCtrl->quShl->isOpen()) << "a hidden tab does not follow the list";
    }
    standOn(12);
    tabs->setCurrentWidget(fmCtrl->tshShl1);
    EXPECT_TRUE(fmCtrl->quShl->isOpen());
    EXPECT_FALSE(fmCtrl->quRead->isOpen());
    EXPECT_EQ(fmCtrl->quShl->rowCount(), 8);
    standOn(11);
    // The tab being looked at is hidden when the list moves to an access controller, which has
    // none. The window must go back to the channels, or it would show a page that no longer
    // belongs to the row.
    EXPECT_EQ(tabs->currentWidget(), fmCtrl->tshReaders) << "the loops' tab went away with the kind";
    EXPECT_FALSE(fmCtrl->quShl->isOpen());

    // The universal controller's seven time-zone slots.
    exec("insert into sched_flags (ctrl_id, schedule_id1) values (10, 255)");
    // One stored row fills seven slots. The first holds schedule 255 and reads as round the clock;
    // the slots that were not set read as never instead of being left out.
    standOn(10);
    tabs->setCurrentWidget(fmCtrl->tshSched);
    ASSERT_EQ(fmCtrl->quSched->rowCount(), 7);
    EXPECT_EQ(fmCtrl->quSched->value(0, "sched_name").toString(), "круглосуточно");
    EXPECT_EQ(fmCtrl->quSched->value(1, "sched_name").toString(), "никогда");
}

TEST_F(CtrlList, TheLastEventsFollowThePeopleScopeAndTheirCodesCopy)
{
    // Events 1 and 2 happened on controller 10 to people of different firms, event 3 on controller
    // 11. Controller and people scope can thus be told apart: the first leaves out 3, the second
    // 2. Event 2 has token 0, so the copy below uses event 1.
    exec({"insert into tokens (token_id, token_code_number, token_code_card) values (501, '0100000000000001', "
          "'000.00001')",
          "insert into buildings (build_id, build_name) values (3, 'Корпус В')",
          "insert into firms (firm_id, firm_name, build_id) values (1, 'Альфа', 1)",
          "insert into firms (firm_id, firm_name, build_id) values (2, 'Бета', 3)",
          "insert into users (user_id, user_fam, user_name, user_sname, firm_id) values (101, 'Иванов', 'Иван', "
          "'Иванович', 1)",
          "insert into users (user_id, user_fam, user_name, user_sname, firm_id) values (102, 'Петров', 'Пётр', "
          "'Петрович', 2)",
          "insert into event_log (log_id, ctrl_id, reader_id, user_id, token_id, event_date, event_code) values (1, "
          "10, 100, 101, 501, current_timestamp, 1)",
          "insert into event_log (log_id, ctrl_id, reader_id, user_id, token_id, event_date, event_code) values (2, "
          "10, 101, 102, 0, current_timestamp, 1)",
          "insert into event_log (log_id, ctrl_id, reader_id, user_id, event_date, event_code) values (3, 11, 110, "
          "101, current_timestamp, 1)",
          "insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'П', 'F', 'A')",
          "insert into oper_dep (prof_id, build_id, firm_id, dep_id) values (2, 0, 1, 0)"});
    const auto logIds = [] {
        QList<int> out;
        for (int r = 0; r < fmCtrl->quEvents->rowCount(); ++r)
            out << fmCtrl->quEvents->value(r, "log_id").toInt();
        return out;
    };
    open();
    standOn(10);
    fmCtrl->RzPageControl1->setCurrentWidget(fmCtrl->tshEvents);
    EXPECT_EQ(logIds(), (QList<int>{2, 1})) << "newest first, this controller's only";
    ASSERT_TRUE(fmCtrl->quEvents->locate("log_id", 1));
    EXPECT_EQ(fmCtrl->quEvents->field("user_name").toString(), "Иванов Иван Иванович");
    // Both copies work on the current event, chosen by the search above. Each must replace what is
    // on the clipboard: first the token's code, then the number printed on the card.
    fmCtrl->miCopyDSClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "0100000000000001");
    fmCtrl->miCopyCardClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "000.00001");
    delete fmCtrl;

    // Profile 2 sees the people of firm 1 only, while its controller scope is unlimited. Event 2
    // therefore disappears although controller 10 itself is still listed.
    login(1, 2, "F", "A");
    open();
    standOn(10);
    fmCtrl->RzPageControl1->setCurrentWidget(fmCtrl->tshEvents);
    EXPECT_EQ(logIds(), QList<int>{1}) << "people of the operator's firms only";
}

TEST_F(CtrlList, ThePictureFollowsTheCurrentController)
{
    // The picture is encoded in memory, so the test needs no file. Its size of 8 by 8 is what
    // identifies it after the way through the database.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    {
        // The picture goes in as a bound parameter, since raw bytes cannot be written into
        // statement text. The commit has to come before the window opens, whose reads would not
        // see pending rows.
        dbkit::TransactionGuard g(dm->trWrite);
        dbkit::execSql(dm->IBDB, dm->trWrite, "insert into photoes (photo_id, photo) values (7, :photo)",
                       dbkit::Params({{"photo", bytes}}));
        dbkit::execSql(dm->IBDB, dm->trWrite, "update controllers set photo_id=7 where ctrl_id=12");
        g.commit();
    }
    open();
    standOn(12);
    EXPECT_EQ(fmCtrl->imPhoto->picture().size(), QSize(8, 8));
    standOn(11);
    EXPECT_TRUE(fmCtrl->imPhoto->picture().isNull()) << "no picture: \"(нет фото)\"";
}

// A picture saved in the editor shows in the list's panel as soon as the
// editor closes, not after moving to another controller and back.
TEST_F(CtrlList, APictureSavedInTheEditorShowsAtOnce)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("door.bmp");
    // 12 by 6 has unequal sides, so swapped dimensions or some other picture would not pass.
    QImage image(12, 6, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(file, "BMP"));
    open();
    standOn(12);
    addDoor();
    const int id = fmCtrl->CtrlId();
    // A controller just added has no picture. Checking this first makes sure that the one seen
    // later came from the edit.
    ASSERT_TRUE(fmCtrl->imPhoto->picture().isNull());
    SetModalRunner([&](QDialog* d) {
        if (auto* ed = qobject_cast<TfmEditCtrl*>(d)) {
            ed->LoadPictureFile(file);
            ed->bbOKClick();
            EXPECT_TRUE(ed->Saved) << messages.join("\n").toStdString();
        }
        return 0;
    });
    // The current row is the same before and after the edit, so no change of row can cause the
    // panel to reload. The window has to do that itself once the editor closes.
    fmCtrl->formActions->action("bbEdit")->trigger();
    EXPECT_EQ(fmCtrl->CtrlId(), id);
    EXPECT_EQ(fmCtrl->imPhoto->picture().size(), QSize(12, 6));
}

TEST_F(CtrlList, TheListAndTheLoopsShowTheirStatesInWords)
{
    // Each row sets up one special look. Controller 11 reports another address and another mode
    // than the ones set. Loop 1203 is in use with mode 200, loop 1204 has flag 'F' and a measured
    // resistance, and loop 1201 stays unused for comparison.
    exec({"update controllers set invisible='Y' where ctrl_id=13",
          "update controllers set raddr=99, rmode_id=0 where ctrl_id=11",
          "update state_d set dev_mode=200, dev_state=1 where dev_id=1203",
          "update devices set shl_type=1 where dev_id=1203",
          "update devices set shl_type=1, flag='F' where dev_id=1204",
          "update state_d set dev_mode=1, dev_state=1, resistance=4321 where dev_id=1204"});
    open();
    fmCtrl->chbInvis->setChecked(false);
    // The look is worked out from a field name and a function that gives the row's other values,
    // because a colour may depend on several columns. The row is found by id, so any controller
    // can be asked about without moving the list.
    const auto look = [](int ctrl, const QString& field) {
        dbkit::DataSet* ds = fmCtrl->quCtrl;
        const int row = ds->findRow("ctrl_id", ctrl);
        return CtrlCellLook(field, [ds, row](const QString& f) { return ds->value(row, f); });
    };
    EXPECT_EQ(look(16, "status_name").text, "не используется");
    EXPECT_EQ(look(16, "status_name").foreground, QColor(Qt::red));
    EXPECT_EQ(look(13, "status_name").text, "Инициализация... (не опр)");
    standOn(11);
    EXPECT_EQ(shown("code_number"), "0B") << "in hex, on screen and on paper";
    EXPECT_EQ(look(11, "code_number").foreground, QColor(Qt::red)) << "the controller reported another address";
    EXPECT_EQ(look(11, "mode_name").foreground, QColor(Qt::red));
    EXPECT_FALSE(look(10, "code_number").foreground.isValid());
    standOn(14);
    EXPECT_EQ(shown("ser_num"), "0000");

    standOn(12);
    fmCtrl->RzPageControl1->setCurrentWidget(fmCtrl->tshShl1);
    dbkit::DataSet* shl = fmCtrl->quShl;
    const auto loop = [shl](int devId, const QString& field) {
        const int row = shl->findRow("dev_id", devId);
        return LoopCellLook(field, [shl, row](const QString& f) { return shl->value(row, f); });
    };
    ASSERT_TRUE(shl->locate("dev_id", 1203));
    EXPECT_EQ(shl->field("mode_name").toString(), "не исп.");
    EXPECT_EQ(loop(1203, "mode_name").background, QColor(0xFF, 0, 0)) << "mode 200 on a loop in use";
    EXPECT_EQ(loop(1201, "mode_name").background, QColor(0xC0, 0xC0, 0xC0)) << "a loop not in use";
    ASSERT_TRUE(shl->locate("dev_id", 1204));
    // 4321 ohms are shown in kiloohms with two decimals, hence 4.32. The comparison includes the
    // unit.
    EXPECT_EQ(shl->field("resistance").toString(), "4.32КОм");
    EXPECT_EQ(shl->field("shl_nz").toString(), "выкл");
    EXPECT_EQ(loop(1204, "mode_name").background, QColor(0xAD, 0xE6, 0xB0));
    EXPECT_EQ(loop(1204, "dev_name").background, QColor(0xFF, 0x85, 0x85)) << "its settings failed to reach it";
}

TEST_F(CtrlList, AControllersEventReReadsOnlyItsRowAndKeepsTheCurrentOne)
{
    open();
    standOn(10);
    // Three changes reach the database at once, but only controller 12 is announced at first.
    // Whatever else changes on screen before its own event was read without need.
    exec({"update state_c set status_id=3 where ctrl_id=12", "update state_c set status_id=3 where ctrl_id=13",
          "update state_r set state_id=2 where reader_id=100"});
    fmCtrl->CtrlChanged(12);
    EXPECT_EQ(fmCtrl->CtrlId(), 10);
    const auto status = [](int ctrl) {
        return fmCtrl->quCtrl->value(fmCtrl->quCtrl->findRow("ctrl_id", ctrl), "status_name").toString();
    };
    EXPECT_EQ(status(12), "Контроллер не отвечает");
    EXPECT_EQ(status(13), "Инициализация...") << "no event for it yet";
    // Stands on the second channel on purpose. On the first, a reload that jumps to the top would
    // pass unnoticed.
    ASSERT_TRUE(fmCtrl->quRead->locate("reader_id", 101));
    EXPECT_EQ(fmCtrl->quRead->value(fmCtrl->quRead->findRow("reader_id", 100), "mode_n").toString(), "Контроль")
        << "another controller's event leaves the details alone";
    // Controller 10 is the current one, so its event must re-read the channels as well as the list
    // row.
    fmCtrl->CtrlChanged(10);
    EXPECT_EQ(fmCtrl->quRead->value(fmCtrl->quRead->findRow("reader_id", 100), "mode_n").toString(),
              "Свободный проход");
    EXPECT_EQ(fmCtrl->quRead->field("reader_id").toInt(), 101) << "the current channel stays";
}

TEST_F(CtrlList, TheRegisteredHooksReachTheWindowOnlyWhileItIsOpen)
{
    // Registers the hooks through which events reach the windows. It is called without a window on
    // purpose: the hooks must look for one when an event arrives.
    registerHardwareWindows();
    TEventDispatch dispatch([] {}, AlarmPopups());
    dispatch.Dispatch("ctrl12"); // no window: nothing to do, nothing fails
    EXPECT_EQ(count("oper_log where msg_type=3"), 0);
    open();
    standOn(10);
    exec("update state_c set status_id=1 where ctrl_id=12");
    // The event's name carries the controller's id after "ctrl". The status changed in the
    // database just before shows in the list only because this event was handed on.
    dispatch.Dispatch("ctrl12");
    const auto status = [](int ctrl) {
        return fmCtrl->quCtrl->value(fmCtrl->quCtrl->findRow("ctrl_id", ctrl), "status_name").toString();
    };
    EXPECT_EQ(status(12), "ОК");
    EXPECT_EQ(fmCtrl->CtrlId(), 10);

    // The hardware server stopped: every row again.
    exec("update state_c set status_id=9");
    dispatch.Dispatch("devpoll_closed");
    for (int ctrl : {10, 11, 12, 13, 14, 15})
        EXPECT_EQ(status(ctrl), ctrl == 15 ? "линия не обслуживается" : "Менеджер опроса остановлен") << ctrl;
    EXPECT_EQ(fmCtrl->CtrlId(), 10);

    // A pass: the last events again.
    fmCtrl->RzPageControl1->setCurrentWidget(fmCtrl->tshEvents);
    // The tab is opened before the event is stored, so it has read an empty list. The row can then
    // appear only through the dispatched event.
    EXPECT_EQ(fmCtrl->quEvents->rowCount(), 0);
    exec("insert into event_log (log_id, ctrl_id, reader_id, event_date, event_code) values (1, 10, 100, "
         "current_timestamp, 1)");
    dispatch.Dispatch("event_pass");
    EXPECT_EQ(fmCtrl->quEvents->rowCount(), 1);
}

// ---------------------------------------------------------------- with the stand-in

struct CtrlListLive : CtrlList {
    QProcess devpoll;
    // The dispatcher must outlive the alerter, whose connection calls it through this member.
    std::unique_ptr<TEventDispatch> dispatch;
    std::unique_ptr<dbkit::EventAlerter> alerter;

    void startDevpoll()
    {
        // Everything that listens is in place before the process starts: the hooks, the
        // dispatcher, the alerter with its events, and the connection between them. Started
        // earlier, the server could announce a status that nobody hears and the list would stay
        // behind.
        registerHardwareWindows();
        dispatch = std::make_unique<TEventDispatch>([] {}, AlarmPopups());
        alerter = std::make_unique<dbkit::EventAlerter>(dm->IBDB);
        RegisterDatabaseEvents(*alerter);
        QObject::connect(alerter.get(), &dbkit::EventAlerter::eventAlert,
                         [this](const QString& name, int) { dispatch->Dispatch(name); });
        devpoll.start(DEVPOLL_PROGRAM, {"--db", file.path(), "--host", "host-a", "--poll-ms", "200"});
        ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
    }
    void TearDown() override
    {
        // A test may have stopped the process itself, so it is stopped here only if it still runs.
        // It must end before the database it works on is taken down.
        if (devpoll.state() != QProcess::NotRunning)
            StopProcess(devpoll);
        // The alerter goes before the dispatcher because its events are passed on to it. The base
        // follows last, as it deletes the window and ends the session that both worked with.
        alerter.reset();
        dispatch.reset();
        CtrlList::TearDown();
    }
    QString answer(int commandId)
    {
        // In SQL, joining text with null gives null, so a missing response is replaced by an empty
        // string to keep the flag. A refused command reads as "F 03".
        return value(QString("select flag||' '||coalesce(response_data, '') from control_commands where "
                             "command_id=%1")
                         .arg(commandId))
            .toString();
    }
};

TEST_F(CtrlListLive, TheListFollowsTheStateTheHardwareServerWrites)
{
    if (!QFile::exists(DEVPOLL_PROGRAM))
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    open();
    standOn(13);
    const auto status = [](int ctrl) {
        return fmCtrl->quCtrl->value(fmCtrl->quCtrl->findRow("ctrl_id", ctrl), "status_name").toString();
    };
    // Checked before the process starts, so that the change to "ОК" can only come from the server.
    EXPECT_EQ(status(10), "Инициализация...");
    startDevpoll();
    // The condition looks at the open list and not at the database. It becomes true only after the
    // whole way from the server's write through the event to the re-read row.
    const bool online = waitForStandIn([&] { return status(10) == "ОК" && status(13) == "ОК"; });
    // On a timeout the process's error output is printed, which is the only view of what went
    // wrong on the other side.
    ASSERT_TRUE(online) << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
    EXPECT_EQ(status(15), "линия не обслуживается") << "another host's line";
    EXPECT_EQ(fmCtrl->CtrlId(), 13);

    // A door mode through the stand-in comes back into the channel list.
    standOnChannel(0);
    fmCtrl->ChannelCommandClick(TChannelOp::ModeFreePassage);
    // The current channel row is read on each try. The window does not set the mode itself when it
    // queues the command, so the text proves that the server carried it out and reported back.
    EXPECT_TRUE(waitForStandIn([] { return fmCtrl->quRead->field("mode_n").toString() == "Свободный проход"; }));
    // A second and different mode follows, so the display must change once more and cannot pass by
    // still showing the first.
    fmCtrl->ChannelCommandClick(TChannelOp::ModeBlocking);
    EXPECT_TRUE(waitForStandIn([] { return fmCtrl->quRead->field("mode_n").toString() == "Заблокировано"; }));

    // Stopped in the middle of the test: the server announces its end, and the list must show it
    // in every polled row while keeping its place.
    StopProcess(devpoll);
    EXPECT_TRUE(waitForStandIn([&] { return status(10) == "Менеджер опроса остановлен"; }));
    EXPECT_EQ(fmCtrl->CtrlId(), 13);
}

TEST_F(CtrlListLive, TheHardwareServerRefusesAWrongGuardAndTakesTheRightOne)
{
    if (!QFile::exists(DEVPOLL_PROGRAM))
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    int wrong8 = 0, wrong54 = 0;
    {
        // The two wrong commands are queued and committed first, which gives them lower ids than
        // those the window adds below. The lookups by id rely on this.
        dbkit::TransactionGuard g(dm->trWrite);
        wrong8 = AddControlCommand(8, 11, 0, "A5 5A 3C C3 96 69 0F F0 80");
        wrong54 = AddControlCommand(54, 11, 0, "00 00 00 00 00 00 00 00 00");
        g.commit();
    }
    open();
    standOn(11);
    fmCtrl->miRewriteClick();
    fmCtrl->miDelUnusedClick();
    // The first code 8 after the wrong pair is the one the rewrite queued. Taking the smallest id
    // without the bound would find the wrong command again.
    const int right8 = value("select min(command_id) from control_commands where command_code=8 and command_id>" +
                             QString::number(wrong54))
                           .toInt();
    // The removal was queued last, so the largest id with code 54 is the right one and not
    // wrong54.
    const int right54 = value("select max(command_id) from control_commands where command_code=54").toInt();
    // The server starts only when all four commands are queued. It then meets them in a fixed
    // order, and the lookups above cannot race with it.
    startDevpoll();
    const bool done = waitForStandIn(
        [&] {
            // Waits until none of the four is still marked 'Y', whether it succeeded or failed.
            // Other commands queued by the rewrite are left out of the wait.
            return value("select count(*) from control_commands where flag='Y' and command_id in (" +
                         QStringList{QString::number(wrong8), QString::number(wrong54), QString::number(right8),
                                     QString::number(right54)}
                             .join(",") +
                         ")")
                       .toInt() == 0;
        });
    ASSERT_TRUE(done) << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
    // Both codes must be turned down with the same answer, flag F and response 03. This shows that
    // the server checks the guard for each of the two commands.
    EXPECT_EQ(answer(wrong8), "F 03");
    EXPECT_EQ(answer(wrong54), "F 03");
    // Only the flag is compared, as the response to an accepted command is of no concern here. X
    // against F is what separates the right guard from the wrong one.
    EXPECT_EQ(answer(right8).left(1), "X");
    EXPECT_EQ(answer(right54).left(1), "X");
}

} // namespace
