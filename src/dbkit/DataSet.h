#pragma once

#include "Params.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace dbkit {

class Database;
class Transaction;
class Statement;
class RowStore;
struct Column;

// Runs the reading a data set does because another one's signal asked for it
// (a detail read again as its master moves), named after `where` it happens,
// so that the program can end a failure there in a frame of its own rather
// than let it unwind through Qt's signal frames. None by default: the
// reading just runs. Set once, before any data set reads.
using SignalWorkRunner = std::function<void(QObject* where, const std::function<void()>& work)>;
void setSignalWorkRunner(SignalWorkRunner runner);

// A select's result held in memory: field access by name (case-insensitive),
// a current row, locate, re-reading one row through a refresh statement,
// master–detail through ":mas_<column>" parameters, and edits written by
// insert/update/delete statements either at once or as cached updates.
//
// Statement parameters: the select's ":name" from params() (":mas_x" from the
// master's current row), the refresh statement's ":name" from the row, the
// update's ":name" from the edited row and ":old_name" from the row as it was
// read, the insert's from the new row, the delete's ":name"/":old_name" from
// the row as it was read.
class DataSet : public QObject {
    Q_OBJECT
public:
    enum RowState : quint8 { Unchanged, Modified, Inserted };

    DataSet(Database& db, Transaction& tr, QObject* parent = nullptr);
    ~DataSet() override;

    void setSelectSql(const QString& sql) { selectSql_ = sql; }
    QString selectSql() const { return selectSql_; }
    void setRefreshSql(const QString& sql) { refreshSql_ = sql; }
    void setInsertSql(const QString& sql) { insertSql_ = sql; }
    void setUpdateSql(const QString& sql) { updateSql_ = sql; }
    void setDeleteSql(const QString& sql) { deleteSql_ = sql; }
    Params& params() { return params_; }
    void setParam(const QString& name, const QVariant& v) { params_.set(name, v); }

    // Reopens this detail set whenever the master's current row changes.
    void setMaster(DataSet* master);
    // The transaction that edits are written in (default: the dataset's).
    void setUpdateTransaction(Transaction* tr) { updateTr_ = tr; }
    // Cached: edits stay in memory until applyUpdates(); otherwise each
    // setValue/appendRow/deleteRow is written at once (no commit).
    void setCachedUpdates(bool on) { cached_ = on; }
    bool cachedUpdates() const { return cached_; }

    // Rows read in blocks of `rows` as they are wanted (a grid scrolled to
    // its last row, a locate): the select's cursor stays open on the
    // dataset's transaction until the last row has come. 0 (the default)
    // reads every row at open. rowCount() counts the rows read so far.
    void setFetchBlock(int rows) { fetchBlock_ = rows; }
    int fetchBlock() const { return fetchBlock_; }
    bool canFetchMore() const;
    // At most `rows` rows are read (0: no limit); the rest of a longer result
    // is left unread, so that a list holds a bounded number of rows whatever
    // the select finds. fetchLimitReached() tells that rows were left.
    void setFetchLimit(int rows) { fetchLimit_ = rows; }
    bool fetchLimitReached() const { return limitReached_; }
    // Reads up to `rows` more rows (a block when 0); returns how many came.
    int fetchMore(int rows = 0);
    // Every row in memory (a paged list reads what it has not read yet).
    void fetchAll();

