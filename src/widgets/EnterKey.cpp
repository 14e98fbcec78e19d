#include "EnterKey.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Signals the Enter that Qt holds back; an acceptable text is left to Qt,
// which signals it itself.
class TEveryEnter : public QObject {
public:
    explicit TEveryEnter(QLineEdit* edit) : QObject(edit), edit_(edit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == edit_ && IsEnterPress(e) && !edit_->hasAcceptableInput())
            emit edit_->returnPressed();
        return false;
    }

private:
    QLineEdit* edit_;
};

} // namespace

bool IsEnterPress(const QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(e)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

void SignalEveryEnter(QLineEdit* edit)
{
    edit->installEventFilter(new TEveryEnter(edit));
}
