#include "allready.h"

#include "MessageBox.h"
#include "SerialDeviceBox.h"
#include "setupstate.h"
#include "tokencodes.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSerialPort>
#include <QSignalBlocker>
#include <QSpinBox>

TfmAllReady::TfmAllReady(QWidget* parent) : TSetupPage("Настройка настольного считывателя", parent, HeaderBand)
{
    SetupOwnProtocol = true;
    SetupReaderPort = 1;
    laSettings = new QLabel(this);
    laSettings->setWordWrap(true);
    laSettings->setVisible(false);
    client->addWidget(laSettings);
    chbComON = new QCheckBox("на этом рабочем месте будет использоваться настольный считыватель", this);
    client->addWidget(chbComON);

    Panel4 = new QFrame(this);
    auto* p = new QVBoxLayout(Panel4);
    auto* row = new QHBoxLayout;
    RzLabel4 = new QLabel("№ COM-порта считывателя:", Panel4);
    row->addWidget(RzLabel4);
    edCom = new QSpinBox(Panel4);
    edCom->setRange(1, 256);
    edCom->setValue(1);
    row->addWidget(edCom);
    row->addStretch();
    p->addLayout(row);
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(new QLabel("Устройство:", Panel4));
    cbDevice = new TSerialDeviceBox(Panel4);
    deviceRow->addWidget(cbDevice, 1);
    p->addLayout(deviceRow);
    chbMotorola = new QCheckBox("использовать протокол motorola (только по согласованию с поставщиком!!)", Panel4);
    p->addWidget(chbMotorola);
    chbPoln = new QCheckBox("использовать настольный считыватель для подтверждения полномочий при удаленном управлении",
                            Panel4);
    chbPoln->setVisible(false);
    p->addWidget(chbPoln);
    auto* hint = new QLabel("Для проверки подключенного настольного считывателя \nподнесите к нему любую карту. В "
                            "случае правильного подключения будет выведено сообщение с кодом карты.",
                            Panel4);
    hint->setWordWrap(true);
    QFont f = hint->font();
    f.setBold(true);
    hint->setFont(f);
    p->addWidget(hint);
    client->addWidget(Panel4);
    client->addStretch();
    Panel4->setVisible(false);

    ApdComPort1 = new QSerialPort(this);
    connect(ApdComPort1, &QSerialPort::readyRead, this, [this] { ApdComPort1TriggerAvail(ApdComPort1->readAll()); });
    connect(chbComON, &QCheckBox::toggled, this, &TfmAllReady::chbComONClick);
    connect(chbMotorola, &QCheckBox::toggled, this, &TfmAllReady::chbMotorolaClick);
    // The number names its on-board port; a device chosen in the list stays
    // while the number is not touched.
    connect(edCom, &QSpinBox::valueChanged, this, [this](int number) {
        cbDevice->select(OnBoardPortDevice(number, cbDevice->folders));
        ShowPortNumber();
        edComChange();
    });
    connect(cbDevice, &QComboBox::activated, this, &TfmAllReady::cbDeviceChange);
    RefreshDevices();
}

TfmAllReady::~TfmAllReady()
{
    if (ApdComPort1->isOpen())
        ApdComPort1->close();
}

QString TfmAllReady::PortName() const { return cbDevice->device(); }

void TfmAllReady::RefreshDevices()
{
    // The device chosen stays chosen while it is there; otherwise the
    // on-board port of the number.
    const QString current = cbDevice->device();
    cbDevice->refill(OnBoardPortDevice(edCom->value(), cbDevice->folders));
    if (const int i = cbDevice->findData(current); i >= 0)
        cbDevice->setCurrentIndex(i);
    ShowPortNumber();
}

void TfmAllReady::ShowPortNumber()
{
    const QString device = cbDevice->device();
    const bool onBoard = device.isEmpty() || OnBoardPortNumber(device, cbDevice->folders) > 0;
    RzLabel4->setVisible(onBoard);
    edCom->setVisible(onBoard);
}

