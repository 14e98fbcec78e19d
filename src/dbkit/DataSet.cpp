#include "DataSet.h"

#include "Database.h"
#include "Error.h"
#include "Query.h"
#include "RowStore.h"
#include "Statement.h"
#include "Transaction.h"

#include <algorithm>

namespace dbkit {

DataSet::DataSet(Database& db, Transaction& tr, QObject* parent)
    : QObject(parent), db_(db), tr_(tr), store_(std::make_unique<RowStore>())
{
}

DataSet::~DataSet() = default;

void DataSet::setMaster(DataSet* master)
{
    if (master_)
        disconnect(master_, nullptr, this, nullptr);
    master_ = master;
    if (master_) {
        connect(master_, &DataSet::currentRowChanged, this, &DataSet::onMasterChanged);
        connect(master_, &DataSet::reset, this, &DataSet::onMasterChanged);
    }
}

void DataSet::onMasterChanged()
{
    if (open_)
        open();
}

void DataSet::open()
{
    closeCursor();
    auto stmt = std::make_unique<Statement>(db_);
    stmt->prepare(tr_, selectSql_);
    Params p = params_;
    if (master_) {
        for (const QString& name : stmt->paramNames())
            if (name.startsWith("MAS_"))
                p.set(name, master_->eof() ? QVariant() : master_->field(name.mid(4)));
    }
    stmt->openCursor(tr_, p.values(stmt->paramNames()));
    store_->setColumns(stmt->columns());
    rows_.clear();
    deleted_.clear();
    insertedSinceCompact_ = 0;
    bool more = true;
    limitReached_ = false;
    while ((fetchBlock_ <= 0 || int(rows_.size()) < fetchBlock_) && (more = stmt->fetch())) {
        const quint64 at = store_->appendFromMessage(db_, stmt->transactionHandle(), stmt->row());
        rows_.push_back({at, at});
        if (fetchLimit_ > 0 && int(rows_.size()) >= fetchLimit_) {
            limitReached_ = stmt->fetch();
            more = false;
            break;
        }
    }
    if (more && fetchBlock_ > 0)
        cursor_ = std::move(stmt);
    else {
        stmt->closeCursor();
        rows_.shrink_to_fit();
    }
    open_ = true;
    current_ = rows_.empty() ? -1 : 0;
    emit reset();
    emit currentRowChanged(current_);
}

bool DataSet::canFetchMore() const
{
    return open_ && cursor_ && cursor_->cursorOpen();
}

int DataSet::fetchMore(int rows)
{
    if (!canFetchMore())
        return 0;
    int want = rows > 0 ? rows : std::max(fetchBlock_, 1);
    if (fetchLimit_ > 0)
        want = std::min(want, fetchLimit_ - rowCount());
    std::vector<Row> fresh;
    fresh.reserve(size_t(std::max(want, 0)));
    bool more = true;
    try {
        while (int(fresh.size()) < want && (more = cursor_->fetch())) {
            const quint64 at = store_->appendFromMessage(db_, cursor_->transactionHandle(), cursor_->row());
            fresh.push_back({at, at});
        }
        // At the limit, one more row tells whether any were left unread.
        if (more && fetchLimit_ > 0 && rowCount() + int(fresh.size()) >= fetchLimit_) {
            limitReached_ = cursor_->fetch();
            more = false;
        }
    } catch (const DbError& e) {
        // The cursor is of no further use (its transaction ended, the
        // connection went): what was read stays, nothing more comes.
        cursor_.reset();
        emit fetchFailed(e.message());
        throw;
    }
    if (!more)
        closeCursor();
    if (fresh.empty())
        return 0;
    const int first = rowCount();
    const int last = first + int(fresh.size()) - 1;
    emit rowsAboutToBeFetched(first, last);
    rows_.insert(rows_.end(), fresh.begin(), fresh.end());
    emit rowsFetched(first, last);
    return int(fresh.size());
}

void DataSet::fetchAll()
{
    while (canFetchMore())
        fetchMore(std::max(fetchBlock_, 1024));
}

int DataSet::insertRowsFrom(int at, const QString& sql, const Params& params)
{
    if (!open_)
        throw DbError(QStringLiteral("Набор данных не открыт"));
    at = std::clamp(at, 0, rowCount());
    Statement stmt(db_);
    stmt.prepare(tr_, sql);
    // The rows are packed by the dataset's own column layout: a statement
    // that returns anything else cannot join them.
    const auto& mine = store_->columns();
    const auto& theirs = stmt.columns();
    bool same = mine.size() == theirs.size();
    for (size_t i = 0; same && i < mine.size(); ++i)
        same = mine[i].type == theirs[i].type && mine[i].length == theirs[i].length &&
               mine[i].scale == theirs[i].scale && mine[i].offset == theirs[i].offset &&
               mine[i].nullOffset == theirs[i].nullOffset;
    if (!same)
        throw DbError(QStringLiteral("Столбцы запроса не совпадают со столбцами набора данных"));
    stmt.openCursor(tr_, params.values(stmt.paramNames()));
    std::vector<Row> fresh;
    while (stmt.fetch()) {
        const quint64 ref = store_->appendFromMessage(db_, stmt.transactionHandle(), stmt.row());
        fresh.push_back({ref, ref});
    }
    stmt.closeCursor();
    insertedSinceCompact_ += fresh.size();
    if (fresh.empty())
        return 0;
    const int n = int(fresh.size());
    emit rowsAboutToBeFetched(at, at + n - 1);
    rows_.insert(rows_.begin() + at, fresh.begin(), fresh.end());
    const bool moved = current_ >= at;
    if (moved)
        current_ += n;
    emit rowsFetched(at, at + n - 1);
    if (current_ < 0) {
        current_ = 0;
        emit currentRowChanged(current_);
    } else if (moved) {
        emit currentRowChanged(current_);
    }
    return n;
}

void DataSet::dropRowsFrom(int row)
{
    row = std::max(row, 0);
    if (row >= rowCount())
        return;
    const int last = rowCount() - 1;
    // Rows still unread would follow those dropped: reading stops here.
    closeCursor();
    emit rowsAboutToBeDropped(row, last);
    rows_.erase(rows_.begin() + row, rows_.end());
    emit rowsDropped(row, last);
    // A list that takes rows in at its top and drops them at its end would
    // otherwise keep every row it ever read.
    if (insertedSinceCompact_ > rows_.size() + 1024 && !hasPendingUpdates())
        compactStore();
    if (current_ >= rowCount()) {
        current_ = rowCount() - 1;
        emit currentRowChanged(current_);
    }
}

void DataSet::compactStore()
{
    auto fresh = std::make_unique<RowStore>();
    fresh->setColumns(store_->columns());
    for (Row& r : rows_) {
        const quint64 ref = fresh->appendValues(store_->values(r.data));
        r = {ref, ref};
    }
    rows_.shrink_to_fit();
    store_ = std::move(fresh);
    insertedSinceCompact_ = 0;
}

void DataSet::closeCursor()
{
    if (!cursor_)
        return;
    try {
        if (cursor_->cursorOpen())
            cursor_->closeCursor();
    } catch (...) {
        // A cursor whose transaction is gone has nothing left to close.
    }
    cursor_.reset();
}

size_t DataSet::memoryUsed() const
{
    return store_->bytesUsed() + rows_.capacity() * sizeof(Row) + deleted_.capacity() * sizeof(quint64);
}

void DataSet::close()
{
    closeCursor();
    limitReached_ = false;
    if (!open_)
        return;
    open_ = false;
    rows_ = {};
    deleted_.clear();
    store_->clear();
    current_ = -1;
    emit reset();
    emit currentRowChanged(current_);
}

void DataSet::reopen(const QString& keyColumn)
{
    const int was = current_;
    const QVariant key = (!keyColumn.isEmpty() && !eof()) ? field(keyColumn) : QVariant();
    open();
    if (!keyColumn.isEmpty() && key.isValid()) {
        locate(keyColumn, key);
    } else if (was >= 0 && was < rowCount()) {
        setCurrentRow(was);
    }
}

int DataSet::columnCount() const
{
    return int(store_->columns().size());
}

QString DataSet::columnName(int col) const
{
    return store_->columns().at(size_t(col)).name;
}

int DataSet::indexOf(const QString& name) const
{
    return findColumn(store_->columns(), name);
}

QMetaType DataSet::columnType(int col) const
{
    return store_->columns().at(size_t(col)).metaType();
}

int DataSet::colOrThrow(const QString& name) const
{
    const int c = indexOf(name);
    if (c < 0)
        throw DbError(QString("Поле %1 не найдено").arg(name));
    return c;
}

QVariant DataSet::value(int row, int col) const
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount())
        return {};
    return store_->value(rows_[size_t(row)].data, col);
}

