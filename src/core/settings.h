#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QSpinBox>

// The workstation settings: the desktop reader and the display switches read
// at login.
class TfmSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfmSettings(QWidget* parent = nullptr);

    QCheckBox* chbComON = nullptr;
    QSpinBox* edCom = nullptr; // numeric only: the port is always an integer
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
    // Sets the globals, writes settings.ini and closes.
    void RzBitBtn1Click();
};

extern TfmSettings* fmSettings;

// Creates the dialog on first use and runs it modally.
void ShowSettingsForm();
