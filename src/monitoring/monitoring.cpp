#include "monitoring.h"

#include "registry.h"

void registerMonitoringWindows()
{
}
