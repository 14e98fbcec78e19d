#pragma once

// What a unit that writes to the database needs, and no widget: the
// operator's wording of a database error, the check that an update found
// its row, and the one try / roll back / log road every save runs on. The
// windows show what it returns (saveruns: RunSave, RunRowSave).

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class QObject;
namespace dbkit {
class DbError;
class Params;
class Query;
}

// The Russian explanation of a database error for the operator: a lock held
// by another workstation, a text too long for its column, a duplicate, a
// row gone, a broken constraint; the server's own text follows for support,
// except after a lock, which is told in Russian only.
QString DbErrorText(const dbkit::DbError& e);

// The error is a second row with the key or unique value of one already
// there (another workstation may have written it meanwhile).
bool IsDuplicateKey(const dbkit::DbError& e);

// What an operator reads when he lacks the right to what he started.
extern const QString NoRightText;

// A save refused by the workstation's own rule (a right the operator does
// not hold, for instance): the operator reads `text` as it stands, and the
// log keeps it too.
class TSaveRefusal : public std::runtime_error {
public:
    explicit TSaveRefusal(const QString& text);
    QString text() const { return text_; }

private:
    QString text_;
};

// The row an update or delete aimed at was not there (another workstation
// deleted it): raised by callers that check the rows affected.
void ExpectRowsAffected(qint64 rows);

// The question that follows a refusal of a changed row.
extern const QString RowReloadQuestion;

// A save that failed: what the operator reads, what the log keeps (the
// database's own words), and whether another workstation changed the row.
struct TSaveFailure {
    QString text;
    QString logText;
    bool rowChanged = false;
};

// The failure being handled, in those words: call it inside a catch block.
TSaveFailure CurrentSaveFailure();

// Undoes a failed save: rolls the data module's write transaction back and
// then writes the failure to the operator log as an error under `logName`,
// so that nothing half-done survives and the log entry is not undone with it.
void RollBackAndLog(const QString& logName, const TSaveFailure& failure);

// Runs a save; a failure is rolled back and logged under the form's name,
// and returned for the window to show.
std::optional<TSaveFailure> TrySave(QObject* form, const std::function<void()>& work);

// A text in double quotation marks, as the log entries name records.
QString Quoted(const QString& text);

// Runs one statement in the data module's write transaction; returns the
// rows it touched.
qint64 WriteSql(const QString& sql, const dbkit::Params& params);

// The parameters of a statement that names its one row `:id`.
dbkit::Params IdParams(int id);

// Runs a select on a scratch query and hands each row to `row`; the query is
// closed afterwards, also when a row's handling throws.
void WalkQuery(dbkit::Query& q, const QString& sql, const dbkit::Params& params,
               const std::function<void(const dbkit::Query&)>& row);

// The one of the three forms a Russian word takes after the number n: after
// 1, 21, 31 … `one`; after 2–4, 22–24 … `few`; after the rest `many`.
const QString& RussianCountForm(qint64 n, const QString& one, const QString& few, const QString& many);

// What a delete changes or removes besides its own row: the rows `countSql`
// counts (the deleted row's id bound as :id) and the sentence that tells
// that many, in the three forms of RussianCountForm, %1 standing for the
// count.
struct TDeleteEffect {
    QString countSql;
    QString one;
    QString few;
    QString many;
};
using TDeleteEffects = std::vector<TDeleteEffect>;

// The sentences of the effects that reach any row when row `id` goes, one a
// line, counted in the data module's read transaction; empty when the
// delete touches nothing else.
QString DeleteEffectsText(int id, const TDeleteEffects& effects);
