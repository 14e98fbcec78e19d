// Security sections and sectors: the two lists and the two editors driven as
// an operator drives them against a real database, within his hardware
// scope and his rights.
#include "ModalRunner.h"
#include "SecondWorkstation.h"
#include "SessionFixture.h"

#include "CheckTree.h"
#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Peer.h"
#include "StopProcess.h"
#include "StandIn.h"
#include "Wait.h"
#include "ed_section.h"
#include "formactions.h"
#include "hardware.h"
#include "registry.h"
#include "sections.h"
#include "Sql.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QProcess>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace {

// Buildings 1 and 2. Host "host-a" serves line 1 (building 1) and line 3
// (building 2), "host-b" line 2 (building 2).
// Controllers: 5 "Охрана" (security, line 1), 6 "Склад" (one-door, line 2),
// 7 "Турникет" (access, line 1: no loops to offer), 8 "Цех" (two-door,
// line 3).
// Loops: 51 "Окно" and 54 "Витрина" in section 10, 52 "Дверь" free, 53
// "Резерв" not in use (on controller 5); 61 "Ворота" in section 11, 62
// "Рольставни" free (on 6); 71 on the turnstile; 81 "Станок" free (on 8).
// Sector 1 "Периметр" (building 1) holds section 10 "Вход" (number 1,
// host-a); sector 2 "Склады" (building 2) holds section 11 "Склад" (number
// 2, host-b).
// Profile 2 sees building 1, line 1 and controller 5; profile 3 building 2
// and line 2, but no controller.
struct Sections : SessionFixture {

    // Rows go in parent before child: buildings, lines, controllers, loops, sectors, sections. The
    // base fixture runs first because exec needs its database. The generators are moved past the
    // ids used here, so the next section gets 21 (20 + 1) and the next sector 6 (5 + 1), and the
    // tests can name new rows by id.
    void SetUp() override
    {
        SessionFixture::SetUp();
        const QString ctrl = "insert into controllers (ctrl_id, client_id, build_id, addr, ctrl_name, state_id) "
                             "values (%1, %2, %3, %1, '%4', %5)";
        // The arguments are id, controller, name, number on the controller, shl_type and section.
        // A shl_type of 0 marks a loop not in use, and a section_id of 0 a loop that belongs to no
        // section.
        const QString loop = "insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, shl_type, "
                             "section_id) values (%1, %2, '%3', %4, %5, %6)";
        exec({"insert into buildings (build_id, build_name) values (1, 'Корпус А')",
              "insert into buildings (build_id, build_name) values (2, 'Корпус Б')",
              "insert into clients (client_id, client_name, client_ip, com_number, build_id) values "
              "(1, 'Линия 1', 'host-a', 3, 1)",
              "insert into clients (client_id, client_name, client_ip, com_number, build_id) values "
              "(2, 'Линия 2', 'host-b', 4, 2)",
              "insert into clients (client_id, client_name, client_ip, com_number, build_id) values "
              "(3, 'Линия 3', 'host-a', 5, 2)",
              ctrl.arg(5).arg(1).arg(1).arg("Охрана").arg(2),
              ctrl.arg(6).arg(2).arg(2).arg("Склад").arg(3),
              ctrl.arg(7).arg(1).arg(1).arg("Турникет").arg(1),
              ctrl.arg(8).arg(3).arg(2).arg("Цех").arg(4),
              loop.arg(51).arg(5).arg("Окно").arg(1).arg(1).arg(10),
              loop.arg(52).arg(5).arg("Дверь").arg(2).arg(1).arg(0),
              loop.arg(53).arg(5).arg("Резерв").arg(3).arg(0).arg(0),
              loop.arg(54).arg(5).arg("Витрина").arg(4).arg(2).arg(10),
              loop.arg(61).arg(6).arg("Ворота").arg(1).arg(2).arg(11),
              loop.arg(62).arg(6).arg("Рольставни").arg(2).arg(1).arg(0),
              loop.arg(71).arg(7).arg("Датчик").arg(1).arg(1).arg(0),
              loop.arg(81).arg(8).arg("Станок").arg(1).arg(1).arg(0),
              "insert into tsections (tsection_id, tsection_name, build_id, notes) values (1, 'Периметр', 1, "
              "'Наружный')",
              "insert into tsections (tsection_id, tsection_name, build_id, notes) values (2, 'Склады', 2, '')",
              "insert into sections (section_id, section_name, num, tsection_id, build_id, client_ip, notes) values "
              "(10, 'Вход', 1, 1, 1, 'host-a', 'Главный вход')",
              "insert into sections (section_id, section_name, num, tsection_id, build_id, client_ip, notes) values "
              "(11, 'Склад', 2, 2, 2, 'host-b', '')",
              "insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'Охрана А', 'A', "
              "'C')",
              "insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (3, 'Охрана Б', 'A', "
              "'C')",
              "insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (2, 1, 1, 5)",
              "insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (3, 2, 2, 0)",
              "set generator zone_id_gen to 20", "set generator tsection_id_gen to 5"});
    }

    // The modal runner is dropped first, since its lambda may hold references to locals of the
    // finished test. The windows are deleted before the base fixture ends the session they were
    // opened on.
    void TearDown() override
    {
        SetModalRunner(nullptr);
        delete fmSections;
        delete fmTSections;
        ClearRegistry();
        SessionFixture::TearDown();
    }

    // FormActivate is called directly, so the lists are filled on return and a test can read rows
    // without waiting for the window system to activate the window.
    TfmSections& openSections()
    {
        ShowSectionsForm();
        fmSections->FormActivate();
        return *fmSections;
    }

    // The same two steps as openSections, for the sectors window.
    TfmTSections& openTSections()
    {
        ShowTSectionsForm();
        fmTSections->FormActivate();
        return *fmTSections;
    }

    // Installs a runner that gets the dialog in place of a modal loop and lets the test fill it in
    // and press its buttons. The cast is unchecked, so Editor must be the class of the dialog the
    // next action opens. The runner stays installed until another replaces it, so whatever fill
    // captures by reference must live as long. It returns 0 even after a save: callers of
    // ShowEdSectionForm still get true then, so success does not hang on this result.
    template <class Editor>
    void onEditor(const std::function<void(Editor&)>& fill)
    {
        SetModalRunner([fill](QDialog* d) {
            fill(*static_cast<Editor*>(d));
            return 0;
        });
    }
    void onSection(const std::function<void(TfmEdSection&)>& fill) { onEditor<TfmEdSection>(fill); }
    void onTSection(const std::function<void(TfmEdTSection&)>& fill) { onEditor<TfmEdTSection>(fill); }

    // The loops of a section, committed.
    QList<int> loops(int sectionId)
    {
        // A section without loops gives a null list, which becomes an empty string. SkipEmptyParts
        // turns that into an empty QList instead of one holding a 0.
        QList<int> ids;
        // The inner select puts the rows in dev_id order before they are joined, so tests compare
        // whole lists: section 10 starts as "51,54" and comes back as {51, 54}.
        const QString list =
            value("select list(dev_id, ',') from (select dev_id from devices where section_id=" +
                  QString::number(sectionId) + " order by dev_id)")
                .toString();
        for (const QString& id : list.split(',', Qt::SkipEmptyParts))
            ids << id.toInt();
        return ids;
    }

