/*
 * Tests how operator profiles are listed, edited, saved and deleted, and which rights the acting
 * operator needs for each of these steps. The fixture fills the database with a restricted profile
 * 2 held by operator 2; a test then logs somebody in, drives the editor or the list through its
 * handlers or through real input events, and reads the result back with SQL. Messages, questions
 * and modal runs go through replaceable hooks, so refusals can be compared as text and no dialog
 * blocks the run. The later tests cover one rule from several sides: nobody grants, changes or
 * deletes rights beyond his own, even when another connection alters the profile during the write.
 */
#include "OperTestHelpers.h"
#include "SessionFixture.h"

#include "DataGrid.h"
#include "FailOnce.h"
#include "globalex.h"
#include "ed_oper.h"
#include "ed_operprof.h"
#include "operlog.h"
#include "ModalRunner.h"
#include "operprof.h"
#include "scrambler.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace {

// The demo hardware and people; profile 2 ("Охрана", firm level on firm 1,
// line level on line 1) used by operator 2, with a row for a function the
// editor never shows.
struct Profiles : SessionFixture {
    // The order matters: profile 2 has to exist before its name is updated and before function
    // rows and an operator refer to it.
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec(HardwareAndPeople());
        exec(Profile(2, "F", "C", {"1, 1, 0"}, {"1, 1, 0"}));
        exec("update oper_profiles set prof_name='Охрана', notes='смена' where prof_id=2");
        // Gives profile 2 a row for each function outside the excluded list, with browsing off.
        // Function 3 is in that list, so it gets its own insert below, and the tests can tell a
        // hidden row from the offered ones.
        exec("insert into oper_func (prof_id, func_id, flag_browse) select 2, func_id, 'N' from skud_func "
             "where func_id not in (3,7,8,9,18,27,35,37,47,53)");
        exec("update oper_func set flag_exec='Y' where prof_id=2 and func_id=1");
        exec("insert into oper_func (prof_id, func_id, flag_browse) values (2, 3, 'Y')");
        exec("insert into opers (oper_id, oper_name, login, prof_id) values (2, 'Петров', 'petrov', 2)");
    }

    // Zero opens the editor on a new profile, any other number on that stored profile. The form is
    // prepared but not run modally, so a test calls its handlers directly and may keep it open
    // while the database changes.
    std::unique_ptr<TfmEdoperProf> editor(int profId)
    {
        auto f = std::make_unique<TfmEdoperProf>();
        if (profId)
            f->PrepareEdit(profId);
        else
            f->PrepareNew();
        return f;
    }

    // Sets the access levels as a user would, calling the change handler after each selection so
    // that the matching tree follows the new level. An empty string leaves that level and its tree
    // as they are.
    static void chooseLevels(TfmEdoperProf* f, const QString& dep, const QString& reader)
    {
        if (!dep.isEmpty()) {
            f->cbDep->selectValue(dep);
            f->cbDepChange();
        }
        if (!reader.isEmpty()) {
            f->cbRead->selectValue(reader);
            f->cbReadChange();
        }
    }

    // Reads the rows over the separate connection from other(), in a read-committed transaction,
    // so a save counts only once it is committed. The column list must name exactly three columns,
    // because both the ordering and the output use three. Two firm rows of building 1 come back as
    // "1/1/0 1/3/0", and no rows as an empty string.
    QString rows(const QString& table, const QString& cols, int prof)
    {
        QStringList out;
        auto db = other();
        dbkit::Transaction tr(*db, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(*db, tr);
        q.setSql(QString("select %1 from %2 where prof_id=%3 order by 1, 2, 3").arg(cols, table).arg(prof));
        for (q.open(); !q.eof(); q.next())
            out << QString("%1/%2/%3").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toInt());
        return out.join(" ");
    }
    // A zero stands where a row does not go down to that level: "2/0/0" is the whole of building
    // 2, "1/1/10" is department 10 of firm 1 in building 1.
    QString depRows(int prof) { return rows("oper_dep", "build_id, firm_id, dep_id", prof); }
    QString readerRows(int prof) { return rows("oper_readers", "build_id, client_id, ctrl_id", prof); }

    // Operator 3 ("ed1", profile 4 "Редактор") at the workstation: he sees
    // everything and manages profiles and operators, and of the rest may
    // only browse the administrator's function 3, as profile 2 may. Profile
    // 2 besides runs the employees' special actions.
    void actAsEditor()
    {
        // Full levels with no scope rows. The function rows below then decide alone what this
        // operator may do, so a refusal in these tests comes from a missing flag and not from a
        // narrow scope.
        exec(Profile(4, "A", "A", {}, {}));
        exec({"update oper_profiles set prof_name='Редактор' where prof_id=4",
              "insert into oper_func (prof_id, func_id, flag_insert, flag_update, flag_delete, flag_browse) "
              "values (4, 19, 'Y', 'Y', 'Y', 'Y')",
              "insert into oper_func (prof_id, func_id, flag_insert, flag_update, flag_delete, flag_browse) "
              "values (4, 17, 'Y', 'Y', 'Y', 'Y')",
              "insert into oper_func (prof_id, func_id, flag_browse) values (4, 3, 'Y')",
              "insert into opers (oper_id, oper_name, login, prof_id) values (3, 'Редактор', 'ed1', 4)"});
        login(3, 4, "A", "A");
    }

    // A profile as stored, its rows and flags, and the operators that hold it.
    QString storedProfile(int prof)
    {
        const QString id = QString::number(prof);
        QStringList out{
            value("select prof_name||'/'||coalesce(notes, '')||'/'||level_dep||level_reader||'/'||date_record "
                  "from oper_profiles where prof_id=" + id)
                .toString(),
            depRows(prof), readerRows(prof)};
        // One entry per function, such as "1:" followed by nine letters in the order of the
        // select; flag_exec is the seventh. The ordering by func_id keeps two readings comparable.
        WalkQuery(DM->quTRead,
                  "select func_id, flag_insert||flag_update||flag_delete||flag_print||flag_save||flag_browse||"
                  "flag_exec||flag_export||flag_load from oper_func where prof_id=:p order by 1",
                  dbkit::Params({{"p", prof}}),
                  [&](const dbkit::Query& q) { out << q.value(0).toString() + ":" + q.value(1).toString(); });
        WalkQuery(DM->quTRead, "select oper_id||'/'||login||'/'||coalesce(pswd, '')||'/'||deleted from opers "
                               "where prof_id=:p order by oper_id",
                  dbkit::Params({{"p", prof}}), [&](const dbkit::Query& q) { out << q.value(0).toString(); });
        return out.join(" | ");
    }
};

} // namespace

