/*
 * Shows a locked checklist and, on Next, turns its ticks into the two globals that
 * TSetupChoices::FromSetupState later copies for the engine.
 */
#include "kind.h"

#include "setupstate.h"

#include <QGroupBox>
#include <QListWidget>
#include <QVBoxLayout>

TfmKind::TfmKind(QWidget* parent) : TSetupPage("Выбор устанавливаемых компонентов", parent, HeaderBand)
{
    auto* box = new QGroupBox("Компоненты системы", this);
    auto* l = new QVBoxLayout(box);
    RzCheckList1 = new QListWidget(box);
    const QStringList items{"База данных СКУД Орвекс", "Сервер оборудования Орвекс",
                            "Программа Менеджер системы (АРМ Оператора)", "Служба оповещений", "ПО для USB-конвертера"};
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QListWidgetItem(items[i], RzCheckList1);
        // Ticks go by position, and so do the flags: reordering the items changes what gets
        // installed.
        item->setCheckState(i == 0 || i == 2 ? Qt::Checked : Qt::Unchecked);
    }
    // The selection is the installation's, not the user's.
    RzCheckList1->setEnabled(false);
    l->addWidget(RzCheckList1);
    client->addWidget(box);
    addText("Выберите компоненты, которые следует установить на этот компьютер.");
}

QString TfmKind::Flags() const
{
    // One longer than the five-item list, as item i lands at i + 1 and position 0 stays '0': items
    // 0 and 2 ticked give "010100". A sixth item needs a longer string.
    QString flags = "000000";
    for (int i = 0; i < RzCheckList1->count(); ++i)
        if (RzCheckList1->item(i)->checkState() == Qt::Checked)
            flags[i + 1] = QLatin1Char('1');
    return flags;
}

bool TfmKind::validatePage()
{
    const TComponentFlags f = ParseComponentFlags(Flags());
    InstallDatabase = f.database;
    InstallWorkstation = f.workstation;
    return true;
}
