// Two workstations editing the same reference row: an editor writes back the
// whole row it read, so a change saved on another workstation while it was
// open must refuse its save, keep the operator's input and offer to read the
// row again, as the employee editor does.
#include "SecondWorkstation.h"
#include "SessionFixture.h"

#include "ed_build.h"
#include "ed_client.h"
#include "ed_ctrlgr.h"
#include "ed_dep.h"
#include "ed_firm.h"
#include "ed_leds.h"
#include "ed_pos.h"
#include "ed_refevents.h"
#include "ed_sched.h"
#include "ed_section.h"
#include "ed_useract.h"
#include "ed_user.h"
#include "ed_usstat.h"
#include "ed_workday.h"
#include "ed_workmask.h"
#include "ed_zone.h"
#include "savekit.h"

#include "CheckTree.h"
#include "ComboValues.h"
#include "DataGrid.h"
#include "DataSet.h"

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>

namespace {

// An editor opened on its row: the field the operator types into, its save
// button and whether the last save went through.
struct TOpenEditor {
    // Shared ownership keeps the dialog alive; field, save and saved all reach into it through raw
    // pointers, so they are good only while this struct or a copy of form exists.
    std::shared_ptr<QDialog> form;
    QLineEdit* field = nullptr;
    std::function<void()> save;
    std::function<bool()> saved;
};

// Lets editors of unrelated classes run through one test body: member pointers name the line edit
// to type into and the slot that saves, and F needs a Saved flag. The slot is called directly,
// without going through a button. Load the row first, as every entry below does.
template <class F>
TOpenEditor Opened(std::unique_ptr<F> f, QLineEdit* F::*field, void (F::*save)())
{
    // Taken before the move: braced initialisers run left to right, so f is already empty when the
    // field is read and the lambdas are built.
    F* raw = f.get();
    return {std::shared_ptr<QDialog>(std::move(f)), raw->*field, [raw, save] { (raw->*save)(); },
            [raw] { return raw->Saved; }};
}

// One editor for the single-row test. The change must hit something other than the column in ours;
// otherwise an overwritten foreign change could not be told from the operator's own save.
struct TEditorCase {
    const char* editor;
    // A factory, not an open editor, because the test opens the row twice: once for an undisturbed
    // save and once for the conflict.
    std::function<TOpenEditor()> open;
    const char* ours;        // the column the field writes
    QStringList change;      // another column, changed elsewhere meanwhile
    const char* theirs;      // that column read back
    // Compared as trimmed text, so numbers and flags are spelled out: a weekday mask of 127 is
    // "127".
    const char* theirsValue; // what the other workstation wrote there
};

// The entries run one after another on one database, so what a case writes stays for those after
// it. Each needs its row from RowConflicts::SetUp, and each loads that row before handing the
// editor to Opened, so that the foreign change always comes after the read.
const TEditorCase Editors[] = {
    {"position",
     [] {
         auto f = std::make_unique<TfmEdPos>();
         f->LoadPos(5);
         return Opened(std::move(f), &TfmEdPos::edNotes, &TfmEdPos::bbSaveClick);
     },
     "select notes from positions where pos_id=5", {"update positions set pos_name='Техник' where pos_id=5"},
     "select pos_name from positions where pos_id=5", "Техник"},
    {"user status",
     [] {
         auto f = std::make_unique<TfmEdUsStat>();
         f->LoadStatus(5);
         return Opened(std::move(f), &TfmEdUsStat::edNotes, &TfmEdUsStat::bbSaveClick);
     },
     "select note from user_signs where sign_id=5", {"update user_signs set sign_name='Болен' where sign_id=5"},
     "select sign_name from user_signs where sign_id=5", "Болен"},
    {"building",
     [] {
         auto f = std::make_unique<TfmEdBuild>();
         f->LoadBuild(5);
         return Opened(std::move(f), &TfmEdBuild::edNotes, &TfmEdBuild::bbSaveClick);
     },
     "select notes from buildings where build_id=5", {"update buildings set addr='ул. Новая' where build_id=5"},
     "select addr from buildings where build_id=5", "ул. Новая"},
    {"firm",
     [] {
         auto f = std::make_unique<TfmEdFirm>();
         // The text under test here is param1, not a notes column; the insert in SetUp fills it
         // for the same reason.
         f->LoadFirm(5);
         return Opened(std::move(f), &TfmEdFirm::edParam1, &TfmEdFirm::bbSaveClick);
     },
     "select param1 from firms where firm_id=5", {"update firms set firm_name='Дельта-2' where firm_id=5"},
     "select firm_name from firms where firm_id=5", "Дельта-2"},
    {"department",
     [] {
         auto f = std::make_unique<TfmEdDep>();
         f->LoadDep(15);
         return Opened(std::move(f), &TfmEdDep::edNotes, &TfmEdDep::bbSaveClick);
     },
     "select notes from departments where dep_id=15", {"update departments set dep_name='Отдел 2' where dep_id=15"},
     "select dep_name from departments where dep_id=15", "Отдел 2"},
    {"zone",
     [] {
         auto f = std::make_unique<TfmEdZone>();
         f->LoadZone(5);
         return Opened(std::move(f), &TfmEdZone::edNotes, &TfmEdZone::RzBitBtn1Click);
     },
     "select notes from zones where zone_id=5", {"update zones set zone_name='Склад' where zone_id=5"},
     "select zone_name from zones where zone_id=5", "Склад"},
    // Its readers are written whole with it.
    {"zone's readers",
     [] {
         // Zone 5 a second time: the case above has left it with notes 'наше 3' and the name
         // 'Склад'. The foreign change now adds a row to another table and leaves the zone's own
         // row alone, so comparing the zones row by itself would not notice it.
         auto f = std::make_unique<TfmEdZone>();
         f->LoadZone(5);
         return Opened(std::move(f), &TfmEdZone::edNotes, &TfmEdZone::RzBitBtn1Click);
     },
     "select notes from zones where zone_id=5", {"insert into zone_readers_exit (zone_id, reader_exit) values (5, 71)"},
     "select list(reader_exit) from zone_readers_exit where zone_id=5", "71"},
    {"time zone",
     [] {
         auto f = std::make_unique<TfmEdShed>();
         f->LoadSchedule(5);
         return Opened(std::move(f), &TfmEdShed::edNote, &TfmEdShed::bbSaveClick);
     },
     "select notes from schedules where schedule_id=5", {"update schedules set weekday=127 where schedule_id=5"},
     "select weekday from schedules where schedule_id=5", "127"},
    // The list turns a line's logging over without opening the editor.
    {"communication line",
     [] {
         auto f = std::make_unique<TfmEdClient>();
         f->LoadClient(5);
         return Opened(std::move(f), &TfmEdClient::edNote, &TfmEdClient::bbSaveClick);
     },
     "select description from clients where client_id=5", {"update clients set log_on='Y' where client_id=5"},
     "select log_on from clients where client_id=5", "Y"},
    {"controller group",
     [] {
         auto f = std::make_unique<TfmEd_ctrlgr>();
         f->LoadGroup(5);
         return Opened(std::move(f), &TfmEd_ctrlgr::edNotes, &TfmEd_ctrlgr::bbSaveClick);
     },
     "select note from ctrl_groups where ctrlgr_id=5", {"update ctrl_groups set ctrlgr_name='Въезд' where ctrlgr_id=5"},
     "select ctrlgr_name from ctrl_groups where ctrlgr_id=5", "Въезд"},
    // Another save of the profile rewrites its outputs and stamps the
    // header.
    {"indication profile",
     [] {
         auto f = std::make_unique<TfmEdLeds>();
         // LoadLeds takes no argument, so the mode and the row id have to be set before it is
         // called.
         f->EditMode = true;
         f->LedId = 5;
         f->LoadLeds();
         return Opened(std::move(f), &TfmEdLeds::edNote, &TfmEdLeds::bbSaveClick);
     },
     "select notes from leds_display where led_id=5",
     {"update leds_param set alg=0 where led_id=5 and led_num=2",
      "update leds_display set date_record=current_timestamp where led_id=5"},
     "select alg from leds_param where led_id=5 and led_num=2", "0"},
    {"security section",
     [] {
         auto f = std::make_unique<TfmEdSection>();
         // The id goes in first, since LoadSection has no parameter to name the row; the sector
         // editor below works the same way.
         f->SectionId = 5;
         f->LoadSection();
         return Opened(std::move(f), &TfmEdSection::edNotes, &TfmEdSection::bbOKClick);
     },
     "select notes from sections where section_id=5", {"update sections set section_name='Касса' where section_id=5"},
     "select section_name from sections where section_id=5", "Касса"},
    {"sector",
     [] {
         auto f = std::make_unique<TfmEdTSection>();
         f->TSectionId = 5;
         f->LoadTSection();
         return Opened(std::move(f), &TfmEdTSection::edNotes, &TfmEdTSection::bbOKClick);
     },
     "select notes from tsections where tsection_id=5",
     {"update tsections set tsection_name='Периметр' where tsection_id=5"},
     "select tsection_name from tsections where tsection_id=5", "Периметр"},
    {"work shift",
     [] {
         auto f = std::make_unique<TfrmEdWorkDay>();
         f->LoadWorkDay(5);
         return Opened(std::move(f), &TfrmEdWorkDay::edNote, &TfrmEdWorkDay::bbSaveClick);
     },
     "select notes from workdays where day_id=5", {"update workdays set name='Вечерняя' where day_id=5"},
     "select name from workdays where day_id=5", "Вечерняя"},
    // Another save of the schedule rewrites its days and stamps its row.
    {"shift schedule",
     [] {
         // Called before LoadWorkMask here and in OpenWorkMask; keep the two in step.
         auto f = std::make_unique<TfrmEdWorkMask>();
         f->GetDaysLists();
         f->LoadWorkMask(5);
         return Opened(std::move(f), &TfrmEdWorkMask::edNote, &TfrmEdWorkMask::BitBtn1Click);
     },
     "select notes from workmask where exec_id=5",
     {"update wm_days set day_id=6 where exec_id=5 and day_num=1",
      "update workmask set date_record=current_timestamp where exec_id=5"},
     "select day_id from wm_days where exec_id=5 and day_num=1", "6"},
    {"event kind",
     [] {
         auto f = std::make_unique<TfmEdRefevents>();
         // Event code 1 is not inserted by SetUp below, which only updates its note, so the row
         // has to be there already when SetUp gets to it.
         f->EventCode = 1;
         f->LoadEventCode();
         return Opened(std::move(f), &TfmEdRefevents::edNotes, &TfmEdRefevents::bbSaveClick);
     },
     "select note from event_codes where event_code=1", {"update event_codes set alarm='Y' where event_code=1"},
     "select alarm from event_codes where event_code=1", "Y"},
    {"programmable reaction",
     [] {
         auto f = std::make_unique<TfmEdUserAct>();
         // Here the operator types into the name itself, and the foreign change turns the reaction
         // from 'Y' to 'N'.
         f->LoadAction(5);
         return Opened(std::move(f), &TfmEdUserAct::edName, &TfmEdUserAct::bbOKClick);
     },
     "select action_name from user_actions where action_id=5",
     {"update user_actions set turned_on='N' where action_id=5"}, "select turned_on from user_actions where action_id=5",
     "N"},
};

// One row for every entry of Editors, plus the second workstation that changes them. DetailRows
// builds on it, so changing a row here also changes what the detail list tests start from.
struct RowConflicts : SessionFixture {
    // Held by pointer so that it can be made after the base fixture is set up and dropped before
    // the base is torn down.
    std::unique_ptr<SecondWorkstation> peer;

