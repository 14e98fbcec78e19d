#include "DataSet.h"

#include "Database.h"
#include "Error.h"
#include "Query.h"
#include "RowStore.h"
#include "Statement.h"
#include "Transaction.h"

#include <QScopeGuard>

#include <algorithm>
#include <limits>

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

namespace {
SignalWorkRunner& signalWorkRunner()
{
    static SignalWorkRunner runner;
    return runner;
}
} // namespace

void setSignalWorkRunner(SignalWorkRunner runner)
{
    signalWorkRunner() = std::move(runner);
}

void DataSet::onMasterChanged()
{
    if (!open_)
        return;
    const SignalWorkRunner& run = signalWorkRunner();
    if (!run) {
        open();
        return;
    }
    // A detail is named after the window that holds it.
    run(objectName().isEmpty() && parent() ? parent() : this, [this] { open(); });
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
    closeReversed();
    stmt->openCursor(tr_, p.values(stmt->paramNames()));
    store_->setColumns(stmt->columns());
    rows_.clear();
    deleted_.clear();
    insertedSinceCompact_ = 0;
    bool more = true;
    limitReached_ = false;
    openParams_ = p;
    total_ = 0;
    forwardNext_ = 0;
    unreadable_ = kHole;
    pagingFailed_ = false;
    pagedReads_ = 0;
    pagedSkipped_ = 0;
    if (isPaged()) {
        cursor_ = std::move(stmt);
        openPaged();
        open_ = true;
        current_ = rows_.empty() ? -1 : 0;
        emit reset();
        emit currentRowChanged(current_);
        return;
    }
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
    // A paged list has all its rows from open on: nothing is added at its
    // end, rows are read where they are looked at.
    return open_ && cursor_ && cursor_->cursorOpen() && !isPaged();
}

void DataSet::setPaging(const QString& countSql, const QString& reversedSql)
{
    countSql_ = countSql;
    reversedSql_ = reversedSql;
}

bool DataSet::isRowRead(int row) const
{
    return row >= 0 && row < rowCount() && !hole(row);
}

void DataSet::openPaged()
{
    ++pagedReads_;
    // A short list ends within its first block and needs no count.
    std::vector<Row> first;
    bool more = true;
    while (int(first.size()) < fetchBlock_ && (more = cursor_->fetch())) {
        const quint64 at = store_->appendFromMessage(db_, cursor_->transactionHandle(), cursor_->row());
        first.push_back({at, at});
    }
    if (!more) {
        closeCursor();
        total_ = qint64(first.size());
    } else {
        ++pagedReads_;
        Params p = openParams_;
        p.set("paged_cap", fetchLimit_ > 0 ? qint64(fetchLimit_) + 1 : qint64(std::numeric_limits<int>::max()));
        total_ = std::max<qint64>(selectValue(db_, tr_, countSql_, p).toLongLong(), qint64(first.size()));
    }
    qint64 shown = total_;
    // Without a reversed statement the end is reached from the start only.
    endKnown_ = !reversedSql_.isEmpty();
    if (fetchLimit_ > 0 && shown > fetchLimit_) {
        shown = fetchLimit_;
        limitReached_ = true;
        // A count that stopped at the limit does not tell where the end is:
        // the rows shown are then read from their start only.
        endKnown_ = endKnown_ && !countSql_.contains(QLatin1String(":paged_cap"), Qt::CaseInsensitive);
    }
    shown = std::min<qint64>(shown, std::numeric_limits<int>::max() / 2);
    rows_.assign(size_t(shown), {kHole, kHole});
    std::copy_n(first.begin(), std::min(first.size(), rows_.size()), rows_.begin());
    forwardNext_ = int(first.size());
    if (forwardNext_ >= rowCount())
        closeCursor();
}

void DataSet::closeReversed()
{
    if (!reversed_)
        return;
    try {
        if (reversed_->cursorOpen())
            reversed_->closeCursor();
    } catch (...) {
        // A cursor whose transaction is gone has nothing left to close.
    }
    reversed_.reset();
    reversedNext_ = -1;
}

