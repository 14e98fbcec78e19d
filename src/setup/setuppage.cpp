#include "setuppage.h"

#include "MessageBox.h"
#include "setupstate.h"

#include <QLabel>
#include <QVBoxLayout>

TSetupPage::TSetupPage(const QString& title, QWidget* parent) : QWizardPage(parent)
{
    setTitle(title);
    setWindowTitle(SetupTitle);
    client = new QVBoxLayout(this);
}

QLabel* TSetupPage::addText(const QString& text, bool bold)
{
    auto* l = new QLabel(text, this);
    l->setWordWrap(true);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    client->addWidget(l);
    return l;
}

bool ConfirmSetupCancel()
{
    return ShowMessage("Вы действительно хотите прервать установку СКУД Орвекс?", MessageKind::Warning,
                       QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