    // Paged: a list of any length that knows its length at open (countSql, a
    // count with the select's own conditions and parameters) and reads a
    // block only where it is looked at: from its start on by the select, and
    // anywhere else from its end by `reversedSql`, the same select in the
    // opposite order. Both orders must be total (a key last), so that the
    // two meet without a row lost or shown twice. A block next to one read
    // before continues that statement; elsewhere the reversed statement
    // skips to it ("rows … to …" is added to it), so that its end costs one
    // count and one block whatever the length. rowCount() is the whole
    // length (up to the fetch limit) from open on; rows are read when their
    // values are asked for. Positions from the end stay right while rows
    // are added at the start, as in a journal that grows. The count may
    // stop at the fetch limit: ":paged_cap" in it is bound to the limit and
    // one (a count of millions costs what reading their keys does), and a
    // list cut at its limit then skips to a block by the select itself
    // (" rows … to …" added to it too), as does a list without a reversed
    // statement (one whose opposite order would walk far outside its rows).
    // Needs a fetch block; an empty count makes the list read from its
    // start as before.
    void setPaging(const QString& countSql, const QString& reversedSql);
    bool isPaged() const { return !countSql_.isEmpty() && fetchBlock_ > 0; }
    // Whether the row's values are in memory (always, unless paged).
    bool isRowRead(int row) const;
    // Statements the paged list ran since open (count included), and rows
    // they passed over to reach their block: what reading it has cost.
    int pagedReads() const { return pagedReads_; }
    qint64 pagedSkipped() const { return pagedSkipped_; }

    // Runs `sql`, a select of the same columns as the dataset's own (another
    // condition on the same statement), into a list ordered by the integer
    // column `key`, highest first, read from its start (not a paged one):
    // each row goes to the place its key gives it, so that a row that
    // reaches the database after rows above it were listed still stands in
    // order; the current row stays on its record. A live list reads only
    // what is new this way instead of reopening. A row whose key the list holds already is left out,
    // and so is one that would fall below the last row read while more
    // remain unread (counted in *beyondRead: the list has to be read again
    // to show it). Returns how many rows joined. The statements of the last
    // few texts stay prepared: a live list merges many times a minute, in a
    // few texts only.
    int mergeRowsFrom(const QString& sql, const Params& params, const QString& key, int* beyondRead = nullptr);
    // Takes the rows from `row` on out of memory (nothing is written), so a
    // list that grows at its top keeps a bounded number of rows; rows not
    // read yet are not read any more.
    void dropRowsFrom(int row);

    void open();
    void close();
    bool isOpen() const { return open_; }
    // Reopens and stands on the row with the same value of keyColumn (or the
    // same index when no key is given). A paged list looks for the key where
    // the rows added at its start since have moved it, and stays at the same
    // index when it is not there.
    void reopen(const QString& keyColumn = {});

    int rowCount() const { return int(rows_.size()); }
    // Bytes the rows take in memory.
    size_t memoryUsed() const;
    int columnCount() const;
    QString columnName(int col) const;
    int indexOf(const QString& name) const;
    QMetaType columnType(int col) const;

    QVariant value(int row, int col) const;
    QVariant value(int row, const QString& name) const;
    bool isNull(int row, const QString& name) const;

    // Current row: -1 when empty.
    int currentRow() const { return current_; }
    void setCurrentRow(int row);
    bool eof() const { return current_ < 0 || current_ >= rowCount(); }
    void first() { setCurrentRow(rows_.empty() ? -1 : 0); }
    bool next();
    QVariant field(const QString& name) const;
    // The current row's value of `name`; null when the set stands on no row
    // (closed, empty, or past its end).
    QVariant currentValue(const QString& name) const { return eof() ? QVariant() : field(name); }

    // The first row read so far with that value, or -1.
    int findRow(const QString& name, const QVariant& v) const;
    // Stands on the first row with that value, reading on until it comes.
    bool locate(const QString& name, const QVariant& v);

    // Re-reads one row by the refresh statement; the row goes away when the
    // statement finds nothing.
    void refreshRow(int row);

