// The main window after login: window restore, workstation settings, help.

#include "ProgramLook.h"
#include "SerialDeviceBox.h"
#include "deskreader.h"
#include "session.h"
#include "all_main.h"
#include "activation.h"
#include "formhelpers.h"
#include "help.h"
#include "settings.h"
#include "test_mdi_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

struct Mdi : MdiFixture {
    std::unique_ptr<TfmMDI> mdi;
    FakeWindow users{"fmUsers"}, ctrl{"fmCtrl"}, build{"fmBuild"};

    void SetUp() override
    {
        MdiFixture::SetUp();
        // Set again for each test because the flag is global and the settings test turns it on.
        NeedAlarm = false;
        mdi = std::make_unique<TfmMDI>();
        users.registerAs("miUser");
        ctrl.registerAs("miCtrl");
        build.registerAs("miBuild");
        mdi->show();
    }
    void TearDown() override
    {
        // The settings dialog and then the main window go before the base fixture takes down what
        // it set up. Deleting a null fmSettings does nothing, so tests that never open the dialog
        // need no check.
        delete fmSettings;
        mdi.reset();
        MdiFixture::TearDown();
    }

    // Reads the names from the windows inside the MDI frames. Creation order makes the result
    // comparable with the order of the stored list, whichever window is active. The navigator is
    // left out because StartSession() opens it in any case.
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
    // In each case the stored string is restored by StartSession() and the open windows are
    // compared in order. "fmUsers;fmCtrl" gives only fmUsers, since a name counts only with its
    // ';'. fmBuild is registered, yet RestoreMenuItem() has no menu item for it, so it stays
    // closed.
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
        // Operator 2 and profile 2 may be left from the case before and would collide with the new
        // ones. The rights rows go before the profile whose number they carry.
        exec({"delete from oper_func where prof_id = 2", "delete from opers where oper_id = 2",
              "delete from oper_profiles where prof_id = 2"});
        login(1, 1, "A", "A");
        // An empty list keeps the login of operator 1. Otherwise the session passes to an operator
        // holding just these rights, which must happen before StartSession() decides what to
        // reopen.
        if (!c.rights.isEmpty())
            limitedOperator(c.rights);
        mdi = std::make_unique<TfmMDI>();
        mdi->show();
        // Must be stored before StartSession(), which reopens the windows from it.
        dm->rzIni.writeString("forms", "opened", c.opened);
        mdi->StartSession();
        EXPECT_EQ(openForms(), c.reopened);
        // Every restored window has its button on the toolbar.
        EXPECT_TRUE(waitFor([&] { return mdi->toolButton("tbUser")->isVisible() == c.reopened.contains("fmUsers"); }));
        for (FakeWindow* w : {&users, &ctrl, &build})
            w->close();
    }
}

// The live journal and the event archive share the button "События": it
// shows while either of them is open and goes with the last of them.
TEST_F(Mdi, TheEventButtonStandsForTheJournalAndTheArchiveAlike)
{
    // The journal is registered with a menu item and the archive without one, yet both must drive
    // the same toolbar button.
    FakeWindow journal{WellKnownForms::Events}, archive{WellKnownForms::EventsArc};
    journal.registerAs("miEvent");
    archive.registerAs();
    enum Step { OpenJournal, OpenArchive, CloseJournal, CloseArchive };
    const struct {
        const char* name;
        std::vector<std::pair<Step, bool>> steps; // each step and the button after it
    } cases[] = {
        {"the archive alone", {{OpenArchive, true}, {CloseArchive, false}}},
        {"the archive closed first",
         {{OpenJournal, true}, {OpenArchive, true}, {CloseArchive, true}, {CloseJournal, false}}},
        {"the journal closed first",
         {{OpenArchive, true}, {OpenJournal, true}, {CloseJournal, true}, {CloseArchive, false}}},
    };
    QAction* button = mdi->toolButton("tbEvent");
    ASSERT_TRUE(button);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Numbers the steps from 1, so that a failure names the step as well as the case.
        int n = 0;
        for (const auto& [step, shown] : c.steps) {
            SCOPED_TRACE(++n);
            switch (step) {
            case OpenJournal: ShowRegisteredWindow(WellKnownForms::Events); break;
            case OpenArchive: ShowRegisteredWindow(WellKnownForms::EventsArc); break;
            case CloseJournal: journal.close(); break;
            case CloseArchive: archive.close(); break;
            }
            // The button follows its windows from the event loop.
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            // Checked after a fixed number of event passes and not with waitFor(): where the
            // button must stay as it was, a wait for the expected state would end at once and miss
            // a late change.
            EXPECT_EQ(button->isVisible(), shown);
        }
    }
    // The button brings back the live journal, whichever window it stood for.
    ShowRegisteredWindow(WellKnownForms::EventsArc);
    // The last case left the journal closed and only the archive is open now, so the count can
    // rise by one only if the button itself opens the journal.
    const int journalShows = journal.shows;
    button->trigger();
    EXPECT_EQ(journal.shows, journalShows + 1);
    EXPECT_TRUE(journal.instance);
}

