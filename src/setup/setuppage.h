#pragma once

#include <QWizardPage>

class QLabel;
class QVBoxLayout;

// What every page of the setup shares: the bold title in the header band,
// the caption, and a client area below.
class TSetupPage : public QWizardPage {
    Q_OBJECT
public:
    explicit TSetupPage(const QString& title, QWidget* parent = nullptr);

protected:
    QVBoxLayout* client = nullptr;
    QLabel* addText(const QString& text, bool bold = false);
};

// Cancel on any page: true when the user confirms that the setup ends.
bool ConfirmSetupCancel();
