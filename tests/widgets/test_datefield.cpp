#include "DateField.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

TEST(DateField, ReadsOnlyWholeDatesAndRefusesWhatCanNeverBeOne)
{
    const struct {
        const char* typed;
        QDate date;       // invalid: not a date (yet)
        bool keptAsTyped; // the field lets it be typed
    } cases[] = {
        {"12.03.2025", QDate(2025, 3, 12), true},
        {"1.3.2025", QDate(2025, 3, 1), true},
        {"31.02.2025", {}, true},  // typed, but no such day
        {"12.03.25", {}, true},    // a year still being typed
        {"12.03", {}, true},
        {"12-03-2025", {}, false},
        {"ab.03.2025", {}, false},
        {"123.03.2025", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TDateField f;
        QTest::keyClicks(&f, c.typed);
        EXPECT_EQ(f.text() == c.typed, c.keptAsTyped) << f.text().toStdString();
        if (c.keptAsTyped) {
            EXPECT_EQ(f.date(), c.date);
        }
    }
}

TEST(DateField, StaysEmptyUntilADateIsSet)
{
    TDateField f;
    EXPECT_TRUE(f.isBlank());
    EXPECT_FALSE(f.date().isValid());
    f.setDate(QDate(2012, 3, 26));
    EXPECT_EQ(f.text(), "26.03.2012");
    EXPECT_TRUE(f.isComplete());
    f.setDate(QDate());
    EXPECT_TRUE(f.isBlank());
}
