#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

// Lets the event loop run until cond() holds or the time is up.
inline bool waitFor(const std::function<bool()>& cond, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
