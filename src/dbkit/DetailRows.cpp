/*
 * Guards a master's detail list against changes made elsewhere. DetailColumns describes the table
 * and builds a DetailSnapshot of (key, values) pairs, from bare keys, a data set or a query. The
 * snapshot later works out which keys the operator put in or took out, and verify reads the stored
 * rows again under lock and throws RowChangedError on a difference. For a save, verify must run
 * first in the same transaction, then the writes such as saveMembers, which does not call verify
 * itself.
 */
#include "DetailRows.h"

#include "DataSet.h"
#include "Query.h"
#include "Sql.h"
#include "Transaction.h"

#include <QHash>

#include <functional>

namespace dbkit {

namespace {

QString keyList(const QString& keyColumn, const QList<int>& keys)
{
    // For error texts only: column id with keys 3 and 7 gives "id=3, 7", which is not a valid
    // condition.
    QStringList out;
    for (int k : keys)
        out << QString::number(k);
    return keyColumn + "=" + out.join(", ");
}

// Runs a statement whose first column is the row's key and the rest the
// detail's columns, handing each row to take.
void eachStoredRow(Database& db, Transaction& tr, const QString& sql, const QVariant& master, int columnCount,
                   const std::function<void(int, const QVariantList&)>& take)
{
    Query q(db, tr);
    q.setSql(sql);
    q.setParam("master", master);
    // Column 0 is the key, so detail column i is read from position i + 1. The select list must
    // keep the order selectSql gives it.
    for (q.open(); !q.eof(); q.next()) {
        QVariantList values;
        for (int i = 0; i < columnCount; ++i)
            values << q.value(i + 1);
        take(q.value(0).toInt(), values);
    }
    q.close();
}

} // namespace

DetailColumns::DetailColumns(const QString& table, const QString& masterColumn, const QString& keyColumn,
                             const QStringList& columns)
    : table_(table), masterColumn_(masterColumn), keyColumn_(keyColumn), columns_(columns)
{
}

DetailSnapshot DetailColumns::taken(const QVariant& master, const QList<int>& keys, const QString& scope) const
{
    // The rows get no values, which suits a definition without columns: verify then compares keys
    // alone.
    DetailSnapshot s(*this, master, scope);
    for (int k : keys)
        s.add(k);
    return s;
}

DetailSnapshot DetailColumns::taken(const QVariant& master, const DataSet& ds, const QString& scope) const
{
    DetailSnapshot s(*this, master, scope);
    for (int r = 0; r < ds.rowCount(); ++r) {
        // A row the operator inserted is not stored yet, and verify would report it as removed
        // elsewhere.
        if (ds.rowState(r) == DataSet::Inserted)
            continue;
        QVariantList values;
        for (const QString& c : columns_)
            values << ds.value(r, c);
        s.add(ds.value(r, keyColumn_).toInt(), values);
    }
    return s;
}

DetailSnapshot DetailColumns::read(Database& db, Transaction& tr, const QVariant& master, const QString& scope) const
{
    DetailSnapshot s(*this, master, scope);
    eachStoredRow(db, tr, s.selectSql(), master, columns_.size(),
                  [&](int key, const QVariantList& values) { s.add(key, values); });
    return s;
}

void DetailColumns::saveMembers(Database& db, Transaction& tr, const QVariant& master, const QList<int>& added,
                                const QList<int>& removed, const QStringList& stamps, const Params& params) const
{
    // A copy, because master and key are bound here as well; stamps should not use these two names
    // for parameters of their own.
    Params p = params;
    p.set("master", master);
    // Skipped when nothing was removed, since "in ()" is not valid SQL.
    if (!removed.isEmpty()) {
        const qint64 rows = execSql(db, tr,
                                    "delete from " + table_ + " where " + masterColumn_ + "=:master and " +
                                        keyColumn_ + " in (" + Sql::ids(removed) + ")",
                                    p);
        // Three keys with only two rows deleted means one was already gone. A key listed twice in
        // removed would also make the counts differ. The delete has run by now, so the caller has
        // to roll the transaction back.
        if (rows != removed.size())
            throw RowChangedError::details(
                table_, QStringLiteral("Строки %1 (%2=%3, %4): удалены на другом рабочем месте")
                            .arg(table_, masterColumn_, master.toString(), keyList(keyColumn_, removed)));
    }
    QStringList cols = {masterColumn_, keyColumn_};
    QStringList values = {":master", ":key"};
    for (const QString& s : stamps) {
        // Split at the first '=', so the expression may contain further ones.
        const int eq = s.indexOf('=');
        cols << s.left(eq).trimmed();
        values << s.mid(eq + 1).trimmed();
    }
    // A key that is already stored gets its stamps updated instead of a second row.
    const QString sql = "update or insert into " + table_ + " (" + cols.join(", ") + ") values (" +
                        values.join(", ") + ") matching (" + masterColumn_ + ", " + keyColumn_ + ")";
    for (int key : added) {
        p.set("key", key);
        execSql(db, tr, sql, p);
    }
}

DetailSnapshot::DetailSnapshot(const DetailColumns& def, const QVariant& master, const QString& scope)
    : table_(def.table()), masterColumn_(def.masterColumn()), keyColumn_(def.keyColumn()), columns_(def.columns()),
      master_(master), scope_(scope)
{
}

void DetailSnapshot::add(int key, const QVariantList& values)
{
    rows_.append({key, values});
}

QList<int> DetailSnapshot::keys() const
{
    QList<int> out;
    for (const auto& r : rows_)
        out << r.first;
    return out;
}

// With 1 and 2 read and 2, 3, 3 shown, this gives 3 once, and removed gives 1.
QList<int> DetailSnapshot::added(const QList<int>& shown) const
{
    const QList<int> read = keys();
    QList<int> out;
    for (int k : shown)
        if (!read.contains(k) && !out.contains(k))
            out << k;
    return out;
}

QList<int> DetailSnapshot::removed(const QList<int>& shown) const
{
    QList<int> out;
    for (int k : keys())
        if (!shown.contains(k) && !out.contains(k))
            out << k;
    return out;
}

bool DetailSnapshot::holds(int key, const QVariantList& values) const
{
    // The first row with the key decides; a key that was not read counts as not held.
    for (const auto& r : rows_) {
        if (r.first != key)
            continue;
        for (int i = 0; i < columns_.size(); ++i)
            if (!SameColumnValue(r.second.value(i), values.value(i)))
                return false;
        return true;
    }
    return false;
}

QString DetailSnapshot::selectSql() const
{
    QString sql = "select " + QStringList(QStringList{keyColumn_} + columns_).join(", ") + " from " + table_ +
                  " where " + masterColumn_ + "=:master";
    // The brackets keep an "or" inside the scope from reaching past the master condition.
    if (!scope_.isEmpty())
        sql += " and (" + scope_ + ")";
    return sql;
}

QString DetailSnapshot::verifySql() const
{
    return selectSql() + " with lock";
}

void DetailSnapshot::verify(Database& db, Transaction& tr) const
{
    if (!isValid())
        return;
    QHash<int, QVariantList> stored;
    eachStoredRow(db, tr, verifySql(), master_, columns_.size(),
                  [&](int key, const QVariantList& values) { stored.insert(key, values); });

    // Each row read is matched with a stored one and struck off, so what is left in stored was
    // added elsewhere. With 1, 2, 3 read and 2, 3, 4 stored, 3 holding another value: 1 is gone, 3
    // changed, 4 added.
    QList<int> gone, changed;
    for (const auto& r : rows_) {
        const auto it = stored.constFind(r.first);
        if (it == stored.constEnd()) {
            gone << r.first;
            continue;
        }
        for (int i = 0; i < columns_.size(); ++i)
            if (!SameColumnValue(it->value(i), r.second.value(i))) {
                changed << r.first;
                break;
            }
        // Reached for changed rows too, as the break leaves only the inner loop; otherwise they
        // would be reported as added as well. A key must occur once in the snapshot, or its second
        // row would count as gone.
        stored.remove(r.first);
    }
    const QList<int> added = stored.keys();
    if (gone.isEmpty() && changed.isEmpty() && added.isEmpty())
        return;
    QStringList what;
    if (!gone.isEmpty())
        what << "удалены " + keyList(keyColumn_, gone);
    if (!changed.isEmpty())
        what << "изменены " + keyList(keyColumn_, changed);
    if (!added.isEmpty())
        what << "добавлены " + keyList(keyColumn_, added);
    throw RowChangedError::details(table_, QStringLiteral("Строки %1 (%2=%3) изменены на другом рабочем месте: %4")
                                               .arg(table_, masterColumn_, master_.toString(), what.join("; ")));
}

} // namespace dbkit