// Follows a new profile from the empty editor to its stored rows. No level is chosen, and the save
// turns that into "A" for both scopes, which needs no scope rows.
TEST_F(Profiles, ANewProfileWithoutLevelsHasFullScopesAndTheFlagsGiven)
{
    auto f = editor(0);
    EXPECT_EQ(f->cbDep->currentIndex(), -1);
    EXPECT_EQ(f->cbDep->placeholderText(), "уровень доступа");
    EXPECT_EQ(f->quFunc->findRow("func_id", 3), -1) << "the administrator's functions are not offered";
    const int offered = count("skud_func where func_id not in (3,7,8,9,18,27,35,37,47,53)");
    // A new profile has no function rows of its own yet, so the grid has to be filled from the
    // function table, one row for each offered function.
    ASSERT_EQ(f->quFunc->rowCount(), offered);

    f->edName->setText("Дежурный 'ночной'");
    // Function 1 ends with browse toggled once (Y), exec toggled twice (back to N) and update
    // never touched (N), which the later query reads as "YNN".
    const int users = f->quFunc->findRow("func_id", 1);
    f->ToggleFlag(users, "flag_browse");
    f->ToggleFlag(users, "flag_exec");
    f->ToggleFlag(users, "flag_exec"); // and back
    f->chbColumns[0]->click();          // every insert flag
    f->bbSaveClick();
    ASSERT_TRUE(f->Saved) << Shown(messages);

    const int id = f->ProfId;
    // New profiles are numbered above 10, clear of the fixture's fixed numbers. Other tests here
    // rely on that when they look for stray rows with prof_id>10.
    EXPECT_GT(id, 10);
    EXPECT_EQ(value(QString("select prof_name||'/'||level_dep||'/'||level_reader from oper_profiles where prof_id=%1")
                        .arg(id))
                  .toString(),
              "Дежурный 'ночной'/A/A");
    EXPECT_EQ(depRows(id), "");
    EXPECT_EQ(readerRows(id), "");
    // The save writes a row for each offered function, including those with no flag beyond the
    // insert column, and the column tick reaches all of them.
    EXPECT_EQ(count(QString("oper_func where prof_id=%1").arg(id)), offered);
    EXPECT_EQ(count(QString("oper_func where prof_id=%1 and flag_insert='Y'").arg(id)), offered);
    EXPECT_EQ(value(QString("select flag_browse||flag_exec||flag_update from oper_func where prof_id=%1 and "
                            "func_id=1")
                        .arg(id))
                  .toString(),
              "YNN");
    EXPECT_EQ(count(QString("oper_func where prof_id=%1 and flag_browse='Y'").arg(id)), 1);
    // The doubled apostrophes belong to the SQL literal only; the log holds the name with single
    // ones. A name with quotes also shows that the save passes it on intact.
    EXPECT_EQ(count("oper_log where msg_type=7 and n_msg='Добавление профиля оператора \"Дежурный ''ночной''\"'"), 1);
}

// The refusal has to come before any insert: neither the profile count nor the function rows of
// new numbers may change.
TEST_F(Profiles, AnEmptyNameIsRefusedAndWritesNothing)
{
    const int before = count("oper_profiles");
    auto f = editor(0);
    f->bbSaveClick();
    EXPECT_FALSE(f->Saved);
    EXPECT_EQ(Shown(messages), Shown({"Не указано наименование профиля"}));
    EXPECT_EQ(count("oper_profiles"), before);
    EXPECT_EQ(count("oper_func where prof_id>10"), 0);
}