TEST_F(Mdi, TheLoginEnablesTheSectionsAndTheSettingsOnlyForTheAdministratorsProfile)
{
    EXPECT_FALSE(mdi->menuItem("N2")->isEnabled()) << "before the login";
    mdi->StartSession();
    EXPECT_TRUE(mdi->menuItem("N2")->isEnabled());
    EXPECT_TRUE(mdi->menuItem("miSettings")->isEnabled());
    EXPECT_EQ(mdi->statusText->text(), "Подключение к базе данных выполнено.");
    ASSERT_TRUE(fmManager && fmManager->isVisible());
    // The parent of fmManager is its MDI frame, and the close button is a flag of that frame, not
    // of the form inside it.
    EXPECT_FALSE(fmManager->parentWidget()->windowFlags() & Qt::WindowCloseButtonHint) << "the navigator stays";

    // The rights are applied to the menus by StartSession(), so the second operator gets a window
    // of his own. The sections menu is enabled for him too; only the settings item stays disabled.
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
    // The dialog takes its starting values from these globals in FormActivate(), so they are set
    // before it. The list index is the reader type less one: type 0 gives -1, no selection, and
    // index 2 chosen further down is saved as type 3.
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
    // click() emits clicked() as the operator's mouse would, while setChecked() would not. The
    // fields of the reader must become editable at once, before anything is saved.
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
    // The default of -1 tells a stored 0 from a key that was not written. The switches below are
    // read with the opposite of the expected value as default for the same reason.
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

TEST_F(Mdi, TheSettingsDialogListsTheReadersDevicesAndAStoredPortNumberKeepsWorking)
{
    // A device folder of the test's own: an on-board port, a USB converter
    // and its by-id name.
    const QString base = testTempDir() + "/settings-devices";
    // The dialog looks for devices under these two folders instead of the system's own, so the
    // list does not depend on the hardware of the machine running the test.
    const TSerialDeviceFolders f{base + "/dev", base + "/sys"};
    QDir().mkpath(f.dev + "/serial/by-id");
    QDir().mkpath(f.sysTty + "/ttyS0");
    // The links lead to /dev/null, so the names exist as devices without any serial hardware
    // behind them.
    for (const char* name : {"ttyS0", "ttyUSB0"})
        QFile::link("/dev/null", f.dev + "/" + name);
    {
        // The block closes the file, and so flushes it, before the dialog reads the folder. Only
        // ttyS0 gets such an entry; ttyS2 has none and can be listed only because its number is
        // the stored one.
        QFile type(f.sysTty + "/ttyS0/type");
        ASSERT_TRUE(type.open(QIODevice::WriteOnly));
        type.write("4\n");
    }
    const QString byId = f.dev + "/serial/by-id/usb-Orvex_Desk_Reader_0001-if00-port0";
    // The target is relative to the by-id folder: two levels up is the dev folder, so the link
    // resolves to the ttyUSB0 made above.
    QFile::link("../../ttyUSB0", byId);

    ReaderComOn = true;
    ReaderComPort = 3;
    ReaderComDevice.clear();
    TfmSettings dlg;
    // Must be replaced before FormActivate(), which fills the list from these folders.
    dlg.cbDevice->folders = f;
    dlg.FormActivate();
    QStringList listed;
    for (int i = 0; i < dlg.cbDevice->count(); ++i)
        listed << dlg.cbDevice->itemData(i).toString();
    // Port numbers count from 1 and ttyS names from 0, so port 3 is ttyS2. The expected order is
    // the by-id name, the plain devices, and last the stored port that was not found.
    EXPECT_EQ(listed, (QStringList{byId, f.dev + "/ttyS0", f.dev + "/ttyUSB0", f.dev + "/ttyS2"}))
        << "port 3 is shown although the kernel reports no UART there";
    EXPECT_EQ(dlg.cbDevice->device(), f.dev + "/ttyS2");
    EXPECT_TRUE(dlg.cbDevice->isEnabled());
    dlg.RzBitBtn1->click();
    const IniFile& ini = dm->rzIni;
    EXPECT_EQ(ini.readInteger("comnumber", "comnumber"), 3);
    // A port known by its number alone leaves no device key, so settings holding only a number are
    // saved back in the same form.
    EXPECT_FALSE(ini.valueExists("comnumber", "device"));
    EXPECT_TRUE(ReaderComDevice.isEmpty());

    // The by-id name chosen: written beside the number, and opened first.
    dlg.FormActivate();
    dlg.cbDevice->setCurrentIndex(dlg.cbDevice->findData(byId));
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the signal is sent by hand to run the dialog's reaction to it.
    emit dlg.cbDevice->activated(dlg.cbDevice->currentIndex());
    EXPECT_EQ(dlg.edCom->value(), 3) << "the number stays";
    dlg.RzBitBtn1->click();
    EXPECT_EQ(ReaderComDevice, byId);
    EXPECT_EQ(ini.readString("comnumber", "device"), byId);
    EXPECT_EQ(ini.readInteger("comnumber", "comnumber"), 3);
    // The stored device name wins over the number: port 3 alone would be ttyS2, but with
    // ReaderComDevice set the by-id path is what gets opened.
    EXPECT_EQ(ReaderPortName(ReaderComPort), byId);
    dlg.FormActivate();
    EXPECT_EQ(dlg.cbDevice->device(), byId) << "reopened, the device stays chosen";

    // The on-board port chosen from the list is its number again.
    dlg.cbDevice->setCurrentIndex(dlg.cbDevice->findData(f.dev + "/ttyS0"));
    emit dlg.cbDevice->activated(dlg.cbDevice->currentIndex());
    EXPECT_EQ(dlg.edCom->value(), 1);
    // Number and list follow each other both ways. Choosing ttyS0 has set the number to 1; setting
    // 2 moves the list to ttyS1, although no such device is in the folder.
    dlg.edCom->setValue(2);
    EXPECT_EQ(dlg.cbDevice->device(), f.dev + "/ttyS1") << "the number chooses its port";
    dlg.edCom->setValue(1);
    dlg.RzBitBtn1->click();
    // Saving an on-board port must remove the device key written earlier, or the by-id name would
    // still win over number 1.
    EXPECT_FALSE(ini.valueExists("comnumber", "device"));
    EXPECT_EQ(ini.readInteger("comnumber", "comnumber"), 1);
    EXPECT_TRUE(ReaderComDevice.isEmpty());
}

TEST_F(Mdi, SettingsThatCannotBeWrittenAreToldAndTheDialogKeepsTheOperatorsChoice)
{
    SoundOn = true;
    ReaderComPort = 1;
    // The folder is never created, so writing the settings file fails.
    dm->rzIni.setFileName(testTempDir() + "/no-such-folder/settings.ini");
    TfmSettings dlg;
    dlg.FormActivate();
    dlg.chbSound->setChecked(false);
    dlg.edCom->setValue(5);
    // Cleared so that the count below covers only what the save itself reports.
    messages.clear();
    dlg.RzBitBtn1Click();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Не удается сохранить настройки.")) << messages[0].toStdString();
    // A failed save leaves the globals at their old values, sound on and port 1, so the running
    // program agrees with the settings file. The dialog still shows sound off and port 5, and the
    // operator can try again.
    EXPECT_TRUE(SoundOn) << "nothing changed that is not saved";
    EXPECT_EQ(ReaderComPort, 1);
    EXPECT_FALSE(dlg.chbSound->isChecked());
    EXPECT_EQ(dlg.edCom->value(), 5);
}

TEST_F(Mdi, HelpShowsThePageBesideTheProgramAndIsFreedOnClose)
{
    QDir().mkpath(ProgramDir + "help");
    // Opening with WriteOnly truncates, so each call replaces the page whole, and the file is
    // closed when the lambda returns, before the help form reads it. The ASSERT inside leaves only
    // the lambda, not the test.
    const auto writePage = [](const QString& text) {
        QFile f(TfrmHelp::HelpPage());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("<html><body><p>" + text + "</p></body></html>").toUtf8());
    };
    writePage("Рабочее место оператора");
    mdi->menuItem("miHelp")->trigger();
    ASSERT_TRUE(frmHelp);
    EXPECT_TRUE(frmHelp->WebBrowser1->toPlainText().contains("Рабочее место оператора"));
    // Three steps up: the form's MDI frame, the viewport of the area, then the area itself.
    EXPECT_EQ(frmHelp->parentWidget()->parentWidget()->parentWidget(), mdi->mdiArea()) << "an MDI child";

    // Read again at every call.
    writePage("Новая справка");
    ShowHelpForm();
    EXPECT_TRUE(frmHelp->WebBrowser1->toPlainText().contains("Новая справка"));

    frmHelp->parentWidget()->close();
    // The form is freed through the event loop, not within close(), so the test waits for the
    // global pointer to become null.
    EXPECT_TRUE(waitFor([] { return frmHelp == nullptr; }));
}

