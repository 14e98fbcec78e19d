// Runs the event journal's archiving in a process of its own, so that a test
// can stop it half way as an operator's workstation is stopped: after
// `pause-after` committed steps it holds the next step open, its copy made
// and its delete not yet, prints "paused" and waits. A SIGTERM then abandons
// that step (rolled back) and ends the program with code 3.
//
//   orvex-archive-runner DB yyyy-mm-dd STEP_ROWS PAUSE_AFTER

#include "Database.h"
#include "Error.h"
#include "delarc.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>
#include <stdexcept>

#include <signal.h>

namespace {

struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped") {}
};

} // namespace

int main(int argc, char** argv)
{
    // SIGTERM is blocked in every thread (they are all made after this) and
    // taken only where the program waits for it: a handler run in one of the
    // embedded engine's threads could leave the engine unable to detach.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: orvex-archive-runner DB yyyy-mm-dd STEP_ROWS PAUSE_AFTER\n");
        return 2;
    }
    const QDate date = QDate::fromString(args[2], "yyyy-MM-dd");
    const int stepRows = args[3].toInt();
    const int pauseAfter = args[4].toInt();

    dbkit::Database db;
    db.setDatabaseName(args[1]);
    db.setUserName("SYSDBA");
    int code = 0;
    try {
        db.connect();
        int committed = 0;
        ArchiveEvents(db, date, stepRows, [&](const TArchiveStep& step, bool done) {
            if (done) {
                ++committed;
                std::printf("step %lld\n", static_cast<long long>(step.movedAll));
                std::fflush(stdout);
                return;
            }
            if (committed != pauseAfter)
                return;
            std::printf("paused\n");
            std::fflush(stdout);
            while (sigwaitinfo(&term, nullptr) != SIGTERM) {
            }
            throw Stopped();
        });
        std::printf("done\n");
    } catch (const Stopped&) {
        code = 3;
    } catch (const dbkit::DbError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        code = 1;
    }
    db.disconnect();
    return code;
}
