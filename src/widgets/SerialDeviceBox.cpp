#include "SerialDeviceBox.h"

#include <QSignalBlocker>

TSerialDeviceBox::TSerialDeviceBox(QWidget* parent) : QComboBox(parent)
{
    // Long by-id names stay readable in the open list.
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void TSerialDeviceBox::refill(const QString& current)
{
    const QSignalBlocker quiet(this);
    clear();
    for (const TSerialDevice& d : ListSerialDevices(folders))
        addItem(d.label, d.path);
    select(current);
}

void TSerialDeviceBox::select(const QString& device)
{
    if (device.isEmpty())
        return;
    int i = findData(device);
    if (i < 0) {
        addItem(device + QStringLiteral(" (не найден)"), device);
        i = count() - 1;
    }
    setCurrentIndex(i);
}

QString TSerialDeviceBox::device() const { return currentData().toString(); }
