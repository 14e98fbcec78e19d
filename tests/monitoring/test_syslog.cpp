// The system journal: which rows of the four sources each filter of its
// panel lists (every typed value bound, never SQL), and who may open it.
#include "SessionFixture.h"

#include "CheckTree.h"
#include "DataSet.h"
#include "DateField.h"
#include "Query.h"
#include "TimeEdit.h"
#include "Transaction.h"
#include "syslog.h"

#include <QApplication>
#include <QDate>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

#include <functional>

namespace {

// Two operators (1 is the fixture's, 2 "Петров") and, in one March day of a
// past year, rows of every source:
//   commands: "Открыть abc" answered (1, op 1), failed "Открыть xyz" (op 2),
//             one still waiting (never listed);
//   deferred: one answered (op 2), one waiting;
//   line events: a pass of Иванов at reader 70, a refusal of an unknown
//             token (code with "ABC"), one with the controller's time
//             2000-01-01 (never listed);
//   operator log: an action "Изменение ABC" (op 1), an error (op 2), an
//             added element (op 2), a start (never listed).
struct SysLog : SessionFixture {
    // The fixture owns the window; open() replaces it, and TearDown drops it before the session
    // ends.
    std::unique_ptr<TfmSysLog> form;
    // A fixed day long past keeps these rows out of the period a fresh window starts with, so the
    // test of that period sees only the rows it adds itself.
    const QDate day{2024, 3, 5};

    QDateTime at(int hour) const { return QDateTime(day, QTime(hour, 0)); }

    // The rows stand one hour apart, from 8:00 to 19:00, so the newest-first order is never in
    // doubt and a time filter can cut between any two of them.
    void SetUp() override
    {
        SessionFixture::SetUp();
        QStringList s = HardwareAndPeople();
        // Both token codes contain "ABC" in capitals, so that text finds the pass (token 201) as
        // well as the refusal (token 202). Token 202 belongs to user 0, so no surname leads to it.
        s << "insert into opers (oper_id, oper_name, login, prof_id, deleted) values (2, 'Петров', 'petrov', 1, 'N')"
          << "insert into tokens (token_id, token_code_number, user_id) values (201, '01000000000ABC01', 101)"
          << "insert into tokens (token_id, token_code_number, user_id) values (202, '0100000000000ABC', 0)";
        exec(s);
        // The flag decides whether a command is listed: 'X' is answered, 'F' failed, and 'Y' still
        // waits. The waiting rows 3 and 5 must stay out under every filter.
        command(1, "control_commands", 12, "abc", 'X', 1, at(8));
        command(2, "control_commands", 12, "xyz", 'F', 2, at(9));
        command(3, "control_commands", 12, "abc", 'Y', 1, at(10));
        command(4, "control_plan", 13, "abc", 'X', 2, at(11));
        command(5, "control_plan", 13, "abc", 'Y', 2, at(12));
        event(1, 101, 201, 70, at(13), at(13), 1);
        event(2, 0, 202, 70, at(14), at(14), 6);
        // Only the event's own date is in 2000; it was written at 15:00 of the fixture's day. A
        // filter that went by the time of writing would therefore list it and break the expected
        // lists.
        event(3, 101, 201, 70, QDateTime(QDate(2000, 1, 1), QTime(0, 0)), at(15), 1);
        // The number after the text is msg_type, which picks the caption: 2 is an operator's
        // action, 3 an error, 7 an added element. Type 0 is not listed at all.
        log(1, 1, "Изменение ABC", 2, at(16));
        log(2, 2, "Ошибка записи", 3, at(17));
        log(3, 2, "Добавлен сотрудник", 7, at(18));
        log(4, 1, "Запуск", 0, at(19));
    }
    void TearDown() override
    {
        // The window goes first, while the session it was opened in still stands.
        form.reset();
        SessionFixture::TearDown();
    }

