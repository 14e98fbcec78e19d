#pragma once
#include "reflist.h"

#include <memory>

// How many people carry the status.
int UserSignCount(int signId);
// Deletes a status in one transaction; the people who carried it are left
// without a status.
void DeleteUserSign(int signId);

// The user statuses: an ordinary modeless window with a toolbar button on the
// main window. It browses in a read transaction of its own.
class TfmUsStat : public TRefListForm {
    Q_OBJECT
public:
    explicit TfmUsStat(QWidget* parent = nullptr);
    ~TfmUsStat() override;

    dbkit::DataSet* quPos = quExec;
    DataGrid* RzDBGrid2 = RzDBGrid1;
    QWidget* paChiose;

    std::unique_ptr<report::Report> frxReport1;

    // The rights only: the buttons stay enabled on an empty list.
    void SetVisButtons() override;
    int currentSignId() const;

    void bbCloseClick() override;
};

extern TfmUsStat* fmUsStat;

void ShowUsStatForm();
