// With every subsystem registered, as the program body does, no menu item,
// toolbar button or navigator node is left waiting for a window.

#include "Subsystems.h"
#include "all_main.h"
#include "test_mdi_fixture.h"

#include <QAction>
#include <QToolButton>
#include <QTreeWidgetItemIterator>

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
