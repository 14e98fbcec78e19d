#pragma once

#include "readerframes.h"
#include "setupengine.h"
#include "setuppage.h"

class TSerialDeviceBox;

class QCheckBox;
class QFrame;
class QLabel;
class QSerialPort;
class QSpinBox;

// The desktop card reader: whether the workstation uses one, its port and
// protocol, and a live test - a card held to the reader shows its code.
class TfmAllReady : public TSetupPage {
    Q_OBJECT
public:
    explicit TfmAllReady(QWidget* parent = nullptr);
    ~TfmAllReady() override;

    // Shown on an update whose settings.ini was not read: the page then
    // holds the defaults, not what the workstation had.
    QLabel* laSettings = nullptr;
    QCheckBox* chbComON = nullptr;
    QFrame* Panel4 = nullptr;
    // The port number, shown while the device is an on-board port: for any
    // other device it names nothing.
    QLabel* RzLabel4 = nullptr;
    QSpinBox* edCom = nullptr;
    // The device the reader is on: the on-board port of edCom's number, or
    // a USB or ACM device; choosing an on-board port sets the number.
    TSerialDeviceBox* cbDevice = nullptr;
    QCheckBox* chbMotorola = nullptr;
    QCheckBox* chbPoln = nullptr;
    QSerialPort* ApdComPort1 = nullptr;
    TReaderFrames frames;

    // The device the live test opens: the one chosen in cbDevice.
    QString PortName() const;
    // Lists the devices present again (where cbDevice's folders say).
    void RefreshDevices();

    void chbComONClick();
    void chbMotorolaClick();
    // Reopens the port under its new number; a port that cannot be opened
    // leaves the test silent.
    void edComChange();
    void cbDeviceChange();
    void ApdComPort1TriggerAvail(const QByteArray& chunk);
    // An update: the reader as the installed settings.ini has it.
    void ShowInstalled(const TInstalledSetup& installed);

    void initializePage() override;
    bool validatePage() override;

private:
    void ShowPortNumber();
};
