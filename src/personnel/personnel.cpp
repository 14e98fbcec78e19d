#include "personnel.h"

#include "ch_sched.h"
#include "fmProf.h"
#include "registry.h"

void registerPersonnelWindows()
{
    RegisterWindow({WellKnownForms::Sched, "Временные зоны", "miSched", [] { ShowChoiceSchedForm(); },
                    [] { return static_cast<QWidget*>(fmChoiceSched); }});
    RegisterWindow({WellKnownForms::Prof, "Профили доступа", "miProf", [] { ShowProfForm(); },
                    [] { return static_cast<QWidget*>(frmProf); }});
}
