#pragma once

#include <QList>
#include <QString>

// The serial devices of this machine a desktop card reader may sit on:
// on-board ports (/dev/ttyS*, only those with a port behind them), USB
// converters (/dev/ttyUSB*), USB modems' ACM devices (/dev/ttyACM*), and the
// stable names udev gives them under /dev/serial/by-id.
struct TSerialDevice {
    QString path;   // what is opened: /dev/ttyUSB0, /dev/serial/by-id/usb-...
    QString target; // the device a by-id name leads to; empty for the others
    QString label;  // as a list shows it
};

// Where the devices are looked for; a test points both at folders of its own.
struct TSerialDeviceFolders {
    QString dev = QStringLiteral("/dev");
    // The kernel's tty classes: an on-board port whose "type" reads 0 has no
    // UART behind its device node and is not listed.
    QString sysTty = QStringLiteral("/sys/class/tty");
};

// By-id names first (they survive replugging), then the on-board ports, the
// USB and the ACM devices, each by number; only what SerialDeviceProblem
// takes (a pipe or a file at such a name is no device to offer).
QList<TSerialDevice> ListSerialDevices(const TSerialDeviceFolders& folders = {});

// The on-board port of a port number, as settings.ini [comnumber] counts
// them: 1 is /dev/ttyS0. And back: the port number of /dev/ttyS<n>, 0 for
// any other device.
QString OnBoardPortDevice(int number, const TSerialDeviceFolders& folders = {});
int OnBoardPortNumber(const QString& device, const TSerialDeviceFolders& folders = {});

// Why device is no serial device a reader may sit on, in Russian (the
// device is not named); empty when it is one. Its name must be an on-board
// port, a USB or an ACM device of folders.dev (ttyS, ttyUSB or ttyACM and a
// number), or a by-id name whose link leads to one of those; and what is
// there must be a character device, or nothing yet (a reader plugged in
// later). node: the device node it is then, empty when none is there.
QString SerialDeviceProblem(const QString& device, const TSerialDeviceFolders& folders = {},
                            QString* node = nullptr);
