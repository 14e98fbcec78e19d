#pragma once
#include "reflist.h"

#include <memory>

class QPushButton;

// Deletes a position in one transaction: its employees are left without a
// position (the database does the same for operators).
void DeletePosition(int posId);

// The job positions: a browser (an MDI child that lives until closed) or,
// with its choose panel shown, a picker run modally inside a dialog of its
// own. A picker is always a separate instance, so an open browser is never
// taken over by it.
class TfmPos : public TRefListForm {
    Q_OBJECT
public:
    explicit TfmPos(bool picker, QWidget* parent = nullptr);
    ~TfmPos() override;

    dbkit::DataSet* quPos = quExec;
    DataGrid* RzDBGrid2 = RzDBGrid1;
    QWidget* paChiose;
    QPushButton* bbChoose;

    std::unique_ptr<report::Report> frxReport1;

    // Picker state.
    bool Chosen = false;
    int ChosenPosId = 0;
    QString ChosenPosName;

    // The rights only: the buttons stay enabled on an empty list.
    void SetVisButtons() override;
    int currentPosId() const;

    void bbChooseClick();
    void bbCloseClick() override;

private:
    bool picker_;
};

extern TfmPos* fmPos;

void ShowPosForm();
// Runs the positions picker modally; true and the chosen position when the
// operator chose one.
bool ChoosePosition(int& posId, QString& posName);
