#include "hardware.h"

#include "registry.h"

void registerHardwareWindows()
{
}
