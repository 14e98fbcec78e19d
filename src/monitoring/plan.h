#pragma once

#include "commandjournal.h"

// The deferred-command journal's filter, as the operator set it; its period
// is that of creation.
struct TPlanFilter : TCommandJournalFilter {
    bool future = false;  // also the rows whose next run is still ahead
    bool periodicOnly = false;
};

// The journal's select (newest first) and the count of what it lists, with
// every value bound.
TJournalSql PlanJournalSql(const TPlanFilter& filter);

// Cancels a deferred row that still waits or repeats: deletes it. A row the
// hardware server finished meanwhile (a one-off done or failed) is left
// alone: false then. Commits.
bool CancelPlanCommand(int commandId);

// Sets a failed deferred row waiting again, with its id and its time; false
// when it has not failed (any more). Commits.
bool RepeatPlanCommand(int commandId);

// The journal of deferred and periodic commands.
class TfmPlan : public TCommandJournal {
    Q_OBJECT
public:
    explicit TfmPlan(QWidget* parent = nullptr);
    ~TfmPlan() override;

    QToolButton* bbAdd;
    QCheckBox* chbFuture;
    QCheckBox* chbEx;

    // The filter as the panel shows it now.
    TPlanFilter Filter() const;

    void bbRefreshClick() override;
    void bbAddClick();

public slots:
    void FormActivate() override;

protected:
    void addLeftFields(QGridLayout* left) override;
    void addRightFields(QGridLayout* right) override;
};

extern TfmPlan* fmPlan;

void ShowPlanForm();