    void SetUp() override
    {
        // Has to come first: the second workstation is made on the base fixture's file, and exec
        // needs its database.
        SessionFixture::SetUp();
        // Starts every test with the answer that leaves the row unread; a test turns it on where
        // it wants the reload.
        reloadAnswer = false;
        peer = std::make_unique<SecondWorkstation>(file);
        exec(HardwareAndPeople());
        // Rows that others name come first: building 5 before firm 5, firm 5 before department 15,
        // workday 5 before the schedule day that uses it. The column each case types into starts
        // as 'старое', so 'наше 1' found there later can only come from a save.
        exec({
            "insert into positions (pos_id, pos_name, notes) values (5, 'Инженер', 'старое')",
            "insert into user_signs (sign_id, sign_name, note) values (5, 'Отпуск', 'старое')",
            "insert into buildings (build_id, build_name, addr, notes) values (5, 'Корпус В', 'ул. Старая', 'старое')",
            "insert into firms (firm_id, firm_name, build_id, param1) values (5, 'Дельта', 5, 'старое')",
            "insert into departments (dep_id, dep_name, firm_id, notes) values (15, 'Отдел', 5, 'старое')",
            "insert into zones (zone_id, zone_name, build_id, notes) values (5, 'Офис', 5, 'старое')",
            "insert into schedules (schedule_id, name, notes, from_time, to_time, weekday) "
            "values (5, 'Днём', 'старое', '08:00:00', '18:00:00', 31)",
            "insert into clients (client_id, client_name, client_ip, com_number, speed_off_com, speed_time, log_on, "
            "com_on, description, build_id) values (5, 'Линия 5', '10.0.0.5', 3, 60, 10, 'N', 'Y', 'старое', 5)",
            "insert into ctrl_groups (ctrlgr_id, ctrlgr_name, note) values (5, 'Проходные', 'старое')",
            "insert into leds_display (led_id, led_name, notes) values (5, 'Профиль', 'старое')",
            "insert into tsections (tsection_id, tsection_name, build_id, notes) values (5, 'Сектор', 5, 'старое')",
            "insert into sections (section_id, section_name, num, tsection_id, build_id, client_ip, notes) "
            "values (5, 'Раздел', 5, 5, 5, '10.0.0.5', 'старое')",
            "insert into workdays (day_id, name, notes, begin_work, end_work, dinner) "
            "values (5, 'Дневная', 'старое', '08:00:00', '17:00:00', '01:00:00')",
            "insert into workdays (day_id, name, begin_work, end_work, dinner) "
            "values (6, 'Ночная', '20:00:00', '05:00:00', '01:00:00')",
            "insert into workmask (exec_id, mask_count, name, notes, dopusk) values (5, 1, 'График', 'старое', "
            "'00:30:00')",
            "insert into wm_days (exec_id, day_num, day_id) values (5, 1, 5)",
            "update event_codes set note='старое' where event_code=1",
            "insert into user_actions (action_id, action_name, sender_ctrl_id, sender_rcn, sender_event_id, "
            "sender_token_id, turned_on) values (5, 'старое', 7, 0, 1, 0, 'Y')",
            "insert into user_actions_dest (action_id, action_num, dest_command_id, dest_ctrl_id, dest_rcn) "
            "values (5, 1, 12, 7, 0)",
        });
    }

