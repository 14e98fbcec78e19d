// Every window of the workstation in the hands of an operator who may only
// browse: each action its rights binding offers is refused and leaves every
// table as it was. Granted that one right, the same action gets past the
// rights check. The actions come from the windows' own bindings, so a new
// action is met here without being named.

#include "Screenshot.h"
#include "all_main.h"
#include "attendance.h"
#include "ModalRunner.h"
#include "findctrl.h"
#include "formactions.h"
#include "hardware.h"
#include "monitoring.h"
#include "opers.h"
#include "personnel.h"
#include "test_mdi_fixture.h"

#include "Script.h"

#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace {

void RegisterEveryWindow()
{
    registerOperatorWindows();
    registerPersonnelWindows();
    registerHardwareWindows();
    registerMonitoringWindows();
    registerAttendanceWindows();
}

// The windows as the program body registers them, its help window aside.
std::vector<std::string> EveryWindow()
{
    ClearRegistry();
    RegisterEveryWindow();
    QStringList names = RegisteredWindows();
    ClearRegistry();
    if (!names.contains(WellKnownForms::Help))
        names << WellKnownForms::Help;
    std::vector<std::string> out;
    for (const QString& n : names)
        out.push_back(n.toStdString());
    return out;
}

const char* FlagColumn(TFuncFlag f)
{
    switch (f) {
    case TFuncFlag::Insert:
        return "flag_insert";
    case TFuncFlag::Update:
        return "flag_update";
    case TFuncFlag::Delete:
        return "flag_delete";
    case TFuncFlag::Print:
        return "flag_print";
    case TFuncFlag::Save:
        return "flag_save";
    case TFuncFlag::Exec:
        return "flag_exec";
    case TFuncFlag::Export:
        return "flag_export";
    case TFuncFlag::Load:
        return "flag_load";
    }
    return "";
}

// Controls that change only what the window shows (a list read again, its
// layout, a panel, a picker's choice, the clipboard, a calendar, Qt's own
// scroll and overflow arrows) and need no right of their own.
bool ViewOnly(const QObject* control, const QString& text, const QString& tip)
{
    static const QStringList texts = {"Обновить", "Выровнять ширину столбцов по значению", "Закрыть", "Выбрать",
                                      "Отмена"};
    static const QStringList tips = {"Выбрать дату в календаре", "Предыдущий проход", "Следующий проход"};
    const QString name = control->objectName();
    return name.startsWith("qt_") || name == "ScrollLeftButton" || name == "ScrollRightButton" ||
           texts.contains(text) || tips.contains(tip) || text.endsWith("в буфер обмена") ||
           name == "miNewDep"; // starts the bound bbDepAdd
}

// A button whose click nobody listens to starts nothing by itself (its
// context menu may, through bound items). QObject::receivers is protected:
// it is reached through a pointer to that member, never by casting the button
// to a class it is not.
struct ClickPeek : QAbstractButton {
    static bool listened(QAbstractButton* b)
    {
        const auto receivers = &ClickPeek::receivers;
        return (b->*receivers)(SIGNAL(clicked(bool))) + (b->*receivers)(SIGNAL(pressed())) +
                   (b->*receivers)(SIGNAL(released())) + (b->*receivers)(SIGNAL(toggled(bool))) >
               0;
    }
};

bool InsideCalendar(QObject* o)
{
    for (; o; o = o->parent())
        if (qobject_cast<QCalendarWidget*>(o))
            return true;
    return false;
}

