#include "fmDM.h"

#include "MessageBox.h"

#include <QDir>
#include <QFileInfo>

TDM* DM = nullptr;
QString ProgramDir;

int SelClientId = 0;
int SelBuildId = -1;
int SelFirmId = -1;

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

namespace {
OperLogWriter g_operLog;
}

TDM::TDM(QObject* parent)
    : QObject(parent),
      trRead(IBDB, dbkit::Transaction::ReadCommittedRead),
      trWrite(IBDB, dbkit::Transaction::ReadCommittedWrite),
      quTOuterRead(IBDB, trRead),
      quTRead(IBDB, trRead),
      quTempF(IBDB, trWrite),
      quTWrite(IBDB, trWrite),
      quDS(IBDB, trRead),
      quAlarm(IBDB, trRead),
      trLog(IBDB, dbkit::Transaction::ReadCommittedWrite),
      quLog(IBDB, trLog)
{
    setObjectName("DM");
    IBDB.setRole("rorvex");
    IBDB.setUserName("sysdba");
    connect(&IBDB, &dbkit::Database::connectionLost, this, &TDM::IBDBLostConnect);
}

TDM::~TDM() = default;

void TDM::IBDBLostConnect()
{
    // dbkit has already dropped every handle: nothing else is sent.
    ShowMessage(QStringLiteral("Соединение с БД потеряно. Приложение будет закрыто."), MessageKind::Error);
    emit closeRequested();
}

QFont TThemeFont::font() const
{
    QFont f(name);
    f.setPointSize(size > 0 ? size : 8);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QColor WinColor(int value)
{
    const auto v = unsigned(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

namespace {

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

void WarnUnusableSettings()
{
    // One message for them all: an account outside the installation's group
    // reads none of the files, and a box per file tells it three times.
    QStringList problems;
    for (const IniFile* ini : {&DM->rzIni, &DM->rzIniColor, &DM->rzView})
        if (const QString problem = ini->problem(); !problem.isEmpty() && !problems.contains(problem))
            problems << problem;
    if (!problems.isEmpty())
        ShowMessage(problems.join("\n\n"), MessageKind::Warning);
}

void ReadTheme(const IniFile& ini)
{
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

TAccessSettings ReadAccessSettings(const IniFile& ini)
{
    TAccessSettings a;
    a.host = ini.readString("access", "host", a.host);
    a.port = ini.readInteger("access", "port", a.port);
    a.base = ini.readString("access", "base", a.base);
    a.login = ini.readString("access", "login", a.login);
    a.uslogin = ini.readString("access", "uslogin", a.uslogin);
    a.savePswd = ini.readBool("access", "save_pswd", a.savePswd);
    a.pswd = ini.readString("access", "pswd");
    a.uspswd = ini.readString("access", "uspswd");
    return a;
}

QString DatabaseNameFor(const QString& host, int port, const QString& base, const QString& programDir)
{
    if (!host.trimmed().isEmpty())
        return dbkit::serverDatabaseName(host, port, base);
    if (QFileInfo(base).isAbsolute() || programDir.isEmpty())
        return base;
    return QDir::cleanPath(QDir(programDir).filePath(base));
}

void SetOperLogWriter(OperLogWriter writer)
{
    g_operLog = std::move(writer);
}

void WriteOperLog(const QString& text, int type)
{
    if (g_operLog)
        g_operLog(text, type);
    else
        qWarning("oper_log [%d]: %s", type, qPrintable(text));
}