    void TearDown() override
    {
        // The second workstation goes while the base fixture still stands, in the reverse of the
        // order in SetUp.
        peer.reset();
        SessionFixture::TearDown();
    }

    // Trimming keeps any padding of a column out of the comparisons; a NULL reads as an empty
    // string.
    QString text(const QString& sql) { return value(sql).toString().trimmed(); }
};

} // namespace

// Takes each editor through an undisturbed save, a refused save answered with no, a refused save
// answered with a reload, and a final save. The values 'наше 1', 'наше 2' and 'наше 3' differ so
// that the stored text shows which save wrote it.
TEST_F(RowConflicts, AChangeSavedElsewhereWhileAnEditorIsOpenRefusesItsSaveUntilTheRowIsReadAgain)
{
    for (const TEditorCase& c : Editors) {
        SCOPED_TRACE(c.editor);
        // Used only as a difference: the refusals of earlier editors in this loop are still in the
        // log.
        const auto errors = [&] { return count("oper_log where msg_type=3"); };

        // Nothing in between: the save goes through.
        messages.clear();
        {
            // The inner scope ends this editor before the next one opens on the same row.
            TOpenEditor e = c.open();
            e.field->setText("наше 1");
            e.save();
            // An assertion, because if a plain save fails, the refusal checked further down would
            // prove nothing. It also ends the loop, so later editors are not tried.
            ASSERT_TRUE(e.saved()) << messages.join(" | ").toStdString();
            EXPECT_EQ(text(c.ours), "наше 1");
        }

        // Opened after the first save, so it has read 'наше 1' and the column's old neighbour
        // value.
        TOpenEditor e = c.open();
        e.field->setText("наше 2");
        // Must stand between the opening and the save. Committed any earlier, the change would be
        // part of the row the editor read, and there would be no conflict to refuse.
        peer->commit(c.change);

        // The operator keeps his input: refused, nothing overwritten, the
        // refusal logged.
        reloadAnswer = false;
        messages.clear();
        questions.clear();
        const int logged = errors();
        e.save();
        EXPECT_FALSE(e.saved());
        EXPECT_EQ(e.field->text(), "наше 2");
        // Still the text of the first save: 'наше 2' has not reached the table.
        EXPECT_EQ(text(c.ours), "наше 1");
        EXPECT_EQ(text(c.theirs), c.theirsValue);
        // Gives an empty string when nothing was asked, so the checks below report a failure where
        // indexing would break off the run.
        const QString question = questions.value(0);
        EXPECT_EQ(questions.size(), 1) << messages.join(" | ").toStdString();
        EXPECT_TRUE(question.contains("изменено на другом рабочем месте")) << question.toStdString();
        EXPECT_TRUE(question.contains(RowReloadQuestion));
        EXPECT_EQ(errors(), logged + 1);

        // Saving again is refused again; reading the row again shows what
        // is stored, and the next save keeps the other workstation's change.
        reloadAnswer = true;
        // Nothing has changed since the last refusal, yet this save must fail too: answering no
        // may not make the editor accept the newer row as its own. This time the answer is yes, so
        // the field goes from 'наше 2' back to the stored 'наше 1'.
        e.save();
        EXPECT_FALSE(e.saved());
        EXPECT_EQ(e.field->text(), "наше 1");
        // Typed afresh, since the reload has replaced the operator's earlier text.
        e.field->setText("наше 3");
        e.save();
        EXPECT_TRUE(e.saved()) << messages.join(" | ").toStdString();
        EXPECT_EQ(text(c.ours), "наше 3");
        // The save writes the row whole, so the foreign value survives only if the reload took it
        // into the editor.
        EXPECT_EQ(text(c.theirs), c.theirsValue);
    }
}

