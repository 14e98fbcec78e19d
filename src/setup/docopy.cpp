#include "docopy.h"

#include "setupstate.h"

#include <QApplication>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QWizard>

namespace {

void setBold(QWidget* w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

TfmDoCopy::TfmDoCopy(const TSetupPaths& paths, QWidget* parent)
    : TSetupPage("Установка СКУД Орвекс", parent, HeaderBand), paths_(paths)
{
    addText("Дождитесь, пока программа скопирует необходимые файлы на ваш компьютер");
    RadioButton1 = new QRadioButton("копирование файлов", this);
    RadioButton3 = new QRadioButton("сохранение параметров", this);
    RadioButton2 = new QRadioButton("конфигурация системы", this);
    for (QRadioButton* b : {RadioButton1, RadioButton3, RadioButton2}) {
        // Indicators, not choices.
        b->setAutoExclusive(false);
        b->setAttribute(Qt::WA_TransparentForMouseEvents);
        b->setFocusPolicy(Qt::NoFocus);
        client->addWidget(b);
    }
    client->addStretch();
}

void TfmDoCopy::RunSteps()
{
    setBold(RadioButton3);
    RadioButton3->setChecked(true);
    setBold(RadioButton2);
    QStringList warnings;
    if (InstallWorkstation) {
        // The installation is complete before this step: the program runs
        // without a menu entry or a shortcut. One that cannot be made (for
        // one account, for the menu) stops nothing else and is named on
        // the finish page, beside how further workstations connect.
        if (CreateStartMenuGroup)
            if (const TStepResult group = CreateMenuGroup(paths_, GroupName, InstallDir); !group.ok)
                warnings << group.message;
        if (CreateDesktopShortcut)
            warnings << SaveDesktopShortcuts(paths_, InstallDir, SetupOperators);
    }
    for (const QString& warning : warnings)
        qWarning("orvex-setup: %s", qPrintable(warning));
    if (!warnings.isEmpty())
        SetupSummary = (QStringList{SetupSummary} + warnings).filter(QRegularExpression("\\S")).join("\n\n");
    RadioButton2->setChecked(true);
}

void TfmDoCopy::initializePage()
{
    Result = false;
    // Run once the page shows, then go on by itself.
    QTimer::singleShot(0, this, [this] {
        RunSteps();
        Result = true;
        emit completeChanged();
        if (QWizard* w = wizard())
            w->next();
    });
}
