#include "SessionFixture.h"
#include "rights.h"

#include <QAction>
#include <QPushButton>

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

TEST_F(Rights, ButtonsAndMenuItemsFollowTheirFlags)
{
    QWidget form;
    auto* bbAdd = new QPushButton(&form);
    auto* bbEdit = new QPushButton(&form);
    auto* bbPrint = new QPushButton(&form);
    QAction miExport(&form);
    form.show();
    miExport.setVisible(false);
    const TFuncRights r = ApplyFormRights("fmUsers", {{bbAdd, TFuncFlag::Insert},
                                                      {bbEdit, TFuncFlag::Update},
                                                      {bbPrint, TFuncFlag::Print},
                                                      {&miExport, TFuncFlag::Export}});
    EXPECT_TRUE(bbAdd->isVisible());
    EXPECT_FALSE(bbEdit->isVisible());
    EXPECT_FALSE(bbPrint->isVisible());
    EXPECT_TRUE(miExport.isVisible());
    EXPECT_TRUE(r.Insert());

    // A window without a row of his profile shows none of its gated controls;
    // nor does a form name that tries to widen the look-up.
    for (const QString name : {"fmTokens", "fmUsers' or '1'='1", "fmUsers') or (1=1"}) {
        bbAdd->show();
        ApplyFormRights(name, {{bbAdd, TFuncFlag::Insert}});
        EXPECT_FALSE(bbAdd->isVisible()) << name.toStdString();
    }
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
