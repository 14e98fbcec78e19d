/*
 * Guards an editor's save against changes made elsewhere since its row was read. RowColumns holds
 * the column list: taken fills a RowSnapshot from the query that loaded the editor, and update
 * writes the same columns back. Between the two, in the save's own transaction, verify rereads the
 * row under a lock, compares it through SameColumnValue and throws RowChangedError on a
 * difference. update does not call verify itself, so that order is the caller's to keep.
 */
#include "RowSnapshot.h"

#include "DataSet.h"
#include "Params.h"
#include "Query.h"
#include "Transaction.h"

namespace dbkit {

namespace {

QString KeyText(const QString& keyColumn, const QVariant& key)
{
    return keyColumn + "=" + key.toString();
}

} // namespace

RowChangedError::RowChangedError(Kind kind, const QString& table, const QString& keyColumn, const QVariant& key,
                                 const QStringList& columns)
    : DbError(kind == Deleted
                  ? QStringLiteral("Запись %1 (%2) удалена на другом рабочем месте").arg(table, KeyText(keyColumn, key))
                  : QStringLiteral("Запись %1 (%2): содержимое изменено на другом рабочем месте (%3)")
                        .arg(table, KeyText(keyColumn, key), columns.join(", "))),
      kind_(kind), table_(table), columns_(columns)
{
}

// Leaves columns_ empty: the change lies in the detail rows, so a handler must not expect column
// names with every Changed error.
RowChangedError::RowChangedError(const QString& message, const QString& table)
    : DbError(message), kind_(Changed), table_(table)
{
}

RowChangedError RowChangedError::details(const QString& table, const QString& message)
{
    return RowChangedError(message, table);
}

RowSnapshot::RowSnapshot(const QString& table, const QString& keyColumn, const QVariant& key)
    : table_(table), keyColumn_(keyColumn), key_(key)
{
}

RowSnapshot RowSnapshot::taken(const QString& table, const QString& keyColumn, const QVariant& key, const Query& q,
                               const QStringList& columns)
{
    RowSnapshot row(table, keyColumn, key);
    row.take(q, columns);
    return row;
}

// Keeps each column once, whatever the case of its name: a second value replaces the first in
// place, so the order and the first spelling stay. verify relies on that order, as it matches
// values to the select list by index.
void RowSnapshot::set(const QString& column, const QVariant& value)
{
    for (auto& v : values_)
        if (v.first.compare(column, Qt::CaseInsensitive) == 0) {
            v.second = value;
            return;
        }
    values_.append({column, value});
}

void RowSnapshot::take(const Query& q, const QStringList& columns)
{
    for (const QString& c : columns)
        set(c, q.value(c));
}

void RowSnapshot::take(const DataSet& ds, int row, const QStringList& columns)
{
    for (const QString& c : columns)
        set(c, ds.value(row, c));
}

QStringList RowSnapshot::columns() const
{
    QStringList out;
    for (const auto& v : values_)
        out << v.first;
    return out;
}

QVariant RowSnapshot::value(const QString& column) const
{
    for (const auto& v : values_)
        if (v.first.compare(column, Qt::CaseInsensitive) == 0)
            return v.second;
    return {};
}

QString RowSnapshot::verifySql() const
{
    // With no column kept the key itself is read: the row must still be there.
    const QString list = values_.isEmpty() ? keyColumn_ : columns().join(", ");
    return "select " + list + " from " + table_ + " where " + keyColumn_ + "=:key with lock";
}

bool RowSnapshot::read(Database& db, Transaction& tr, const QStringList& columns)
{
    Query q(db, tr);
    q.setSql("select " + columns.join(", ") + " from " + table_ + " where " + keyColumn_ + "=:key");
    q.setParam("key", key_);
    q.open();
    // Leaves before take, so values kept earlier are not overwritten with empty ones.
    if (q.eof())
        return false;
    take(q, columns);
    q.close();
    return true;
}

void RowSnapshot::verify(Database& db, Transaction& tr) const
{
    if (!isValid())
        return;
    Query q(db, tr);
    q.setSql(verifySql());
    q.setParam("key", key_);
    q.open();
    if (q.eof())
        throw RowChangedError(RowChangedError::Deleted, table_, keyColumn_, key_);
    QStringList differ;
    // Column i of the result is values_[i], because verifySql lists the columns in the order of
    // values_. With nothing kept the loop does not run and finding the row is enough.
    for (int i = 0; i < values_.size(); ++i)
        if (!SameColumnValue(q.value(i), values_[i].second))
            differ << values_[i].first;
    q.close();
    if (!differ.isEmpty())
        throw RowChangedError(RowChangedError::Changed, table_, keyColumn_, key_, differ);
}

RowColumns::RowColumns(const QString& table, const QString& keyColumn, const QStringList& columns,
                       const QStringList& stamps)
    : table_(table), keyColumn_(keyColumn), columns_(columns), stamps_(stamps)
{
}

RowSnapshot RowColumns::taken(const QVariant& key, const Query& q) const
{
    return RowSnapshot::taken(table_, keyColumn_, key, q, columns_ + stamps_);
}

// For table users, key user_id, columns name and firm_id and the set
// "date_record=current_timestamp" this gives "update users set name=:name, firm_id=:firm_id,
// date_record=current_timestamp where user_id=:user_id". The stamps_ are left out, so a stamp is
// written only when `set` names it.
QString RowColumns::updateSql(const QString& set) const
{
    QStringList assignments;
    for (const QString& c : columns_)
        assignments << c + "=:" + c;
    if (!set.isEmpty())
        assignments << set;
    return "update " + table_ + " set " + assignments.join(", ") + " where " + keyColumn_ + "=:" + keyColumn_;
}

qint64 RowColumns::update(Database& db, Transaction& tr, const QVariant& key, const Params& values,
                          const QString& set) const
{
    // Params yields an empty value for a name it does not hold, which would be bound as null,
    // hence the check beforehand. Parameters used inside `set` are not checked here.
    for (const QString& c : columns_)
        if (!values.contains(c))
            throw DbError(QStringLiteral("Не задано значение столбца %1 таблицы %2").arg(c, table_));
    Params p = values;
    // Set last, so that `key` wins over a value the caller stored under the key column's name.
    p.set(keyColumn_, key);
    return execSql(db, tr, updateSql(set), p);
}

bool SameColumnValue(const QVariant& a, const QVariant& b)
{
    // Decided before the comparison, so a null never equals a real value: null against 0 is a
    // difference, null against null is not.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

} // namespace dbkit