TEST_F(Mdi, TheRestoreListKeepsOnlyCompleteNames)
{
    // A name counts only when closed by ';'. The tail after the last one is dropped as possibly
    // cut short, so "fmUsers" alone gives an empty list.
    EXPECT_EQ(RestoreList("fmUsers;fmCtrl;"), (QStringList{"fmUsers", "fmCtrl"}));
    EXPECT_EQ(RestoreList("fmUsers;fmCtrl"), QStringList{"fmUsers"});
    EXPECT_EQ(RestoreList("fmUsers"), QStringList{});
    EXPECT_EQ(RestoreMenuItem("frmHelp"), "miHelp");
    EXPECT_EQ(RestoreMenuItem("fmBuild"), "");
}

TEST_F(Mdi, TheConnectionStateStaysInTheStatusBarUnderTheMenus)
{
    mdi->StartSession();
    // What a menu item under the mouse sends to the main window.
    QStatusTipEvent tip("Закрыть программу");
    QCoreApplication::sendEvent(mdi.get(), &tip);
    // QMainWindow answers a status tip with a temporary message, and QStatusBar hides its normal
    // widgets while one is shown. The connection text must stay visible under the tip and also
    // after the empty tip, which clears such a message.
    EXPECT_TRUE(mdi->statusText->isVisible());
    EXPECT_EQ(mdi->statusText->text(), "Подключение к базе данных выполнено.");
    QStatusTipEvent none("");
    QCoreApplication::sendEvent(mdi.get(), &none);
    EXPECT_TRUE(mdi->statusText->isVisible());
}

