/*
 * Reads a filter combo as either a chosen id or typed text, and uses that to narrow the
 * departments to the chosen firm.
 */
#include "listfilters.h"

#include "lookups.h"

#include "ComboValues.h"

void ComboFilter(const TComboValues* c, int& id, QString& text)
{
    id = -1;
    text.clear();
    const QString typed = c->currentText().trimmed();
    if (typed.isEmpty())
        return;
    const int i = c->currentIndex();
    // The index can outlast an edit of the text, so both must agree before the id counts.
    if (i > 0 && c->itemText(i) == c->currentText())
        id = c->value(i).toInt();
    else
        text = typed;
}

void RefillDepsOfFirm(const TComboValues* firm, TComboValues* deps)
{
    int id = -1;
    QString text;
    ComboFilter(firm, id, text);
    if (id >= 0)
        FillDepCombo(deps, id, 0);
}
