// The count in a delete's question takes the word's form Russian gives it.

#include "savekit.h"

#include <gtest/gtest.h>

TEST(DeleteEffects, EachCountTakesTheFormRussianGivesIt)
{
    const QString one = "сотрудник", few = "сотрудника", many = "сотрудников";
    const struct {
        qint64 n;
        const QString& form;
    } cases[] = {{1, one},   {2, few},    {4, few},   {5, many},  {11, many}, {12, many},  {14, many},
                 {21, one},  {22, few},   {25, many}, {100, many}, {101, one}, {111, many}, {112, many},
                 {1001, one}, {1013, many}};
    for (const auto& c : cases)
        EXPECT_EQ(RussianCountForm(c.n, one, few, many), c.form) << c.n;
}
