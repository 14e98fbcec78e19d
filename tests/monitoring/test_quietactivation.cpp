// A refresh a journal's activation runs says nothing: a period the operator
// reversed is told by his own "Обновить" only. Told on activation, the box
// came back each time it closed (closing it activates the window again) and
// held the window's "Закрыть".

#include "DateField.h"
#include "SessionFixture.h"
#include "TimeEdit.h"
#include "errors.h"
#include "journalkit.h"
#include "plan.h"
#include "registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct QuietActivation : SessionFixture {
    void TearDown() override
    {
        delete fmErrors;
        delete fmPlan;
        ClearRegistry();
        SessionFixture::TearDown();
    }
};

TEST_F(QuietActivation, AReversedPeriodIsToldByTheOperatorsRefreshOnlyAndCloseStillCloses)
{
    struct Journal {
        const char* name;
        std::function<QWidget*()> open;
        std::function<TLastOrPeriodFields*()> fields;
        std::function<QToolButton*(const char*)> button;
    };
    const Journal journals[] = {
        {"system messages",
         [] {
             ShowErrorsForm();
             return static_cast<QWidget*>(fmErrors);
         },
         [] { return static_cast<TLastOrPeriodFields*>(fmErrors); },
         [](const char* name) { return fmErrors->findChild<QToolButton*>(name); }},
        {"deferred commands",
         [] {
             ShowPlanForm();
             return static_cast<QWidget*>(fmPlan);
         },
         [] { return static_cast<TLastOrPeriodFields*>(fmPlan); },
         [](const char* name) { return fmPlan->findChild<QToolButton*>(name); }},
    };
    for (const Journal& j : journals) {
        SCOPED_TRACE(j.name);
        messages.clear();
        QPointer<QWidget> window = j.open();
        ASSERT_TRUE(window);
        TLastOrPeriodFields* f = j.fields();
        f->chbLimit->setChecked(false);
        f->bDate->setDate(QDate(2026, 3, 5));
        f->eDate->setDate(QDate(2026, 3, 4));

        // As the window system activates it, again and again.
        for (int i = 0; i < 3; ++i) {
            QEvent activate(QEvent::WindowActivate);
            QApplication::sendEvent(window, &activate);
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();

        QToolButton* refresh = j.button("bbRefresh");
        ASSERT_TRUE(refresh);
        QTest::mouseClick(refresh, Qt::LeftButton);
        EXPECT_EQ(messages, QStringList{ReversedPeriodText});

        QToolButton* close = j.button("bbClose");
        ASSERT_TRUE(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(!window || !window->isVisible());
    }
}

} // namespace
