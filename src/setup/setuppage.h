#pragma once

#include <QWizardPage>

class QLabel;
class QVBoxLayout;

// What every page of the setup shares: the bold title in the header band,
// the caption, and a client area below.
class TSetupPage : public QWizardPage {
    Q_OBJECT
public:
    // With header, the title sits in the white header band beside the
    // program's picture; without (the welcome and finish pages) the picture
    // stands on the left of the page.
    enum Header { NoHeaderBand, HeaderBand };
    explicit TSetupPage(const QString& title, QWidget* parent = nullptr, Header header = NoHeaderBand);

protected:
    QVBoxLayout* client = nullptr;
    QLabel* addText(const QString& text, bool bold = false);
};

// The program's picture, size by size.
QPixmap SetupPicture(int size);

// Cancel on any page: true when the user confirms that the setup ends.
bool ConfirmSetupCancel();