void TfmAllReady::ShowInstalled(const TInstalledSetup& installed)
{
    if (!installed.present())
        return;
    // The defaults switch the reader and the confirmation of remote
    // control on, where the site may have had them off: the administrator
    // is told before he takes them.
    laSettings->setText(QString("%1. Настройки считывателя на этой странице - значения по умолчанию (считыватель "
                                "включен, подтверждение полномочий при удаленном управлении включено), а не "
                                "настройки рабочего места.")
                            .arg(installed.settingsRefused));
    laSettings->setVisible(!installed.settingsRefused.isEmpty());
    {
        // Only what the page shows: the port is opened when it is shown.
        const QSignalBlocker a(edCom), b(chbComON), c(chbMotorola), d(cbDevice);
        edCom->setValue(installed.readerPort);
        cbDevice->select(installed.readerDevice.isEmpty() ? OnBoardPortDevice(installed.readerPort, cbDevice->folders)
                                                          : installed.readerDevice);
        chbComON->setChecked(installed.readerOn);
        chbMotorola->setChecked(!installed.ownProtocol);
        chbPoln->setChecked(installed.readerConfirm);
    }
    ShowPortNumber();
    Panel4->setVisible(installed.readerOn);
    SetupReaderPort = installed.readerPort;
    SetupReaderOn = installed.readerOn;
    SetupOwnProtocol = installed.ownProtocol;
    SetupReaderConfirm = installed.readerConfirm;
    SetupReaderDevice = installed.readerDevice;
}

void TfmAllReady::initializePage()
{
    // A reader switched on already is tested from the start.
    if (chbComON->isChecked() && !ApdComPort1->isOpen())
        edComChange();
}

void TfmAllReady::chbComONClick()
{
    Panel4->setVisible(chbComON->isChecked());
    // The test needs an open port from the moment the reader is switched on.
    if (chbComON->isChecked() && !ApdComPort1->isOpen())
        edComChange();
}

void TfmAllReady::chbMotorolaClick() { SetupOwnProtocol = !chbMotorola->isChecked(); }

void TfmAllReady::edComChange()
{
    if (ApdComPort1->isOpen())
        ApdComPort1->close();
    SetupReaderPort = edCom->value();
    // The name may come from settings.ini, which the operators write, and
    // root opening a terminal takes it from its user (exclusive, raw, 9600
    // baud), a watchdog acts on the open alone: what the check refuses is
    // never opened. The list says why.
    if (!SerialDeviceProblem(PortName(), cbDevice->folders).isEmpty())
        return;
    ApdComPort1->setPortName(PortName());
    if (!ApdComPort1->open(QIODevice::ReadOnly))
        return;
    ApdComPort1->setBaudRate(QSerialPort::Baud9600);
    ApdComPort1->setDataBits(QSerialPort::Data8);
    ApdComPort1->setParity(QSerialPort::NoParity);
    ApdComPort1->setStopBits(QSerialPort::OneStop);
    ApdComPort1->setFlowControl(QSerialPort::SoftwareControl);
}

void TfmAllReady::cbDeviceChange()
{
    ShowPortNumber();
    const int number = OnBoardPortNumber(cbDevice->device(), cbDevice->folders);
    if (number > 0 && number != edCom->value()) {
        edCom->setValue(number); // reopens through edComChange
        return;
    }
    edComChange();
}

void TfmAllReady::ApdComPort1TriggerAvail(const QByteArray& chunk)
{
    QString code;
    try {
        code = frames.feed(SetupOwnProtocol ? drOwn : drMotorola, chunk);
    } catch (const TokenCodeError&) {
        return; // the next frame is read afresh
    }
    if (!code.isEmpty())
        ShowMessage("ОК! Код жетона: " + code);
}

bool TfmAllReady::validatePage()
{
    SetupReaderPort = edCom->value();
    SetupReaderOn = chbComON->isChecked();
    SetupOwnProtocol = !chbMotorola->isChecked();
    SetupReaderConfirm = chbPoln->isChecked();
    const QString device = cbDevice->device();
    // The device an update suggests comes from settings.ini, which the
    // operators write: it is taken as if typed here, only where it is a
    // serial port.
    if (SetupReaderOn) {
        if (const QString why = SerialDeviceProblem(device, cbDevice->folders); !why.isEmpty()) {
            ShowMessage(QString("Устройство %1 не подходит для считывателя: %2. Выберите последовательный порт "
                                "считывателя из списка.")
                            .arg(device, why),
                        MessageKind::Error);
            return false;
        }
    }
    SetupReaderDevice = OnBoardPortNumber(device, cbDevice->folders) > 0 ? QString() : device;
    return true;
}
