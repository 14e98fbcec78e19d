/*
 * Turns SIGTERM and SIGINT into ordinary event loop work: once blocked, they stay pending until
 * read from a signalfd, whose notifier emits received, and the handler there sets g_stopRequested
 * and ends the loops.
 */
#include "stopsignals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

bool g_stopRequested = false;

} // namespace

void BlockStopSignals()
{
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TStopSignals::TStopSignals(QObject* parent) : QObject(parent)
{
    const sigset_t set = stopSignals();
    fd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd_ < 0)
        return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        signalfd_siginfo info;
        // Reads until nothing is pending; SFD_NONBLOCK makes the last read fail instead of
        // stalling the event loop.
        while (::read(fd_, &info, sizeof info) == ssize_t(sizeof info))
            emit received(int(info.ssi_signo));
    });
}

TStopSignals::~TStopSignals()
{
    // Goes before the close, so that it never watches a closed descriptor.
    delete notifier_;
    if (fd_ >= 0)
        ::close(fd_);
}

void ReadStopSignals()
{
    static QPointer<TStopSignals> reader;
    if (reader)
        return;
    reader = new TStopSignals(QCoreApplication::instance());
    QObject::connect(reader, &TStopSignals::received, reader, [] {
        // Set before the loops are told to end, so code running as they unwind already sees it.
        g_stopRequested = true;
        QCoreApplication::exit(0);
    });
}

bool StopRequested()
{
    return g_stopRequested;
}
