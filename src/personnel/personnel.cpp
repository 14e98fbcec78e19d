/*
 * Connects the personnel windows to the main window's registry and to the database events they
 * react to. Each window is registered with one function that opens it and another that hands out
 * its current pointer, and nothing is created until an opener runs. Event hooks are registered
 * under the same form key as the window they serve and forward the event to a method of that
 * window. The operator editor also gets its position picker here, as a callback.
 */
#include "personnel.h"

#include "arc_tokens.h"
#include "arc_users.h"
#include "build.h"
#include "ch_sched.h"
#include "ed_oper.h"
#include "firm.h"
#include "fmProf.h"
#include "photoes.h"
#include "positions.h"
#include "registry.h"
#include "testtoken.h"
#include "tokens.h"
#include "users.h"
#include "usstat.h"
#include "visitors.h"
#include "zones.h"

void registerPersonnelWindows()
{
    // The second lambda reads the global pointer each time it is called, so the registry sees the
    // window as it is at that moment and not as it was at registration. The cast to QWidget needs
    // the complete class, so each window's own header has to be included above.
    RegisterWindow({WellKnownForms::Sched, "Временные зоны", "miSched", [] { ShowChoiceSchedForm(); },
                    [] { return static_cast<QWidget*>(fmChoiceSched); }});
    RegisterWindow({WellKnownForms::Prof, "Профили доступа", "miProf", [] { ShowProfForm(); },
                    [] { return static_cast<QWidget*>(frmProf); }});
    RegisterWindow({WellKnownForms::Build, "Объекты", "miBuild", [] { ShowBuildForm(); },
                    [] { return static_cast<QWidget*>(fmBuild); }});
    RegisterWindow({WellKnownForms::Pos, "Должности", "miPos", [] { ShowPosForm(); },
                    [] { return static_cast<QWidget*>(fmPos); }});
    RegisterWindow({WellKnownForms::UsStat, "Статусы пользователей", "miUserStat", [] { ShowUsStatForm(); },
                    [] { return static_cast<QWidget*>(fmUsStat); }});
    RegisterWindow({WellKnownForms::Photo, "Менеджер изображений", "miPhoto", [] { ShowPhotoForm(); },
                    [] { return static_cast<QWidget*>(fmPhoto); }});
    RegisterWindow({WellKnownForms::Firm, "Фирмы", "miFirm", [] { ShowFirmForm(); },
                    [] { return static_cast<QWidget*>(fmFirm); }});
    // The operator editor's position button opens the positions picker.
    SetChoosePositionProc([](int& posId) {
        // ChoosePosition also fills in a name; the callback passes on only the id and the result.
        QString name;
        return ChoosePosition(posId, name);
    });
    RegisterWindow({WellKnownForms::TokenTest, "Диагностика прав доступа", "", [] { ShowTestTokenForm(0, -1, {}); },
                    [] { return static_cast<QWidget*>(fmTestToken); }});
    RegisterEventHook(EvCommandExecuted, WellKnownForms::TokenTest, [](const TDbEvent&) {
        // The event can arrive while the window is closed, so the pointer is tested before the
        // call; the other hooks below do the same.
        if (fmTestToken)
            fmTestToken->CheckCommandState();
    });
    RegisterWindow({WellKnownForms::ArcTokens, "Архив жетонов", "", [] { ShowArcTokensForm("0000000000000000"); },
                    [] { return static_cast<QWidget*>(fmArcTokens); }});
    RegisterWindow({WellKnownForms::Tokens, "Жетоны", "miToken", [] { ShowTokensForm(); },
                    [] { return static_cast<QWidget*>(fmTokens); }});
    RegisterEventHook(EvTokenWrited, WellKnownForms::Tokens, [](const TDbEvent&) {
        if (fmTokens)
            fmTokens->TokenWrited();
    });
    RegisterWindow({WellKnownForms::Users, "Сотрудники", "miUser", [] { ShowUsersForm(); },
                    [] { return static_cast<QWidget*>(fmUsers); }});
    // EvTokenWrited is hooked separately for the Tokens, Users and Visitors windows, since each
    // has its own pointer to test.
    RegisterEventHook(EvTokenWrited, WellKnownForms::Users, [](const TDbEvent&) {
        if (fmUsers)
            fmUsers->TokenWrited();
    });
    // A pass calls RefreshEvents, not the TokenWrited used when a token was written.
    RegisterEventHook(EvPass, WellKnownForms::Users, [](const TDbEvent&) {
        if (fmUsers)
            fmUsers->RefreshEvents();
    });
    RegisterWindow({WellKnownForms::ArcUsers, "История изменений", "", [] { ShowArcUsersForm(0); },
                    [] { return static_cast<QWidget*>(fmArcUsers); }});
    RegisterWindow({WellKnownForms::Zones, "Помещения", "miZone", [] { ShowZonesForm(); },
                    [] { return static_cast<QWidget*>(fmZones); }});
    RegisterWindow({WellKnownForms::Visitors, "Посетители", "miVisitors", [] { ShowVisitorsForm(); },
                    [] { return static_cast<QWidget*>(fmVisitors); }});
    RegisterEventHook(EvTokenWrited, WellKnownForms::Visitors, [](const TDbEvent&) {
        if (fmVisitors)
            fmVisitors->TokenWrited();
    });
    RegisterEventHook(EvPass, WellKnownForms::Visitors, [](const TDbEvent&) {
        if (fmVisitors)
            fmVisitors->RefreshEvents();
    });
}
