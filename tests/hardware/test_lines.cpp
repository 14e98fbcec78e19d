// The communication lines: the list and its editor driven as an operator
// drives them against a real database, and the list's live state following
// the hardware-server stand-in.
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
#include "client.h"
#include "ed_client.h"
#include "alarm.h"
#include "eventdispatch.h"
#include "fr_preview.h"
#include "formactions.h"
#include "hardware.h"
#include "registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Building 1 and two lines: 1 "Линия 1" on host-a in building 1 with
// controller 5, and 2 "Линия 2" on host-b with no controller.
struct Lines : SessionFixture {

    void SetUp() override
    {
        SessionFixture::SetUp();
        exec({"insert into buildings (build_id, build_name) values (1, 'Корпус А')",
              "insert into clients (client_id, client_name, client_ip, com_number, sernum, speed_com, speed_off_com, "
              "speed_comex, speed_time, speed_act, log_on, com_on, fast_update_bd, need_init, dop, build_id) values "
              "(1, 'Линия 1', 'host-a', 3, 'FT01', 2, 60, 2, 10, 2, 'N', 'Y', 'N', 'N', 1, 1)",
              "insert into clients (client_id, client_name, client_ip, com_number, sernum, speed_com, speed_off_com, "
              "speed_comex, speed_time, speed_act, log_on, com_on, fast_update_bd, need_init, dop, build_id) values "
              "(2, 'Линия 2', 'host-b', 4, '', 2, 60, 2, 10, 2, 'N', 'Y', 'N', 'N', 1, 0)",
              "insert into state_cl (client_id, status, refresh) values (1, 0, current_timestamp)",
              "insert into state_cl (client_id, status, refresh) values (2, 0, current_timestamp)",
              "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id) "
              "values (5, 1, 1, 1, 'Вход', 1, 0)",
              "set generator client_id_gen to 2"});
    }

