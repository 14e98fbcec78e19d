#pragma once

#include "IniFile.h"

#include <QColor>
#include <QFont>

// Theme values, read once at start-up from the theme file (colours in the
// Windows form: red in the low byte).
struct TThemeFont {
    QString name = "Tahoma";
    int size = 8;
    bool bold = false;
    bool italic = false;
    QFont font() const;
};
extern int ThemeFormColor;
extern int ThemeBorderColor;
extern int ThemePanelColor;
extern int ThemeFieldColor;
extern int ThemeCaptionFontColor;
extern int ThemeFontColor;
extern int ThemeLabelColor;
extern TThemeFont ThemeCaptionFont;
extern TThemeFont ThemeTextFont;
extern TThemeFont ThemeLabelFont;

// Frame colours of edit controls, set from the theme at start-up.
struct TFrameEdits {
    QColor frameColor;
    QColor color;
    QColor focusColor;
    QColor readOnlyColor = QColor(0xF2, 0xF2, 0xF2);
    bool frameVisible = true;
};
extern TFrameEdits RzFrameEdits;

QColor WinColor(int value);
void ReadTheme(const IniFile& ini);
