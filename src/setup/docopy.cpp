#include "docopy.h"

#include "MessageBox.h"
#include "setupstate.h"

#include <QApplication>
#include <QRadioButton>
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

bool TfmDoCopy::RunSteps()
{
    setBold(RadioButton3);
    RadioButton3->setChecked(true);
    setBold(RadioButton2);
    if (InstallWorkstation) {
        // A menu group that cannot be made is said; the program is installed
        // and runs without it, so the wizard goes on.
        if (CreateStartMenuGroup)
            if (const TStepResult group = CreateMenuGroup(paths_, GroupName, InstallDir); !group.ok)
                ShowMessage(group.message, MessageKind::Warning);
        TStepResult r;
        if (CreateDesktopShortcut)
            r = SaveDesktopShortcuts(paths_, InstallDir, SetupOperators);
        if (!r.ok) {
            ShowMessage(r.message, MessageKind::Error);
            return false;
        }
    }
    RadioButton2->setChecked(true);
    return true;
}

void TfmDoCopy::initializePage()
{
    Result = false;
    // Run once the page shows, then go on by itself.
    QTimer::singleShot(0, this, [this] {
        Result = RunSteps();
        emit completeChanged();
        if (!Result)
            emit stepsFailed();
        else if (QWizard* w = wizard())
            w->next();
    });
}
