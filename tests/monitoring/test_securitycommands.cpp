// Arming, disarming and resetting from the security monitor: each request
// turned into the commands of each controller kind, queued as one batch, and
// refused where it would reach past the operator's hardware.
#include "SecurityFixture.h"

#include "commandqueue.h"
#include "securitycommands.h"

#include <QSet>

namespace {

using C = TSecCommand;

struct SecurityCommandsTest : SecurityFixture {
    // The commands queued since `after`, in the order queued.
    std::vector<C> queued(int after = 0)
    {
        std::vector<C> out;
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select command_code, ctrl_id, reader_code_number, command_data from control_commands "
                 "where command_id>:after and command_code<>101 order by command_id");
        q.setParam("after", after);
        for (q.open(); !q.eof(); q.next())
            out.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toString()});
        return out;
    }
    int lastCommand() { return value("select coalesce(max(command_id), 0) from control_commands").toInt(); }
};

std::string show(const std::vector<C>& cs)
{
    QStringList parts;
    for (const C& c : cs)
        parts << QString("%1/%2/%3/'%4'").arg(c.code).arg(c.ctrlId).arg(c.readerNum).arg(c.data);
    return parts.join(", ").toStdString();
}

// Every request of the table goes through the database as the monitor
// sends it, and exactly these commands are queued.
TEST_F(SecurityCommandsTest, EachRequestQueuesTheCommandsOfEachKind)
{
    const struct {
        TSecAction action;
        TSecTarget target;
        int id;
        std::vector<C> commands;
    } cases[] = {
        // The universal controller: loops 1 and 2 are zone 0, the others zone 1.
        {TSecAction::Arm, TSecTarget::Ctrl, 10, {{24, 10, 0, "01"}, {152, 10, 1, "01"}}},
        {TSecAction::Disarm, TSecTarget::Ctrl, 10, {{24, 10, 0, "00"}, {152, 10, 1, "00"}}},
        {TSecAction::Arm, TSecTarget::Loop, 102, {{24, 10, 0, "01"}}},
        // One mask per security controller: loops 1, 3 and 8 are 133.
        {TSecAction::Disarm,
         TSecTarget::Section,
         1,
         {{24, 10, 0, "00"}, {152, 10, 1, "00"}, {219, 20, 0, "02 85"}, {202, 30, 1, "01"}}},
        // No reset for the universal controller.
        {TSecAction::Reset, TSecTarget::Section, 1, {{219, 20, 0, "03 85"}, {203, 30, 1, "01"}}},
        // Out of service and unpolled controllers are left out.
        {TSecAction::Arm, TSecTarget::Section, 2, {{219, 21, 0, "01 12"}}},
        // Two security controllers in one sector: each its own zones.
        {TSecAction::Arm,
         TSecTarget::TSection,
         1,
         {{24, 10, 0, "01"}, {152, 10, 1, "01"}, {219, 20, 0, "01 85"}, {219, 21, 0, "01 12"}, {201, 30, 1, "01"}}},
        // Zones of the door controllers by their zone number, in hex.
        {TSecAction::Arm, TSecTarget::Loop, 303, {{201, 30, 10, "0A"}}},
        {TSecAction::Disarm, TSecTarget::TSection, 2, {{202, 30, 1, "01"}, {202, 30, 10, "0A"}, {202, 40, 2, "02"}}},
        {TSecAction::Arm, TSecTarget::Client, 2, {{219, 21, 0, "01 12"}, {201, 30, 1, "01"}, {201, 30, 10, "0A"}}},
        {TSecAction::Reset, TSecTarget::Client, 1, {{219, 20, 0, "03 85"}, {203, 40, 2, "02"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2 %3").arg(SecActionText(c.action), SecTargetText(c.target)).arg(c.id).toStdString());
        const int before = lastCommand();
        int n = -1;
        EXPECT_EQ(SendSecurityRequest(c.action, c.target, c.id, &n), TSecResult::Queued);
        const auto got = queued(before);
        EXPECT_EQ(got, c.commands) << show(got);
        EXPECT_EQ(n, int(c.commands.size()));
        EXPECT_FALSE(dm->trWrite.isActive()) << "the batch is committed";
    }
}

// Targets with no loop that takes the command queue nothing and say so.
TEST_F(SecurityCommandsTest, ARequestThatReachesNoCommandableLoopQueuesNothing)
{
    const struct {
        TSecAction action;
        TSecTarget target;
        int id;
        const char* why;
    } cases[] = {
        {TSecAction::Reset, TSecTarget::Ctrl, 10, "the universal controller has no reset"},
        {TSecAction::Arm, TSecTarget::Loop, 105, "a loop not in use"},
        {TSecAction::Arm, TSecTarget::Loop, 601, "a controller out of service"},
        {TSecAction::Arm, TSecTarget::Loop, 701, "a line that is not polled"},
        {TSecAction::Arm, TSecTarget::Ctrl, 50, "the access controller has no zones"},
        {TSecAction::Arm, TSecTarget::Section, 99, "no such section"},
    };
    const int before = lastCommand();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(SendSecurityRequest(c.action, c.target, c.id), TSecResult::Nothing);
        EXPECT_FALSE(dm->trWrite.isActive());
    }
    EXPECT_EQ(lastCommand(), before);
    EXPECT_FALSE(SecResultMessage(TSecResult::Nothing).isEmpty());
}

// A limited operator commands only what lies wholly within his hardware: a
// section with a loop beyond it is refused as a whole, not half armed.
TEST_F(SecurityCommandsTest, TheOperatorsScopeBoundsWhatHeMayCommand)
{
    const struct {
        int prof;
        const char* level;
        TSecTarget target;
        int id;
        TSecResult result;
    } cases[] = {
        {2, "C", TSecTarget::Ctrl, 20, TSecResult::Queued},     // line 1
        {2, "C", TSecTarget::Ctrl, 21, TSecResult::OutOfScope}, // line 2
        {2, "C", TSecTarget::Section, 1, TSecResult::OutOfScope}, // 301 is on line 2
        {2, "C", TSecTarget::Client, 2, TSecResult::OutOfScope},
        {3, "R", TSecTarget::Loop, 201, TSecResult::Queued},
        {3, "R", TSecTarget::Loop, 211, TSecResult::OutOfScope},
        {3, "R", TSecTarget::TSection, 1, TSecResult::OutOfScope},
        {4, "B", TSecTarget::Client, 2, TSecResult::Queued},     // building 2
        {4, "B", TSecTarget::TSection, 2, TSecResult::OutOfScope}, // 401 is in building 1
        {4, "B", TSecTarget::Loop, 302, TSecResult::Queued},
        {5, "X", TSecTarget::Loop, 201, TSecResult::OutOfScope}, // a damaged profile sees nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2 %3").arg(c.level, SecTargetText(c.target)).arg(c.id).toStdString());
        login(1, c.prof, "A", c.level);
        const int before = lastCommand();
        EXPECT_EQ(SendSecurityRequest(TSecAction::Arm, c.target, c.id), c.result);
        EXPECT_EQ(lastCommand() > before, c.result == TSecResult::Queued);
    }
    EXPECT_TRUE(SecResultMessage(TSecResult::OutOfScope).contains("нет прав"));
}

// A failing queue call leaves nothing of the batch behind.
TEST_F(SecurityCommandsTest, AFailureDropsTheWholeBatch)
{
    // The database refuses the fourth command of this batch (controller 30).
    exec("create exception sec_test_fail 'сбой'");
    exec("create trigger sec_test_fail for control_commands before insert as begin if (new.ctrl_id = 30) then "
         "exception sec_test_fail; end");
    const int before = lastCommand();
    EXPECT_THROW(SendSecurityRequest(TSecAction::Arm, TSecTarget::TSection, 1), dbkit::DbError);
    EXPECT_FALSE(dm->trWrite.isActive());
    EXPECT_EQ(queued(before), std::vector<C>{});
}

// The kind rules alone, without a database: zones past 8 add no bit, a mask
// without a bit is no command, and neither is a zone that does not fit in a
// byte.
TEST(SecurityCommandsPlain, ZonesOutsideWhatAControllerTakes)
{
    const std::vector<TSecZone> zones{{5, 1, 2, 1}, {5, 9, 2, 1}, {5, 0, 2, 1}, {6, 300, 3, 1}, {6, 255, 4, 1}};
    EXPECT_EQ(SecurityCommands(TSecAction::Arm, zones), (std::vector<C>{{219, 5, 0, "01 01"}, {201, 6, 255, "FF"}}));
    EXPECT_EQ(SecurityCommands(TSecAction::Arm, {{7, 9, 2, 1}}), std::vector<C>{});
    for (const char* t : {"dev", "ctrl", "client", "sect", "tsect"})
        EXPECT_EQ(SecTargetText(*SecTargetFromText(t)), t);
    EXPECT_FALSE(SecActionFromText("arm"));
}

} // namespace
