// The workstation's program body as a test starts it: the stop signals and
// the end of the program wired as in app/manager/main.cpp, on the database
// and settings file it is given. It logs in by itself (the settings keep
// operator 1's password), opens a modal editor, says "ready" on its output
// and waits to be stopped. Messages go to the error output.
//
//   workstation_child SETTINGS.INI
#include "MessageBox.h"
#include "ModalRunner.h"
#include "fmAccess.h"
#include "fmDM.h"
#include "globalex.h"
#include "mdi.h"
#include "operlog.h"
#include "session.h"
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
    if (argc != 2)
        return 2;
    // Nobody answers a message box here: it goes to the error output.
    SetMessageResponder([](const MessageRequest& r) {
        std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return QMessageBox::Ok;
    });
    dbkit::initClient(QCoreApplication::applicationDirPath());
    DM = new TDM(&app);
    InstallOperLog();
    fmMDI = new TfmMDI;
    ProgramDir = QFileInfo(QString::fromLocal8Bit(argv[1])).absolutePath() + "/";
    DM->rzIni.setFileName(QString::fromLocal8Bit(argv[1]));

    // Log in, then open an editor with the operator's input in it.
    QTimer login;
    QObject::connect(&login, &QTimer::timeout, [&] {
        if (frmAccess && frmAccess->isVisible()) {
            frmAccess->BitBtn1->click();
            return;
        }
        if (CurSessionId <= 0)
            return;
        login.stop();
        QDialog editor; // a window of its own, as the editors are made
        auto* field = new QLineEdit(&editor);
        field->setText("не сохранено");
        QTimer::singleShot(0, &editor, [] {
            std::puts("ready");
            std::fflush(stdout);
        });
        RunModal(&editor);
    });
    login.start(20);

    return RunMainWindow(app);
}
