#include "monitoring.h"

#include "refevents.h"
#include "registry.h"

void registerMonitoringWindows()
{
    RegisterWindow({WellKnownForms::RefEvents, "События", "miRefEvents", [] { ShowRefEventsForm(); },
                    [] { return static_cast<QWidget*>(fmRefEvents); }});
}