// Saves profile 2 at several pairs of levels, checks the rows written, then opens a second editor
// to check that the same rows lead back to the same levels and ticks.
TEST_F(Profiles, ASavedScopeReopensWithTheSameTicks)
{
    // The last two numbers are the tree depths at which the ticks are read back: 0 for buildings,
    // 1 for firms or lines, 2 for departments or controllers. Ticking the controller "Склад 8"
    // must store "2/2/8", its building, line and own number. With the level "A" no row is stored
    // and nothing is expected to be ticked.
    struct {
        const char* what;
        QString dep, reader;
        QStringList tickUser, tickHard;
        QString depRows, readerRows;
        int userLevel, hardLevel;
    } cases[] = {
        {"buildings", "B", "B", {"Корпус Б"}, {"Корпус А"}, "2/0/0", "1/0/0", 0, 0},
        {"a firm and a line", "F", "C", {"Бета"}, {"Линия 2"}, "2/2/0", "2/2/0", 1, 1},
        {"a department and a controller", "D", "R", {"Цех"}, {"Склад 8"}, "1/1/10", "2/2/8", 2, 2},
        {"two firms, all hardware", "F", "A", {"Альфа", "Гамма"}, {}, "1/1/0 1/3/0", "", 1, 0},
    };
    // The cases share profile 2 and are not reset in between, so each save must also replace the
    // rows that the case before it left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = editor(2);
        chooseLevels(f.get(), c.dep, c.reader);
        // The rows of the previous level already tick what they cover.
        f->tvUser->setAllTicked(false);
        f->tvHard->setAllTicked(false);
        for (const QString& t : c.tickUser)
            Tick(f->tvUser, t);
        for (const QString& t : c.tickHard)
            Tick(f->tvHard, t);
        f->bbSaveClick();
        ASSERT_TRUE(f->Saved) << Shown(messages);
        EXPECT_EQ(depRows(2), c.depRows);
        EXPECT_EQ(readerRows(2), c.readerRows);

        // A fresh editor takes its state from the database, so ticks that lived only in the first
        // form cannot satisfy these checks.
        auto again = editor(2);
        EXPECT_EQ(again->cbDep->currentValue(), c.dep);
        EXPECT_EQ(again->cbRead->currentValue(), c.reader);
        EXPECT_EQ(TickedTexts(again->tvUser, c.userLevel), c.tickUser);
        EXPECT_EQ(TickedTexts(again->tvHard, c.hardLevel), c.tickHard);
    }
    // Checked after all the saves: the exec flag set in the fixture was never toggled, and the row
    // of function 3 is not in the editor's grid, so both must come through each rewrite.
    EXPECT_EQ(value("select flag_exec from oper_func where prof_id=2 and func_id=1").toString(), "Y")
        << "flags nobody touched stay";
    EXPECT_EQ(value("select flag_browse from oper_func where prof_id=2 and func_id=3").toString(), "Y")
        << "a hidden function's row keeps what the database holds";
}

// Going from departments to buildings turns the stored rows 1/1/10 and 2/2/11 into ticks on
// buildings 1 and 2. Unticking the second must leave the single row "1/0/0", with no department
// row remaining beside it.
TEST_F(Profiles, LoweringTheLevelRemovesTheFinerRows)
{
    // The level and the rows are replaced directly in the database, so the editor opens on a
    // department profile that covers two buildings.
    exec("update oper_profiles set level_dep='D' where prof_id=2");
    exec("delete from oper_dep where prof_id=2");
    exec("insert into oper_dep (prof_id, build_id, firm_id, dep_id) values (2, 1, 1, 10)");
    exec("insert into oper_dep (prof_id, build_id, firm_id, dep_id) values (2, 2, 2, 11)");
    auto f = editor(2);
    EXPECT_EQ(TickedTexts(f->tvUser, 2), (QStringList{"Цех", "Склад"}));
    EXPECT_TRUE(TCheckTree::isPartlyTicked(NodeByText(f->tvUser, "Корпус А")))
        << "building 1 has an unticked firm beside the ticked one";
    // The empty second argument keeps the hardware side unchanged, so only the people's scope
    // takes part in this test.
    chooseLevels(f.get(), "B", "");
    EXPECT_EQ(TickedTexts(f->tvUser, 0), (QStringList{"Корпус А", "Корпус Б"})) << "the department rows name them";
    Tick(f->tvUser, "Корпус Б", false);
    f->bbSaveClick();
    EXPECT_EQ(depRows(2), "1/0/0");
}

// The firms and lines offered are limited by the scope of the operator who is logged in, even for
// a new profile. At the controller level the limit does not apply.
TEST_F(Profiles, ARestrictedEditorOffersOnlyWhatHeSeesButEveryController)
{
    // An editor of profile 2: firm 1 and line 1.
    login(2, 2, "F", "C");
    auto f = editor(0);
    chooseLevels(f.get(), "F", "C");
    EXPECT_EQ(TickedTexts(f->tvUser, 1), QStringList{});
    // The names are gathered from all nodes of the level, ticked or not, because the point here is
    // what is offered and not what is chosen.
    QStringList firms;
    for (QTreeWidgetItem* n : f->tvUser->nodes(1))
        firms << n->text(0);
    EXPECT_EQ(firms, QStringList{"Альфа"});
    QStringList lines;
    for (QTreeWidgetItem* n : f->tvHard->nodes(1))
        lines << n->text(0);
    EXPECT_EQ(lines, QStringList{"Линия 1"});

    chooseLevels(f.get(), "", "R");
    QStringList ctrls;
    for (QTreeWidgetItem* n : f->tvHard->nodes(2))
        ctrls << n->text(0);
    ctrls.sort();
    EXPECT_EQ(ctrls, (QStringList{"Вход 7", "Охрана 9", "Склад 8"}));
}