void DataSet::markUnreadable(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, rowCount() - 1);
    if (first > last)
        return;
    if (unreadable_ == kHole)
        unreadable_ = store_->appendValues(std::vector<QVariant>(size_t(columnCount())));
    for (int r = first; r <= last; ++r)
        if (hole(r))
            rows_[size_t(r)] = {unreadable_, unreadable_};
}

void DataSet::readForwardTo(int last)
{
    last = std::min(last, rowCount() - 1);
    while (forwardNext_ <= last && cursor_ && cursor_->cursorOpen()) {
        if (!cursor_->fetch()) {
            closeCursor();
            break;
        }
        if (hole(forwardNext_)) {
            const quint64 at = store_->appendFromMessage(db_, cursor_->transactionHandle(), cursor_->row());
            rows_[size_t(forwardNext_)] = {at, at};
        }
        if (++forwardNext_ >= rowCount())
            closeCursor();
    }
    // Rows counted at open that the select gives no more (deleted since).
    if (!cursor_)
        markUnreadable(forwardNext_, last);
}

void DataSet::readForwardFrom(int top, int last)
{
    closeCursor();
    auto stmt = std::make_unique<Statement>(db_);
    stmt->prepare(tr_, selectSql_ + " rows :paged_from to :paged_to");
    Params p = openParams_;
    p.set("paged_from", qint64(top) + 1);
    p.set("paged_to", qint64(rowCount()));
    stmt->openCursor(tr_, p.values(stmt->paramNames()));
    ++pagedReads_;
    pagedSkipped_ += top;
    cursor_ = std::move(stmt);
    forwardNext_ = top;
    readForwardTo(last);
}

void DataSet::readReversedFrom(int bottom, int top)
{
    if (!reversed_ || reversedNext_ != bottom) {
        closeReversed();
        // Rows past the end of the list shown (its limit) are passed over
        // as well: positions are counted from the end of the whole result.
        const qint64 skip = total_ - 1 - bottom;
        auto stmt = std::make_unique<Statement>(db_);
        stmt->prepare(tr_, reversedSql_ + " rows :paged_from to :paged_to");
        if (!sameColumns(*stmt))
            throw DbError(QStringLiteral("Столбцы запроса не совпадают со столбцами набора данных"));
        Params p = openParams_;
        p.set("paged_from", skip + 1);
        p.set("paged_to", total_);
        stmt->openCursor(tr_, p.values(stmt->paramNames()));
        ++pagedReads_;
        pagedSkipped_ += skip;
        reversed_ = std::move(stmt);
        reversedNext_ = bottom;
    }
    while (reversedNext_ >= top) {
        if (!reversed_->fetch()) {
            // Rows counted at open that are gone: nothing more comes this way.
            const int from = reversedNext_;
            closeReversed();
            markUnreadable(top, from);
            return;
        }
        if (hole(reversedNext_)) {
            const quint64 at = store_->appendFromMessage(db_, reversed_->transactionHandle(), reversed_->row());
            rows_[size_t(reversedNext_)] = {at, at};
        }
        if (--reversedNext_ < 0) {
            closeReversed();
            return;
        }
    }
}

