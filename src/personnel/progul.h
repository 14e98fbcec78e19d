#pragma once
#include "personnel.h"

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TComboValues;
class TDateField;

// Records one period in which an employee was absent for a valid reason.
class TfrmProgul : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProgul(QWidget* parent = nullptr);
    ~TfrmProgul() override;

    TComboValues* cbUser;
    TDateField* bDate;
    TDateField* eDate;
    QRadioButton* rbOtp;
    QRadioButton* rbBol;
    QRadioButton* rbKom;
    QRadioButton* rbDr;
    QLineEdit* edNotes;
    QPushButton* bbSave;
    QPushButton* bbCancel;

    int UserId = 0;
    bool Saved = false;

    // 'H' vacation, 'B' sick leave, 'K' business trip, 'W' other.
    QChar Cause() const;
    void bbSaveClick();
};

extern TfrmProgul* frmProgul;

// ShowProgulForm: personnel.h