    // Writes one command for controller 7 into either the queue or the plan and commits it, so
    // that the window's own transactions can see it. A deferred command also has time_exec; it
    // gets the same moment as command_time, so the row falls at one hour whichever of the two is
    // read.
    void command(int id, const QString& table, int code, const QString& data, char flag, int oper,
                 const QDateTime& time)
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedWrite);
        dbkit::Params p;
        p.set("id", id);
        p.set("code", code);
        p.set("data", data);
        // The flag is bound as a one-character string, not as a character code.
        p.set("flag", QString(QChar(flag)));
        p.set("oper", oper);
        p.set("time", time);
        const QString extra = table == "control_plan" ? ", time_exec" : "";
        // The parameter :time then appears twice in the statement, but is set once by name.
        const QString extraValue = table == "control_plan" ? ", :time" : "";
        dbkit::execSql(dm->IBDB, tr,
                       "insert into " + table + " (command_id, ctrl_id, command_code, command_data, flag, oper_id, "
                       "command_time" + extra + ") values (:id, 7, :code, :data, :flag, :oper, :time" + extraValue + ")",
                       p);
        tr.commit();
    }

    // Takes the event's own date and the date it was written separately, because the two differ
    // when a controller's clock is wrong.
    void event(int id, int user, int token, int reader, const QDateTime& eventDate, const QDateTime& written, int code)
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedWrite);
        dbkit::Params p;
        p.set("id", id);
        p.set("user", user);
        p.set("token", token);
        p.set("reader", reader);
        p.set("at", eventDate);
        p.set("written", written);
        p.set("code", code);
        dbkit::execSql(dm->IBDB, tr,
                       "insert into event_log (log_id, user_id, token_id, reader_id, event_date, event_code, "
                       "date_record) values (:id, :user, :token, :reader, :at, :code, :written)",
                       p);
        tr.commit();
    }

    // The row is stored under 1000000 + id, so log(1, ...) becomes row 1000001. That keeps these
    // rows apart from low numbers and from the block test, which counts from 2000000.
    void log(int id, int oper, const QString& text, int type, const QDateTime& time)
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedWrite);
        dbkit::Params p;
        p.set("id", id);
        p.set("oper", oper);
        p.set("text", text);
        p.set("type", type);
        p.set("time", time);
        dbkit::execSql(dm->IBDB, tr,
                       "insert into oper_log (log_id, oper_id, task, n_msg, msg_type, date_msg) values (:id + "
                       "1000000, :oper, 'пост 1', :text, :type, :time)",
                       p);
        tr.commit();
    }

    // Each call builds a new window and then destroys the previous one, so ticks, texts and
    // periods never leak from one case into the next. A pointer from an earlier call is dead
    // afterwards.
    TfmSysLog* open()
    {
        form = std::make_unique<TfmSysLog>();
        return form.get();
    }

    // The listed rows as "event type: event", newest first.
    QStringList shown() const
    {
        // Walks only the rows loaded so far, which is enough for the fixture's handful but not for
        // a long journal. Both columns are trimmed, so padding does not enter the comparison.
        QStringList rows;
        for (int r = 0; r < form->quErrors->rowCount(); ++r)
            rows << form->quErrors->value(r, "event_type").toString().trimmed() + ": " +
                        form->quErrors->value(r, "the_event").toString().trimmed();
        return rows;
    }

    // Sets the first node whose caption equals the text. A caption that is not found fails the
    // test, since otherwise the filter would silently stay unset and the case would check
    // something else.
    static void tick(TCheckTree* tree, const QString& text, bool on = true)
    {
        for (QTreeWidgetItem* n : tree->nodes())
            if (n->text(0) == text) {
                n->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
                return;
            }
        ADD_FAILURE() << "no node " << text.toStdString();
    }

    // The period of the fixture's day, and only the given sources ticked.
    void onDay(TfmSysLog* f, const QStringList& sources)
    {
        // Only the dates are set; the hours stay as the window opened them, and a case that needs
        // others sets them afterwards.
        f->bDate->setDate(day);
        f->eDate->setDate(day);
        // Sources that are not named are unticked explicitly, because the window opens with some
        // of them ticked. An empty list therefore really means that nothing is ticked.
        for (const char* n : {"Действия операторов", "События контроллеров", "Команды контроллеров", "Ошибки"})
            tick(f->tvEvent, n, sources.contains(n));
    }
};

