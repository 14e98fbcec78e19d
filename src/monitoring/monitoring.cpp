/*
 * Fills the main window's registry with the monitoring windows and ties some of them to database
 * events. Registering opens nothing: a window's entry holds one callback that shows the form and
 * another that returns the form's global pointer. Event hooks are filed under a form's key and
 * pass the news on to that form through the same global.
 */
#include "monitoring.h"

#include "commands.h"
#include "delarc.h"
#include "doorst.h"
#include "errors.h"
#include "events.h"
#include "eventsarc.h"
#include "pass.h"
#include "plan.h"
#include "refevents.h"
#include "registry.h"
#include "syslog.h"
#include "uprava.h"
#include "user_actions.h"

void registerMonitoringWindows()
{
    // The passes window brings its own EvPass hook along with its entry, so that hook is not
    // repeated here.
    RegisterEventsWindow();
    RegisterPassWindow();
    // The pointer is read when the callback runs, not now, so a form created later is found and a
    // null pointer stays null through the cast. The cast needs the complete form class, hence the
    // form headers above.
    RegisterWindow({WellKnownForms::RefEvents, "События", "miRefEvents", [] { ShowRefEventsForm(); },
                    [] { return static_cast<QWidget*>(fmRefEvents); }});
    RegisterWindow({WellKnownForms::Uprava, "Управление", "miUprava", [] { ShowUpravaForm(); },
                    [] { return static_cast<QWidget*>(fmUprava); }});
    RegisterWindow({WellKnownForms::Commands, "Команды", "micommand", [] { ShowCommandsForm(); },
                    [] { return static_cast<QWidget*>(fmCommands); }});
    RegisterWindow({WellKnownForms::Plan, "Отложенные команды", "miPlan", [] { ShowPlanForm(); },
                    [] { return static_cast<QWidget*>(fmPlan); }});
    RegisterWindow({WellKnownForms::Errors, "Системные сообщения", "mierror", [] { ShowErrorsForm(); },
                    [] { return static_cast<QWidget*>(fmErrors); }});
    RegisterWindow({WellKnownForms::SysLog, "Системный журнал", "miSysLog", [] { ShowSysLogForm(); },
                    [] { return static_cast<QWidget*>(fmSysLog); }});
    // The remote control follows its commands: the grid is read again when a
    // command was answered and after passes, alarms and refused passes, since
    // a door opened or held by a command shows up as any of them.
    const auto reReadUprava = [](const TDbEvent&) {
        // The hook can outlast the form, so the global is tested on each event.
        if (fmUprava)
            fmUprava->ReReadCommands();
    };
    // One lambda serves both hooks; it captures nothing, so it does not depend on this function's
    // locals after the return.
    RegisterEventHook(EvCommandExecuted, WellKnownForms::Uprava, reReadUprava);
    RegisterEventHook(EvPassOrNoPass, WellKnownForms::Uprava, reReadUprava);
    RegisterWindow({WellKnownForms::EventsArc, "Архив событий", "", [] { ShowEventsArcForm(); },
                    [] { return static_cast<QWidget*>(fmEventsArc); }});
    RegisterWindow({WellKnownForms::DelArc, "Управление архивами", "", [] { ShowDelArcForm(); },
                    [] { return static_cast<QWidget*>(fmDelArc); }});
    RegisterWindow({WellKnownForms::Doorst, "Охранная подсистема", "miHard", [] { ShowDoorstForm(); },
                    [] { return static_cast<QWidget*>(fmDoorst); }});
    // The monitor follows the controller that reported; the hardware
    // server's stop touches them all.
    RegisterEventHook(EvCtrl, WellKnownForms::Doorst,
                      [](const TDbEvent& e) { fmDoorst->RefreshController(e.ctrlId, e.again); });
    // 0 stands in for a controller id here, where the EvCtrl hook passes the event's own.
    RegisterEventHook(EvDevpollClosed, WellKnownForms::Doorst,
                      [](const TDbEvent&) { fmDoorst->RefreshController(0); });
    // The event's details are ignored: any pass or refusal refreshes the event list, whichever
    // door it came from.
    RegisterEventHook(EvPassOrNoPass, WellKnownForms::Doorst, [](const TDbEvent&) { fmDoorst->RefreshEvents(); });
    RegisterWindow({WellKnownForms::UserAct, "Программируемые реакции", "miUserAct", [] { ShowUserActForm(); },
                    [] { return static_cast<QWidget*>(fmUserAct); }});
}
