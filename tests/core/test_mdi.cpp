// The main window after login: window restore, workstation settings, help.

#include "all_main.h"
#include "help.h"
#include "settings.h"
#include "test_mdi_fixture.h"

#include <QDir>
#include <QFile>

namespace {

struct Mdi : MdiFixture {
    std::unique_ptr<TfmMDI> mdi;
    FakeWindow users{"fmUsers"}, ctrl{"fmCtrl"}, build{"fmBuild"};

    void SetUp() override
    {
        MdiFixture::SetUp();
        NeedAlarm = false;
        mdi = std::make_unique<TfmMDI>();
        users.registerAs("miUser");
        ctrl.registerAs("miCtrl");
        build.registerAs("miBuild");
        mdi->show();
    }
    void TearDown() override
    {
        delete fmSettings;
        mdi.reset();
        MdiFixture::TearDown();
    }

    QStringList openForms() const
    {
        QStringList names;
        for (QMdiSubWindow* w : mdi->mdiArea()->subWindowList(QMdiArea::CreationOrder))
            if (w->widget() && w->widget()->objectName() != "fmManager")
                names << w->widget()->objectName();
        return names;
    }
};

} // namespace

TEST_F(Mdi, TheRestoreReopensOnlyListedWindowsTheOperatorMayOpen)
{
    struct Case {
        const char* name;
        QStringList rights; // empty: operator 1 with every right
        const char* opened;
        QStringList reopened;
    } cases[] = {
        {"both rights", {}, "fmUsers;fmCtrl;", {"fmUsers", "fmCtrl"}},
        {"no controller rights", {"miUser"}, "fmUsers;fmCtrl;", {"fmUsers"}},
        {"no final ';'", {}, "fmUsers;fmCtrl", {"fmUsers"}},
        {"a window the restore does not know", {}, "fmBuild;fmManager;", {}},
        {"nothing stored", {}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh main window per case, as a fresh login.
        mdi.reset();
        exec({"delete from oper_func where prof_id = 2", "delete from opers where oper_id = 2",
              "delete from oper_profiles where prof_id = 2"});
        login(1, 1, "A", "A");
        if (!c.rights.isEmpty())
            limitedOperator(c.rights);
        mdi = std::make_unique<TfmMDI>();
        mdi->show();
        dm->rzIni.writeString("forms", "opened", c.opened);
        mdi->StartSession();
        EXPECT_EQ(openForms(), c.reopened);
        // Every restored window has its button on the toolbar.
        EXPECT_TRUE(waitFor([&] { return mdi->toolButton("tbUser")->isVisible() == c.reopened.contains("fmUsers"); }));
        for (FakeWindow* w : {&users, &ctrl, &build})
            w->close();
    }
}

TEST_F(Mdi, TheLoginEnablesTheSectionsAndTheSettingsOnlyForTheAdministratorsProfile)
{
    EXPECT_FALSE(mdi->menuItem("N2")->isEnabled()) << "before the login";
    mdi->StartSession();
    EXPECT_TRUE(mdi->menuItem("N2")->isEnabled());
    EXPECT_TRUE(mdi->menuItem("miSettings")->isEnabled());
    EXPECT_EQ(mdi->statusText->text(), "Подключение к базе данных выполнено.");
    ASSERT_TRUE(fmManager && fmManager->isVisible());
    EXPECT_FALSE(fmManager->parentWidget()->windowFlags() & Qt::WindowCloseButtonHint) << "the navigator stays";

    mdi.reset();
    limitedOperator({"miUser"});
    mdi = std::make_unique<TfmMDI>();
    mdi->show();
    mdi->StartSession();
    EXPECT_TRUE(mdi->menuItem("N2")->isEnabled());
    EXPECT_FALSE(mdi->menuItem("miSettings")->isEnabled());
}

TEST_F(Mdi, TheSettingsDialogEditsTheSwitchesAndWritesEachKey)
{
    ReaderType = 0;
    ReaderComPort = 3;
    ReaderComOn = false;
    NeedAlarm = true;
    TfmSettings dlg;
    dlg.FormActivate();
    EXPECT_EQ(dlg.cbRead->currentIndex(), -1) << "no reader type selects nothing";
    EXPECT_EQ(dlg.edCom->value(), 3);
    EXPECT_FALSE(dlg.edCom->isEnabled()) << "the reader is off";
    EXPECT_FALSE(dlg.cbRead->isEnabled());
    dlg.chbComON->click();
    EXPECT_TRUE(dlg.edCom->isEnabled());
    EXPECT_TRUE(dlg.chbPoln->isEnabled());

    dlg.edCom->setValue(7);
    dlg.chbSound->setChecked(false);
    dlg.chbAlert->setChecked(true);
    dlg.RzBitBtn1->click();
    EXPECT_EQ(ReaderType, 0) << "saved without choosing a type";
    EXPECT_EQ(ReaderComPort, 7);
    EXPECT_FALSE(SoundOn);
    const IniFile& ini = dm->rzIni;
    EXPECT_EQ(ini.readInteger("own", "own", -1), 0);
    EXPECT_EQ(ini.readInteger("comnumber", "comnumber"), 7);
    EXPECT_TRUE(ini.readBool("comnumberon", "comnumberon", false));
    EXPECT_FALSE(ini.readBool("sound_on", "sound_on", true));
    EXPECT_TRUE(ini.readBool("alert_on", "alert_on", false));
    EXPECT_TRUE(ini.readBool("need_alarm", "need_alarm", false)) << "written back as it stands";

    dlg.FormActivate();
    dlg.cbRead->setCurrentIndex(2);
    dlg.RzBitBtn1->click();
    EXPECT_EQ(ReaderType, 3);
}

TEST_F(Mdi, HelpShowsThePageBesideTheProgramAndIsFreedOnClose)
{
    QDir().mkpath(ProgramDir + "help");
    const auto writePage = [](const QString& text) {
        QFile f(TfrmHelp::HelpPage());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("<html><body><p>" + text + "</p></body></html>").toUtf8());
    };
    writePage("Рабочее место оператора");
    mdi->menuItem("miHelp")->trigger();
    ASSERT_TRUE(frmHelp);
    EXPECT_TRUE(frmHelp->WebBrowser1->toPlainText().contains("Рабочее место оператора"));
    EXPECT_EQ(frmHelp->parentWidget()->parentWidget()->parentWidget(), mdi->mdiArea()) << "an MDI child";

    // Read again at every call.
    writePage("Новая справка");
    ShowHelpForm();
    EXPECT_TRUE(frmHelp->WebBrowser1->toPlainText().contains("Новая справка"));

    frmHelp->parentWidget()->close();
    EXPECT_TRUE(waitFor([] { return frmHelp == nullptr; }));
}

TEST_F(Mdi, TheRestoreListKeepsOnlyCompleteNames)
{
    EXPECT_EQ(RestoreList("fmUsers;fmCtrl;"), (QStringList{"fmUsers", "fmCtrl"}));
    EXPECT_EQ(RestoreList("fmUsers;fmCtrl"), QStringList{"fmUsers"});
    EXPECT_EQ(RestoreList("fmUsers"), QStringList{});
    EXPECT_EQ(RestoreMenuItem("frmHelp"), "miHelp");
    EXPECT_EQ(RestoreMenuItem("fmBuild"), "");
}
