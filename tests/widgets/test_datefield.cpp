#include "DateField.h"
#include "TimeEdit.h"

#include <QApplication>
#include <QTest>
#include <QToolTip>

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

// Digits typed without the separators go where they belong: the separator
// goes in where a number can take no more. A key the field cannot take is
// never lost unsaid: the field says how its value is typed.
TEST(DateField, DigitsTypedWithoutSeparatorsAndRefusedKeysAreTold)
{
    const QString dateHint = QStringLiteral("Дата вводится как дд.мм.гггг: день, месяц и год.");
    const QString timeHint = QStringLiteral("Время вводится как ч:мм:сс: часы, минуты и секунды.");
    const QString minutesHint = QStringLiteral("Время вводится как ч:мм: часы и минуты.");
    enum Field { Date, Time, Minutes };
    const struct {
        Field field;
        const char* typed;
        const char* shown;
        const char* told; // empty: every key was taken
    } cases[] = {
        {Date, "15031990", "15.03.1990", ""},
        {Date, "1.3.2025", "1.3.2025", ""},
        {Date, "15.031990", "15.03.1990", ""},
        {Date, "4519", "4.5.19", ""}, // no day 45: the 5 is the month
        {Date, "1503199012", "15.03.1990", "date"},
        {Date, "15a03", "15.03", "date"},
        {Time, "180000", "18:00:00", ""},
        {Time, "800", "8:00", ""},
        {Time, "8:00", "8:00", ""},
        {Time, "1800000", "18:00:00", "time"},
        {Minutes, "1830", "18:30", ""},
        {Minutes, "18300", "18:30", "minutes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QToolTip::hideText();
        TDateField date;
        TTimeEdit time(TTimeEdit::Precision::Seconds), minutes(TTimeEdit::Precision::Minutes);
        QLineEdit* f = c.field == Date ? static_cast<QLineEdit*>(&date)
                       : c.field == Time ? static_cast<QLineEdit*>(&time)
                                         : static_cast<QLineEdit*>(&minutes);
        f->show();
        QTest::keyClicks(f, c.typed);
        EXPECT_EQ(f->text(), QString::fromUtf8(c.shown));
        const QString told = QString::fromUtf8(c.told);
        const QString hint = told == "date" ? dateHint : told == "time" ? timeHint : told == "minutes" ? minutesHint : QString();
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), hint);
    }
    TDateField date;
    QTest::keyClicks(&date, "15031990");
    EXPECT_EQ(date.date(), QDate(1990, 3, 15));
    TTimeEdit time;
    QTest::keyClicks(&time, "180000");
    EXPECT_EQ(time.time(), QTime(18, 0, 0));
}
