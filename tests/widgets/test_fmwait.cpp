/*
 * Shows the wait window twice and hides it once, checking that the same object serves throughout,
 * over the main window, and that the themer runs at creation only.
 */
#include "fmWait.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <gtest/gtest.h>

TEST(WaitWindow, OneInstanceShownInFrontAndHiddenAfter)
{
    QMainWindow main;
    main.resize(800, 600);
    main.show();
    int themed = 0;
    SetWaitWindowThemer([&](QWidget* w) {
        ++themed;
        w->resize(w->width() + 20, w->height() + 20);
    });

    ShowWaitWindow();
    TfmWait* first = fmWait;
    ASSERT_NE(first, nullptr);
    ShowWaitWindow();
    EXPECT_EQ(fmWait, first) << "made once, kept";
    EXPECT_EQ(themed, 1) << "themed when it is created";
    EXPECT_TRUE(fmWait->isVisible());
    EXPECT_EQ(fmWait->Label1->text(), "Пожалуйста, дождитесь завершения операции...");
    // Includes the themer's 20 pixels each way once; theming on the second call too would give 456
    // x 76.
    EXPECT_EQ(fmWait->size(), QSize(436, 56));
    EXPECT_EQ(fmWait->parentWidget(), &main);
    int visible = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TfmWait*>(w) && w->isVisible())
            ++visible;
    EXPECT_EQ(visible, 1);

    HideWaitWindow();
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(fmWait, first);
    // The themer captures the local counter by reference, so it must go before the test returns.
    SetWaitWindowThemer(nullptr);
}
