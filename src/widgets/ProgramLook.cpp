#include "ProgramLook.h"

#include "Icons.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

namespace {

// Qt's Russian catalogue lacks the kinds that the file dialog shows in its
// "Тип" column for what is not a file; without these the dialog says
// "Folder" among Russian texts.
class FileKindTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        static const QHash<QByteArray, QString> kinds{
            {"Folder", QStringLiteral("Папка")},    {"File Folder", QStringLiteral("Папка")},
            {"Drive", QStringLiteral("Диск")},      {"Shortcut", QStringLiteral("Ярлык")},
            {"Alias", QStringLiteral("Ярлык")},     {"Unknown", QStringLiteral("Неизвестно")},
        };
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || !source)
            return {};
        return kinds.value(QByteArray(source));
    }
    bool isEmpty() const override { return false; }
};

} // namespace

bool InstallQtTranslations()
{
    // Month and day names in the calendar, the file kinds of the file dialog
    // and Qt's other texts made from the locale follow the default locale,
    // not the catalogue. Numbers written into SQL never look at it.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    static QTranslator* installed = nullptr;
    if (installed)
        return true;
    // Installed first, so asked last: the catalogue wins where it has a text.
    static const bool kindsInstalled = QCoreApplication::installTranslator(new FileKindTranslator(qApp));
    Q_UNUSED(kindsInstalled);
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