    // Goes from the test's own objects down to the database. The modal runner is cleared first
    // because its lambda may refer to locals of a finished test, and the form is deleted while the
    // database its queries use is still there. One test deletes the form itself, so fmClient must
    // read as null after that for this delete to do no harm.
    void TearDown() override
    {
        SetModalRunner(nullptr);
        delete fmClient;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    TfmClient& open()
    {
        ShowClientForm();
        // The activation handler is called directly, so the list is ready without waiting for the
        // window system to activate the window.
        fmClient->FormActivate();
        return *fmClient;
    }

    // Runs the editor the list opens with `fill`, which saves or cancels.
    void onEditor(const std::function<void(TfmEdClient&)>& fill)
    {
        // The runner stands in for the dialog's modal loop: when the list opens the editor, fill
        // runs on it and the call returns to the list. The function is captured by value, so a
        // temporary lambda passed by a test lives as long as the runner. The cast is unchecked, so
        // only actions that open a TfmEdClient may run while this runner is set.
        SetModalRunner([fill](QDialog* d) {
            fill(*static_cast<TfmEdClient*>(d));
            return 0;
        });
    }

    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with
    // whatever line was current before.
    void standOn(int clientId) { ASSERT_TRUE(fmClient->quClients->locate("client_id", clientId)); }

    // Reads the current row of the list's dataset, not the database, so its result depends on the
    // last standOn and on the list having been re-read.
    QString shown(const QString& field) { return fmClient->quClients->field(field).toString(); }

    // Finds a grid column by its field name, so the tests don't depend on the column order. Gives
    // -1 when the grid has no such column.
    int column(const QString& field)
    {
        for (int c = 0; c < fmClient->RzDBGrid1->model()->columnCount(); ++c)
            if (fmClient->RzDBGrid1->fieldOf(c) == field)
                return c;
        return -1;
    }

    // Counts the waiting rows of one command code. The extra condition is appended as it is, so it
    // must begin with "and": code 101 with "and client_ip='host-b'" becomes "control_commands
    // where command_code=101 and flag='Y' and client_ip='host-b'".
    int commands(int code, const QString& where = {})
    {
        return count(QString("control_commands where command_code=%1 and flag='Y' ").arg(code) + where);
    }

    // Rights are kept per profile and form, so the update finds the profile of operator 1 and the
    // function row of fmClient. The argument is the bare assignment list of the SET clause.
    void revoke(const QString& flags)
    {
        exec("update oper_func set " + flags +
             " where prof_id=(select prof_id from opers where oper_id=1) and "
             "func_id=(select func_id from skud_func where form_name='fmClient')");
    }
};

TEST_F(Lines, NewLineIsStoredWithItsFixedSettingsLiveStateAndReloadOfItsHost)
{
    open();
    onEditor([](TfmEdClient& f) {
        EXPECT_EQ(f.edSpeed_off->value(), 60);
        EXPECT_EQ(f.edSpeed_time->value(), 10);
        EXPECT_TRUE(f.chbComon->isChecked());
        // The apostrophes check that the name reaches both the clients table and the operator log
        // intact; the SQL literals below double them for that reason.
        f.edName->setText("Линия 'Север'");
        f.cbIP->setEditText("host-new");
        f.edCom->setText("7");
        f.chbFTDI->setChecked(true);
        f.edSerNum->setText("FT77");
        f.edSpeed_off->setValue(1500); // shown as "1 500"
        f.chbLog->setChecked(true);
        f.bbSave->click();
        EXPECT_TRUE(f.Saved);
    });
    // The trigger returns only after the runner has filled in and saved the editor, so the checks
    // that follow see the finished work.
    fmClient->formActions->action("bbAdd")->trigger();

    const QString row = "clients where client_id=3 ";
    EXPECT_EQ(value("select client_name from " + row).toString(), "Линия 'Север'");
    // One count over all columns: a single wrong value gives 0 instead of 1. The columns the
    // lambda never touches, such as speed_com, need_init and dop, pin what the editor writes by
    // itself. need_init must be Y here, unlike in the rows inserted by SetUp.
    EXPECT_EQ(count(row + "and client_ip='host-new' and com_number=7 and sernum='FT77' and speed_com=2 and "
                          "speed_comex=2 and speed_act=2 and speed_off_com=1500 and speed_time=10 and log_on='Y' "
                          "and com_on='Y' and fast_update_bd='N' and need_init='Y' and dop=1 and build_id=0 and "
                          "oper_id=1"),
              1);
    EXPECT_EQ(count("state_cl where client_id=3 and status=0"), 1);
    // The reload is addressed by host name with client_id 0, so it is not tied to the new line's
    // id.
    EXPECT_EQ(commands(101, "and client_ip='host-new' and client_id=0"), 1);
    EXPECT_EQ(count("oper_log where msg_type=7 and n_msg='Линия связи \"Линия ''Север''\" добавлена в систему'"), 1);
    EXPECT_EQ(fmClient->ClientId, 3) << "the list stands on the new line";
    EXPECT_EQ(SelClientId, 3);
    // The write transaction must be finished once the editor closes; one left open would go on
    // holding its row locks.
    EXPECT_FALSE(dm->trWrite.isActive());
}

TEST_F(Lines, EditorRefusesIncompleteInputAndWritesNothing)
{
    struct Case {
        const char* what;
        std::function<void(TfmEdClient&)> spoil;
        QString message;
    };
    // Each case spoils one thing in a valid form. The converter case clears the port too, yet
    // expects only the converter message: with the FTDI box checked, the serial number is required
    // in place of the port. The last two cases empty the number boxes rather than enter zero, so
    // it is the blank that is refused.
    const Case cases[] = {
        {"no port", [](TfmEdClient& f) { f.edCom->clear(); }, "Не указан ком-порт."},
        {"no converter",
         [](TfmEdClient& f) {
             f.edCom->clear();
             f.chbFTDI->setChecked(true);
         },
         "Не указан номер FTDI-конвертера."},
        {"name taken", [](TfmEdClient& f) { f.edName->setText("Линия 2"); },
         "Линия связи с таким наименованием уже существует!"},
        {"no timeout", [](TfmEdClient& f) { f.edSpeed_off->clear(); }, "Не указано время таймаута!"},
        {"no period", [](TfmEdClient& f) { f.edSpeed_time->clear(); }, "Не указан период синхронизации!"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The comparison below is with the whole message list, so a message left over from the
        // previous case would fail this one.
        messages.clear();
        onEditor([&](TfmEdClient& f) {
            f.edName->setText("Линия 3");
            f.cbIP->setEditText("host-c");
            f.edCom->setText("1");
            // Runs after the valid values are set, so it overrides them and the refusal can come
            // only from the spoiled field.
            c.spoil(f);
            f.bbSave->click();
            EXPECT_FALSE(f.Saved);
        });
        fmClient->bbAddClick();
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_EQ(count("clients"), 3);
        EXPECT_EQ(count("control_commands"), 0);
    }
}

TEST_F(Lines, EditAsksForReinitialisationOnlyForTheServersSettings)
{
    open();
    standOn(1);
    // Name and note alone: no question, no command; another line's name is
    // allowed for an existing line.
    onEditor([](TfmEdClient& f) {
        EXPECT_EQ(f.edName->text(), "Линия 1");
        EXPECT_EQ(f.edCom->text(), "3");
        EXPECT_EQ(f.cbIP->currentText(), "host-a");
        EXPECT_EQ(f.cbBuild->currentValue(), "1");
        f.edName->setText("Линия 2");
        f.edNote->setText("у входа");
        f.bbSave->click();
        EXPECT_TRUE(f.Saved);
    });
    fmClient->bbEditClick();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(count("clients where client_id=1 and client_name='Линия 2' and description='у входа'"), 1);
    EXPECT_EQ(count("control_commands"), 0);
    EXPECT_EQ(count("oper_log where msg_type=8 and n_msg='Параметры Линии связи \"Линия 2\" изменены.'"), 1);

    // The timeout: asked; No still saves, Yes queues command 100 for the line.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        questions.clear();
        answerYes = yes;
        onEditor([&](TfmEdClient& f) {
            // The timeout goes from 60 to 90 on the No pass and from 90 to 2000 on the Yes pass.
            // Both differ from the stored value, so the question is due each time.
            f.edSpeed_off->setValue(yes ? 2000 : 90);
            f.bbSave->click();
            EXPECT_TRUE(f.Saved);
        });
        fmClient->bbEditClick();
        EXPECT_EQ(questions, QStringList{"Измененные характеристики вступят в силу после переинициализации Сервера "
                                         "оборудования. \nВыполнить переинициализацию сейчас?"});
        EXPECT_EQ(value("select speed_off_com from clients where client_id=1").toInt(), yes ? 2000 : 90);
        // The only controller in the data has id 5, so ctrl_id=1 in this row is the id of the
        // line.
        EXPECT_EQ(commands(100, "and ctrl_id=1 and reader_code_number=0 and command_data='1'"), yes ? 1 : 0);
    }

    // The editor writes fast_update_bd off: for a line that had it on, that
    // is a change of the server's settings too.
    exec("update clients set fast_update_bd='Y' where client_id=1");
    questions.clear();
    answerYes = false;
    onEditor([](TfmEdClient& f) {
        // Only the note is edited, so the question can come only from fast_update_bd. The update
        // above went past the form, so the comparison must use a value read after it.
        f.edNote->setText("у выхода");
        f.bbSave->click();
        EXPECT_TRUE(f.Saved);
    });
    fmClient->bbEditClick();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(value("select fast_update_bd from clients where client_id=1").toString(), "N");
}

TEST_F(Lines, BuildingNoneGoesToTheLineAndItsControllers)
{
    open();
    standOn(1);
    onEditor([](TfmEdClient& f) {
        // Index 0 is the entry for no building and is stored as build_id 0. Controller 5 began in
        // building 1 and must move along with its line.
        f.cbBuild->setCurrentIndex(0);
        f.bbSave->click();
    });
    fmClient->bbEditClick();
    EXPECT_EQ(value("select build_id from clients where client_id=1").toInt(), 0);
    EXPECT_EQ(value("select build_id from controllers where ctrl_id=5").toInt(), 0);
}

TEST_F(Lines, AFailingSaveRollsBackSaysSoAndKeepsTheEditorOpen)
{
    open();
    standOn(2);
    // Another workstation holds the line.
    SecondWorkstation peer(file);
    // The update stays uncommitted in another connection, so row 2 is locked and the editor's own
    // update of it fails.
    peer.hold({"update clients set description='занято' where client_id=2"});
    onEditor([](TfmEdClient& f) {
        f.edCom->setText("9");
        f.bbSave->click();
        // Checked inside the runner, while the editor is still open: the save is not reported as
        // done and the typed port is still there for another try.
        EXPECT_FALSE(f.Saved);
        EXPECT_EQ(f.edCom->text(), "9");
    });
    fmClient->bbEditClick();
    peer.release();
    // Must be an ASSERT, since calling last() on an empty list is undefined.
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().startsWith("Не удается сохранить линию связи. Обратитесь к администратору СКД."))
        << messages.last().toStdString();
    EXPECT_EQ(value("select com_number from clients where client_id=2").toInt(), 4);
    EXPECT_EQ(count("control_commands"), 0);
    // The error entry is present although the save was rolled back, so it must not be written as
    // part of the work that is undone.
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting 'fmEdClient '"), 1);
    EXPECT_FALSE(dm->trWrite.isActive());
}

