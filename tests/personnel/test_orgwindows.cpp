// The organisation windows (buildings, positions, user statuses, firms and
// departments) as an operator drives them against the real database: what
// each delete leaves behind, a delete or save that fails half way, the
// pickers beside an open browser, and an operator limited by his scopes.
#include "ModalRunner.h"
#include "SessionFixture.h"

#include "ComboValues.h"
#include "MyDBImage.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "build.h"
#include "ed_build.h"
#include "ed_dep.h"
#include "ed_firm.h"
#include "ed_oper.h"
#include "ed_pos.h"
#include "ed_usstat.h"
#include "firm.h"
#include "fr_preview.h"
#include "personnel.h"
#include "positions.h"
#include "registry.h"
#include "usstat.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// HardwareAndPeople, and: positions 1 (Иванов, Сидоров, operator 2) and 2;
// status 5 carried by Петров; tokens 501, 502 of firm 1's people with rights
// on controllers 7 and 8 (501) and 7 (502), token 503 of Сидоров (firm 2) on
// controller 8; shift schedules of Иванов and Сидоров; an event of Иванов;
// reader 70 of firm 1; zone 1 in building 1; profile 2 scoped to building 1.
struct OrgWindows : SessionFixture {
    QList<bool> answers; // for the questions in turn; Yes when none is left

    // The rows are written after the base class has set up its own data and session, because they
    // refer to people, firms, readers and controllers that the hardware script creates. The
    // expectations of the tests are counted from these rows, so a row added here can change the
    // counts and the question texts further down.
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec(HardwareAndPeople());
        // Order matters within the list: the positions, the status and the profile are inserted
        // before the rows that name them. The generators are moved to 20 at the end so that an id
        // drawn by an editor, 21 with a step of one, cannot meet an id written out in a test, such
        // as department 13.
        exec({
            "insert into positions (pos_id, pos_name) values (1, 'Инженер')",
            "insert into positions (pos_id, pos_name) values (2, 'Кладовщик')",
            "update users set pos_id=1 where user_id in (101, 103)",
            "insert into user_signs (sign_id, sign_name) values (5, 'Уволен')",
            "update users set sign=5 where user_id=102",
            "insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'Корпус', 'B', 'B')",
            "insert into oper_dep (prof_id, build_id, firm_id, dep_id) values (2, 1, 0, 0)",
            "insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (2, 1, 0, 0)",
            "insert into opers (oper_id, oper_name, login, prof_id, pos_id, user_id) values (2, 'Оператор', 'op2', 2, "
            "1, 101)",
            "insert into zones (zone_id, zone_name, build_id) values (1, 'Офис', 1)",
            "update readers set firm_id=1 where reader_id=70",
            "insert into workmask (exec_id, name) values (7, 'Смена')",
            "insert into user_exec (user_exec_num, user_id, exec_id) values (1, 101, 7)",
            "insert into user_exec (user_exec_num, user_id, exec_id) values (2, 103, 7)",
            "set generator firm_id_gen to 20",
            "set generator dep_id_gen to 20",
            "set generator build_id_gen to 20",
            "set generator pos_id_gen to 20",
        });
        // Each token's number is built from its id: 501 becomes code '0100000000000501' and mixed
        // code '000000000000A501'. The question texts in KeptTokens quote the first form, so the
        // pattern here and the texts there have to change together.
        const struct {
            int token, user;
            QList<int> readers;
        } tokens[] = {{501, 101, {70, 80}}, {502, 102, {70}}, {503, 103, {80}}};
        for (const auto& t : tokens) {
            exec(QString("insert into tokens (token_id, token_code_number, token_code_mix, user_id, profile_id, flag) "
                         "values (%1, '0100000000000%1', '000000000000A%1', %2, 0, 'N')")
                     .arg(t.token)
                     .arg(t.user));
            // One access right per reader, each with access_flag 1, which makes four rows: two for
            // 501 and one each for 502 and 503. The delete cases rely on this when they expect the
            // flags of 501 and 502 to add up to 3 while the rights stand and to 0 once they are
            // withdrawn.
            for (int r : t.readers)
                exec(QString("insert into access_rights (reader_id, token_id, access_flag, schedule_flag, apb_flag, "
                             "exec_id, ohr_flag, flag) values (%1, %2, 1, 255, 'N', 0, 0, 'N')")
                         .arg(r)
                         .arg(t.token));
        }
        // Gives user 101 an event with token 501, so that deleting him has a history row to deal
        // with: the case that removes the firm's people expects this row to stay with user_id 0.
        exec("insert into event_log (log_id, user_id, token_id, reader_id, ctrl_id, event_date, event_code) "
             "values (1, 101, 501, 70, 7, current_timestamp, 1)");
        // Every message lands in messages, questions included, while questions holds the questions
        // alone. Anything that is not a question is answered Ok and uses up no prepared answer, so
        // an unexpected notice does not shift the Yes and No of the questions after it.
        SetMessageResponder([this](const MessageRequest& r) {
            messages << r.text;
            if (r.kind != MessageKind::Question)
                return QMessageBox::Ok;
            questions << r.text;
            // The emptiness test has to come first: takeFirst must not be called on an empty list,
            // and the short circuit turns "no answer left" into Yes.
            const bool yes = answers.isEmpty() || answers.takeFirst();
            return yes ? QMessageBox::Yes : QMessageBox::No;
        });
    }

    void TearDown() override
    {
        // The runners set by the tests capture locals of the test body by reference, and those are
        // gone by the time TearDown runs. Clearing the runner and the position chooser keeps such
        // a callback from being reached later, by these windows or by the next test.
        SetModalRunner(nullptr);
        SetChoosePositionProc(nullptr);
        // Only some of the four windows are open after a given test, hence the null check. They go
        // before the base class tears down the session, since their data sets are still open on
        // its database.
        for (QWidget* w : {static_cast<QWidget*>(fmBuild), static_cast<QWidget*>(fmPos),
                           static_cast<QWidget*>(fmUsStat), static_cast<QWidget*>(fmFirm)})
            if (w) {
                w->close();
                delete w;
            }
        SessionFixture::TearDown();
    }

    // Operator 3 with people scope `dep` (rows "build, firm, dep"), no
    // hardware of his own, and the given flags on the firm and department
    // functions and on buildings.
    void limitedOperator(const QString& dep, const QStringList& depRows, const QString& flags)
    {
        // The scope letter goes into the profile row here and into the login below, and the two
        // must agree. flags is pasted into the SQL as it stands, so it has to be exactly five
        // quoted values in the order browse, insert, update, delete, print: "'Y', 'Y', 'Y', 'N',
        // 'Y'" withholds the delete alone.
        exec(Profile(3, dep, "R", depRows, {}));
        exec("insert into opers (oper_id, oper_name, login, prof_id) values (3, 'Ограниченный', 'op3', 3)");
        for (int func : {33, 36, 41})
            exec(QString("insert into oper_func (prof_id, func_id, flag_browse, flag_insert, flag_update, flag_delete, "
                         "flag_print) values (3, %1, %2)")
                     .arg(func)
                     .arg(flags));
        login(3, 3, dep, "R");
    }

    // Returns one entry per row in the order of the data set, so a comparison with a list checks
    // sorting as well as content. A data set without rows gives an empty list, which differs from
    // a list holding one empty text.
    static QStringList column(dbkit::DataSet* ds, const QString& field)
    {
        QStringList out;
        for (int r = 0; r < ds->rowCount(); ++r)
            out << ds->value(r, field).toString();
        return out;
    }

    // Counts log rows whose text matches exactly. The text is bound as a parameter because the
    // messages contain quotes and apostrophes, as in "д'Артаньяна". In these tests type 9 goes
    // with deletes, 8 with edits, 4 with rejected input and 3 with a failed operation.
    int logged(int type, const QString& text)
    {
        dbkit::Params p;
        p.set("t", text);
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        return dbkit::selectValue(dm->IBDB, tr,
                                  QString("select count(*) from oper_log where msg_type=%1 and n_msg=:t").arg(type), p)
            .toInt();
    }
};

