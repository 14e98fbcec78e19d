#pragma once

#include "readerframes.h"
#include "setuppage.h"

class QCheckBox;
class QFrame;
class QSerialPort;
class QSpinBox;

// The desktop card reader: whether the workstation uses one, its port and
// protocol, and a live test - a card held to the reader shows its code.
class TfmAllReady : public TSetupPage {
    Q_OBJECT
public:
    explicit TfmAllReady(QWidget* parent = nullptr);
    ~TfmAllReady() override;

    QCheckBox* chbComON = nullptr;
    QFrame* Panel4 = nullptr;
    QSpinBox* edCom = nullptr;
    QCheckBox* chbMotorola = nullptr;
    QCheckBox* chbPoln = nullptr;
    QSerialPort* ApdComPort1 = nullptr;
    TReaderFrames frames;

    // The device of a port number: /dev/ttyS<n-1>, or this device when set
    // (a reader on a USB converter, a test's pseudo-terminal).
    QString PortDevice;
    QString PortName(int number) const;

    void chbComONClick();
    void chbMotorolaClick();
    // Reopens the port under its new number; a port that cannot be opened
    // leaves the test silent.
    void edComChange();
    void ApdComPort1TriggerAvail(const QByteArray& chunk);
    bool validatePage() override;
};
