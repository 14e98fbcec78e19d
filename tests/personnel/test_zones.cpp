// The zone list and editor against the real database: what a save by an
// operator limited to part of the hardware leaves of the readers he cannot
// see, how readers move between the tree and the lists, and what a delete
// takes with it.
#include "ModalRunner.h"
#include "SessionFixture.h"

#include "CheckTree.h"
#include "DataSet.h"
#include "ComboValues.h"
#include "ed_zone.h"
#include "formactions.h"
#include "lookups.h"
#include "mdi.h"
#include "personnel.h"
#include "photoes.h"
#include "registry.h"
#include "visitors.h"
#include "fr_preview.h"
#include "Query.h"
#include "Transaction.h"
#include "zones.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <set>

namespace {

using Ids = std::set<int>;

// HardwareAndPeople and zone 1 "Склад" in building 2: readers 70 (controller
// 7, line 1, building 1) and 80 (controller 8, line 2, building 2) lead in,
// 71 (controller 7) and 90 (controller 9, line 1, building 1) lead out.
struct Zones : SessionFixture {

    void SetUp() override
    {
        SessionFixture::SetUp();
        exec(HardwareAndPeople());
        // The zone comes after the hardware because its rows name readers 70, 71, 80 and 90. With
        // the generator at 20 the next zone gets id 21, clear of the ids written by hand.
        exec({"insert into zones (zone_id, zone_name, build_id, notes) values (1, 'Склад', 2, 'товары')",
              "insert into zone_readers_ent (zone_id, reader_enter) values (1, 70)",
              "insert into zone_readers_ent (zone_id, reader_enter) values (1, 80)",
              "insert into zone_readers_exit (zone_id, reader_exit) values (1, 71)",
              "insert into zone_readers_exit (zone_id, reader_exit) values (1, 90)",
              "set generator zone_id_gen to 20"});
        // Only questions depend on answerYes, so a test can decline and then accept the same
        // question by flipping it. Other messages get Ok and are kept in messages.
        SetMessageResponder([this](const MessageRequest& r) {
            messages << r.text;
            if (r.kind != MessageKind::Question)
                return QMessageBox::Ok;
            questions << r.text;
            return answerYes ? QMessageBox::Yes : QMessageBox::No;
        });
    }

    void TearDown() override
    {
        SetModalRunner(nullptr);
        // Some tests delete the form themselves. Deleting it clears fmZones, so the check keeps it
        // from being deleted twice.
        if (fmZones) {
            fmZones->close();
            delete fmZones;
        }
        SessionFixture::TearDown();
    }

    Ids ids(const QString& sql)
    {
        Ids out;
        // Each call reads in a new read-committed transaction, so it sees what the form has
        // committed by then.
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql(sql);
        // A set makes the comparison independent of the order in which the rows arrive.
        for (q.open(); !q.eof(); q.next())
            out.insert(q.value(0).toInt());
        return out;
    }
    Ids entry(int zone) { return ids("select reader_enter from zone_readers_ent where zone_id=" + QString::number(zone)); }
    Ids exitSide(int zone) { return ids("select reader_exit from zone_readers_exit where zone_id=" + QString::number(zone)); }

    static Ids listIds(const QListWidget* list)
    {
        Ids out;
        // The lists keep the reader's id in Qt::UserRole; the text is for display and is compared
        // separately.
        for (int i = 0; i < list->count(); ++i)
            out.insert(list->item(i)->data(Qt::UserRole).toInt());
        return out;
    }
    static Ids treeReaders(TCheckTree* tree)
    {
        Ids out;
        // Readers are the nodes of level 1 in the tree, and their node ids are the reader ids.
        for (QTreeWidgetItem* n : tree->nodes(1))
            out.insert(int(TCheckTree::nodeId(n)));
        return out;
    }
    static void tick(TCheckTree* tree, int reader)
    {
        // A reader missing from the tree is passed over without a failure here; the later
        // comparison of the lists or the saved rows shows it.
        for (QTreeWidgetItem* n : tree->nodes(1))
            if (TCheckTree::nodeId(n) == reader)
                n->setCheckState(0, Qt::Checked);
    }
    static void removeFrom(QListWidget* list, QToolButton* button, int reader)
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toInt() == reader) {
                // The button works on the current row, so the row is selected first. The click
                // changes the list being walked, hence the return right after it.
                list->setCurrentRow(i);
                button->click();
                return;
            }
        ADD_FAILURE() << "reader " << reader << " is not in the list";
    }

    // The operator logged in with reader scope `level` and the given
    // oper_readers rows ("build, client, ctrl").
    void scopedOperator(const QString& level, const QStringList& rows)
    {
        // The profile is written before the operator who refers to it. Both use the fixed id 3, so
        // a test that calls this in a loop has to delete the old rows first.
        exec(Profile(3, "A", level, {}, rows));
        exec("insert into opers (oper_id, oper_name, login, prof_id) values (3, 'Ограниченный', 'op3', 3)");
        login(3, 3, "A", level);
    }
};