TEST_F(Lines, DeleteAsksQueuesTheReloadAndRemovesTheLineWithItsState)
{
    open();
    standOn(2);
    // The test leaves answerYes alone and so relies on the fixture answering Yes by default.
    fmClient->bbDelClick();
    EXPECT_EQ(questions, QStringList{"Удалить линию связи \"Линия 2\"?"});
    EXPECT_EQ(count("clients where client_id=2"), 0);
    EXPECT_EQ(count("state_cl where client_id=2"), 0);
    // The reload is found by host, because the line it concerns no longer exists.
    EXPECT_EQ(commands(101, "and client_ip='host-b'"), 1);
    EXPECT_EQ(count("oper_log where msg_type=9 and n_msg='Линия связи \"Линия 2\" id=2 удалена из системы'"), 1);
    EXPECT_EQ(fmClient->quClients->rowCount(), 1);

    // Line 1 is now the last line (the placeholder line 0 does not count),
    // and it has a controller besides.
    standOn(1);
    messages.clear();
    fmClient->bbDelClick();
    EXPECT_EQ(messages, QStringList{"В системе должна присутствовать хотя бы одна линия связи!"});
    EXPECT_EQ(count("clients where client_id=1"), 1);
}

TEST_F(Lines, DeleteIsRefusedOrFailsWithoutChangingAnything)
{
    open();
    standOn(1);
    fmClient->bbDelClick();
    EXPECT_EQ(messages, QStringList{"Невозможно удалить линию связи из-за наличия на ней контроллеров"});
    // A line with controllers is refused before the operator is asked anything.
    EXPECT_TRUE(questions.isEmpty());

    // A delete answered No, then one that meets a lock of another workstation.
    standOn(2);
    answerYes = false;
    fmClient->bbDelClick();
    EXPECT_EQ(count("clients where client_id=2"), 1);
    answerYes = true;
    messages.clear();
    SecondWorkstation peer(file);
    peer.hold({"update clients set description='занято' where client_id=2"});
    fmClient->bbDelClick();
    peer.release();
    EXPECT_EQ(questions.size(), 2);
    // Guards the index below. The failure text is the second message of this attempt.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith("Не удается удалить линию связи.")) << messages[1].toStdString();
    EXPECT_EQ(count("clients where client_id=2"), 1);
    // The delete also removes the state row and queues a reload, so the state row must still be
    // here and no command may be left behind.
    EXPECT_EQ(count("state_cl where client_id=2"), 1);
    EXPECT_EQ(count("control_commands"), 0);
    EXPECT_EQ(count("oper_log where msg_type=9"), 0);
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting 'fmClient '"), 1);
    EXPECT_FALSE(dm->trWrite.isActive());
}

