#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// Icons of the workstation come from one freedesktop icon theme (breeze),
// looked up by their standard names ("document-new", "edit-delete",
// "view-refresh" ...), so every button shows its function the same way in
// every window. The theme is chosen on first use; a name the theme lacks
// gives a null icon, never another button's picture.
QIcon ThemeIcon(const QString& name);

// The name of the icon theme the workstation uses.
QString WorkstationIconTheme();

// Chooses the theme now, so that the first windows already take their icons
// from it (ThemeIcon otherwise does so on its first call), on any Qt
// platform: the desktop ones search the system's icon folders, the others
// (offscreen, as in the tests) only Qt's resources.
void UseWorkstationIconTheme();

// The icon of a right ("r1".."r5"), a zone ("z1".."z8") or an anti-passback
// mode ("apb_flag" with value "E" or "B").
QPixmap RightsIcon(const QString& field, const QString& apb = {});
