#include "SessionFixture.h"
#include "actionbuttons.h"
#include "activation.h"
#include "rights.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Operator 2 of profile 2, with rows only for the employee window (func 1)
// and the main-menu items of funcs 1 and 4.
struct Rights : SessionFixture {
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec("insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'p2', 'A', 'A')");
        exec("insert into opers (oper_id, oper_name, login, prof_id) values (2, 'op2', 'op2', 2)");
        exec("insert into oper_func (prof_id, func_id, flag_insert, flag_update, flag_delete, flag_print, flag_save,"
             " flag_browse, flag_exec, flag_export, flag_load) values (2, 1, 'Y', 'y', ' ', 'N', 'Y', 'Y', null, 'Y',"
             " 'N')");
        exec("insert into oper_func (prof_id, func_id, flag_browse) values (2, 4, 'Y')");
        exec("insert into oper_func (prof_id, func_id, flag_browse) values (2, 2, 'y')");
        CurOperId = 2;
        CurProfId = 2;
    }
};

} // namespace

TEST_F(Rights, OnlyTheExactLetterYGrants)
{
    const TFuncRights r = ReadFormRights("fmUsers");
    struct {
        TFuncFlag flag;
        bool granted;
    } cases[] = {
        {TFuncFlag::Insert, true},  {TFuncFlag::Update, false}, // 'y'
        {TFuncFlag::Delete, false},                             // ' '
        {TFuncFlag::Print, false},  {TFuncFlag::Save, true},
        {TFuncFlag::Exec, false},                               // null
        {TFuncFlag::Export, true},  {TFuncFlag::Load, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FlagGranted(r, c.flag), c.granted) << int(c.flag);
}

// One binding guards every way to start an action: the button (visible or
// not), the key, the double click and Enter in the grid. A refused action
// says so and does nothing.
TEST_F(Rights, BoundActionsRunOnlyWhenTheirFlagIsGranted)
{
    QWidget form;
    form.setObjectName("fmUsers");
    TFormActions actions(&form, "fmUsers");
    QStringList ran;
    QAction* add = actions.add("bbAdd", "Добавить", TFuncFlag::Insert, [&] { ran << "add"; });
    QAction* edit = actions.add("bbEdit", "Изменить", TFuncFlag::Update, [&] { ran << "edit"; });
    QAction* print = actions.add("bbPrint", "Печать", TFuncFlag::Print, [&] { ran << "print"; });
    QAction* refresh = actions.addFree("bbRefresh", "Обновить", [&] { ran << "refresh"; });
    auto* bbAdd = new QPushButton(&form);
    auto* bbEdit = new QPushButton(&form);
    actions.bindButton(bbAdd, add);
    actions.bindButton(bbEdit, edit);
    auto* bar = new QToolBar(&form);
    QToolButton* bbPrint = AddActionButton(bar, print, "document-print");
    auto* grid = new QTableWidget(2, 2, &form);
    grid->setCurrentCell(0, 0);
    actions.bindActivation(grid, edit);
    actions.setKey(add, Qt::Key_Insert);
    actions.setKey(edit, Qt::Key_F4);
    auto* layout = new QVBoxLayout(&form);
    for (QWidget* w : std::initializer_list<QWidget*>{bar, bbAdd, bbEdit, grid})
        layout->addWidget(w);
    form.show();
    QApplication::setActiveWindow(&form);
    grid->setFocus();

    const TFuncRights r = actions.apply();
    EXPECT_TRUE(r.Insert());
    EXPECT_TRUE(bbAdd->isVisible());
    EXPECT_FALSE(bbEdit->isVisible());
    EXPECT_FALSE(print->isVisible());
    QApplication::processEvents();
    EXPECT_TRUE(bbPrint->isHidden());
    EXPECT_TRUE(refresh->isVisible());

    const QString refused = "Недостаточно прав для выполнения операции.";
    bbAdd->click();
    emit bbEdit->clicked(); // hidden and disabled, yet reached
    EXPECT_EQ(messages.count(refused), 1);
    print->trigger();
    EXPECT_EQ(messages.count(refused), 2);
    refresh->trigger();
    emit grid->doubleClicked(grid->currentIndex());
    EXPECT_EQ(messages.count(refused), 3);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(messages.count(refused), 4);
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(ran, (QStringList{"add", "refresh", "add"}));

    // A right withdrawn while the window is open refuses at once, before the
    // window is activated again.
    exec("update oper_func set flag_insert='N' where prof_id=2 and func_id=1");
    ran.clear();
    bbAdd->click();
    EXPECT_TRUE(ran.isEmpty());
    // A window without a row of his profile shows none of its gated
    // controls; nor does a form name that tries to widen the look-up.
    for (const QString name : {"fmTokens", "fmUsers' or '1'='1", "fmUsers') or (1=1"}) {
        TFormActions other(&form, name);
        QAction* a = other.add("a", "a", TFuncFlag::Insert, [&] { ran << name; });
        other.apply();
        EXPECT_FALSE(a->isVisible()) << name.toStdString();
        a->trigger();
    }
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(Rights, TheAdministratorsProfileGrantsEverything)
{
    CurOperId = 1;
    const TFuncRights r = ReadFormRights("fmCtrl");
    for (TFuncFlag f : {TFuncFlag::Insert, TFuncFlag::Update, TFuncFlag::Delete, TFuncFlag::Print, TFuncFlag::Save,
                        TFuncFlag::Exec, TFuncFlag::Export, TFuncFlag::Load})
        EXPECT_TRUE(FlagGranted(r, f)) << int(f);
}

TEST_F(Rights, TheMenuShowsTheItemsWithBrowseRights)
{
    EXPECT_EQ(BrowsableMenuItems(), (QSet<QString>{"miUser", "miToken"}));
    CurOperId = 99; // no such operator
    EXPECT_TRUE(BrowsableMenuItems().isEmpty());
}

// A list window re-reads its rights each time it is shown or activated; a
// database error while it does so goes to the operator log under the form's
// name and leaves the window quiet and usable.
TEST_F(Rights, ActivationReadsTheRightsAgainAndLogsADatabaseError)
{
    QWidget form;
    form.setObjectName("fmUsers");
    TFormActions actions(&form, "fmUsers");
    QAction* add = actions.add("bbAdd", "Добавить", TFuncFlag::Insert, [] {});
    int activations = 0;
    const TActivationHook hook = CallOnActivation(&form, [&] {
        ++activations;
        RunActivation(&form, [&] { actions.apply(); });
    });

    form.show();
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(add->isVisible());
    exec("update oper_func set flag_insert='N' where prof_id=2 and func_id=1");
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &activate);
    EXPECT_EQ(activations, 2);
    EXPECT_FALSE(add->isVisible()) << "the withdrawn right still shows after activation";
    form.hide();
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&form, &deactivate);
    EXPECT_EQ(activations, 2);

    EXPECT_NO_THROW(RunActivation(&form, [] { throw dbkit::DbError("lost connection"); }));
    auto db = other();
    EXPECT_EQ(readValue(*db, "select count(*) from oper_log where msg_type=3 and n_msg='fmUsers lost connection'")
                  .toInt(),
              1);
    EXPECT_TRUE(messages.isEmpty());
}