    // The hosts told to re-read their configuration, waiting, in order.
    QStringList reloads()
    {
        // A waiting command has flag 'Y'. Hosts are not made distinct, so a host told twice shows
        // up twice and fails an exact comparison.
        return value("select list(client_ip, ',') from (select client_ip from control_commands where "
                     "command_code=101 and flag='Y' and client_id=0 order by client_ip)")
            .toString()
            .split(',', Qt::SkipEmptyParts);
    }

    // Counts log lines whose text matches exactly. The text goes through Sql::quote because some
    // names in these tests contain apostrophes.
    int logs(const QString& text)
    {
        return value("select count(*) from oper_log where n_msg=" + Sql::quote(text)).toInt();
    }

    // One column of a statement's rows as the data module reads them.
    QStringList column(const QString& sql, const QString& col, const dbkit::Params& p = {})
    {
        QStringList out;
        // A read transaction of its own on the data module's connection, so the query runs under
        // the operator who is logged in there and sees what has been committed by then.
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql(sql);
        q.params() = p;
        for (q.open(); !q.eof(); q.next())
            out << q.value(col).toString();
        return out;
    }

    // Item texts from top to bottom. Where a test does not care about the order, it wraps the
    // result in sorted().
    static QStringList texts(QListWidget* list)
    {
        QStringList t;
        for (int r = 0; r < list->count(); ++r)
            t << list->item(r)->text();
        return t;
    }

    // Takes the list by value, so the caller's copy keeps its order. Expected lists must be
    // written in the same sorted order, for instance "Охрана - Витрина" before "Охрана - Окно".
    static QStringList sorted(QStringList l)
    {
        l.sort();
        return l;
    }

    // "controller: loop" for every loop node of the tree.
    static QStringList tree(TCheckTree* t)
    {
        // Controllers are the top level and loops level 1, so each node visited has a parent to
        // take the controller's name from.
        QStringList out;
        for (QTreeWidgetItem* n : t->nodes(1))
            out << n->parent()->text(0) + ": " + n->text(0);
        return out;
    }

    // Finds the loop by its device id, not its text, and checks it as a click on its box would. A
    // loop that is not offered fails the test here, where the cause is plain, but does not stop
    // it.
    static void tick(TCheckTree* t, qint64 devId)
    {
        for (QTreeWidgetItem* n : t->nodes(1))
            if (TCheckTree::nodeId(n) == devId) {
                n->setCheckState(0, Qt::Checked);
                return;
            }
        ADD_FAILURE() << "no loop " << devId << " in the tree";
    }

    // The text must match exactly one item. The ASSERT leaves only this helper, so after a miss
    // the test is marked as failed and carries on with nothing selected.
    static void select(QListWidget* list, const QString& text)
    {
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        found.first()->setSelected(true);
    }

    // Both the text and the value are compared, because one host can have several entries: host-a
    // appears with building 1 and with building 2, and the text alone would always pick the first.
    static void chooseHost(TfmEdSection& f, const QString& host, const QString& build)
    {
        for (int i = 0; i < f.cbHost->count(); ++i)
            if (f.cbHost->itemText(i) == host && f.cbHost->value(i) == build) {
                f.cbHost->setCurrentIndex(i);
                return;
            }
        ADD_FAILURE() << "no host entry " << host.toStdString();
    }

    // Changes the rights of profile 1 on one form; flags is the bare set list of the update. Call
    // it before opening the window whose rights it changes.
    void revoke(const QString& form, const QString& flags)
    {
        exec("update oper_func set " + flags + " where prof_id=1 and func_id=(select func_id from skud_func where "
                                               "form_name='" +
             form + "')");
    }
};

// The first row is current once the window opens, and the loop list follows the current row: first
// the two loops of section 10, then, after locate moves to section 11, its single loop.
TEST_F(Sections, ListShowsSectionsWithTheirSectorAndTheLoopsOfTheCurrentOne)
{
    openSections();
    // The table holds three rows, since section 0 is a placeholder for "no section". The list
    // leaves it out.
    ASSERT_EQ(fmSections->quZone->rowCount(), 2);
    EXPECT_EQ(fmSections->quZone->value(0, "section_name").toString(), "Вход");
    EXPECT_EQ(fmSections->quZone->value(0, "tsection_name").toString(), "Периметр");
    EXPECT_EQ(fmSections->SectionId, 10);
    EXPECT_EQ(sorted(texts(fmSections->lbLoops)), (QStringList{"Охрана - Витрина", "Охрана - Окно"}));
    ASSERT_TRUE(fmSections->quZone->locate("section_id", 11));
    EXPECT_EQ(texts(fmSections->lbLoops), QStringList{"Склад - Ворота"});
    EXPECT_TRUE(fmSections->formActions->action("bbEdit")->isEnabled());
}

