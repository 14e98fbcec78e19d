#include "journalkit.h"

#include "CheckTree.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DateField.h"
#include "GridReport.h"
#include "MessageBox.h"
#include "ReportTemplate.h"
#include "TimeEdit.h"
#include "fmDM.h"
#include "Query.h"
#include "Transaction.h"
#include "formhelpers.h"
#include "globalex.h"
#include "operlog.h"
#include "session.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QScopeGuard>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <optional>

void AddLastRowsFields(QWidget* panel, int count, QCheckBox*& chbLimit, QSpinBox*& edWork)
{
    chbLimit = new QCheckBox("Последние", panel);
    chbLimit->setObjectName("chbLimit");
    chbLimit->setChecked(true);
    edWork = new QSpinBox(panel);
    edWork->setObjectName("edWork");
    edWork->setRange(0, 1000000);
    edWork->setValue(count);
}

QHBoxLayout* LastRowsLine(QWidget* panel, QCheckBox* chbLimit, QSpinBox* edWork, const QString& word)
{
    auto* last = new QHBoxLayout;
    last->addWidget(chbLimit);
    last->addWidget(edWork);
    last->addWidget(new QLabel(word, panel));
    return last;
}

QHBoxLayout* TLastOrPeriodFields::addFilterPanel(QWidget* form, int height, int lastCount, QGridLayout*& left)
{
    paFilter = new QGroupBox("Фильтр", form);
    paFilter->setObjectName("paFilter");
    paFilter->setFixedHeight(height);
    auto* row = new QHBoxLayout(paFilter);
    left = new QGridLayout;
    left->addWidget(new QLabel("Период", paFilter), 0, 0, 1, 3);
    AddPeriodFields(paFilter, left, 1, false, bDate, bTime, eDate, eTime);
    AddLastRowsFields(paFilter, lastCount, chbLimit, edWork);
    return row;
}

void TLastOrPeriodFields::readLastOrPeriod(bool& lastOnly, int& last, QDateTime& from, QDateTime& to) const
{
    lastOnly = chbLimit->isChecked();
    last = edWork->value();
    from = QDateTime(bDate->date(), bTime->time());
    to = QDateTime(eDate->date(), eTime->time());
}

bool LastOrPeriodUsable(bool lastOnly, const QDateTime& from, const QDateTime& to, bool ordered)
{
    if (lastOnly)
        return true;
    if (!from.isValid() || !to.isValid()) {
        ShowMessage("Неверно задан период!");
        return false;
    }
    return PeriodInOrder(from, to, MessageKind::Information, !ordered);
}

void SetWholeDays(const TPeriodFields& fields, int daysBack)
{
    const QDate today = QDate::currentDate();
    fields.bDate->setDate(today.addDays(-daysBack));
    fields.eDate->setDate(today);
    fields.bTime->setTime(QTime(0, 0, 0));
    fields.eTime->setTime(QTime(23, 59, 59));
}

void OpenJournal(dbkit::DataSet* ds, DataGrid* grid, const QString& select, const dbkit::Params& params)
{
    ds->close();
    grid->measureTitles();
    ds->setSelectSql(select);
    ds->params() = params;
    ds->open();
}

int JournalCount(const dbkit::DataSet* ds, const TJournalSql& sql)
{
    return ds->canFetchMore() ? dbkit::selectValue(DM->IBDB, DM->trRead, sql.count, sql.params).toInt()
                              : ds->rowCount();
}

bool ToggleFilterPanel(QWidget* panel, int height, QToolButton* button)
{
    // Asked of the panel itself, not of its window, so that the toggle also
    // holds while the window is not on screen.
    const bool show = panel->isHidden();
    panel->setVisible(show);
    panel->setFixedHeight(show ? height : 0);
    if (button)
        button->setChecked(show);
    return show;
}


// ---------------------------------------------------------------- live lists