namespace {

// The operator's hand on an editor's detail lists.
void pressDeleteOn(QListWidget* list, int row)
{
    // A lookup by id that finds nothing arrives here as -1. The assertion leaves only this helper,
    // not the test that called it, so the calling edit goes on and later checks may fail as well.
    ASSERT_GE(row, 0) << "the detail is not listed";
    list->setFocus();
    // The key press carries no row, so the current row is all that tells the editor which detail
    // to take out.
    list->setCurrentRow(row);
    QTest::keyClick(list, Qt::Key_Delete);
}

// Finds the row of a detail by the id kept in the item's user data, whatever its text or position.
// The first match wins; -1 means not listed, which pressDeleteOn turns into a failure.
int listRowOf(const QListWidget* list, int id)
{
    for (int r = 0; r < list->count(); ++r)
        if (list->item(r)->data(Qt::UserRole).toInt() == id)
            return r;
    return -1;
}

// Ticks each matching node among those nodes(1) returns, then presses the button that moves the
// ticked ones. The loop does not stop at the first match, so an id found twice is ticked twice.
void tickAndMove(TCheckTree* tree, qint64 id, QAbstractButton* move)
{
    bool found = false;
    for (QTreeWidgetItem* n : tree->nodes(1))
        if (TCheckTree::nodeId(n) == id) {
            n->setCheckState(0, Qt::Checked);
            found = true;
        }
    // Without this check a missing id would move nothing, and the failure would show up only later
    // as a wrong list.
    ASSERT_TRUE(found) << "nothing to tick with id " << id;
    QTest::mouseClick(move, Qt::LeftButton);
}

// An editor of a row with a detail list, opened on it: its save button and
// whether the last save went through.
struct TOpenDetails {
    std::shared_ptr<QDialog> form;
    // A button, where TOpenEditor has a slot: these tests save by a real click, so the button's
    // connection is tested along with the save.
    QAbstractButton* save = nullptr;
    std::function<bool()> saved;
};

// A new editor of type F, loaded by `load`, with its save button.
template <class F, class B>
TOpenDetails OpenedDetails(const std::function<void(F&)>& load, B* F::*save)
{
    auto f = std::make_shared<F>();
    // Runs before the struct is returned, so the editor already holds the stored list when the
    // test starts to edit it.
    load(*f);
    F* raw = f.get();
    return {f, raw->*save, [raw] { return raw->Saved; }};
}

// An editor of a detail list: how it opens on its row, the operator's own
// change of the list (one detail taken out, one put in or edited), the list
// as the editor shows it, the list as stored, and what his change alone
// makes of it.
struct TDetailEditor {
    // The shown list and the stored list are written in the same format, so one expected string
    // serves for both the editor and the database.
    const char* editor;
    std::function<TOpenDetails()> open;
    // The conflict test runs this twice, first on the list as loaded and then on the list read
    // again, so it has to work on both.
    std::function<void(QDialog&)> edit;
    std::function<QString(QDialog&)> shown;
    // A query that gives the whole list as one string, in key order.
    const char* details;
    const char* ours;
};

// Sorts by number, as the queries below order their ids, so {53, 52} becomes "52,53". The list is
// taken by value, which leaves the editor's own order untouched.
QString Joined(QList<int> ids)
{
    std::sort(ids.begin(), ids.end());
    QStringList out;
    for (int id : ids)
        out << QString::number(id);
    return out.join(',');
}

TOpenDetails OpenSection()
{
    return OpenedDetails<TfmEdSection>(
        [](TfmEdSection& f) {
            f.SectionId = 5;
            f.LoadSection();
        },
        &TfmEdSection::bbSave);
}

// Takes loop 51 out and puts loop 53 in, so 51,52 becomes 52,53.
void EditSection(QDialog& d)
{
    auto& f = static_cast<TfmEdSection&>(d);
    // lbEnterID runs parallel to lbEnter: the index of an id in the one is the row in the other.
    pressDeleteOn(f.lbEnter, int(f.lbEnterID.indexOf(51)));
    tickAndMove(f.tvReaders, 53, f.bbEnterTo);
}

TOpenDetails OpenGroup()
{
    return OpenedDetails<TfmEd_ctrlgr>([](TfmEd_ctrlgr& f) { f.LoadGroup(5); }, &TfmEd_ctrlgr::bbSave);
}

// Controller 7 goes and 9 comes, so 7,8 becomes 8,9.
void EditGroup(QDialog& d)
{
    auto& f = static_cast<TfmEd_ctrlgr&>(d);
    pressDeleteOn(f.lbMembers, int(f.MemberIds.indexOf(7)));
    // Looked up after the deletion, so that the index fits the available list as it stands now.
    const int nine = int(f.AvailableIds.indexOf(9));
    ASSERT_GE(nine, 0);
    // Whatever was selected before would otherwise move along with controller 9.
    f.lbAvailable->clearSelection();
    f.lbAvailable->item(nine)->setSelected(true);
    QTest::mouseClick(f.bbEnterTo, Qt::LeftButton);
}

TOpenDetails OpenZone()
{
    return OpenedDetails<TfmEdZone>([](TfmEdZone& f) { f.LoadZone(5); }, &TfmEdZone::RzBitBtn1);
}

// Reader 70 goes and 90 comes, so 70,80 becomes 80,90. The list's rows are found through the ids
// in its items.
void EditZone(QDialog& d)
{
    auto& f = static_cast<TfmEdZone&>(d);
    pressDeleteOn(f.lbEnter, listRowOf(f.lbEnter, 70));
    tickAndMove(f.tvReaders, 90, f.bbEnterTo);
}

TOpenDetails OpenEmployee()
{
    return OpenedDetails<TfmEdUser>(
        [](TfmEdUser& f) {
            // Both are set before LoadUser, which opens employee 101 for editing.
            f.UserId = 101;
            f.EditMode = true;
            f.LoadUser(101);
        },
        &TfmEdUser::bbSave);
}

// Row 31 goes, row 32 takes schedule 1 in the grid's own list.
void EditEmployee(QDialog& d)
{
    auto& f = static_cast<TfmEdUser&>(d);
    const int gone = f.quExec->findRow("user_exec_num", 31);
    ASSERT_GE(gone, 0);
    f.quExec->setCurrentRow(gone);
    QTest::mouseClick(f.bbDel, Qt::LeftButton);
    // Searched for only now because the deletion can shift rows: with 31, 32 and 33 at 0, 1 and 2,
    // row 32 moves from 1 to 0.
    const int kept = f.quExec->findRow("user_exec_num", 32);
    ASSERT_GE(kept, 0);
    int nameColumn = 0;
    // Finds the column by its field, so reordering the grid does no harm; the grid must have a
    // column for "name", as nothing else ends the loop.
    while (f.dgExec->fieldOf(nameColumn) != "name")
        ++nameColumn;
    // The page has to be the current one, or the visibility check on the combo below fails: a page
    // that is not in front counts as hidden even within its own form.
    f.PageControl1->setCurrentWidget(f.tshExec);
    // Making this cell current is what should bring up the schedule combo; the next check makes
    // sure it did.
    f.dgExec->setCurrentIndex(f.dgExec->model()->index(kept, nameColumn));
    ASSERT_TRUE(f.cbShed->isVisibleTo(&f));
    const int one = f.cbShed->findValue("1");
    f.cbShed->setCurrentIndex(one);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is emitted by hand to let the editor take the choice.
    emit f.cbShed->activated(one);
}

TOpenDetails OpenWorkMask()
{
    return OpenedDetails<TfrmEdWorkMask>(
        [](TfrmEdWorkMask& f) {
            f.GetDaysLists();
            f.LoadWorkMask(5);
        },
        &TfrmEdWorkMask::bbSave);
}

// Day 2 becomes a day off.
void EditWorkMask(QDialog& d)
{
    auto& f = static_cast<TfrmEdWorkMask&>(d);
    // The combos count from 0 and the days from 1, so index 1 is day 2; 1:5,2:5 becomes 1:5,2:0.
    f.DayCombos[1]->selectValue("0");
}

TOpenDetails OpenReaction()
{
    return OpenedDetails<TfmEdUserAct>([](TfmEdUserAct& f) { f.LoadAction(5); }, &TfmEdUserAct::bbOK);
}

// Action 2 goes.
void EditReaction(QDialog& d)
{
    auto& f = static_cast<TfmEdUserAct&>(d);
    const int row = f.quDest->findRow("action_num", 2);
    ASSERT_GE(row, 0);
    // The delete button carries no row either; it works on the data set's current one.
    f.quDest->setCurrentRow(row);
    QTest::mouseClick(f.bbDel, Qt::LeftButton);
}

QString SectionShown(QDialog& d) { return Joined(static_cast<TfmEdSection&>(d).lbEnterID); }
QString GroupShown(QDialog& d) { return Joined(static_cast<TfmEd_ctrlgr&>(d).MemberIds); }
QString ZoneShown(QDialog& d)
{
    // Reads the ids from the list items themselves, so this is what the operator sees in the list.
    const QListWidget* list = static_cast<TfmEdZone&>(d).lbEnter;
    QList<int> ids;
    for (int r = 0; r < list->count(); ++r)
        ids << list->item(r)->data(Qt::UserRole).toInt();
    return Joined(ids);
}
// "key:value" of every row of a data set, in key order.
QString RowsShown(const dbkit::DataSet& rows, const QString& key, const QString& value)
{
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, key).toString() + ":" + rows.value(r, value).toString();
    // Sorts as text, which matches the order of the queries only while all keys have the same
    // number of digits, as 1 to 3 and 31 to 33 do; "10:0" would come before "2:0".
    out.sort();
    return out.join(',');
}
QString EmployeeShown(QDialog& d)
{
    return RowsShown(*static_cast<TfmEdUser&>(d).quExec, "user_exec_num", "exec_id");
}
QString WorkMaskShown(QDialog& d)
{
    auto& f = static_cast<TfrmEdWorkMask&>(d);
    QStringList out;
    // Only the days the schedule counts are shown. With a count of 2 and the ids 5 and 0 in the
    // combos, the result is "1:5,2:0".
    for (int i = 0; i < f.edCount->value(); ++i)
        out << QString::number(i + 1) + ":" + QString::number(f.DayCombos[i]->currentId());
    return out.join(',');
}
QString ReactionShown(QDialog& d)
{
    // The stored dest_rcn is 0 for all three actions, so it is the action numbers that tell the
    // lists apart.
    return RowsShown(*static_cast<TfmEdUserAct&>(d).quDest, "action_num", "dest_rcn");
}

