#include "hardware.h"

#include "DataSet.h"
#include "client.h"
#include "ctrl.h"
#include "ctrlgr.h"
#include "findctrl.h"
#include "leds.h"
#include "mainparams.h"
#include "registry.h"
#include "sections.h"
#include "setaddr.h"

void registerHardwareWindows()
{
    RegisterWindow({WellKnownForms::MainParams, "Общие настройки системы", "miMainParams", [] { ShowMainParamsForm(); },
                    [] { return static_cast<QWidget*>(fmMainParams); }});
    RegisterWindow({WellKnownForms::Client, "Линии связи", "miClient", [] { ShowClientForm(); },
                    [] { return static_cast<QWidget*>(fmClient); }});
    RegisterWindow({WellKnownForms::Ctrl, "Контроллеры", "miCtrl", [] { ShowCtrlForm(); },
                    [] { return static_cast<QWidget*>(fmCtrl); }});
    RegisterWindow({WellKnownForms::CtrlGr, "Группы контроллеров", "miCtrlGr", [] { ShowCtrlGrForm(); },
                    [] { return static_cast<QWidget*>(fmCtrlGr); }});
    RegisterWindow({WellKnownForms::Leds, "Параметры индикации", "miLeds", [] { ShowLedsForm(); },
                    [] { return static_cast<QWidget*>(fmLeds); }});
    RegisterWindow({WellKnownForms::Sections, "Разделы", "miSections", [] { ShowSectionsForm(); },
                    [] { return static_cast<QWidget*>(fmSections); }});
    // The sectors have no menu item: the navigator's "Разделы" opens them.
    RegisterWindow({WellKnownForms::TSections, "Секторы", {}, [] { ShowTSectionsForm(); },
                    [] { return static_cast<QWidget*>(fmTSections); }});
    // The line list's "Поиск контроллеров..." opens the search on its line.
    SetFindCtrlProc(ShowFindCtrlForm);
    // The controller list follows its controllers' live state row by row,
    // re-reads everything when the hardware server stops, and its last
    // events when passes or alarms arrive.
    RegisterEventHook(EvCtrl, WellKnownForms::Ctrl, [](const TDbEvent& ev) {
        if (fmCtrl)
            fmCtrl->CtrlChanged(ev.ctrlId);
    });
    RegisterEventHook(EvDevpollClosed, WellKnownForms::Ctrl, [](const TDbEvent&) {
        if (fmCtrl)
            fmCtrl->ReReadCtrls();
    });
    RegisterEventHook(EvPassOrNoPass, WellKnownForms::Ctrl, [](const TDbEvent&) {
        if (fmCtrl)
            fmCtrl->ReReadEvents();
    });
    // The live state of the lines: re-read on a controller's event while the
    // list shows a line, and whenever the hardware server stops.
    RegisterEventHook(EvCtrl, WellKnownForms::Client, [](const TDbEvent&) {
        if (fmClient && fmClient->quClients->isOpen() && fmClient->quClients->rowCount() > 0)
            fmClient->ReReadClients();
    });
    RegisterEventHook(EvDevpollClosed, WellKnownForms::Client, [](const TDbEvent&) {
        if (fmClient)
            fmClient->ReReadClients();
    });
    // The address-setting dialog learns its command's outcome.
    RegisterEventHook(EvAddrFinished, WellKnownForms::Addr, [](const TDbEvent&) {
        if (fmSetAddr)
            fmSetAddr->CheckCommandState();
    });
}