// What stays and what goes with each delete, through the window's own
// command with its questions answered.
struct Expect {
    // A query that yields a single number, run after the delete. Several of them count the rows
    // that were reset rather than the rows that are left, so a row deleted by mistake fails the
    // check just as one left unchanged does.
    const char* sql;
    int value;
};
struct DeleteCase {
    const char* what;
    // Copied into the fixture's list before the run. An empty list means Yes to whatever is asked.
    QList<bool> answers;
    std::function<void()> run;
    // The complete questions in the order they must appear. One question too many, one missing or
    // two swapped fails the case.
    QStringList asked;
    // Compared as a whole with the log text of type 9, so spacing has to match too, as in "Фирма
    // Альфаid 1 удалена."
    QString log;
    std::vector<Expect> expect;
};

// The delete acts on the current row, so the row is located between opening the window and giving
// the command. The helpers for positions, statuses and firms follow the same order.
void deleteBuilding()
{
    ShowBuildForm();
    fmBuild->quBuild->locate("build_id", 1);
    fmBuild->bbDelClick();
}
void deletePosition()
{
    ShowPosForm();
    fmPos->quPos->locate("pos_id", 1);
    fmPos->bbDelClick();
}
void deleteStatus()
{
    ShowUsStatForm();
    fmUsStat->quPos->locate("sign_id", 5);
    fmUsStat->bbDelClick();
}
void deleteFirm()
{
    ShowFirmForm();
    fmFirm->quFirm->locate("firm_id", 1);
    fmFirm->bbDelTokenClick();
}
// The department list follows the current firm, so firm 1 has to be located before department 10
// can be found in it.
void deleteDepartment()
{
    ShowFirmForm();
    fmFirm->quFirm->locate("firm_id", 1);
    fmFirm->quDep->locate("dep_id", 10);
    fmFirm->bbDepDelClick();
}

// A delete's question with what else it changes under it.
QString told(const QString& question, const QStringList& effects)
{
    // A blank line separates the question from its effects, and each effect has a line of its own.
    // When nothing else is affected the window asks the bare question, as the test of a status
    // nobody carries shows, so this helper is used only with at least one effect.
    return question + "\n\n" + effects.join('\n');
}

// The numbers come from the fixture: firm 1 has department 10, the two people 101 and 102, and
// reader 70. Russian word forms change with the count, so another person or reader in the fixture
// can alter the wording as well as the figure.
const QString FirmDelQ = told("Удалить фирму \"Альфа\"?",
                              {"В фирме 1 подразделение: оно будет удалено.",
                               "В фирме числятся 2 сотрудника: они будут удалены вместе с фирмой или останутся без нее.",
                               "К фирме относится 1 считыватель: он останется без фирмы."});
const QString DepDelQ = told("Удалить подразделение \"Цех\"?",
                             {"В подразделении числятся 2 сотрудника: они будут удалены вместе с подразделением или "
                              "останутся без него."});
// The people question names what becomes of their tokens: both carry an
// issue in their history, so both stay free.
const QString KeptTokens = QStringLiteral("Жетоны 0100000000000501, 0100000000000502 останутся в системе свободными: по "
                                          "ним есть история (события, тревоги, реакции или выдача).");
// Built from KeptTokens, which must stay above it: objects of one source file at this scope are
// initialised from top to bottom. Whole strings are compared, so punctuation, spaces and the
// closing quote mark are part of the expected text.
const QString FirmPeopleQ = told("Удалить сотрудников вместе с фирмой? \"", {KeptTokens});
const QString DepPeopleQ = told("Удалить сотрудников вместе с подразделением? \"", {KeptTokens});
// Follows only a Yes to deleting the people, for a firm and for a department alike. A No to the
// people question skips it and goes on with the delete.
const QString LongQ = QStringLiteral("Удаление сотрудников может занять продолжительное время. Выполняем? \"");
// The second question of a firm delete, asked between FirmDelQ and the one about the people.
// Deleting a department has no counterpart, which is why its answer lists are one shorter.
const QString FirmQ = QStringLiteral("Фирма \"Альфа\" содержит дочерние подразделения. Ее удаление приведет к "
                                     "удалению всех подразделений и ссылок на них. \n\n Выполнить удаление?");

