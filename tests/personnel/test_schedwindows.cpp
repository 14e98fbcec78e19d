// The time-zone editor and list as the operator drives them.
#include "SessionFixture.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "ch_sched.h"
#include "ed_sched.h"
#include "TimeEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

// The list window deletes itself on close, through the event loop the tests
// do not run: it goes before its data module does, or the next test would
// reopen it on a freed connection.
struct SchedWindows : SessionFixture {
    void TearDown() override
    {
        if (fmChoiceSched)
            fmChoiceSched->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SessionFixture::TearDown();
    }
};

TEST_F(SchedWindows, EditorRefusesAnEmptyWindowAndShowsMidnight)
{
    exec("insert into schedules (schedule_id, name, from_time, to_time, weekday) values (5, 'Ночь', '0:00', '6:00', 255)");
    TfmEdShed ed;
    ed.LoadSchedule(5);
    EXPECT_EQ(ed.bTime->text(), "0:00:00");
    ed.eTime->setText("0:00:00");
    ed.bbSaveClick();
    EXPECT_FALSE(ed.Saved);
    EXPECT_EQ(messages.value(0), "Конец временной зоны не может быть раньше начала.");
    ed.eTime->setText("7:30:00");
    ed.gridAccessCellClick(1); // ПН at 255 gives 126
    ed.bbSaveClick();
    EXPECT_TRUE(ed.Saved);
    EXPECT_EQ(value("select weekday from schedules where schedule_id=5").toInt(), 126);
    EXPECT_EQ(value("select to_time from schedules where schedule_id=5").toTime(), QTime(7, 30));
}

TEST_F(SchedWindows, DeleteAsksAndNoKeepsTheZone)
{
    exec("insert into schedules (schedule_id, name, from_time, to_time, weekday) values (5, 'День', '8:00', '17:00', 31)");
    bool answer = false;
    SetMessageResponder([&](const MessageRequest& r) {
        messages << r.text;
        return answer ? QMessageBox::Yes : QMessageBox::No;
    });
    ShowChoiceSchedForm();
    ASSERT_TRUE(fmChoiceSched);
    fmChoiceSched->quSched->locate("schedule_id", 5);
    fmChoiceSched->bbDelClick();
    EXPECT_TRUE(messages.last().startsWith("Удалить временную зону День ?"));
    EXPECT_EQ(count("schedules where schedule_id=5"), 1);
    answer = true;
    fmChoiceSched->bbDelClick();
    EXPECT_EQ(count("schedules where schedule_id=5"), 0);
    fmChoiceSched->close();
}

// The weekday and time texts belong to their fields: a column the operator
// drags elsewhere keeps its own text, and no other column takes it.
TEST_F(SchedWindows, ListTextsFollowTheirColumnsWhenMoved)
{
    exec("insert into schedules (schedule_id, name, from_time, to_time, weekday) values (5, 'День', '0:00', '17:00', 31)");
    ShowChoiceSchedForm();
    ASSERT_TRUE(fmChoiceSched);
    DataGrid* grid = fmChoiceSched->RzDBGrid1;
    grid->moveColumn(grid->findField("weekday"), 0);
    grid->moveColumn(grid->findField("from_time"), 2);
    const auto shown = [&](const QString& field) {
        const int col = grid->findField(field);
        QString text;
        return grid->fieldText(col, grid->model()->index(0, col).data(), &text) ? text : QString("(as stored)");
    };
    EXPECT_EQ(shown("weekday"), "пн, вт, ср, чт, пт "); // the last entry keeps its blank
    EXPECT_EQ(shown("from_time"), "00:00:00");
    EXPECT_EQ(shown("to_time"), "17:00:00");
    EXPECT_EQ(shown("name"), "(as stored)");
    fmChoiceSched->close();
}

// The time fields take only what can become a time; a time left unfinished
// is named in its own field, which gets the cursor.
TEST_F(SchedWindows, TimeFieldsHoldTimesAndAWrongOneIsNamedWhereItIs)
{
    struct {
        const char* typed;
        const char* shown;
    } typing[] = {
        // A digit no hour or minute can take starts the next number.
        {"abc", ""}, {"8.00", "8:00"}, {"25:00", "2:5:00"}, {"7:61", "7:6:1"}, {"23:59:59", "23:59:59"},
        {"8:00:00:00", "8:00:00"},
    };
    for (const auto& t : typing) {
        TTimeEdit e;
        QTest::keyClicks(&e, t.typed);
        EXPECT_EQ(e.text(), t.shown) << t.typed;
    }

    TfmEdShed ed;
    ed.NewSchedule();
    ed.show();
    QApplication::setActiveWindow(&ed);
    struct {
        const char *from, *to;
        QString message;
        TTimeEdit* field;
    } checks[] = {
        {"8", "17:00:00", "Неверно указано время начала временной зоны (ч:мм:сс).", ed.bTime},
        {"8:00", "17:", "Неверно указано время конца временной зоны (ч:мм:сс).", ed.eTime},
        {"", "17:00", "Не указано время начала временной зоны", ed.bTime},
        {"18:00", "17:00", "Конец временной зоны не может быть раньше начала.", ed.eTime},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(std::string(c.from) + " - " + c.to);
        ed.bTime->setText(c.from);
        ed.eTime->setText(c.to);
        ed.edName->setFocus();
        messages.clear();
        ed.bbSaveClick();
        EXPECT_FALSE(ed.Saved);
        EXPECT_EQ(messages.value(0), c.message);
        EXPECT_TRUE(c.field->hasFocus());
    }
    EXPECT_EQ(count("schedules where schedule_id>0"), 0);
    // Seconds may be left out.
    ed.bTime->setText("8:00");
    ed.eTime->setText("17:30");
    ed.bbSaveClick();
    EXPECT_TRUE(ed.Saved);
    EXPECT_EQ(value("select to_time from schedules where schedule_id>0").toTime(), QTime(17, 30));
}

// A zone being changed at another workstation is not overwritten: the save
// says so, nothing is written, and the editor keeps the operator's input.
TEST_F(SchedWindows, ALockedZoneIsNotSavedAndTheInputStays)
{
    exec("insert into schedules (schedule_id, name, from_time, to_time, weekday) values (5, 'День', '8:00', '17:00', 31)");
    TfmEdShed ed;
    ed.LoadSchedule(5);
    EXPECT_EQ(ed.edName->maxLength(), 100);
    EXPECT_EQ(ed.edNote->maxLength(), 255);
    ed.edName->setText("Вечер");
    auto other = this->other();
    dbkit::Transaction tr(*other, dbkit::Transaction::ReadCommittedWrite);
    dbkit::execSql(*other, tr, "update schedules set notes='занято' where schedule_id=5");
    ed.bbSaveClick();
    EXPECT_FALSE(ed.Saved);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().startsWith("Временная зона не сохранена.")) << messages.last().toStdString();
    EXPECT_EQ(ed.edName->text(), "Вечер");
    EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting with 'fmEdShed '"), 1);
    tr.rollback();
    ed.bbSaveClick();
    EXPECT_TRUE(ed.Saved);
    EXPECT_EQ(value("select name from schedules where schedule_id=5").toString(), "Вечер");
}

} // namespace
