// With every subsystem registered, as the program body does, no menu item,
// toolbar button or navigator node is left waiting for a window.

#include "Subsystems.h"
#include "all_main.h"
#include "test_mdi_fixture.h"

#include "eventsarc.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QWindow>

namespace {

struct WholeProgram : MdiFixture {
    std::unique_ptr<TfmMDI> mdi;
    void SetUp() override
    {
        MdiFixture::SetUp();
        RegisterEverySubsystem();
        mdi = std::make_unique<TfmMDI>();
        mdi->show();
    }
    void TearDown() override
    {
        mdi.reset();
        MdiFixture::TearDown();
    }
};

// Clicks a button of a child window's title bar (minimise, close …) with
// the mouse, where the style draws it.
void clickTitleBar(QMdiSubWindow* sub, QStyle::SubControl button)
{
    QStyleOptionTitleBar opt;
    opt.initFrom(sub);
    opt.subControls = QStyle::SC_All;
    opt.titleBarFlags = sub->windowFlags();
    opt.titleBarState = int(sub->windowState());
    opt.text = sub->windowTitle();
    const int border = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
    const int height = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub);
    opt.rect = QRect(border, border, sub->width() - 2 * border, height);
    const QPoint at = sub->mapTo(sub->window(), sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, button, sub).center());
    // The frame takes the button under the mouse as it moves there, from
    // wherever the mouse was.
    QWindow* window = sub->window()->windowHandle();
    QTest::mouseMove(window, sub->mapTo(sub->window(), sub->rect().center()));
    QTest::mouseMove(window, at);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

} // namespace

TEST_F(WholeProgram, EveryMenuItemButtonAndNodeHasItsWindow)
{
    BuildNavigator(); // operator 1, profile 1: everything
    ASSERT_TRUE(fmManager);
    QStringList waiting;
    for (QAction* a : mdi->findChildren<QAction*>())
        if (a->toolTip() == NotImplementedHint)
            waiting << "menu: " + a->objectName() + " " + a->text();
    for (QToolButton* b : mdi->findChildren<QToolButton*>())
        if (b->toolTip() == NotImplementedHint)
            waiting << "button: " + b->objectName();
    int nodes = 0;
    for (QTreeWidgetItemIterator it(fmManager->RzTreeView1); *it; ++it, ++nodes)
        if ((*it)->isDisabled() || (*it)->toolTip(0) == NotImplementedHint)
            waiting << "node: " + (*it)->text(0);
    EXPECT_GT(nodes, 30);
    EXPECT_TRUE(waiting.isEmpty()) << waiting.join("\n").toStdString();
}

// Minimised, a window is still open: its button stays on the toolbar until
// the window is closed.
TEST_F(WholeProgram, AMinimisedWindowKeepsItsButtonUntilItIsClosed)
{
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    };
    QAction* button = mdi->toolButton("tbEvent");
    ASSERT_TRUE(button);
    ASSERT_TRUE(ShowRegisteredWindow(WellKnownForms::EventsArc));
    ASSERT_TRUE(fmEventsArc);
    auto* sub = qobject_cast<QMdiSubWindow*>(fmEventsArc->parentWidget());
    ASSERT_TRUE(sub);
    settle();
    EXPECT_TRUE(button->isVisible());

    clickTitleBar(sub, QStyle::SC_TitleBarMinButton);
    ASSERT_TRUE(sub->isMinimized());
    settle();
    EXPECT_TRUE(button->isVisible()) << "the archive is minimised, not closed";

    // Restored and covered by another window, it is still open.
    sub->showNormal();
    ASSERT_TRUE(ShowRegisteredWindow(WellKnownForms::SysLog));
    settle();
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(mdi->toolButton("tbSyslog")->isVisible());

    // Back on top, minimised and closed from its title bar.
    mdi->mdiArea()->setActiveSubWindow(sub);
    clickTitleBar(sub, QStyle::SC_TitleBarMinButton);
    ASSERT_TRUE(sub->isMinimized());
    clickTitleBar(sub, QStyle::SC_TitleBarCloseButton);
    EXPECT_TRUE(waitFor([] { return fmEventsArc == nullptr; }));
    settle();
    EXPECT_FALSE(button->isVisible()) << "the archive is closed and the live journal is not open";
    EXPECT_TRUE(mdi->toolButton("tbSyslog")->isVisible());
}
