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
#include <QThread>

#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace {

volatile std::sig_atomic_t stopAsked = 0;

void onTerm(int)
{
    stopAsked = 1;
}

struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped") {}
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: orvex-archive-runner DB yyyy-mm-dd STEP_ROWS PAUSE_AFTER\n");
        return 2;
    }
    std::signal(SIGTERM, onTerm);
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
            while (!stopAsked)
                QThread::msleep(10);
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