void DataSet::readAround(int row)
{
    if (!isPaged() || pagingFailed_ || row < 0 || row >= rowCount() || !hole(row))
        return;
    const int n = fetchBlock_;
    // The unread rows around this one, at most a block each way.
    int lo = row, hi = row;
    while (lo > 0 && row - lo < n && hole(lo - 1))
        --lo;
    while (hi < rowCount() - 1 && hi - row < n && hole(hi + 1))
        ++hi;
    // What each way costs in rows passed: the select or the reversed
    // statement read on from where they stand, or the reversed statement
    // started afresh. A row read into memory costs about three passed over
    // (measured on a journal of millions: 2.3 against 0.5-0.8 µs).
    constexpr qint64 kNever = std::numeric_limits<qint64>::max();
    constexpr qint64 kRead = 3;
    const qint64 forward = (cursor_ && cursor_->cursorOpen() && forwardNext_ <= row)
                               ? kRead * qint64(row - forwardNext_)
                               : kNever;
    const qint64 upward = (reversed_ && reversedNext_ >= row) ? kRead * qint64(reversedNext_ - row) : kNever;
    const int bottom = std::min(hi, row + n / 2);
    const qint64 fresh = endKnown_ ? total_ - 1 - bottom : kNever;
    // Where the end is not known, the select itself skips to the block
    // (only then: positions from the start move when rows come at the
    // start, those from the end do not).
    // Each skip passes over every row before its block: it reads several
    // blocks upward at once, so that paging up from there skips seldom.
    int far = lo;
    while (!endKnown_ && far > 0 && row - far < 8 * n && hole(far - 1))
        --far;
    const int top = endKnown_ ? lo : std::max(far, row - 8 * n);
    const qint64 skipping = endKnown_ ? kNever : top + kRead * qint64(row - top);
    if (std::min({forward, upward, fresh, skipping}) == kNever) {
        markUnreadable(lo, hi);
        return;
    }
    try {
        if (skipping < forward && skipping < upward)
            readForwardFrom(top, std::min(hi, row + n / 2));
        else if (forward <= upward && forward <= fresh)
            readForwardTo(std::min(hi, row + n - 1));
        else if (upward <= fresh)
            readReversedFrom(reversedNext_, std::max(lo, row - n + 1));
        else
            readReversedFrom(bottom, std::max(lo, bottom - n + 1));
    } catch (const DbError& e) {
        // Asked while a view paints: nothing may pass from here. What was
        // read stays, the rest reads as empty, and the window is told once
        // it is back in its event loop.
        pagingFailed_ = true;
        closeCursor();
        closeReversed();
        const QString message = e.message();
        QMetaObject::invokeMethod(this, [this, message] { emit fetchFailed(message); }, Qt::QueuedConnection);
    }
}

bool DataSet::sameColumns(const Statement& stmt) const
{
    const auto& mine = store_->columns();
    const auto& theirs = stmt.columns();
    bool same = mine.size() == theirs.size();
    for (size_t i = 0; same && i < mine.size(); ++i)
        same = mine[i].type == theirs[i].type && mine[i].length == theirs[i].length &&
               mine[i].scale == theirs[i].scale && mine[i].offset == theirs[i].offset &&
               mine[i].nullOffset == theirs[i].nullOffset;
    return same;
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
    if (open_ && isPaged()) {
        // What reads everything (a print, a sort) reads on from the start,
        // one statement in order; holes left behind are read as usual.
        try {
            readForwardTo(rowCount() - 1);
        } catch (const DbError& e) {
            pagingFailed_ = true;
            closeCursor();
            closeReversed();
            emit fetchFailed(e.message());
            throw;
        }
        for (int r = 0; r < rowCount() && !pagingFailed_; ++r)
            if (hole(r))
                readAround(r);
        return;
    }
    while (canFetchMore())
        fetchMore(std::max(fetchBlock_, 1024));
}

void DataSet::placeRows(int at, const std::vector<Row>& rows)
{
    const int n = int(rows.size());
    emit rowsAboutToBeFetched(at, at + n - 1);
    rows_.insert(rows_.begin() + at, rows.begin(), rows.end());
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
}

Statement& DataSet::mergeStatement(const QString& sql)
{
    auto it = std::find_if(merges_.begin(), merges_.end(), [&](const auto& m) { return m.first == sql; });
    if (it == merges_.end()) {
        if (merges_.size() >= kMergeStatements)
            merges_.erase(merges_.begin());
        merges_.emplace_back(sql, std::make_unique<Statement>(db_));
        return *merges_.back().second;
    }
    std::rotate(it, it + 1, merges_.end());
    return *merges_.back().second;
}

