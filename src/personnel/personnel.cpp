#include "personnel.h"

#include "arc_tokens.h"
#include "ch_sched.h"
#include "fmProf.h"
#include "registry.h"
#include "testtoken.h"

void registerPersonnelWindows()
{
    RegisterWindow({WellKnownForms::Sched, "Временные зоны", "miSched", [] { ShowChoiceSchedForm(); },
                    [] { return static_cast<QWidget*>(fmChoiceSched); }});
    RegisterWindow({WellKnownForms::Prof, "Профили доступа", "miProf", [] { ShowProfForm(); },
                    [] { return static_cast<QWidget*>(frmProf); }});
    RegisterWindow({WellKnownForms::TokenTest, "Диагностика прав доступа", "", [] { ShowTestTokenForm(0, -1, {}); },
                    [] { return static_cast<QWidget*>(fmTestToken); }});
    RegisterEventHook(EvCommandExecuted, WellKnownForms::TokenTest, [](const TDbEvent&) {
        if (fmTestToken)
            fmTestToken->CheckCommandState();
    });
    RegisterWindow({WellKnownForms::ArcTokens, "Архив жетонов", "", [] { ShowArcTokensForm("0000000000000000"); },
                    [] { return static_cast<QWidget*>(fmArcTokens); }});
}