TEST_F(Mdi, TheMainWindowAndTheNavigatorShowThemeIcons)
{
    UseWorkstationIconTheme();
    mdi = std::make_unique<TfmMDI>(); // built with the theme in place, as at start-up
    mdi->show();
    mdi->StartSession();
    EXPECT_FALSE(mdi->toolButton("tbUser")->isVisible());
    const QAction* navigator = mdi->findChild<QAction*>("bbChangeOptions");
    ASSERT_TRUE(navigator);
    EXPECT_FALSE(navigator->icon().isNull());
    EXPECT_FALSE(mdi->statusBD->pixmap().isNull());
    ASSERT_TRUE(fmManager);
    int nodes = 0;
    // The iterator walks the tree through all its levels, not just the top nodes. The count
    // afterwards guards against an empty tree, with which the loop would pass without checking
    // anything.
    for (QTreeWidgetItemIterator it(fmManager->RzTreeView1); *it; ++it, ++nodes)
        EXPECT_FALSE((*it)->icon(0).isNull()) << (*it)->text(0).toStdString();
    EXPECT_GT(nodes, 0);
}

namespace {

// A form that asks for its size as the windows of the system do, or leaves
// it to its layout.
QWidget* form(const QString& name, QSize asked = {})
{
    auto* w = new QWidget;
    w->setObjectName(name);
    w->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(w);
    auto* text = new QTextEdit(w);
    text->setMinimumSize(360, 240);
    layout->addWidget(text);
    // A default QSize is -1 by -1 and counts as invalid. resize() is then not called, and the
    // form's size is left to the layout, whose minimum comes from the text field.
    if (asked.isValid())
        w->resize(asked);
    return w;
}

// The direct parent of an MDI child is its frame. Gives null for a window that stands on its own.
QMdiSubWindow* frame(QWidget* w)
{
    return qobject_cast<QMdiSubWindow*>(w->parentWidget());
}

} // namespace

