#pragma once
#include "reflist.h"

#include <QList>
#include <QString>

// Why schedule execId cannot be deleted now, naming who or what still uses
// it (employees' schedule rows, employees, departments, token rights, access
// profiles); empty when nothing does. A schedule deleted under a live
// reference would hand its number to the next new schedule, and those rights
// would follow a schedule nobody chose for them.
QString WorkMaskDeleteRefusal(int execId);
// Deletes the schedule with its days in one transaction of DM->trWrite.
// Commits.
void DeleteWorkMask(int execId);
// Queues the schedule into every controller of kind 1 or more
// (pr_write_exec) and wakes the hardware server, in one transaction of
// DM->trWrite: either every controller gets it or none. Returns the number of
// controllers. Commits.
int WriteWorkMask(int execId);

// "Сменные графики": the shift schedules with the days of the current one.
class TfmWorkMask : public TRefListForm {
    Q_OBJECT
public:
    explicit TfmWorkMask(QWidget* parent = nullptr);
    ~TfmWorkMask() override;

    dbkit::DataSet* quDays;
    DataGrid* dbgrid1; // the days of the current schedule

    QToolButton* bbWorkDays;
    QToolButton* Button1; // "Записать графики в контроллеры"

    void bbWorkDaysClick();
    void Button1Click();
};

extern TfmWorkMask* fmWorkMask;

void ShowWorkMaskForm();