// The table is a static inside a function, so it is built on the first call and lives until the
// program ends, and a test may hold a reference to one of its entries. The number of entries must
// match the range given where the suite is instantiated.
const std::vector<DeleteCase>& deleteCases()
{
    // The firm and department cases come in pairs that differ in the answer about the people. With
    // {true, true, false} the firm goes, its people stay with firm 0 and department 0, the rights
    // still add up to 3 and no command 32 is queued. With four times Yes the people go, tokens 501
    // and 502 stay with user 0, the sum falls to 0 and three commands are queued, one for each
    // controller a token leaves.
    static const std::vector<DeleteCase> cases = {
        {"building",
         {},
         deleteBuilding,
         {told("Удалить объект Корпус А ?",
               {"К объекту относятся 2 фирмы: они останутся без объекта.",
                "К объекту относится 1 линия связи: она останется без объекта.",
                "К объекту относятся 2 контроллера: они останутся без объекта.",
                "К объекту относится 1 зона: она останется без объекта.",
                "Объект входит в область видимости 1 профиля операторов: из нее он будет убран."})},
         "Удаление объекта \"Корпус А\"",
         {{"select count(*) from buildings where build_id=1", 0},
          {"select count(*) from firms where firm_id in (1, 3) and build_id=0", 2},
          {"select count(*) from clients where client_id=1 and build_id=0", 1},
          {"select count(*) from controllers where build_id=1", 0},
          {"select count(*) from zones where zone_id=1 and build_id=0", 1},
          {"select count(*) from oper_dep where build_id=1", 0},
          {"select count(*) from oper_readers where build_id=1", 0},
          {"select count(*) from buildings where build_id=2", 1}}},
        {"position",
         {},
         deletePosition,
         {told("Удалить должность Инженер ?", {"Должность занимают 2 сотрудника: у них она будет очищена.",
                                                "Должность указана у 1 оператора: у него она будет очищена."})},
         "Удаление должности \"Инженер\"",
         {{"select count(*) from positions where pos_id=1", 0},
          {"select count(*) from users where user_id in (101, 103) and pos_id=0", 2},
          {"select pos_id from opers where oper_id=2", 0}}},
        {"status in use",
         {},
         deleteStatus,
         {told("Удалить статус?", {"Статус назначен 1 сотруднику: у него он будет очищен."}),
          "Статус используется у пользователей, все равно удалить? "},
         "Удаление статуса пользователя \"Уволен\"",
         {{"select count(*) from user_signs where sign_id=5", 0}, {"select sign from users where user_id=102", 0}}},
        {"firm keeping its people",
         {true, true, false},
         deleteFirm,
         {FirmDelQ, FirmQ, FirmPeopleQ},
         "Фирма Альфаid 1 удалена.",
         {{"select count(*) from firms where firm_id=1", 0},
          {"select count(*) from users where user_id in (101, 102) and firm_id=0 and dep_id=0", 2},
          {"select count(*) from departments where firm_id=1", 0},
          {"select count(*) from oper_dep where firm_id=1", 0},
          {"select firm_id from readers where reader_id=70", 0},
          {"select user_id from tokens where token_id=501", 101},
          {"select sum(access_flag) from access_rights where token_id in (501, 502)", 3},
          {"select count(*) from control_commands where command_code=32", 0}}},
        {"firm with its people",
         {true, true, true, true},
         deleteFirm,
         {FirmDelQ, FirmQ, FirmPeopleQ, LongQ},
         "Фирма Альфаid 1 удалена.",
         {{"select count(*) from firms where firm_id=1", 0},
          {"select count(*) from users where user_id in (101, 102)", 0},
          {"select count(*) from tokens where token_id in (501, 502) and user_id=0 and profile_id=0", 2},
          {"select sum(access_flag) from access_rights where token_id in (501, 502)", 0},
          // 501 leaves controllers 7 and 8, 502 controller 7.
          {"select count(*) from control_commands where command_code=32 and reader_code_number=501", 2},
          {"select count(*) from control_commands where command_code=32 and reader_code_number=502", 1},
          {"select count(*) from control_commands where command_code=32 and reader_code_number=503", 0},
          {"select user_id from opers where oper_id=2", 0},
          {"select user_id from event_log where log_id=1", 0},
          {"select count(*) from user_exec where user_id=101", 0},
          {"select count(*) from user_exec where user_id=103", 1},
          {"select access_flag from access_rights where token_id=503", 1},
          {"select count(*) from departments where firm_id=1", 0}}},
        {"department keeping its people",
         {true, false},
         deleteDepartment,
         {DepDelQ, DepPeopleQ},
         "Отдел Цехid 10 удален.",
         {{"select count(*) from departments where dep_id=10", 0},
          {"select count(*) from users where user_id in (101, 102) and firm_id=1 and dep_id=0", 2},
          {"select firm_id from readers where reader_id=70", 1},
          {"select count(*) from firms where firm_id=1", 1}}},
        {"department with its people",
         {true, true, true},
         deleteDepartment,
         {DepDelQ, DepPeopleQ, LongQ},
         "Отдел Цехid 10 удален.",
         {{"select count(*) from departments where dep_id=10", 0},
          {"select count(*) from users where dep_id=10", 0},
          {"select count(*) from user_exec where user_id=101", 0},
          {"select count(*) from user_exec where user_id=103", 1},
          {"select count(*) from control_commands where command_code=32 and reader_code_number=501", 2},
          {"select count(*) from users where user_id=103", 1}}},
    };
    return cases;
}

// The parameter is an index into deleteCases() and not the case itself, so a test's name shows
// only a number. The trace inside the test adds the readable name of the case to a failure.
struct OrgDeletes : OrgWindows, ::testing::WithParamInterface<int> {};

TEST_P(OrgDeletes, ResetsOrRemovesWhatPointedAtIt)
{
    // at() throws when the index lies outside the table, so a range longer than the table fails
    // visibly instead of reading past its end.
    const DeleteCase& c = deleteCases().at(size_t(GetParam()));
    SCOPED_TRACE(c.what);
    // Must be set before the command runs, because the questions are answered from this list while
    // the delete is still in progress.
    answers = c.answers;
    c.run();
    // Checked before the database, so that a wrong course through the questions is reported next
    // to the row counts it leads to. These are EXPECT checks, so one difference does not hide the
    // others.
    EXPECT_EQ(questions, c.asked);
    for (const Expect& e : c.expect)
        EXPECT_EQ(value(e.sql).toInt(), e.value) << e.sql;
    // Exactly one row: a delete that logs nothing fails here, and so does one that logs itself
    // twice.
    EXPECT_EQ(logged(9, c.log), 1) << c.log.toStdString();
}

// The end of the range is exclusive, so 0 to 6 covers the seven entries of deleteCases(). An entry
// added to the table is not run until this number is raised.
INSTANTIATE_TEST_SUITE_P(EachDelete, OrgDeletes, ::testing::Range(0, 7));

// No to any question leaves everything where it was.
TEST_F(OrgWindows, ANoToAnyQuestionDeletesNothing)
{
    ShowFirmForm();
    fmFirm->quFirm->locate("firm_id", 1);
    // The three lists end in a No to the first, the second and the fourth question. {true, true,
    // false} is left out on purpose: a No to the question about the people does not stop the
    // delete, it only keeps the people. The last list matters most, since by then the operator has
    // already agreed to delete the people and still nothing may be gone.
    for (const QList<bool>& a : {QList<bool>{false}, QList<bool>{true, false}, QList<bool>{true, true, true, false}}) {
        answers = a;
        fmFirm->bbDelTokenClick();
        EXPECT_EQ(count("firms where firm_id=1"), 1);
        EXPECT_EQ(count("users where firm_id=1"), 2);
    }
    ShowPosForm();
    answers = {false};
    fmPos->bbDelClick();
    // Only ids above 0 are counted, so both positions of the fixture must still be there,
    // whichever row the window had as its current one.
    EXPECT_EQ(count("positions where pos_id>0"), 2);
    // The status's second question comes inside its delete: No there keeps
    // the status on its people and logs nothing.
    answers = {true, false};
    // The earlier rounds have left their questions in the list, and the count of 2 below is meant
    // for the status alone.
    questions.clear();
    deleteStatus();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(count("user_signs where sign_id=5"), 1);
    EXPECT_EQ(count("users where user_id=102 and sign=5"), 1);
    EXPECT_EQ(logged(9, "Удаление статуса пользователя \"Уволен\""), 0);
}