TEST_F(Zones, ScopedSaveKeepsTheReadersTheOperatorCannotSee)
{
    // Each operator sees part of zone 1, takes one reader out of the entry
    // list, puts another visible reader (from the tree) on the exit side and
    // saves: what he could not see stays as it was.
    const struct {
        const char* level;
        // A 0 leaves that part of the scope unused: "0, 0, 7" at level R limits the operator to
        // controller 7, which leaves readers 70 and 71 of the zone.
        QStringList rows;
        // What the editor must list on opening, before anything is moved.
        Ids shownEntry, shownExit;
        int removeEntry; // 0: none
        int addExit;     // 0: none
        // What the tables must hold after the save, including readers that were not shown. In the
        // first scoped row 70 is removed and the unseen 80 stays, so the entry side ends as {80}.
        Ids entry, exit;
    } cases[] = {
        {"A", {}, {70, 80}, {71, 90}, 80, 0, {70}, {71, 90}},
        {"R", {"0, 0, 7"}, {70}, {71}, 70, 0, {80}, {71, 90}},
        {"B", {"1, 0, 0"}, {70}, {71, 90}, 70, 0, {80}, {71, 90}},
        {"C", {"0, 2, 0"}, {80}, {}, 80, 80, {70}, {71, 80, 90}},
        {"R", {"0, 0, 8"}, {80}, {}, 0, 0, {70, 80}, {71, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " " + c.rows.join(";").toStdString());
        // The operator goes before the profile it refers to. The zone's readers are written anew
        // because the previous case saved its own changes to them.
        exec({"delete from opers where oper_id=3", "delete from oper_readers where prof_id=3",
              "delete from oper_profiles where prof_id=3", "delete from zone_readers_ent",
              "delete from zone_readers_exit",
              "insert into zone_readers_ent (zone_id, reader_enter) values (1, 70)",
              "insert into zone_readers_ent (zone_id, reader_enter) values (1, 80)",
              "insert into zone_readers_exit (zone_id, reader_exit) values (1, 71)",
              "insert into zone_readers_exit (zone_id, reader_exit) values (1, 90)"});
        // The unrestricted case uses operator 1 and needs no profile of its own.
        if (QString(c.level) == "A")
            login(1, 1, "A", "A");
        else
            scopedOperator(c.level, c.rows);
        // The runner takes the place of the dialog's modal loop: it is called inside
        // ShowEdZoneForm() with the editor already loaded, and does what the operator would do by
        // hand.
        SetModalRunner([&](QDialog* d) {
            auto* ed = qobject_cast<TfmEdZone*>(d);
            EXPECT_EQ(listIds(ed->lbEnter), c.shownEntry);
            EXPECT_EQ(listIds(ed->lbExit), c.shownExit);
            // Removal comes before adding because it returns the reader to the tree. In the "C"
            // row reader 80 leaves the entry list, appears in the tree, and can then be ticked and
            // put on the exit side.
            if (c.removeEntry)
                removeFrom(ed->lbEnter, ed->bbEnterFrom, c.removeEntry);
            if (c.addExit) {
                tick(ed->tvReaders, c.addExit);
                ed->bbExitTo->click();
            }
            // The click saves and closes, and the dialog's own result is passed on, so that
            // ShowEdZoneForm() can report whether the zone was saved.
            ed->RzBitBtn1->click();
            return ed->result();
        });
        EXPECT_TRUE(ShowEdZoneForm(1));
        EXPECT_EQ(entry(1), c.entry);
        EXPECT_EQ(exitSide(1), c.exit);
        // The building outside the operator's list stays the zone's.
        EXPECT_EQ(value("select build_id from zones where zone_id=1").toInt(), 2);
    }
}

TEST_F(Zones, ReadersMoveBetweenTheTreeAndTheLists)
{
    TfmEdZone ed;
    ed.LoadZone(1);
    // Visible readers not in the zone: the hidden 81 never shows.
    EXPECT_EQ(treeReaders(ed.tvReaders), Ids{});
    // All four visible readers belong to the zone, so the tree starts empty and holds just 90 once
    // it is taken out.
    removeFrom(ed.lbExit, ed.bbExitFrom, 90);
    EXPECT_EQ(treeReaders(ed.tvReaders), Ids{90});

    tick(ed.tvReaders, 90);
    ed.bbEnterToClick();
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(listIds(ed.lbEnter), (Ids{70, 80, 90}));
    EXPECT_EQ(treeReaders(ed.tvReaders), Ids{});
    // Loaded readers carry their controller's name, those added here only
    // their own description.
    QStringList texts;
    for (int i = 0; i < ed.lbEnter->count(); ++i)
        texts << ed.lbEnter->item(i)->text();
    // Reader 70 was loaded with the zone and shows its controller. Reader 90 came through the tree
    // and shows "Пульт" alone, where a loaded one would read "Охрана 9 - Пульт".
    EXPECT_TRUE(texts.contains("Вход 7 - Вход"));
    EXPECT_TRUE(texts.contains("Пульт"));

    // The Delete key in a list takes its selected reader back to the tree.
    ed.lbEnter->setCurrentRow(0);
    // The id is read before the key is sent, since the row is gone afterwards.
    const int first = ed.lbEnter->item(0)->data(Qt::UserRole).toInt();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(ed.lbEnter, &del);
    EXPECT_EQ(treeReaders(ed.tvReaders), Ids{first});
    EXPECT_FALSE(listIds(ed.lbEnter).count(first));
}

TEST_F(Zones, NewZoneWithQuotesAndOneTimePassBoundToIt)
{
    // Both kinds of quotes are used on purpose: the apostrophes would break SQL put together
    // without escaping, and the name goes into the zone row and the log.
    SetModalRunner([](QDialog* d) {
        auto* ed = qobject_cast<TfmEdZone*>(d);
        ed->edName->setText("Кабинет 'Д'");
        ed->edNotes->setText("для \"гостей\"");
        tick(ed->tvReaders, 90);
        ed->bbEnterTo->click();
        ed->RzBitBtn1->click();
        return ed->result();
    });
    int id = 0;
    ASSERT_TRUE(ShowNewZoneForm(id));
    // SetUp left the generator at 20, so the first new zone is 21.
    EXPECT_EQ(id, 21);
    EXPECT_EQ(value("select zone_name from zones where zone_id=21").toString(), "Кабинет 'Д'");
    // No building was chosen. toInt() gives 0 for a null as well as for a stored 0, so either
    // passes.
    EXPECT_EQ(value("select build_id from zones where zone_id=21").toInt(), 0);
    EXPECT_EQ(entry(21), Ids{90});
    // The reader row also records the operator who saved it, here operator 1.
    EXPECT_EQ(value("select oper_id from zone_readers_ent where zone_id=21").toInt(), 1);
    // The apostrophes are doubled only for the SQL literal; the logged text has single ones.
    EXPECT_EQ(count("oper_log where msg_type=2 and n_msg='Сохранение зоны \"Кабинет ''Д''\"'"), 1);

    // The room is offered to one-time passes.
    TComboValues combo;
    FillZoneCombo(&combo, 21);
    EXPECT_EQ(combo.currentText(), "Кабинет 'Д'");

    // A one-time pass bound to the room is unbound when the room goes.
    exec("insert into tokens (token_id, token_code_number, user_id, one_time, one_time_zone) values (7, "
         "'0100000000000007', 101, 'Y', 21)");
    // The form is opened after the zone and the pass are in the database, so its list already
    // holds zone 21.
    ShowZonesForm();
    ASSERT_TRUE(fmZones->quZone->locate("zone_id", 21));
    // Declined first: the zone must stay. The same action is then accepted, which makes two
    // questions in all.
    answerYes = false;
    fmZones->formActions->action("bbDel")->trigger();
    EXPECT_EQ(count("zones where zone_id=21"), 1);
    answerYes = true;
    fmZones->formActions->action("bbDel")->trigger();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(count("zones where zone_id=21"), 0);
    // The delete takes the zone's reader rows with it, while the pass itself stays and only loses
    // its binding.
    EXPECT_EQ(count("zone_readers_ent where zone_id=21"), 0);
    EXPECT_EQ(value("select one_time_zone from tokens where token_id=7").toInt(), 0);
    // One line for two attempts: the declined delete leaves nothing in the log.
    EXPECT_EQ(count("oper_log where n_msg like 'Удаление зоны%'"), 1);
}

TEST_F(Zones, ListShowsTheCurrentZonesReadersWithinScope)
{
    const struct {
        const char* level;
        QStringList rows;
        QStringList entry, exit;
    } cases[] = {
        {"A", {}, {"Вход 7 - Вход", "Склад 8 - Склад"}, {"Вход 7 - Выход", "Охрана 9 - Пульт"}},
        // A building scope sees every reader of the zone here.
        {"B", {"1, 0, 0"}, {"Вход 7 - Вход", "Склад 8 - Склад"}, {"Вход 7 - Выход", "Охрана 9 - Пульт"}},
        {"C", {"0, 1, 0"}, {"Вход 7 - Вход"}, {"Вход 7 - Выход", "Охрана 9 - Пульт"}},
        {"R", {"0, 0, 8"}, {"Склад 8 - Склад"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        exec({"delete from opers where oper_id=3", "delete from oper_readers where prof_id=3",
              "delete from oper_profiles where prof_id=3"});
        if (QString(c.level) == "A")
            login(1, 1, "A", "A");
        else
            scopedOperator(c.level, c.rows);
        // The form is opened after the login, so that its lists are filled for this operator.
        ShowZonesForm();
        ASSERT_TRUE(fmZones->quZone->locate("zone_id", 1));
        const auto texts = [](QListWidget* l) {
            QStringList t;
            for (int i = 0; i < l->count(); ++i)
                t << l->item(i)->text();
            return t;
        };
        EXPECT_EQ(texts(fmZones->lbEnter), c.entry);
        EXPECT_EQ(texts(fmZones->lbExit), c.exit);
        // The form is deleted in each round, so that the next operator gets a new one and not the
        // lists of the previous one.
        fmZones->close();
        delete fmZones;
    }
}

// The report lists each zone once with its sides, and only the readers the
// operator may see.
TEST_F(Zones, TheReportGroupsReadersByZoneAndSideWithinScope)
{
    // Reader 80 now stands in two zones, so the report must print "Склад" three times: as the name
    // of zone 1, as its entry reader and as the exit reader of zone 2. Both operators can see
    // reader 80, so the count is the same for them.
    exec({"insert into zones (zone_id, zone_name) values (2, 'Архив')",
          "insert into zone_readers_exit (zone_id, reader_exit) values (2, 80)"});
    const struct {
        const char* level;
        QStringList rows;
        // Whole printed texts, not fragments: "Вход" is the description of a reader and is not
        // matched by the heading "Считыватели на вход:".
        QStringList present, absent;
    } cases[] = {
        {"A", {}, {"Зоны доступа", "Архив", "Склад", "товары", "Считыватели на вход:", "Считыватели на выход:", "Вход",
                   "Выход", "Пульт"}, {}},
        {"R", {"0, 0, 8"}, {"Архив", "Склад", "Считыватели на вход:", "Считыватели на выход:"}, {"Вход", "Выход", "Пульт"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // Rows that refer to profile 3, its print right among them, are deleted before the profile
        // itself.
        exec({"delete from opers where oper_id=3", "delete from oper_readers where prof_id=3",
              "delete from oper_func where prof_id=3", "delete from oper_profiles where prof_id=3"});
        if (QString(c.level) == "A")
            login(1, 1, "A", "A");
        else {
            scopedOperator(c.level, c.rows);
            // The scoped operator needs the print right for this form, or the report would be
            // refused before its contents could be checked.
            exec("insert into oper_func (prof_id, func_id, flag_print) select 3, func_id, 'Y' from skud_func where "
                 "form_name='fmZones'");
        }
        ShowZonesForm();
        QStringList printed;
        // The timer is set before the print, because trigger() returns only after the modal
        // preview closes. The texts have to be collected while the preview is still open.
        QTimer::singleShot(0, [&] {
            auto* preview = qobject_cast<TfmPreview*>(QApplication::activeModalWidget());
            ASSERT_TRUE(preview);
            // Without a prepared report the list stays empty, and the checks for the present texts
            // fail.
            if (const auto report = preview->prepared())
                for (const auto& page : report->pages)
                    for (const auto& item : page.items)
                        printed << item.text;
            preview->close();
        });
        fmZones->formActions->action("bbPrint")->trigger();
        for (const QString& t : c.present)
            EXPECT_TRUE(printed.contains(t)) << t.toStdString() << " in " << printed.join("|").toStdString();
        for (const QString& t : c.absent)
            EXPECT_FALSE(printed.contains(t)) << t.toStdString() << " in " << printed.join("|").toStdString();
        // Each zone's name heads its group once.
        // The zone once, and reader "Склад" on both zones.
        EXPECT_EQ(printed.count("Склад"), 3) << messages.join("|").toStdString();
        fmZones->close();
        delete fmZones;
    }
}

// The rooms and the image manager open as windows of their own beside the
// main window, not inside it.
TEST_F(Zones, TheRoomsAndTheImageManagerAreWindowsOfTheirOwn)
{
    TfmMDI mdi;
    // The forms are opened with a main window in place, since only then can they show that they
    // stay out of its MDI area.
    fmMDI = &mdi;
    const struct {
        const char* name;
        void (*show)();
        // The pointer is read at each call, so the same function gives the open form first and
        // null after it is deleted.
        QWidget* (*instance)();
    } windows[] = {
        {"rooms", ShowZonesForm, [] { return static_cast<QWidget*>(fmZones); }},
        {"image manager", ShowPhotoForm, [] { return static_cast<QWidget*>(fmPhoto); }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        w.show();
        QWidget* form = w.instance();
        ASSERT_TRUE(form);
        EXPECT_TRUE(form->isWindow());
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->isModal());
        EXPECT_TRUE(mdi.mdiArea()->subWindowList().isEmpty());
        delete form;
        // Deleting a form must clear its global pointer; the other tests rely on this when they
        // open the form again.
        EXPECT_FALSE(w.instance());
    }
    // The main window lives on the stack, so the global pointer is cleared before it goes out of
    // scope.
    fmMDI = nullptr;
}

// The main menu's items open the rooms and the visitors.
TEST_F(Zones, TheMainMenuOpensTheRoomsAndTheVisitors)
{
    // The menu lookups below find only registered windows, so this comes first.
    registerPersonnelWindows();
    const TWindowEntry* zones = FindWindowByMenu("miZone");
    ASSERT_TRUE(zones);
    EXPECT_EQ(zones->formName, WellKnownForms::Zones);
    zones->show();
    ASSERT_TRUE(fmZones);
    // The registry and the global pointer must name the same form, or code that looks it up
    // through one of them would miss it.
    EXPECT_EQ(WindowInstance(WellKnownForms::Zones), fmZones);
    EXPECT_EQ(fmZones->windowTitle(), "Помещения");

    const TWindowEntry* visitors = FindWindowByMenu("miVisitors");
    ASSERT_TRUE(visitors);
    visitors->show();
    ASSERT_TRUE(fmVisitors);
    EXPECT_EQ(WindowInstance(WellKnownForms::Visitors), fmVisitors);
    EXPECT_EQ(fmVisitors->windowTitle(), "Посетители");
    // TearDown() looks after fmZones only, so the visitors form is closed and deleted here.
    fmVisitors->close();
    delete fmVisitors;
}

} // namespace