// The inner select fixes the order before the ids are joined, so the result can be compared as
// plain text with what Joined gives.
const char* const SectionLoops = "select list(dev_id, ',') from (select dev_id from devices where section_id=5 "
                                 "order by dev_id)";
const char* const GroupMembers = "select list(ctrl_id, ',') from (select ctrl_id from ctrl_gr_list where "
                                 "ctrlgr_id=5 order by ctrl_id)";
const char* const ZoneEntries = "select list(reader_enter, ',') from (select reader_enter from zone_readers_ent "
                                "where zone_id=5 order by reader_enter)";
// Pairs in the form RowsShown produces, such as "31:6" for row 31 on schedule 6.
const char* const ScheduleRows = "select list(user_exec_num||':'||exec_id, ',') from (select user_exec_num, exec_id "
                                 "from user_exec where user_id=101 order by user_exec_num)";

const char* const WorkMaskDays = "select list(day_num||':'||day_id, ',') from (select day_num, day_id from wm_days "
                                 "where exec_id=5 order by day_num)";
const char* const ReactionActions = "select list(action_num||':'||dest_rcn, ',') from (select action_num, dest_rcn "
                                    "from user_actions_dest where action_id=5 order by action_num)";

const TDetailEditor Section{"section", OpenSection, EditSection, SectionShown, SectionLoops, "52,53"};
const TDetailEditor Group{"controller group", OpenGroup, EditGroup, GroupShown, GroupMembers, "8,9"};
const TDetailEditor Zone{"zone", OpenZone, EditZone, ZoneShown, ZoneEntries, "80,90"};
// From 31:6,32:6,33:6 the edit drops row 31 and moves row 32 to schedule 1.
const TDetailEditor Employee{"employee", OpenEmployee, EditEmployee, EmployeeShown, ScheduleRows, "32:1,33:6"};
const TDetailEditor WorkMask{"shift schedule", OpenWorkMask, EditWorkMask, WorkMaskShown, WorkMaskDays, "1:5,2:0"};
const TDetailEditor Reaction{"programmable reaction", OpenReaction, EditReaction, ReactionShown, ReactionActions,
                             "1:0,3:0"};

