#pragma once

#include "Params.h"
#include "RowSnapshot.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace dbkit {
class Transaction;
}

// The statements of the privilege-profile editor: its function grid, the
// selects behind its two scope trees, and its save. The window keeps the
// widgets; what it reads and writes is here.

// The functions the editor never shows or writes: those only the
// administrator's profile reaches.
inline constexpr const char* HiddenFuncIds = "3,7,8,9,18,27,35,37,47,53";

// The function grid of a profile (:prof_id) and its cached writes.
QString OperFuncSelectSql();
QString OperFuncUpdateSql();
QString OperFuncInsertSql();
// Every function the editor shows, each with no flag granted: a new
// profile's grid.
QString NewOperFuncSql();
// The profile's row (:prof_id), and the columns a save writes back whole.
QString OperProfileSql();
extern const QStringList OperProfileColumns;

// The select of the people scope tree for a level chosen in the editor
// ("B", "F" or "D"; empty for any other) as far as the editing operator
// sees himself (`mine`, his own level, his profile as :cur_prof). Its columns
// come in pairs of id and name per tree level, top first.
QString PeopleScopeSql(const QString& level, const QString& mine);
// The same for the hardware scope ("B", "C" or "R"): controllers are all
// offered, and the last column of the "R" select (mark) is the controller's
// id where the edited profile (:prof_id) holds it, else 0.
QString HardwareScopeSql(const QString& level, const QString& mine);
// The ids in one column of a profile's scope rows (oper_dep, oper_readers).
QSet<qint64> ScopeIds(const QString& table, const QString& column, int profId);

// The flags the editor writes, in its grid's column order.
QStringList OperFuncFlagFields();
// Every flag a profile could grant, those only read here included.
QStringList AllOperFuncFlagFields();
// A flag of a function, as the sets below hold it.
QString FlagKey(qint64 funcId, const QString& field);
// The flags among `fields` that profile profId grants, read in `tr`.
QSet<QString> ProfileFlags(dbkit::Transaction& tr, int profId, const QStringList& fields);
// The same for the profile of operator operId.
QSet<QString> OperatorFlags(dbkit::Transaction& tr, int operId, const QStringList& fields);

// Whether profile profId grants nothing beyond what the operator operId
// holds himself: no flag his own profile lacks, and people and hardware
// scopes no wider than his own (his letters myDep and myReader, his scope
// rows those of profile myProfId). Giving an operator such a profile
// raises nobody's rights.
bool ProfileWithinOperator(dbkit::Transaction& tr, int profId, int operId, int myProfId, const QString& myDep,
                           const QString& myReader);

// One scope of a profile as the editor leaves it: the level's index in its
// tree (-1 for the full scope, no rows) and, per chosen node, its id and its
// ancestors' ids, top first, padded with zeros to three.
struct TScopeRows {
    int level = -1;
    QList<QList<qint64>> paths;
};

struct TOperProfValues {
    QString name;
    QString notes;
    QString levelDep;    // empty when none was chosen
    QString levelReader;
    TScopeRows people;   // oper_dep: build_id, firm_id, dep_id
    TScopeRows hardware; // oper_readers: build_id, client_id, ctrl_id
};

// Writes a profile in one transaction: a new one (profId 0, its id taken
// from the generator) or the one `loaded` was read from, whose row must be
// as it was read. `writeFunc(id)` writes the function grid's cached rows for
// the profile inside that transaction. A profile that grants anything the
// current operator does not hold himself, as read or as it would be written,
// is refused (TSaveRefusal), judged on the rows locked. Throws what failed,
// with everything rolled back; returns the profile's id once committed.
int SaveOperProfile(int profId, const TOperProfValues& values, const dbkit::RowSnapshot* loaded,
                    const std::function<void(int id)>& writeFunc);
