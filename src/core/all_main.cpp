/*
 * Decides which windows the operator can reach from the navigator tree and the main menu, and
 * opens them from the tree. BuildNavigator reads the browse rights, has PlanNavigator turn them
 * into a plan, lets Fill build the tree from it and then applies the plan's visibility to the
 * menu. Captions are the keys that tie this together: the text of a tree node is looked up in
 * nodeForms to find the form it opens. A caption changed in groups() must therefore change in
 * nodeForms() too, or its node opens nothing.
 */
#include "all_main.h"

#include "Icons.h"
#include "fmDM.h"
#include "formhelpers.h"
#include "globalex.h"
#include "mainframe.h"
#include "registry.h"
#include "session.h"

#include <QAction>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QVBoxLayout>

TfmManager* fmManager = nullptr;

namespace WF = WellKnownForms;

namespace {

// The menu name serves twice: it is the key looked up in the browse rights and the name of the
// menu item to show or hide.
struct TEntry {
    const char* caption;
    const char* menu; // "" when no menu item
};
// A group with an empty caption makes no folder. Its entries go straight to the root, at the
// group's place in the order.
struct TGroup {
    const char* caption; // "" for an entry at the root
    const char* menu;
    std::vector<TEntry> entries;
};

// The tree in its order. "Служебные" and "Архивные отчеты" follow the
// profile and the operator rather than the rights rows.
const std::vector<TGroup>& groups()
{
    // Entries with an empty menu name stand only in the two groups that PlanNavigator handles
    // apart. In an ordinary group such an entry would be looked up under an empty name and, with
    // no rights row for it, dropped.
    static const std::vector<TGroup> g{
        {"Оборудование", "miHardAll",
         {{"Общие настройки", "miMainParams"}, {"Линии связи", "miClient"}, {"Контроллеры", "miCtrl"}}},
        {"Пользователи", "miAllUsers",
         {{"Сотрудники", "miUser"},
          {"Посетители", "miVisitors"},
          {"Проходы", "miPass"},
          {"Жетоны", "miToken"},
          {"Число посетителей", "miNumPeople"},
          {"Профили доступа", "miProf"}}},
        {"", "", {{"Охранная подсистема", "miHard"}}},
        {"Состояние системы", "miSystem", {{"События", "miEvent"}, {"Системный журнал", "miSysLog"}}},
        {"", "", {{"Удаленное управление", "miUprava"}}},
        {"Операторы", "miAllOper", {{"Список операторов", "miOper"}, {"Профили операторов", "miOperPriv"}}},
        {"Служебные", "miServ",
         {{"Протокол ошибок линий связи", "mierror"},
          {"Команды", ""},
          {"Отложенные команды", "miPlan"},
          {"Управление архивами", ""}}},
        {"Трудовая дисциплина", "miAllTime",
         {{"Учет рабочего времени (базовый)", "miTimeSimple"},
          {"Учет рабочего времени (расширенный)", "miTime"},
          {"Табель (базовый)", "miT12Simple"},
          {"Табель (расширенный)", "miT12"},
          {"Присутствующие и отсутствующие", "miPlace"},
          {"По уважительным причинам", "miAbsence"}}},
        {"Справочники", "miRef",
         {{"Справочник событий", "miRefEvents"},
          {"Помещения", "miZone"},
          {"Разделы", "miSections"},
          {"Временные зоны", "miSched"},
          {"Сменные графики", "miWorkMask"},
          {"Параметры индикации", "miLeds"},
          {"Объекты", "miBuild"},
          {"Пользовательские группы контроллеров", "miCtrlGr"},
          {"Фирмы", "miFirm"},
          {"Должности", "miPos"},
          {"Статусы пользователей", "miUserStat"},
          {"Менеджер изображений", "miPhoto"}}},
        {"Архивные отчеты", "",
         {{"События - архив", ""},
          {"Конфигурация оборудования - архив", ""},
          {"Пользователи - архив", ""},
          {"Ключи и права доступа - архив", ""},
          {"Разделы - архив", ""},
          {"Помещения - архив", ""}}},
    };
    return g;
}

const QHash<QString, QString>& nodeForms()
{
    // Three archive captions (equipment configuration, sections, rooms) have no form here, so
    // their nodes open nothing. "Программируемые реакции" is absent from groups() because
    // PlanNavigator adds that node itself.
    static const QHash<QString, QString> forms{
        {"Общие настройки", WF::MainParams},
        {"Охранная подсистема", WF::Doorst},
        {"Линии связи", WF::Client},
        {"Контроллеры", WF::Ctrl},
        {"Помещения", WF::Zones},
        {"События", WF::Events},
        {"Протокол ошибок линий связи", WF::Errors},
        {"Команды", WF::Commands},
        {"Отложенные команды", WF::Plan},
        {"Системный журнал", WF::SysLog},
        {"Сотрудники", WF::Users},
        {"Посетители", WF::Visitors},
        {"Проходы", WF::Pass},
        {"Жетоны", WF::Tokens},
        {"Профили доступа", WF::Prof},
        {"Пользовательские группы контроллеров", WF::CtrlGr},
        {"Список операторов", WF::Opers},
        {"События - архив", WF::EventsArc},
        {"Пользователи - архив", WF::ArcUsers},
        {"Ключи и права доступа - архив", WF::ArcTokens},
        {"Профили операторов", WF::OperProf},
        {"Справочник событий", WF::RefEvents},
        {"Учет рабочего времени (расширенный)", WF::TimeT},
        {"Табель (расширенный)", WF::Tabel},
        {"Учет рабочего времени (базовый)", WF::TimeTSimple},
        {"Табель (базовый)", WF::T12Simple},
        {"Присутствующие и отсутствующие", WF::Place},
        {"По уважительным причинам", WF::Absence},
        {"Удаленное управление", WF::Uprava},
        {"Сменные графики", WF::WorkMask},
        {"Число посетителей", WF::NumPeople},
        {"Разделы", WF::TSections},
        {"Программируемые реакции", WF::UserAct},
        {"Параметры индикации", WF::Leds},
        {"Управление архивами", WF::DelArc},
        {"Объекты", WF::Build},
        {"Фирмы", WF::Firm},
        {"Временные зоны", WF::Sched},
        {"Должности", WF::Pos},
        {"Статусы пользователей", WF::UsStat},
        {"Менеджер изображений", WF::Photo},
    };
    return forms;
}

} // namespace