// Another workstation's change of a further detail while the editor is open.
struct TDetailCase {
    // The foreign change touches a detail the operator's edit leaves alone, so a refusal cannot be
    // put down to both having changed the same one. Keep to that in new cases, and leave in place
    // the details the edit looks up, since it runs again afterwards.
    const char* what;
    const TDetailEditor& editor;
    const char* theirs;
    // Also what the editor itself must show once it has read the list again.
    const char* stored; // the list after their change alone
    const char* both;   // after ours, made again on the list read again
};

// Take the replaced member: 7,8 becomes 5,7 through the foreign change; the operator's edit, made
// again, drops 7 and adds 9, which leaves 5,9. Had his first list been written over it, the result
// would be 8,9.
const TDetailCase DetailEditors[] = {
    {"a loop taken out elsewhere", Section, "update devices set section_id=0 where dev_id=52", "51", "53"},
    {"a loop moved to another section elsewhere", Section, "update devices set section_id=6 where dev_id=52", "51",
     "53"},
    {"a member removed elsewhere", Group, "delete from ctrl_gr_list where ctrlgr_id=5 and ctrl_id=8", "7", "9"},
    {"a member replaced elsewhere", Group, "update ctrl_gr_list set ctrl_id=5 where ctrlgr_id=5 and ctrl_id=8",
     "5,7", "5,9"},
    {"an entry reader removed elsewhere", Zone, "delete from zone_readers_ent where zone_id=5 and reader_enter=80",
     "70", "90"},
    {"an entry reader replaced elsewhere", Zone,
     "update zone_readers_ent set reader_enter=71 where zone_id=5 and reader_enter=80", "70,71", "71,90"},
    {"a schedule row removed elsewhere", Employee, "delete from user_exec where user_exec_num=33", "31:6,32:6",
     "32:1"},
    {"a schedule row changed elsewhere", Employee, "update user_exec set exec_id=5 where user_exec_num=33",
     "31:6,32:6,33:5", "32:1,33:5"},
    // Neither stamps the row the list belongs to.
    {"a day changed elsewhere", WorkMask, "update wm_days set day_id=1 where exec_id=5 and day_num=1", "1:1,2:5",
     "1:1,2:0"},
    {"an action removed elsewhere", Reaction, "delete from user_actions_dest where action_id=5 and action_num=3",
     "1:0,2:0", "1:0"},
};