// Covers the rows of the list, the box of operators that follows the current row, and the wording
// of the access levels.
TEST_F(Profiles, TheListShowsAllButTheAdministratorsProfileWithItsOperators)
{
    // Profile 3 has no operators, so moving to it shows that the box is emptied and does not keep
    // the name from profile 2.
    exec(Profile(3, "B", "R", {}, {}));
    TfmOperProf list;
    list.OpenList();
    EXPECT_EQ(list.quBuild->findRow("prof_id", 1), -1);
    ASSERT_EQ(list.quBuild->rowCount(), 2);
    ASSERT_TRUE(list.quBuild->locate("prof_id", 2));
    ASSERT_EQ(list.lbFirm->count(), 1);
    EXPECT_EQ(list.lbFirm->item(0)->text(), "Петров");
    list.quBuild->locate("prof_id", 3);
    EXPECT_EQ(list.lbFirm->count(), 0);

    // A letter that belongs to one scope only gives an empty text for the other: "F" has a text
    // for people and none for hardware, "C" the reverse.
    struct {
        QString letter;
        QString dep, reader;
    } texts[] = {{"A", "Полный", "Полный"},
                 {"B", "Уровень объекта", "Уровень объекта"},
                 {"F", "Уровень фирмы", ""},
                 {"D", "Уровень подразделения", ""},
                 {"C", "", "Уровень линии связи"},
                 {"R", "", "Уровень считывателя"}};
    for (const auto& t : texts) {
        EXPECT_EQ(LevelDepText(t.letter), t.dep) << t.letter.toStdString();
        EXPECT_EQ(LevelReaderText(t.letter), t.reader) << t.letter.toStdString();
    }
    // The current row is still profile 3, whose people's level is "B", so the cell must show the
    // wording for that letter and not the letter itself.
    const int col = list.RzDBGrid1->findField("level_dep");
    const QModelIndex levelCell = list.RzDBGrid1->model()->index(list.RzDBGrid1->currentGridRow(), col);
    QString shown;
    ASSERT_TRUE(list.RzDBGrid1->fieldText(col, levelCell.data(), &shown));
    EXPECT_EQ(shown, "Уровень объекта");
}

// A profile whose operators cannot be read says so to the operator who
// clicked it, in Russian, and the list goes on following his clicks: the
// failure ends in the list's handler, not half way through the grid's.
TEST_F(Profiles, AProfileWhoseOperatorsCannotBeReadSaysSoAndTheListGoesOn)
{
    exec(Profile(3, "B", "R", {}, {}));
    TGlobalExHandler handler;
    // The global pointer refers to a local object, and the log writer captures a local list. The
    // guard below is declared after both and therefore clears the hooks before either is
    // destroyed.
    GlobalExHandler = &handler;
    QStringList logged;
    SetOperLogWriter([&](const QString& text, int type) { logged << QString("%1: %2").arg(type).arg(text); });
    const auto uninstall = qScopeGuard([] {
        GlobalExHandler = nullptr;
        SetOperLogWriter(nullptr);
    });
    TfmOperProf list;
    list.OpenList();
    list.resize(800, 500);
    list.show();
    // The clicks below are aimed at cell rectangles in the viewport, which need a window that is
    // shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Finds the row by profile number through dataSetRow, since a grid row need not have the same
    // index as its data set row, and then clicks the middle of its first cell. A missing row is
    // reported as a failure, not passed over.
    const auto click = [&](int profId) {
        DataGrid* grid = list.RzDBGrid1;
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            if (list.quBuild->value(grid->dataSetRow(r), "prof_id").toInt() != profId)
                continue;
            const QRect cell = grid->visualRect(grid->model()->index(r, 0));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            return;
        }
        ADD_FAILURE() << "no row of profile " << profId;
    };
    const auto operators = [&] {
        QStringList out;
        for (int i = 0; i < list.lbFirm->count(); ++i)
            out << list.lbFirm->item(i)->text();
        return out;
    };
    // Starts on profile 3 so that the click on profile 2 really moves the current row and makes
    // the list read the operators.
    click(3);
    ASSERT_EQ(list.quBuild->currentValue("prof_id").toInt(), 3);
    messages.clear();
    {
        FailOnce failing("from opers o where prof_id");
        EXPECT_NO_THROW(click(2));
        // Without this check the test could pass with nothing having failed: it proves that the
        // click did reach the operators' query.
        EXPECT_TRUE(failing.failed);
    }
    ASSERT_EQ(messages.size(), 1) << Shown(messages);
    EXPECT_TRUE(messages[0].startsWith("Действие не выполнено.")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("Ошибка чтения (проверка)")) << messages[0].toStdString();
    EXPECT_EQ(logged, QStringList{"3: fmOperProf Ошибка чтения (проверка)"});

    // The list still follows the operator's clicks.
    click(3);
    EXPECT_EQ(list.quBuild->currentValue("prof_id").toInt(), 3);
    EXPECT_EQ(operators(), QStringList());
    // The same click that failed before now works, which shows that the failure left neither the
    // list nor the grid in a broken state.
    click(2);
    EXPECT_EQ(list.quBuild->currentValue("prof_id").toInt(), 2);
    EXPECT_EQ(operators(), QStringList{"Петров"});
    EXPECT_EQ(count("oper_profiles where prof_id in (2, 3)"), 2);
    EXPECT_EQ(messages.size(), 1);
}

