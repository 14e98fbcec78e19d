#pragma once

// What the journals and monitors of this subsystem share: the period fields
// and "Последние N", the filter panel's toggle, the column menu under its
// button, the message for a list that fails to read on, the printed list and
// the bound "in" lists of their statements.

#include "MessageBox.h"
#include "PeriodFields.h"
#include "formhelpers.h"
#include "Params.h"

#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QList>
#include <QString>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

class DataGrid;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QSpinBox;
class QMenu;
class QTimer;
class QWidget;
class TCheckTree;
class TDateField;
class TTimeEdit;

namespace dbkit {
class DataSet;
class Query;
class Transaction;
}
namespace report {
class Report;
}

// A journal's select (newest first) and the count of what it lists, with
// every value bound.
struct TJournalSql {
    QString select;
    QString count;
    dbkit::Params params;
};

// "Последние N": the box ticked and N preset to `count`.
void AddLastRowsFields(QWidget* panel, int count, QCheckBox*& chbLimit, QSpinBox*& edWork);
// The two on one line, followed by the word for what is counted.
QHBoxLayout* LastRowsLine(QWidget* panel, QCheckBox* chbLimit, QSpinBox* edWork, const QString& word);

// The fields of a journal listed either as its newest rows or by a period:
// its "Фильтр" panel and, in the panel's left column, "Период" with the
// period from row 1 on and the "Последние N" fields, which the journal
// places itself.
struct TLastOrPeriodFields {
    QGroupBox* paFilter;
    TDateField* bDate;
    TTimeEdit* bTime;
    TDateField* eDate;
    TTimeEdit* eTime;
    QCheckBox* chbLimit;
    QSpinBox* edWork;

    // The panel of `form` at `height`, its fields laid in `left` and N
    // preset to `lastCount`; returns the panel's row for the columns after
    // the left one.
    QHBoxLayout* addFilterPanel(QWidget* form, int height, int lastCount, QGridLayout*& left);
    // What the fields ask for: the newest `last` rows, or the period.
    void readLastOrPeriod(bool& lastOnly, int& last, QDateTime& from, QDateTime& to) const;
};

// Whether a journal's period can be used: the newest rows need none, a
// period needs both ends and its end not before its start (with `ordered`,
// after it). The operator is told when not.
bool LastOrPeriodUsable(bool lastOnly, const QDateTime& from, const QDateTime& to, bool ordered);

// Reads the journal's list afresh: its first block only, the rest as the
// operator scrolls.
void OpenJournal(dbkit::DataSet* ds, DataGrid* grid, const QString& select, const dbkit::Params& params);

// How many rows the open list holds: counted by the database only while
// rows remain unread.
int JournalCount(const dbkit::DataSet* ds, const TJournalSql& sql);

// The period from the start of the day `daysBack` days ago to the end of
// today.
void SetWholeDays(const TPeriodFields& fields, int daysBack);


// Shows a hidden filter panel at `height`, or hides a shown one; the button,
// if any, shows the panel's state. Returns whether it is shown now.
bool ToggleFilterPanel(QWidget* panel, int height, QToolButton* button = nullptr);




// The keys a live list has to read on a look: runs of keys that came since
// the last look, as one condition on the key column, and a span of keys
// that no transaction still open can write any more.
struct TLiveKeys {
    using Range = QPair<qint64, qint64>;
    // Ranges in the condition at most: more runs are read as fewer, wider
    // ranges (the keys between them that a list holds already are left out
    // by its merge).
    static constexpr int MaxRanges = 8;
    QList<Range> runs; // first and last key of each, lowest first
    // Keys missed before whose rows are all final now, however many: a
    // list of its newest N reads the newest N of its own rows among them,
    // newest first, rather than each key (an import's committed million).
    Range settled{1, 0};
    bool any() const { return !runs.isEmpty() || hasSettled(); }
    bool hasSettled() const { return settled.first <= settled.second; }
    // The ranges the condition reads: the runs and the settled span.
    QList<Range> ranges() const;
    // "(column between :live_lo0 and :live_hi0 or …)", its values bound in
    // `params`: all that came, for a list that reads all of it.
    QString condition(const QString& column, dbkit::Params& params) const;
    // A plan's index list that reads each range through `index`.
    QString indexes(const QString& index) const;
    // The keys above `floor` alone.
    TLiveKeys above(qint64 floor) const;
    // The runs alone, read key by key; the settled span is read by
    // settledCondition, the list's newest rows first.
    TLiveKeys runsOnly() const;
    // "column between :settled_lo and :settled_hi", bound in `params`.
    QString settledCondition(const QString& column, dbkit::Params& params) const;
};

