// The navigator tree and the menu visibility that follow the operator's rights.

#include "Operator.h"
#include "all_main.h"
#include "test_mdi_fixture.h"

#include <QMenu>
#include <QTreeWidgetItemIterator>

#include <functional>

namespace {

QStringList rootCaptions(const TNavigatorPlan& plan)
{
    QStringList s;
    for (const auto& n : plan.roots)
        s << n.caption + (n.children.isEmpty() ? QString() : "{" + n.children.join(",") + "}");
    return s;
}

} // namespace

TEST(NavigatorPlan, FollowsTheRightsRowsTheProfileAndTheOperator)
{
    const QString service = "Служебные{Протокол ошибок линий связи,Команды,Отложенные команды,Управление архивами}";
    const QString archives = "Архивные отчеты{События - архив,Конфигурация оборудования - архив,Пользователи - "
                             "архив,Ключи и права доступа - архив,Разделы - архив,Помещения - архив}";
    struct Case {
        const char* name;
        QHash<QString, QString> browse;
        int prof, oper;
        QStringList roots;
        QStringList visible, hidden;
    } cases[] = {
        {"no rights, administrator",
         {},
         1,
         1,
         {service, "Программируемые реакции", archives},
         {"miServ", "mierror", "miPlan"},
         {"micommand", "miUser", "miAllUsers", "miRef", "miHard", "miHardAll", "miMainParams", "miAllTime"}},
        {"no rights, another operator of profile 1", {}, 1, 5, {service, "Программируемые реакции"}, {}, {"miUser"}},
        {"no rights, another profile", {}, 2, 5, {}, {}, {"miServ", "miUser", "miRef"}},
        {"sections alone",
         {{"miSections", "Y"}},
         2,
         5,
         {"Справочники{Разделы}"},
         {"miRef", "miSections"},
         {"miZone", "miFirm", "miServ"}},
        {"remote control without operator rights",
         {{"miUprava", "Y"}, {"miOper", "N"}},
         2,
         5,
         {"Удаленное управление"},
         {"miUprava"},
         {"miAllOper", "miOper", "miOperPriv"}},
        // Only the exact letter grants.
        {"lower-case y", {{"miUser", "y"}}, 2, 5, {}, {}, {"miUser", "miAllUsers"}},
        {"employees and controllers",
         {{"miUser", "Y"}, {"miCtrl", "Y"}, {"miHard", "Y"}},
         2,
         5,
         {"Оборудование{Контроллеры}", "Пользователи{Сотрудники}", "Охранная подсистема"},
         {"miUser", "miAllUsers", "miCtrl", "miHardAll", "miHard"},
         {"miClient", "miVisitors"}},
        {"global parameters for the administrator's profile only",
         {{"miMainParams", "Y"}},
         1,
         5,
         {"Оборудование{Общие настройки}", service, "Программируемые реакции"},
         {"miMainParams", "miHardAll"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TNavigatorPlan plan = PlanNavigator(c.browse, c.prof, c.oper);
        EXPECT_EQ(rootCaptions(plan), c.roots);
        for (const QString& m : c.visible)
            EXPECT_TRUE(plan.menuVisible.value(m, false)) << m.toStdString();
        for (const QString& m : c.hidden)
            EXPECT_FALSE(plan.menuVisible.value(m, true)) << m.toStdString();
    }
    // Other profiles leave the global parameters item as the menu built it.
    EXPECT_FALSE(PlanNavigator({{"miMainParams", "Y"}}, 2, 5).menuVisible.contains("miMainParams"));
}

TEST(NavigatorPlan, EveryNodeOpensItsOwnWindow)
{
    // The sector list shares its caption with the menu's security sections.
    EXPECT_EQ(NavigatorNodeForm("Разделы"), "fmTSections");
    EXPECT_EQ(NavigatorNodeForm("Профили операторов"), "fmOperProf");
    EXPECT_EQ(NavigatorNodeForm("Пользователи"), "") << "a group opens nothing";
    EXPECT_EQ(NavigatorNodeForm("Конфигурация оборудования - архив"), "");
}

namespace {

struct Navigator : MdiFixture {
    std::unique_ptr<TfmMDI> mdi;
    void SetUp() override
    {
        MdiFixture::SetUp();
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

TEST_F(Navigator, ALimitedOperatorSeesOnlyWhatHisProfileBrowses)
{
    limitedOperator({"miUser", "miEvent"});
    BuildNavigator();
    ASSERT_TRUE(fmManager);
    EXPECT_TRUE(fmManager->findNode("Сотрудники"));
    EXPECT_TRUE(fmManager->findNode("События"));
    for (const char* hidden : {"Контроллеры", "Оборудование", "Служебные", "Архивные отчеты", "Список операторов"})
        EXPECT_FALSE(fmManager->findNode(hidden)) << hidden;

    for (const char* visible : {"miUser", "miAllUsers", "miEvent", "miSystem"})
        EXPECT_TRUE(mdi->menuItem(visible)->isVisible()) << visible;
    for (const char* hidden : {"miCtrl", "miHardAll", "miVisitors", "miServ", "miOper", "miAllOper", "miRef", "miHard"})
        EXPECT_FALSE(mdi->menuItem(hidden)->isVisible()) << hidden;
}

TEST_F(Navigator, AnUnbuiltWindowIsShownDisabledUntilItsWindowRegisters)
{
    BuildNavigator(); // operator 1, profile 1: everything
    QTreeWidgetItem* node = fmManager->findNode("Сотрудники");
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->isDisabled());
    EXPECT_EQ(node->toolTip(0), NotImplementedHint);
    EXPECT_FALSE(mdi->menuItem("miUser")->isEnabled());
    EXPECT_EQ(mdi->menuItem("miUser")->toolTip(), NotImplementedHint);
    EXPECT_FALSE(mdi->toolButton("tbUser")->isEnabled());
    fmManager->RzTreeView1->setCurrentItem(node);
    fmManager->RzTreeView1DblClick();
    EXPECT_TRUE(mdi->mdiArea()->subWindowList().size() == 1) << "only the navigator: no placeholder window";

    FakeWindow users{"fmUsers"};
    users.registerAs("miUser");
    EXPECT_FALSE(node->isDisabled());
    EXPECT_TRUE(mdi->menuItem("miUser")->isEnabled());

    // Opening shows its toolbar button; closing hides it again.
    fmManager->RzTreeView1->setCurrentItem(node);
    fmManager->RzTreeView1DblClick();
    EXPECT_EQ(users.shows, 1);
    ASSERT_TRUE(waitFor([&] { return mdi->toolButton("tbUser")->isVisible(); }));
    users.close();
    EXPECT_TRUE(waitFor([&] { return !mdi->toolButton("tbUser")->isVisible(); }));
    // A window opened by another window's button shows its button too.
    FakeWindow tokens{"fmTokens"};
    tokens.registerAs("miToken");
    tokens.show();
    EXPECT_TRUE(waitFor([&] { return mdi->toolButton("tbToken")->isVisible(); }));
    // The button reopens it, as the menu item does.
    mdi->menuItem("miUser")->trigger();
    EXPECT_EQ(users.shows, 2);
    EXPECT_TRUE(waitFor([&] { return mdi->toolButton("tbUser")->isVisible(); }));
}

namespace {

// Where a click leads: the one stand-in window that opened, or "" when none.
QString openedBy(std::vector<std::unique_ptr<FakeWindow>>& windows, const std::function<void()>& click)
{
    std::vector<int> before;
    for (const auto& w : windows)
        before.push_back(w->shows);
    click();
    QStringList opened;
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i]->shows != before[i])
            opened << windows[i]->formName;
    return opened.join(",");
}

// A menu item the operator can reach: shown, in a shown submenu, enabled.
bool reachable(const QAction* a)
{
    if (!a->isVisible() || !a->isEnabled())
        return false;
    for (QObject* o : a->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o))
            if (!menu->menuAction()->isVisible())
                return false;
    return true;
}

} // namespace

// Walks every navigator node and every menu item as the administrator of a
// full profile and clicks each: a window reached both ways is reached alike.
TEST_F(Navigator, TheMenuAndTheNavigatorOpenEachWindowAlike)
{
    BuildNavigator();
    ASSERT_TRUE(fmManager);
    QSet<QString> forms;
    QList<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(fmManager->RzTreeView1); *it; ++it)
        if ((*it)->childCount() == 0) {
            nodes << *it;
            forms << NavigatorNodeForm((*it)->text(0));
        }
    QSet<QString> menuForms;
    for (const QString& item : mdi->menuItemNames())
        menuForms << MenuItemForm(item);
    menuForms.remove(QString());
    forms.unite(menuForms);
    forms.remove(QString());
    std::vector<std::unique_ptr<FakeWindow>> windows;
    for (const QString& f : forms) {
        windows.push_back(std::make_unique<FakeWindow>());
        windows.back()->formName = f;
        windows.back()->registerAs();
    }

    QHash<QString, QString> nodeWindow, menuWindow; // caption -> window
    QHash<QString, bool> byNode, byMenu;            // window -> reachable
    for (QTreeWidgetItem* node : nodes) {
        const QString caption = node->text(0);
        const QString form = NavigatorNodeForm(caption);
        if (form.isEmpty())
            continue; // the archive nodes with no report behind them
        EXPECT_FALSE(node->isDisabled()) << caption.toStdString();
        fmManager->RzTreeView1->setCurrentItem(node);
        nodeWindow[caption] = openedBy(windows, [] { fmManager->RzTreeView1DblClick(); });
        EXPECT_EQ(nodeWindow[caption], form) << caption.toStdString();
        byNode[form] = !node->isDisabled();
    }
    for (const QString& item : mdi->menuItemNames()) {
        const QString form = MenuItemForm(item);
        QAction* a = mdi->menuItem(item);
        if (form.isEmpty() || !reachable(a))
            continue;
        menuWindow[a->text()] = openedBy(windows, [a] { a->trigger(); });
        EXPECT_EQ(menuWindow[a->text()], form) << item.toStdString();
        byMenu[form] = true;
    }

    // One caption, one window; the sector list alone shares its caption
    // "Разделы" with the menu's security sections.
    for (auto it = nodeWindow.cbegin(); it != nodeWindow.cend(); ++it) {
        if (!menuWindow.contains(it.key()))
            continue;
        if (it.key() == "Разделы") {
            EXPECT_EQ(it.value(), "fmTSections");
            EXPECT_EQ(menuWindow[it.key()], "fmSections");
        } else {
            EXPECT_EQ(menuWindow[it.key()], it.value()) << it.key().toStdString();
        }
    }
    // A window that both can open is open to both. The command journal is
    // reached from the navigator only: its menu item is never shown.
    for (auto it = byNode.cbegin(); it != byNode.cend(); ++it) {
        const bool inMenu = menuForms.contains(it.key());
        if (it.key() == "fmCommands") {
            EXPECT_FALSE(byMenu.value(it.key())) << "the menu's command journal stays hidden";
            continue;
        }
        if (inMenu) {
            EXPECT_EQ(byMenu.value(it.key()), it.value()) << it.key().toStdString();
        }
    }
    // The system messages are one window under two names.
    EXPECT_EQ(menuWindow.value("Системные сообщения"), nodeWindow.value("Протокол ошибок линий связи"));
}

