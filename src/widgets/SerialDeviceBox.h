#pragma once

#include "serialdevices.h"

#include <QComboBox>

// The list of a desktop reader's devices: what ListSerialDevices finds,
// each item's data its path. The device in use stays selectable when it is
// not there now (a reader unplugged, an on-board port the kernel does not
// report), so that reopening the window never changes it by itself.
class TSerialDeviceBox : public QComboBox {
    Q_OBJECT
public:
    explicit TSerialDeviceBox(QWidget* parent = nullptr);

    // Where the devices are looked for (a test's own folders).
    TSerialDeviceFolders folders;

    // Lists the devices again and selects current.
    void refill(const QString& current);
    // Selects device, adding it to the list when it is not there: labelled
    // with why it is no reader's device, or as not found.
    void select(const QString& device);
    QString device() const;
};
