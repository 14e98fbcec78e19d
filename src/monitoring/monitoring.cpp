#include "monitoring.h"

#include "events.h"
#include "refevents.h"
#include "registry.h"

void registerMonitoringWindows()
{
    RegisterEventsWindow();
    RegisterWindow({WellKnownForms::RefEvents, "События", "miRefEvents", [] { ShowRefEventsForm(); },
                    [] { return static_cast<QWidget*>(fmRefEvents); }});
}
