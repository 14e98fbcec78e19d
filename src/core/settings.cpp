/*
 * Lets the operator edit the workstation switches kept in the session globals and settings.ini.
 * ShowSettingsForm keeps one dialog, refills it from the globals through FormActivate at each
 * opening and runs it modally. Port number and device box describe the same reader, so a change in
 * either is carried to the other. Saving puts the new values into the globals, writes them out,
 * and takes the globals back if any write fails; cancelling leaves both untouched.
 */
#include "settings.h"

#include "MessageBox.h"
#include "ModalRunner.h"
#include "fmDM.h"
#include "globalex.h"
#include "operlog.h"
#include "session.h"
#include "theme.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

TfmSettings* fmSettings = nullptr;

// The window hints leave a title bar without a close button, so the dialog is left through its own
// buttons or the Esc key.
TfmSettings::TfmSettings(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("fmSettings");
    setWindowTitle(QStringLiteral("Настройки рабочего места"));

    chbComON = new QCheckBox(QStringLiteral("подключить настольный считыватель"), this);
    chbComON->setObjectName("chbComON");
    edCom = new QSpinBox(this);
    edCom->setObjectName("edCom");
    edCom->setRange(0, 255);
    cbDevice = new TSerialDeviceBox(this);
    cbDevice->setObjectName("cbDevice");
    cbRead = new QComboBox(this);
    cbRead->setObjectName("cbRead");
    // The order is part of the stored setting: ReaderType is the index plus one, so the second
    // entry is saved as 2. New types go at the end, and the numbers must agree with
    // TDeskReaderType.
    cbRead->addItems({"Orvex", "Parsec", "Motorola"});
    chbPoln = new QCheckBox(
        QStringLiteral("использовать настольный считыватель для подтверждения полномочий при удаленном управлении"), this);
    chbPoln->setObjectName("chbPoln");
    chbRestore = new QCheckBox(QStringLiteral("Восстанавливать вид окон с последнего сеанса"), this);
    chbRestore->setObjectName("chbRestore");
    chbSound = new QCheckBox(QStringLiteral("Включить звуки"), this);
    chbSound->setObjectName("chbSound");
    chbAlert = new QCheckBox(QStringLiteral("Показывать новые события в реальном времени"), this);
    chbAlert->setObjectName("chbAlert");
    RzBitBtn1 = new QPushButton(QStringLiteral("Сохранить"), this);
    RzBitBtn1->setObjectName("RzBitBtn1");
    RzBitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    RzBitBtn2->setObjectName("RzBitBtn2");

    auto* reader = new QGroupBox(QStringLiteral("Настольный считыватель"), this);
    auto* readerForm = new QFormLayout(reader);
    readerForm->addRow(chbComON);
    readerForm->addRow(QStringLiteral("№ COM-порта считывателя:"), edCom);
    readerForm->addRow(QStringLiteral("Устройство:"), cbDevice);
    readerForm->addRow(QStringLiteral("Тип считывателя:"), cbRead);
    readerForm->addRow(chbPoln);
    auto* display = new QGroupBox(QStringLiteral("Параметры отображения"), this);
    auto* displayBox = new QVBoxLayout(display);
    displayBox->addWidget(chbRestore);
    displayBox->addWidget(chbSound);
    displayBox->addWidget(chbAlert);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RzBitBtn1);
    buttons->addWidget(RzBitBtn2);
    auto* root = new QVBoxLayout(this);
    root->addWidget(reader);
    root->addWidget(display);
    root->addLayout(buttons);

    connect(chbComON, &QCheckBox::toggled, this, &TfmSettings::chbComONClick);
    connect(edCom, &QSpinBox::valueChanged, this, &TfmSettings::edComChange);
    // The activated signal comes only from the operator's own choice, so a selection made in code
    // by edComChange does not come back through cbDeviceChange.
    connect(cbDevice, &QComboBox::activated, this, &TfmSettings::cbDeviceChange);
    ConnectGuarded(RzBitBtn1, &QPushButton::clicked, this, &TfmSettings::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    ApplyTheme(this);
}

void TfmSettings::FormActivate()
{
    // The number goes first: a changed value fires edComChange, which selects an on-board device.
    // The refill after it then has the last word, so a saved device such as /dev/ttyUSB0 is not
    // replaced by the one belonging to the port number.
    edCom->setValue(ReaderComPort);
    cbDevice->refill(ReaderComDevice.isEmpty() ? OnBoardPortDevice(ReaderComPort, cbDevice->folders)
                                               : ReaderComDevice);
    chbComON->setChecked(ReaderComOn);
    // Type 0 (no reader) selects nothing.
    cbRead->setCurrentIndex(ReaderType - 1);
    chbPoln->setChecked(ReaderConfirmOn);
    chbRestore->setChecked(RestoreGrids);
    chbSound->setChecked(SoundOn);
    chbAlert->setChecked(LiveEventsOn);
    // setChecked emits toggled only when the state changes, so the call is made here as well to
    // bring the reader's fields in line with the box.
    chbComONClick();
}

