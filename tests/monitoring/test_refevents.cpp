// The event kinds: the reference list and its editor driven as an operator
// drives them against a real database, and the alarm pop-up switch kept in
// settings.ini.
#include "ModalRunner.h"
#include "SessionFixture.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "IniFile.h"
#include "ed_refevents.h"
#include "formactions.h"
#include "monitoring.h"
#include "refevents.h"
#include "registry.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Fixture for the event kinds list. A test opens the window through the registry, stands on a row
// by its code and gives onEditor() a callback that plays the operator in the editor. Clicking Edit
// then runs that callback, and the outcome is read back from the database, the grid, the collected
// messages and the operator log. The ini file and NeedAlarm are set up afresh for each test, since
// both outlive a window.
struct RefEvents : SessionFixture {
    QTemporaryDir dir;
    int editorRuns = 0;

    void SetUp() override
    {
        SessionFixture::SetUp();
        // Must be set before the window is made, because the window takes the alarm switch from
        // this file at that moment.
        DM->rzIni.setFileName(dir.filePath("settings.ini"));
        NeedAlarm = false;
        registerMonitoringWindows();
    }

    void TearDown() override
    {
        // The runner's callback captures this fixture, so it is removed before the fixture goes
        // away.
        SetModalRunner(nullptr);
        delete fmRefEvents;
        ClearRegistry();
        NeedAlarm = false;
        SessionFixture::TearDown();
    }

    // Activation is called by hand, so the result doesn't depend on the window system delivering
    // it. EXPECT is used because gtest's ASSERT can't stand in a function that returns a value.
    TfmRefEvents& open()
    {
        EXPECT_TRUE(ShowRegisteredWindow(WellKnownForms::RefEvents));
        fmRefEvents->FormActivate();
        return *fmRefEvents;
    }

    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void standOn(int code) { ASSERT_TRUE(fmRefEvents->quRef->locate("event_code", code)); }

    // Runs the editor the list opens with `fill`, which saves or cancels.
    void onEditor(const std::function<void(TfmEdRefevents&)>& fill)
    {
        // The callback runs inside the click that opens the editor, so its checks are finished
        // when click() returns. The cast is unchecked: no other dialog may be run while this
        // runner is set. The result is 0 for save and cancel alike, which is why the tests look at
        // Saved.
        SetModalRunner([this, fill](QDialog* d) {
            ++editorRuns;
            fill(*static_cast<TfmEdRefevents*>(d));
            return 0;
        });
    }

    // Asks the grid for the text it displays, not the stored flag: 'Y' shows as "да" and 'N' as an
    // empty string.
    QString shownAlarm()
    {
        const DataGrid* grid = fmRefEvents->RzDBGrid2;
        QString text;
        grid->fieldText(grid->findField("alarm"), fmRefEvents->quRef->field("alarm"), &text);
        return text;
    }

    // Joins the row into one string so that a test can compare it whole or by section: 0 name, 1
    // note, 2 alarm, 3 name_t, 4 name_sh. A null in one column would make the whole string null.
    QString kind(int code)
    {
        return value(QString("select name || '|' || note || '|' || alarm || '|' || name_t || '|' || name_sh from "
                             "event_codes where event_code=%1")
                         .arg(code))
            .toString();
    }
};

