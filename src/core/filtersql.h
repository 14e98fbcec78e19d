#pragma once

#include "Params.h"

#include <QString>

// The filter conditions the lists build from their filter panels.

// "%text%" for `like ... escape '\'`, the wildcards of the text taken literally.
QString LikeContains(const QString& text);
// A text filter of a list: when `text` holds more than blanks, adds to
// `where` a case-blind "contains" condition on `column` with the text bound
// as :name. The pattern is a text of its own length, not the column's, so a
// long fragment finds nobody instead of failing.
void AddContainsFilter(QString& where, dbkit::Params& params, const QString& column, const QString& name,
                       const QString& text);
// A filter by an entry of a list combo: its id on `idColumn` when one was
// chosen, else a "contains" condition on `textColumn` with what was typed.
void AddChoiceFilter(QString& where, dbkit::Params& params, const QString& idColumn, int id,
                     const QString& textColumn, const QString& textName, const QString& text);