// Another workstation holds the firm's row: the delete with its people fails
// at its last statement, after the tokens were withdrawn and the people
// deleted. All of it is undone, the operator is told, and the list still
// stands on the firm.
TEST_F(OrgWindows, AFirmDeleteThatFailsHalfWayLeavesEverythingAsItWas)
{
    // Each query is stored with its result as text, taken before the window touches anything. The
    // list() queries fold a whole table into one string, so a change to any token or right shows
    // up, not only a change in the number of rows.
    QList<std::pair<QString, QString>> snapshot;
    for (const char* sql : {"select count(*) from firms where firm_id=1",
                            "select count(*) from users where firm_id=1 and dep_id=10",
                            "select count(*) from departments where firm_id=1",
                            "select list(token_id||':'||user_id||':'||profile_id||':'||flag) from tokens",
                            "select list(token_id||':'||reader_id||':'||access_flag||':'||flag) from access_rights",
                            "select count(*) from control_commands", "select count(*) from control_plan",
                            "select user_id from opers where oper_id=2",
                            "select user_id||':'||token_id from event_log where log_id=1",
                            "select count(*) from user_exec", "select firm_id from readers where reader_id=70",
                            "select count(*) from oper_dep"})
        snapshot.append({sql, value(sql).toString()});
    ShowFirmForm();
    fmFirm->quFirm->locate("firm_id", 1);
    // A second connection plays the other workstation. Its update is neither committed nor rolled
    // back, so the firm's row stays held while the window tries to delete it. The window was
    // opened and placed on the firm before that, as it would be for an operator who knows nothing
    // of the other change.
    auto otherDb = other();
    dbkit::Transaction tr(*otherDb, dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(*otherDb, tr, "update firms set notes='занято' where firm_id=1");

    answers = {true, true, true, true};
    fmFirm->bbDelTokenClick();
    ASSERT_FALSE(messages.isEmpty());
    // The questions are in messages too, so the failure is looked for at the end of the list. Only
    // the beginning is compared, because what follows it is not fixed by this test.
    EXPECT_TRUE(messages.last().startsWith("Не удается удалить фирму.")) << messages.last().toStdString();
    // The failure itself must be logged once under the window's name although the delete was
    // undone, and no row may claim that something was deleted.
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting with 'fmFirm '"), 1);
    EXPECT_EQ(count("oper_log where msg_type=9"), 0);
    // The same queries again, compared with the texts taken before. A command left in the queue
    // would withdraw tokens whose owners still exist, which is why control_commands and
    // control_plan are among them.
    for (const auto& [sql, before] : snapshot)
        EXPECT_EQ(value(sql).toString(), before) << sql.toStdString();
    EXPECT_EQ(fmFirm->currentFirmId(), 1);
    EXPECT_EQ(fmFirm->quDep->rowCount(), 1);

    // Once the other workstation is done, the same delete goes through.
    tr.rollback();
    // The four answers were used up by the first attempt and are given again. The window is
    // neither reopened nor moved, so this also shows that the failed delete left it able to work.
    messages.clear();
    answers = {true, true, true, true};
    fmFirm->bbDelTokenClick();
    EXPECT_EQ(count("firms where firm_id=1"), 0);
    EXPECT_EQ(count("users where user_id in (101, 102)"), 0);
}

// The operator editor's position button opens a picker of its own: the open
// positions browser stays open, untouched, and the chosen position lands in
// the operator editor.
TEST_F(OrgWindows, ThePositionPickerLeavesAnOpenBrowserAlone)
{
    registerPersonnelWindows();
    ShowPosForm();
    // A plain copy of the pointer, kept so that the checks below can tell whether the global still
    // refers to the same window after a picker has come and gone.
    TfmPos* browser = fmPos;
    ASSERT_TRUE(browser);
    browser->quPos->locate("pos_id", 1);
    // The runner stands in for the dialog's modal loop: it gets the dialog, acts as the operator
    // would and returns the result. Here it chooses position 2 while the browser stands on
    // position 1, so a data set shared by both would show up in the check of the current position.
    SetModalRunner([&](QDialog* d) {
        auto* picker = d->findChild<TfmPos*>();
        EXPECT_TRUE(picker);
        EXPECT_NE(picker, browser);
        // isVisibleTo asks whether the panel would be seen if the dialog were shown, so the answer
        // does not depend on the dialog really being on the screen. Plain isVisible would.
        EXPECT_TRUE(picker->paChiose->isVisibleTo(d));
        picker->quPos->locate("pos_id", 2);
        picker->bbChoose->click();
        return int(d->result());
    });
    TfmEdOper ed;
    ed.PrepareNew();
    // click() on a disabled button does nothing in Qt, so without this check a missing permission
    // would look like a picker that failed to open.
    ASSERT_TRUE(ed.sbPos->isEnabled());
    ed.sbPos->click();
    EXPECT_EQ(ed.cbPos->currentText(), "Кладовщик");
    ASSERT_EQ(fmPos, browser);
    EXPECT_TRUE(browser->isVisible());
    EXPECT_FALSE(browser->paChiose->isVisible());
    EXPECT_TRUE(browser->quPos->isOpen());
    EXPECT_EQ(browser->currentPosId(), 1);
    EXPECT_EQ(WindowInstance(WellKnownForms::Pos), browser);

    // Closing the picker without a choice gives nothing.
    SetModalRunner([](QDialog* d) {
        d->findChild<TfmPos*>()->bbClose->click();
        return int(d->result());
    });
    // 7 is no position of the fixture. Finding it unchanged afterwards shows that a cancelled
    // choice does not write to the caller's variable.
    int id = 7;
    QString name;
    EXPECT_FALSE(ChoosePosition(id, name));
    EXPECT_EQ(id, 7);
    EXPECT_EQ(fmPos, browser);
}

TEST_F(OrgWindows, TheDepartmentPickerLeavesAnOpenBrowserAlone)
{
    ShowFirmForm();
    TfmFirm* browser = fmFirm;
    browser->quFirm->locate("firm_id", 3);
    // The picker moves to firm 2 and department 11 while the browser stands on firm 3. Here a
    // double click on the department grid makes the choice, and the index is read after locate so
    // that it belongs to the located row.
    SetModalRunner([&](QDialog* d) {
        auto* picker = d->findChild<TfmFirm*>();
        EXPECT_TRUE(picker && picker != browser);
        EXPECT_TRUE(picker->bbChooseDep->isVisibleTo(d));
        EXPECT_FALSE(picker->bbChooseFirm->isVisibleTo(d));
        picker->quFirm->locate("firm_id", 2);
        picker->quDep->locate("dep_id", 11);
        emit picker->RzDBGrid2->doubleClicked(picker->RzDBGrid2->currentIndex());
        return int(d->result());
    });
    int dep = 0;
    QString name;
    EXPECT_TRUE(ChooseDepartment(dep, name));
    EXPECT_EQ(dep, 11);
    EXPECT_EQ(name, "Склад");
    ASSERT_EQ(fmFirm, browser);
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->currentFirmId(), 3);
    EXPECT_FALSE(browser->bbChooseFirm->isVisible());
    EXPECT_FALSE(browser->bbChooseDep->isVisible());

    SetModalRunner([&](QDialog* d) {
        auto* picker = d->findChild<TfmFirm*>();
        EXPECT_EQ(picker->currentFirmId(), 3); // placed on the firm asked for
        picker->quFirm->locate("firm_id", 2);
        picker->bbChooseFirm->click();
        return int(d->result());
    });
    // Works in both directions: the value passed in places the picker on firm 3, and the chosen
    // firm 2 comes back in it.
    int firm = 3;
    EXPECT_TRUE(ChooseFirm(firm, name));
    EXPECT_EQ(firm, 2);
    EXPECT_EQ(name, "Бета");
    EXPECT_EQ(fmFirm, browser);
}

