#pragma once

#include "Prepared.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>

namespace report {

// The pages of a prepared report one under another, drawn as they scroll
// into sight, with zoom and page navigation.
class PreviewView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PreviewView(QWidget* parent = nullptr);

    void setReport(PreparedPtr report);
    void clear() { setReport(nullptr); }
    PreparedPtr report() const { return report_; }

    int pageCount() const { return report_ ? report_->pageCount() : 0; }
    // 0-based: the page at the middle of the view.
    int currentPage() const;
    void goToPage(int page);
    void firstPage() { goToPage(0); }
    void priorPage() { goToPage(currentPage() - 1); }
    void nextPage() { goToPage(currentPage() + 1); }
    void lastPage() { goToPage(pageCount() - 1); }

    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    void zoomToPageWidth();
    void zoomToWholePage();

signals:
    void pageChanged(int page, int count);
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSize pageSize(int page) const;
    void relayout();
    const QImage& pageImage(int page);

    PreparedPtr report_;
    double zoom_ = 1.0;
    std::vector<int> tops_; // each page's top in content pixels
    int contentWidth_ = 0, contentHeight_ = 0;
    QCache<int, QImage> images_;
    int lastPage_ = -1;
};

} // namespace report