// The rows of RowConflicts, with detail lists: section 5 holds loops 51 and
// 52 of controller 5 (53 is free; section 6 stands beside it), group 5 holds
// controllers 7 and 8, zone 5 is entered through readers 70 and 80,
// employee 101 follows three schedule rows, schedule 5 runs two days and
// reaction 5 takes three actions.
struct DetailRows : RowConflicts {
    void SetUp() override
    {
        // Has to run first: the rows below name section 5, group 5, zone 5, schedule 5 and
        // reaction 5, which it inserts.
        RowConflicts::SetUp();
        // Schedule 6 is inserted before the employee's rows that name it. Schedule 5 and reaction
        // 5 already have their first day and first action from the base, so only the further ones
        // are added. The generator is moved to 100, clear of the row numbers 31 to 33 given by
        // hand.
        exec({
            "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (5, 5, 5, 'Пост 5', 2)",
            "insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, shl_type, section_id) "
            "values (51, 5, 'Шлейф 1', 1, 1, 5)",
            "insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, shl_type, section_id) "
            "values (52, 5, 'Шлейф 2', 2, 1, 5)",
            "insert into devices (dev_id, ctrl_id, dev_name, dev_code_number, shl_type, section_id) "
            "values (53, 5, 'Шлейф 3', 3, 1, 0)",
            "insert into sections (section_id, section_name, num, tsection_id, build_id, client_ip) "
            "values (6, 'Касса', 6, 5, 5, '10.0.0.5')",
            "insert into ctrl_gr_list (ctrlgr_id, ctrl_id) values (5, 7)",
            "insert into ctrl_gr_list (ctrlgr_id, ctrl_id) values (5, 8)",
            "insert into zone_readers_ent (zone_id, reader_enter) values (5, 70)",
            "insert into zone_readers_ent (zone_id, reader_enter) values (5, 80)",
            "insert into workmask (exec_id, mask_count, name) values (6, 1, 'Другой')",
            "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
            "values (31, 101, 6, '2012-03-26', '2020-01-01 00:00:00')",
            "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
            "values (32, 101, 6, '2012-03-26', '2021-01-01 00:00:00')",
            "insert into user_exec (user_exec_num, user_id, exec_id, begin_exec, begin_action) "
            "values (33, 101, 6, '2012-03-26', '2022-01-01 00:00:00')",
            "update workmask set mask_count=2 where exec_id=5",
            "insert into wm_days (exec_id, day_num, day_id) values (5, 2, 5)",
            "insert into user_actions_dest (action_id, action_num, dest_command_id, dest_ctrl_id, dest_rcn) "
            "values (5, 2, 12, 7, 0)",
            "insert into user_actions_dest (action_id, action_num, dest_command_id, dest_ctrl_id, dest_rcn) "
            "values (5, 3, 12, 7, 0)",
            "set generator userexec_id_gen to 100",
        });
    }
};

