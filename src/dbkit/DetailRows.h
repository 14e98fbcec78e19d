#pragma once

// A row and its detail rows are one thing to another workstation. An editor
// that shows a list of detail rows (the loops of a section, the members of
// a group, an employee's schedule rows) saves the operator's changes against
// what it read, never the whole list again, and before it writes it checks
// that the stored list is still the one it read: a detail removed, changed
// or added elsewhere meanwhile refuses the save as RowChangedError, so that
// nothing another workstation saved is undone without a word.

#include "Params.h"
#include "RowSnapshot.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace dbkit {

class Database;
class DataSet;
class Transaction;

class DetailSnapshot;

// Where a detail list lives: its table, the column that names the master
// row, the integer column that tells one master's rows apart, and the
// columns the editor writes (none for a membership, whose rows say only
// that the key belongs to the master).
class DetailColumns {
public:
    DetailColumns(const QString& table, const QString& masterColumn, const QString& keyColumn,
                  const QStringList& columns = {});

    QString table() const { return table_; }
    QString masterColumn() const { return masterColumn_; }
    QString keyColumn() const { return keyColumn_; }
    QStringList columns() const { return columns_; }

    // The list of master `master` as the editor read it. `scope` limits it
    // to the rows the operator was shown (a condition on the detail table
    // alone, no alias; empty: every row of the master): rows outside it are
    // neither checked nor written.
    DetailSnapshot taken(const QVariant& master, const QList<int>& keys, const QString& scope = {}) const;
    // Every row of the data set as it was read; call right after it opened.
    DetailSnapshot taken(const QVariant& master, const DataSet& ds, const QString& scope = {}) const;
    // The list as it is stored now, for an editor whose rows are not the
    // table's own (a grid that shows a default row where none is stored).
    // Read it before the editor's rows: a change made between the two
    // readings then refuses the save instead of slipping past it.
    DetailSnapshot read(Database& db, Transaction& tr, const QVariant& master, const QString& scope = {}) const;

    // A membership kept as rows of (master, key): deletes the keys taken
    // out, each of which must still be there (RowChangedError otherwise),
    // and writes the keys put in. `stamps` are further "column=expression"
    // pairs of the insert (date_record=current_timestamp, oper_id=:oper_id),
    // their parameters bound from `params`.
    void saveMembers(Database& db, Transaction& tr, const QVariant& master, const QList<int>& added,
                     const QList<int>& removed, const QStringList& stamps = {}, const Params& params = {}) const;

private:
    QString table_;
    QString masterColumn_;
    QString keyColumn_;
    QStringList columns_;
};

// What an editor read of one master's detail list.
class DetailSnapshot {
public:
    DetailSnapshot() = default;
    DetailSnapshot(const DetailColumns& def, const QVariant& master, const QString& scope);

    // False for a list not read (a new master's): it guards nothing.
    bool isValid() const { return !table_.isEmpty(); }
    QList<int> keys() const;

    // The operator's changes of a membership against what was read: the keys
    // shown now that were not read, and the keys read that are shown no more.
    QList<int> added(const QList<int>& shown) const;
    QList<int> removed(const QList<int>& shown) const;
    // Whether row `key` was read with these values (the columns' order): a
    // row that holds them is no change of the operator's and is not written.
    bool holds(int key, const QVariantList& values) const;

    // In the save's transaction, before anything is written: locks the
    // stored rows of the list for the rest of that transaction and throws
    // RowChangedError when a row read is gone or holds other values, or a
    // row was added meanwhile. Does nothing for an invalid snapshot.
    void verify(Database& db, Transaction& tr) const;
    // The statement verify runs.
    QString verifySql() const;
    // The list's stored rows: the key, then the columns.
    QString selectSql() const;

    // Keeps one row as read.
    void add(int key, const QVariantList& values = {});

private:
    QString table_;
    QString masterColumn_;
    QString keyColumn_;
    QStringList columns_;
    QVariant master_;
    QString scope_;
    QList<QPair<int, QVariantList>> rows_;
};

} // namespace dbkit
