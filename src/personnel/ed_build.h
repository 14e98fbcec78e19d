#pragma once
#include "RowSnapshot.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// A building as its editor saves it.
struct TBuildingData {
    int buildId = 0; // 0: a new building, which gets its id when saved
    QString name;
    QString addr;
    QString notes;
    dbkit::RowSnapshot loaded; // the row as the editor read it; none for a new one
};
// Writes the building in one transaction. date_record and oper_id record who
// created it: an edit leaves them. Throws dbkit::RowChangedError when the
// building was changed or removed elsewhere since the editor read it.
void SaveBuilding(TBuildingData& data);

// The building editor.
class TfmEdBuild : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdBuild(QWidget* parent = nullptr);
    ~TfmEdBuild() override;

    QLineEdit* edName;
    QLineEdit* edAddr;
    QLineEdit* edNotes;
    QPushButton* bbSave;
    QPushButton* bbCancel;

    bool Saved = false;
    bool EditMode = false;
    int BuildId = 0;
    dbkit::RowSnapshot LoadedRow;

    void NewBuild();
    void LoadBuild(int buildId);
    void bbSaveClick();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TfmEdBuild* fmEdBuild;

bool ShowNewBuildForm();
bool ShowEdBuildForm(int buildId);