// One editor and one change made elsewhere, on a database of its own.
struct DetailConflicts : DetailRows, ::testing::WithParamInterface<size_t> {};

} // namespace

TEST_P(DetailConflicts, ADetailChangedElsewhereRefusesTheSaveAndTheOperatorsOwnChangesLandAfterReadingAgain)
{
    // The parameter is only an index into the table, so the trace below names the editor and the
    // change.
    const TDetailCase& c = DetailEditors[GetParam()];
    const TDetailEditor& ed = c.editor;
    SCOPED_TRACE(std::string(ed.editor) + ": " + c.what);
    const auto errors = [&] { return count("oper_log where msg_type=3"); };

    TOpenDetails e = ed.open();
    ed.edit(*e.form);
    // Comes after both the load and the operator's edit, so the editor holds an old list with
    // unsaved changes when it tries to save.
    peer->commit({c.theirs});

    // Refused: nothing of the operator's changes is written, theirs stays,
    // the refusal is logged, and the editor keeps what he did.
    reloadAnswer = false;
    messages.clear();
    questions.clear();
    const int logged = errors();
    QTest::mouseClick(e.save, Qt::LeftButton);
    EXPECT_FALSE(e.saved());
    EXPECT_EQ(text(ed.details), c.stored);
    // The refusal may not touch the list on screen: it still shows the operator's version, while
    // the table holds the other one.
    EXPECT_EQ(ed.shown(*e.form), ed.ours);
    // An assertion, since the next line reads the first question.
    ASSERT_EQ(questions.size(), 1) << messages.join(" | ").toStdString();
    EXPECT_TRUE(questions[0].contains("изменено на другом рабочем месте")) << questions[0].toStdString();
    EXPECT_EQ(errors(), logged + 1);

    // Read again, the list shows their change; the operator makes his own
    // again and it lands beside theirs.
    reloadAnswer = true;
    // Refused again, but now the list is read anew and the operator's unsaved changes give way to
    // the stored list.
    QTest::mouseClick(e.save, Qt::LeftButton);
    EXPECT_FALSE(e.saved());
    EXPECT_EQ(text(ed.details), c.stored);
    EXPECT_EQ(ed.shown(*e.form), c.stored);
    // For a loop taken out elsewhere the list is now "51"; dropping 51 and adding 53 leaves "53",
    // and loop 52 does not come back.
    ed.edit(*e.form);
    messages.clear();
    QTest::mouseClick(e.save, Qt::LeftButton);
    EXPECT_TRUE(e.saved()) << messages.join(" | ").toStdString();
    EXPECT_EQ(text(ed.details), c.both);
}

// The range stops before its upper end, so the indexes fit the table exactly, and a case added to
// DetailEditors is run without a change here.
INSTANTIATE_TEST_SUITE_P(Editors, DetailConflicts, ::testing::Range(size_t(0), std::size(DetailEditors)));

// With nobody else at work the operator's additions, removals and edits are
// written, and the details he did not touch are left as they were.
TEST_F(DetailRows, TheOperatorsOwnChangesOfTheDetailsAreWritten)
{
    // All six can share one database because each edit changes the list of a different table.
    for (const TDetailEditor* ed : {&Section, &Group, &Zone, &Employee, &WorkMask, &Reaction}) {
        SCOPED_TRACE(ed->editor);
        messages.clear();
        TOpenDetails e = ed->open();
        ed->edit(*e.form);
        QTest::mouseClick(e.save, Qt::LeftButton);
        EXPECT_TRUE(e.saved()) << messages.join(" | ").toStdString();
        // The expected list includes the detail the operator left alone, such as 52 in "52,53", so
        // losing it would fail here too.
        EXPECT_EQ(text(ed->details), ed->ours);
    }
}