// Every list a window opens starts the fitting of its upper grid afresh from
// the titles: a refresh of either window, and in the sectors window the
// sections of another sector as well.
TEST_F(Sections, EveryListOpenedStartsTheUpperGridsFittingAfresh)
{
    // The notes are made longer than the column title, so that drawing the cells has to widen the
    // fit beyond it.
    exec({"update tsections set notes='Наружный периметр вдоль ограды' where tsection_id=1",
          "update sections set notes='Главный вход со стороны проходной' where section_id=10"});
    // Item views take mouse events on their viewport, so the click goes there, at the middle of
    // the row's first cell.
    const auto clickRow = [](DataGrid* grid, int row) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
    };
    // Each case names the way to open the window and the action that opens a list again. The
    // action gets the upper grid, whose fitting is checked before and after.
    const struct {
        const char* name;
        std::function<DataGrid*()> open;
        std::function<void(DataGrid*)> openAList;
    } cases[] = {
        {"sections refreshed", [this] { return openSections().grSections; },
         [](DataGrid*) { QTest::mouseClick(fmSections->bbRefresh, Qt::LeftButton); }},
        {"sectors refreshed", [this] { return openTSections().grTSections; },
         [](DataGrid*) { QTest::mouseClick(fmTSections->bbRefresh, Qt::LeftButton); }},
        {"another sector chosen", [this] { return openTSections().grTSections; },
         [clickRow](DataGrid* grid) {
             // Row 1 is sector 2. Choosing it opens the list of its sections in the lower grid,
             // yet the upper grid must start afresh too.
             clickRow(grid, 1);
             // This ASSERT leaves only the lambda; it shows that the click really changed the
             // sector.
             ASSERT_EQ(fmTSections->TSectionId, 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataGrid* grid = c.open();
        // The grid gets a fixed size, so that the columns and rows have room to be drawn whatever
        // size the window opened with.
        grid->resize(900, 300);
        grid->grab(); // draws every cell
        const int notes = grid->findField("notes");
        // The width the fit has when it rests on the title alone, measured in the header's own
        // font.
        const int title = QFontMetrics(grid->horizontalHeader()->font()).horizontalAdvance(grid->column(notes).caption);
        // Shows that the cells did widen the fit. Without this the last check would also pass if
        // the fit had never moved from the title.
        ASSERT_GT(grid->fitWidth(notes), title);
        c.openAList(grid);
        // Checked straight after the list is opened, before another drawing of the cells could
        // widen the fit again.
        EXPECT_EQ(grid->fitWidth(notes), title);
    }
}

// Follows a new section from the proposed values through the move of two loops to the stored row,
// the reload command, the log and the position of the list afterwards.
TEST_F(Sections, NewSectionIsStoredWithItsLoopsAndItsHostIsToldToReload)
{
    openSections();
    // Numbers 1 and 2 are taken, so 3 is proposed. The sector has no default and must be chosen,
    // while the host starts on the first entry, host-a in building 1.
    onSection([](TfmEdSection& f) {
        EXPECT_EQ(f.edNum->text(), "3");
        EXPECT_EQ(f.cbTSect->currentIndex(), -1);
        EXPECT_EQ(f.cbHost->currentText(), "host-a");
        EXPECT_EQ(f.cbHost->currentValue(), "1");
        EXPECT_TRUE(f.rbTime->isChecked());
        // Free loops in use on the lines of host-a; none of the turnstile.
        EXPECT_EQ(tree(f.tvReaders), (QStringList{"Охрана: 2 - Дверь", "Цех: 1 - Станок"}));
        // The apostrophes check that the name survives on its way into the section row and into
        // the log text.
        f.edName->setText("Окна 'Юг'");
        f.edNotes->setText("Первый этаж");
        f.cbTSect->selectValue("1");
        // Both loops are on lines of host-a but in different buildings: 52 in building 1, 81 in
        // building 2. The section still takes building 1, from the chosen host entry.
        tick(f.tvReaders, 52);
        tick(f.tvReaders, 81);
        f.bbEnterTo->click();
        // The loops arrive in the reverse of their tree order, "Цех" before "Охрана". lbEnterID
        // has to run parallel to the list, 81 beside the first text and 52 beside the second.
        EXPECT_EQ(texts(f.lbEnter), (QStringList{"Цех 1 - Станок", "Охрана 2 - Дверь"}));
        EXPECT_EQ(f.lbEnterID, (QList<int>{81, 52}));
        // A loop that was moved over is no longer offered, so the tree is now empty.
        EXPECT_EQ(tree(f.tvReaders), QStringList{});
        f.bbSave->click();
        EXPECT_TRUE(f.Saved);
    });
    // The click opens the editor, which runs the lambda above before the click returns. The
    // database can therefore be checked right after it.
    fmSections->bbAdd->click();
    // Id 21 is the generator's 20 plus 1. The doubled apostrophes are SQL's way to write a single
    // one.
    EXPECT_EQ(count("sections where section_id=21 and section_name='Окна ''Юг''' and num=3 and tsection_id=1 and "
                    "build_id=1 and client_ip='host-a' and notes='Первый этаж' and oper_id=1"),
              1);
    EXPECT_EQ(loops(21), (QList<int>{52, 81}));
    EXPECT_EQ(count("devices where dev_id in (52, 81) and oper_id=1"), 2);
    // Two loops were assigned, but the host gets a single command.
    EXPECT_EQ(reloads(), QStringList{"host-a"});
    EXPECT_EQ(logs("Сохранение раздела \"Окна 'Юг'\""), 1);
    // The refreshed list stands on the new section, and the loop list below has followed it.
    EXPECT_EQ(fmSections->SectionId, 21);
    EXPECT_EQ(fmSections->quZone->field("section_name").toString(), "Окна 'Юг'");
    EXPECT_EQ(sorted(texts(fmSections->lbLoops)), (QStringList{"Охрана - Дверь", "Цех - Станок"}));
}

// With no section left but the placeholder, the proposal must be 1. The placeholder's own row must
// not get in the way.
TEST_F(Sections, FirstSectionIsProposedNumberOne)
{
    exec("delete from sections where section_id>0");
    QString proposed;
    // The editor is gone when ShowNewSectionForm returns, so the number is copied out while the
    // dialog is still there.
    onSection([&proposed](TfmEdSection& f) { proposed = f.edNum->text(); });
    int id = 0;
    // Nothing was saved in the editor, so the call returns false.
    EXPECT_FALSE(ShowNewSectionForm(id));
    EXPECT_EQ(proposed, "1");
    EXPECT_EQ(count("sections where section_id=0"), 1);
}

// Released loops go back to no section; a loop taken out and put back, and
// a loop of another section offered under "Все", end up in this section.
TEST_F(Sections, EditReleasesAndAssignsLoops)
{
    openSections();
    onSection([](TfmEdSection& f) {
        EXPECT_EQ(f.edName->text(), "Вход");
        EXPECT_EQ(f.edNum->text(), "1");
        EXPECT_EQ(f.cbTSect->currentValue(), "1");
        EXPECT_EQ(sorted(texts(f.lbEnter)), (QStringList{"Охрана Витрина", "Охрана Окно"}));
        // Taken out with the Delete key and with the button.
        f.lbEnter->setCurrentRow(f.lbEnter->row(f.lbEnter->findItems("Охрана Витрина", Qt::MatchExactly).first()));
        QTest::keyClick(f.lbEnter, Qt::Key_Delete);
        select(f.lbEnter, "Охрана Окно");
        f.bbEnterFrom->click();
        EXPECT_EQ(texts(f.lbEnter), QStringList{});
        // Taken-out loops are kept aside until the save; nothing has been released in the database
        // yet.
        EXPECT_EQ(f.lbToDelete.size(), 2);
        // Both offered again, and "Окно" goes back in.
        EXPECT_EQ(tree(f.tvReaders),
                  (QStringList{"Охрана: 1 - Окно", "Охрана: 2 - Дверь", "Охрана: 4 - Витрина", "Цех: 1 - Станок"}));
        // Loop 51 has now gone out and come back within one edit. Despite its time on the release
        // list it must still be in section 10 after the save.
        tick(f.tvReaders, 51);
        f.bbEnterTo->click();
        // A loop of another section, offered once "Все" is chosen.
        f.rbAll->setChecked(true);
        // The tree offers loops of the chosen host, so reaching loop 61 means switching to host-b
        // for a moment. Loops already moved over stay in the list through the switch.
        chooseHost(f, "host-b", "2");
        EXPECT_EQ(tree(f.tvReaders), (QStringList{"Склад: 1 - Ворота", "Склад: 2 - Рольставни"}));
        tick(f.tvReaders, 61);
        f.bbEnterTo->click();
        // The save stores the host entry that is current at that time. Without going back, the
        // section would be saved under host-b.
        chooseHost(f, "host-a", "1");
        f.bbSave->click();
        EXPECT_TRUE(f.Saved);
    });
    fmSections->bbEdit->click();
    // Loop 51 came back, 61 was taken from section 11, and 54 was left out. It is released to
    // section 0, not to null.
    EXPECT_EQ(loops(10), (QList<int>{51, 61}));
    EXPECT_EQ(loops(11), QList<int>{});
    EXPECT_EQ(count("devices where dev_id=54 and section_id=0 and oper_id=1"), 1);
    EXPECT_EQ(reloads(), QStringList{"host-a"});
    EXPECT_EQ(sorted(texts(fmSections->lbLoops)), (QStringList{"Охрана - Окно", "Склад - Ворота"}));
}

// A host whose lines lie in two buildings is listed once per building; a
// section opens on the entry of its own building and keeps it when saved.
TEST_F(Sections, HostOfTwoBuildingsKeepsTheSectionsBuilding)
{
    // A second section on host-a, this one in building 2, so that the two sections differ in the
    // building alone and not in the host.
    exec("insert into sections (section_id, section_name, num, tsection_id, build_id, client_ip) values "
         "(12, 'Цех', 5, 2, 2, 'host-a')");
    const struct {
        int section;
        const char* build;
    } cases[] = {{10, "1"}, {12, "2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        onSection([&c](TfmEdSection& f) {
            QStringList hosts;
            for (int i = 0; i < f.cbHost->count(); ++i)
                hosts << f.cbHost->itemText(i) + "/" + f.cbHost->value(i);
            EXPECT_EQ(hosts, (QStringList{"host-a/1", "host-a/2", "host-b/2"}));
            EXPECT_EQ(f.cbHost->currentText(), "host-a");
            EXPECT_EQ(f.cbHost->currentValue(), c.build);
            // Saved without a change. A form that had opened on the first host-a entry would move
            // section 12 from building 2 to building 1 here.
            f.bbSave->click();
        });
        // The function returns true once the editor has saved.
        EXPECT_TRUE(ShowEdSectionForm(c.section));
        EXPECT_EQ(value("select build_id from sections where section_id=" + QString::number(c.section)).toString(),
                  c.build);
    }
    // Another entry of the same host gives the section that entry's building.
    onSection([](TfmEdSection& f) {
        chooseHost(f, "host-a", "2");
        f.bbSave->click();
    });
    EXPECT_TRUE(ShowEdSectionForm(10));
    EXPECT_EQ(count("sections where section_id=10 and build_id=2 and client_ip='host-a'"), 1);
}

// The check for a number in use must leave out the section being edited, or no section could be
// saved under its own number. A new section has no such exception.
TEST_F(Sections, DuplicateNumberIsRefusedAndTheOwnNumberPasses)
{
    // Starts as true, so the test also fails if the editor is never opened and the lambda never
    // runs.
    bool saved = true;
    onSection([&saved](TfmEdSection& f) {
        // Number 2 belongs to section 11. The first save is refused and leaves the form open with
        // the input, so the second try can go on from there.
        f.edNum->setText("2");
        f.bbSave->click();
        // Read between the two saves, because the second one succeeds and sets Saved.
        saved = f.Saved;
        EXPECT_EQ(f.edNum->text(), "2");
        f.edNum->setText("1");
        f.edName->setText("Вход 1");
        f.bbSave->click();
    });
    EXPECT_TRUE(ShowEdSectionForm(10));
    EXPECT_FALSE(saved);
    EXPECT_EQ(messages, QStringList{"Раздел с номером 2 уже существует."});
    EXPECT_EQ(count("sections where section_id=10 and num=1 and section_name='Вход 1'"), 1);

    messages.clear();
    onSection([](TfmEdSection& f) {
        f.edName->setText("Второй вход");
        f.cbTSect->selectValue("1");
        // Number 1 belongs to section 10. The name and sector are filled in, so the number is the
        // one thing left to object to.
        f.edNum->setText("1");
        f.bbSave->click();
        // Leaves the editor after the refusal; the call below must then report that nothing was
        // saved.
        f.bbCancel->click();
    });
    int id = 0;
    EXPECT_FALSE(ShowNewSectionForm(id));
    EXPECT_EQ(messages, QStringList{"Раздел с номером 1 уже существует."});
    EXPECT_EQ(count("sections where section_name='Второй вход'"), 0);
}

// Inputs the editor refuses: the message, nothing written, nothing logged.
TEST_F(Sections, IncompleteSectionIsRefused)
{
    // Each case has one input missing and the others valid, so the message points to that input
    // alone. A null sector means that none is chosen, and a name of blanks counts as empty. The
    // last member is the object name of the field that must get the focus.
    const struct {
        const char* name;
        const char* num;
        const char* sector;
        const char* message;
        const char* focus;
    } cases[] = {
        {"", "7", "1", "Не указано название.", "edName"},
        {"   ", "7", "1", "Не указано название.", "edName"},
        {"Подвал", "", "1", "Не указан номер раздела.", "edNum"},
        {"Подвал", "7", nullptr, "Не указан сектор.", "cbTSect"},
    };
    // Taken before the refusals and compared at the end, since the log may already hold lines from
    // the login.
    const int logged = count("oper_log");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        messages.clear();
        QString focused;
        onSection([&c, &focused](TfmEdSection& f) {
            // The runner does not show the dialog by itself. Qt reports a focus widget only within
            // an active window, so the form is shown and activated before the save.
            f.show();
            QApplication::setActiveWindow(&f);
            f.edName->setText(c.name);
            f.edNum->setText(c.num);
            if (c.sector)
                f.cbTSect->selectValue(c.sector);
            f.bbSave->click();
            EXPECT_FALSE(f.Saved);
            if (QWidget* w = QApplication::focusWidget())
                focused = w->objectName();
        });
        int id = 0;
        EXPECT_FALSE(ShowNewSectionForm(id));
        EXPECT_EQ(messages, QStringList{c.message});
        EXPECT_EQ(focused, c.focus);
    }
    // The number field takes digits only.
    TfmEdSection f;
    // The text is typed key by key, because setText would go past a validator on the field. Of
    // "1a-2.5" the digits 1, 2 and 5 remain.
    QTest::keyClicks(f.edNum, "1a-2.5");
    EXPECT_EQ(f.edNum->text(), "125");
    // Three rows: sections 10 and 11 and the placeholder.
    EXPECT_EQ(count("sections"), 3);
    EXPECT_EQ(count("oper_log"), logged);
    EXPECT_EQ(reloads(), QStringList{});
}