TEST_F(Lines, CellClicksTurnPollingAndProtocolOverWithoutCommands)
{
    open();
    standOn(2);
    // Each field is turned over and back: com_on goes Y, N, Y and log_on goes N, Y, N. The line
    // ends as it began, which the check after the loop uses.
    const struct {
        const char* field;
        const char* stored;
        const char* shownAfter;
    } clicks[] = {{"com_on", "N", "выкл"}, {"com_on", "Y", "вкл"}, {"log_on", "Y", "вкл"}, {"log_on", "N", "выкл"}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.field);
        fmClient->RzDBGrid1CellClick(column(c.field));
        EXPECT_EQ(value(QString("select %1 from clients where client_id=2").arg(c.field)).toString(), c.stored);
        EXPECT_EQ(shown(c.field), c.shownAfter);
        EXPECT_EQ(fmClient->ClientId, 2);
    }
    // A click in a column that is not a switch must leave both flags alone.
    fmClient->RzDBGrid1CellClick(column("client_name"));
    EXPECT_EQ(count("clients where client_id=2 and com_on='Y' and log_on='N'"), 1);
    EXPECT_EQ(count("control_commands"), 0);
    EXPECT_TRUE(messages.isEmpty());
}

// The text the grid draws in a cell.
struct CellText : DataGridDelegate {
    using DataGridDelegate::DataGridDelegate;
    // Gets the text without painting: initStyleOption fills the option with what the delegate
    // would draw. It is protected in Qt's delegate, hence the derived class.
    QString of(const QModelIndex& index) const
    {
        QStyleOptionViewItem o;
        initStyleOption(&o, index);
        return o.text;
    }
};