// Where a live list stands: the newest key it looked at and the keys below
// it that it has not taken yet (missing at a look, or not looked at one by
// one), as ranges.
struct TLiveState {
    struct Hole {
        qint64 first, last;
        qint64 since; // when it was first missed
        // A transaction that may still write one of its keys began before
        // this one (the oldest active passing it settles the keys).
        qint64 tx;
        // Nobody can write its keys any more: the list has still to read
        // them, a slice a look.
        bool settled = false;
    };
    qint64 newest = 0;
    std::vector<Hole> holes; // lowest first
    // The keys further back are looked at in turn, downwards from here (0:
    // from the top again).
    qint64 cursor = 0;
};

// What a look found: the keys the list is to read, and where it stands once
// it has read them.
struct TLiveLook {
    TLiveKeys come;
    TLiveState next;
    // The list was read afresh after this look (a row came below the part
    // its open cursor has brought so far): whatever had settled at the look
    // is in that read, so the settled keys still to read are done with.
    void listedAfresh();
};

// What bounds a list's look.
struct TLiveBounds {
    // The lowest key that can still join the list (0: any), as a list that
    // shows its newest N rows and holds N knows.
    qint64 floor = 0;
    // Keys below this one lie under the part of the list its open cursor
    // has brought so far; the cursor is a snapshot, so a row committed
    // there later comes only through the look, and only once its range
    // settled: a list that rereads itself for such a row pays that once,
    // not at every row held before it opened (0: the whole list is read).
    qint64 unread = 0;
    // The list checks its filter on each row: a settled range is handed out
    // a bounded slice a look, its newest keys first, so that reading it
    // costs a bounded number of rows whatever its width.
    bool sliceSettled = false;
};

// A single-shot timer of `owner` that runs `look` a moment after it is
// started, for a list that reads on what its tracker still owes it; a look
// that fails is logged under the window's name.
QTimer* AddReadOnTimer(QWidget* owner, const std::function<void()>& look);

// What a live list of a journal has still to read. The journal's keys come
// from one generator when a row is written, not when it commits: a row of a
// longer transaction (another hardware server's poll, an import) joins the
// table below keys already shown, and a list that reads only what lies above
// its newest key never shows it. So besides the newest key looked at, the
// keys below it that the list has not taken are kept as ranges, each with
// the transaction count when it was missed. Once the oldest transaction
// still active is younger than that, nobody can write those keys any more:
// the range settles and is read as a whole (the newest rows of it that the
// list can show) and done with. Until then the keys are looked at again, at
// a bounded cost, so that a row committed meanwhile comes while others are
// still held. A range leaves only by settling, however long it is held and
// however many there are: past MaxHoleRuns the closest ranges join. Each
// look reads the table itself, whatever the list's filter, so that a key
// whose row the list leaves out is done with too.
//
// A look costs a bounded number of keys, however wide the ranges: those
// just below the newest key (where a late pass lands) are looked at every
// time, the rest a slice a look, newest first, the slices narrower when the
// keys cost more (a range a large import holds costs as much to pass over
// as rows). How far back a key is looked for is the list's own affair: what
// lies below the lowest row it can show (its floor) is not looked for.
//
// A look moves nothing: the list reads what came and then takes the look
// (take), so a read that fails is looked for again by the next one.
class TNewRowsTracker {
public:
    // The most ranges of missing keys kept: more join, the closest first.
    static constexpr int MaxHoleRuns = 256;
    // Keys this close below the newest are looked at on every look.
    static constexpr qint64 RecentKeys = 1024;
    // The most keys above the newest looked at in one look (a burst wider
    // than this is taken newest first, the rest as keys not taken yet), and
    // the width of a slice further back.
    static constexpr qint64 NewKeys = 4096;
    static constexpr qint64 SliceKeys = 4096;
    // What a look's slices further back may cost, in milliseconds: the
    // user-interface thread waits for them. A slice is never narrower than
    // MinSliceKeys. (The keys above the newest are not narrowed: a burst
    // left for later waits for the next event.)
    static constexpr qint64 SliceBudgetMs = 20;
    static constexpr qint64 MinSliceKeys = 256;
    // The most rows of settled keys handed to a list that checks its
    // filter on each row at one look (TLiveBounds::sliceSettled).
    static constexpr qint64 SettledSliceRows = 8192;

