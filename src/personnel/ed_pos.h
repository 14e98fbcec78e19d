#pragma once
#include "RowSnapshot.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// A position as its editor saves it.
struct TPositionData {
    int posId = 0; // 0: a new position, which gets its id when saved
    QString name;
    QString notes;
    dbkit::RowSnapshot loaded; // the row as the editor read it; none for a new one
};
// Writes the position in one transaction; each save stamps date_record and
// oper_id with the operator who saved it. Throws dbkit::RowChangedError when
// the position was changed or removed elsewhere since it was read.
void SavePosition(TPositionData& data);

// The position editor.
class TfmEdPos : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdPos(QWidget* parent = nullptr);
    ~TfmEdPos() override;

    QLineEdit* edName;
    QLineEdit* edNotes;
    QPushButton* bbSave;
    QPushButton* bbCancel;

    bool Saved = false;
    bool EditMode = false;
    int PosId = 0;
    dbkit::RowSnapshot LoadedRow;

    void NewPos();
    void LoadPos(int posId);
    void bbSaveClick();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TfmEdPos* fmEdPos;

bool ShowNewPosForm();
bool ShowEdPosForm(int posId);