QVariant DataSet::value(int row, const QString& name) const
{
    return value(row, colOrThrow(name));
}

bool DataSet::isNull(int row, const QString& name) const
{
    return value(row, name).isNull();
}

void DataSet::setCurrentRow(int row)
{
    if (row >= rowCount())
        row = rowCount() - 1;
    if (row < -1)
        row = -1;
    if (row == current_)
        return;
    current_ = row;
    emit currentRowChanged(current_);
}

bool DataSet::next()
{
    if (current_ + 1 >= rowCount()) {
        current_ = rowCount(); // past the end: eof
        return false;
    }
    setCurrentRow(current_ + 1);
    return true;
}

QVariant DataSet::field(const QString& name) const
{
    return value(current_, colOrThrow(name));
}

int DataSet::findFrom(int col, int from, const QVariant& v) const
{
    for (int r = from; r < rowCount(); ++r) {
        const QVariant x = value(r, col);
        if (x == v || (!x.isNull() && x.toString() == v.toString()))
            return r;
    }
    return -1;
}

int DataSet::findRow(const QString& name, const QVariant& v) const
{
    return findFrom(colOrThrow(name), 0, v);
}

bool DataSet::locate(const QString& name, const QVariant& v)
{
    const int c = colOrThrow(name);
    int r = findFrom(c, 0, v);
    while (r < 0 && canFetchMore()) {
        const int from = rowCount();
        fetchMore(std::max(fetchBlock_, 1024));
        r = findFrom(c, from, v);
    }
    if (r >= 0)
        setCurrentRow(r);
    return r >= 0;
}