// An operator limited by his people scope sees only his firms and
// departments, adds a firm only when not limited to departments, and is
// refused a delete his profile does not grant by key and by button alike.
struct ScopeCase {
    const char* dep;
    // Each row reads "build, firm, dep", and a zero leaves that part open or unnamed: "2, 0, 0"
    // stands for building 2 with all its firms, "1, 1, 0" for firm 1 in building 1.
    QStringList rows;
    QStringList firms;
    // Also decides how much the test does: with no department expected, the attempts on the
    // department grid are left out.
    QStringList departments; // of the first firm shown
    bool addFirm;
};
// The same row "1, 1, 0" gives different results by level. At level F it opens firm 1 with both
// its departments. At level D the firm is still listed, but no department is, since the row names
// none. The number of entries must match the range of the Scopes suite.
const ScopeCase ScopeCases[] = {
    {"F", {"1, 1, 0"}, {"Альфа"}, {"Склад 2", "Цех"}, true},
    {"B", {"2, 0, 0"}, {"Бета"}, {"Склад"}, true},
    {"D", {"1, 3, 12"}, {"Гамма"}, {""}, false},
    {"D", {"1, 1, 0"}, {"Альфа"}, {}, false}, // a firm's row names no department
};

struct OrgScopes : OrgWindows, ::testing::WithParamInterface<int> {};

TEST_P(OrgScopes, ALimitedOperatorSeesHisFirmsAndIsRefusedADelete)
{
    const ScopeCase& c = ScopeCases[GetParam()];
    // Everything is granted but the delete, so a refusal below can only come from that flag, and a
    // hidden add button only from the scope.
    limitedOperator(c.dep, c.rows, "'Y', 'Y', 'Y', 'N', 'Y'");
    exec("insert into departments (dep_id, dep_name, firm_id) values (13, 'Склад 2', 1)");
    ShowFirmForm();
    // Called directly so that the test does not depend on the window system activating the window.
    // Events are then processed before the buttons' visibility is read.
    fmFirm->FormActivate();
    QApplication::processEvents(); // the toolbars lay their buttons out
    EXPECT_EQ(column(fmFirm->quFirm, "firm_name"), c.firms);
    EXPECT_EQ(column(fmFirm->quDep, "dep_name"), c.departments);
    EXPECT_EQ(fmFirm->bbAdd->isVisible(), c.addFirm);
    EXPECT_FALSE(fmFirm->bbDelToken->isVisible());
    EXPECT_FALSE(fmFirm->bbDepDel->isVisible());

    messages.clear();
    // Qt matches keys and shortcuts against the active window and the widget with the focus, so
    // both are set before the Delete key is sent.
    QApplication::setActiveWindow(fmFirm);
    fmFirm->RzDBGrid1->setFocus();
    QTest::keyClick(fmFirm->RzDBGrid1, Qt::Key_Delete);
    // The button is hidden, so a click could not reach it. Its action is triggered instead, which
    // shows that the command checks the right by itself and does not rely on the hidden button.
    fmFirm->findChild<QAction*>("bbDelToken")->trigger();
    if (!c.departments.isEmpty()) {
        fmFirm->RzDBGrid2->setFocus();
        QTest::keyClick(fmFirm->RzDBGrid2, Qt::Key_Delete);
        fmFirm->findChild<QAction*>("bbDepDel")->trigger();
    }
    // Two attempts on the firm grid, by key and by action, and two more on the department grid if
    // it has rows: 2 or 4 identical refusals and nothing else. No question may come first, since a
    // right that is missing must stop the command before the operator is asked.
    EXPECT_EQ(messages, QStringList(c.departments.isEmpty() ? 2 : 4, Refusal));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(count("firms"), 4);
    // Includes department 13, which this test added itself.
    EXPECT_EQ(count("departments"), 5);
}

INSTANTIATE_TEST_SUITE_P(Scopes, OrgScopes, ::testing::Range(0, 4));

// The building list of an operator whose scopes are both limited: his
// buildings only, no "Новый объект...", and the firms of his people scope.
TEST_F(OrgWindows, ALimitedOperatorSeesHisBuildingsAndTheirFirmsInScope)
{
    limitedOperator("F", {"1, 1, 0"}, "'Y', 'Y', 'Y', 'Y', 'Y'");
    ShowBuildForm();
    fmBuild->FormActivate();
    QApplication::processEvents();
    EXPECT_EQ(column(fmBuild->quBuild, "build_name"), QStringList{"Корпус А"});
    // The insert flag is granted here, yet the button is hidden and the action refused: adding a
    // building also takes a hardware scope without limits. The delete button depends on no such
    // condition and stays.
    EXPECT_FALSE(fmBuild->bbAdd->isVisible());
    EXPECT_TRUE(fmBuild->bbDel->isVisible());
    ASSERT_EQ(fmBuild->lbFirm->count(), 1); // Гамма is in the building, not in his scope
    EXPECT_EQ(fmBuild->lbFirm->item(0)->text(), "Альфа");
    messages.clear();
    fmBuild->findChild<QAction*>("bbAdd")->trigger();
    EXPECT_EQ(messages, QStringList{Refusal});

    // An operator who sees all the hardware adds buildings.
    fmBuild->close();
    // The window is removed so that the next ShowBuildForm creates one under the new login. The
    // profile row is changed before that login, and both carry the same level 'A'.
    delete fmBuild;
    exec("update oper_profiles set level_reader='A' where prof_id=3");
    login(3, 3, "F", "A");
    ShowBuildForm();
    fmBuild->FormActivate();
    QApplication::processEvents();
    // The people scope is still limited to firm 1, so the second building appears through the
    // hardware scope alone.
    EXPECT_EQ(column(fmBuild->quBuild, "build_name"), (QStringList{"Корпус А", "Корпус Б"}));
    EXPECT_TRUE(fmBuild->bbAdd->isVisible());
}

