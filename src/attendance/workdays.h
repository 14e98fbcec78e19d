#pragma once
#include "reflist.h"

#include <QStringList>

// The shift schedules that use shift dayId on any of their days, by name.
QStringList WorkDayUsers(int dayId);
// Why shift dayId cannot be deleted now, in the operator's words; empty when
// it can be.
QString WorkDayDeleteRefusal(int dayId);
// Deletes the shift in one transaction of DM->trWrite. Commits.
void DeleteWorkDay(int dayId);

// "Рабочие смены": the list of work shifts. It has no right of its own and
// takes those of the shift schedules ("fmWorkMask").
class TfmWorkDays : public TRefListForm {
    Q_OBJECT
public:
    explicit TfmWorkDays(QWidget* parent = nullptr);
    ~TfmWorkDays() override;
};

extern TfmWorkDays* fmWorkDays;

void ShowWorkDaysForm();