// Another workstation holds the section's row or a loop's row: the save
// fails, says so, changes nothing and keeps the operator's input for a
// second try.
TEST_F(Sections, FailedSaveChangesNothingAndSaysSo)
{
    SecondWorkstation peer(file);
    // Setting notes to itself changes nothing, but the update stays uncommitted and locks the row
    // until release() is called.
    peer.hold({"update sections set notes=notes where section_id=10"});

    openSections();
    // Starts as true, so a save that never ran cannot pass for one that failed.
    bool firstSaved = true;
    QString kept;
    onSection([&](TfmEdSection& f) {
        select(f.lbEnter, "Охрана Окно");
        f.bbEnterFrom->click();
        f.edName->setText("Вход новый");
        f.bbSave->click();
        firstSaved = f.Saved;
        // Both the new name and the shortened loop list must outlive the failed save, so that the
        // operator need not enter them again.
        kept = f.edName->text();
        EXPECT_EQ(texts(f.lbEnter), QStringList{"Охрана Витрина"});
    });
    fmSections->bbEdit->click();
    EXPECT_FALSE(firstSaved);
    EXPECT_EQ(kept, "Вход новый");
    // An ASSERT, because the next line reads messages[0].
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Не удается сохранить раздел.")) << messages[0].toStdString();
    EXPECT_EQ(count("sections where section_id=10 and section_name='Вход'"), 1);
    // Loop 51 was taken out in the form, but the failed save must roll back as a whole, so both
    // loops are still in section 10.
    EXPECT_EQ(loops(10), (QList<int>{51, 54}));
    EXPECT_EQ(reloads(), QStringList{});
    EXPECT_EQ(logs("Сохранение раздела \"Вход новый\""), 0);
    // The failure itself is logged, as msg_type 3 with the form's name in front, while the line
    // for a successful save is missing.
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting 'fmEdSection '"), 1);
    peer.release();

    // A new section whose loop is held: no section row stays behind.
    peer.hold({"update devices set note=note where dev_id=52"});
    messages.clear();
    bool retried = false;
    onSection([&](TfmEdSection& f) {
        f.edName->setText("Дверь");
        f.cbTSect->selectValue("1");
        tick(f.tvReaders, 52);
        f.bbEnterTo->click();
        f.bbSave->click();
        EXPECT_FALSE(f.Saved);
        // Released by the other workstation: the same input saves.
        peer.release();
        f.bbSave->click();
        retried = f.Saved;
    });
    fmSections->bbAdd->click();
    // One message from two tries: the first failed, the second went through without complaint.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Не удается сохранить раздел.")) << messages[0].toStdString();
    EXPECT_TRUE(retried);
    // Two rows here would mean that the first try had left its section behind.
    EXPECT_EQ(count("sections where section_name='Дверь'"), 1);
    // The id is looked up by name, since a generator does not step back on rollback and the failed
    // try may have used up a number.
    EXPECT_EQ(value("select section_id from devices where dev_id=52").toInt(),
              value("select section_id from sections where section_name='Дверь'").toInt());
    EXPECT_EQ(reloads(), QStringList{"host-a"});
    EXPECT_EQ(logs("Сохранение раздела \"Дверь\""), 1);
}

