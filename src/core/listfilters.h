#pragma once

#include "filtersql.h"

#include <QString>

class TComboValues;

// The filter panels of the lists: what their combos read as a condition
// (the conditions themselves: filtersql.h).

// The id chosen in a combo when its text still is that entry's name (the
// first entry is "any"), else -1 and the typed text.
void ComboFilter(const TComboValues* c, int& id, QString& text);
// On leaving the firm combo with a firm chosen, the department combo lists
// that firm's departments.
void RefillDepsOfFirm(const TComboValues* firm, TComboValues* deps);
