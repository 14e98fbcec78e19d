#pragma once

#include "tabel.h"

// The basic timesheet: the first and the last pass of each day, whatever
// the room.
class TfmT12Simple : public TTabelForm {
    Q_OBJECT
public:
    explicit TfmT12Simple(QWidget* parent = nullptr);
    ~TfmT12Simple() override;

    QCheckBox* chbHalfTime;
    // The window's own read transaction (read committed, read only).
    std::unique_ptr<dbkit::Transaction> trTime;

protected:
    QString statement(int runId) const override;
    void fillWorkSets(int runId) override;
    void deleteWorkRows(int runId) override;
};

extern TfmT12Simple* fmT12Simple;

void ShowT12SimpleForm();
