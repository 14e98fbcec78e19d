/*
 * Paints a strip of millimetre ticks across the widget's current width, scaled by the screen's
 * logical DPI.
 */
#include "Ruler.h"

#include <QPainter>

TRuler::TRuler(QWidget* parent) : QWidget(parent)
{
    setObjectName("ruler");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 225));
    setPalette(pal);
}

QSize TRuler::sizeHint() const
{
    return {200, 26};
}

void TRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Qt::black);
    // At 96 dpi this is about 3.78 pixels; each tick is rounded from i on its own, so rounding
    // errors do not add up.
    const double mm = logicalDpiX() / 25.4;
    for (int i = 0; i * mm < width(); ++i) {
        const int x = qRound(i * mm);
        const int h = i % 10 == 0 ? 12 : (i % 5 == 0 ? 8 : 4);
        p.drawLine(x, 0, x, h);
        if (i % 10 == 0 && i > 0)
            p.drawText(x + 2, height() - 3, QString::number(i / 10));
    }
}
