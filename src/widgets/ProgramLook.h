#pragma once

#include "Icons.h"

class QIcon;

// Qt's own texts — the buttons of message boxes (Да, Нет, Отмена), the file,
// print and page-setup dialogs, the calendar's months and days — in Russian,
// like every other text of the programs, whatever the machine's locale: the
// default locale becomes Russian and Qt's Russian catalogue is installed.
// Done once per process; false when the catalogue is not installed, and Qt's
// English texts stay.
bool InstallQtTranslations();

// What every program of the system does before it builds its first window:
// Qt's texts in Russian, the icon theme chosen so that the first windows
// already take their icons from it, and the program's own icon on every
// window in place of Qt's.
void SetUpProgramLook(const QIcon& programIcon);