TEST_F(Mdi, ANewChildOpensAtTheSizeItAsksForOneStepFromTheChildBefore)
{
    // Made large enough for several children to step down and right before the area ends.
    mdi->resize(1000, 760);
    const QSize room = mdi->mdiArea()->viewport()->size();
    QWidget* a = form("fmA", {500, 300});
    ShowAsMdiChild(a);
    EXPECT_EQ(a->size(), QSize(500, 300));
    EXPECT_EQ(frame(a)->pos(), QPoint(0, 0));

    QWidget* b = form("fmB"); // no size asked: its layout's
    ShowAsMdiChild(b);
    EXPECT_GE(b->width(), b->sizeHint().width());
    EXPECT_GE(b->height(), b->sizeHint().height());
    EXPECT_GE(b->width(), 360);
    const QPoint step = frame(b)->pos() - frame(a)->pos();
    EXPECT_GT(step.x(), 0);
    EXPECT_EQ(step.x(), step.y()) << "down and right by one title bar";

    QWidget* c = form("fmC", {420, 280});
    ShowAsMdiChild(c);
    EXPECT_EQ(frame(c)->pos(), frame(b)->pos() + step);
    EXPECT_EQ(c->size(), QSize(420, 280));

    // One that would run out of the area from there starts at the corner again.
    QWidget* d = form("fmD", {room.width() / 2, room.height() - 3 * step.y()});
    ShowAsMdiChild(d);
    EXPECT_EQ(frame(d)->pos(), QPoint(0, 0));
    EXPECT_TRUE(QRect(QPoint(0, 0), room).contains(frame(d)->geometry()));

    // Larger than the area: held within it.
    QWidget* e = form("fmE", room * 2);
    ShowAsMdiChild(e);
    EXPECT_EQ(frame(e)->size(), room);

    // Shown again, a child stays where it is.
    frame(a)->move(40, 30);
    ShowAsMdiChild(a);
    EXPECT_EQ(frame(a)->pos(), QPoint(40, 30));
}

TEST_F(Mdi, APlaceKeptInTheSettingsWinsOverTheFirstPlace)
{
    IniFile& ini = dm->rzIni;
    // The sides are stored as edges, not as a size: Left 100 and Right 500 give a width of 400,
    // Top 50 and Bottom 450 a height of 400.
    ini.writeBool("formstate_main", "Saved", true);
    ini.writeInteger("formstate_main", "Left", 100);
    ini.writeInteger("formstate_main", "Top", 50);
    ini.writeInteger("formstate_main", "Right", 500);
    ini.writeInteger("formstate_main", "Bottom", 450);
    // Opened first so that the navigator, without a kept place, would be moved one step away from
    // this child.
    ShowAsMdiChild(form("fmA", {500, 300}));
    ShowNavigatorWindow();
    ASSERT_TRUE(fmManager);
    EXPECT_EQ(frame(fmManager)->geometry(), QRect(100, 50, 400, 400));
}

