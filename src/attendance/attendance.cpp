#include "attendance.h"

#include "registry.h"
#include "timet.h"
#include "timetsimple.h"

void registerAttendanceWindows()
{
    RegisterWindow({WellKnownForms::TimeTSimple, "Учет рабочего времени (базовый)", "miTimeSimple",
                    [] { ShowTimeTSimpleForm(); }, [] { return static_cast<QWidget*>(frmTimeTSimple); }});
    RegisterWindow({WellKnownForms::TimeT, "Учет рабочего времени (расширенный)", "miTime", [] { ShowTimeTForm(); },
                    [] { return static_cast<QWidget*>(frmTimeT); }});
}
