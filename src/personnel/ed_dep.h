#pragma once
#include "RowSnapshot.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class TComboValues;

// A department as its editor saves it.
struct TDepartmentData {
    int depId = 0; // 0: a new department, which gets its id when saved
    QString name;
    QString notes;
    int firmId = 0;
    int profileId = 0;
    int execId = 0;
    dbkit::RowSnapshot loaded; // the row as the editor read it; none for a new one
};
// Writes the department in one transaction; an edit stores "-" for an empty
// note. An operator scoped by department gets the scope row of a new one.
// Throws dbkit::RowChangedError when the department was changed or removed
// elsewhere since the editor read it.
void SaveDepartment(TDepartmentData& data);

// The department editor.
class TfmEdDep : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdDep(QWidget* parent = nullptr);
    ~TfmEdDep() override;

    QLineEdit* edName;
    TComboValues* cbFirm;
    TComboValues* cbProf;
    TComboValues* cbExec;
    QLineEdit* edNotes;
    QPushButton* bbSave;
    QPushButton* bbCancel;

    bool Saved = false;
    bool EditMode = false;
    int DepId = 0;
    int FirmId = 0;
    int BuildId = 0;
    dbkit::RowSnapshot LoadedRow;

    void NewDep(int firmId);
    void LoadDep(int depId);
    void bbSaveClick();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TfmEdDep* fmEdDep;

bool ShowNewDepForm(int firmId);
bool ShowEdDepForm(int depId);