QString NavigatorNodeForm(const QString& caption)
{
    // An unknown caption gives an empty string. Group captions are not in the table, so a folder
    // yields the same.
    return nodeForms().value(caption);
}

// Works on its arguments and the fixed table alone, touching neither the database nor a widget.
// Each group takes one of three ways: by profile, by operator id, or by the rights row of each
// entry.
TNavigatorPlan PlanNavigator(const QHash<QString, QString>& browseByMenu, int profId, int operId)
{
    // A group built with all its entries, whatever the rights rows say.
    const auto wholeGroup = [](const TGroup& g) {
        TNavigatorNode node{QString::fromUtf8(g.caption), {}, true};
        for (const TEntry& e : g.entries)
            node.children << QString::fromUtf8(e.caption);
        return node;
    };
    TNavigatorPlan plan;
    for (const TGroup& g : groups()) {
        const QString group = QString::fromUtf8(g.caption);
        if (group == QStringLiteral("Служебные")) {
            // The administrator's profile alone, whatever its rights rows say.
            if (profId == 1) {
                plan.roots.push_back(wholeGroup(g));
                // A root entry of its own, placed right after the group; group = false gives it
                // the window icon.
                plan.roots.push_back({QStringLiteral("Программируемые реакции"), {}, false});
                plan.menuVisible["mierror"] = true;
                plan.menuVisible["miPlan"] = true;
                plan.menuVisible["micommand"] = false;
                plan.menuVisible["miServ"] = true;
            } else {
                // Just the group's own menu item is hidden here; the items inside it get no entry
                // in the plan.
                plan.menuVisible["miServ"] = false;
            }
            continue;
        }
        if (group == QStringLiteral("Архивные отчеты")) {
            // This tests the operator, not the profile: operator 5 with profile 1 gets "Служебные"
            // but not the archive reports. The group has no menu names, so menuVisible stays
            // untouched.
            if (operId == 1)
                plan.roots.push_back(wholeGroup(g));
            continue;
        }
        TNavigatorNode node{group, {}, true};
        for (const TEntry& e : g.entries) {
            const QString menu = QString::fromUtf8(e.menu);
            // Other profiles leave the global parameters item as it was built.
            if (menu == QLatin1String("miMainParams") && profId != 1)
                continue;
            // Only an exact "Y" grants. A menu item without a rights row gives an empty string and
            // counts as refused.
            const bool granted = browseByMenu.value(menu) == QLatin1String("Y");
            // Written for refused entries too, since BuildNavigator hides a menu item only when
            // the plan holds false for it.
            plan.menuVisible[menu] = granted;
            if (!granted)
                continue;
            if (group.isEmpty())
                plan.roots.push_back({QString::fromUtf8(e.caption), {}, false});
            else
                node.children << QString::fromUtf8(e.caption);
        }
        if (!group.isEmpty()) {
            // A group shows when at least one entry was granted. With "Y" for miToken alone,
            // "Пользователи" holds just "Жетоны" and miAllUsers is true, while "Операторы" is left
            // out and miAllOper is false. With profile 2 and "Y" for miMainParams alone, that
            // entry was skipped, so miHardAll is false.
            plan.menuVisible[QString::fromUtf8(g.menu)] = !node.children.isEmpty();
            if (!node.children.isEmpty())
                plan.roots.push_back(node);
        }
    }
    return plan;
}

