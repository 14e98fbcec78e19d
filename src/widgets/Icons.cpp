#include "Icons.h"

QString WorkstationIconTheme()
{
    return QStringLiteral("breeze");
}

QIcon ThemeIcon(const QString& name)
{
    if (QIcon::themeName() != WorkstationIconTheme()) {
        QIcon::setFallbackSearchPaths(QIcon::fallbackSearchPaths() << "/usr/share/icons/hicolor");
        QIcon::setThemeName(WorkstationIconTheme());
    }
    return QIcon::fromTheme(name);
}
