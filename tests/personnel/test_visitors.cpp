// The visitor list against the real database: whom each filter lists (for a
// full and a limited operator, whatever is typed), blocking a pass and what
// a visitor without one can do, what a delete leaves behind, and the pass
// grid following passes the hardware server makes.
#include "CardCodes.h"
#include "ModalRunner.h"
#include "Peer.h"
#include "ServerWakeups.h"
#include "StopProcess.h"
#include "StandIn.h"
#include "Wait.h"
#include "test_mdi_fixture.h"

#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Sql.h"
#include "edVisitor.h"
#include "formactions.h"
#include "fr_preview.h"
#include "mdi.h"
#include "personnel.h"
#include "registry.h"
#include "tokencodes.h"
#include "visitors.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "DateField.h"
#include "TimeEdit.h"

#include <algorithm>

namespace {

// HardwareAndPeople (visitor 105 "Гость" of firm 3) and three visitors:
//   201 Смирнов (firm 1), a pass request, passport "45 01 123456", pass 21
//       with rights on readers 70 and 80
//   202 Смирнова (firm 2), no pass
//   203 O'Brien (firm 3), pass 23 blocked
struct Visitors : MdiFixture {

    // Runs before each test. Only 201 gets a sign of 4 and a passport, so the request and passport
    // filters each have one visitor to find. Pass 21 gets dates, and rights that are open and
    // marked 'N', because the delete test checks that all of these change.
    void SetUp() override
    {
        MdiFixture::SetUp();
        exec(HardwareAndPeople());
        exec({"insert into profiles values (1, 'Гости', '', current_timestamp, 1)",
              "insert into users (user_id, user_fam, user_name, user_sname, firm_id, dep_id, visitor, sign, passport) "
              "values (201, 'Смирнов', 'Семён', 'Семёнович', 1, 10, 'Y', 4, '45 01 123456')",
              "insert into users (user_id, user_fam, user_name, user_sname, firm_id, dep_id, visitor) values (202, "
              "'Смирнова', 'Софья', 'Сергеевна', 2, 11, 'Y')",
              "insert into users (user_id, user_fam, user_name, user_sname, firm_id, dep_id, visitor) values (203, "
              "'O''Brien', 'John', '', 3, 12, 'Y')",
              tokenSql(21, 201, "'N'"), tokenSql(23, 203, "'Y'"),
              "update tokens set beg_date='2026-01-01 09:00:00', end_date='2026-01-02 18:00:00', "
              "give_date='2026-01-01 09:00:00' where token_id=21",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (70, 21, 1, "
              "255, 'N')",
              "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (80, 21, 1, "
              "255, 'N')"});
        registerPersonnelWindows();
    }

    // Test lambdas given to SetModalRunner capture locals by reference, so the runner is dropped
    // before anything else can call it. The window goes before the base fixture is torn down. The
    // null check matters for tests that never open the window and for the last one, which deletes
    // it itself.
    void TearDown() override
    {
        SetModalRunner(nullptr);
        if (fmVisitors) {
            fmVisitors->close();
            delete fmVisitors;
        }
        MdiFixture::TearDown();
    }

    // Builds the insert for a token of profile 1, the one SetUp adds. `blocked` goes in as it
    // stands, so callers pass a ready SQL literal such as "'N'"; the three codes are plain text
    // and are quoted here.
    static QString tokenSql(int id, int user, const QString& blocked)
    {
        const QString code = codeOf(id);
        return QString("insert into tokens (token_id, token_code_number, token_code_card, token_code_mix, user_id, "
                       "profile_id, blocked) values (%1, %2, %3, %4, %5, 1, %6)")
            .arg(id)
            .arg(Sql::quote(code), Sql::quote(TokenCardCode(code)), Sql::quote(Wiegand26Code(code)))
            .arg(user)
            .arg(blocked);
    }

    // Runs the filter's query without the window, so a case tests the SQL and its bound values
    // alone. The ids are sorted, so expected lists are written in ascending order whatever order
    // the query returns.
    QList<int> listed(const TVisitorFilter& f)
    {
        const TVisitorListQuery q = VisitorsListQuery(f);
        dbkit::DataSet ds(dm->IBDB, dm->trRead);
        ds.setSelectSql(q.sql);
        ds.params() = q.params;
        ds.open();
        // Fetches to the end so that the loop over rowCount() covers the whole result.
        ds.fetchAll();
        QList<int> ids;
        for (int r = 0; r < ds.rowCount(); ++r)
            ids << ds.value(r, "user_id").toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // ShowVisitorsForm leaves the window in the global fmVisitors. The returned pointer is only
    // borrowed: TearDown deletes the window.
    TfmVisitors* open()
    {
        ShowVisitorsForm();
        return fmVisitors;
    }

    // Joins both columns of token 0 into one string, so a single comparison before and after an
    // action shows whether either has changed.
    QString tokenZero() { return value("select flag || blocked from tokens where token_id=0").toString(); }
};

TVisitorFilter byFam(const QString& fam)
{
    TVisitorFilter f;
    f.fam = fam;
    return f;
}

TEST_F(Visitors, FiltersBindWhatIsTypedAndKeepTheOperatorsScope)
{
    // Pasted into a quoted LIKE pattern, this text would close the quote and add "or 1=1", listing
    // everybody. Bound as a value it is just a surname that nobody has.
    const QString injection = "x%' or 1=1 or u.user_fam like '";
    TVisitorFilter firm1;
    firm1.firmId = 1;
    TVisitorFilter typedFirm;
    typedFirm.firmText = "БЕТ";
    TVisitorFilter passport;
    passport.passport = "01 12";
    TVisitorFilter issued;
    issued.issued = true;
    TVisitorFilter requests;
    requests.requests = true;
    TVisitorFilter dep;
    dep.depText = "цех";
    // `level` is the operator's department level and `depRows` holds the rows of that scope. Of a
    // row's three numbers, the B case fills the first, F the second and D the third: "0, 1, 0"
    // with F leaves firm 1, hence only 201.
    const struct {
        const char* what;
        QString level;
        QStringList depRows;
        TVisitorFilter filter;
        QList<int> ids;
    } cases[] = {
        {"everybody: visitors only", "A", {}, {}, {105, 201, 202, 203}},
        {"surname fragment, any case", "A", {}, byFam("СМИР"), {201, 202}},
        {"an apostrophe", "A", {}, byFam("o'b"), {203}},
        {"wildcards taken literally", "A", {}, byFam("%"), {}},
        {"an injection finds nobody", "A", {}, byFam(injection), {}},
        {"a chosen firm", "A", {}, firm1, {201}},
        {"a typed firm fragment", "A", {}, typedFirm, {202}},
        {"a typed department fragment", "A", {}, dep, {201}},
        {"passport", "A", {}, passport, {201}},
        {"holding a pass", "A", {}, issued, {201, 203}},
        {"pass requests", "A", {}, requests, {201}},
        {"firm scope", "F", {"0, 1, 0"}, {}, {201}},
        {"firm scope, injection", "F", {"0, 1, 0"}, byFam(injection), {}},
        {"firm scope, a match outside it", "F", {"0, 1, 0"}, byFam("Смирнова"), {}},
        {"building scope", "B", {"2, 0, 0"}, {}, {202}},
        {"department scope", "D", {"0, 0, 12"}, {}, {105, 203}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each limited case builds profile 3 anew, so the rows of the case before are removed
        // first, the scope rows ahead of the profile they refer to. For the first case there is
        // nothing to delete.
        exec({"delete from oper_dep where prof_id=3", "delete from oper_profiles where prof_id=3"});
        if (c.level == "A") {
            // Full access logs in with profile 1 and needs no scope rows, which is why `depRows`
            // is empty in those cases.
            login(1, 1, "A", "A");
        } else {
            exec(Profile(3, c.level, "A", c.depRows, {}));
            login(1, 3, c.level, "A");
        }
        EXPECT_EQ(listed(c.filter), c.ids);
    }
}

TEST_F(Visitors, TheWindowFiltersAsTypedAndCountsItsRows)
{
    TfmVisitors* w = open();
    EXPECT_EQ(w->quUsers->rowCount(), 4);
    EXPECT_EQ(w->laCount->text(), "Показано посетителей: 4");
    w->edFam->setText("x%' or 1=1 or u.user_fam like '");
    // Return in the surname field has to apply the filter by itself; nothing else refreshes the
    // list here.
    QTest::keyClick(w->edFam, Qt::Key_Return);
    EXPECT_EQ(w->quUsers->rowCount(), 0);
    EXPECT_EQ(w->laCount->text(), "Показано посетителей: 0");
    // With no rows there is no current visitor, so the actions that need one must be off.
    EXPECT_FALSE(w->formActions->action("bbEdit")->isEnabled());
    EXPECT_FALSE(w->formActions->action("bbBlock")->isEnabled());
    // The surname is emptied before the next filter is tried: left in place, it would go on
    // matching nobody.
    w->edFam->clear();
    w->chbZayav->setChecked(true);
    w->OpenList();
    ASSERT_EQ(w->quUsers->rowCount(), 1);
    EXPECT_EQ(w->quUsers->field("user_id").toInt(), 201);
    // CurrentUserId has to follow the row the list stands on after a refresh, here the only one.
    EXPECT_EQ(w->CurrentUserId, 201);
}

TEST_F(Visitors, OnlyAVisitorWithAPassCanBeBlockedOrUnblocked)
{
    QStringList dialogs;
    // Takes the place of running a dialog: it notes the class name and answers Rejected, so the
    // test sees which dialog was asked for and nothing is saved through it.
    SetModalRunner([&](QDialog* d) {
        dialogs << d->metaObject()->className();
        return int(QDialog::Rejected);
    });
    TfmVisitors* w = open();
    QAction* block = w->formActions->action("bbBlock");
    // Taken after the window is open, so that the later comparisons show only what the blocking
    // action did.
    const QString zero = tokenZero();
    const int commands = count("control_commands");

    // No pass: nothing to block, and the placeholder token stays untouched
    // however the action is reached.
    ASSERT_TRUE(w->quUsers->locate("user_id", 202));
    // The row was moved from code, so the buttons are brought into line with it explicitly before
    // they are checked.
    w->UpdateButtons();
    EXPECT_FALSE(block->isEnabled());
    // Calls the handler directly, since triggering a disabled action does nothing. The handler
    // must therefore refuse a visitor without a pass on its own.
    w->bbBlockClick();
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_EQ(tokenZero(), zero);
    EXPECT_EQ(count("control_commands"), commands);

    // A pass in use: the blocking dialog with its token.
    ASSERT_TRUE(w->quUsers->locate("user_id", 201));
    w->UpdateButtons();
    EXPECT_TRUE(block->isEnabled());
    EXPECT_EQ(w->bbBlock->toolTip(), "Заблокировать жетон");
    block->trigger();
    EXPECT_EQ(dialogs, QStringList{"TfrmBlockToken"});

    // A blocked pass: shown orange, with nothing left to block.
    ASSERT_TRUE(w->quUsers->locate("user_id", 203));
    w->UpdateButtons();
    EXPECT_EQ(w->bbBlock->toolTip(), "Разблокировать жетон");
    EXPECT_EQ(VisitorRowColor(w->quUsers->field("flag").toString(), "Y"), QColor(0xF9, 0x92, 0x6D));
    EXPECT_FALSE(block->isEnabled());
    EXPECT_FALSE(w->bbBlock->isEnabled());
    // A disabled action ignores trigger(), so the count stays at 1, the dialog opened for visitor
    // 201.
    block->trigger();
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_EQ(value("select blocked from tokens where token_id=23").toString(), "Y");
    EXPECT_EQ(tokenZero(), zero);
}

// Each activation refills the firm filter with no firm chosen: a typed
// fragment does not stay behind to filter the next refresh.
TEST_F(Visitors, ActivationLeavesNoFirmChosen)
{
    TfmVisitors* w = open();
    // Typed text with no entry chosen filters by fragment: "БЕТ" matches the name of firm 2 and
    // leaves only visitor 202.
    w->cbFirm->setEditText("БЕТ");
    w->bbRefreshClick();
    ASSERT_EQ(w->quUsers->rowCount(), 1);
    w->FormActivate();
    EXPECT_EQ(w->cbFirm->currentText(), "");
    // Accepts both -1, no entry at all, and 0, an entry at the top of the list; the check above
    // makes sure its text is empty.
    EXPECT_LE(w->cbFirm->currentIndex(), 0);
    w->bbRefreshClick();
    EXPECT_EQ(w->quUsers->rowCount(), 4);
}

TEST_F(Visitors, DeleteAsksFreesThePassAndLogs)
{
    // Set up before the delete so that no wakeup is missed.
    ServerWakeups wakeups(file);
    TfmVisitors* w = open();
    ASSERT_TRUE(w->quUsers->locate("user_id", 201));
    // First the question is declined: its text is recorded, but the visitor must still be there
    // afterwards.
    answerYes = false;
    w->formActions->action("bbDel")->trigger();
    EXPECT_EQ(questions, QStringList{"Удалить пользователя Смирнов ?\n\nЖетон " +
                                     value("select token_code_card from tokens where token_id=21").toString() +
                                     " останется в системе свободным: по нему есть история (события, тревоги, "
                                     "реакции или выдача)."});
    EXPECT_EQ(count("users where user_id=201"), 1);

    // The refusal left the list on visitor 201, so the second trigger acts on the same row without
    // locating it again.
    answerYes = true;
    w->formActions->action("bbDel")->trigger();
    EXPECT_EQ(count("users where user_id=201"), 0);
    // The pass stays, free and without dates; its rights are zeroed and
    // queued for the controllers.
    EXPECT_EQ(count("tokens where token_id=21 and user_id=0 and profile_id=0 and beg_date is null and end_date is "
                    "null and give_date is null"),
              1);
    // Counts rights that are not fully withdrawn. SetUp gave both of them access 1, schedule 255
    // and flag 'N', so each of the three columns has to change for the count to reach 0.
    EXPECT_EQ(count("access_rights where token_id=21 and (access_flag<>0 or schedule_flag<>0 or flag<>'Y')"), 0);
    EXPECT_EQ(count("oper_log where msg_type=9 and n_msg='Смирнов Семён Семёнович удален.'"), 1);
    // The list stands on the row that was above.
    EXPECT_EQ(w->quUsers->field("user_id").toInt(), 105);
    // The hardware server hears of the withdrawn pass with the delete, not
    // with whatever is saved next, and nothing is left open.
    EXPECT_FALSE(dm->trWrite.isActive());
    // The wakeup arrives in its own time, so the count is waited for instead of being read once.
    EXPECT_TRUE(waitFor([&] { return wakeups.count > 0; }));
}

TEST_F(Visitors, ARightWithdrawnWhileOpenRefusesTheDelete)
{
    // Operator 2 sees all departments and readers and may delete in this window, so a refusal can
    // only come from the right taken away below.
    exec({"insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'p2', 'A', 'A')",
          "insert into opers (oper_id, oper_name, login, prof_id) values (2, 'op2', 'op2', 2)",
          "insert into oper_func (prof_id, func_id, flag_delete) select 2, func_id, 'Y' from skud_func where "
          "form_name='fmVisitors'"});
    login(2, 2, "A", "A");
    TfmVisitors* w = open();
    w->FormActivate();
    ASSERT_TRUE(w->quUsers->locate("user_id", 202));
    // The right is withdrawn in the database after the window was activated with it. The delete
    // must look again and not rely on what was true at activation.
    exec("update oper_func set flag_delete='N' where prof_id=2");
    w->formActions->action("bbDel")->trigger();
    // The refusal comes before the confirmation, so the operator is not asked about something that
    // cannot be done.
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(count("users where user_id=202"), 1);
    EXPECT_TRUE(messages.contains("Недостаточно прав для выполнения операции."));
}

TEST_F(Visitors, AddAndEditThroughTheEditorFollowTheVisitorAndItsPassWriting)
{
    // No desktop reader: the editor's codes are typed here.
    const bool readerOn = ReaderComOn;
    ReaderComOn = false;
    ReaderType = drNone;
    // Gives profile 1 a reader, so that a pass issued with this profile has a right to be written.
    // The generators start at 300 to keep new ids clear of visitors 201 to 203 and passes 21 and
    // 23.
    exec({"insert into access_profiles (reader_id, profile_id, access_flag, schedule_flag, apb_flag, exec_id, "
          "ohr_flag) values (70, 1, 1, 255, 'N', 0, 0)",
          "set generator user_id_gen to 300", "set generator token_id_gen to 300"});
    TfmVisitors* w = open();
    // Plays the operator in the editor. The dialog is not really run, so FormActivate is called by
    // hand, and a save that was refused ends in Cancel so that the dialog still has a result to
    // return.
    SetModalRunner([](QDialog* d) {
        auto& f = *static_cast<TfmEdVisitor*>(d);
        f.FormActivate();
        f.edFam->setText("Ясенева");
        f.edName->setText("Анна");
        f.bbSaveClick();
        if (!f.Saved)
            f.bbCancelClick();
        return f.result();
    });
    w->formActions->action("bbAdd")->trigger();
    EXPECT_EQ(w->quUsers->field("user_fam").toString(), "Ясенева");
    EXPECT_EQ(w->laCount->text(), "Показано посетителей: 5");
    // The new visitor has no pass, so there is no writing to wait for and nothing to block.
    EXPECT_FALSE(w->TokenWritePending);
    EXPECT_FALSE(w->formActions->action("bbBlock")->isEnabled());
    const int id = w->quUsers->field("user_id").toInt();
    EXPECT_EQ(w->CurrentUserId, id);

    // Adding without a pass was asked about, and agreed to.
    EXPECT_EQ(questions, QStringList{"Не указан код жетона. Продолжить?"});
    // Cleared so that the check after the edit sees only messages the edit itself produced.
    messages.clear();
    const QString code = codeOf(31);
    SetModalRunner([&](QDialog* d) {
        auto& f = *static_cast<TfmEdVisitor*>(d);
        f.FormActivate();
        f.edToken->setText(code);
        f.cbProf->selectValue("1");
        // The pass runs from 9:00 on 1 February to 18:00 on 3 February 2030, an end later than its
        // start.
        f.bDate->setDate(QDate(2030, 2, 1));
        f.bTime->setText("9:00:00");
        f.eDate->setDate(QDate(2030, 2, 3));
        f.eTime->setText("18:00:00");
        f.bbSaveClick();
        if (!f.Saved)
            f.bbCancelClick();
        return f.result();
    });
    w->formActions->action("bbEdit")->trigger();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    ASSERT_EQ(w->quUsers->field("user_id").toInt(), id);
    EXPECT_EQ(w->quUsers->field("token_code_card").toString(), TokenCardCode(code));
    EXPECT_EQ(w->quUsers->field("flag").toString(), "Y");
    // Flag 'Y' marks a pass still to be written, and the window remembers that it is waiting for
    // it.
    EXPECT_TRUE(w->TokenWritePending);
    EXPECT_TRUE(w->formActions->action("bbBlock")->isEnabled());

    // Written: the next "token_writed" shows it and ends the wait.
    RunEventHooks(EvTokenWrited, {EvTokenWrited, 0});
    // This event came while the flag was still 'Y', as it would for somebody else's pass, so the
    // wait has to go on. Only after the update below does the same event end it.
    EXPECT_TRUE(w->TokenWritePending);
    exec(QString("update tokens set flag='N' where token_code_number='%1'").arg(code));
    RunEventHooks(EvTokenWrited, {EvTokenWrited, 0});
    EXPECT_FALSE(w->TokenWritePending);
    EXPECT_EQ(w->quUsers->field("the_flag").toString().trimmed(), "");
    ReaderComOn = readerOn;
}

TEST_F(Visitors, ThePrintedListHasTheVisitorsShown)
{
    TfmVisitors* w = open();
    w->edFam->setText("смир");
    w->OpenList();
    QStringList printed;
    // Queued before the print action because trigger() does not return while the preview is open.
    // The timer fires inside the preview's own event loop, collects the text of every page and
    // closes it.
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<TfmPreview*>(QApplication::activeModalWidget());
        ASSERT_TRUE(preview);
        // With no prepared report `printed` stays empty, and the checks for the expected texts
        // fail.
        if (const auto report = preview->prepared())
            for (const auto& page : report->pages)
                for (const auto& item : page.items)
                    printed << item.text;
        preview->close();
    });
    w->formActions->action("bbPrint")->trigger();
    for (const char* t : {"ПОСЕТИТЕЛИ", "Смирнов", "Смирнова", "Всего: 2"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(t))) << t << " in " << printed.join("|").toStdString();
    // Visitor 105 is outside the "смир" filter, so the report must follow the window's list and
    // not print everybody.
    EXPECT_FALSE(printed.contains("Гость"));
}

// The whole road: a pass the hardware server makes with a visitor's pass
// reaches the open list's pass grid through the database's event.
TEST_F(Visitors, ThePassGridShowsAPassMadeByTheHardwareServer)
{
    if (!QFileInfo(DEVPOLL_PROGRAM).isExecutable())
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    // The client's address 'visitors-test' is the name passed to the program as --host below,
    // which ties it to this line, its controller 50 and reader 500. The pass ended on 2 January
    // 2026 in SetUp, so its end is moved far ahead.
    exec({"insert into clients (client_id, client_name, client_ip, com_number, build_id) "
          "values (5, 'Линия 5', 'visitors-test', 5, 0)",
          "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, mode_id, state_id, ser_num) "
          "values (50, 5, 0, 1, 'Проходная', 1, 0, 4097)",
          "insert into readers (reader_id, ctrl_id, description, reader_code_number, opening_time) "
          "values (500, 50, 'турникет', 0, 1)",
          "update tokens set end_date='2099-01-01 00:00:00' where token_id=21",
          // Queued for the controller, so that it knows the pass.
          "insert into access_rights (reader_id, token_id, access_flag, schedule_flag, flag) values (500, 21, 1, 255, "
          "'Y')",
          "update access_rights set flag='N' where token_id=21"});
    const QString scenario = testTempDir() + "/visitorpass.txt";
    {
        // The inner block closes the file, and so writes it out, before the program is started to
        // read it.
        QFile f(scenario);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString("1 50 0 %1 pass\n").arg(codeOf(21)).toUtf8());
    }
    // The main window lives on the stack while fmMDI is global, so the pointer has to be cleared
    // before this test returns.
    TfmMDI mdi;
    fmMDI = &mdi;
    mdi.StartSession();
    SoundOn = false;
    TfmVisitors* w = open();
    ASSERT_TRUE(w->quUsers->locate("user_id", 201));
    ASSERT_TRUE(w->quEvents->isOpen());
    // The grid starts empty, so any row that appears later comes from the pass made by the
    // program.
    ASSERT_EQ(w->quEvents->rowCount(), 0);

    QProcess devpoll;
    devpoll.start(DEVPOLL_PROGRAM, {"--db", file.path(), "--host", "visitors-test", "--poll-ms", "200", "--scenario",
                                    scenario});
    ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
    // The outcome is kept instead of asserted at once: a failed ASSERT returns immediately and
    // would skip stopping the program and taking down the windows.
    const bool seen = waitForStandIn([&] { return w->quEvents->rowCount() > 0; });
    StopProcess(devpoll);
    // Read while the window still exists, as it is deleted just below; without a row the name
    // stays empty.
    const QString reader = seen ? w->quEvents->value(0, "description").toString() : QString();
    // The visitor window goes while the main window is still alive, and only then is the global
    // pointer cleared.
    fmVisitors->close();
    delete fmVisitors;
    fmMDI = nullptr;
    // On failure the message shows the logged events and the program's error output, which tells a
    // pass that was never made from one that never reached the grid.
    ASSERT_TRUE(seen) << "events: " << value("select list(user_id || ':' || event_code) from event_log").toString().toStdString()
                      << devpoll.readAllStandardError().toStdString();
    EXPECT_EQ(reader, "турникет");
}

} // namespace