QHash<QString, QString> ReadBrowseRights()
{
    QHash<QString, QString> browse;
    DM->quDS.close();
    // The profile is looked up in opers by CurOperId, so the rows follow what the database holds
    // now, not CurProfId.
    DM->quDS.setSelectSql(
        QStringLiteral("select f.*, p.*, m.menu_name from oper_func f join oper_profiles p on f.prof_id=p.prof_id "
                       "join skud_func m on f.func_id=m.func_id  where p.prof_id =(select prof_id from opers where "
                       "oper_id=")
        + QString::number(CurOperId) + QStringLiteral(")"));
    DM->quDS.open();
    for (DM->quDS.first(); !DM->quDS.eof(); DM->quDS.next()) {
        // Both texts are trimmed because padding blanks would make the key lookup and the
        // comparison with "Y" fail.
        const QString menu = DM->quDS.field("menu_name").toString().trimmed();
        // The first row of a menu item counts, as a locate would find it.
        if (!browse.contains(menu))
            browse.insert(menu, DM->quDS.field("flag_browse").toString().trimmed());
    }
    DM->quDS.close();
    return browse;
}

TfmManager::TfmManager(QWidget* parent) : QWidget(parent)
{
    setObjectName("fmManager");
    setWindowTitle(QStringLiteral("OrvexManager"));
    // No border icons (set on its MDI frame): the operator cannot close it;
    // the toolbar brings it back.
    RzTreeView1 = new QTreeWidget(this);
    RzTreeView1->setObjectName("RzTreeView1");
    RzTreeView1->setHeaderHidden(true);
    // Captions are lookup keys, so they must not be edited in place.
    RzTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RzTreeView1);
    // The lambda drops the signal's arguments; the handler takes the tree's current item instead.
    ConnectGuarded(RzTreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { RzTreeView1DblClick(); });
    resize(300, 500);
}

TfmManager::~TfmManager()
{
    if (fmManager == this)
        fmManager = nullptr;
}

