// The cells of a rights row per controller kind and layout, and what a click
// on each cell does to the row.
#include "rightslogic.h"
#include "ed_sched.h"

#include "dbkit.h"

#include <gtest/gtest.h>

namespace {

using L = TRightsLayout;

struct CellCase {
    const char* what;
    L layout;
    // By position: controller kind, access flag, ohr flag, apb letter, zone number.
    TRightsValues v;
    QString field;
    QString expected;
};

TEST(RightsCells, ValuesPerKindAndLayout)
{
    // In the access flag r1, r2 and r3 are 1, 2 and 4, r4 is 8 and 16 together, so 8 alone shows
    // "0" and 24 shows "1". Zone column zN is bit N-1 of the ohr flag, 128 for z8. In the zone row
    // layout kinds 2, 3 and 4 read arm and disarm from the ohr flag instead: on kind 2 it is the
    // bit of the row's own zone, so 4 shows in zone 3 and not in zone 2.
    const CellCase cases[] = {
        {"access bit on any kind", L::ZoneRow, {0, 1, 0, "N", 1}, "r1", "1"},
        {"arm bit on kind 0", L::ZoneRow, {0, 2, 0, "N", 1}, "r2", "1"},
        {"disarm bit on kind 1", L::ZoneRow, {1, 4, 0, "N", 1}, "r3", "1"},
        {"block needs both bits", L::ZoneColumn, {3, 8, 0, "N", 1}, "r4", "0"},
        {"block with both bits", L::ZoneColumn, {3, 24, 0, "N", 1}, "r4", "1"},
        {"free passage on kind 4", L::ZoneColumn, {4, 96, 0, "N", 1}, "r5", "1"},
        {"free passage bits on kind 0 show nothing", L::ZoneColumn, {0, 96, 0, "N", 1}, "r5", "0"},
        {"kind 2 zone row shows its own zone bit", L::ZoneRow, {2, 0, 4, "N", 3}, "r2", "1"},
        {"kind 2 zone row ignores other zones", L::ZoneRow, {2, 0, 4, "N", 2}, "r3", "0"},
        {"kind 2 zone row ignores the access arm bit", L::ZoneRow, {2, 2, 0, "N", 1}, "r2", "0"},
        {"kind 3 zone row: arm is ohr bit 0", L::ZoneRow, {3, 0, 1, "N", 1}, "r2", "1"},
        {"kind 4 zone row: disarm is ohr bit 1", L::ZoneRow, {4, 0, 2, "N", 1}, "r3", "1"},
        {"kind 2 zone columns", L::ZoneColumn, {2, 0, 128, "N", 1}, "z8", "1"},
        {"kind 4 has two zone columns", L::ZoneColumn, {4, 0, 2, "N", 1}, "z2", "1"},
        {"kind 3 has no third zone", L::ZoneColumn, {3, 0, 4, "N", 1}, "z3", "0"},
        {"kind 1 has no zone columns", L::ZoneColumn, {1, 0, 1, "N", 1}, "z1", "0"},
        {"zone caption", L::ZoneRow, {2, 0, 0, "N", 5}, "zone_name", "Зона 5"},
    };
    for (const CellCase& c : cases) {
        const TRightsCells cells = CalcRightsCells(c.v, c.layout);
        EXPECT_EQ(RightsCellValue(cells, c.field).toString(), c.expected) << c.what;
    }
}

TEST(RightsCells, ValueOutsideAByteIsAnError)
{
    // The two values lie just past either end of 0 to 255, one in each flag.
    EXPECT_THROW(CalcRightsCells({0, 256, 0, "N", 1}, L::ZoneColumn), dbkit::DbError);
    EXPECT_THROW(CalcRightsCells({2, 0, -1, "N", 1}, L::ZoneRow), dbkit::DbError);
}

struct ClickCase {
    const char* what;
    L layout;
    TRightsValues before;
    QString field;
    // The return value of ToggleRightsCell(): false ends the click, while true can also come with
    // an unchanged row, which is why the row is checked separately.
    bool effect;
    TRightsValues after;
};

TEST(RightsClicks, ToggleTable)
{
    // Block on kind 3 adds 8 and 16, taking 1 to 25. On kind 2 in zone rows r2 and r3 flip the
    // same bit: in zone 3 arming takes the ohr flag from 1 to 5 and disarming from 5 to 1. With
    // access 2 and ohr 0, a toggle that judged by the access bit would subtract from 0 and leave
    // the range.
    const ClickCase cases[] = {
        {"access on", L::ZoneColumn, {0, 0, 0, "N", 1}, "r1", true, {0, 1, 0, "N", 1}},
        {"access off", L::ZoneColumn, {1, 7, 0, "N", 1}, "r1", true, {1, 6, 0, "N", 1}},
        {"block on kind 0 adds nothing", L::ZoneColumn, {0, 1, 0, "N", 1}, "r4", true, {0, 1, 0, "N", 1}},
        {"block on kind 3 sets the pair", L::ZoneColumn, {3, 1, 0, "N", 1}, "r4", true, {3, 25, 0, "N", 1}},
        {"zone 3 on kind 4 ends the click", L::ZoneColumn, {4, 1, 0, "N", 1}, "z3", false, {4, 1, 0, "N", 1}},
        {"zone 2 on kind 3 adds nothing", L::ZoneColumn, {3, 0, 0, "N", 1}, "z2", true, {3, 0, 0, "N", 1}},
        {"zone 5 on kind 2", L::ZoneColumn, {2, 0, 1, "N", 1}, "z5", true, {2, 0, 17, "N", 1}},
        {"apb refused with the arm right", L::ZoneColumn, {0, 2, 0, "N", 1}, "apb_flag", false, {0, 2, 0, "N", 1}},
        {"apb cycles N to E", L::ZoneColumn, {0, 1, 0, "N", 1}, "apb_flag", true, {0, 1, 0, "E", 1}},
        {"apb cycles B to N", L::ZoneRow, {2, 2, 0, "B", 1}, "apb_flag", true, {2, 2, 0, "N", 1}},
        {"apb keeps a foreign letter", L::ZoneRow, {0, 0, 0, "X", 1}, "apb_flag", true, {0, 0, 0, "X", 1}},
        {"zone row access on kind 2 adds nothing", L::ZoneRow, {2, 0, 0, "N", 1}, "r1", true, {2, 0, 0, "N", 1}},
        {"zone row kind 2 arms its zone", L::ZoneRow, {2, 0, 1, "N", 3}, "r2", true, {2, 0, 5, "N", 3}},
        {"zone row kind 2 with the access arm bit stays in range", L::ZoneRow, {2, 2, 0, "N", 1}, "r3", true,
         {2, 2, 1, "N", 1}},
        {"zone row kind 2 disarms its zone", L::ZoneRow, {2, 0, 5, "N", 3}, "r3", true, {2, 0, 1, "N", 3}},
        {"zone row kind 3 arm is ohr bit 0", L::ZoneRow, {3, 0, 0, "N", 1}, "r2", true, {3, 0, 1, "N", 1}},
        {"zone row kind 4 disarm is ohr bit 1", L::ZoneRow, {4, 0, 0, "N", 1}, "r3", true, {4, 0, 2, "N", 1}},
        {"zone row kind 1 arm is the access bit", L::ZoneRow, {1, 0, 0, "N", 1}, "r2", true, {1, 2, 0, "N", 1}},
        {"schedule column is no click", L::ZoneRow, {0, 0, 0, "N", 1}, "mask_name", false, {0, 0, 0, "N", 1}},
    };
    for (const ClickCase& c : cases) {
        TRightsValues v = c.before;
        EXPECT_EQ(ToggleRightsCell(v, c.field, c.layout), c.effect) << c.what;
        EXPECT_EQ(v, c.after) << c.what;
    }
}

TEST(RightsClicks, TwoClicksOnBlockReturnToTheStart)
{
    TRightsValues v{3, 5, 0, "N", 1};
    // 5 goes to 29 and back: 8 and 16 are added and taken away while 1 and 4 stay.
    ToggleRightsCell(v, "r4", L::ZoneRow);
    ToggleRightsCell(v, "r4", L::ZoneRow);
    EXPECT_EQ(v.access_flag, 5);
}

TEST(RightsViews, RowsShownPerView)
{
    // In the Ohr view kind 3 shows its zone 1 row and hides zone 2; kind 0 is hidden in zone rows
    // but shown in zone columns.
    struct Case {
        TRightsView view;
        L layout;
        int kind, zone;
        // Groups stand between # signs and match whole: "#12#3#" holds group 3 but not group 1,
        // though 12 begins with that digit. Group 0 filters nothing.
        QString gr;
        int group;
        bool shown;
    } cases[] = {
        {TRightsView::Access, L::ZoneRow, 2, 1, "#", 0, false},
        {TRightsView::Access, L::ZoneRow, 0, 1, "#", 0, true},
        {TRightsView::Ohr, L::ZoneRow, 3, 1, "#", 0, true},
        {TRightsView::Ohr, L::ZoneRow, 3, 2, "#", 0, false},
        {TRightsView::Ohr, L::ZoneRow, 0, 1, "#", 0, false},
        {TRightsView::Ohr, L::ZoneColumn, 0, 1, "#", 0, true},
        {TRightsView::Ohr, L::ZoneColumn, 1, 1, "#", 0, false},
        {TRightsView::Dop, L::ZoneRow, 2, 1, "#", 0, false},
        {TRightsView::Dop, L::ZoneRow, 4, 1, "#", 0, true},
        {TRightsView::Access, L::ZoneRow, 0, 1, "#12#3#", 3, true},
        {TRightsView::Access, L::ZoneRow, 0, 1, "#12#3#", 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RightsRowShown(c.view, c.layout, c.kind, c.zone, c.gr, c.group), c.shown)
            << int(c.view) << " kind " << c.kind << " zone " << c.zone << " group " << c.group;
}

TEST(Weekdays, Clicks)
{
    // Column 0 switches the whole mask: 255 goes to 0, while 0 and 5 go to 255. Columns 1 to 7
    // flip bit column - 1. Taking a day out of 255 also drops bit 7, giving 126 for column 1, and
    // putting that day back gives 127, not 255.
    struct Case {
        int mask, column, expected;
    } cases[] = {{255, 0, 0}, {0, 0, 255}, {5, 0, 255}, {255, 1, 126}, {126, 1, 127}, {0, 7, 64}, {64, 7, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(WeekdayAfterClick(c.mask, c.column), c.expected) << c.mask << " column " << c.column;
    // 127 has all seven day bits set and column 0 still shows '0': it needs bit 7.
    EXPECT_EQ(WeekdayCell(127, 0), QChar('0'));
    EXPECT_EQ(WeekdayCell(255, 0), QChar('1'));
}

TEST(Weekdays, TimeChecks)
{
    EXPECT_EQ(CheckScheduleTimes("", "8:00:00").message, "Не указано время начала временной зоны");
    EXPECT_EQ(CheckScheduleTimes("8:00:00", "").message, "Не указано время конца временной зоны");
    EXPECT_EQ(CheckScheduleTimes("8:00:00", "8:00:00").message, "Конец временной зоны не может быть раньше начала.");
    // As text "22:00:00" sorts before "6:00:00", so the refusal expected here needs a comparison
    // as times. A window across midnight is not accepted.
    EXPECT_EQ(CheckScheduleTimes("22:00:00", "6:00:00").message,
              "Конец временной зоны не может быть раньше начала.");
    // Midnight as a start is a given time, not a missing one; an empty message means the window is
    // accepted.
    EXPECT_TRUE(CheckScheduleTimes("0:00:00", "6:00:00").message.isEmpty());
}

} // namespace
