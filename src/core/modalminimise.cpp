/*
 * Ties the minimised state of a modal editor to that of the main window with one helper object per
 * editor: its event filter takes the main window down, and the application becoming active brings
 * both back.
 */
#include "modalminimise.h"

#include "mdi.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>

namespace {

class TMinimiseWithProgram : public QObject {
public:
    explicit TMinimiseWithProgram(QDialog* editor) : QObject(editor), editor_(editor)
    {
        editor->installEventFilter(this);
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && editor_->isMinimized())
                restore();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The same event arrives when the editor is restored, so its present state gives the
        // direction.
        if (watched == editor_ && e->type() == QEvent::WindowStateChange && editor_->isMinimized() && fmMDI &&
            !fmMDI->isMinimized())
            fmMDI->showMinimized();
        return QObject::eventFilter(watched, e);
    }

private:
    void restore()
    {
        if (fmMDI && fmMDI->isMinimized())
            fmMDI->setWindowState(fmMDI->windowState() & ~Qt::WindowMinimized);
        editor_->setWindowState(editor_->windowState() & ~Qt::WindowMinimized);
        editor_->activateWindow();
    }

    QDialog* editor_;
};

} // namespace

void MinimiseWithProgram(QDialog* editor)
{
    // The editor is the helper's parent, so the helper is freed with it and its pointer never
    // outlives the dialog.
    new TMinimiseWithProgram(editor);
}
