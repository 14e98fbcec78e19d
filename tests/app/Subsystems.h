#pragma once

#include "attendance.h"
#include "hardware.h"
#include "help.h"
#include "monitoring.h"
#include "opers.h"
#include "personnel.h"

// Every subsystem's windows and event hooks, registered as the program body
// registers them.
inline void RegisterEverySubsystem()
{
    registerHelpWindow();
    registerOperatorWindows();
    registerPersonnelWindows();
    registerHardwareWindows();
    registerMonitoringWindows();
    registerAttendanceWindows();
}
