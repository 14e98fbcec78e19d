// The workstation's program body as a test starts it: the stop signals and
// the end of the program wired as in app/manager/main.cpp, on the database
// and settings file it is given. Where it waits to be stopped, it says
// "ready" on its output from inside that wait's own loop:
//
//   workstation_child SETTINGS.INI           logs in by itself (the settings
//                                             keep operator 1's password) and
//                                             opens a modal editor
//   workstation_child SETTINGS.INI login     waits in the login dialog
//   workstation_child SETTINGS.INI warning   waits in the start-up warning
//                                             about a theme file that is a
//                                             device (another follows it),
//                                             before the main window
//
// Messages go to the error output, except the start-up warning, which is
// shown in its box.
#include "MessageBox.h"
#include "ModalRunner.h"
#include "fmAccess.h"
#include "fmDM.h"
#include "globalex.h"
#include "mdi.h"
#include "operlog.h"
#include "session.h"
#include "settings.h"
#include "stopsignals.h"

#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    BlockStopSignals();
    static TGlobalExHandler handler;
    GlobalExHandler = &handler;
    TOrvexApplication app(argc, argv);
    ReadStopSignals();
    if (argc < 2 || argc > 3)
        return 2;
    const QString mode = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto ready = [] {
        std::puts("ready");
        std::fflush(stdout);
    };
    dbkit::initClient(QCoreApplication::applicationDirPath());
    DM = new TDM(&app);
    InstallOperLog();
    fmMDI = new TfmMDI;
    ProgramDir = QFileInfo(QString::fromLocal8Bit(argv[1])).absolutePath() + "/";
    DM->rzIni.setFileName(QString::fromLocal8Bit(argv[1]));
    if (mode == "warning") {
        // The box's own loop is the first to run: it says "ready".
        DM->rzIniColor.setFileName("/dev/null");
        DM->rzView.setFileName("/dev/zero");
        QTimer::singleShot(0, ready);
        WarnUnusableSettings();
    }
    // Nobody answers a message box from here on: it goes to the error output.
    SetMessageResponder([](const MessageRequest& r) {
        std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return QMessageBox::Ok;
    });
    if (mode == "warning")
        return RunMainWindow(app);

    // Log in, then open an editor with the operator's input in it.
    QTimer login;
    QObject::connect(&login, &QTimer::timeout, [&] {
        if (frmAccess && frmAccess->isVisible()) {
            if (mode == "login") {
                login.stop();
                ready();
            } else {
                frmAccess->BitBtn1->click();
            }
            return;
        }
        if (CurSessionId <= 0)
            return;
        login.stop();
        QDialog editor; // a window of its own, as the editors are made
        auto* field = new QLineEdit(&editor);
        field->setText("не сохранено");
        QTimer::singleShot(0, &editor, ready);
        RunModal(&editor);
    });
    login.start(20);

    return RunMainWindow(app);
}
