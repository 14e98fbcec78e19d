/*
 * Builds the wizard's last page once, then refreshes its summary text each time the page is
 * entered.
 */
#include "allright.h"

#include "setupstate.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWizard>

TfmAllRight::TfmAllRight(QWidget* parent) : TSetupPage("Установка СКУД Орвекс успешно завершена", parent)
{
    laDone = addText("Установка СКУД Орвекс выполнена. Нажмите Готово для выхода из программы установки.");
    laSummary = addText(QString());
    laSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addText("Благодарим вас за выбор системы контроля доступа Орвекс!");
    client->addStretch();
    addText("Оборудование, обновления и техническую поддержку вы найдете на нашем сайте:");
    RzURLLabel1 = addText(QString("<a href=\"%1\">%1</a>").arg(MakerSite));
    RzURLLabel1->setTextFormat(Qt::RichText);
    RzURLLabel1->setOpenExternalLinks(true);
    setButtonText(QWizard::FinishButton, "Готово");
}

void TfmAllRight::initializePage()
{
    // SetupSummary is written while the wizard runs, by the database page and then by the copying
    // page, so the constructor would be too early to read it. An empty summary hides the label.
    laSummary->setText(SetupSummary);
    laSummary->setVisible(!SetupSummary.isEmpty());
}
