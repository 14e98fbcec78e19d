// The journals' shared filter toggle: it follows the panel itself, so it
// works the same whether or not the journal is on screen yet (a window is
// built, refreshed and only then shown).

#include "journalkit.h"

#include <QGroupBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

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
