// OrvexManager, the operator's workstation.

#include "ProgramLook.h"
#include "attendance.h"
#include "fmDM.h"
#include "fmWait.h"
#include "fr_preview.h"
#include "globalex.h"
#include "hardware.h"
#include "help.h"
#include "mdi.h"
#include "monitoring.h"
#include "operlog.h"
#include "opers.h"
#include "personnel.h"
#include "settings.h"
#include "stopsignals.h"
#include "theme.h"
#include "themevalues.h"

#include <QDir>
#include <QIcon>

#include <clocale>

int main(int argc, char** argv)
{
    // Before any thread is made: a kill or Ctrl-C is the program's to
    // handle, not the database client's.
    BlockStopSignals();
    // Before anything else can fail.
    static TGlobalExHandler handler;
    GlobalExHandler = &handler;

    TOrvexApplication app(argc, argv);
    // From here on a stop is read in whatever loop runs: a warning box
    // shown before the main window, the login, an editor.
    ReadStopSignals();
    app.setApplicationName("Orvex_Manager");
    app.setApplicationVersion(ORVEX_VERSION);
    dbkit::initClient(QCoreApplication::applicationDirPath());
    // Before the first window: Qt's dialogs in Russian, the icon theme, the
    // program's icon.
    SetUpProgramLook(QIcon(QStringLiteral(":/orvex.svg")));

    DM = new TDM(&app);
    // The exception handler and the shutdown log through the operator log.
    InstallOperLog();
    fmMDI = new TfmMDI;
    // Every subsystem's windows and event hooks, for the menu, the navigator,
    // the window restore and the event dispatch.
    registerHelpWindow();
    registerOperatorWindows();
    registerPersonnelWindows();
    registerHardwareWindows();
    registerMonitoringWindows();
    registerAttendanceWindows();

    ProgramDir = QDir(QCoreApplication::applicationDirPath()).absolutePath() + "/";
    DM->rzIni.setFileName(ProgramDir + "settings.ini");

    // The report preview is made once and kept hidden for every later preview.
    previewHooks().operLog = WriteOperLog;
    EnsurePreviewForm()->close();
    // The theme file's path is used as written: absolute, or relative to the
    // working directory.
    DM->rzIniColor.setFileName(DM->rzIni.readString("colorview", "filename", ProgramDir + "colorview.ini"));
    DM->rzView.setFileName(ProgramDir + "sview.ini");
    WarnUnusableSettings();

    ReadTheme(DM->rzIniColor);
    RzFrameEdits.frameColor = WinColor(ThemeBorderColor);
    RzFrameEdits.color = WinColor(ThemeFieldColor);
    RzFrameEdits.focusColor = WinColor(ThemeFieldColor);
    ThemeMainWindow(fmMDI, &DM->rzIni);
    // The wait window sits below the core and is themed through it.
    SetWaitWindowThemer(ApplyTheme);

    SelClientId = 0;
    SelBuildId = -1;
    SelFirmId = -1;

    fmMDI->setVersionText(app.applicationVersion());

    // Floating values go into SQL text with '.'; Sql::num never looks at the
    // locale, and C-level formatting is kept from it too.
    std::setlocale(LC_NUMERIC, "C");

    return RunMainWindow(app);
}
