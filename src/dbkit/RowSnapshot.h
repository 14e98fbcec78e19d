#pragma once

#include "Error.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace dbkit {

class Database;
class DataSet;
class Params;
class Query;
class Transaction;

// A row that an editor is about to write back was changed (or removed) by
// someone else after the editor read it. The message names the table, the
// key and the columns that differ, for the operator log.
class RowChangedError : public DbError {
public:
    enum Kind { Changed, Deleted };
    RowChangedError(Kind kind, const QString& table, const QString& keyColumn, const QVariant& key,
                    const QStringList& columns = {});
    // The detail rows of `table` kept beside the row were changed, removed
    // or added meanwhile (see DetailSnapshot); `message` names them for the
    // operator log. The row as a whole counts as changed.
    static RowChangedError details(const QString& table, const QString& message);
    Kind kind() const { return kind_; }
    QString table() const { return table_; }
    // The columns whose stored value is no longer the one read.
    QStringList columns() const { return columns_; }

private:
    RowChangedError(const QString& message, const QString& table);
    Kind kind_;
    QString table_;
    QStringList columns_;
};

// What an editor read of one row that its save writes back whole: the row's
// key and the values of the columns the save would overwrite, as they were
// when the editor was filled. Before writing, the save checks in its own
// transaction that the row still holds them, so that a change made on
// another workstation meanwhile is refused instead of silently overwritten.
//
// The values are compared, not a stamp: not every writer of a row stamps
// it (the visitor save, the bulk moves of the lists, the procedures), while
// a stamp that one writer does keep can be taken as one more column.
class RowSnapshot {
public:
    RowSnapshot() = default;
    RowSnapshot(const QString& table, const QString& keyColumn, const QVariant& key);

    // The row with the values of `columns` as the query that filled the
    // editor read them.
    static RowSnapshot taken(const QString& table, const QString& keyColumn, const QVariant& key, const Query& q,
                             const QStringList& columns);

    // True once the row is named; a default snapshot guards nothing.
    bool isValid() const { return !table_.isEmpty(); }
    QString table() const { return table_; }
    QVariant key() const { return key_; }

    // Keeps the values of `columns` from the current row of the query (or
    // of the data set) that filled the editor.
    void take(const Query& q, const QStringList& columns);
    void take(const DataSet& ds, int row, const QStringList& columns);
    // Keeps one value as the editor holds it.
    void set(const QString& column, const QVariant& value);
    // Reads the values of `columns` from the database; false when the row is
    // not there (nothing is kept then).
    bool read(Database& db, Transaction& tr, const QStringList& columns);

    QStringList columns() const;
    QVariant value(const QString& column) const;

    // In the save's transaction: locks the row for the rest of that
    // transaction (a change being made elsewhere fails at once as a lock
    // conflict) and throws RowChangedError when it is gone or when any kept
    // column differs. Does nothing for an invalid snapshot.
    void verify(Database& db, Transaction& tr) const;

    // The statement verify runs: the kept columns of the row, locked.
    QString verifySql() const;

private:
    QString table_;
    QString keyColumn_;
    QVariant key_;
    QList<QPair<QString, QVariant>> values_;
};

// The columns of one row that an editor writes back whole, listed once: the
// same list gives the snapshot taken when the editor is filled and the update
// statement of its save, so that a column cannot be written without being
// guarded, nor guarded without being written.
//
// `stamps` are guarded without being bound: a stamp that every save of the
// row sets itself (date_record=current_timestamp) shows a save made elsewhere
// that rewrote only the rows kept beside this one.
class RowColumns {
public:
    RowColumns(const QString& table, const QString& keyColumn, const QStringList& columns,
               const QStringList& stamps = {});

    QString table() const { return table_; }
    QString keyColumn() const { return keyColumn_; }
    QStringList columns() const { return columns_; }

    // The snapshot of row `key` as the query that filled the editor read it
    // (the columns and the stamps).
    RowSnapshot taken(const QVariant& key, const Query& q) const;

    // "update <table> set <column>=:<column>, ... [, <set>] where <key>=:<key>";
    // `set` holds the assignments that are no column's value (stamps).
    QString updateSql(const QString& set = {}) const;
    // Runs that statement on row `key`. `values` holds a value for every
    // column (one missing throws DbError rather than writing null into it)
    // and for the parameters of `set`. Returns the rows changed.
    qint64 update(Database& db, Transaction& tr, const QVariant& key, const Params& values,
                  const QString& set = {}) const;

private:
    QString table_;
    QString keyColumn_;
    QStringList columns_;
    QStringList stamps_;
};

// Whether two values read from the same column are the same value: nulls
// only equal nulls; numbers compare by value whatever their C++ type.
bool SameColumnValue(const QVariant& a, const QVariant& b);

} // namespace dbkit
