/*
 * Draws prepared sheets on the screen, in a PDF and on a printer through one routine, paintPage,
 * which turns millimetres into device dots. The three callers differ in the device they open and
 * the dots per millimetre they pass. PDF and printer output set the layout of each sheet before
 * that sheet begins, so one document can mix sizes and orientations.
 */
#include "Render.h"

#include "Engine.h"
#include "MemoText.h"
#include "SaveFile.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <stdexcept>

namespace report {

namespace {

QPageLayout layoutOf(const PreparedPage& p)
{
    // The sheet is described as it lies; QPageLayout wants it upright plus
    // an orientation.
    const bool landscape = p.width > p.height;
    // A 297 x 210 mm sheet becomes 210 x 297 plus Landscape; a square one counts as portrait.
    const QSizeF upright = landscape ? QSizeF(p.height, p.width) : QSizeF(p.width, p.height);
    // Margins are zero because items are measured from the sheet's corner, and the exact match
    // keeps the size from snapping to a similar standard one.
    return QPageLayout(QPageSize(upright, QPageSize::Millimeter, {}, QPageSize::ExactMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

void drawFrame(QPainter& painter, const QRectF& r, const Frame& f, double dotsPerMm)
{
    if (!f.sides)
        return;
    QPen pen(f.color);
    // The width is in template pixels: 1 pixel is 3.125 dots at 300 dpi. The floor of one dot
    // keeps thin lines visible at small zooms.
    pen.setWidthF(qMax(1.0, pxToMm(f.width) * dotsPerMm));
    // Square caps reach half a line width past the ends, which closes the corners where two sides
    // meet.
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    if (f.sides & Frame::Left)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (f.sides & Frame::Top)
        painter.drawLine(r.topLeft(), r.topRight());
    if (f.sides & Frame::Right)
        painter.drawLine(r.topRight(), r.bottomRight());
    if (f.sides & Frame::Bottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
}

} // namespace

void paintPage(QPainter& painter, const PreparedReport& report, int page, double dotsPerMm)
{
    const PreparedPage& p = report.pages.at(size_t(page));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const Item& it : p.items) {
        const Style& s = report.style(it.style);
        const QRectF r(it.rect.x() * dotsPerMm, it.rect.y() * dotsPerMm, it.rect.width() * dotsPerMm,
                       it.rect.height() * dotsPerMm);
        if (s.fill.isValid())
            painter.fillRect(r, s.fill);
        if (!it.picture.isNull()) {
            QSizeF size = it.picture.size();
            // A 400 x 200 picture in a 100 x 100 box becomes 100 x 50, centred with 25 free above
            // and below.
            size.scale(r.size(), Qt::KeepAspectRatio);
            const QRectF target(r.center() - QPointF(size.width() / 2, size.height() / 2), size);
            painter.drawImage(target, it.picture);
        } else if (!it.text.isEmpty()) {
            painter.setPen(s.color);
            // The text gets its width in template pixels, and draw() the device dots per such
            // pixel: 1 on screen at zoom 1, 3.125 at 300 dpi.
            MemoText(it.text, s.font, s.align, s.wordWrap, mmToPx(it.rect.width()))
                .draw(painter, r, pxToMm(1) * dotsPerMm);
        }
        // Drawn last, so the fill and the picture cannot cover the lines.
        drawFrame(painter, r, s.frame, dotsPerMm);
    }
    painter.restore();
}

QImage renderPage(const PreparedReport& report, int page, double zoom)
{
    const PreparedPage& p = report.pages.at(size_t(page));
    const double dpi = kTemplateDpi * zoom;
    const double dotsPerMm = dpi / 25.4;
    // At least one pixel each way, since a painter cannot open on an empty image.
    QImage img(qMax(1, qRound(p.width * dotsPerMm)), qMax(1, qRound(p.height * dotsPerMm)),
               QImage::Format_RGB32);
    // Fonts sized in points follow this resolution, so it is set before the painter opens: 96 dpi
    // gives 3780 dots per metre.
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(Qt::white);
    QPainter painter(&img);
    paintPage(painter, report, page, dotsPerMm);
    return img;
}

void exportPdf(const PreparedReport& report, const QString& path)
{
    saveFile(path, [&report](QIODevice& file) {
        QPdfWriter pdf(&file);
        pdf.setCreator("Orvex");
        pdf.setTitle(report.name);
        pdf.setResolution(300);
        QPainter painter;
        for (int i = 0; i < report.pageCount(); ++i) {
            // A layout applies from the next page started, hence before begin() for the first
            // sheet and before newPage() for the others.
            pdf.setPageLayout(layoutOf(report.pages[size_t(i)]));
            if (i == 0) {
                if (!painter.begin(&pdf))
                    throw std::runtime_error("the PDF cannot be written");
            } else {
                pdf.newPage();
            }
            paintPage(painter, report, i, pdf.resolution() / 25.4);
        }
        // Without pages the loop never opens the painter; opening and closing it here still
        // produces a PDF document.
        if (report.pageCount() == 0 && painter.begin(&pdf))
            painter.end();
        painter.end();
    });
}

bool printReport(const PreparedReport& report, QPrinter& printer, int fromPage, int toPage)
{
    if (report.pageCount() == 0)
        return true;
    // Turns the 1-based range into indexes: 2 to 3 of five pages gives 1 to 2, and an end past the
    // last page is cut to it.
    const int first = fromPage > 0 ? fromPage - 1 : 0;
    const int last = toPage > 0 ? qMin(toPage, report.pageCount()) - 1 : report.pageCount() - 1;
    // Puts the painter's origin at the corner of the sheet instead of the printable area, as
    // paintPage expects.
    printer.setFullPage(true);
    QPainter painter;
    for (int i = first; i <= last; ++i) {
        printer.setPageLayout(layoutOf(report.pages[size_t(i)]));
        if (i == first) {
            if (!painter.begin(&printer))
                return false;
        } else if (!printer.newPage()) {
            painter.end();
            return false;
        }
        paintPage(painter, report, i, printer.resolution() / 25.4);
    }
    return painter.end();
}

} // namespace report
