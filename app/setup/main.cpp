// orvex-setup: the installation wizard; with --backup FILE the weekly backup
// that the installation schedules (backsetup.ini names the database).
#include "Icons.h"
#include "ProgramLook.h"
#include "dbkit.h"
#include "setupengine.h"
#include "setupwizard.h"
#include "stopsignals.h"

#include <QApplication>
#include <QTextStream>

#include <sys/stat.h>

int main(int argc, char** argv)
{
    // Run as root, from any shell: nothing the setup or its backup makes is
    // for other accounts to write, whatever umask they were started with.
    ::umask(022);
    const QStringList args = [&] {
        QStringList a;
        for (int i = 1; i < argc; ++i)
            a << QString::fromLocal8Bit(argv[i]);
        return a;
    }();
    if (!args.isEmpty() && args[0] == "--backup") {
        // The scheduled backup runs unattended: a command line it cannot
        // use ends here rather than in the wizard nobody answers.
        if (args.size() != 2) {
            QTextStream(stderr) << "usage: orvex-setup [--backup INSTALLDIR/backsetup.ini]\n";
            return 2;
        }
        QCoreApplication app(argc, argv);
        TSystemRunner runner;
        const TStepResult r = RunBackup(args[1], runner);
        if (!r.ok)
            QTextStream(stderr) << r.message << "\n";
        return r.ok ? 0 : 1;
    }
    // Before any thread is made: a kill or Ctrl-C while the engine runs its
    // steps lets them run to their end, each file written whole (the signal
    // would otherwise end the program midway, or the database client cut the
    // connection under a step), and then ends the program.
    BlockStopSignals();
    QApplication app(argc, argv);
    TStopSignals stopSignals;
    QObject::connect(&stopSignals, &TStopSignals::received, &app, [] { QCoreApplication::exit(1); });
    InstallQtTranslations();
    UseWorkstationIconTheme();
    TSystemRunner runner;
    TSetupWizard wizard(TSetupPaths::ForThisProgram(), runner);
    wizard.show();
    return app.exec();
}