void TfmSettings::chbComONClick()
{
    const bool on = chbComON->isChecked();
    edCom->setEnabled(on);
    cbDevice->setEnabled(on);
    chbPoln->setEnabled(on);
    cbRead->setEnabled(on);
}

void TfmSettings::edComChange() { cbDevice->select(OnBoardPortDevice(edCom->value(), cbDevice->folders)); }

void TfmSettings::cbDeviceChange()
{
    const int number = OnBoardPortNumber(cbDevice->device(), cbDevice->folders);
    // A device that is not an on-board port has no number; the spin box then keeps its last value.
    if (number > 0) {
        // Without the blocker the new number would fire edComChange and select a device again over
        // the operator's choice.
        const QSignalBlocker quiet(edCom);
        edCom->setValue(number);
    }
}

void TfmSettings::RzBitBtn1Click()
{
    // The values as they were, for the way back when the file cannot be written. The initialiser
    // below fills the members by position, so a new switch must be added at the same place in
    // both.
    struct Switches {
        int comPort;
        QString comDevice;
        bool comOn;
        int type;
        bool confirm, restore, sound, live;
    };
    const Switches before{ReaderComPort, ReaderComDevice, ReaderComOn,  ReaderType,
                          ReaderConfirmOn, RestoreGrids,  SoundOn,      LiveEventsOn};
    ReaderComPort = edCom->value();
    // An on-board port is kept as its number alone, as it always was.
    const QString device = cbDevice->device();
    // With /dev/ttyS2 chosen the number 3 is enough and the device stays empty; /dev/ttyUSB0 is
    // kept by name, and a name that is not empty takes precedence over the number when the dialog
    // is filled.
    ReaderComDevice = OnBoardPortNumber(device, cbDevice->folders) > 0 ? QString() : device;
    ReaderComOn = chbComON->isChecked();
    ReaderType = cbRead->currentIndex() + 1; // -1 when nothing is chosen: 0
    ReaderConfirmOn = chbPoln->isChecked();
    RestoreGrids = chbRestore->isChecked();
    SoundOn = chbSound->isChecked();
    LiveEventsOn = chbAlert->isChecked();

    IniFile& ini = DM->rzIni;
    // Each write stands to the left of "&& ok", so it is carried out even after an earlier one
    // failed, and a single failure keeps `ok` false to the end.
    bool ok = ini.writeInteger("comnumber", "comnumber", ReaderComPort);
    // The key is deleted for an on-board port; an old device left in the file would be read at the
    // next login and win over the number.
    ok = (ReaderComDevice.isEmpty() ? ini.deleteKey("comnumber", "device")
                                    : ini.writeString("comnumber", "device", ReaderComDevice)) &&
        ok;
    ok = ini.writeBool("comnumberon", "comnumberon", ReaderComOn) && ok;
    ok = ini.writeInteger("own", "own", ReaderType) && ok;
    ok = ini.writeBool("flyupravaon", "flyupravaon", ReaderConfirmOn) && ok;
    // Edited by the event-kind window; written back as it stands.
    ok = ini.writeBool("need_alarm", "need_alarm", NeedAlarm) && ok;
    ok = ini.writeBool("restoregrids", "restoregrids", RestoreGrids) && ok;
    ok = ini.writeBool("sound_on", "sound_on", SoundOn) && ok;
    ok = ini.writeBool("alert_on", "alert_on", LiveEventsOn) && ok;
    // The running program goes back to its former switches, so it does not work with values
    // reported as not saved. The dialog stays open with the operator's entries for another try.
    if (!ok) {
        ReaderComPort = before.comPort;
        ReaderComDevice = before.comDevice;
        ReaderComOn = before.comOn;
        ReaderType = before.type;
        ReaderConfirmOn = before.confirm;
        RestoreGrids = before.restore;
        SoundOn = before.sound;
        LiveEventsOn = before.live;
        ShowMessage(QStringLiteral("Не удается сохранить настройки. Проверьте наличие прав на запись в файл ") +
                        ini.fileName(),
                    MessageKind::Error);
        AddOperLog(olError, objectName() + " Cannot write " + ini.fileName(), WorkstationName);
        return;
    }
    accept();
}

void ShowSettingsForm()
{
    if (!fmSettings)
        fmSettings = new TfmSettings(QApplication::activeWindow());
    // The dialog outlives its closing, so entries abandoned with Cancel would still stand in it
    // without this refill.
    fmSettings->FormActivate();
    RunModal(fmSettings);
}

void WarnUnusableSettings()
{
    // One message for them all: an account outside the installation's group
    // reads none of the files, and a box per file tells it three times.
    QStringList problems;
    // The same problem text from several files is listed once; the order of the files sets the
    // order in the message.
    for (const IniFile* ini : {&DM->rzIni, &DM->rzIniColor, &DM->rzView})
        if (const QString problem = ini->problem(); !problem.isEmpty() && !problems.contains(problem))
            problems << problem;
    if (!problems.isEmpty())
        ShowMessage(problems.join("\n\n"), MessageKind::Warning);
}