TEST(MainWindow, KeepsTheSizeItWasClosedWithOverRestarts)
{
    // This test runs without the fixture and its data module, so the settings come only from the
    // file handed to ThemeMainWindow().
    ASSERT_EQ(DM, nullptr);
    IniFile ini(testTempDir() + "/main-window.ini");
    QFile::remove(ini.fileName());
    // One start of the program: build, restore from the file, show, act, close. The size is taken
    // before close(), so it is what the operator last saw and can be compared with what closing
    // stored.
    const auto run = [&ini](const std::function<void(TfmMDI&)>& whileOpen) {
        TfmMDI mdi;
        ThemeMainWindow(&mdi, &ini);
        mdi.show();
        whileOpen(mdi);
        const QSize shown = mdi.size();
        mdi.close();
        return shown;
    };
    const QSize first = run([](TfmMDI&) {});
    EXPECT_GT(first.width(), 800) << "a first start shows the whole design";
    // Right is Left plus the width, unlike QRect::right(), which is one less. Mixing the two would
    // lose a pixel at each restart.
    EXPECT_EQ(ini.readInteger("formstate", "Right") - ini.readInteger("formstate", "Left"), first.width());

    run([](TfmMDI& mdi) { mdi.resize(900, 640); });
    // Several restarts, because an error of a few pixels between storing and restoring would add
    // up from one start to the next.
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        EXPECT_EQ(run([](TfmMDI&) {}), QSize(900, 640));
        EXPECT_EQ(ini.readInteger("formstate", "Right") - ini.readInteger("formstate", "Left"), 900);
        EXPECT_EQ(ini.readInteger("formstate", "Bottom") - ini.readInteger("formstate", "Top"), 640);
    }
}

namespace {

// A window that counts what its activation hook hears.
// The form outlives the counters: the fixture closes it after the test.
struct HookedForm {
    QWidget* widget;
    int activations = 0;
    int deactivations = 0;
    TActivationHook hook;

    explicit HookedForm(const QString& name) : widget(form(name, {400, 260}))
    {
        // The callbacks capture this, so the object must stay where it was built; a copy would go
        // on counting in the first one. The hook is kept as a member to last as long as the
        // counters it writes to.
        hook = CallOnActivation(widget, [this] { ++activations; }, [this] { ++deactivations; });
    }
};

} // namespace

TEST_F(Mdi, AFrameBroughtToTheFrontRunsItsWindowsActivationHookOnce)
{
    // Qt's complaint about a method looked up by name would name the form.
    static QStringList warnings;
    warnings.clear();
    // Qt takes a plain function pointer here, so the lambda cannot capture anything; that is why
    // the list is static and has to be cleared first.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        warnings << m;
    });
    HookedForm a("fmA"), b("fmB");
    QWidget* plain = form("fmPlain", {300, 200}); // registers no hook

    ShowAsMdiChild(a.widget);
    EXPECT_EQ(a.activations, 1) << "opening activates it once";
    ShowAsMdiChild(b.widget);
    EXPECT_EQ(b.activations, 1);
    EXPECT_EQ(a.deactivations, 1) << "the frame behind lets go";

    mdi->mdiArea()->setActiveSubWindow(frame(a.widget));
    EXPECT_EQ(a.activations, 2);
    EXPECT_EQ(b.deactivations, 1);

    // The program's own activation reaches only the window in front.
    QEvent activate(QEvent::WindowActivate);
    // Both forms get the same event, but only the one in front may count it: a goes from 2 to 3
    // while b stays at 1.
    QApplication::sendEvent(a.widget, &activate);
    QApplication::sendEvent(b.widget, &activate);
    EXPECT_EQ(a.activations, 3);
    EXPECT_EQ(b.activations, 1);

    ShowAsMdiChild(plain);
    // Brings a back from behind a form without a hook, which must work without Qt warning of a
    // missing method. This is the fourth activation of a.
    mdi->mdiArea()->setActiveSubWindow(frame(a.widget));
    // Restored before the checks, so that later messages no longer land in the list.
    qInstallMessageHandler(previous);
    EXPECT_EQ(a.activations, 4);
    for (const QString& w : warnings)
        EXPECT_FALSE(w.contains("FormActivate")) << w.toStdString();
}