// The security monitor builds its buttons when it opens: it is closed,
// after asking, before a section is saved.
TEST_F(Sections, OpenMonitorIsClosedOnlyWhenTheOperatorAgrees)
{
    // A plain widget stands for the monitor. The registry reaches it through the lambda that
    // returns the pointer's current value, and the window opener may stay empty because nothing
    // opens it here.
    QPointer<QWidget> monitor = new QWidget;
    monitor->show();
    RegisterWindow({WellKnownForms::Doorst, "Охранная подсистема", "miHard", [] {},
                    [&monitor] { return monitor.data(); }});
    // The window's name in the question is the title it was registered with.
    const QString question = "Перед сохранением раздела окно \"Охранная подсистема\" будет закрыто. Продолжить?";

    // First the operator declines: the monitor stays open, the section is not written and no host
    // gets a command.
    answerYes = false;
    bool open = false;
    onSection([&open](TfmEdSection& f) {
        f.edName->setText("Вход изменен");
        f.bbSave->click();
        // The flag is turned round: true means that the form is still unsaved after the refusal.
        open = !f.Saved;
    });
    EXPECT_FALSE(ShowEdSectionForm(10));
    EXPECT_TRUE(open);
    EXPECT_EQ(questions, QStringList{question});
    EXPECT_TRUE(monitor->isVisible());
    EXPECT_EQ(count("sections where section_name='Вход изменен'"), 0);
    EXPECT_EQ(reloads(), QStringList{});

    answerYes = true;
    onSection([](TfmEdSection& f) {
        f.edName->setText("Вход изменен");
        f.bbSave->click();
    });
    EXPECT_TRUE(ShowEdSectionForm(10));
    // The widget was closed, not destroyed, so the pointer is still valid here and the test
    // deletes the widget itself at the end.
    EXPECT_FALSE(monitor->isVisible());
    EXPECT_EQ(count("sections where section_name='Вход изменен'"), 1);
    delete monitor;
}

// Deletes first with the answer no, then yes, and goes on until the list is empty, to check the
// loops, the log, the reload and the buttons at each stage.
TEST_F(Sections, SectionDeleteAsksLogsAndReleasesItsLoops)
{
    openSections();
    ASSERT_TRUE(fmSections->quZone->locate("section_id", 10));
    answerYes = false;
    fmSections->bbDel->click();
    EXPECT_EQ(questions, QStringList{"Удалить раздел \"Вход\"? Шлейфы раздела останутся без раздела."});
    EXPECT_EQ(count("sections where section_id=10"), 1);
    // After a no, both the section and its loops are as before.
    EXPECT_EQ(loops(10), (QList<int>{51, 54}));

    answerYes = true;
    fmSections->bbDel->click();
    EXPECT_EQ(count("sections where section_id=10"), 0);
    EXPECT_EQ(loops(10), QList<int>{});
    // The loops themselves are kept; they only move to section 0. Those of section 11 are not
    // touched.
    EXPECT_EQ(count("devices where dev_id in (51, 54) and section_id=0"), 2);
    EXPECT_EQ(loops(11), QList<int>{61});
    EXPECT_EQ(count("oper_log where msg_type=9 and n_msg='Раздел \"Вход\" id=10 удален'"), 1);
    // The host comes from the deleted section, whose row is gone by now, and is told although the
    // section had no other change.
    EXPECT_EQ(reloads(), QStringList{"host-a"});
    EXPECT_EQ(fmSections->quZone->rowCount(), 1);
    // The list has moved on to section 11, and the loop list with it.
    EXPECT_EQ(texts(fmSections->lbLoops), QStringList{"Склад - Ворота"});

    // The answer is still yes, so this deletes section 11, the last one. With no current row the
    // loop list is empty and editing and deleting are disabled.
    fmSections->bbDel->click();
    EXPECT_EQ(fmSections->quZone->rowCount(), 0);
    EXPECT_EQ(texts(fmSections->lbLoops), QStringList{});
    EXPECT_FALSE(fmSections->formActions->action("bbEdit")->isEnabled());
    EXPECT_FALSE(fmSections->formActions->action("bbDel")->isEnabled());
    // The placeholder must outlive the last real section, because released loops refer to it.
    EXPECT_EQ(count("sections where section_id=0"), 1);
}

