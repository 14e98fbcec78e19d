#pragma once

#include "setupengine.h"
#include "setuppage.h"

class QRadioButton;

// The last step: the menu group and the desktop shortcut, shown as three
// indicators while they are made.
class TfmDoCopy : public TSetupPage {
    Q_OBJECT
public:
    explicit TfmDoCopy(const TSetupPaths& paths, QWidget* parent = nullptr);

    QRadioButton* RadioButton1 = nullptr; // "копирование файлов"
    QRadioButton* RadioButton3 = nullptr; // "сохранение параметров"
    QRadioButton* RadioButton2 = nullptr; // "конфигурация системы"

    // Whether the steps have run; the wizard then goes on to the finish
    // page, which names what could not be made.
    bool Result = false;
    void RunSteps();

    void initializePage() override;
    bool isComplete() const override { return Result; }

private:
    const TSetupPaths& paths_;
};