// The operator double-clicks a node where the tree shows it: the window
// opens, whether the navigator is in front or another window is, and for a
// node further down once it is scrolled into view.
TEST_F(Navigator, ADoubleClickOnANodeOpensItsWindow)
{
    FakeWindow commands{"fmCommands"};
    commands.registerAs();
    FakeWindow users{"fmUsers"};
    users.registerAs("miUser");
    BuildNavigator();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mdi.get()));
    QTreeWidget* tree = fmManager->RzTreeView1;
    const auto doubleClickNode = [&](const QString& caption) {
        QTreeWidgetItem* node = fmManager->findNode(caption);
        EXPECT_TRUE(node) << caption.toStdString();
        if (!node)
            return;
        tree->scrollToItem(node);
        op::doubleClick(tree->viewport(), tree->visualItemRect(node).center());
    };

    doubleClickNode("Сотрудники");
    EXPECT_EQ(users.shows, 1) << "the navigator in front";

    // Another window in front, the navigator's node still in sight beside it.
    ASSERT_TRUE(users.instance);
    QWidget* frame = users.instance->parentWidget();
    const QRect navigator = fmManager->parentWidget()->geometry();
    frame->setGeometry(navigator.right() + 10, 0, 200, 150);
    mdi->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(frame));
    ASSERT_NE(mdi->mdiArea()->activeSubWindow(), fmManager->parentWidget());
    doubleClickNode("Команды");
    EXPECT_EQ(commands.shows, 1) << "the navigator behind another window";
}