// Adds a sector, edits it, then tries to save it without a name. No step may leave a reload
// command, in contrast to saving a section.
TEST_F(Sections, SectorsAreAddedAndEditedWithoutAReload)
{
    openTSections();
    ASSERT_EQ(fmTSections->quTSections->rowCount(), 2);
    EXPECT_EQ(fmTSections->quTSections->value(0, "tsection_name").toString(), "Периметр");
    // The lower grid shows the sections of the current sector, and the loop list those of the
    // current section: sector 1, section 10, loops 51 and 54.
    EXPECT_EQ(fmTSections->quSections->rowCount(), 1);
    EXPECT_EQ(fmTSections->quSections->field("section_name").toString(), "Вход");
    EXPECT_EQ(sorted(texts(fmTSections->lbLoops)), (QStringList{"Охрана - Витрина", "Охрана - Окно"}));

    onTSection([](TfmEdTSection& f) {
        // The empty first entry is selected: no building.
        EXPECT_EQ(f.cbBuild->currentIndex(), 0);
        f.edName->setText("Двор 'Север'");
        f.edNotes->setText("Ограда");
        f.bbSave->click();
    });
    fmTSections->bbAdd->click();
    // Id 6 is the generator's 5 plus 1. The empty building entry is stored as -1, not as null or
    // 0.
    EXPECT_EQ(count("tsections where tsection_id=6 and tsection_name='Двор ''Север''' and build_id=-1 and "
                    "notes='Ограда' and oper_id=1"),
              1);
    // The list stands on the new sector, which has no sections yet, so both the lower grid and the
    // loop list are empty.
    EXPECT_EQ(fmTSections->TSectionId, 6);
    EXPECT_EQ(fmTSections->quSections->rowCount(), 0);
    EXPECT_EQ(texts(fmTSections->lbLoops), QStringList{});
    EXPECT_EQ(logs("Сохранение сектора \"Двор 'Север'\""), 1);

    onTSection([](TfmEdTSection& f) {
        EXPECT_EQ(f.edName->text(), "Двор 'Север'");
        f.cbBuild->selectValue("2");
        f.edName->setText("Двор");
        f.bbSave->click();
    });
    fmTSections->bbEdit->click();
    EXPECT_EQ(count("tsections where tsection_id=6 and tsection_name='Двор' and build_id=2"), 1);
    EXPECT_EQ(fmTSections->quTSections->field("tsection_name").toString(), "Двор");
    // Checked after both an insert and an update of a sector.
    EXPECT_EQ(reloads(), QStringList{});

    messages.clear();
    onTSection([](TfmEdTSection& f) {
        f.edName->clear();
        f.bbSave->click();
        EXPECT_FALSE(f.Saved);
    });
    fmTSections->bbEdit->click();
    EXPECT_EQ(messages, QStringList{"Не указано название."});
}

// A sector goes with its sections, as the question says; their loops are
// left in no section and the placeholders stay.
TEST_F(Sections, SectorDeleteSaysHowManySectionsGoWithIt)
{
    // A second section in sector 2, on host-a while section 11 is on host-b, so that the delete
    // concerns two hosts.
    exec("insert into sections (section_id, section_name, num, tsection_id, build_id, client_ip) values "
         "(12, 'Цех', 5, 2, 2, 'host-a')");
    openTSections();
    ASSERT_TRUE(fmTSections->quTSections->locate("tsection_id", 2));
    answerYes = false;
    fmTSections->bbDel->click();
    // The number in brackets is the count of sections in the sector, here 11 and 12.
    EXPECT_EQ(questions, QStringList{"Удалить сектор \"Склады\" вместе с входящими в него разделами (2)? Шлейфы этих "
                                     "разделов останутся без раздела."});
    EXPECT_EQ(count("sections where tsection_id=2"), 2);

    answerYes = true;
    fmTSections->bbDel->click();
    EXPECT_EQ(count("tsections where tsection_id=2"), 0);
    EXPECT_EQ(count("sections where section_id in (11, 12)"), 0);
    // Loop 61 was in section 11 and is now in section 0.
    EXPECT_EQ(count("devices where dev_id=61 and section_id=0"), 1);
    EXPECT_EQ(count("tsections where tsection_id=0"), 1);
    EXPECT_EQ(count("sections where section_id=0"), 1);
    EXPECT_EQ(loops(10), (QList<int>{51, 54}));
    // Each deleted section's host is told: host-b for section 11 and host-a for section 12.
    EXPECT_EQ(reloads(), (QStringList{"host-a", "host-b"}));
    EXPECT_EQ(count("oper_log where msg_type=9 and n_msg='Сектор \"Склады\" id=2 удален, удалено разделов: 2'"), 1);
    EXPECT_EQ(fmTSections->quTSections->rowCount(), 1);

    // The last sector has one section; without sectors nothing is left to
    // edit or delete.
    questions.clear();
    // The answer is still yes, so the remaining sector goes as well, together with section 10.
    fmTSections->bbDel->click();
    EXPECT_EQ(questions, QStringList{"Удалить сектор \"Периметр\" вместе с входящими в него разделами (1)? Шлейфы "
                                     "этих разделов останутся без раздела."});
    EXPECT_EQ(fmTSections->quTSections->rowCount(), 0);
    EXPECT_FALSE(fmTSections->formActions->action("bbEdit")->isEnabled());
    EXPECT_FALSE(fmTSections->formActions->action("bbDel")->isEnabled());
    EXPECT_FALSE(fmTSections->sectionActions->action("bbDelSection")->isEnabled());
    EXPECT_EQ(count("sections where section_id=0"), 1);
}

// Another workstation adds a section to the sector while the operator reads
// the question: the delete would take more than he was told, so it is
// refused and the sector stays whole.
TEST_F(Sections, SectorDeleteRefusesWhenItsSectionsChangedMeanwhile)
{
    openTSections();
    ASSERT_TRUE(fmTSections->quTSections->locate("tsection_id", 2));
    // A second connection to the same database, through which the other workstation's insert is
    // made and committed.
    auto peer = other();
    // Replaces the fixture's responder, so questions and errors land in the one list messages, in
    // the order they come.
    SetMessageResponder([&](const MessageRequest& r) {
        messages << r.text;
        if (r.kind != MessageKind::Question)
            return QMessageBox::Ok;
        // The insert is committed before the answer is returned, so it falls between the counting
        // for the question and the delete itself.
        dbkit::Transaction tr(*peer, dbkit::Transaction::ReadCommittedWrite);
        dbkit::execSql(*peer, tr,
                       "insert into sections (section_id, section_name, num, tsection_id, build_id, client_ip) values "
                       "(12, 'Цех', 5, 2, 2, 'host-a')");
        tr.commit();
        return QMessageBox::Yes;
    });
    fmTSections->bbDel->click();
    // The question first, then the refusal. The question spoke of one section, but two are there
    // when the delete runs.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains("(1)")) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].startsWith("Не удается удалить сектор.")) << messages[1].toStdString();
    EXPECT_EQ(count("tsections where tsection_id=2"), 1);
    // Sections 11 and 12 both remain: the whole delete was undone, not just the part about the new
    // section.
    EXPECT_EQ(count("sections where tsection_id=2"), 2);
    EXPECT_EQ(loops(11), QList<int>{61});
    EXPECT_EQ(reloads(), QStringList{});
}

