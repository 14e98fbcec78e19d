#pragma once

#include "Params.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace dbkit {

class Database;
class Transaction;
class Statement;

// One statement on a transaction: a select walked row by row, DML,
// "execute procedure" or "... returning". The transaction starts on demand.
//
//   Query q(db, tr);
//   q.setSql("select user_id, name from users where firm_id = :firm");
//   q.setParam("firm", 3);
//   for (q.open(); !q.eof(); q.next()) ...
class Query {
public:
    Query(Database& db, Transaction& tr);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void setSql(const QString& sql);
    QString sql() const { return sql_; }
    void setParam(const QString& name, const QVariant& value) { params_.set(name, value); }
    void setParam(int position, const QVariant& value) { params_.set(position, value); }
    Params& params() { return params_; }

    // Runs the statement. A select opens and stands on its first row (eof()
    // when there is none); any other statement stands on the row it returned,
    // if it returns one.
    void exec();
    void open() { exec(); }
    // Moves to the next row; false at the end.
    bool next();
    bool eof() const;
    bool isOpen() const { return open_; }
    // Closes the cursor; the prepared statement is kept for the next run.
    void close();

    int columnCount() const;
    QString columnName(int i) const;
    int indexOf(const QString& name) const;
    QVariant value(int i) const;
    // By column name, case-insensitive; throws DbError for an unknown name.
    QVariant value(const QString& name) const;
    qint64 rowsAffected() const;
    // Prepares the statement without running it and returns the engine's
    // access plan (how the tests check that a statement reads by index).
    QString plan();

    Transaction& transaction() const { return tr_; }
    Database& database() const { return db_; }

private:
    Database& db_;
    Transaction& tr_;
    QString sql_;
    Params params_;
    std::unique_ptr<Statement> stmt_;
    bool open_ = false;
    bool eof_ = true;
};

// select/execute-once helpers on the query's transaction.
QVariant selectValue(Database& db, Transaction& tr, const QString& sql, const Params& params = {});
qint64 execSql(Database& db, Transaction& tr, const QString& sql, const Params& params = {});
// The generator's next value, drawn in tr. A generator is never rolled back:
// a save that fails leaves a gap in the ids, never a used id again.
qint64 nextId(Database& db, Transaction& tr, const QString& generator);

} // namespace dbkit
