#include "Icons.h"

#include <QStandardPaths>
#include <QStringList>

QString WorkstationIconTheme()
{
    return QStringLiteral("breeze");
}

// The theme is looked for in the system's icon folders too: Qt's platform
// plugins without a desktop (offscreen) do not look there by themselves.
static void settleTheme()
{
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList system = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                         QStringLiteral("icons"), QStandardPaths::LocateDirectory);
    for (const QString& dir : system)
        if (!paths.contains(dir))
            paths << dir;
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(WorkstationIconTheme());
}

QIcon ThemeIcon(const QString& name)
{
    if (QIcon::themeName() != WorkstationIconTheme())
        settleTheme();
    return QIcon::fromTheme(name);
}

void UseWorkstationIconTheme()
{
    if (QIcon::themeName() != WorkstationIconTheme())
        settleTheme();
}
