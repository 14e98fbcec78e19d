#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// How many times longer the programs take in this build: a sanitizer build
// runs them several times slower, and a limit is only there to tell "never".
constexpr int SlowBuildFactor =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    4;
#else
    1;
#endif

// Lets the event loop run until cond() holds or the time is up.
inline bool waitFor(const std::function<bool()>& cond, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > qint64(ms) * SlowBuildFactor)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
