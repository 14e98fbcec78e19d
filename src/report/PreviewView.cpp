/*
 * Stacks the pages of a report in one column of content pixels and draws those that meet the
 * exposed area. relayout() derives each page's top and the scroll ranges from the page sizes at
 * the current zoom; navigation and painting read those tops, so it must run again after a new
 * report or zoom. Page images are rendered when first painted and cached for one zoom only.
 * lastPage_ holds the page last announced, which lets scrolling emit pageChanged only when the
 * page differs.
 */
#include "PreviewView.h"

#include "Render.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace report {

namespace {
constexpr int kGap = 10;
}

PreviewView::PreviewView(QWidget* parent) : QAbstractScrollArea(parent)
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    // Each image is inserted at cost 1, so at most eight rendered pages stay in memory, whatever
    // their pixel size.
    images_.setMaxCost(8);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

void PreviewView::setReport(PreparedPtr report)
{
    report_ = std::move(report);
    images_.clear();
    lastPage_ = -1;
    relayout();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    // Emitted even if the page number is the same as before, because the page count may have
    // changed with the report.
    emit pageChanged(currentPage(), pageCount());
    lastPage_ = currentPage();
}

QSize PreviewView::pageSize(int page) const
{
    const PreparedPage& p = report_->pages[size_t(page)];
    // At zoom 1 this is 96 / 25.4 = 3.78 dots, so a 210 x 297 mm sheet takes 794 x 1123 pixels.
    // renderPage rounds the same way, which keeps the image and its slot equal.
    const double dotsPerMm = kTemplateDpi * zoom_ / 25.4;
    return QSize(qRound(p.width * dotsPerMm), qRound(p.height * dotsPerMm));
}

void PreviewView::relayout()
{
    tops_.clear();
    contentWidth_ = contentHeight_ = 0;
    // Two pages 1123 pixels high get the tops 10 and 1143, and a content height of 2276.
    int y = kGap;
    for (int i = 0; i < pageCount(); ++i) {
        const QSize s = pageSize(i);
        tops_.push_back(y);
        y += s.height() + kGap;
        contentWidth_ = qMax(contentWidth_, s.width() + 2 * kGap);
    }
    contentHeight_ = y;
    const QSize vp = viewport()->size();
    horizontalScrollBar()->setRange(0, qMax(0, contentWidth_ - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setRange(0, qMax(0, contentHeight_ - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
}

int PreviewView::currentPage() const
{
    if (tops_.empty())
        return -1;
    const int middle = verticalScrollBar()->value() + viewport()->height() / 2;
    // Finds the first page that starts below the middle and steps back one. With tops 10 and 1143
    // a middle of 1142 is still page 0, so a gap counts with the page above it.
    const auto it = std::upper_bound(tops_.begin(), tops_.end(), middle);
    return qMax(0, int(it - tops_.begin()) - 1);
}

void PreviewView::goToPage(int page)
{
    if (tops_.empty())
        return;
    page = qBound(0, page, pageCount() - 1);
    verticalScrollBar()->setValue(tops_[size_t(page)] - kGap);
    // A short last page may not reach the middle of the view; it is still
    // the page asked for.
    if (currentPage() != page)
        verticalScrollBar()->setValue(qMin(verticalScrollBar()->maximum(), tops_[size_t(page)] - kGap));
    if (lastPage_ != page) {
        lastPage_ = page;
        emit pageChanged(page, pageCount());
    }
}

void PreviewView::setZoom(double zoom)
{
    zoom = qBound(0.1, zoom, 8.0);
    if (qFuzzyCompare(zoom, zoom_))
        return;
    // Taken before relayout() moves the tops; the view then returns to the top of this page.
    const int page = currentPage();
    zoom_ = zoom;
    // The cache is keyed by page alone, so images of the old zoom must go.
    images_.clear();
    relayout();
    if (page >= 0)
        verticalScrollBar()->setValue(tops_[size_t(page)] - kGap);
    viewport()->update();
    emit zoomChanged(zoom_);
}

void PreviewView::zoomToPageWidth()
{
    if (pageCount() == 0)
        return;
    const double w = report_->pages[size_t(qMax(0, currentPage()))].width * kTemplateDpi / 25.4;
    setZoom((viewport()->width() - 2 * kGap) / w);
}

void PreviewView::zoomToWholePage()
{
    if (pageCount() == 0)
        return;
    const PreparedPage& p = report_->pages[size_t(qMax(0, currentPage()))];
    const double w = p.width * kTemplateDpi / 25.4, h = p.height * kTemplateDpi / 25.4;
    setZoom(qMin((viewport()->width() - 2 * kGap) / w, (viewport()->height() - 2 * kGap) / h));
}

// The reference points into the cache, and a later insertion may evict the image: use it before
// asking for another page.
const QImage& PreviewView::pageImage(int page)
{
    if (QImage* img = images_.object(page))
        return *img;
    auto* img = new QImage(renderPage(*report_, page, zoom_));
    images_.insert(page, img, 1);
    return *img;
}

void PreviewView::paintEvent(QPaintEvent* e)
{
    if (!report_)
        return;
    QPainter painter(viewport());
    const int sx = horizontalScrollBar()->value(), sy = verticalScrollBar()->value();
    const int vw = viewport()->width();
    const QRect visible = e->rect().translated(sx, sy);
    for (int i = 0; i < pageCount(); ++i) {
        const QSize s = pageSize(i);
        const int top = tops_[size_t(i)];
        // Tops only grow, so no later page can be visible either.
        if (top > visible.bottom())
            break;
        if (top + s.height() < visible.top())
            continue;
        // Narrow content is centred page by page; wider content starts one gap from the left edge
        // and follows the scroll bar.
        const int left = contentWidth_ < vw ? (vw - s.width()) / 2 : kGap - sx;
        const QRect target(left, top - sy, s.width(), s.height());
        painter.fillRect(target.translated(3, 3), QColor(0, 0, 0, 80));
        painter.drawImage(target.topLeft(), pageImage(i));
    }
}

void PreviewView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

void PreviewView::scrollContentsBy(int dx, int dy)
{
    viewport()->update();
    const int page = currentPage();
    if (page != lastPage_) {
        lastPage_ = page;
        emit pageChanged(page, pageCount());
    }
}

} // namespace report
