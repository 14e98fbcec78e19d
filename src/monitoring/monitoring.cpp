#include "monitoring.h"

#include "delarc.h"
#include "eventsarc.h"
#include "refevents.h"
#include "registry.h"

void registerMonitoringWindows()
{
    RegisterWindow({WellKnownForms::RefEvents, "События", "miRefEvents", [] { ShowRefEventsForm(); },
                    [] { return static_cast<QWidget*>(fmRefEvents); }});
    RegisterWindow({WellKnownForms::EventsArc, "Архив событий", "", [] { ShowEventsArcForm(); },
                    [] { return static_cast<QWidget*>(fmEventsArc); }});
    RegisterWindow({WellKnownForms::DelArc, "Управление архивами", "", [] { ShowDelArcForm(); },
                    [] { return static_cast<QWidget*>(fmDelArc); }});
}
