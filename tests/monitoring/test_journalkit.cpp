// What the journals share: the filter toggle follows the panel itself, so
// it works the same whether or not the journal is on screen yet (a window is
// built, refreshed and only then shown); the journals listed as their
// newest rows or by a period take a period only when it can be used.

#include "DataSet.h"
#include "DateField.h"
#include "SessionFixture.h"
#include "commands.h"
#include "errors.h"
#include "journalkit.h"
#include "plan.h"
#include "registry.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

TEST(JournalKit, TheFilterToggleHidesAndShowsThePanelOfAWindowNotYetShown)
{
    QWidget window;
    auto* lay = new QVBoxLayout(&window);
    auto* panel = new QGroupBox("Фильтр", &window);
    panel->setFixedHeight(170);
    lay->addWidget(panel);
    auto* button = new QToolButton(&window);
    button->setCheckable(true);
    button->setChecked(true);

    for (const bool onScreen : {false, true}) {
        SCOPED_TRACE(onScreen ? "shown" : "not shown");
        if (onScreen)
            window.show();
        EXPECT_FALSE(ToggleFilterPanel(panel, 170, button));
        EXPECT_TRUE(panel->isHidden());
        EXPECT_EQ(panel->maximumHeight(), 0);
        EXPECT_FALSE(button->isChecked());

        EXPECT_TRUE(ToggleFilterPanel(panel, 170, button));
        EXPECT_FALSE(panel->isHidden());
        EXPECT_EQ(panel->maximumHeight(), 170);
        EXPECT_TRUE(button->isChecked());
    }
}

namespace {

struct LastOrPeriod : SessionFixture {
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec({"insert into clients (client_id, client_name, client_ip, build_id) values (1, 'Линия 1', 'host-a', 0)",
              "insert into controllers (ctrl_id, client_id, build_id, ctrl_name, state_id) values (7, 1, 0, "
              "'Вход 7', 0)"});
    }
    void TearDown() override
    {
        delete fmCommands;
        delete fmPlan;
        delete fmErrors;
        ClearRegistry();
        SessionFixture::TearDown();
    }
};

} // namespace

// The command journal, the deferred commands and the system messages take a
// period only with both its ends, and the system messages only with its end
// after its start; a refused period leaves the list as it was, a usable one
// is read.
TEST_F(LastOrPeriod, AJournalReadsOnlyAPeriodItCanUse)
{
    struct Journal {
        const char* name;
        std::function<QWidget*()> open;
        std::function<void()> refresh;
        std::function<int()> rows;
        const char* row; // a row of March 2026
        bool ordered;
    };
    const Journal journals[] = {
        {"commands",
         [] {
             ShowCommandsForm();
             return fmCommands;
         },
         [] { fmCommands->bbRefreshClick(); }, [] { return fmCommands->quCom->rowCount(); },
         "insert into control_commands (command_id, ctrl_id, reader_code_number, m_command, command_code, "
         "command_data, command_time, flag, oper_id, client_ip, client_id) values (1, 7, 0, 'N', 12, '', "
         "'2026-03-10 12:00:00', 'Y', 1, 'host-a', 1)",
         false},
        {"deferred commands",
         [] {
             ShowPlanForm();
             return fmPlan;
         },
         [] { fmPlan->bbRefreshClick(); }, [] { return fmPlan->quCom->rowCount(); },
         "insert into control_plan (command_id, ctrl_id, reader_code_number, m_command, command_code, command_data, "
         "command_time, time_exec, repeat_flag, delta_time, flag, oper_id, client_ip, client_id) values (1, 7, 0, "
         "'N', 12, '', '2026-03-10 11:00:00', '2026-03-10 12:00:00', 'N', 0, 'Y', 1, 'host-a', 1)",
         false},
        {"system messages",
         [] {
             ShowErrorsForm();
             return fmErrors;
         },
         [] { fmErrors->bbRefreshClick(); }, [] { return fmErrors->quErrors->rowCount(); },
         "insert into error_log (error_id, error, error_data, error_type, session_id, client_id, ctrl_id, "
         "command_num, date_record) values (1, 'Ошибка', '01', 1, 5, 1, 7, 12, '2026-03-10 10:00:00')",
         true},
    };
    for (const Journal& j : journals) {
        SCOPED_TRACE(j.name);
        auto* fields = dynamic_cast<TLastOrPeriodFields*>(j.open());
        ASSERT_NE(fields, nullptr);
        fields->chbLimit->setChecked(false);
        fields->bDate->setDate(QDate(2026, 1, 1));
        fields->eDate->setDate(QDate(2026, 12, 31));
        j.refresh();
        ASSERT_EQ(j.rows(), 0);
        exec(j.row);
        messages.clear();

        fields->eDate->setText("");
        j.refresh();
        EXPECT_EQ(messages, QStringList{"Неверно задан период!"});
        EXPECT_EQ(j.rows(), 0) << "the list stays as it was";

        fields->eDate->setDate(QDate(2026, 12, 31));
        j.refresh();
        EXPECT_EQ(j.rows(), 1);

        messages.clear();
        fields->bDate->setDate(QDate(2026, 12, 31));
        fields->eDate->setDate(QDate(2026, 1, 1));
        j.refresh();
        // Refused alike by every journal, rather than read as an empty list.
        EXPECT_EQ(messages, QStringList{"Дата конца периода меньше даты начала. Уточните."});
        EXPECT_EQ(j.rows(), 1) << "the list stays as it was";
    }
}