TEST_F(RefEvents, KindIsRenamedThroughTheEditorAndListedUnderItsNewName)
{
    const QString before = kind(2);
    open();
    standOn(2);
    EXPECT_EQ(fmRefEvents->RzDBGrid2->dataSet()->field("name").toString(), "Вход");
    onEditor([](TfmEdRefevents& f) {
        EXPECT_EQ(f.EventCode, 2);
        EXPECT_EQ(f.edName->text(), "Вход");
        EXPECT_EQ(f.edNotes->text(), "Проход через считыватель входа");
        EXPECT_FALSE(f.chbAlarm->isChecked());
        // The quotes here and the apostrophe below check that the texts reach the database and the
        // log unbroken.
        f.edName->setText("Вход 'служебный'");
        f.edNotes->setText("Дверь O'Neil");
        f.chbAlarm->setChecked(true);
        f.bbSave->click();
        EXPECT_TRUE(f.Saved);
    });
    fmRefEvents->bbEdit->click();
    EXPECT_EQ(editorRuns, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    // Sections 3 onward come from the row as it was, proving that the save leaves name_t and
    // name_sh alone.
    EXPECT_EQ(kind(2), "Вход 'служебный'|Дверь O'Neil|Y|" + before.section('|', 3));
    EXPECT_EQ(fmRefEvents->quRef->field("event_code").toInt(), 2) << "the list stands on the kind edited";
    EXPECT_EQ(fmRefEvents->quRef->field("name").toString(), "Вход 'служебный'");
    EXPECT_EQ(shownAlarm(), "да");
    EXPECT_EQ(count("oper_log where msg_type=8 and n_msg='Изменение события  \"Вход ''служебный''\"'"), 1);

    // Enter in the description saves as well; the flag goes back to 'N'.
    onEditor([](TfmEdRefevents& f) {
        EXPECT_TRUE(f.chbAlarm->isChecked());
        f.chbAlarm->setChecked(false);
        f.edNotes->setText("Вход");
        QTest::keyClick(f.edNotes, Qt::Key_Return);
        EXPECT_TRUE(f.Saved);
    });
    fmRefEvents->bbEdit->click();
    EXPECT_EQ(kind(2).section('|', 1, 2), "Вход|N");
    EXPECT_EQ(shownAlarm(), "");
}

TEST_F(RefEvents, EditorRefusesAnEmptyNameAndCancelWritesNothing)
{
    const QString before = kind(2);
    open();
    standOn(2);
    onEditor([this](TfmEdRefevents& f) {
        f.edName->clear();
        f.bbSave->click();
        EXPECT_FALSE(f.Saved);
        // Checked inside the callback, while the same editor is still in use: a refused save
        // leaves it ready for the cancel below.
        EXPECT_EQ(messages, QStringList{"Не указано наименование события"});
        f.edName->setText("Другое");
        f.RzBitBtn2->click();
        EXPECT_FALSE(f.Saved);
    });
    fmRefEvents->bbEdit->click();
    EXPECT_EQ(kind(2), before);
    EXPECT_EQ(count("oper_log where msg_type=4 and n_msg='Ввод параметров: не указано наименование события'"), 1);
    // Type 8 is what a successful edit logs in the rename test, so neither the refusal nor the
    // cancel may leave one.
    EXPECT_EQ(count("oper_log where msg_type=8"), 0);
}

TEST_F(RefEvents, SaveOfAKindGoneMeanwhileIsRefusedAndLogged)
{
    open();
    standOn(2);
    onEditor([this](TfmEdRefevents& f) {
        // The row goes after the editor has opened on it, so only the save can discover the loss.
        exec("delete from event_codes where event_code=2");
        f.edName->setText("Вход");
        f.bbSave->click();
        EXPECT_FALSE(f.Saved);
    });
    fmRefEvents->bbEdit->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Изменения не сохранены.")) << messages[0].toStdString();
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting with 'fmEdRefevents '"), 1);
    // The failed save must also end its write transaction.
    EXPECT_FALSE(DM->trWrite.isActive());
}

TEST_F(RefEvents, AlarmSwitchFollowsSettingsAndRefusesWithoutAlarmKinds)
{
    IniFile ini(DM->rzIni.fileName());
    ini.writeBool("need_alarm", "need_alarm", true);
    TfmRefEvents& w = open();
    EXPECT_TRUE(NeedAlarm) << "read from settings.ini when the window is made";
    EXPECT_TRUE(w.chbAlarm->isChecked());

    // Changed behind the open window, which isn't activated again before the clicks, so each click
    // has to go by the current rows.
    exec("update event_codes set alarm='N'");
    const struct {
        const char* step;
        bool alarmKinds;
        bool on;
        QStringList messages;
    } steps[] = {
        {"off", false, false, {}},
        {"on without alarm kinds",
         false,
         false,
         {"Ни одно событие не отмечено как тревожное. Вывод предупреждений невозможен. "}},
        {"on with an alarm kind", true, true, {}},
        {"off again", true, false, {}},
    };
    // The box starts checked, so the clicks give off, refused and still off, on, off.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        if (s.alarmKinds)
            exec("update event_codes set alarm='Y' where event_code=2");
        messages.clear();
        w.chbAlarm->click();
        EXPECT_EQ(messages, s.messages);
        EXPECT_EQ(w.chbAlarm->isChecked(), s.on);
        EXPECT_EQ(NeedAlarm, s.on);
        EXPECT_TRUE(ini.valueExists("need_alarm", "need_alarm"));
        // The default is the opposite of the expected value: when off is expected it is true, so
        // an unreadable setting can't pass as a match.
        EXPECT_EQ(ini.readBool("need_alarm", "need_alarm", !s.on), s.on);
    }

    // The switch set elsewhere (the settings dialog) shows on activation.
    NeedAlarm = true;
    w.FormActivate();
    EXPECT_TRUE(w.chbAlarm->isChecked());
}

TEST_F(RefEvents, EditIsRefusedByButtonAndKeyWithoutTheRight)
{
    exec("update oper_func set flag_update='N' where prof_id=1 and "
         "func_id=(select func_id from skud_func where form_name='fmRefEvents')");
    const QString before = kind(2);
    open();
    standOn(2);
    EXPECT_FALSE(fmRefEvents->formActions->action("bbEdit")->isVisible());
    onEditor([](TfmEdRefevents& f) { f.bbSave->click(); });
    // Triggered although hidden: the right has to be checked when the action runs, not just by
    // hiding the button.
    fmRefEvents->formActions->action("bbEdit")->trigger();
    fmRefEvents->RzDBGrid2->setFocus();
    QTest::keyClick(fmRefEvents->RzDBGrid2, Qt::Key_Return);
    // One refusal from the action and one from Enter in the grid.
    EXPECT_EQ(messages, QStringList(2, Refusal));
    EXPECT_EQ(editorRuns, 0);
    EXPECT_EQ(kind(2), before);
}

} // namespace