// Every editor refuses an empty name: it says what is missing, logs the
// rejected input, writes nothing and stays open.
TEST_F(OrgWindows, EveryEditorRefusesAnEmptyName)
{
    // One row per editor: how to open it, the message it must give and the table that must not
    // grow.
    struct Case {
        std::function<bool()> show;
        const char* message;
        const char* table;
    };
    const Case cases[] = {
        {[] { return ShowNewBuildForm(); }, "Не указано наименование объекта", "buildings"},
        {[] { return ShowNewPosForm(); }, "Не указано наименование должности", "positions"},
        {[] { return ShowNewUsStatForm(); }, "Не указано наименование статуса", "user_signs"},
        {[] { return ShowNewFirmForm(); }, "Не указано наименование фирмы", "firms"},
        {[] { return ShowNewDepForm(1); }, "Не указано наименование подразделения", "departments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const int before = count(c.table);
        messages.clear();
        bool stayed = false;
        SetModalRunner([&](QDialog* d) {
            // The editors use the same object names for the save button and the name field, which
            // lets one runner serve all five.
            d->findChild<QPushButton*>("bbSave")->click();
            // A result of 0 means that the save did not accept the dialog. It is noted here and
            // checked outside the runner, where a runner that was never called would also be
            // caught.
            stayed = d->result() == 0 && !d->isHidden() == d->isVisible();
            auto* name = d->findChild<QLineEdit*>("edName");
            // A widget can have the focus only in a window that is shown, so the check is waived
            // for a dialog the runner has not made visible.
            EXPECT_TRUE(name->hasFocus() || !d->isVisible());
            return 0;
        });
        EXPECT_FALSE(c.show());
        EXPECT_TRUE(stayed);
        EXPECT_EQ(messages, QStringList{c.message});
        // The log continues a sentence where the message starts one: "Не указано наименование
        // фирмы" is logged as "Ввод параметров: не указано наименование фирмы". Indexing a QString
        // gives a whole Cyrillic letter, so changing the first element is enough.
        QString logText = c.message;
        logText[0] = logText[0].toLower();
        EXPECT_EQ(logged(4, "Ввод параметров: " + logText), 1);
        EXPECT_EQ(count(c.table), before);
    }
}

// Names with apostrophes are stored as typed; an edited building keeps who
// created it, an edited position records who changed it.
TEST_F(OrgWindows, EditorsStoreTextsAsTypedAndStampAsTheSystemDoes)
{
    // Operator 9 and the year 2020 are marks that an edit would not produce by itself. If they
    // survive, the editor left the stamp alone; if they change, it wrote a new one.
    exec({"update buildings set oper_id=9, date_record='2020-01-01 00:00:00' where build_id=1",
          "update positions set oper_id=9, date_record='2020-01-01 00:00:00' where pos_id=1"});
    // One runner serves three editors: it appends to the name already loaded and saves with the
    // Return key instead of the button. The apostrophe would end an SQL literal if the text were
    // pasted into the statement.
    SetModalRunner([](QDialog* d) {
        auto* name = d->findChild<QLineEdit*>("edName");
        name->setText(name->text() + " д'Артаньяна");
        QTest::keyClick(name, Qt::Key_Return);
        return int(d->result());
    });
    EXPECT_TRUE(ShowEdBuildForm(1));
    EXPECT_TRUE(ShowEdPosForm(1));
    EXPECT_TRUE(ShowEdUsStatForm(4));
    // Name, operator and year are joined into one string, so a single comparison shows that the
    // new name was stored while 9 and 2020 stayed.
    EXPECT_EQ(value("select build_name||'/'||oper_id||'/'||extract(year from date_record) from buildings where "
                    "build_id=1")
                  .toString(),
              "Корпус А д'Артаньяна/9/2020");
    // For a position the 9 is replaced by 1, the operator of the fixture's session, and the check
    // below expects a newer year as well.
    EXPECT_EQ(value("select pos_name||'/'||oper_id from positions where pos_id=1").toString(),
              "Инженер д'Артаньяна/1");
    EXPECT_GT(value("select extract(year from date_record) from positions where pos_id=1").toInt(), 2020);
    EXPECT_TRUE(value("select sign_name from user_signs where sign_id=4").toString().endsWith(" д'Артаньяна"));
    EXPECT_EQ(logged(8, "Изменение объекта \"Корпус А д'Артаньяна\""), 1);
    EXPECT_EQ(logged(8, "Изменение должности  \"Инженер д'Артаньяна\""), 1);
}

// A department's empty note is stored as "-" by an edit and as typed by an
// insert; a new department of a department-scoped operator joins his scope.
TEST_F(OrgWindows, DepartmentNotesAndScopeRows)
{
    // The cast holds because only department editors are opened while this runner is set. A new
    // department has no name yet and would be refused, so one is entered; in edit mode the loaded
    // name is kept.
    SetModalRunner([](QDialog* d) {
        auto* ed = static_cast<TfmEdDep*>(d);
        if (!ed->EditMode)
            ed->edName->setText("Новый отдел");
        ed->edNotes->clear();
        ed->bbSaveClick();
        return int(d->result());
    });
    EXPECT_TRUE(ShowEdDepForm(10));
    EXPECT_EQ(value("select notes from departments where dep_id=10").toString(), "-");
    limitedOperator("D", {"1, 1, 10"}, "'Y', 'Y', 'Y', 'Y', 'Y'");
    EXPECT_TRUE(ShowNewDepForm(1));
    // The id was drawn from the generator, so it is looked up by the name entered in the runner.
    const int id = value("select dep_id from departments where dep_name='Новый отдел'").toInt();
    EXPECT_EQ(value(QString("select notes from departments where dep_id=%1").arg(id)).toString(), "");
    EXPECT_EQ(value(QString("select firm_id||'/'||profile_id||'/'||exec_id from departments where dep_id=%1").arg(id))
                  .toString(),
              "1/0/0");
    // Without this scope row the operator could not see the department he has just made. The list
    // opened below depends on it.
    EXPECT_EQ(count(QString("oper_dep where prof_id=3 and build_id=1 and firm_id=1 and dep_id=%1").arg(id)), 1);
    ShowFirmForm();
    EXPECT_EQ(column(fmFirm->quDep, "dep_name"), (QStringList{"Новый отдел", "Цех"}));
}

// A firm-scoped operator's new firm, with a pasted logo, joins his scope and
// his list; a firm being changed elsewhere is not saved, and the editor keeps
// the input until the save can go through.
TEST_F(OrgWindows, FirmEditorSavesLogoAndScopeAndSurvivesALock)
{
    limitedOperator("F", {"1, 1, 0"}, "'Y', 'Y', 'Y', 'Y', 'Y'");
    // His controller 7 stands in building 1: the building he can choose.
    exec("insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (3, 1, 1, 7)");
    ShowFirmForm();
    // The picture reaches the editor through the clipboard, where the editor's paste command picks
    // it up, so it has to be placed there before the dialog is opened.
    QImage logo(8, 8, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QApplication::clipboard()->setImage(logo);
    SetModalRunner([](QDialog* d) {
        auto* ed = static_cast<TfmEdFirm*>(d);
        ed->edName->setText("Дельта");
        ed->cbBuild->selectValue("1");
        ed->edParam2->setText("ИНН 7701");
        // Texts hold no more than their columns.
        EXPECT_EQ(ed->edName->maxLength(), 100);
        EXPECT_EQ(ed->edParam4->maxLength(), 100);
        // 300 letters go in and 255 must remain. The check against the database further down uses
        // char_length, which counts characters; a count of bytes would give another figure for
        // Cyrillic text in UTF-8.
        ed->edNotes->setPlainText(QString(300, QChar(u'я')));
        EXPECT_EQ(ed->edNotes->toPlainText().size(), 255);
        ed->miPasteClick();
        ed->bbSaveClick();
        return int(d->result());
    });
    // Goes through the window's own command and not ShowNewFirmForm, so that the list of the open
    // window is expected to show the new firm afterwards.
    fmFirm->bbAddClick();
    const int id = value("select firm_id from firms where firm_name='Дельта'").toInt();
    // An id of 0 means that no such firm was stored, and the checks that follow would be
    // pointless. The collected messages are printed because they hold the editor's reason.
    ASSERT_GT(id, 0) << messages.join("|").toStdString();
    EXPECT_EQ(count(QString("oper_dep where prof_id=3 and build_id=1 and firm_id=%1 and dep_id=0").arg(id)), 1);
    EXPECT_EQ(column(fmFirm->quFirm, "firm_name"), (QStringList{"Альфа", "Дельта"}));
    const int photo = value(QString("select photo_id from firms where firm_id=%1").arg(id)).toInt();
    EXPECT_GT(photo, 0);
    EXPECT_EQ(count(QString("photoes where photo_id=%1 and photo is not null and oper_id=3").arg(photo)), 1);
    EXPECT_EQ(value(QString("select param2 from firms where firm_id=%1").arg(id)).toString(), "ИНН 7701");
    EXPECT_EQ(value(QString("select char_length(notes) from firms where firm_id=%1").arg(id)).toInt(), 255);

    // A new firm right after starts empty and without a logo.
    SetModalRunner([](QDialog* d) {
        auto* ed = static_cast<TfmEdFirm*>(d);
        EXPECT_TRUE(ed->edName->text().isEmpty());
        EXPECT_TRUE(ed->edParam2->text().isEmpty());
        EXPECT_TRUE(ed->PhotoImage->picture().isNull());
        return 0;
    });
    EXPECT_FALSE(ShowNewFirmForm());

    auto otherDb = other();
    dbkit::Transaction tr(*otherDb, dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(*otherDb, tr, QString("update firms set notes='занято' where firm_id=%1").arg(id));
    messages.clear();
    // Both attempts happen inside one dialog. The first save meets the row held by the other
    // connection: Saved stays false, the result stays 0 and the new name is still in the field.
    // The rollback then releases the row, and the second save goes through with the same input,
    // which is why the transaction is ended in here and not after the dialog.
    SetModalRunner([&](QDialog* d) {
        auto* ed = static_cast<TfmEdFirm*>(d);
        EXPECT_FALSE(ed->PhotoImage->picture().isNull());
        ed->edName->setText("Дельта-2");
        ed->miDeletePhotoClick();
        ed->bbSaveClick();
        EXPECT_FALSE(ed->Saved);
        EXPECT_EQ(ed->edName->text(), "Дельта-2");
        EXPECT_EQ(d->result(), 0);
        tr.rollback();
        ed->bbSaveClick();
        return int(d->result());
    });
    EXPECT_TRUE(ShowEdFirmForm(id));
    ASSERT_FALSE(messages.isEmpty());
    // The failed save comes first, so its text is the first message.
    EXPECT_TRUE(messages.first().startsWith("Не удается сохранить данные.")) << messages.first().toStdString();
    EXPECT_EQ(value(QString("select firm_name||'/'||photo_id from firms where firm_id=%1").arg(id)).toString(),
              "Дельта-2/0");
    // Removing the logo clears only the firm's link, as photo_id 0 above shows. The picture's own
    // row stays.
    EXPECT_EQ(count(QString("photoes where photo_id=%1").arg(photo)), 1);
}

// A status list delete of a status nobody carries asks once; the placeholder
// status 0 is never listed.
TEST_F(OrgWindows, StatusListShowsRealStatusesOnly)
{
    ShowUsStatForm();
    QStringList ids = column(fmUsStat->quPos, "sign_id");
    // Sorted because the order of the list is not what this test is about. The ids are compared as
    // text, which is good enough for single digits.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"4", "5"}));
    fmUsStat->quPos->locate("sign_id", 4);
    fmUsStat->bbDelClick();
    // Nobody carries status 4, so the question comes without effects and the second one, about a
    // status in use, is not asked.
    EXPECT_EQ(questions, QStringList{"Удалить статус?"});
    EXPECT_EQ(count("user_signs where sign_id=4"), 0);
}

// An operator who may only look: every way to start a change in every
// window (double click, Enter, Insert, Delete) is refused, and no editor
// opens.
TEST_F(OrgWindows, AnOperatorWhoMayOnlyLookIsRefusedEveryWay)
{
    limitedOperator("A", {}, "'Y', 'N', 'N', 'N', 'N'");
    // limitedOperator grants rights on three functions only, so the windows of the other two need
    // rows of their own. Just the browse flag is written, and the remaining rights are thereby not
    // granted.
    exec("insert into oper_func (prof_id, func_id, flag_browse) values (3, 38, 'Y')");
    exec("insert into oper_func (prof_id, func_id, flag_browse) values (3, 39, 'Y')");
    // Counts every modal dialog that would have opened. It is never reset, so an editor that opens
    // in one case also fails the cases after it.
    int opened = 0;
    SetModalRunner([&](QDialog*) {
        ++opened;
        return 0;
    });
    struct Case {
        const char* what;
        std::function<QWidget*()> show;
        // A function and not a pointer, because the window and its grid exist only after show has
        // run.
        std::function<DataGrid*()> grid;
        Qt::Key key; // Qt::Key_unknown: a double click
    };
    const auto build = [] {
        ShowBuildForm();
        return static_cast<QWidget*>(fmBuild);
    };
    const auto pos = [] {
        ShowPosForm();
        return static_cast<QWidget*>(fmPos);
    };
    const auto stat = [] {
        ShowUsStatForm();
        return static_cast<QWidget*>(fmUsStat);
    };
    const auto firm = [] {
        ShowFirmForm();
        return static_cast<QWidget*>(fmFirm);
    };
    // The deletes of firms and departments are not listed here, since the scope test drives them
    // by key and by action.
    const Case cases[] = {
        {"building edit", build, [] { return fmBuild->RzDBGrid2; }, Qt::Key_unknown},
        {"building edit by Enter", build, [] { return fmBuild->RzDBGrid2; }, Qt::Key_Return},
        {"building add", build, [] { return fmBuild->RzDBGrid2; }, Qt::Key_Insert},
        {"building delete", build, [] { return fmBuild->RzDBGrid2; }, Qt::Key_Delete},
        {"position edit", pos, [] { return fmPos->RzDBGrid2; }, Qt::Key_unknown},
        {"position add", pos, [] { return fmPos->RzDBGrid2; }, Qt::Key_Insert},
        {"position delete", pos, [] { return fmPos->RzDBGrid2; }, Qt::Key_Delete},
        {"status add", stat, [] { return fmUsStat->RzDBGrid2; }, Qt::Key_Insert},
        {"status delete", stat, [] { return fmUsStat->RzDBGrid2; }, Qt::Key_Delete},
        {"firm edit", firm, [] { return fmFirm->RzDBGrid1; }, Qt::Key_unknown},
        {"firm add", firm, [] { return fmFirm->RzDBGrid1; }, Qt::Key_Insert},
        {"department edit", firm, [] { return fmFirm->RzDBGrid2; }, Qt::Key_unknown},
        {"department add", firm, [] { return fmFirm->RzDBGrid2; }, Qt::Key_Insert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* form = c.show();
        DataGrid* grid = c.grid();
        // The window is made active and the grid focused before the key is sent, and the first row
        // is made current, so that a refusal cannot be mistaken for a command that found no row to
        // work on.
        QApplication::setActiveWindow(form);
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, 0));
        messages.clear();
        if (c.key == Qt::Key_unknown)
            emit grid->doubleClicked(grid->currentIndex());
        else
            QTest::keyClick(grid, c.key);
        // Exactly one refusal per attempt: silence would leave the operator without an
        // explanation, and two would mean that one key started two commands.
        EXPECT_EQ(messages, QStringList{Refusal});
        EXPECT_TRUE(questions.isEmpty());
        EXPECT_EQ(opened, 0);
    }
}

// Each list prints through the report engine: its heading and its rows.
TEST_F(OrgWindows, ListsPrintTheirRows)
{
    struct Case {
        const char* what;
        std::function<void()> print;
        QStringList texts;
    };
    // The texts are compared with whole printed items, so "Всего статусов: 2" has to be one item.
    // The 2 stands for statuses 4 and 5.
    const Case cases[] = {
        {"positions",
         [] {
             ShowPosForm();
             fmPos->bbPrintClick();
         },
         {"Должности", "Инженер", "Кладовщик"}},
        {"statuses",
         [] {
             ShowUsStatForm();
             fmUsStat->bbPrintClick();
         },
         {"Статусы пользователей", "Наименование", "Уволен", "Всего статусов: 2", "стр. 1 из 1"}},
        {"firms",
         [] {
             ShowFirmForm();
             fmFirm->bbPrintClick();
         },
         {"Фирмы и подразделения", "Подразделения", "Наименование", "Альфа", "Бета", "Гамма"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList printed;
        // Queued before print is called, because print does not return while the modal preview is
        // open. The timer fires in the preview's own event loop, reads the report and closes the
        // window, which lets print return. The captured locals are still alive then.
        QTimer::singleShot(0, [&] {
            auto* preview = qobject_cast<TfmPreview*>(QApplication::activeModalWidget());
            ASSERT_TRUE(preview);
            // Without a prepared report nothing is collected, and the checks below fail with an
            // empty list instead of following a null pointer.
            if (const auto report = preview->prepared())
                for (const auto& page : report->pages)
                    for (const auto& item : page.items)
                        printed << item.text;
            preview->close();
        });
        c.print();
        for (const QString& t : c.texts)
            EXPECT_TRUE(printed.contains(t)) << t.toStdString() << " in " << printed.join("|").toStdString();
    }
}

// The menu items and navigator nodes of the four windows open them, and the
// main window finds each open window by its form name.
TEST_F(OrgWindows, TheMainMenuOpensEachWindow)
{
    // The lookup by menu name finds a window only after it has been registered, so this comes
    // before the loop.
    registerPersonnelWindows();
    const struct {
        const char* menu;
        const QString& form;
        // Reads the global at the moment of the call. It is null until the window has been shown,
        // so its value cannot be stored in the table.
        std::function<QWidget*()> instance;
    } cases[] = {
        {"miBuild", WellKnownForms::Build, [] { return static_cast<QWidget*>(fmBuild); }},
        {"miPos", WellKnownForms::Pos, [] { return static_cast<QWidget*>(fmPos); }},
        {"miUserStat", WellKnownForms::UsStat, [] { return static_cast<QWidget*>(fmUsStat); }},
        {"miFirm", WellKnownForms::Firm, [] { return static_cast<QWidget*>(fmFirm); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        const TWindowEntry* entry = FindWindowByMenu(c.menu);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->formName, c.form);
        // Establishes that the window is not open yet, so the instance found afterwards must come
        // from the menu entry.
        EXPECT_EQ(WindowInstance(c.form), nullptr);
        entry->show();
        ASSERT_TRUE(c.instance());
        EXPECT_EQ(c.instance()->objectName(), c.form);
        EXPECT_EQ(WindowInstance(c.form), c.instance());
    }
}

} // namespace