// The push and tool buttons and the menu items of a window that start
// something outside its rights bindings, other than view controls.
QStringList UnboundControls(QWidget* w)
{
    QSet<QObject*> bound;
    QSet<QString> names;
    for (TFormActions* fa : w->findChildren<TFormActions*>())
        for (QAction* a : fa->actions()) {
            bound.insert(a);
            names.insert(a->objectName());
        }
    QStringList unbound;
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        auto* tool = qobject_cast<QToolButton*>(b);
        if (!tool && !qobject_cast<QPushButton*>(b))
            continue;
        if ((tool && tool->defaultAction() && bound.contains(tool->defaultAction())) ||
            names.contains(b->objectName()) || ViewOnly(b, b->text(), b->toolTip()) ||
            (!ClickPeek::listened(b) && !(tool && tool->defaultAction())) || InsideCalendar(b))
            continue;
        unbound << "button " + b->objectName() + " " + b->text() + " " + b->toolTip();
    }
    for (QMenu* m : w->findChildren<QMenu*>())
        for (QAction* a : InsideCalendar(m) ? QList<QAction*>() : m->actions())
            if (!a->isSeparator() && !a->menu() && !a->isCheckable() && !bound.contains(a) &&
                !ViewOnly(a, a->text(), a->toolTip()))
                unbound << "menu " + m->objectName() + " " + a->objectName() + " " + a->text();
    return unbound;
}

struct WindowActionsBase : MdiFixture {
    std::unique_ptr<TfmMDI> mdi;
    QString current; // the window under test
    QString checksumSql;
    QStringList refusals;
    QStringList opened;  // dialogs and modal windows the actions brought up
    QStringList failures;
    QTimer closer;       // closes whatever modal window or pop-up an action leaves running
    int dialogDepth = 0;
    QPointer<QDialog> runningDialog; // the dialog the modal runner holds