// Each of the three actions needs its flag of the profiles' own function and
// full scopes besides, however it is started. An operator who saw everything
// but might only browse once opened his own profile, ticked "Upd", saved, and
// edited employees at once.
TEST_F(Profiles, EachProfileActionNeedsItsFlagAndFullScopes)
{
    QStringList opened;
    // Takes the place of the modal run: it notes which dialog would have opened and closes it as
    // cancelled, so an allowed action leaves a trace and changes nothing.
    SetModalRunner([&](QDialog* d) {
        opened << d->objectName();
        return int(QDialog::Rejected);
    });
    answerYes = false; // a delete that is asked about is answered No
    const struct {
        const char* dep;
        const char* reader;
        const char* flags; // insert, update, delete of the profiles' function
        bool add, edit, del;
    } cases[] = {
        {"A", "A", "YYY", true, true, true},
        {"A", "A", "NNN", false, false, false}, // sees everything, may only browse
        {"A", "A", "NYN", false, true, false},
        {"A", "R", "YYY", false, false, false},
        {"F", "A", "YYY", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dep) + c.reader + " " + c.flags);
        // Overwrites the one row of function 19, so that no case inherits flags from the one
        // before.
        exec(QString("update or insert into oper_func (prof_id, func_id, flag_insert, flag_update, flag_delete, "
                     "flag_browse) values (2, 19, '%1', '%2', '%3', 'Y') matching (prof_id, func_id)")
                 .arg(c.flags[0])
                 .arg(c.flags[1])
                 .arg(c.flags[2]));
        login(2, 2, c.dep, c.reader);
        TfmOperProf list;
        list.OpenList();
        list.show();
        list.FormActivate();
        ASSERT_TRUE(list.quBuild->locate("prof_id", 2));
        EXPECT_EQ(list.bbAdd->isVisible(), c.add);
        EXPECT_EQ(list.bbEdit->isVisible(), c.edit);
        EXPECT_EQ(list.bbDel->isVisible(), c.del);

        messages.clear();
        questions.clear();
        opened.clear();
        // The signals are emitted directly because a refused action has its button hidden. The
        // handlers must check the rights themselves, and the keys and the double click must not
        // get round them.
        emit list.bbAdd->clicked();
        QTest::keyClick(&list, Qt::Key_Insert);
        emit list.bbEdit->clicked();
        const QRect row = list.RzDBGrid1->visualRect(list.RzDBGrid1->model()->index(0, 0));
        QTest::mouseDClick(list.RzDBGrid1->viewport(), Qt::LeftButton, {}, row.center());
        emit list.bbDel->clicked();
        QTest::keyClick(&list, Qt::Key_Delete);

        const QStringList editors = QStringList(c.add ? 2 : 0, "fmEdoperProf") + QStringList(c.edit ? 1 : 0, "fmEdoperProf");
        EXPECT_EQ(opened, editors);
        // Adding and deleting are each tried twice and count twice, while the edit attempts count
        // once in all. For "NYN" that makes 2 + 0 + 2 = 4 refusals, one editor opened and no
        // question; for "YYY" with full scopes it makes no refusal, three editors and two
        // questions.
        const int refused = (c.add ? 0 : 2) + (c.edit ? 0 : 1) + (c.del ? 0 : 2);
        EXPECT_EQ(messages.count("Недостаточно прав для выполнения операции."), refused) << Shown(messages);
        EXPECT_EQ(questions.size(), c.del ? 2 : 0);
        // Holds in the allowed cases too, because the delete question is answered No.
        EXPECT_EQ(count("oper_profiles where prof_id=2"), 1);
    }
    SetModalRunner(nullptr);
}

// The editor grants no flag its operator does not hold himself, neither in
// its grid nor in its save, which reads his rights before it writes (he may
// be editing his own profile); and an operator without the flag saves
// nothing, though the editor was open before it was withdrawn.
TEST_F(Profiles, TheEditorGrantsNoFlagItsOperatorLacks)
{
    exec(Profile(3, "A", "A", {}, {}));
    // Profile 3 starts with the seven listed flags at N for each offered function, so any Y found
    // later was put there by a step of this test.
    exec("insert into oper_func (prof_id, func_id, flag_insert, flag_update, flag_delete, flag_print, flag_save, "
         "flag_browse, flag_exec) select 3, func_id, 'N', 'N', 'N', 'N', 'N', 'N', 'N' from skud_func "
         "where func_id not in (3,7,8,9,18,27,35,37,47,53)");
    // Operator 2 sees everything, may change profiles, and browse the
    // employees without changing them.
    exec("update oper_profiles set level_dep='A', level_reader='A' where prof_id=2");
    exec("update oper_func set flag_update='Y', flag_browse='Y' where prof_id=2 and func_id=19");
    exec("update oper_func set flag_browse='Y' where prof_id=2 and func_id=1");
    login(2, 2, "A", "A");
    const QString refusal = "Недостаточно прав для выполнения операции.";
    // Reads a flag from the database and not from the grid; the two differ on purpose while a
    // refused save keeps its input.
    const auto flag = [this](int prof, int func, const char* field) {
        return value(QString("select %1 from oper_func where prof_id=%2 and func_id=%3").arg(field).arg(prof).arg(func))
            .toString();
    };

    auto f = editor(3);
    const int users = f->quFunc->findRow("func_id", 1);
    const int profiles = f->quFunc->findRow("func_id", 19);
    ASSERT_GE(users, 0);
    ASSERT_GE(profiles, 0);
    f->ToggleFlag(users, "flag_update");
    EXPECT_EQ(Shown(messages), Shown({refusal}));
    EXPECT_EQ(f->quFunc->value(users, "flag_update").toString(), "N");
    f->ToggleFlag(users, "flag_browse");
    EXPECT_EQ(f->quFunc->value(users, "flag_browse").toString(), "Y") << "a flag he holds is granted";
    // The column tick passes over rows where the operator lacks the flag instead of failing as a
    // whole: function 1 stays at N, while function 19, whose update flag he holds, becomes Y.
    f->chbColumns[1]->click(); // the whole "Upd" column
    EXPECT_EQ(f->quFunc->value(users, "flag_update").toString(), "N");
    EXPECT_EQ(f->quFunc->value(profiles, "flag_update").toString(), "Y");

    // A flag that reached the grid anyway is refused by the save, which
    // writes nothing and keeps the input.
    f->quFunc->setValue(users, "flag_update", "Y");
    messages.clear();
    f->bbSaveClick();
    EXPECT_FALSE(f->Saved);
    EXPECT_TRUE(messages.value(0).endsWith(refusal)) << Shown(messages);
    EXPECT_EQ(flag(3, 1, "flag_update"), "N");
    EXPECT_EQ(flag(3, 19, "flag_update"), "N");
    EXPECT_EQ(f->quFunc->value(users, "flag_update").toString(), "Y");
    // The refused editor remains usable: once the flag is taken back, the same form saves. "YNY"
    // is browse and update of function 1, then update of function 19.
    f->quFunc->setValue(users, "flag_update", "N");
    f->bbSaveClick();
    ASSERT_TRUE(f->Saved) << Shown(messages);
    EXPECT_EQ(flag(3, 1, "flag_browse") + flag(3, 1, "flag_update") + flag(3, 19, "flag_update"), "YNY");

    // Nor in his own profile.
    messages.clear();
    // Here the rights being judged and the rights being written belong to the same profile. If the
    // save wrote first and judged afterwards, the new flag would justify itself.
    auto own = editor(2);
    own->quFunc->setValue(own->quFunc->findRow("func_id", 1), "flag_update", "Y");
    own->bbSaveClick();
    EXPECT_FALSE(own->Saved);
    EXPECT_TRUE(messages.value(0).endsWith(refusal)) << Shown(messages);
    EXPECT_NE(flag(2, 1, "flag_update"), "Y");

    // A profile that holds a flag he lacks is not his to change at all.
    exec("update oper_func set flag_delete='Y' where prof_id=3 and func_id=1");
    messages.clear();
    auto kept = editor(3);
    kept->edNotes->setText("смена");
    kept->bbSaveClick();
    EXPECT_FALSE(kept->Saved);
    EXPECT_EQ(Shown(messages), Shown({"Изменения не сохранены.\n\n" + refusal}));
    EXPECT_EQ(flag(3, 1, "flag_delete"), "Y");
    // Brings profile 3 back within the operator's rights, so that the next refusal can only come
    // from the withdrawn flag. The notes get a known value to compare with at the end.
    exec({"update oper_func set flag_delete='N' where prof_id=3 and func_id=1",
          "update oper_profiles set notes='смена' where prof_id=3"});

    // The flag withdrawn while the editor is open.
    auto late = editor(3);
    // The right was there when the editor opened and is gone before the save, so the save has to
    // read it afresh. The message is the bare refusal, without the line about unsaved changes that
    // the previous case shows.
    exec("update oper_func set flag_update='N' where prof_id=2 and func_id=19");
    messages.clear();
    late->edNotes->setText("ночь");
    late->bbSaveClick();
    EXPECT_FALSE(late->Saved);
    EXPECT_EQ(Shown(messages), Shown({refusal}));
    EXPECT_EQ(value("select notes from oper_profiles where prof_id=3").toString(), "смена");
}

