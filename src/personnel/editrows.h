#pragma once

// The rows that the personnel editors read and write back whole, and the
// columns each save overwrites: a change made to one of them on another
// workstation while the editor was open refuses the save (see
// dbkit::RowSnapshot). Stamps (date_record, oper_id) and the pending marks
// that the hardware server moves (tokens.flag) are left out: they change
// without anybody's data being at stake. The one stamp kept is the token's,
// which only another save of the same editors sets (TokenEditorGuard).

#include "DetailRows.h"
#include "RowSnapshot.h"

#include <QStringList>

// The employee editor's users row: every column it writes, which its save
// also binds and guards.
extern const dbkit::RowColumns UserEditorRow;
// The employee editor's shift-schedule rows: the columns it writes.
extern const dbkit::DetailColumns UserExecRows;
// The visitor editor: the person's columns it writes.
extern const QStringList VisitorEditorColumns;
// The token editors: the token's columns they write (its code forms follow
// from the code, which the editor cannot change).
extern const QStringList TokenEditorColumns;
// What a token editor's save guards of the token: those columns and the
// stamp. Only the token editors' saves set tokens.date_record, and one may
// have changed nothing but rights this operator's scope does not show.
extern const QStringList TokenEditorGuard;
// The rights grids' rows, by reader: a token's rights and an access
// profile's, with the values the grids write. Their pending mark (flag) is
// the delivery's and the hardware server's, and stays out.
extern const dbkit::DetailColumns TokenRightsRows;
extern const dbkit::DetailColumns ProfileRightsRows;
// The visitor editor's pass: the token's columns that say whose it is and
// for when.
extern const QStringList VisitorPassColumns;