    void SetUp() override
    {
        MdiFixture::SetUp();
        QFile demo(sourceDir() + "/db/demo/100_demo.sql");
        ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
        dbkit::runScript(dm->IBDB, QString::fromUtf8(demo.readAll()), "100_demo.sql");
        exec({"insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'Просмотр', 'B', "
              "'B')",
              "insert into opers (oper_id, oper_name, login, prof_id) values (2, 'Наблюдатель', 'view', 2)",
              "insert into oper_dep (prof_id, build_id, firm_id, dep_id) values (2, 1, 0, 0)",
              "insert into oper_readers (prof_id, build_id, client_id, ctrl_id, reader_id) values (2, 1, 0, 0, 0)"});
        browseOnly();
        checksumSql = buildChecksumSql();
        RegisterEveryWindow();
        registerHelpWindow();
        mdi = std::make_unique<TfmMDI>();
        mdi->show();
        SetMessageResponder([this](const MessageRequest& r) {
            messages << r.text;
            if (r.text == Refusal)
                refusals << r.text;
            return r.kind == MessageKind::Question ? QMessageBox::No : QMessageBox::Ok;
        });
        SetModalRunner([this](QDialog* d) {
            opened << d->metaObject()->className();
            // Shown and closed again as a modal run would, so that what it
            // starts while shown (a scan, a timer) stops with it.
            QPointer<QDialog> outer = runningDialog;
            runningDialog = d;
            d->show();
            if (dialogDepth == 0) {
                ++dialogDepth;
                probeDialog(d);
                --dialogDepth;
            }
            d->reject();
            runningDialog = outer;
            return int(QDialog::Rejected);
        });
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != runningDialog) {
                opened << modal->metaObject()->className();
                modal->close();
            }
        });
        closer.start(30);
    }

    void TearDown() override
    {
        closer.stop();
        SetModalRunner(nullptr);
        for (const QString& name : RegisteredWindows())
            if (QWidget* w = WindowInstance(name)) {
                w->close();
                delete w;
            }
        mdi.reset();
        login(1, 1, "A", "A");
        MdiFixture::TearDown();
    }

    // Profile 2 may browse every function and do nothing else.
    void browseOnly()
    {
        exec({"delete from oper_func where prof_id=2",
              "insert into oper_func (prof_id, func_id, flag_insert, flag_update, flag_delete, flag_print, flag_save, "
              "flag_browse, flag_exec, flag_export, flag_load) select 2, func_id, 'N', 'N', 'N', 'N', 'N', 'Y', 'N', "
              "'N', 'N' from skud_func"});
        login(2, 2, "B", "B");
    }

    // Browsing and the one flag of the function formName governs, with the
    // whole of the people and the hardware in sight.
    void grantOnly(const QString& formName, TFuncFlag flag)
    {
        browseOnly();
        exec(QString("update oper_func set %1='Y' where prof_id=2 and func_id in (select func_id from skud_func "
                     "where form_name=%2)")
                 .arg(FlagColumn(flag), Sql::quote(formName)));
        login(2, 2, "A", "A");
    }

    // One figure per table: its row count and a weighted sum of every
    // column's hash. The operator log is left out: browsing writes to it.
    QString buildChecksumSql()
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql("select trim(r.rdb$relation_name), trim(f.rdb$field_name) from rdb$relations r "
                 "join rdb$relation_fields f on f.rdb$relation_name=r.rdb$relation_name "
                 "where coalesce(r.rdb$system_flag, 0)=0 and r.rdb$view_blr is null "
                 "and r.rdb$relation_name <> 'OPER_LOG' "
                 "order by r.rdb$relation_name, f.rdb$field_position");
        QMap<QString, QStringList> columns;
        for (q.open(); !q.eof(); q.next())
            columns[q.value(0).toString()] << q.value(1).toString();
        q.close();
        QStringList parts;
        for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
            QStringList terms;
            int weight = 1;
            for (const QString& c : it.value())
                terms << QString("mod(coalesce(hash(\"%1\"), 7), 1000003) * %2").arg(c).arg(weight++);
            parts << QString("select '%1' t, count(*) n, coalesce(sum(%2), 0) h from \"%1\"")
                         .arg(it.key(), terms.join(" + "));
        }
        return parts.join(" union all ");
    }

    QMap<QString, QString> checksum()
    {
        dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
        dbkit::Query q(dm->IBDB, tr);
        q.setSql(checksumSql);
        QMap<QString, QString> sums;
        for (q.open(); !q.eof(); q.next())
            sums.insert(q.value(0).toString(), q.value(1).toString() + "/" + q.value(2).toString());
        q.close();
        return sums;
    }

    static QStringList changedTables(const QMap<QString, QString>& before, const QMap<QString, QString>& after)
    {
        QStringList changed;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (after.value(it.key()) != it.value())
                changed << it.key();
        return changed;
    }

    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // Runs the action even where the window holds it disabled for the
    // moment (no row, nothing computed yet): the rights check comes first.
    void start(QAction* a)
    {
        const bool enabled = a->isEnabled();
        QPointer<QAction> guard(a); // an action may close its window
        a->setEnabled(true);
        a->trigger();
        settle();
        if (guard)
            guard->setEnabled(enabled);
    }

    // With nothing but browsing, the action says it is not allowed, brings
    // nothing up and changes no table.
    void expectRefused(const QString& where, QAction* a)
    {
        browseOnly();
        const auto before = checksum();
        refusals.clear();
        opened.clear();
        start(a);
        const QStringList changed = changedTables(before, checksum());
        if (refusals.size() != 1)
            failures << where + ": refused " + QString::number(refusals.size()) + " times";
        if (!opened.isEmpty())
            failures << where + ": brought up " + opened.join(", ");
        if (!changed.isEmpty())
            failures << where + ": changed " + changed.join(", ");
    }

    // With the one right, the action gets past the check: no refusal. It
    // then goes on as it does for anybody (questions are answered No,
    // dialogs cancelled).
    void expectAllowed(const QString& where, TFormActions* actions, QAction* a, TFuncFlag flag)
    {
        grantOnly(actions->formName(), flag);
        refusals.clear();
        start(a);
        if (!refusals.isEmpty())
            failures << where + ": refused with " + FlagColumn(flag) + " of " + actions->formName();
    }

    // Whether a dialog of its own, below holder, holds the binding.
    static bool insideDialog(QObject* actions, QObject* holder)
    {
        for (QObject* o = actions->parent(); o && o != holder; o = o->parent())
            if (qobject_cast<QDialog*>(o))
                return true;
        return false;
    }

    void probe(const QString& where, QObject* holder)
    {
        QPointer<QObject> alive(holder);
        for (TFormActions* actions : holder->findChildren<TFormActions*>()) {
            if (insideDialog(actions, holder))
                continue; // probed when it runs
            for (QAction* a : actions->actions()) {
                if (!alive) {
                    failures << where + ": closed by one of its actions";
                    return;
                }
                if (actions->isFree(a))
                    continue;
                const QString name = where + "." + a->objectName() + " (" + a->text() + ")";
                const auto flag = actions->flagOf(a);
                if (!flag) {
                    // A rule of scopes instead of a flag: refused to an
                    // operator who sees part of the people and hardware.
                    expectRefused(name, a);
                    continue;
                }
                expectRefused(name, a);
                expectAllowed(name, actions, a, *flag);
            }
        }
    }

    // A dialog an allowed action opened: its own actions, with the rights
    // restored as they were when it opened.
    void probeDialog(QDialog* d)
    {
        const QString savedDep = CurLevelDep, savedReader = CurLevelReader;
        QList<QList<QVariant>> rows;
        {
            dbkit::Transaction tr(dm->IBDB, dbkit::Transaction::ReadCommittedRead);
            dbkit::Query q(dm->IBDB, tr);
            q.setSql("select func_id, flag_insert, flag_update, flag_delete, flag_print, flag_save, flag_browse, "
                     "flag_exec, flag_export, flag_load from oper_func where prof_id=2");
            for (q.open(); !q.eof(); q.next()) {
                QList<QVariant> row;
                for (int i = 0; i < 10; ++i)
                    row << q.value(i);
                rows << row;
            }
            q.close();
        }
        const QStringList keepRefusals = refusals, keepOpened = opened;
        probe(QString("%1/%2").arg(current, d->metaObject()->className()), d);
        refusals = keepRefusals;
        opened = keepOpened;
        exec("delete from oper_func where prof_id=2");
        for (const auto& r : rows) {
            QStringList values;
            for (int i = 0; i < 10; ++i)
                values << (i == 0 ? r[i].toString() : Sql::quote(r[i].toString()));
            exec("insert into oper_func (func_id, flag_insert, flag_update, flag_delete, flag_print, flag_save, "
                 "flag_browse, flag_exec, flag_export, flag_load, prof_id) values (" + values.join(", ") + ", 2)");
        }
        login(2, 2, savedDep, savedReader);
    }
};

