/*
 * Hands the main window's registry one entry per attendance window: a WellKnownForms key, the
 * title, a menu item name, and two lambdas. The first lambda shows the window and the second
 * returns the window's global pointer. Nothing is opened here; the lambdas run later, when the
 * registry calls them.
 */
#include "attendance.h"

#include "absence.h"
#include "numpeople.h"
#include "place.h"
#include "registry.h"
#include "t12simple.h"
#include "tabel.h"
#include "timet.h"
#include "timetsimple.h"
#include "workdays.h"
#include "workmask.h"

void registerAttendanceWindows()
{
    // The getter reads the global at the time of the call, so it also finds a window created after
    // registration. The cast to QWidget* needs the full class, which is why each window's header
    // is included above.
    RegisterWindow({WellKnownForms::WorkMask, "Сменные графики", "miWorkMask", [] { ShowWorkMaskForm(); },
                    [] { return static_cast<QWidget*>(fmWorkMask); }});
    // Opened from the schedule list only: no menu item of its own.
    RegisterWindow({WellKnownForms::WorkDays, "Рабочие смены", QString(), [] { ShowWorkDaysForm(); },
                    [] { return static_cast<QWidget*>(fmWorkDays); }});
    RegisterWindow({WellKnownForms::TimeTSimple, "Учет рабочего времени (базовый)", "miTimeSimple",
                    [] { ShowTimeTSimpleForm(); }, [] { return static_cast<QWidget*>(frmTimeTSimple); }});
    RegisterWindow({WellKnownForms::TimeT, "Учет рабочего времени (расширенный)", "miTime", [] { ShowTimeTForm(); },
                    [] { return static_cast<QWidget*>(frmTimeT); }});
    // Here the menu name and the key differ: miT12 opens fmTabel, while the basic timesheet has
    // miT12Simple.
    RegisterWindow({WellKnownForms::Tabel, "Табель отработанного времени (расширенный)", "miT12",
                    [] { ShowTabelForm(); }, [] { return static_cast<QWidget*>(fmTabel); }});
    RegisterWindow({WellKnownForms::T12Simple, "Табель отработанного времени (базовый)", "miT12Simple",
                    [] { ShowT12SimpleForm(); }, [] { return static_cast<QWidget*>(fmT12Simple); }});
    RegisterWindow({WellKnownForms::Absence, "Невыходы по уважительным причинам", "miAbsence",
                    [] { ShowAbsenceForm(); }, [] { return static_cast<QWidget*>(fmAbsence); }});
    RegisterWindow({WellKnownForms::Place, "Присутствующие и отсутствующие", "miPlace", [] { ShowPlaceForm(); },
                    [] { return static_cast<QWidget*>(fmPlace); }});
    RegisterWindow({WellKnownForms::NumPeople, "Число посетителей на объекте", "miNumPeople",
                    [] { ShowNumPeopleForm(); }, [] { return static_cast<QWidget*>(fmNumPeople); }});
}
