#include "monitoring.h"

#include "doorst.h"
#include "events.h"
#include "refevents.h"
#include "registry.h"

void registerMonitoringWindows()
{
    RegisterEventsWindow();
    RegisterWindow({WellKnownForms::RefEvents, "События", "miRefEvents", [] { ShowRefEventsForm(); },
                    [] { return static_cast<QWidget*>(fmRefEvents); }});
    RegisterWindow({WellKnownForms::Doorst, "Охранная подсистема", "miHard", [] { ShowDoorstForm(); },
                    [] { return static_cast<QWidget*>(fmDoorst); }});
    // The monitor follows the controller that reported; the hardware
    // server's stop touches them all.
    RegisterEventHook(EvCtrl, WellKnownForms::Doorst, [](const TDbEvent& e) {
        fmDoorst->RefreshSectionTree(e.ctrlId);
        fmDoorst->RefreshCtrlNodes(e.ctrlId);
        fmDoorst->RefreshLoops(e.ctrlId);
    });
    RegisterEventHook(EvDevpollClosed, WellKnownForms::Doorst, [](const TDbEvent&) {
        fmDoorst->RefreshSectionTree(0);
        fmDoorst->RefreshCtrlNodes(0);
        fmDoorst->RefreshLoops(0);
    });
    RegisterEventHook(EvPassOrNoPass, WellKnownForms::Doorst, [](const TDbEvent&) { fmDoorst->RefreshEvents(); });
}