struct WindowActions : WindowActionsBase, ::testing::WithParamInterface<std::string> {
};

// Every button and menu item that starts something goes through the
// window's rights bindings; each bound action is refused to browsing alone
// and allowed by its one right.
TEST_P(WindowActions, BrowseOnlyIsRefusedEveryActionAndOneRightAllowsIt)
{
    const QString form = current = QString::fromStdString(GetParam());
    const TWindowEntry* entry = FindWindowEntry(form);
    ASSERT_TRUE(entry);
    messages.clear();
    ShowRegisteredWindow(form);
    settle();
    QPointer<QWidget> w = WindowInstance(form);
    if (!w) {
        // A window the partial scope may not see says why; it is tried
        // with the whole scope and still nothing but browsing.
        EXPECT_FALSE(messages.isEmpty()) << "closed without a word";
        login(2, 2, "A", "A");
        ShowRegisteredWindow(form);
        settle();
        w = WindowInstance(form);
    }
    if (!w)
        GTEST_SKIP() << "opens as a dialog of another window only";
    keepScreenshot(w, form);
    EXPECT_EQ(UnboundControls(w), QStringList()) << "started outside the rights bindings";
    probe(form, w);
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
}

// Without the browse flag of its function, no way of showing a window opens
// it, and the operator is told why.
TEST_P(WindowActions, WithoutBrowsingTheWindowStaysClosed)
{
    const QString form = QString::fromStdString(GetParam());
    const TWindowEntry* entry = FindWindowEntry(form);
    ASSERT_TRUE(entry);
    if (value("select count(*) from skud_func where menu_name=" + Sql::quote(entry->menuName)).toInt() == 0)
        GTEST_SKIP() << "no function of its own";
    exec("update oper_func set flag_browse='N' where prof_id=2 and func_id in (select func_id from skud_func where "
         "menu_name=" + Sql::quote(entry->menuName) + ")");
    login(2, 2, "A", "A");
    messages.clear();
    EXPECT_FALSE(ShowRegisteredWindow(form));
    settle();
    EXPECT_EQ(WindowInstance(form), nullptr);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Недостаточно прав для просмотра")) << messages[0].toStdString();
}

