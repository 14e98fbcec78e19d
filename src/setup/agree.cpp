/*
 * Builds the licence page of the setup wizard: the text is shown read-only, and the tick box alone
 * decides whether the user may go on.
 */
#include "agree.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

QString LicenceText()
{
    // Adjacent literals join into one string, so a paragraph ends only at a written \n\n, and a
    // piece cut mid-sentence must keep its trailing space.
    return "ЛИЦЕНЗИОННОЕ СОГЛАШЕНИЕ\n\n"
           "1. Настоящее соглашение заключается между пользователем и правообладателем программного "
           "обеспечения СКУД Орвекс (далее - Программа).\n\n"
           "2. Правообладатель предоставляет пользователю право установить и использовать Программу на "
           "компьютерах одной системы контроля доступа.\n\n"
           "3. Пользователь не вправе изменять, декомпилировать Программу, а также распространять ее копии "
           "без письменного согласия правообладателя.\n\n"
           "4. Программа предоставляется \"как есть\". Правообладатель не отвечает за убытки, возникшие "
           "из-за использования Программы не по назначению.\n\n"
           "5. Устанавливая Программу, пользователь подтверждает согласие с условиями настоящего соглашения.";
}

TfmAgree::TfmAgree(QWidget* parent) : TSetupPage("Лицензионное соглашение", parent, HeaderBand)
{
    Memo1 = new QPlainTextEdit(LicenceText(), this);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    client->addWidget(Memo1);
    CheckBox1 = new QCheckBox("Согласен", this);
    client->addWidget(CheckBox1);
    // The wizard asks isComplete() again only on completeChanged; without this link Next would
    // stay disabled after the tick.
    connect(CheckBox1, &QCheckBox::toggled, this, &TfmAgree::completeChanged);
}

// False at first, since a new check box starts unticked, and false again if the tick is removed.
bool TfmAgree::isComplete() const { return CheckBox1->isChecked(); }
