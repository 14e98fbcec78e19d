#include "MemoText.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLine>
#include <QTextOption>

#include <cmath>
#include <mutex>

namespace report {

namespace {

// Layout units per template pixel. Font sizes are rounded to whole device
// pixels, which at screen resolution changes a caption's width by a few per
// cent; at eight times the template's resolution the error stays well under
// a pixel of a memo.
constexpr double kLayoutScale = 8;

const QPaintDevice* layoutDevice()
{
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        const int dpm = qRound(96.0 * kLayoutScale / 0.0254);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return &device;
}

void installSubstitutes()
{
    struct Family {
        const char* name;
        QStringList standIns;
    };
    const Family families[] = {
        {"Arial", {"Liberation Sans", "Arimo", "DejaVu Sans Condensed"}},
        {"Times New Roman", {"Liberation Serif", "Tinos", "DejaVu Serif Condensed"}},
        {"Courier New", {"Liberation Mono", "Cousine", "DejaVu Sans Mono"}},
    };
    const QStringList installed = QFontDatabase::families();
    for (const Family& f : families)
        if (!installed.contains(f.name, Qt::CaseInsensitive))
            QFont::insertSubstitutions(f.name, f.standIns);
}

// A word wider than its memo prints smaller, down to this share of its size,
// rather than broken inside; a word wider still is broken where it must be.
constexpr double kLeastWordScale = 0.7;

double innerWidth(double widthPx)
{
    return qMax(1.0, widthPx - 2 * kGapX) * kLayoutScale;
}

// The widest word of text in f, in layout units.
double widestWord(const QString& text, const QFont& f)
{
    const QFontMetricsF fm(f, layoutDevice());
    double widest = 0;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space && start >= 0) {
            widest = qMax(widest, fm.horizontalAdvance(text.mid(start, i - start)));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return widest;
}

QFont fittingWords(const QFont& font, const QString& text, double width)
{
    const double widest = widestWord(text, font);
    if (widest <= width || font.pointSizeF() <= 0)
        return font;
    // Never smaller than can be read, unless the memo asked for such a size.
    const double least = qMax(kLeastWordScale, qMin(1.0, kLeastReadablePt / font.pointSizeF()));
    QFont f(font);
    double scale = qMax(least, width / widest);
    // Glyph widths follow the size closely but not exactly.
    for (int attempt = 0; attempt < 4; ++attempt) {
        f.setPointSizeF(font.pointSizeF() * scale);
        if (scale <= least || widestWord(text, f) <= width)
            break;
        scale = qMax(least, scale * 0.97);
    }
    return f;
}

QString withLineSeparators(QString s)
{
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    s.replace('\n', QChar::LineSeparator);
    return s;
}

} // namespace

double wordFitWidth(const QString& text, const QFont& font)
{
    // A hair over the measure, so that the layout's own rounding never
    // finds the word a fraction too wide.
    return std::ceil(widestWord(withLineSeparators(text), printFont(font)) / kLayoutScale + 2 * kGapX + 1);
}

QFont printFont(const QFont& font)
{
    static std::once_flag once;
    std::call_once(once, installSubstitutes);
    QFont f(font);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

MemoText::MemoText(const QString& text, const QFont& font, Qt::Alignment align, bool wordWrap, double widthPx)
    : text_(withLineSeparators(text)), align_(align),
      layout_(text_, wordWrap ? fittingWords(printFont(font), text_, innerWidth(widthPx)) : printFont(font),
              layoutDevice())
{
    QTextOption option(align & Qt::AlignHorizontal_Mask);
    option.setWrapMode(wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
    layout_.setTextOption(option);
    const double width = innerWidth(widthPx);
    layout_.beginLayout();
    double y = 0;
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
        line.setLineWidth(width);
        line.setLeadingIncluded(true);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout_.endLayout();
    // The leading under the last line is no part of the text.
    if (layout_.lineCount() > 0)
        y -= qMax(0.0, layout_.lineAt(layout_.lineCount() - 1).leading());
    height_ = y;
}

double MemoText::height() const
{
    return height_ / kLayoutScale;
}

QString MemoText::lineText(int i) const
{
    const QTextLine line = layout_.lineAt(i);
    return text_.mid(line.textStart(), line.textLength());
}

void MemoText::draw(QPainter& painter, const QRectF& rect, double devicePerPx) const
{
    if (layout_.lineCount() == 0)
        return;
    const double h = rect.height() / devicePerPx * kLayoutScale;
    const double gx = kGapX * kLayoutScale, gy = kGapY * kLayoutScale;
    // The gaps give way before the text is cut: a text taller than the
    // inner rectangle may use them, one taller than the memo starts at its
    // top.
    double top;
    if (height_ <= h - 2 * gy) {
        top = (align_ & Qt::AlignTop) ? gy : (align_ & Qt::AlignBottom) ? h - gy - height_ : (h - height_) / 2;
    } else if (height_ <= h) {
        top = (align_ & Qt::AlignTop) ? 0 : (align_ & Qt::AlignBottom) ? h - height_ : (h - height_) / 2;
    } else {
        top = 0;
    }
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.translate(rect.topLeft());
    painter.scale(devicePerPx / kLayoutScale, devicePerPx / kLayoutScale);
    for (int i = 0; i < layout_.lineCount(); ++i) {
        const QTextLine line = layout_.lineAt(i);
        if (i > 0 && top + line.y() + line.ascent() > h + 0.5)
            break;
        line.draw(&painter, QPointF(gx, top));
    }
    painter.restore();
}

} // namespace report