Params DataSet::rowParams(const std::vector<QVariant>& now, const std::vector<QVariant>& orig) const
{
    Params p = params_;
    const auto& cols = store_->columns();
    for (size_t i = 0; i < cols.size(); ++i) {
        if (i < now.size())
            p.set(cols[i].name, now[i]);
        if (i < orig.size())
            p.set("OLD_" + cols[i].name, orig[i]);
    }
    return p;
}

void DataSet::refreshRow(int row)
{
    if (row < 0 || row >= rowCount() || refreshSql_.isEmpty())
        return;
    Row& r = rows_[size_t(row)];
    const auto now = store_->values(r.data);
    if (!refreshStmt_)
        refreshStmt_ = std::make_unique<Statement>(db_);
    Statement& stmt = *refreshStmt_;
    // A read that failed half-way may have left its cursor open.
    if (stmt.cursorOpen())
        stmt.closeCursor();
    stmt.prepare(tr_, refreshSql_);
    const Params p = rowParams(now, now);
    stmt.openCursor(tr_, p.values(stmt.paramNames()));
    if (!stmt.fetch()) {
        stmt.closeCursor();
        rows_.erase(rows_.begin() + row);
        emit rowRemoved(row);
        if (current_ >= rowCount())
            setCurrentRow(rowCount() - 1);
        return;
    }
    // The refresh statement may name fewer or differently ordered columns:
    // take them by name, keep the rest.
    std::vector<QVariant> fresh = now;
    const auto& rc = stmt.columns();
    for (size_t i = 0; i < rc.size(); ++i) {
        const int c = indexOf(rc[i].name);
        if (c >= 0)
            fresh[size_t(c)] = stmt.value(int(i));
    }
    stmt.closeCursor();
    r.data = store_->appendValues(fresh);
    r.orig = r.data;
    emit rowChanged(row);
}

