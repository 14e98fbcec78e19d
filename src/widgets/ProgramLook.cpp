#include "ProgramLook.h"

#include "Icons.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

bool InstallQtTranslations()
{
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    auto* translator = new QTranslator(qApp);
    // "qt" is the catalogue that pulls in qtbase, qtmultimedia and the other
    // modules the programs use.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

void SetUpProgramLook(const QIcon& programIcon)
{
    InstallQtTranslations();
    UseWorkstationIconTheme();
    QApplication::setWindowIcon(programIcon);
}
