#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QSpinBox>

#include "SerialDeviceBox.h"

// The workstation settings: the desktop reader and the display switches read
// at login.
class TfmSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfmSettings(QWidget* parent = nullptr);

    QCheckBox* chbComON = nullptr;
    QSpinBox* edCom = nullptr; // numeric only: the port is always an integer
    // The reader's device: the on-board port of edCom's number, or a USB or
    // ACM device (settings.ini [comnumber] device). Choosing an on-board
    // port sets the number; changing the number chooses its on-board port.
    TSerialDeviceBox* cbDevice = nullptr;
    QComboBox* cbRead = nullptr;
    QCheckBox* chbPoln = nullptr;
    QCheckBox* chbRestore = nullptr;
    QCheckBox* chbSound = nullptr;
    QCheckBox* chbAlert = nullptr;
    QPushButton* RzBitBtn1 = nullptr; // "Сохранить"
    QPushButton* RzBitBtn2 = nullptr; // "Отмена"

    // Fills the controls from the globals.
    void FormActivate();
    void chbComONClick();
    // Sets the globals, writes settings.ini and closes. A file that cannot
    // be written is told and logged; the globals stay as they were and the
    // dialog stays open with the operator's choices.
    void RzBitBtn1Click();

private:
    void edComChange();
    void cbDeviceChange();
};

extern TfmSettings* fmSettings;

// Creates the dialog on first use and runs it modally.
void ShowSettingsForm();

// At start-up, once the data module knows its settings files: a file that
// cannot serve as one (IniFile::problem) is told to the operator, and the
// program goes on with the defaults of its keys.
void WarnUnusableSettings();