// Actions that once ran for anybody who could see their window: each is
// bound to the right its effect needs.
TEST_F(WindowActionsBase, ActionsOnceUnguardedAreBoundToTheirRight)
{
    const struct {
        const char* window;
        const char* action;
        const char* rightsOf;
        TFuncFlag flag;
    } cases[] = {
        {"fmClient", "miLog", "fmClient", TFuncFlag::Update},
        {"fmClient", "RzDBGrid1CellClick", "fmClient", TFuncFlag::Update},
        {"fmClient", "miReload", "fmClient", TFuncFlag::Exec},
        {"fmClient", "bbFind", "fmClient", TFuncFlag::Exec},
        {"fmTokens", "N1", "fmTokens", TFuncFlag::Exec},
        {"fmTokens", "N4", "fmTokens", TFuncFlag::Exec},
        {"fmTokens", "bbTest", "fmTokens", TFuncFlag::Exec},
        {"fmTokens", "tbBlock", "fmTokens", TFuncFlag::Exec},
        {"fmTokens", "RzToolButton1", "fmTokens", TFuncFlag::Update},
        {"fmTestToken", "bbProt", "fmTokens", TFuncFlag::Exec},
        {"fmWorkMask", "Button1", "fmWorkMask", TFuncFlag::Exec},
        {"fmUsers", "RzToolButton9", "fmUsers", TFuncFlag::Update},
        {"fmUsers", "RzToolButton1", "fmUsers", TFuncFlag::Print},
        {"fmVisitors", "bbBlock", "fmVisitors", TFuncFlag::Exec},
        {"fmErrors", "bbPrint", "fmErrors", TFuncFlag::Print},
        {"fmEventsArc", "RzDBGrid1DblClick", "fmUsers", TFuncFlag::Update},
    };
    login(1, 1, "A", "A");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.window) + "." + c.action);
        ASSERT_TRUE(ShowRegisteredWindow(c.window));
        QWidget* w = WindowInstance(c.window);
        ASSERT_TRUE(w);
        QAction* found = nullptr;
        TFormActions* holder = nullptr;
        for (TFormActions* fa : w->findChildren<TFormActions*>())
            if (QAction* a = fa->action(c.action)) {
                found = a;
                holder = fa;
            }
        ASSERT_TRUE(found) << "not bound";
        EXPECT_EQ(holder->formName(), c.rightsOf);
        EXPECT_EQ(holder->flagOf(found), std::optional<TFuncFlag>(c.flag));
    }
    // The scan of the search window, opened from the lines.
    TfmFindCtrl find;
    QAction* scan = nullptr;
    for (TFormActions* fa : find.findChildren<TFormActions*>())
        if (fa->action("bbFind") && fa->formName() == "fmClient")
            scan = fa->action("bbFind");
    ASSERT_TRUE(scan);
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, WindowActions, ::testing::ValuesIn(EveryWindow()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