void TfmManager::closeEvent(QCloseEvent* e)
{
    e->accept();
    // Qt looks at this attribute after closeEvent returns, so setting it here still frees the
    // window. The destructor then clears fmManager, and the next call creates a new navigator.
    setAttribute(Qt::WA_DeleteOnClose);
}

void TfmManager::Fill(const TNavigatorPlan& plan)
{
    // Frees the old items, so a pointer obtained from findNode does not outlive a refill.
    RzTreeView1->clear();
    // A group is a folder of windows; an entry opens a window.
    const QIcon folder = ThemeIcon(QStringLiteral("folder"));
    const QIcon entry = ThemeIcon(QStringLiteral("window"));
    for (const TNavigatorNode& n : plan.roots) {
        auto* item = new QTreeWidgetItem(RzTreeView1, QStringList{n.caption});
        item->setIcon(0, n.group ? folder : entry);
        for (const QString& c : n.children)
            new QTreeWidgetItem(item, QStringList{c});
        for (int i = 0; i < item->childCount(); ++i)
            item->child(i)->setIcon(0, entry);
    }
    RzTreeView1->expandAll();
    // Has to come after the items exist, as it walks the finished tree.
    UpdateImplemented();
}

void TfmManager::UpdateImplemented()
{
    for (QTreeWidgetItemIterator it(RzTreeView1); *it; ++it) {
        QTreeWidgetItem* item = *it;
        // Nodes with children are folders. The plan never holds a rights-governed group without
        // children, so none is mistaken for an entry.
        if (item->childCount() > 0)
            continue;
        // A few archive nodes have no report behind them and open nothing by
        // design; only a node whose window is not in this build is greyed.
        const QString form = NavigatorNodeForm(item->text(0));
        const bool implemented = form.isEmpty() || FindWindowEntry(form);
        // Set in both directions, so running this again enables a node whose window has been
        // registered since.
        item->setDisabled(!implemented);
        item->setToolTip(0, implemented ? QString() : NotImplementedHint);
    }
}

QTreeWidgetItem* TfmManager::findNode(const QString& caption) const
{
    // The recursive flag is needed to reach entries inside groups; folders match too, and the
    // first match wins.
    const auto found = RzTreeView1->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

void TfmManager::RzTreeView1DblClick()
{
    // An entry without a form falls through to the end and does nothing, as does a folder.
    QTreeWidgetItem* item = RzTreeView1->currentItem();
    if (!item || item->isDisabled())
        return;
    const QString form = NavigatorNodeForm(item->text(0));
    if (!form.isEmpty())
        ShowRegisteredWindow(form);
}

void ShowNavigatorWindow()
{
    // A navigator created here has an empty tree until Fill runs; BuildNavigator fills it before
    // coming here.
    if (!fmManager)
        fmManager = new TfmManager;
    // Must precede the cast below, which expects the MDI frame to be the parent by then.
    ShowAsMdiChild(fmManager);
    // The frame carries the border icons: a caption and nothing to close it with.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(fmManager->parentWidget())) {
        const Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        // Changing window flags hides a widget in Qt, hence the show() after it. The comparison
        // spares the frame that hide and show on later calls.
        if (sub->windowFlags() != flags) {
            sub->setWindowFlags(flags);
            sub->show();
        }
    }
}

void BuildNavigator()
{
    if (!fmManager)
        fmManager = new TfmManager;
    const TNavigatorPlan plan = PlanNavigator(ReadBrowseRights(), CurProfId, CurOperId);
    fmManager->Fill(plan);
    // Without a main frame the tree is still built, and the menu step is skipped.
    if (TMainFrame* frame = MainFrame()) {
        // Menu items the plan does not name keep their visibility, and names without a menu item
        // are passed over.
        for (auto it = plan.menuVisible.cbegin(); it != plan.menuVisible.cend(); ++it)
            if (QAction* a = frame->menuItem(it.key()))
                a->setVisible(it.value());
    }
    ShowNavigatorWindow();
}
