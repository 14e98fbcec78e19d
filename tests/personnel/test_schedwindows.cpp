// The time-zone editor and list as the operator drives them.
#include "SessionFixture.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "ch_sched.h"
#include "ed_sched.h"

#include <QLineEdit>

namespace {

using SchedWindows = SessionFixture;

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

} // namespace