int DataSet::appendRow(const std::vector<QVariant>& values)
{
    const quint64 at = store_->appendValues(values);
    rows_.push_back({at, RowStore::kNone});
    const int row = rowCount() - 1;
    if (!cached_) {
        writeRow(rows_.back());
        rows_.back().orig = at;
    }
    emit rowInserted(row);
    setCurrentRow(row);
    return row;
}

void DataSet::setValue(int row, const QString& name, const QVariant& v)
{
    if (row < 0 || row >= rowCount())
        throw DbError(QString("Нет строки %1").arg(row));
    const int c = colOrThrow(name);
    Row& r = rows_[size_t(row)];
    auto vals = store_->values(r.data);
    vals[size_t(c)] = v;
    r.data = store_->appendValues(vals);
    if (!cached_) {
        writeRow(r);
        r.orig = r.data;
    }
    emit rowChanged(row);
}

void DataSet::deleteRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const Row r = rows_[size_t(row)];
    if (r.orig != RowStore::kNone) {
        if (cached_)
            deleted_.push_back(r.orig);
        else
            writeDelete(r.orig);
    }
    rows_.erase(rows_.begin() + row);
    emit rowRemoved(row);
    if (current_ >= rowCount())
        setCurrentRow(rowCount() - 1);
}

DataSet::RowState DataSet::Row::state() const
{
    if (orig == RowStore::kNone)
        return Inserted;
    return data == orig ? Unchanged : Modified;
}

DataSet::RowState DataSet::rowState(int row) const
{
    return rows_.at(size_t(row)).state();
}

bool DataSet::hasPendingUpdates() const
{
    if (!deleted_.empty())
        return true;
    for (const Row& r : rows_)
        if (r.state() != Unchanged)
            return true;
    return false;
}

void DataSet::writeRow(const Row& r)
{
    const bool insert = r.state() == Inserted;
    const QString& sql = insert ? insertSql_ : updateSql_;
    if (sql.isEmpty())
        return;
    Transaction& tr = updateTr_ ? *updateTr_ : tr_;
    const auto now = store_->values(r.data);
    const auto orig = insert ? now : store_->values(r.orig);
    execSql(db_, tr, sql, rowParams(now, orig));
}

void DataSet::writeDelete(quint64 orig)
{
    if (deleteSql_.isEmpty())
        return;
    Transaction& tr = updateTr_ ? *updateTr_ : tr_;
    const auto vals = store_->values(orig);
    execSql(db_, tr, deleteSql_, rowParams(vals, vals));
}

void DataSet::applyUpdates()
{
    for (quint64 orig : deleted_)
        writeDelete(orig);
    for (const Row& r : rows_)
        if (r.state() != Unchanged)
            writeRow(r);
}

void DataSet::commitUpdates()
{
    deleted_.clear();
    for (Row& r : rows_)
        r.orig = r.data;
}

void DataSet::cancelUpdates()
{
    if (!hasPendingUpdates())
        return;
    std::vector<Row> kept;
    kept.reserve(rows_.size() + deleted_.size());
    for (const Row& r : rows_)
        if (r.orig != RowStore::kNone)
            kept.push_back({r.orig, r.orig});
    // Deleted rows come back at the end; their order among the others is
    // not kept.
    for (quint64 orig : deleted_)
        kept.push_back({orig, orig});
    rows_ = std::move(kept);
    deleted_.clear();
    current_ = rows_.empty() ? -1 : 0;
    emit reset();
    emit currentRowChanged(current_);
}

} // namespace dbkit
