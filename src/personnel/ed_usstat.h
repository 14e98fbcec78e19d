#pragma once
#include "RowSnapshot.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// A user status as its editor saves it.
struct TUserSignData {
    int signId = 0; // 0: a new status, which gets its id when saved
    QString name;
    QString note;
    dbkit::RowSnapshot loaded; // the row as the editor read it; none for a new one
};
// Writes the status in one transaction; throws dbkit::RowChangedError when
// it was changed or removed elsewhere since the editor read it.
void SaveUserSign(TUserSignData& data);

// The user status editor.
class TfmEdUsStat : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdUsStat(QWidget* parent = nullptr);
    ~TfmEdUsStat() override;

    QLineEdit* edName;
    QLineEdit* edNotes;
    QPushButton* bbSave;
    QPushButton* bbCancel;

    bool IsEdit = false;
    bool Saved = false;
    int SignId = 0;
    dbkit::RowSnapshot LoadedRow;

    void NewStatus();
    void LoadStatus(int signId);
    void bbSaveClick();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TfmEdUsStat* fmEdUsStat;

bool ShowNewUsStatForm();
bool ShowEdUsStatForm(int signId);