    int appendRow(const std::vector<QVariant>& values = {});
    void setValue(int row, const QString& name, const QVariant& v);
    void deleteRow(int row);
    RowState rowState(int row) const;
    bool hasPendingUpdates() const;
    // Writes pending inserts, updates and deletes in the update transaction
    // (no commit); on failure nothing is marked written.
    void applyUpdates();
    // Marks everything written; call after the caller's commit.
    void commitUpdates();
    // Throws pending edits away and shows the rows as they were read.
    void cancelUpdates();

signals:
    void reset();
    // Rows first..last read from the database are about to join, and joined
    // (at the end by fetchMore, anywhere by mergeRowsFrom).
    void rowsAboutToBeFetched(int first, int last);
    void rowsFetched(int first, int last);
    // Rows first..last are about to leave memory, and left (dropRowsFrom).
    void rowsAboutToBeDropped(int first, int last);
    void rowsDropped(int first, int last);
    // Reading on failed (the error is raised as well); no more rows come.
    void fetchFailed(const QString& message);
    void rowChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);
    void currentRowChanged(int row);

private:
    // Offsets into the row store: the row as it is now, and as it was read
    // (kNone for a new row). The state follows from the two.
    struct Row {
        quint64 data;
        quint64 orig;
        RowState state() const;
    };
    Params rowParams(const std::vector<QVariant>& now, const std::vector<QVariant>& orig) const;
    int colOrThrow(const QString& name) const;
    void writeRow(const Row& r);
    void writeDelete(quint64 orig);
    void onMasterChanged();
    void closeCursor();
    int findFrom(int col, int from, const QVariant& v) const;
    // Copies the rows in memory into a fresh store, leaving behind those
    // dropped; only while no edit is pending.
    void compactStore();
    // Puts rows read elsewhere in before row `at`, telling the views and
    // keeping the current row on the row it was.
    void placeRows(int at, const std::vector<Row>& rows);
    // Paged lists: the count and the first block; the block around a row
    // not read yet; the forward and reversed reads that fill it.
    void openPaged();
    bool sameColumns(const Statement& stmt) const;
    void readAround(int row);
    void readForwardTo(int last);
    void readForwardFrom(int top, int last);
    void readReversedFrom(int bottom, int top);
    void markUnreadable(int first, int last);
    void closeReversed();
    bool hole(int row) const { return rows_[size_t(row)].data == kHole; }
    // A row not read yet; both refs alike, so it counts as unchanged.
    static constexpr quint64 kHole = ~quint64(0) - 1;

    Database& db_;
    Transaction& tr_;
    Transaction* updateTr_ = nullptr;
    QString selectSql_, refreshSql_, insertSql_, updateSql_, deleteSql_;
    Params params_;
    QPointer<DataSet> master_;
    bool cached_ = false;
    bool open_ = false;
    int fetchBlock_ = 0;
    int fetchLimit_ = 0;
    bool limitReached_ = false;
    std::unique_ptr<Statement> cursor_; // open while rows remain to be read
    // The refresh statement, prepared once: a list that follows live state
    // re-reads single rows many times a second.
    std::unique_ptr<Statement> refreshStmt_;
    // mergeRowsFrom's statements by their text, the last used at the end.
    std::vector<std::pair<QString, std::unique_ptr<Statement>>> merges_;
    static constexpr size_t kMergeStatements = 16;
    Statement& mergeStatement(const QString& sql);
    std::unique_ptr<RowStore> store_;
    std::vector<Row> rows_;
    std::vector<quint64> deleted_; // originals of rows deleted under cached updates
    size_t insertedSinceCompact_ = 0; // rows put into the store by mergeRowsFrom
    int current_ = -1;

    QString countSql_, reversedSql_;
    Params openParams_;         // the select's values at open, for the others
    qint64 total_ = 0;          // the count at open, beyond the fetch limit too
    bool endKnown_ = true;      // false: no reversed statement, or the count stopped at the limit
    int forwardNext_ = 0;       // the row the open select gives next
    std::unique_ptr<Statement> reversed_; // open while it can give more
    int reversedNext_ = -1;     // the row the reversed statement gives next
    quint64 unreadable_ = kHole; // an empty row for rows that came no more
    bool pagingFailed_ = false;
    int pagedReads_ = 0;
    qint64 pagedSkipped_ = 0;
};

} // namespace dbkit