// The expected rows, in the form shown() gives them. A command's text is the name of its code
// followed by its data, and the names used here are the ones EachFilterListsItsRows writes, so
// kCmdAbc, kCmdXyz and kPlan hold only after that update.
const QString kCmdAbc = "команда: Открыть замок abc";
const QString kCmdXyz = "команда: Открыть замок xyz";
const QString kPlan = "отложенная команда: Блокировать abc";
const QString kPass = "событие линии связи: Иванов Иван - Проход";
const QString kUnknown = "событие линии связи: Доступ запрещен: неизвестный жетон";
const QString kAction = "действие оператора: Изменение ABC";
const QString kError = "ошибка: Ошибка записи";
const QString kAdded = "добавление элемента: Добавлен сотрудник";

} // namespace

// Each case gets a fresh window, sets its filter, refreshes, and compares the whole list in order.
// A row too many therefore fails as surely as a missing one.
TEST_F(SysLog, EachFilterListsItsRows)
{
    // Names the two command codes of the fixture, so the expected texts do not hang on what the
    // dictionary holds.
    exec({"update commands set command_name = 'Открыть замок' where command_num = 12",
          "update commands set command_name = 'Блокировать' where command_num = 13"});
    struct Case {
        const char* what;
        // The fixture is handed in along with the window, because onDay() and tick() belong to the
        // fixture and the lambdas capture nothing.
        std::function<void(SysLog&, TfmSysLog*)> set;
        QStringList expected;
    };
    const Case cases[] = {
        {"nothing ticked: every source, waiting commands left out",
         [](SysLog& t, TfmSysLog* f) { t.onDay(f, {}); },
         {kAdded, kError, kAction, kUnknown, kPass, kPlan, kCmdXyz, kCmdAbc}},
        {"operator actions and errors, as the window opens",
         [](SysLog& t, TfmSysLog* f) { t.onDay(f, {"Действия операторов", "Ошибки"}); },
         {kAdded, kError, kAction}},
        {"errors only", [](SysLog& t, TfmSysLog* f) { t.onDay(f, {"Ошибки"}); }, {kError}},
        {"commands with the deferred ones",
         [](SysLog& t, TfmSysLog* f) { t.onDay(f, {"Команды контроллеров"}); },
         {kPlan, kCmdXyz, kCmdAbc}},
        {"line events",
         [](SysLog& t, TfmSysLog* f) { t.onDay(f, {"События контроллеров"}); },
         {kUnknown, kPass}},
        {"the hours of the afternoon",
         [](SysLog& t, TfmSysLog* f) {
             t.onDay(f, {});
             // From 12:30 to 16:30 the pass at 13:00, the refusal at 14:00 and the action at 16:00
             // remain. The deferred command at 11:00 and the error at 17:00 fall outside.
             f->bTime->setTime(QTime(12, 30));
             f->eTime->setTime(QTime(16, 30));
         },
         {kAction, kUnknown, kPass}},
        {"one operator: his commands and log, every line event",
         [](SysLog& t, TfmSysLog* f) {
             t.onDay(f, {});
             // Line events have no operator, so this filter must not remove them. Of the commands
             // and the log, only the rows of operator 2 stay.
             tick(f->tvOper, "Петров");
         },
         {kAdded, kError, kUnknown, kPass, kPlan, kCmdXyz}},
        {"a text: command data as typed, surname or token code, the log in any case",
         [](SysLog& t, TfmSysLog* f) {
             t.onDay(f, {});
             // Command data is compared as typed, so "abc" finds both listed commands that carry
             // it. The log ignores case and gives "Изменение ABC", while the token codes, written
             // in capitals, do not match.
             f->edMsg->setText("abc");
         },
         {kAction, kPlan, kCmdAbc}},
        {"a text in capitals finds the token code",
         [](SysLog& t, TfmSysLog* f) {
             t.onDay(f, {});
             // The reverse of the case before: the commands hold "abc" in small letters and drop
             // out, while both token codes now match.
             f->edMsg->setText("ABC");
         },
         {kAction, kUnknown, kPass}},
        {"a surname",
         [](SysLog& t, TfmSysLog* f) {
             t.onDay(f, {"События контроллеров"});
             // Part of a surname is enough: "Иван" finds Иванов. The refusal has no person and is
             // left out.
             f->edMsg->setText("Иван");
         },
         {kPass}},
        {"a quote is a character to find, not SQL",
         [](SysLog& t, TfmSysLog* f) {
             t.onDay(f, {});
             // Pasted into the statement, this text would close the string and make the condition
             // true for every row. Bound as a value, it matches nothing and raises no error.
             f->edMsg->setText("x' or '1'='1");
         },
         {}},
        {"a text longer than a surname or a token code",
         [](SysLog& t, TfmSysLog* f) {
             t.onDay(f, {});
             // The longest text the field accepts may exceed the columns it is compared with. That
             // has to give an empty list, not a database error; the check that no message appeared
             // covers it.
             f->edMsg->setText(QString(f->edMsg->maxLength(), QChar('%')));
         },
         {}},
        {"wild cards are characters to find",
         [](SysLog& t, TfmSysLog* f) {
             t.onDay(f, {});
             // Taken as a pattern, a lone percent sign would match every row; the empty list shows
             // that it is looked for literally.
             f->edMsg->setText("%");
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfmSysLog* f = open();
        c.set(*this, f);
        // Whatever was said while the window was being set up does not count, only what the
        // refresh itself reports.
        messages.clear();
        f->bbRefreshClick();
        EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
        EXPECT_EQ(shown(), c.expected) << shown().join(" | ").toStdString();
        EXPECT_EQ(f->laCount->text(), QString("Всего: %1").arg(c.expected.size()));
    }
}

// Freshly opened, it lists the operator actions and errors of the day before
// yesterday, yesterday and today.
TEST_F(SysLog, OpensOnTheLastThreeDaysOfActionsAndErrors)
{
    const QDate today = QDate::currentDate();
    log(10, 1, "сегодня", 8, QDateTime(today, QTime(0, 0, 1)));
    // This row and the next mark the edge of the period: one second past midnight two days ago is
    // inside, and two seconds earlier, at 23:59:59 of the day before, is outside.
    log(11, 1, "позавчера", 9, QDateTime(today.addDays(-2), QTime(0, 0, 1)));
    log(12, 1, "раньше", 9, QDateTime(today.addDays(-3), QTime(23, 59, 59)));
    // A command of today lies within the period, but commands are not among the sources ticked at
    // opening, so it must not appear.
    command(10, "control_commands", 12, "сегодня", 'X', 1, QDateTime(today, QTime(0, 0, 2)));
    TfmSysLog* f = open();
    f->bbRefreshClick();
    EXPECT_EQ(shown(), (QStringList{"изменение элемента: сегодня", "удаление элемента: позавчера"}));
}

// The count is shown while the window is in front: deactivated, it is
// cleared, and the next activation reads the list and counts it again.
TEST_F(SysLog, DeactivationClearsTheCount)
{
    TfmSysLog* f = open();
    onDay(f, {"Действия операторов", "Ошибки"});
    QEvent activate(QEvent::WindowActivate), deactivate(QEvent::WindowDeactivate);
    // sendEvent delivers at once, so the label can be read on the next line, and no real change of
    // focus is needed. The three rows counted are the action, the error and the added element.
    QApplication::sendEvent(f, &activate);
    const QString counted = f->laCount->text();
    EXPECT_EQ(counted, "Всего: 3");
    QApplication::sendEvent(f, &deactivate);
    EXPECT_TRUE(f->laCount->text().isEmpty());
    QApplication::sendEvent(f, &activate);
    EXPECT_EQ(f->laCount->text(), counted);
}

// A period that cannot be read, or that ends before it starts, is refused
// and the list stays as it was.
TEST_F(SysLog, APeriodThatCannotBeUsedIsRefused)
{
    // Each case spoils the period of a window that already shows a full list, and names the
    // message expected.
    struct Case {
        const char* what;
        std::function<void(TfmSysLog*)> set;
        QString message;
    };
    const Case cases[] = {
        {"reversed", [](TfmSysLog* f) { f->bDate->setDate(f->eDate->date().addDays(1)); },
         "Дата конца периода меньше даты начала. Уточните."},
        {"the same moment", [](TfmSysLog* f) {
             // Both ends are made equal, date and time. This is refused with the same message as a
             // reversed period, so the start must lie strictly before the end.
             f->bDate->setDate(f->eDate->date());
             f->bTime->setText(f->eTime->text());
         },
         "Дата конца периода меньше даты начала. Уточните."},
        {"an empty date", [](TfmSysLog* f) { f->eDate->clear(); }, "Неверно указан период."},
        {"a half-typed time", [](TfmSysLog* f) { f->bTime->setText("8:"); }, "Неверно указан период."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TfmSysLog* f = open();
        onDay(f, {});
        f->bbRefreshClick();
        // The eight are two answered or failed commands, one deferred command, two line events and
        // three log rows. The list has to be full first, or the check that a refusal leaves it
        // alone would prove nothing.
        ASSERT_EQ(f->quErrors->rowCount(), 8);
        messages.clear();
        c.set(f);
        f->bbRefreshClick();
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_EQ(f->quErrors->rowCount(), 8);
    }
}

// Only an operator who sees every person and every device opens the
// journal.
TEST_F(SysLog, OnlyAnOperatorWithFullScopesOpensIt)
{
    // The two strings are the operator's levels for persons and for devices, as login() takes
    // them.
    struct Case {
        const char* dep;
        const char* reader;
        bool opens;
    };
    // The second and third cases each narrow just one of the two levels, which shows that either
    // is enough to refuse.
    const Case cases[] = {{"A", "A", true}, {"F", "A", false}, {"A", "C", false}, {"D", "R", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dep) + c.reader);
        login(1, 1, c.dep, c.reader);
        messages.clear();
        ShowSysLogForm();
        EXPECT_EQ(fmSysLog != nullptr, c.opens);
        EXPECT_EQ(messages, c.opens ? QStringList{}
                                    : QStringList{"Недостаточно прав для просмотра системных журналов"});
        // When the journal was refused the pointer is null and the delete does nothing. When it
        // did open, deleting the window must also clear the pointer, or the next case would take a
        // dead window for an open one.
        delete fmSysLog;
        EXPECT_EQ(fmSysLog, nullptr);
    }
}

// A long journal is read in blocks as it is scrolled, and the count still
// tells the whole.
TEST_F(SysLog, ALongJournalIsReadInBlocks)
{
    // One transaction and one statement serve all 1200 rows; they become visible to the window
    // only with the commit below.
    dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedWrite);
    dbkit::Query q(dm->IBDB, tr);
    q.setSql("insert into oper_log (log_id, oper_id, task, n_msg, msg_type, date_msg) values (:id, 1, 'пост', "
             "'строка', 2, :at)");
    for (int i = 0; i < 1200; ++i) {
        q.setParam("id", 2000000 + i);
        // One second apart from 20:00:00 to 20:19:59, so all of them are newer than the fixture's
        // rows and every row has its own place in the order.
        q.setParam("at", QDateTime(day, QTime(20, 0)).addSecs(i));
        q.exec();
    }
    tr.commit();
    TfmSysLog* f = open();
    onDay(f, {"Действия операторов"});
    f->bbRefreshClick();
    // 1202 is the 1200 new rows plus the fixture's action and added element; the error belongs to
    // another source. Fewer rows loaded, with more to fetch, shows that the refresh did not read
    // everything.
    EXPECT_LT(f->quErrors->rowCount(), 1202);
    EXPECT_TRUE(f->quErrors->canFetchMore());
    // The total cannot come from the loaded rows, since at this point not all of them are loaded.
    EXPECT_EQ(f->laCount->text(), "Всего: 1202");
    f->quErrors->fetchAll();
    EXPECT_EQ(f->quErrors->rowCount(), 1202);
}