TEST_F(Mdi, AWindowOfItsOwnRunsItsHookWhenShownAndActivated)
{
    HookedForm a("fmA");
    a.widget->show();
    // Showing the window counts once by itself; the event sent below makes it two.
    EXPECT_EQ(a.activations, 1);
    QEvent activate(QEvent::WindowActivate), deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(a.widget, &activate);
    QApplication::sendEvent(a.widget, &deactivate);
    EXPECT_EQ(a.activations, 2);
    EXPECT_EQ(a.deactivations, 1);
    // The form was shown without a parent, so no main window or frame frees it.
    delete a.widget;
}

TEST_F(Mdi, AWindowOfItsOwnFirstStandsOverTheWorkAreaNotOverTheMenu)
{
    mdi->setGeometry(200, 150, 1000, 760);
    const QWidget* area = mdi->mdiArea();
    // In screen coordinates, because the geometry of a window of its own is given in them, while
    // the area's position is relative to its parent.
    const QRect room(area->mapToGlobal(QPoint(0, 0)), area->size());
    auto own = std::make_unique<QWidget>();
    own->resize(500, 300);
    ShowAsOwnWindow(own.get());
    EXPECT_TRUE(own->isVisible());
    EXPECT_TRUE(room.contains(own->geometry())) << "within the work area, below the menu";
    EXPECT_LE((own->geometry().center() - room.center()).manhattanLength(), 8) << "centred over it";

    // Once moved by the operator, it stays where he put it.
    own->move(300, 260);
    own->hide();
    ShowAsOwnWindow(own.get());
    EXPECT_EQ(own->pos(), QPoint(300, 260));

    // Larger than the area: its title bar stays below the menu.
    auto big = std::make_unique<QWidget>();
    big->resize(room.size() * 2);
    ShowAsOwnWindow(big.get());
    // Centring alone would start a window twice as wide as a 1000 pixel area 500 pixels to its
    // left, and its title bar above the area. The place is held at the top left corner instead.
    EXPECT_EQ(big->pos(), room.topLeft());
}

// "Оборудование" chosen itself opens the security monitor, as its own item
// does; hovering over it only opens its submenu, and an operator without the
// monitor gets nothing more from it.
TEST_F(Mdi, TheHardwareGroupChosenOpensTheSecurityMonitor)
{
    FakeWindow monitor{WellKnownForms::Doorst};
    monitor.registerAs("miHard");
    // Both operators hold miCtrl, which keeps the group visible, so the cases differ only in the
    // right to the monitor.
    const struct {
        QStringList browsable;
        int shows;
    } cases[] = {{{"miCtrl", "miHard"}, 1}, {{"miCtrl"}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.browsable.join(",").toStdString());
        mdi.reset();
        exec({"delete from oper_func where prof_id=2", "delete from opers where oper_id=2",
              "delete from oper_profiles where prof_id=2"});
        limitedOperator(c.browsable);
        mdi = std::make_unique<TfmMDI>();
        mdi->show();
        mdi->StartSession();
        // Closed and counted from zero after StartSession(), so only what the mouse does below is
        // measured.
        monitor.close();
        monitor.shows = 0;
        QAction* group = mdi->menuItem("miHardAll");
        ASSERT_TRUE(group->isVisible());
        QMenu* sections = mdi->menuItem("N2")->menu();
        // popup() returns at once, where exec() would block the test until the menu closed. The
        // menu must be on screen before its item can be hit with the mouse.
        sections->popup(mdi->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sections));
        const QPoint at = sections->actionGeometry(group).center();
        QTest::mouseMove(sections, at);
        EXPECT_EQ(monitor.shows, 0) << "hovering";
        QTest::mouseClick(sections, Qt::LeftButton, {}, at);
        EXPECT_EQ(monitor.shows, c.shows);
        sections->close();
    }
}
