/*
 * Holds the theme's colours and fonts, starting with built-in values that ReadTheme replaces from
 * the "main" section. Colours stay plain integers until WinColor converts them, and fonts stay
 * plain fields until font() builds a QFont, so a change shows only in what is built afterwards.
 */
#include "themevalues.h"

int ThemeFormColor = 15790830;
int ThemeBorderColor = 5603424;
int ThemePanelColor = 13489607;
int ThemeFieldColor = 16777215;
int ThemeCaptionFontColor = 16777215;
int ThemeFontColor = 0;
int ThemeLabelColor = 0;
TThemeFont ThemeCaptionFont;
TThemeFont ThemeTextFont;
TThemeFont ThemeLabelFont;
TFrameEdits RzFrameEdits;

QFont TThemeFont::font() const
{
    QFont f(name);
    // QFont takes only point sizes above zero, so a zero or negative size from the file becomes 8.
    f.setPointSize(size > 0 ? size : 8);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QColor WinColor(int value)
{
    // 5603424 is 0x558060: red 0x60, green 0x80, blue 0x55. The top byte is ignored.
    const auto v = unsigned(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

namespace {

// The prefix is itself the key of the font's name: "fntCapt" reads fntCapt, fntCaptSize,
// fntCaptBold and fntCaptItal.
TThemeFont readFont(const IniFile& ini, const QString& prefix)
{
    // A font's style starts empty and gains bold or italic only when its key
    // reads true.
    TThemeFont f;
    f.name = ini.readString("main", prefix, "Tahoma");
    f.size = ini.readInteger("main", prefix + "Size", 8);
    f.bold = ini.readBool("main", prefix + "Bold", false);
    f.italic = ini.readBool("main", prefix + "Ital", false);
    return f;
}

} // namespace

void ReadTheme(const IniFile& ini)
{
    // These defaults repeat the initial values above; change both together.
    ThemeFormColor = ini.readInteger("main", "clForm", 15790830);
    ThemeBorderColor = ini.readInteger("main", "clBorders", 5603424);
    ThemePanelColor = ini.readInteger("main", "clPanels", 13489607);
    ThemeFieldColor = ini.readInteger("main", "clFields", 16777215);
    ThemeCaptionFontColor = ini.readInteger("main", "clCaptFonts", 16777215);
    ThemeFontColor = ini.readInteger("main", "clFonts", 0);
    ThemeLabelColor = ini.readInteger("main", "fntLabelColor", 0);
    ThemeCaptionFont = readFont(ini, "fntCapt");
    ThemeTextFont = readFont(ini, "fntText");
    ThemeLabelFont = readFont(ini, "fntLabel");
}
