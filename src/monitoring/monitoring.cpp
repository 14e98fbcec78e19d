#include "monitoring.h"

#include "commands.h"
#include "events.h"
#include "refevents.h"
#include "registry.h"
#include "uprava.h"

void registerMonitoringWindows()
{
    RegisterEventsWindow();
    RegisterWindow({WellKnownForms::RefEvents, "События", "miRefEvents", [] { ShowRefEventsForm(); },
                    [] { return static_cast<QWidget*>(fmRefEvents); }});
    RegisterWindow({WellKnownForms::Uprava, "Управление", "miUprava", [] { ShowUpravaForm(); },
                    [] { return static_cast<QWidget*>(fmUprava); }});
    RegisterWindow({WellKnownForms::Commands, "Команды", "micommand", [] { ShowCommandsForm(); },
                    [] { return static_cast<QWidget*>(fmCommands); }});
    // The remote control follows its commands: the grid is read again when a
    // command was answered and after passes and alarms.
    const auto reReadUprava = [](const TDbEvent&) {
        if (fmUprava)
            fmUprava->ReReadCommands();
    };
    RegisterEventHook(EvCommandExecuted, WellKnownForms::Uprava, reReadUprava);
    RegisterEventHook(EvPass, WellKnownForms::Uprava, reReadUprava);
}
