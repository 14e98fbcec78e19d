#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

// What the screen shows, kept in $ORVEX_SCREENSHOTS (when set) for a look
// afterwards.
inline void keepScreenshot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("ORVEX_SCREENSHOTS");
    if (dir.isEmpty() || !w)
        return;
    QDir().mkpath(dir);
    w->window()->grab().save(dir + "/" + name + ".png");
}
