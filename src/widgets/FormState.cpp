#include "FormState.h"

#include "IniFile.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

TFormState::TFormState(QWidget* form, IniFile* ini, const QString& section)
    : QObject(form), form_(form), ini_(ini), section_(section)
{
    form->installEventFilter(this);
    RestoreState();
}

void TFormState::RestoreState()
{
    if (!form_ || !ini_ || !ini_->readBool(section_, "Saved", false))
        return;
    const int left = ini_->readInteger(section_, "Left", form_->x());
    const int top = ini_->readInteger(section_, "Top", form_->y());
    const int right = ini_->readInteger(section_, "Right", left + form_->width());
    const int bottom = ini_->readInteger(section_, "Bottom", top + form_->height());
    if (right - left < 50 || bottom - top < 30)
        return; // not a place a window could have had
    QPoint at(left, top);
    // A top-level window saved on a screen that is gone starts on the
    // primary one instead of out of reach.
    if (form_->isWindow() && !QGuiApplication::screenAt(at) && QGuiApplication::primaryScreen())
        at = QGuiApplication::primaryScreen()->availableGeometry().topLeft();
    // The place is saved as geometry(), without the window manager's frame,
    // and is put back the same way: move() would place the frame there and
    // shift a top-level window by its title bar at every start.
    form_->setGeometry(QRect(at, QSize(right - left, bottom - top)));
    if (ini_->readBool(section_, "Maximized", false))
        form_->setWindowState(form_->windowState() | Qt::WindowMaximized);
}

void TFormState::SaveState()
{
    if (!form_ || !ini_)
        return;
    // An MDI child is given here by its frame, so its own geometry is the
    // place inside the area.
    const bool maximized = form_->isMaximized();
    const QRect r = maximized ? form_->normalGeometry() : form_->geometry();
    ini_->writeBool(section_, "Saved", true);
    ini_->writeBool(section_, "Maximized", maximized);
    if (r.isValid()) {
        ini_->writeInteger(section_, "Left", r.left());
        ini_->writeInteger(section_, "Top", r.top());
        ini_->writeInteger(section_, "Right", r.left() + r.width());
        ini_->writeInteger(section_, "Bottom", r.top() + r.height());
    }
}

bool TFormState::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_ && event->type() == QEvent::Close)
        SaveState();
    return QObject::eventFilter(watched, event);
}
