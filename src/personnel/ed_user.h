#pragma once
#include "ed_userexec.h"
#include "personnel.h"

#include "DetailRows.h"
#include "RowSnapshot.h"
#include "editorpicture.h"

#include <QDialog>
#include <QString>
#include <memory>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;
class DataGrid;
class TComboValues;
class TDateField;
class TMyDBImage;
namespace dbkit {
class DataSet;
class Transaction;
}

// The employee editor: the users row, its picture in the image store and
// its shift-schedule rows (user_exec), all written by one save.
class TfmEdUser : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdUser(QWidget* parent = nullptr);
    ~TfmEdUser() override;

    QLineEdit* edFam;
    QLineEdit* edName;
    QLineEdit* edSName;
    TComboValues* cbSign;
    QComboBox* cbSex;
    QTabWidget* PageControl1;
    QWidget* tshExec;
    TComboValues* cbFirm;
    QToolButton* sbFirm;
    TComboValues* cbDep;
    QToolButton* RzToolbarButton2;
    TComboValues* cbPos;
    QToolButton* sbPos;
    TDateField* dtFirstDay;
    QLineEdit* edTabnum;
    TDateField* edBirth;
    QLineEdit* edAddr;
    QLineEdit* edPassport;
    QLineEdit* edPhone;
    QLineEdit* edNote;
    QLineEdit* edEmail;
    TMyDBImage* MyDBImage1;
    QToolButton* bbPhoto; // "Добавить фото..."
    QMenu* PopupMenu1;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    DataGrid* dgExec;
    TComboValues* cbShed;
    QPushButton* bbSave;
    QPushButton* bbCancel;

    // The picture row (photoes) and the schedule rows (cached until the save).
    std::unique_ptr<dbkit::DataSet> quPH;
    std::unique_ptr<dbkit::DataSet> quExec;

    bool Saved = false;
    bool EditMode = false;
    int UserId = 0;
    int PhotoId = 0;
    // New: the new picture waits in quPH; FromStore: PhotoId was chosen.
    TPictureChange PhotoState = TPictureChange::Unchanged;
    TUserExec ExecRec;
    // The users row as the editor read it; the save of an existing employee
    // refuses when another workstation changed it meanwhile.
    dbkit::RowSnapshot LoadedRow;
    dbkit::DetailSnapshot LoadedExec;

    void NewUser();
    void LoadUser(int userId);
    // Reads the employee again after a refused save: the stored values
    // replace the operator's input.
    void ReloadUser();
    int NextTabNum();
    void OpenExec(int userId);
    QString FullName() const;

    void bbSaveClick();
    void bbCancelClick();
    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void cbShedChange();
    void cbFirmExit();
    void sbFirmClick();
    void RzToolbarButton2Click();
    void sbPosClick();

    void LoadPhotoFile(const QString& fileName);
    void PastePhoto();
    void DeletePhoto();
    // "с веб-камеры" / "сканировать...": a new picture row only when a
    // picture arrived.
    void CapturePhoto(bool scan);
    // "выбрать...": a picture of the image store.
    void ChooseStoredPhoto();
    void SavePhotoFile(const QString& fileName);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // The parts of the window, in the order the constructor builds them:
    // the name and sign boxes above the pages, then the pages
    // "Служебные данные", "Личные данные" (with the picture) and
    // "Сменный график".
    void buildNames(QVBoxLayout* lay);
    void buildJobPage();
    void buildPersonalPage();
    void buildExecPage();
    void placeShedCombo();
    void fillSchedules();

    // What the picture menu does with quPH, MyDBImage1 and PhotoState.
    TEditorPicture picture_{PhotoState};
};

extern TfmEdUser* fmEdUser;

bool ShowNewUserForm(int& NewUserId);
bool ShowCloneUserForm(int& NewUserId, int SourceUserId);
// ShowEdUserForm: personnel.h
