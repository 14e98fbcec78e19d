#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWidget>
#include <QWindow>

// Drives the windows as an operator's mouse and keyboard do. A click is
// given to the window at the place where a widget is shown, so whatever lies
// on top of the widget there takes it, and focus moves as a real click moves
// it; typed text goes wherever the focus is.
namespace op {

// Where `local` (the widget's centre when null) of `w` lies in its window.
inline QPoint placeInWindow(QWidget* w, QPoint local = {})
{
    return w->mapTo(w->window(), local.isNull() ? w->rect().center() : local);
}

// The widget that a click at `w`'s place would reach.
inline QWidget* widgetAt(QWidget* w, QPoint local = {})
{
    QWidget* top = w->window();
    return top->childAt(placeInWindow(w, local));
}

inline void click(QWidget* w, QPoint local = {}, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), button, {}, placeInWindow(w, local));
    QApplication::processEvents();
}

inline void doubleClick(QWidget* w, QPoint local = {})
{
    QWidget* top = w->window();
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, placeInWindow(w, local));
    QApplication::processEvents();
}

inline QWidget* focused()
{
    return QApplication::focusWidget();
}

// Each character as a key press carrying its text, Cyrillic as well.
inline void type(const QString& text)
{
    for (const QChar c : text)
        if (QWidget* f = focused())
            QTest::sendKeyEvent(QTest::Click, f, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Each character as a key press at `w` carrying its text, as keyClicks does
// for Latin-1 only: Cyrillic, and characters beyond 16 bits as one press.
inline void typeInto(QWidget* w, const QString& text)
{
    for (const uint c : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1),
                            Qt::NoModifier);
}

inline void key(Qt::Key k, Qt::KeyboardModifiers mods = {})
{
    if (QWidget* f = focused())
        QTest::keyClick(f, k, mods);
}

// Clicks the combo open and then the row named `text` in its list. False
// when the list did not open or has no such row. A list ignores a release
// that comes sooner than a double click after opening, as a real hand is.
inline bool choose(QComboBox* combo, const QString& text)
{
    click(combo);
    QAbstractItemView* list = combo->view();
    if (!list->isVisible())
        return false;
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const int row = combo->findText(text);
    if (row < 0) {
        combo->hidePopup();
        return false;
    }
    const QModelIndex idx = combo->model()->index(row, combo->modelColumn(), combo->rootModelIndex());
    list->scrollTo(idx);
    click(list->viewport(), list->visualRect(idx).center());
    return !list->isVisible() && combo->currentIndex() == row;
}

} // namespace op
