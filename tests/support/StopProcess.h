#pragma once

#include <QProcess>

// Ends a program the test started that works in a shared database file
// (the stand-in, the workstation). It is asked to stop first: killed in the
// middle of a database call, it can leave the engine's shared lock table
// locked, and every other attachment to the file then waits for ever.
inline void StopProcess(QProcess& p, int graceMs = 5000)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(graceMs)) {
        p.kill();
        p.waitForFinished(5000);
    }
}
