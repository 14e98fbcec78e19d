/*
 * Builds what the setup's pages share: the constructor sets title, header or side picture and a
 * vertical layout, and addText appends labels to that layout in call order.
 */
#include "setuppage.h"

#include "MessageBox.h"
#include "setupstate.h"

#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>
#include <QWizard>

TSetupPage::TSetupPage(const QString& title, QWidget* parent, Header header) : QWizardPage(parent)
{
    setTitle(title);
    // The wizard draws its header band only for a page with a subtitle.
    if (header == HeaderBand)
        setSubTitle(" ");
    else
        setPixmap(QWizard::WatermarkPixmap, SetupPicture(160));
    setWindowTitle(SetupTitle);
    // Giving the layout this page as parent installs it and leaves the page to delete it.
    client = new QVBoxLayout(this);
}

QLabel* TSetupPage::addText(const QString& text, bool bold)
{
    auto* l = new QLabel(text, this);
    l->setWordWrap(true);
    if (bold) {
        // font() returns a copy, so the bold flag reaches the label only through setFont.
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    client->addWidget(l);
    return l;
}

QPixmap SetupPicture(int size) { return QIcon(":/setup/orvex.svg").pixmap(size, size); }

bool ConfirmSetupCancel()
{
    // Any answer but Yes yields false.
    return ShowMessage("Вы действительно хотите прервать установку СКУД Орвекс?", MessageKind::Warning,
                       QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
