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
        // A name from settings.ini or typed by hand may be anything: the
        // list says what it is rather than that it is missing.
        const QString why = SerialDeviceProblem(device, folders);
        addItem(QStringLiteral("%1 (%2)").arg(device, why.isEmpty() ? QStringLiteral("не найден")
                                                                    : QStringLiteral("не подходит: ") + why),
                device);
        i = count() - 1;
    }
    setCurrentIndex(i);
}

QString TSerialDeviceBox::device() const { return currentData().toString(); }