    TNewRowsTracker(const QString& table, const QString& key);
    ~TNewRowsTracker();

    // The list is read afresh: run before its statement, so that what commits
    // meanwhile is both listed and looked for (the merge leaves the second
    // out).
    void restart();
    // Which keys came since the list last took a look (or the restart).
    TLiveLook look(const TLiveBounds& bounds);
    TLiveLook look(qint64 floor = 0) { return look(TLiveBounds{floor}); }
    // The list has read what the look found.
    void take(const TLiveLook& look) { state_ = look.next; }

    qint64 newest() const { return state_.newest; }
    // Settled keys wait to be handed out a slice a look: the list looks
    // again soon rather than at the next row, which may be hours away.
    bool owesSettled() const;
    // The keys still looked for, as runs (for the tests).
    QList<QPair<qint64, qint64>> holes() const;
    // Keys the last look's statements passed over at most, held ones
    // included (for the tests).
    int lastKeysLookedAt() const { return keysLookedAt_; }

    // The clock of the ages, in milliseconds (for the tests).
    void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }

private:
    using Hole = TLiveState::Hole;
    using Range = QPair<qint64, qint64>;
    // The held keys a look reads in the table, in two groups read as a few
    // ranges each, and where the slices further back go on next time.
    struct Probe {
        QList<Range> near, far;
        qint64 cursor = 0;
    };
    // The oldest transaction still active and the asking one's number.
    struct TxMarks {
        qint64 oldestActive = 0, current = 0;
    };

    qint64 newestPresent();
    QList<qint64> presentKeys(const QList<Range>& ranges);
    TxMarks transactions();
    // The width of the slices further back, as the last look's keys cost.
    qint64 sliceWidth() const;

    // Where a slice of settled keys from `hi` down ends, at `lo` at most.
    qint64 sliceBottom(qint64 lo, qint64 hi);
    // The keys above the newest, as ranges missed now: at most NewKeys of
    // the newest read at once. Returns the lowest key of the near ones.
    qint64 takeNew(qint64 top, qint64 now, std::vector<Hole>& holes, TLiveState& next) const;
    // Which held keys the look reads.
    Probe plan(const std::vector<Hole>& holes, qint64 nearFrom, qint64 unread) const;
    // The keys of the probe present in the table, as runs.
    QList<Range> present(const Probe& probe);

    QString table_, key_;
    TLiveState state_;
    std::function<qint64()> clock_;
    int keysLookedAt_ = 0;
    // The statements of the looks, one per count of ranges, prepared once:
    // a busy installation looks many times a second.
    QHash<int, std::shared_ptr<dbkit::Query>> queries_;
    std::shared_ptr<dbkit::Query> newestQuery_, sliceQuery_;
    // The marks are those of a short transaction of their own.
    std::unique_ptr<dbkit::Transaction> marksTr_;
    // What a key looked at cost lately, in nanoseconds.
    double keyNs_ = 0;
};
