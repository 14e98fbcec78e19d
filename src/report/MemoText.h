#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace report {

// Inner gap between a memo's frame and its text, in pixels.
constexpr double kGapX = 2, kGapY = 1;

// The font a memo prints with. Templates name the office fonts (Arial); where
// such a family is not installed, a metric-compatible one stands in for it
// before a wider default could, so that captions measured for the office
// font still fit their columns.
QFont printFont(const QFont& font);

// The narrowest memo that shows text in font with no word broken or made
// smaller: its longest word and the inner gaps, in template pixels.
double wordFitWidth(const QString& text, const QFont& font);

// The smallest size a word is shrunk to so as to fit its memo; below it
// print is hard to read.
constexpr double kLeastReadablePt = 7;

// A memo's text broken into lines once, independently of the device: the
// breaks are found at a fixed fine resolution and the lines are drawn scaled,
// so that the preview at any zoom, the printer and the PDF show the same
// lines and the height measured for a growing row is the height printed.
// A wrapping memo breaks its lines between words: a word wider than the memo
// prints in a smaller size (down to 70 %, never below kLeastReadablePt)
// rather than cut in two.
class MemoText {
public:
    // widthPx: the memo's width in template pixels (96 per inch).
    MemoText(const QString& text, const QFont& font, Qt::Alignment align, bool wordWrap, double widthPx);

    // The height the lines take, without the inner gaps, in template pixels.
    double height() const;
    int lineCount() const { return layout_.lineCount(); }
    QString lineText(int i) const;

    // Draws into the memo's rectangle on the device (devicePerPx device
    // units per template pixel), inside the inner gaps where they leave
    // room. What does not fit is cut at the rectangle, never drawn over the
    // neighbours: lines whose baseline falls below the rectangle are left
    // out, and a text taller than the memo shows its first lines.
    void draw(QPainter& painter, const QRectF& rect, double devicePerPx) const;

private:
    QString text_;
    Qt::Alignment align_;
    QTextLayout layout_;
    double height_ = 0; // layout units
};

} // namespace report
