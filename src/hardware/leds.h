#pragma once
#include "reflist.h"

// The list of indication profiles (an MDI child of the main window).
class TfmLeds : public TRefListForm {
    Q_OBJECT
public:
    explicit TfmLeds(QWidget* parent = nullptr);
    ~TfmLeds() override;

    dbkit::DataSet* quPos = quExec;
    DataGrid* RzDBGrid2 = RzDBGrid1;
    QToolButton* RzToolButton1; // close

    // The profile the list stands on (0: none).
    int CurrentLedId() const;

    // Edit needs a profile, delete one of the operator's own.
    void SetVisButtons() override;
    void bbDelTokenClick() { bbDelClick(); }
};

extern TfmLeds* fmLeds;

void ShowLedsForm();