int DataSet::mergeRowsFrom(const QString& sql, const Params& params, const QString& key, int* beyondRead)
{
    if (beyondRead)
        *beyondRead = 0;
    if (!open_)
        throw DbError(QStringLiteral("Набор данных не открыт"));
    if (isPaged())
        throw DbError(QStringLiteral("Набор данных читается по частям: строки не добавляются"));
    const int keyCol = colOrThrow(key);
    Statement& stmt = mergeStatement(sql);
    stmt.prepare(tr_, sql);
    if (!sameColumns(stmt))
        throw DbError(QStringLiteral("Столбцы запроса не совпадают со столбцами набора данных"));
    // Kept for the next merge: closed however this one ends.
    const auto closer = qScopeGuard([&stmt] { stmt.closeCursor(); });
    stmt.openCursor(tr_, params.values(stmt.paramNames()));
    // Each row with the place it takes among the rows held now: the number
    // of rows whose key is higher.
    struct Fresh {
        qint64 key;
        int at;
        Row row;
    };
    std::vector<Fresh> fresh;
    const auto keyAt = [&](int r) { return store_->value(rows_[size_t(r)].data, keyCol).toLongLong(); };
    const bool more = canFetchMore();
    while (stmt.fetch()) {
        const quint64 ref = store_->appendFromMessage(db_, stmt.transactionHandle(), stmt.row());
        ++insertedSinceCompact_;
        const qint64 k = store_->value(ref, keyCol).toLongLong();
        int lo = 0, hi = rowCount();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (keyAt(mid) > k)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < rowCount() && keyAt(lo) == k)
            continue;
        if (lo == rowCount() && more) {
            if (beyondRead)
                ++*beyondRead;
            continue;
        }
        fresh.push_back({k, lo, {ref, ref}});
    }
    stmt.closeCursor();
    std::stable_sort(fresh.begin(), fresh.end(), [](const Fresh& a, const Fresh& b) { return a.key > b.key; });
    fresh.erase(std::unique(fresh.begin(), fresh.end(), [](const Fresh& a, const Fresh& b) { return a.key == b.key; }),
                fresh.end());
    // Rows that go to the same place join together, so that a view hears
    // of one block rather than of each row.
    int joined = 0;
    for (size_t i = 0; i < fresh.size();) {
        size_t j = i;
        std::vector<Row> block;
        while (j < fresh.size() && fresh[j].at == fresh[i].at)
            block.push_back(fresh[j++].row);
        placeRows(fresh[i].at + joined, block);
        joined += int(block.size());
        i = j;
    }
    return joined;
}

void DataSet::dropRowsFrom(int row)
{
    row = std::max(row, 0);
    if (row >= rowCount())
        return;
    const int last = rowCount() - 1;
    // Rows still unread would follow those dropped: reading stops here.
    closeCursor();
    closeReversed();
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
        if (r.data == kHole)
            continue;
        const quint64 ref = fresh->appendValues(store_->values(r.data));
        r = {ref, ref};
    }
    unreadable_ = kHole;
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
    closeReversed();
    total_ = 0;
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
    const qint64 before = total_;
    open();
    if (isPaged()) {
        if (rowCount() == 0)
            return;
        // Rows added at the start since move the row down by as many; it is
        // looked for there and a block either way, not in the whole list.
        const int c = key.isValid() ? colOrThrow(keyColumn) : -1;
        const int guess = int(std::clamp<qint64>(was + (total_ - before), 0, rowCount() - 1));
        for (int d = 0; c >= 0 && d <= fetchBlock_; ++d) {
            for (int r : {guess - d, guess + d}) {
                if (r < 0 || r >= rowCount())
                    continue;
                const QVariant x = value(r, c);
                if (x == key || (!x.isNull() && x.toString() == key.toString())) {
                    setCurrentRow(r);
                    return;
                }
            }
        }
        setCurrentRow(std::clamp(was, 0, rowCount() - 1));
        return;
    }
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
    if (hole(row)) {
        // A paged list reads the block of a row when its value is first
        // asked for, by whoever asks (a view painting, a print, a window's
        // own text): the rows are the dataset's, not the caller's.
        const_cast<DataSet*>(this)->readAround(row);
        if (hole(row))
            return {};
    }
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
        if (hole(r))
            continue;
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
    // A paged list reads on through the rows it has not read yet.
    for (int h = 0; r < 0 && isPaged() && h < rowCount() && !pagingFailed_; ++h) {
        if (!hole(h))
            continue;
        readAround(h);
        for (int x = h; r < 0 && x < rowCount() && !hole(x); ++x) {
            const QVariant got = value(x, c);
            if (got == v || (!got.isNull() && got.toString() == v.toString()))
                r = x;
        }
    }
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
