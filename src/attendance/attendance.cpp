#include "attendance.h"

#include "registry.h"
#include "t12simple.h"
#include "tabel.h"

void registerAttendanceWindows()
{
    RegisterWindow({WellKnownForms::Tabel, "Табель отработанного времени (расширенный)", "miT12",
                    [] { ShowTabelForm(); }, [] { return static_cast<QWidget*>(fmTabel); }});
    RegisterWindow({WellKnownForms::T12Simple, "Табель отработанного времени (базовый)", "miT12Simple",
                    [] { ShowT12SimpleForm(); }, [] { return static_cast<QWidget*>(fmT12Simple); }});
}
