#pragma once
#include "Params.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace dbkit {
class DataSet;
}

// What an access_rights (or access_profiles) row means, without a window:
// the cells the rights grid derives from it, what a click on a cell does,
// which rows a view shows, the statements that fill the grid, and how the
// grid's rows reach the database. The token editors and the profile editor
// share all of it.

// The two layouts of the rights grid: one row per reader zone (the profile
// editor, the zone-row token editor), or one row per reader with eight zone
// columns.
enum class TRightsLayout { ZoneRow, ZoneColumn };

// The three view buttons: "права СКД", "права ОС", "доп. права".
enum class TRightsView { Access, Ohr, Dop };

// Weekly shift schedules count from this Monday; grids show it as "недельный".
QDate WeeklyReferenceDate();
bool IsWeeklyReference(const QVariant& beginExec);

// access_flag values.
constexpr int rfAccess = 1;
constexpr int rfArm = 2;
constexpr int rfDisarm = 4;
constexpr int rfBlock = 24;     // bits 3 and 4, always as a pair
constexpr int rfFreePass = 96;  // bits 5 and 6, always as a pair

// The values of one grid row that its cells are derived from.
struct TRightsValues {
    int state_id = 0;   // controller kind 0..4
    int access_flag = 0;
    int ohr_flag = 0;
    QString apb_flag = "N";
    int zone_num = 1;   // zone-row layout only
    bool operator==(const TRightsValues&) const = default;
};

// The derived cells: r1..r5 and z1..z8 as 0/1, the zone caption.
struct TRightsCells {
    int r[5] = {0, 0, 0, 0, 0};
    int z[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    QString zone_name;
};

// Throws DbError for a value outside 0..255, which the grid cannot show.
TRightsCells CalcRightsCells(const TRightsValues& v, TRightsLayout layout);

// The value of a calculated field ("r1".."r5", "z1".."z8", "zone_name") or
// an invalid QVariant for any other field.
QVariant RightsCellValue(const TRightsCells& cells, const QString& field);
bool IsRightsCellField(const QString& field);

// A click on a right, zone or anti-passback cell of a row. Returns false when
// the click ends with no effect at all (a zone beyond the controller's, the
// anti-passback of a row with the arm right in the zone-column layout);
// true when it went through, even if the kind adds nothing.
bool ToggleRightsCell(TRightsValues& v, const QString& field, TRightsLayout layout);

// Whether any right or zone is set on the row (after a click).
bool AnyRightSet(const TRightsValues& v, TRightsLayout layout);

// The rows a view shows; groupId > 0 keeps only the controllers of that
// group (ctrl_gr holds "#id#id#...").
bool RightsRowShown(TRightsView view, TRightsLayout layout, int stateId, int zoneNum, const QString& ctrlGr,
                    int groupId);

// Which columns a view shows and hides (a column not named keeps its state).
struct TViewColumns {
    QStringList shown, hidden;
};
TViewColumns RightsViewColumns(TRightsView view, TRightsLayout layout);

// Row colour of a controller kind; invalid for kinds 3 and 4 (the grid's own).
QColor RightsRowColor(int stateId);

// Statements that fill the grid, within the operator's reader scope.
QString TokenRightsSql(TRightsLayout layout, int tokenId, const QString& tokenCode);
QString ProfileRightsSql(TRightsLayout layout, int profileId);
// The profile list's, editor's and copy's statement (zone-row layout).
QString ProfileRightsFuncSql(int profileId);
// The scope clause of CurLevelReader over controllers c / readers r.
QString ReaderScopeClause();
// The stored rights rows (access_rights or access_profiles) that the grids'
// statements show the operator: those of every reader within his reader
// scope. A condition on the table alone, as DetailSnapshot takes it.
QString RightsRowsScope();
// An empty result of the rights row shape (the grid before default rows).
QString EmptyRightsRowsSql(TRightsLayout layout, bool profile);
// The readers a new token or profile gets default rows for. Token: hidden
// controllers are skipped, descending (rows are inserted at the cursor);
// profile: ascending and the controllers' hidden mark is not consulted.
QString DefaultReadersSql(TRightsLayout layout, bool profile);
// The choices of the "График" editor for a kind-0 controller (named slot
// combinations and occupied slots).
QString ScheduleChoicesSql(int ctrlId);

// Fills an empty grid with the default row(s) of every reader the operator
// may see: no access, "круглосуточно", anti-passback 'N'; a kind-2 reader
// gets eight zone rows in the zone-row layout. ownerField is "token_id" or
// "profile_id".
void AddDefaultRightsRows(dbkit::DataSet& grid, TRightsLayout layout, const QString& ownerField, int ownerId);

// Copies a profile's values into every shown row with the same reader (the
// profile combo of the token editors). shown(row) tells the rows the view
// shows; rows of readers the profile lacks keep their values.
void CopyProfileIntoRights(dbkit::DataSet& grid, TRightsLayout layout, int profileId,
                           const std::function<bool(int row)>& shown);

// One row of access_rights / access_profiles as written: the zone rows of a
// reader merged into one.
struct TRightsWrite {
    int reader_id = 0;
    int access_flag = 0;
    int schedule_flag = 0;
    QString apb_flag = "N";
    int exec_id = 0;
    QVariant begin_exec;
    int ohr_flag = 0;
    int modes = 0;
    int oper_id = 0;
    bool isNew = false; // every row of the reader is new
};

// The rows to write: one per reader that has a new or changed row. In the
// zone-row layout a kind-2 reader's zone k takes its bit from its own zone
// row, so zones granted on different rows all end in the one database row.
std::vector<TRightsWrite> RightsRowsToWrite(const dbkit::DataSet& grid, TRightsLayout layout);
// The upsert's parameters of one row: :old_reader_id, the owner's key under
// ownerParam (":old_token_id" or ":old_profile_id") and the :new_ values.
dbkit::Params RightsWriteParams(const TRightsWrite& w, const QString& ownerParam, int ownerId);

// Delivers a token's rights (the token editors' save, after the token's own
// row was written), on DM->trWrite without committing: forgets where the
// token was last seen, writes the changed rows pending, clears the read-back
// rights, hides what must be hidden, drops the token's waiting deferred
// rights commands, marks every row pending when markAll, queues the token's
// commands and wakes the hardware server. The caller commits, then calls
// grid.commitUpdates().
void DeliverTokenRights(dbkit::DataSet& grid, TRightsLayout layout, int tokenId, bool markAll);