TEST_F(Lines, ListShowsTheLiveStateWithTheTimeOfItsLastUpdate)
{
    // Written before the form opens, so the list loads it on its first read. Day 4 and month 3
    // differ, so a swapped date format would show.
    exec("update state_cl set status=3, refresh='2026-03-04 05:06:07' where client_id=2");
    open();
    standOn(2);
    CellText cell(fmClient->RzDBGrid1);
    const int row = fmClient->quClients->currentRow();
    const auto text = [&](const QString& field) {
        return cell.of(fmClient->RzDBGrid1->model()->index(row, column(field)));
    };
    EXPECT_EQ(text("status"), "Контроллер не отвечает");
    EXPECT_EQ(text("refresh"), "04.03.2026 05:06:07");
    EXPECT_EQ(text("com_on"), "вкл");
    EXPECT_EQ(text("build_name"), "");
}

TEST_F(Lines, ListPrintsItsRowsOnTheTemplate)
{
    open();
    QStringList printed;
    // Must be queued before the print action. That action blocks in the modal preview, whose own
    // event loop then fires this timer; closing the preview is what lets the trigger return.
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<TfmPreview*>(QApplication::activeModalWidget());
        ASSERT_TRUE(preview);
        if (const auto report = preview->prepared())
            for (const auto& page : report->pages)
                for (const auto& item : page.items)
                    printed << item.text;
        preview->close();
    });
    fmClient->formActions->action("bbPrint")->trigger();
    for (const QString& t : QStringList{"Линии связи", "Наименование", "Последнее обновление", "Линия 1",
                                        "Линия 2", "host-b", "Всего: 2"})
        EXPECT_TRUE(printed.contains(t)) << t.toStdString() << " in " << printed.join("|").toStdString();
}

