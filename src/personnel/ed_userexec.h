#pragma once
#include <QDateTime>
#include <QDialog>
#include <QString>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TComboValues;

// One shift-schedule assignment as the employee editor and the row dialog
// pass it between them.
struct TUserExec {
    int user_id = 0;
    int exec_id = 0;
    QDateTime begin_action;
    QDateTime begin_exec;
    QString name; // the schedule's name
};

// The small dialog that picks a schedule for an employee and the dates it
// applies from.
class TfrmEdUserExec : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEdUserExec(QWidget* parent = nullptr);
    ~TfrmEdUserExec() override;

    QLabel* laName;
    TComboValues* cbExec;
    QDateEdit* edBAction;
    QCheckBox* chbInd;
    QLabel* StaticText3;
    QDateEdit* edBExec;
    QLineEdit* edDays;
    QLabel* laDays;
    QPushButton* bbSave;
    QPushButton* bbCancel;

    TUserExec Rec;
    bool Saved = false;
    bool EditMode = false;

    void chbIndClick();
    void edDaysChange();
    void DateExit();
    void bbSaveClick();
    void bbCancelClick();
};

extern TfrmEdUserExec* frmEdUserExec;

bool ShowNewUserExecForm(TUserExec& Rec, const QString& FullName);
bool ShowEdUserExecForm(TUserExec& Rec, const QString& FullName);