// A section added or changed there within a sector; the host of the
// section the list then stands on is told as well.
TEST_F(Sections, SectorWindowEditsTheSectionsOfItsSector)
{
    openTSections();
    ASSERT_TRUE(fmTSections->quTSections->locate("tsection_id", 2));
    onSection([](TfmEdSection& f) {
        f.edName->setText("Ангар");
        // Sector 1 is chosen although the window stands on sector 2, to see that the editor's
        // choice counts and not the window's current sector.
        f.cbTSect->selectValue("1");
        // The entry of building 2 is chosen, so the new section gets build_id 2 while its sector
        // belongs to building 1.
        chooseHost(f, "host-a", "2");
        tick(f.tvReaders, 81);
        f.bbEnterTo->click();
        f.bbSave->click();
    });
    fmTSections->bbAddSection->click();
    EXPECT_EQ(count("sections where section_id=21 and tsection_id=1 and build_id=2 and client_ip='host-a'"), 1);
    EXPECT_EQ(loops(21), QList<int>{81});
    // The new section lies in the other sector: the list stays on "Склад".
    EXPECT_EQ(fmTSections->SectionId, 11);
    // host-a for the new section 21, and host-b because the list still stands on section 11.
    EXPECT_EQ(reloads(), (QStringList{"host-a", "host-b"}));

    onSection([](TfmEdSection& f) {
        EXPECT_EQ(f.edName->text(), "Склад");
        f.edNotes->setText("Холодный");
        f.bbSave->click();
    });
    fmTSections->bbEditSection->click();
    // The change is checked twice: in the table, and in the lower grid's current row, which must
    // have been read again.
    EXPECT_EQ(count("sections where section_id=11 and notes='Холодный'"), 1);
    EXPECT_EQ(fmTSections->quSections->field("notes").toString(), "Холодный");

    answerYes = true;
    fmTSections->bbDelSection->click();
    EXPECT_EQ(count("sections where section_id=11"), 0);
    EXPECT_EQ(fmTSections->quSections->rowCount(), 0);
    EXPECT_EQ(texts(fmTSections->lbLoops), QStringList{});
    // An empty sector: the section buttons have nothing to stand on.
    EXPECT_FALSE(fmTSections->sectionActions->action("bbEditSection")->isEnabled());
    EXPECT_FALSE(fmTSections->sectionActions->action("bbDelSection")->isEnabled());
    EXPECT_TRUE(fmTSections->sectionActions->action("bbAddSection")->isEnabled());
    // From here on an editor that opens is an error, so the runner reports a failure in place of
    // filling anything in.
    SetModalRunner([](QDialog*) -> int {
        ADD_FAILURE() << "no editor may open";
        return 0;
    });
    questions.clear();
    // The handlers are called directly, past the disabled buttons, to check that they do nothing
    // by themselves when there is no current section.
    fmTSections->bbEditSectionClick();
    fmTSections->bbDelSectionClick();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(count("sections where section_id=0"), 1);
}

// Without rights the actions are hidden, but keys and a direct trigger still reach the handlers.
// Each attempt must end in the refusal message, before any editor or question.
TEST_F(Sections, RightsAreRefusedByKeyAndButton)
{
    revoke("fmSections", "flag_insert='N', flag_update='N', flag_delete='N'");
    revoke("fmTSections", "flag_insert='N', flag_update='N', flag_delete='N'");
    SetModalRunner([](QDialog*) -> int {
        ADD_FAILURE() << "no editor may open";
        return 0;
    });
    openSections();
    // Pending events are run first, so that the visibility of the actions is up to date when it is
    // read.
    QApplication::processEvents();
    EXPECT_FALSE(fmSections->formActions->action("bbAdd")->isVisible());
    EXPECT_FALSE(fmSections->formActions->action("bbEdit")->isVisible());
    EXPECT_FALSE(fmSections->formActions->action("bbDel")->isVisible());
    // Shortcuts are matched against the active window, so it is set before the keys are sent.
    QApplication::setActiveWindow(fmSections);
    fmSections->grSections->setFocus();
    QTest::keyClick(fmSections->grSections, Qt::Key_Delete);
    QTest::keyClick(fmSections->grSections, Qt::Key_Insert);
    QTest::keyClick(fmSections->grSections, Qt::Key_Return);
    fmSections->formActions->action("bbDel")->trigger();
    // Four refusals: three keys and one direct trigger.
    EXPECT_EQ(messages, QStringList(4, Refusal));

    messages.clear();
    openTSections();
    QApplication::processEvents();
    for (const char* name : {"bbAdd", "bbEdit", "bbDel"})
        EXPECT_FALSE(fmTSections->formActions->action(name)->isVisible()) << name;
    for (const char* name : {"bbAddSection", "bbEditSection", "bbDelSection"})
        EXPECT_FALSE(fmTSections->sectionActions->action(name)->isVisible()) << name;
    QApplication::setActiveWindow(fmTSections);
    for (DataGrid* grid : {fmTSections->grTSections, fmTSections->grSections}) {
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Delete);
        QTest::keyClick(grid, Qt::Key_Insert);
        QTest::keyClick(grid, Qt::Key_Return);
    }
    fmTSections->formActions->action("bbDel")->trigger();
    fmTSections->sectionActions->action("bbDelSection")->trigger();
    // Eight refusals: three keys in each of the two grids make six, and the two direct triggers
    // bring it to eight.
    EXPECT_EQ(messages, QStringList(8, Refusal));
    EXPECT_TRUE(questions.isEmpty());
    // Three rows in each table: two real ones and the placeholder.
    EXPECT_EQ(count("sections"), 3);
    EXPECT_EQ(count("tsections"), 3);
}

// Delete in the section grid of the sectors window deletes the section,
// never its sector.
TEST_F(Sections, DeleteKeyActsOnTheGridThatHasTheFocus)
{
    openTSections();
    ASSERT_TRUE(fmTSections->quTSections->locate("tsection_id", 2));
    QApplication::setActiveWindow(fmTSections);
    fmTSections->grSections->setFocus();
    // With the answer no, section and sector both stay, so the second key press still has the
    // sector to ask about.
    answerYes = false;
    QTest::keyClick(fmTSections->grSections, Qt::Key_Delete);
    fmTSections->grTSections->setFocus();
    QTest::keyClick(fmTSections->grTSections, Qt::Key_Delete);
    // The order of the two questions shows which grid answered which key press.
    EXPECT_EQ(questions, (QStringList{"Удалить раздел \"Склад\"? Шлейфы раздела останутся без раздела.",
                                      "Удалить сектор \"Склады\" вместе с входящими в него разделами (1)? Шлейфы "
                                      "этих разделов останутся без раздела."}));
}