TEST_F(Lines, ContextMenuSwitchesLoggingAndReloadsTheHardwareServer)
{
    open();
    standOn(2);
    // The menu text names what the next click will do, so it reads "enable" while log_on is N and
    // must flip after each switch.
    EXPECT_EQ(fmClient->miLog->text(), "Включить логгирование");
    fmClient->miLog->trigger();
    EXPECT_EQ(value("select log_on from clients where client_id=2").toString(), "Y");
    EXPECT_EQ(fmClient->miLog->text(), "Выключить логгирование");
    fmClient->miLog->trigger();
    EXPECT_EQ(value("select log_on from clients where client_id=2").toString(), "N");
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Линия связи \"Линия 2\" - включение логгирования '"), 1);
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Линия связи \"Линия 2\" - отключение логгирования '"), 1);

    // Reloading twice leaves one waiting row for the host.
    fmClient->miReload->trigger();
    fmClient->miReload->trigger();
    EXPECT_EQ(commands(101, "and client_ip='host-b'"), 1);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(Lines, RightsAreCheckedWhereEachActionRuns)
{
    revoke("flag_insert='N', flag_update='N', flag_delete='N'");
    open();
    // Lets pending events run before the visibility of the actions is read.
    QApplication::processEvents();
    EXPECT_FALSE(fmClient->formActions->action("bbAdd")->isVisible());
    EXPECT_FALSE(fmClient->formActions->action("bbDel")->isVisible());
    EXPECT_TRUE(fmClient->formActions->action("bbPrint")->isVisible());
    standOn(2);
    // Any dialog that opens from here on is recorded as a failure, so a missing rights check shows
    // even if nothing gets written.
    SetModalRunner([](QDialog*) -> int {
        ADD_FAILURE() << "no editor may open";
        return 0;
    });
    // Qt delivers shortcuts only within the active window, so the form is made active and the grid
    // focused before the keys are sent.
    QApplication::setActiveWindow(fmClient);
    fmClient->RzDBGrid1->setFocus();
    QTest::keyClick(fmClient->RzDBGrid1, Qt::Key_Delete);
    QTest::keyClick(fmClient->RzDBGrid1, Qt::Key_Insert);
    fmClient->formActions->action("bbDel")->trigger();
    fmClient->formActions->action("bbAdd")->trigger();
    fmClient->formActions->action("bbEdit")->trigger();
    fmClient->RzDBGrid1CellClick(column("com_on"));
    // Six attempts, six refusals: the Delete and Insert keys, the three actions and the click on
    // com_on. Hiding the buttons is not enough; each way in has to make the check itself.
    EXPECT_EQ(messages, QStringList(6, Refusal));
    EXPECT_EQ(count("clients where client_id=2 and com_on='Y'"), 1);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(Lines, ScopeLimitsTheListAndAddingNeedsTheWholeHardware)
{
    // Profile 1 holds line 2 (building none); profile 2 holds nothing.
    exec("insert into oper_readers (prof_id, build_id, client_id, ctrl_id, reader_id) values (1, 0, 2, 0, 0)");
    const struct {
        const char* level;
        int prof;
        QList<int> lines;
        bool add;
    } cases[] = {{"A", 1, {1, 2}, true}, {"B", 1, {2}, false}, {"C", 1, {2}, false},
                 {"R", 1, {2}, false},   {"C", 2, {}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.level).arg(c.prof).toStdString());
        // The login must come before the form opens, because the list and the buttons depend on
        // the operator's level and profile.
        login(1, c.prof, "A", c.level);
        open();
        QList<int> ids;
        for (int r = 0; r < fmClient->quClients->rowCount(); ++r)
            ids << fmClient->quClients->value(r, "client_id").toInt();
        EXPECT_EQ(ids, c.lines);
        EXPECT_EQ(messages, c.lines.isEmpty() ? QStringList{"В системе нет ни одной линии связи!"} : QStringList{});
        EXPECT_EQ(fmClient->formActions->action("bbAdd")->isVisible(), c.add);
        messages.clear();
        // Each pass needs a form opened under its own login. TearDown deletes through the same
        // pointer after the last pass.
        delete fmClient;
    }
}

TEST_F(Lines, LiveStateFollowsTheHardwareServer)
{
    if (!QFile::exists(DEVPOLL_PROGRAM))
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    registerHardwareWindows();
    // Declared before the alerter and so destroyed after it: the connected lambda holds a
    // reference to this object and must not outlive it.
    TEventDispatch dispatch([] {}, AlarmPopups());
    dbkit::EventAlerter alerter(dm->IBDB);
    RegisterDatabaseEvents(alerter);
    QObject::connect(&alerter, &dbkit::EventAlerter::eventAlert,
                     [&](const QString& name, int) { dispatch.Dispatch(name); });
    open();
    standOn(1);
    EXPECT_EQ(shown("status"), "Нет данных");

    QProcess devpoll;
    devpoll.start(DEVPOLL_PROGRAM, {"--db", file.path(), "--host", "host-a", "--poll-ms", "200"});
    ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
    // The result is kept rather than asserted at once, so the process is stopped first and its
    // whole error output can be shown if the line never came online.
    const bool online = waitForStandIn([&] { return shown("status") == "ОК"; });
    StopProcess(devpoll);
    ASSERT_TRUE(online) << QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
    EXPECT_EQ(fmClient->ClientId, 1) << "the re-read keeps the current line";
    // The final state may reach the list only after the process has ended, so this waits for it
    // too.
    EXPECT_TRUE(waitForStandIn([&] { return shown("status") == "Менеджер опроса остановлен"; }));
    EXPECT_EQ(fmClient->ClientId, 1);
    EXPECT_EQ(fmClient->quClients->rowCount(), 2);
}

} // namespace
