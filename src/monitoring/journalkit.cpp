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
#include "formhelpers.h"
#include "operlog.h"
#include "session.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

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

QList<QPair<qint64, qint64>> TLiveKeys::ranges() const
{
    QList<QPair<qint64, qint64>> r = runs;
    while (r.size() > MaxRanges) {
        int closest = 0;
        for (int i = 1; i + 1 < r.size(); ++i)
            if (r[i + 1].first - r[i].second < r[closest + 1].first - r[closest].second)
                closest = i;
        r[closest].second = r[closest + 1].second;
        r.removeAt(closest + 1);
    }
    return r;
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
    for (const Hole& h : holes_)
        r << qMakePair(h.first, h.last);
    return r;
}

QString TNewRowsTracker::runsSql(const QString& where) const
{
    // Consecutive keys share their distance from their row number: each run
    // comes as one row, however many keys it holds.
    return "select min(k), max(k) from (select " + key_ + " k, " + key_ + " - row_number() over (order by " + key_ +
           ") g from " + table_ + " where " + where + ") group by g order by 1";
}

QList<QPair<qint64, qint64>> TNewRowsTracker::presentRuns(const QString& where, const dbkit::Params& params)
{
    dbkit::Query q(DM->IBDB, DM->trRead);
    q.setSql(runsSql(where));
    q.params() = params;
    QList<QPair<qint64, qint64>> runs;
    for (q.open(); !q.eof(); q.next())
        runs << qMakePair(q.value(0).toLongLong(), q.value(1).toLongLong());
    q.close();
    return runs;
}

void TNewRowsTracker::restart()
{
    holes_.clear();
    newest_ = dbkit::selectValue(DM->IBDB, DM->trRead,
                                 "select first 1 " + key_ + " from " + table_ + " order by " + key_ + " desc")
                  .toLongLong();
    dbkit::Params p;
    p.set("from", newest_ - RecentKeys);
    p.set("top", newest_);
    const auto runs = presentRuns(key_ + " >:from and " + key_ + " <=:top", p);
    const qint64 now = clock_();
    for (int i = 0; i + 1 < runs.size(); ++i)
        holes_.push_back({runs[i].second + 1, runs[i + 1].first - 1, now});
    forgetOld();
}

TLiveKeys TNewRowsTracker::look()
{
    forgetOld();
    int slotCount = 0;
    if (!holes_.empty())
        for (slotCount = 1; slotCount < int(holes_.size());)
            slotCount *= 2;
    auto& q = queries_[slotCount];
    if (!q) {
        QString where = key_ + " >:top";
        for (int i = 0; i < slotCount; ++i)
            where += QString(" or %1 between :h_lo%2 and :h_hi%2").arg(key_).arg(i);
        q = std::make_shared<dbkit::Query>(DM->IBDB, DM->trRead);
        q->setSql(runsSql(where));
    }
    q->params().clear();
    q->params().set("top", newest_);
    for (int i = 0; i < slotCount; ++i) {
        const Hole& h = holes_[size_t(std::min<int>(i, int(holes_.size()) - 1))];
        q->params().set(QString("h_lo%1").arg(i), h.first);
        q->params().set(QString("h_hi%1").arg(i), h.last);
    }
    TLiveKeys come;
    struct Closer {
        dbkit::Query& q;
        ~Closer() { q.close(); }
    } closer{*q};
    for (q->open(); !q->eof(); q->next())
        come.runs << qMakePair(q->value(0).toLongLong(), q->value(1).toLongLong());
    if (!come.any())
        return come;

    // What is still missing: the keys looked for before and those between
    // the newest looked at and the newest come, less what came.
    const qint64 now = clock_();
    std::vector<Hole> wanted = holes_;
    const qint64 top = std::max(newest_, come.runs.last().second);
    if (top > newest_)
        wanted.push_back({newest_ + 1, top, now});
    std::vector<Hole> left;
    for (Hole h : wanted) {
        for (const auto& run : come.runs) {
            if (run.second < h.first || run.first > h.last)
                continue;
            if (run.first > h.first)
                left.push_back({h.first, run.first - 1, h.since});
            h.first = run.second + 1;
            if (h.first > h.last)
                break;
        }
        if (h.first <= h.last)
            left.push_back(h);
    }
    holes_ = std::move(left);
    newest_ = top;
    forgetOld();
    return come;
}

void TNewRowsTracker::forgetOld()
{
    const qint64 now = clock_();
    holes_.erase(std::remove_if(holes_.begin(), holes_.end(),
                                [&](const Hole& h) { return now - h.since > MaxAgeMs; }),
                 holes_.end());
    if (int(holes_.size()) > MaxHoleRuns) {
        // The oldest go first; among those missed at once, the lowest keys.
        std::sort(holes_.begin(), holes_.end(), [](const Hole& a, const Hole& b) {
            return a.since != b.since ? a.since > b.since : a.first > b.first;
        });
        holes_.resize(MaxHoleRuns);
    }
    std::sort(holes_.begin(), holes_.end(), [](const Hole& a, const Hole& b) { return a.first < b.first; });
}