// What a limited operator sees in every list of sections, sectors and loops.
TEST_F(Sections, ListsFollowTheOperatorsHardwareScope)
{
    // The level sets how wide the scope is: A everything, B the profile's buildings, C its lines,
    // R its controllers. One profile is tried at several levels, so the same rights rows are read
    // in different ways.
    const struct {
        const char* level;
        int prof;
        QStringList sections;
        QStringList sectors;
        QStringList sectorTwo;     // sections of sector 2
        QStringList loopsOfTen;    // the loop list below the lists
        QStringList loopsOfEleven;
        QStringList tree;          // a new section's loop tree (host-a)
        QStringList editorList;    // section 10 in its editor
    } cases[] = {
        {"A", 1, {"Вход", "Склад"}, {"Периметр", "Склады"}, {"Склад"}, {"Охрана - Витрина", "Охрана - Окно"},
         {"Склад - Ворота"}, {"Охрана: 2 - Дверь", "Цех: 1 - Станок"}, {"Охрана Витрина", "Охрана Окно"}},
        // Building 1: line 1.
        {"B", 2, {"Вход"}, {"Периметр"}, {}, {"Охрана - Витрина", "Охрана - Окно"}, {}, {"Охрана: 2 - Дверь"},
         {"Охрана Витрина", "Охрана Окно"}},
        // Line 1.
        {"C", 2, {"Вход"}, {"Периметр"}, {}, {"Охрана - Витрина", "Охрана - Окно"}, {}, {"Охрана: 2 - Дверь"},
         {"Охрана Витрина", "Охрана Окно"}},
        // Controller 5.
        {"R", 2, {"Вход"}, {"Периметр"}, {}, {"Охрана - Витрина", "Охрана - Окно"}, {}, {"Охрана: 2 - Дверь"},
         {"Охрана Витрина", "Охрана Окно"}},
        // Building 2: lines 2 and 3.
        {"B", 3, {"Склад"}, {"Склады"}, {"Склад"}, {}, {"Склад - Ворота"}, {"Цех: 1 - Станок"}, {}},
        // Line 2: nothing on host-a.
        {"C", 3, {"Склад"}, {"Склады"}, {"Склад"}, {}, {"Склад - Ворота"}, {}, {}},
        // No controller at all.
        {"R", 3, {}, {}, {}, {}, {}, {}, {}},
        // A damaged profile sees nothing.
        {"X", 1, {}, {}, {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.level).arg(c.prof).toStdString());
        // A fresh login per case, before any form is built, since the editors at the end of the
        // loop take the scope from the session.
        login(1, c.prof, "A", c.level);
        EXPECT_EQ(column(SectionListSql(c.level, c.prof), "section_name"), c.sections);
        EXPECT_EQ(column(TSectionListSql(c.level, c.prof), "tsection_name"), c.sectors);
        // The statement expects the sector's id as the parameter mas_tsection_id; sector 2 is used
        // in each case.
        EXPECT_EQ(column(TSectionSectionsSql(c.level, c.prof), "section_name", dbkit::Params({{"mas_tsection_id", 2}})),
                  c.sectorTwo);
        // Gets one joined string per section, for section 10 and then 11. An empty scope gives an
        // empty string, which equals the join of an empty expected list.
        QStringList below;
        for (const QString& sql : {SectionLoopListSql(10, c.level, c.prof), SectionLoopListSql(11, c.level, c.prof)}) {
            QStringList rows;
            // Each statement gets its own transaction and query, both closed at the end of the
            // turn.
            dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
            dbkit::Query q(dm->IBDB, tr);
            q.setSql(sql);
            for (q.open(); !q.eof(); q.next())
                rows << q.value("ctrl_name").toString() + " - " + q.value("dev_name").toString();
            below << sorted(rows).join("|");
        }
        EXPECT_EQ(below[0], c.loopsOfTen.join("|"));
        EXPECT_EQ(below[1], c.loopsOfEleven.join("|"));

        TfmEdSection fresh;
        // A new section starts on the first host entry the operator can see. For profile 3 at
        // level B that is host-a in building 2, which offers "Станок".
        fresh.NewSection();
        EXPECT_EQ(tree(fresh.tvReaders), c.tree);
        // With nothing to offer the tree is disabled, so an empty one is not taken for a list
        // still to be filled.
        EXPECT_EQ(fresh.tvReaders->isEnabled(), !c.tree.isEmpty());
        TfmEdSection edit;
        // LoadSection reads the section named by SectionId, so the id has to be set first. Section
        // 10 is loaded even for operators outside whose scope it lies; its loop list is then
        // empty.
        edit.SectionId = 10;
        edit.LoadSection();
        EXPECT_EQ(sorted(texts(edit.lbEnter)), c.editorList);
        // The ids must match the visible texts one for one, or removing a row would release the
        // wrong loop.
        EXPECT_EQ(edit.lbEnterID.size(), edit.lbEnter->count());
    }
}

// A limited operator's save leaves the loops he cannot see where they are.
TEST_F(Sections, LimitedOperatorsSaveKeepsTheLoopsHeCannotSee)
{
    exec("update devices set section_id=10 where dev_id=61");
    login(1, 2, "A", "C");
    onSection([](TfmEdSection& f) {
        EXPECT_EQ(sorted(texts(f.lbEnter)), (QStringList{"Охрана Витрина", "Охрана Окно"}));
        select(f.lbEnter, "Охрана Окно");
        f.bbEnterFrom->click();
        f.bbSave->click();
    });
    EXPECT_TRUE(ShowEdSectionForm(10));
    // Loop 51 was released by the operator and 54 kept. Loop 61 was never in his list and stays,
    // so the save must release what was taken out rather than whatever is missing from the list.
    EXPECT_EQ(loops(10), (QList<int>{54, 61}));
}

// The forms are built without being shown, as the limits are already set by the constructor. They
// keep longer input from being typed at all, instead of failing at the save.
TEST_F(Sections, TextFieldsAreLimitedToTheirColumns)
{
    TfmEdSection s;
    EXPECT_EQ(s.edName->maxLength(), 100);
    EXPECT_EQ(s.edNotes->maxLength(), 255);
    TfmEdTSection t;
    EXPECT_EQ(t.edName->maxLength(), 100);
    EXPECT_EQ(t.edNotes->maxLength(), 255);
}

// The windows are reached through the registry, by menu item and by form name, as the main window
// and the navigator do, not through the Show functions used elsewhere here.
TEST_F(Sections, MenuItemAndNavigatorOpenTheLists)
{
    registerHardwareWindows();
    const TWindowEntry* entry = FindWindowByMenu("miSections");
    // An ASSERT, because entry is read on the next line.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->formName, WellKnownForms::Sections);
    ASSERT_TRUE(ShowRegisteredWindow(WellKnownForms::Sections));
    // The registry must hand out the same window that the global pointer refers to.
    EXPECT_EQ(WindowInstance(WellKnownForms::Sections), fmSections);
    EXPECT_EQ(fmSections->windowTitle(), "Разделы");
    ASSERT_TRUE(ShowRegisteredWindow(WellKnownForms::TSections));
    EXPECT_EQ(WindowInstance(WellKnownForms::TSections), fmTSections);
    EXPECT_EQ(fmTSections->quTSections->rowCount(), 2);
}

// The whole road: the saved section's reload reaches the hardware server of
// its host, and only that one.
TEST_F(Sections, TheHostsHardwareServerRunsTheReload)
{
    // The server is a separate program that may be missing from a build; the test is then skipped.
    if (!QFile::exists(DEVPOLL_PROGRAM))
        SKIP_WITHOUT_PEER("orvex-devpoll is not built");
    QProcess devpoll;
    devpoll.start(DEVPOLL_PROGRAM, {"--db", file.path(), "--host", "host-a", "--poll-ms", "200"});
    ASSERT_TRUE(devpoll.waitForStarted(StandInWaitMs));
    const bool started = waitForStandIn([&] { return count("state_cl where client_id=1 and status=1") == 1; });
    // Results are collected in flags and checked after the process is stopped. An ASSERT in
    // between would return early and skip StopProcess.
    bool saved = false;
    if (started) {
        onSection([](TfmEdSection& f) {
            f.edNotes->setText("После ремонта");
            f.bbSave->click();
        });
        saved = ShowEdSectionForm(10);
    }
    const bool done = saved && waitForStandIn([&] {
        // The command turns from 'Y', waiting, to 'X' once the server has dealt with it.
        return count("control_commands where command_code=101 and client_ip='host-a' and flag='X'") == 1;
    });
    StopProcess(devpoll);
    // Read after the server has stopped, so the output is complete when it is attached to a
    // failure.
    const std::string log = QString::fromUtf8(devpoll.readAllStandardError()).toStdString();
    ASSERT_TRUE(started) << log;
    ASSERT_TRUE(saved);
    EXPECT_TRUE(done) << log;
    // The save must not have written a reload for another host, whatever its flag.
    EXPECT_EQ(count("control_commands where command_code=101 and client_ip<>'host-a'"), 0);
}

} // namespace
