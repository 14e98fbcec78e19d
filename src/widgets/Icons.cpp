/*
 * Supplies icons from two sources: named ones out of a single system theme, and small round badges
 * painted here. ThemeIcon and UseWorkstationIconTheme compare Qt's current theme name with
 * WorkstationIconTheme and run settleTheme on a mismatch, so the state lives in Qt and not in a
 * flag here. RightsIcon does not touch the theme; it paints a badge once and afterwards answers
 * from its own cache.
 */
#include "Icons.h"

#include <QApplication>
#include <QFont>
#include <QHash>
#include <QPainter>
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
    // Missing folders were added at the end, so those Qt already searched keep precedence.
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

QPixmap RightsIcon(const QString& field, const QString& apb)
{
    static QHash<QString, QPixmap> cache;
    const QString f = field.toLower();
    // The field is lower-cased, so "R1" and "r1" share a badge, while apb keeps its case:
    // "APB_FLAG" with "B" is cached under "apb_flagB".
    const QString key = f + apb;
    if (auto it = cache.find(key); it != cache.end())
        return *it;
    // A round badge with a letter: green access, red arm, blue disarm,
    // brown block, teal free pass, orange zones, violet anti-passback.
    QColor color;
    QString letter;
    if (f == "r1")
        color = QColor(0x2E, 0x9D, 0x3A), letter = QString::fromUtf8("\u2713");
    else if (f == "r2")
        color = QColor(0xC6, 0x28, 0x28), letter = "О";
    else if (f == "r3")
        color = QColor(0x1E, 0x5A, 0xC8), letter = "С";
    else if (f == "r4")
        color = QColor(0x80, 0x4A, 0x1E), letter = "Б";
    else if (f == "r5")
        color = QColor(0x00, 0x89, 0x7B), letter = "П";
    else if (f.startsWith('z'))
        color = QColor(0xEF, 0x7D, 0x00), letter = f.mid(1);
    else if (f == "apb_flag")
        color = apb == "B" ? QColor(0x6A, 0x1B, 0x9A) : QColor(0xAB, 0x47, 0xBC), letter = apb;
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    // Painting ends before pm is copied into the cache and returned, because the copies share its
    // data.
    p.end();
    cache.insert(key, pm);
    return pm;
}