namespace {

qint64 steadyMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

namespace {

using Range = QPair<qint64, qint64>;

// The ranges, lowest first and apart, as at most `most` ranges: the
// narrowest gaps between them are closed first.
QList<Range> Coalesce(QList<Range> r, int most)
{
    while (r.size() > most) {
        int closest = 0;
        for (int i = 1; i + 1 < r.size(); ++i)
            if (r[i + 1].first - r[i].second < r[closest + 1].first - r[closest].second)
                closest = i;
        r[closest].second = r[closest + 1].second;
        r.removeAt(closest + 1);
    }
    return r;
}

// The holes less the runs (both lowest first).
std::vector<TLiveState::Hole> Without(const std::vector<TLiveState::Hole>& holes, const QList<Range>& runs)
{
    std::vector<TLiveState::Hole> left;
    int from = 0;
    for (TLiveState::Hole h : holes) {
        while (from < runs.size() && runs[from].second < h.first)
            ++from;
        for (int i = from; i < runs.size() && runs[i].first <= h.last; ++i) {
            if (runs[i].first > h.first)
                left.push_back({h.first, runs[i].first - 1, h.since, h.tx, h.settled});
            h.first = std::max(h.first, runs[i].second + 1);
        }
        if (h.first <= h.last)
            left.push_back(h);
    }
    return left;
}

} // namespace

QList<QPair<qint64, qint64>> TLiveKeys::ranges() const
{
    QList<Range> all = runs;
    if (hasSettled()) {
        // The span with the runs it meets, as one range.
        QList<Range> apart;
        Range span = settled;
        for (const Range& r : all)
            if (r.second + 1 < span.first || r.first > span.second + 1)
                apart << r;
            else
                span = Range(std::min(span.first, r.first), std::max(span.second, r.second));
        apart << span;
        std::sort(apart.begin(), apart.end());
        all = apart;
    }
    return Coalesce(all, MaxRanges);
}

QString TLiveKeys::condition(const QString& column, dbkit::Params& params) const
{
    const auto r = ranges();
    QStringList parts;
    for (int i = 0; i < r.size(); ++i) {
        const QString lo = QString("live_lo%1").arg(i), hi = QString("live_hi%1").arg(i);
        params.set(lo, r[i].first);
        params.set(hi, r[i].second);
        parts << column + " between :" + lo + " and :" + hi;
    }
    return "(" + parts.join(" or ") + ")";
}

QString TLiveKeys::settledCondition(const QString& column, dbkit::Params& params) const
{
    params.set("settled_lo", settled.first);
    params.set("settled_hi", settled.second);
    return column + " between :settled_lo and :settled_hi";
}

TLiveKeys TLiveKeys::above(qint64 floor) const
{
    TLiveKeys r;
    for (auto run : runs)
        if (run.second > floor)
            r.runs << qMakePair(std::max(run.first, floor + 1), run.second);
    if (hasSettled() && settled.second > floor)
        r.settled = Range(std::max(settled.first, floor + 1), settled.second);
    return r;
}

TLiveKeys TLiveKeys::runsOnly() const
{
    TLiveKeys r;
    r.runs = runs;
    return r;
}

QString TLiveKeys::indexes(const QString& index) const
{
    return QStringList(ranges().size(), index).join(", ");
}

TNewRowsTracker::TNewRowsTracker(const QString& table, const QString& key)
    : table_(table), key_(key), clock_(steadyMs)
{
}

TNewRowsTracker::~TNewRowsTracker() = default;

QList<QPair<qint64, qint64>> TNewRowsTracker::holes() const
{
    QList<QPair<qint64, qint64>> r;
    for (const Hole& h : state_.holes)
        r << qMakePair(h.first, h.last);
    return r;
}

qint64 TNewRowsTracker::newestPresent()
{
    if (!newestQuery_) {
        newestQuery_ = std::make_shared<dbkit::Query>(DM->IBDB, DM->trRead);
        newestQuery_->setSql("select first 1 " + key_ + " from " + table_ + " order by " + key_ + " desc");
    }
    dbkit::Query& q = *newestQuery_;
    q.open();
    const qint64 newest = q.eof() ? 0 : q.value(0).toLongLong();
    q.close();
    ++keysLookedAt_;
    return newest;
}

QList<qint64> TNewRowsTracker::presentKeys(const QList<Range>& ranges)
{
    QList<qint64> keys;
    if (ranges.isEmpty())
        return keys;
    auto& q = queries_[int(ranges.size())];
    if (!q) {
        QStringList where;
        for (int i = 0; i < ranges.size(); ++i)
            where << QString("%1 between :lo%2 and :hi%2").arg(key_).arg(i);
        q = std::make_shared<dbkit::Query>(DM->IBDB, DM->trRead);
        q->setSql("select " + key_ + " from " + table_ + " where " + where.join(" or "));
    }
    q->params().clear();
    qint64 width = 0;
    for (int i = 0; i < ranges.size(); ++i) {
        q->params().set(QString("lo%1").arg(i), ranges[i].first);
        q->params().set(QString("hi%1").arg(i), ranges[i].second);
        width += ranges[i].second - ranges[i].first + 1;
    }
    const auto closer = qScopeGuard([&q] { q->close(); });
    QElapsedTimer took;
    took.start();
    for (q->open(); !q->eof(); q->next())
        keys << q->value(0).toLongLong();
    // A few keys tell nothing of what a slice costs.
    if (width >= MinSliceKeys) {
        const double ns = double(took.nsecsElapsed()) / double(width);
        keyNs_ = keyNs_ > 0 ? (keyNs_ + ns) / 2 : ns;
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

TNewRowsTracker::TxMarks TNewRowsTracker::transactions()
{
    // A read-committed transaction takes itself for the oldest active; a
    // snapshot finds the true one when it starts.
    if (!marksTr_)
        marksTr_ = std::make_unique<dbkit::Transaction>(DM->IBDB, dbkit::Transaction::Snapshot);
    dbkit::Transaction& tr = *marksTr_;
    try {
        const TxMarks m{tr.oldestActive(), tr.number()};
        tr.commit();
        return m;
    } catch (...) {
        tr.rollback();
        throw;
    }
}

qint64 TNewRowsTracker::sliceWidth() const
{
    if (keyNs_ <= 0)
        return SliceKeys;
    return std::clamp<qint64>(qint64(SliceBudgetMs * 1e6 / keyNs_), MinSliceKeys, SliceKeys);
}

void TNewRowsTracker::restart()
{
    keysLookedAt_ = 0;
    state_ = {};
    state_.newest = newestPresent();
    if (state_.newest <= 0)
        return;
    // A key below the newest that has not come yet is held by a transaction
    // that began before this: with none of those open, nothing is missing.
    // Otherwise any key may be held; the list's floor bounds how far back
    // that matters.
    const TxMarks m = transactions();
    if (m.oldestActive < m.current)
        state_.holes.push_back({1, state_.newest, clock_(), m.current});
}

bool TNewRowsTracker::owesSettled() const
{
    return std::any_of(state_.holes.begin(), state_.holes.end(), [](const Hole& h) { return h.settled; });
}

QTimer* AddReadOnTimer(QWidget* owner, const std::function<void()>& look)
{
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    // Room between the slices for what the operator does meanwhile.
    timer->setInterval(50);
    ConnectGuarded(timer, &QTimer::timeout, owner, [look] { look(); });
    return timer;
}

void TLiveLook::listedAfresh()
{
    auto& holes = next.holes;
    holes.erase(std::remove_if(holes.begin(), holes.end(), [](const TLiveState::Hole& h) { return h.settled; }),
                holes.end());
}

namespace {

using Hole = TLiveState::Hole;

// The ranges that can still join a list whose floor is `floor`.
std::vector<Hole> WithinFloor(const std::vector<Hole>& holes, qint64 floor)
{
    std::vector<Hole> kept;
    for (Hole h : holes) {
        if (h.last <= floor)
            continue;
        h.first = std::max(h.first, floor + 1);
        kept.push_back(h);
    }
    return kept;
}

// A range settles once the oldest transaction still active began after the
// one it was missed under: nobody can write its keys any more.
void Settle(std::vector<Hole>& holes, qint64 oldestActive)
{
    for (Hole& h : holes)
        if (h.tx <= oldestActive)
            h.settled = true;
}

// The settled keys handed to the list now, as one span from the highest
// settled key down to where `bottom` ends it (given the lowest and the
// highest settled key). Those handed out leave the ranges; ranges still held
// inside the span stay, their keys not there yet.
void HandOutSettled(std::vector<Hole>& holes, const std::function<qint64(qint64, qint64)>& bottom,
                    TLiveKeys& come)
{
    qint64 lowest = 0, highest = 0;
    for (const Hole& h : holes)
        if (h.settled) {
            lowest = lowest ? std::min(lowest, h.first) : h.first;
            highest = std::max(highest, h.last);
        }
    if (highest == 0)
        return;
    const qint64 from = bottom(lowest, highest);
    come.settled = {from, highest};
    std::vector<Hole> left;
    for (Hole h : holes) {
        if (h.settled && h.last >= from) {
            if (h.first >= from)
                continue;
            h.last = from - 1;
        }
        left.push_back(h);
    }
    holes = left;
}

// The ranges left once the runs found are taken out: those missed at this
// look marked with the transaction count now (`current`), touching ones
// missed alike as one, and no more than MaxHoleRuns of them.
std::vector<Hole> Keep(const std::vector<Hole>& holes, const QList<Range>& runs, const std::function<qint64()>& current)
{
    std::vector<Hole> kept;
    for (Hole h : Without(holes, runs)) {
        // Missed at this look: held by a transaction that began before the
        // marks are read.
        if (h.tx == 0)
            h.tx = current();
        Hole* before = kept.empty() ? nullptr : &kept.back();
        if (before && before->last + 1 == h.first && before->since == h.since && before->tx == h.tx &&
            before->settled == h.settled)
            before->last = h.last;
        else
            kept.push_back(h);
    }
    // Memory is bounded by joining, never by dropping: a range dropped while
    // held would lose the row that commits in it. The two ranges with the
    // fewest keys between them join; the keys between, which the list holds
    // already, come again and its merge leaves them out. The joined range
    // settles only when both would have: under the later mark of the two.
    while (int(kept.size()) > TNewRowsTracker::MaxHoleRuns) {
        size_t closest = 0;
        for (size_t i = 1; i + 1 < kept.size(); ++i)
            if (kept[i + 1].first - kept[i].last < kept[closest + 1].first - kept[closest].last)
                closest = i;
        Hole& a = kept[closest];
        const Hole& b = kept[closest + 1];
        a = {a.first, b.last, std::min(a.since, b.since), std::max(a.tx, b.tx), a.settled && b.settled};
        kept.erase(kept.begin() + qsizetype(closest) + 1);
    }
    return kept;
}

} // namespace

qint64 TNewRowsTracker::sliceBottom(qint64 lo, qint64 hi)
{
    // Counted in rows, not keys: a span an import left empty is passed over
    // by the index at no cost, and a full one ends after the slice's rows.
    if (!sliceQuery_) {
        sliceQuery_ = std::make_shared<dbkit::Query>(DM->IBDB, DM->trRead);
        sliceQuery_->setSql(QString("select count(*), min(k) from (select first %1 %2 k from %3 where %2 between "
                                    ":lo and :hi order by %2 desc)")
                                .arg(SettledSliceRows)
                                .arg(key_, table_));
    }
    dbkit::Query& q = *sliceQuery_;
    q.params().set("lo", lo);
    q.params().set("hi", hi);
    const auto closer = qScopeGuard([&q] { q.close(); });
    q.open();
    const qint64 rows = q.value(0).toLongLong();
    keysLookedAt_ += int(rows);
    return rows < SettledSliceRows ? lo : q.value(1).toLongLong();
}

qint64 TNewRowsTracker::takeNew(qint64 top, qint64 now, std::vector<Hole>& holes, TLiveState& next) const
{
    if (top <= next.newest)
        return next.newest - RecentKeys + 1;
    // A burst wider than NewKeys: its newest keys are read now, the rest
    // waits below them as keys not taken yet.
    const qint64 from = std::max(next.newest + 1, top - NewKeys + 1);
    if (from > next.newest + 1)
        holes.push_back({next.newest + 1, from - 1, now, 0});
    holes.push_back({from, top, now, 0});
    next.newest = top;
    return std::min(from, top - RecentKeys + 1);
}

TNewRowsTracker::Probe TNewRowsTracker::plan(const std::vector<Hole>& all, qint64 nearFrom, qint64 unread) const
{
    // Settled keys are handed out as a whole; below `unread` the list's
    // cursor brings what was there when it opened, and what came later is
    // read once it settles.
    std::vector<Hole> holes;
    for (Hole h : all)
        if (!h.settled && h.last >= unread) {
            h.first = std::max(h.first, unread);
            holes.push_back(h);
        }
    // The keys not taken near the newest, and further back two half slices:
    // the newest keys not taken (a large import that commits is found newest
    // first) and, in turn, the rest (so that a range still held there keeps
    // nothing below it from being looked at). The slices narrow as held keys
    // cost more.
    Probe p;
    qint64 farLowest = 0, farTop = 0;
    for (const Hole& h : holes) {
        if (h.last >= nearFrom)
            p.near << Range(std::max(h.first, nearFrom), h.last);
        if (h.first < nearFrom) {
            if (farLowest == 0)
                farLowest = h.first;
            farTop = std::min(h.last, nearFrom - 1);
        }
    }
    if (farTop <= 0)
        return p;
    const qint64 half = sliceWidth() / 2;
    const auto slice = [&](qint64 hi) {
        for (const Hole& h : holes) {
            const qint64 a = std::max(h.first, hi - half + 1), b = std::min(h.last, hi);
            if (a <= b)
                p.far << Range(a, b);
        }
        return hi - half + 1;
    };
    const qint64 topLow = slice(farTop);
    // Below the newest slice, from where the last look stopped, down to the
    // next key not taken.
    qint64 hi = state_.cursor >= farLowest && state_.cursor < topLow ? state_.cursor : topLow - 1;
    for (auto h = holes.rbegin(); h != holes.rend(); ++h)
        if (h->first <= hi) {
            hi = std::min(hi, h->last);
            const qint64 low = slice(hi);
            p.cursor = low > farLowest ? low - 1 : 0;
            break;
        }
    std::sort(p.far.begin(), p.far.end());
    return p;
}

QList<Range> TNewRowsTracker::present(const Probe& probe)
{
    // Each group read as a few ranges of its own: a range that joined the
    // near keys to the slice would read every key between them.
    const QList<Range> probed =
        Coalesce(probe.near, TLiveKeys::MaxRanges / 2) + Coalesce(probe.far, TLiveKeys::MaxRanges / 2);
    for (const Range& r : probed)
        keysLookedAt_ += int(r.second - r.first + 1);
    // Coalesced ranges read keys between the pieces too: only those of a
    // piece were missing.
    QList<Range> pieces = probe.far + probe.near;
    std::sort(pieces.begin(), pieces.end());
    QList<Range> runs;
    int piece = 0;
    for (const qint64 k : presentKeys(probed)) {
        while (piece < pieces.size() && pieces[piece].second < k)
            ++piece;
        if (piece == pieces.size() || pieces[piece].first > k)
            continue;
        if (!runs.isEmpty() && runs.last().second == k - 1)
            runs.last().second = k;
        else
            runs << Range(k, k);
    }
    return runs;
}

TLiveLook TNewRowsTracker::look(const TLiveBounds& bounds)
{
    keysLookedAt_ = 0;
    const qint64 now = clock_();
    TLiveLook found;
    TLiveState& next = found.next;
    next.newest = state_.newest;
    std::vector<Hole> holes = WithinFloor(state_.holes, bounds.floor);
    const qint64 top = newestPresent();
    // Read after the newest key: whoever holds a key up to it began before.
    // Not read at all by a look with nothing held and nothing new.
    std::optional<TxMarks> marks;
    const auto mark = [&] {
        if (!marks)
            marks = transactions();
        return *marks;
    };
    if (!holes.empty()) {
        Settle(holes, mark().oldestActive);
        HandOutSettled(
            holes, [&](qint64 lo, qint64 hi) { return bounds.sliceSettled ? sliceBottom(lo, hi) : lo; }, found.come);
    }
    const qint64 nearFrom = takeNew(top, now, holes, next);
    std::sort(holes.begin(), holes.end(), [](const Hole& a, const Hole& b) { return a.first < b.first; });
    const Probe probe = plan(holes, nearFrom, bounds.unread);
    next.cursor = probe.cursor;
    found.come.runs = present(probe);
    next.holes = Keep(holes, found.come.runs, [&] { return mark().current; });
    return found;
}
