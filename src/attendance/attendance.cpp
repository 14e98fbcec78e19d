#include "attendance.h"

#include "registry.h"

void registerAttendanceWindows()
{
}
