#pragma once
#include "RowSnapshot.h"

#include <QDialog>
#include <QString>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TComboValues;
class TDateField;
class TDeskReader;
class TTimeEdit;

// The visitor editor: a visitor (a users row with visitor = 'Y') and his
// one pass (a tokens row holding a profile's rights). Opened modally by the
// visitor list only.
class TfmEdVisitor : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdVisitor(QWidget* parent = nullptr);
    ~TfmEdVisitor() override;

    QLineEdit* edFam;
    QLineEdit* edName;
    QLineEdit* edSName;
    TComboValues* cbFirm;
    TComboValues* cbDep;
    QLineEdit* edNote;     // "Цель визита"
    QLineEdit* edPassport; // "Паспорт"
    TComboValues* cbProf;
    QLineEdit* edToken;
    TDateField* bDate;
    TTimeEdit* bTime;
    TDateField* eDate;
    TTimeEdit* eTime;
    QLineEdit* edDays;
    QCheckBox* chbOneTime;
    TComboValues* cbZones;
    QCheckBox* chbZayav;
    QPushButton* bbSave;
    QPushButton* bbCancel;
    TDeskReader* ApdComPort1;

    bool IsEdit = false;
    bool Saved = false;
    int UserId = 0;
    int TokenId = 0;
    QString OldTokenCode;
    // The visitor's row and his pass's token row as the editor read them.
    dbkit::RowSnapshot LoadedRow;
    dbkit::RowSnapshot LoadedPass;
    int ProfileId = 0;
    // 1 while the end date is edited, 0 while the days are, -1 otherwise.
    int DateFieldMode = 0;

    void NewVisitor();
    void EditVisitor(int userId);
    void LoadVisitor();
    // Reads the visitor (or, for a new one, the pass's token) again after a
    // refused save: the stored values replace the operator's input.
    void ReloadVisitor();
    // True when the code in the field is a stored token's.
    bool LookupToken();

    void bbSaveClick();
    void bbCancelClick();
    // A code the operator finished typing, or the reader gave.
    void edTokenChange(const QString& code);
    void edDaysChange();
    void bDateChange();
    void cbFirmChange();
    void FormActivate();
    void FormClose();

    // Surname, first name and patronymic separated by blanks.
    QString FullName() const;
    // "id=N "full name", ф.="firm" отд.="department"" as the log names a visitor.
    QString PersonLogText(int userId) const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    // The default visit times of sview.ini [edvisitor].
    void loadVisitTimes();
    // Today, two days, the default times.
    void defaultPeriod();
    // The checks before a save; code receives the token_code_number (empty
    // for a visitor saved without a pass).
    bool checkInput(QString& code);

    // The code in the field came from the desktop reader, not the keyboard.
    bool codeFromReader_ = false;
    bool syncing_ = false;
    bool activated_ = false;
    bool closed_ = false;
};

extern TfmEdVisitor* fmEdVisitor;

// A new visitor; NewUserId receives his user_id when saved.
bool ShowNewVisitorForm(int& NewUserId);
// An existing visitor; failures inside are logged and return false.
bool ShowEdVisitorForm(int UserId);
