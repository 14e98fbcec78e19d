/*
 * Registers the two operator lists; each entry's second lambda returns the window's current
 * pointer, null while the list is closed.
 */
#include "operprof.h"
#include "opers.h"
#include "registry.h"

void registerOperatorWindows()
{
    RegisterWindow({WellKnownForms::Opers, "Операторы", "miOper", [] { ShowOpersForm(); },
                    [] { return static_cast<QWidget*>(fmOpers); }});
    RegisterWindow({WellKnownForms::OperProf, "Привилегии операторов", "miOperPriv", [] { ShowOperProfForm(); },
                    [] { return static_cast<QWidget*>(fmOperProf); }});
}
