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
#include "ed_usstat.h"
#include "ed_workday.h"
#include "ed_workmask.h"
#include "ed_zone.h"
#include "formguards.h"

#include <QLineEdit>

#include <functional>
#include <memory>

namespace {

// An editor opened on its row: the field the operator types into, its save
// button and whether the last save went through.
struct TOpenEditor {
    std::shared_ptr<QDialog> form;
    QLineEdit* field = nullptr;
    std::function<void()> save;
    std::function<bool()> saved;
};

template <class F>
TOpenEditor Opened(std::unique_ptr<F> f, QLineEdit* F::*field, void (F::*save)())
{
    F* raw = f.get();
    return {std::shared_ptr<QDialog>(std::move(f)), raw->*field, [raw, save] { (raw->*save)(); },
            [raw] { return raw->Saved; }};
}

struct TEditorCase {
    const char* editor;
    std::function<TOpenEditor()> open;
    const char* ours;        // the column the field writes
    QStringList change;      // another column, changed elsewhere meanwhile
    const char* theirs;      // that column read back
    const char* theirsValue; // what the other workstation wrote there
};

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
         f->EventCode = 1;
         f->LoadEventCode();
         return Opened(std::move(f), &TfmEdRefevents::edNotes, &TfmEdRefevents::bbSaveClick);
     },
     "select note from event_codes where event_code=1", {"update event_codes set alarm='Y' where event_code=1"},
     "select alarm from event_codes where event_code=1", "Y"},
    {"programmable reaction",
     [] {
         auto f = std::make_unique<TfmEdUserAct>();
         f->LoadAction(5);
         return Opened(std::move(f), &TfmEdUserAct::edName, &TfmEdUserAct::bbOKClick);
     },
     "select action_name from user_actions where action_id=5",
     {"update user_actions set turned_on='N' where action_id=5"}, "select turned_on from user_actions where action_id=5",
     "N"},
};

struct RowConflicts : SessionFixture {
    std::unique_ptr<SecondWorkstation> peer;

    void SetUp() override
    {
        SessionFixture::SetUp();
        reloadAnswer = false;
        peer = std::make_unique<SecondWorkstation>(file);
        exec(HardwareAndPeople());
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
        peer.reset();
        SessionFixture::TearDown();
    }

    QString text(const QString& sql) { return value(sql).toString().trimmed(); }
};

} // namespace

TEST_F(RowConflicts, AChangeSavedElsewhereWhileAnEditorIsOpenRefusesItsSaveUntilTheRowIsReadAgain)
{
    for (const TEditorCase& c : Editors) {
        SCOPED_TRACE(c.editor);
        const auto errors = [&] { return count("oper_log where msg_type=3"); };

        // Nothing in between: the save goes through.
        messages.clear();
        {
            TOpenEditor e = c.open();
            e.field->setText("наше 1");
            e.save();
            ASSERT_TRUE(e.saved()) << messages.join(" | ").toStdString();
            EXPECT_EQ(text(c.ours), "наше 1");
        }

        TOpenEditor e = c.open();
        e.field->setText("наше 2");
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
        EXPECT_EQ(text(c.ours), "наше 1");
        EXPECT_EQ(text(c.theirs), c.theirsValue);
        const QString question = questions.value(0);
        EXPECT_EQ(questions.size(), 1) << messages.join(" | ").toStdString();
        EXPECT_TRUE(question.contains("изменено на другом рабочем месте")) << question.toStdString();
        EXPECT_TRUE(question.contains(RowReloadQuestion));
        EXPECT_EQ(errors(), logged + 1);

        // Saving again is refused again; reading the row again shows what
        // is stored, and the next save keeps the other workstation's change.
        reloadAnswer = true;
        e.save();
        EXPECT_FALSE(e.saved());
        EXPECT_EQ(e.field->text(), "наше 1");
        e.field->setText("наше 3");
        e.save();
        EXPECT_TRUE(e.saved()) << messages.join(" | ").toStdString();
        EXPECT_EQ(text(c.ours), "наше 3");
        EXPECT_EQ(text(c.theirs), c.theirsValue);
    }
}
