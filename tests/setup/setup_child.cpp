// The setup program's body as a test starts it: the stop signals wired as
// in app/setup/main.cpp, and steps of the engine run as the database page
// runs them, the program's events handled between them. The package
// manager's stand-in sends the program a stop signal in the middle of the
// first step. Each step says on the output how it ended.
//
//   setup_child ROOT
//
// With --carried, the program finds what it installs as orvex-setup does
// (TSetupPaths::ForThisProgram, wherever it was copied to), checks as the
// database page does and copies the files into ROOT/opt/orvex; it says on
// the output what it found and how each step ended.
//
//   setup_child --carried ROOT
#include "dbcreate.h"
#include "setupengine.h"
#include "stopsignals.h"

#include <QApplication>
#include <QDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

struct TStoppingRunner : TProcessRunner {
    TProcessResult run(const QString& program, const QStringList&, const QProcessEnvironment&, int) override
    {
        if (program == "dpkg-query")
            return {true, 0, "unknown ok not-installed"};
        if (program == "apt-get") {
            ::kill(::getpid(), SIGTERM);
            QThread::msleep(200);
        }
        return {true, 0, {}};
    }
};

} // namespace

int main(int argc, char** argv)
{
    BlockStopSignals();
    QApplication app(argc, argv);
    TStopSignals stopSignals;
    QObject::connect(&stopSignals, &TStopSignals::received, &app, [] { QCoreApplication::exit(1); });
    if (argc == 3 && QString(argv[1]) == "--carried") {
        TSetupPaths paths = TSetupPaths::ForThisProgram();
        paths.root = QString::fromLocal8Bit(argv[2]);
        TSetupChoices choices;
        choices.installDir = paths.root + "/opt/orvex";
        choices.backupDir = paths.root + "/opt/orvex/Backup";
        choices.adminPassword = "Admin1";
        choices.accountPassword = "Orvex2";
        TStoppingRunner runner;
        TSetupEngine engine(paths, runner, choices);
        const auto said = [](const char* step, const TStepResult& r) {
            std::printf("%s %s\n", step, r.ok ? "done" : qPrintable(r.message));
        };
        said("check", engine.CheckBeforeChanges());
        said("common files", engine.CopyCommonFiles());
        said("workstation files", engine.CopyWorkstationFiles());
        for (const QString& folder : DatabaseScriptFolders(paths.dbScriptsDir, false, nullptr))
            std::printf("scripts %s: %s\n", qPrintable(QDir(folder).dirName()), qPrintable(ScriptsIn(folder).join(' ')));
        std::fflush(stdout);
        return 0;
    }
    if (argc != 2)
        return 2;

    TSetupPaths paths;
    paths.root = QString::fromLocal8Bit(argv[1]);
    TSetupChoices choices;
    choices.installDir = paths.root + "/opt/orvex";
    choices.backupDir = paths.root + "/opt/orvex/Backup";
    TStoppingRunner runner;
    TSetupEngine engine(paths, runner, choices);

    QTimer::singleShot(0, &app, [&] {
        using Step = TStepResult (TSetupEngine::*)();
        const std::pair<const char*, Step> steps[] = {
            {"package", &TSetupEngine::InstallServerPackage},
            {"alias", &TSetupEngine::WriteDatabaseAlias},
            {"backup folder", &TSetupEngine::CreateBackupFolder},
        };
        for (const auto& [name, step] : steps) {
            const TStepResult r = (engine.*step)();
            std::printf("%s %s\n", name, r.ok ? "done" : "failed");
            std::fflush(stdout);
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        // Not reached by a loop that a stop ended already.
        QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    });
    return app.exec();
}