// A profile held by operators asks twice, and a No to the second question leaves it in place.
// After two Yes answers its function and scope rows go with it, while its operators stay without a
// profile.
TEST_F(Profiles, DeletingAProfileInUseNeedsBothAnswers)
{
    QList<QMessageBox::StandardButton> answers;
    // Records each message and takes the answers from a queue in the order given; once the queue
    // is empty, the reply is Ok.
    SetMessageResponder([&](const MessageRequest& r) {
        messages << r.text;
        return answers.isEmpty() ? QMessageBox::Ok : answers.takeFirst();
    });
    TfmOperProf list;
    list.OpenList();
    ASSERT_TRUE(list.quBuild->locate("prof_id", 2));

    answers = {QMessageBox::Yes, QMessageBox::No};
    list.bbDelClick();
    EXPECT_EQ(Shown(messages), Shown({"Удалить профиль \"Охрана\"?",
                                      "Профиль назначен операторам. В случае удаления профиля все они лишатся своих "
                                      "привилегий. \r\n\r\n Выполнить удаление?"}));
    EXPECT_EQ(count("oper_profiles where prof_id=2"), 1);

    messages.clear();
    answers = {QMessageBox::Yes, QMessageBox::Yes};
    list.bbDelClick();
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(count("oper_profiles where prof_id=2"), 0);
    for (const char* t : {"oper_func", "oper_dep", "oper_readers"})
        EXPECT_EQ(count(QString(t) + " where prof_id=2"), 0) << t;
    // The operator himself is kept and only loses his profile, which is stored as 0.
    EXPECT_EQ(value("select prof_id from opers where oper_id=2").toInt(), 0);
    // Profile 2 was the only one shown, since the administrator's profile is never listed, so the
    // reread list is empty.
    EXPECT_EQ(list.quBuild->rowCount(), 0);
}

