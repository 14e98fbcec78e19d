#pragma once
#include <QWidget>

// A centimetre ruler laid under a window, to measure what it shows.
class TRuler : public QWidget {
    Q_OBJECT
public:
    explicit TRuler(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
};
