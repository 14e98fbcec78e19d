#pragma once
#include "ctrlgrsave.h"
#include "reflist.h"

// The named controller groups with the members of the current one.
class TfmCtrlGr : public TRefListForm {
    Q_OBJECT
public:
    explicit TfmCtrlGr(QWidget* parent = nullptr);
    ~TfmCtrlGr() override;

    dbkit::DataSet* quGroups = quExec;
    dbkit::DataSet* quMembers;
    DataGrid* grGroups = RzDBGrid1;
    DataGrid* grMembers;

    // The group the list stands on (0: none).
    int GroupId = 0;

    void OpenGroups() { OpenList(); }

private:
    void currentChanged();
};

extern TfmCtrlGr* fmCtrlGr;

void ShowCtrlGrForm();