// Runs the real path from the list's button through the modal editor and back, including the two
// global form pointers.
TEST_F(Profiles, TheListAddsThroughTheEditorAndStandsOnTheNewProfile)
{
    ShowOperProfForm();
    ASSERT_NE(fmOperProf, nullptr);
    // Has to be set up before the click, because the click does not return until the editor has
    // closed.
    WhenModal([] {
        ASSERT_NE(fmEdoperProf, nullptr);
        fmEdoperProf->edName->setText("Новый");
        // An exception must not leave this callback, since Qt does not support exceptions passing
        // through its event loop; it is reported as a test failure instead.
        try {
            fmEdoperProf->bbSave->click();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        if (fmEdoperProf->isVisible())
            fmEdoperProf->reject(); // a failed save must not hang the test
    });
    fmOperProf->bbAdd->click();
    EXPECT_EQ(fmEdoperProf, nullptr) << "the editor is freed after its run";
    EXPECT_EQ(fmOperProf->quBuild->field("prof_name").toString(), "Новый");

    // Cancelling an edit drops the flags changed meanwhile.
    WhenModal([] {
        fmEdoperProf->SetFlagColumn("flag_delete", true);
        fmEdoperProf->bbClose->click();
    });
    EXPECT_FALSE(ShowEdOperProfForm(fmOperProf->CurrentProfId()));
    EXPECT_EQ(count("oper_func where flag_delete='Y' and prof_id>10"), 0);
    EXPECT_FALSE(ShowEdOperProfForm(1)) << "the administrator's profile is not edited here";
    fmOperProf->bbClose->click();
    // Deferred deletions are carried out from an event loop, and none is running here, so they are
    // delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fmOperProf, nullptr);
}

// A profile that grants what the editing operator lacks is his to change by
// no road: taking its rights away would leave its operators within his, and
// their accounts his to take over. Neither a right nor a scope row goes, nor
// its name, nor the profile; each refusal writes nothing and keeps what was
// typed, and its operator stays out of reach as well. The administrator may.
TEST_F(Profiles, NobodyChangesOrDeletesAProfileThatGrantsMoreThanHeHolds)
{
    // Adds "Гамма" beside "Альфа", so that one scope row can be unticked while the other remains.
    exec("insert into oper_dep (prof_id, build_id, firm_id, dep_id) values (2, 1, 3, 0)");
    actAsEditor();
    reloadAnswer = false;
    QStringList opened;
    SetModalRunner([&](QDialog* d) {
        opened << d->objectName();
        return int(QDialog::Rejected);
    });
    const auto restore = qScopeGuard([] { SetModalRunner(nullptr); });
    const QString refusedSave = "Изменения не сохранены.\n\n" + Refusal;
    // The editor of profile 2 changed and saved; true when the save was
    // refused and what was typed or ticked is still there.
    const auto saveProfile = [&](const std::function<void(TfmEdoperProf*)>& change,
                                 const std::function<bool(TfmEdoperProf*)>& changed) {
        auto f = editor(2);
        change(f.get());
        if (!changed(f.get()))
            return false;
        f->bbSaveClick();
        return !f->Saved && changed(f.get());
    };
    // The row number comes from a temporary editor and is reused in the later ones, which works
    // because each of them opens the same profile with the same functions.
    const int users = [&] { return editor(2)->quFunc->findRow("func_id", 1); }();
    ASSERT_GE(users, 0);
    // Every action gets a new list, activated and standing on profile 2. A false result means that
    // the profile was not found and the action never ran.
    const auto inList = [&](const std::function<void(TfmOperProf&)>& act) {
        TfmOperProf list;
        list.OpenList();
        list.show();
        list.FormActivate();
        if (!list.quBuild->locate("prof_id", 2))
            return false;
        act(list);
        return true;
    };
    // The roads differ in how they are refused. A save reports that the changes were not saved and
    // leaves one error entry in the log, whereas the list refuses before opening or asking
    // anything and logs nothing.
    const struct {
        const char* what;
        std::function<bool()> act; // true when it ran and kept the input
        QString message;
        int logged; // error entries of the refusal
    } roads[] = {
        {"untick a right",
         [&] {
             return saveProfile([&](TfmEdoperProf* f) { f->ToggleFlag(users, "flag_exec"); },
                                [&](TfmEdoperProf* f) {
                                    return f->quFunc->value(users, "flag_exec").toString() == "N";
                                });
         },
         refusedSave, 1},
        {"remove a scope row",
         [&] {
             return saveProfile([](TfmEdoperProf* f) { Tick(f->tvUser, "Гамма", false); },
                                [](TfmEdoperProf* f) { return TickedTexts(f->tvUser, 1) == QStringList{"Альфа"}; });
         },
         refusedSave, 1},
        {"rename it",
         [&] {
             return saveProfile([](TfmEdoperProf* f) { f->edName->setText("Урезанный"); },
                                [](TfmEdoperProf* f) { return f->edName->text() == "Урезанный"; });
         },
         refusedSave, 1},
        {"then edit its operator",
         [] {
             TfmEdOper f;
             f.PrepareEdit(2);
             f.edPass->setText("stolen");
             f.edPass1->setText("stolen");
             f.bbSaveClick();
             return !f.Saved && f.edPass->text() == "stolen";
         },
         refusedSave, 1},
        {"open it by the button", [&] { return inList([](TfmOperProf& l) { l.bbEdit->click(); }); }, Refusal, 0},
        {"delete it by the button", [&] { return inList([](TfmOperProf& l) { l.bbDel->click(); }); }, Refusal, 0},
        {"delete it by the key",
         [&] { return inList([](TfmOperProf& l) { QTest::keyClick(&l, Qt::Key_Delete); }); }, Refusal, 0},
    };
    const QString before = storedProfile(2);
    for (const auto& r : roads) {
        SCOPED_TRACE(r.what);
        messages.clear();
        questions.clear();
        opened.clear();
        // Counted again for each road, so the comparison covers only the entries that this road
        // adds.
        const int errors = count("oper_log where msg_type=3");
        EXPECT_TRUE(r.act()) << "the input was not kept";
        EXPECT_EQ(Shown(messages), Shown({r.message}));
        EXPECT_TRUE(questions.isEmpty()) << "a refused delete asks nothing";
        EXPECT_TRUE(opened.isEmpty()) << "a refused edit opens no editor";
        EXPECT_EQ(storedProfile(2).toStdString(), before.toStdString());
        EXPECT_EQ(count("oper_log where msg_type=3"), errors + r.logged);
    }

    // The administrator's profile gives him everything.
    login(1, 1, "A", "A");
    messages.clear();
    auto f = editor(2);
    // The very toggle that was refused above: exec of function 1 goes from Y to N, and this time
    // the save accepts it.
    f->ToggleFlag(users, "flag_exec");
    f->bbSaveClick();
    ASSERT_TRUE(f->Saved) << Shown(messages);
    EXPECT_EQ(value("select flag_exec from oper_func where prof_id=2 and func_id=1").toString(), "N");
    EXPECT_TRUE(inList([](TfmOperProf& l) { l.bbDel->click(); }));
    EXPECT_EQ(count("oper_profiles where prof_id=2"), 0) << Shown(messages);
}

// What a write judged is what it writes over. Another workstation widens
// the profile judged (a right the editing operator lacks): when it did so
// first and has not committed, the write fails as a lock and writes
// nothing; when it tries between the judgement and the commit, it fails and
// the write goes through on the profile as judged.
TEST_F(Profiles, AProfileWidenedElsewhereDuringAWriteDoesNotSlipPastTheRule)
{
    actAsEditor();
    reloadAnswer = false;
    // Profile 4 has no row for function 1, so this one flag puts profile 5 beyond the rights of
    // the operator who is writing.
    const QString widen = "update oper_func set flag_exec='Y' where prof_id=5 and func_id=1";
    // Each write carries its own way of reading the result and the two values it may give. For an
    // operator that is the decrypted password, "new" or "old"; for a deletion it is the number of
    // profiles left, "0" or "1".
    const struct {
        const char* what;
        const char* marker; // the write's first statement after its judgement
        std::function<void()> write;
        std::function<QString()> written; // read back: what the write leaves
        QString done, untouched;
    } writes[] = {
        {"an operator of the profile", "update opers set oper_name",
         [] {
             TfmEdOper f;
             f.PrepareEdit(4);
             f.edPass->setText("new");
             f.edPass1->setText("new");
             f.bbSaveClick();
         },
         [this] { return DecryptPassword(value("select pswd from opers where oper_id=4").toString()); }, "new",
         "old"},
        {"the profile", "update oper_profiles set prof_name",
         [this] {
             auto f = editor(5);
             f->edName->setText("Новое имя");
             f->bbSaveClick();
         },
         [this] { return value("select prof_name from oper_profiles where prof_id=5").toString(); }, "Новое имя",
         "Профиль 5"},
        {"the profile's deletion", "update opers set prof_id=0",
         [] {
             TfmOperProf list;
             list.OpenList();
             ASSERT_TRUE(list.quBuild->locate("prof_id", 5));
             list.bbDelClick();
         },
         [this] { return QString::number(count("oper_profiles where prof_id=5")); }, "0", "1"},
    };
    for (const auto& w : writes)
        for (const bool first : {true, false}) {
            SCOPED_TRACE(std::string(w.what) + (first ? ", widened first" : ", widened in between"));
            // Restores the starting state whatever the previous run did, since it may have renamed
            // or deleted profile 5 or left operator 4 without a profile. The matching clauses let
            // the same statements insert or overwrite.
            exec({"update or insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) "
                  "values (5, 'Профиль 5', 'A', 'A') matching (prof_id)",
                  "update or insert into oper_func (prof_id, func_id, flag_exec) values (5, 1, 'N') "
                  "matching (prof_id, func_id)",
                  "update or insert into opers (oper_id, oper_name, login, pswd, prof_id) values (4, 'Охрана', "
                  "'guard', " + Sql::quote(EncryptPassword("old")) + ", 5) matching (oper_id)"});
            messages.clear();
            auto peer = other();
            dbkit::Transaction tr(*peer, dbkit::Transaction::ReadCommittedWrite);
            bool tried = false, widened = false;
            if (first) {
                // Left uncommitted on purpose: the open transaction holds the changed row while
                // the write below runs into it.
                dbkit::execSql(*peer, tr, widen);
            } else {
                // Watches the statements for the marker, which places the rival update after the
                // profile has been judged and before the write commits.
                dbkit::setStatementObserver([&](dbkit::Database&, const QString& sql) {
                    if (tried || !sql.contains(w.marker))
                        return;
                    // Allows one attempt per run, so a later statement with the same marker does
                    // not start another.
                    tried = true;
                    try {
                        dbkit::execSql(*peer, tr, widen);
                        tr.commit();
                        widened = true;
                    } catch (const dbkit::DbError&) {
                        // A refused update is the expected outcome here. It is handled inside the
                        // observer so that the error does not pass into the write being observed.
                        tr.rollback();
                    }
                });
            }
            // The observer captures variables of this one iteration by reference, so it has to be
            // removed before they go out of scope, also when an assertion ends the test early.
            const auto stopWatching = qScopeGuard([] { dbkit::setStatementObserver(nullptr); });
            w.write();
            if (first) {
                EXPECT_EQ(w.written().toStdString(), w.untouched.toStdString());
                ASSERT_FALSE(messages.isEmpty());
                EXPECT_TRUE(messages.last().contains("на другом рабочем месте")) << Shown(messages);
                // Ends the rival transaction only after the result has been read, so the write met
                // the open change for the whole of its run.
                tr.commit();
            } else {
                // Shows that the marker did turn up in the write; if the statement text changed,
                // the case would otherwise pass without any rival update having been tried.
                EXPECT_TRUE(tried);
                EXPECT_FALSE(widened) << "the profile judged was widened before the write committed";
                EXPECT_EQ(w.written().toStdString(), w.done.toStdString()) << Shown(messages);
                EXPECT_EQ(count("oper_func where prof_id=5 and flag_exec='Y'"), 0);
            }
        }
}
