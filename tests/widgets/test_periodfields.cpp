/*
 * Checks the helpers that build and read a row of begin and end date and time fields, and the
 * handling of Enter in those fields. The row test builds real widgets under one parent and reads
 * the layout back as a list of strings. The tests on days and gaps put text straight into
 * free-standing fields, call one helper and compare its return value with what the fields then
 * hold. The last test types through simulated key events instead, since it is about what the
 * keyboard sets off.
 */
#include "DateField.h"
#include "EnterKey.h"
#include "PeriodFields.h"
#include "TimeEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// What a row shows from left to right: a label's text, or a field's name.
QStringList RowItems(QBoxLayout* row)
{
    // Label texts are quoted, so a label can't pass for a field whose object name has the same
    // letters. Layout items without a widget, such as stretches, are skipped.
    QStringList items;
    for (int i = 0; i < row->count(); ++i) {
        QWidget* w = row->itemAt(i)->widget();
        if (auto* label = qobject_cast<QLabel*>(w))
            items << "'" + label->text() + "'";
        else if (w)
            items << w->objectName();
    }
    return items;
}

} // namespace

TEST(PeriodFields, ARowLaysTheWindowsWordsTheFourFieldsAndTheDaysInOrder)
{
    // The first two cases look alike but hold different letters, Cyrillic and Latin, so the label
    // must show the given text unchanged. An empty text drops both labels, 'по' included.
    const struct {
        const char* fromText;
        QStringList items;
    } cases[] = {
        {"с", {"'с'", "bDate", "bTime", "'по'", "eDate", "eTime"}},
        {"c", {"'c'", "bDate", "bTime", "'по'", "eDate", "eTime"}},
        {"", {"bDate", "bTime", "eDate", "eTime"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fromText);
        QWidget parent;
        auto* row = new QHBoxLayout(&parent);
        TDateField *bDate = nullptr, *eDate = nullptr;
        TTimeEdit *bTime = nullptr, *eTime = nullptr;
        AddPeriodRow(&parent, row, c.fromText, bDate, bTime, eDate, eTime);
        EXPECT_EQ(RowItems(row), c.items);
        // Being children of the window, the fields are destroyed with it at the end of each pass.
        EXPECT_EQ(bDate->parent(), &parent);
        EXPECT_EQ(eTime->parent(), &parent);
        QLineEdit* days = AddPeriodDays(&parent, row);
        EXPECT_EQ(RowItems(row), c.items + QStringList({"edDays", "'дней'"}));
        EXPECT_EQ(days->parent(), &parent);
    }
}

TEST(PeriodFields, TheDaysAndTheEndDateFollowEachOther)
{
    // The days are an offset, not an inclusive count: 1 March plus 5 is 6 March, and minus 1 is 28
    // February. An empty QDate means that the end field still reads as no date.
    const struct {
        const char *begin, *days;
        bool set;
        QDate end;
    } toEnd[] = {
        {"01.03.2025", "5", true, QDate(2025, 3, 6)},
        {"01.03.2025", " 30 ", true, QDate(2025, 3, 31)},
        {"01.03.2025", "-1", true, QDate(2025, 2, 28)},
        {"01.03.2025", "", false, {}},
        {"01.03.2025", "x", false, {}},
        {"", "5", false, {}},
        {"31.02.2025", "5", false, {}},
    };
    for (const auto& c : toEnd) {
        SCOPED_TRACE(std::string(c.begin) + " + " + c.days);
        TDateField bDate, eDate;
        bDate.setText(c.begin);
        EXPECT_EQ(SetEndAfterDays(&bDate, &eDate, c.days), c.set);
        EXPECT_EQ(eDate.date(), c.end);
    }

    const struct {
        const char *begin, *end;
        bool set;
        QString days;
    } toDays[] = {
        {"01.03.2025", "06.03.2025", true, "5"},
        {"06.03.2025", "01.03.2025", true, "-5"},
        {"01.03.2025", "", false, "keep"},
        {"01.03.2025", "06.03", false, "keep"},
    };
    for (const auto& c : toDays) {
        SCOPED_TRACE(std::string(c.begin) + " .. " + c.end);
        TDateField bDate, eDate;
        // The preset text shows that a refused calculation leaves the days untouched.
        QLineEdit days("keep");
        bDate.setText(c.begin);
        eDate.setText(c.end);
        EXPECT_EQ(ShowDaysBetween(&bDate, &eDate, &days), c.set);
        EXPECT_EQ(days.text(), c.days);
    }
}

TEST(PeriodFields, TheFirstFieldWithoutADateOrTimeIsNamed)
{
    // With blanksFirst an empty field wins over an earlier unreadable one: for "31.02.2025"
    // followed by an empty end time the index is 3, without it 2.
    const struct {
        const char *bDate, *bTime, *eDate, *eTime;
        bool blanksFirst;
        int index; // -1: all four read
        bool blank;
    } cases[] = {
        {"01.03.2025", "8:00:00", "02.03.2025", "9:00:00", false, -1, false},
        {"", "8:00:00", "02.03.2025", "9:00:00", false, 0, true},
        {"01.03.2025", "8:", "02.03.2025", "9:00:00", false, 1, false},
        {"01.03.2025", "8:00:00", "31.02.2025", "", false, 2, false},
        {"01.03.2025", "8:00:00", "31.02.2025", "", true, 3, true},
        {"01.03", "", "02.03.2025", "9:00:00", true, 1, true},
        {"01.03", "", "02.03.2025", "9:00:00", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bDate << " " << c.bTime << " " << c.eDate << " " << c.eTime);
        TDateField bDate, eDate;
        TTimeEdit bTime, eTime;
        bDate.setText(c.bDate);
        bTime.setText(c.bTime);
        eDate.setText(c.eDate);
        eTime.setText(c.eTime);
        const TPeriodFields fields{&bDate, &bTime, &eDate, &eTime};
        const TPeriodGap gap = FirstPeriodGap(fields, c.blanksFirst);
        EXPECT_EQ(gap.index, c.index);
        const QLineEdit* four[] = {&bDate, &bTime, &eDate, &eTime};
        EXPECT_EQ(gap.field, c.index < 0 ? nullptr : four[c.index]);
        // With no gap, the blank flag is not compared.
        if (c.index >= 0) {
            EXPECT_EQ(gap.blank, c.blank);
        }
    }
}

TEST(EnterKey, OnlyAPressOfEitherEnterCounts)
{
    const struct {
        QEvent::Type type;
        int key;
        bool enter;
    } cases[] = {
        {QEvent::KeyPress, Qt::Key_Return, true},
        {QEvent::KeyPress, Qt::Key_Enter, true},
        {QEvent::KeyPress, Qt::Key_Space, false},
        {QEvent::KeyRelease, Qt::Key_Return, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QKeyEvent e(c.type, c.key, Qt::NoModifier);
        EXPECT_EQ(IsEnterPress(&e), c.enter);
    }
    // A plain QEvent has no key to read, so the type must be checked before any cast.
    const QEvent other(QEvent::FocusIn);
    EXPECT_FALSE(IsEnterPress(&other));
}

// Enter in a date or time field signals once whatever the field holds, so
// that the window's check can tell what is missing.
TEST(EnterKey, ADateOrTimeFieldSignalsEveryEnterOnce)
{
    TDateField date;
    TTimeEdit time;
    const struct {
        QLineEdit* field;
        const char* typed;
    } cases[] = {
        {&date, ""}, {&date, "12.0"}, {&date, "31.02.2024"}, {&date, "12.03.2025"},
        {&time, ""}, {&time, "8:"},   {&time, "8:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Both fields are shared by several cases, so the previous text has to go first.
        c.field->clear();
        QTest::keyClicks(c.field, c.typed);
        // Stops the test if the field refused a character, as the case would then check another
        // text.
        ASSERT_EQ(c.field->text(), c.typed);
        QSignalSpy entered(c.field, &QLineEdit::returnPressed);
        QTest::keyClick(c.field, Qt::Key_Return);
        QTest::keyClick(c.field, Qt::Key_Enter);
        // One signal for each of the two keys. QLineEdit holds returnPressed back while a
        // validator or mask finds the text unacceptable, so unfinished texts such as "8:" matter
        // most here.
        EXPECT_EQ(entered.count(), 2);
        QTest::keyClick(c.field, Qt::Key_Space);
        EXPECT_EQ(entered.count(), 2);
    }
}
