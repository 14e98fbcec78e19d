#pragma once

#include "setuppage.h"

class QCheckBox;
class QPlainTextEdit;

// The licence agreement: Next only while "Согласен" is ticked.
class TfmAgree : public TSetupPage {
    Q_OBJECT
public:
    explicit TfmAgree(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;

    bool isComplete() const override;
    bool validatePage() override { return isComplete(); }
};

// The text of the licence agreement shown on the page.
QString LicenceText();
