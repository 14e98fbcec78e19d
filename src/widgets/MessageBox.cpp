/*
 * Decides how a message is answered before any box is drawn. ShowMessage tries, in order, the
 * quiet count, the stop state, the installed responder and at last a real QMessageBox, and the
 * first that applies gives the answer. The responder and the count are globals shared by all
 * callers, so a replaced responder stays in force until it is set again. AskYesNo goes the same
 * way.
 */
#include "MessageBox.h"

#include "stopsignals.h"

#include <QApplication>

namespace {
MessageResponder g_responder;
int g_quiet = 0;

// What Escape answers in a box of these buttons.
QMessageBox::StandardButton escapeAnswer(QMessageBox::StandardButtons buttons)
{
    // The order of the list is the rule: Yes | No gives No, Ok alone gives Ok, and a set with none
    // of these, such as Save | Discard, gives NoButton.
    for (const QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort,
                                                QMessageBox::Ignore, QMessageBox::Close, QMessageBox::Ok})
        if (buttons & b)
            return b;
    return QMessageBox::NoButton;
}
} // namespace

TQuietMessages::TQuietMessages() { ++g_quiet; }
TQuietMessages::~TQuietMessages() { --g_quiet; }

MessageResponder SetMessageResponder(MessageResponder responder)
{
    // After the swap the parameter holds the former responder, which goes back to the caller.
    std::swap(g_responder, responder);
    return responder;
}

QMessageBox::StandardButton ShowMessage(const QString& text, MessageKind kind, QMessageBox::StandardButtons buttons,
                                        const QString& title, QMessageBox::StandardButton defaultButton)
{
    if (g_quiet > 0 && kind != MessageKind::Question)
        return QMessageBox::Ok;
    // A stopping program asks nothing and waits for nobody: the box is
    // answered as Escape would answer it, and a box whose loop the stop
    // ended is answered the same way.
    if (StopRequested())
        return escapeAnswer(buttons);
    const QString caption = title.isEmpty() ? QApplication::applicationName() : title;
    if (g_responder)
        return g_responder({text, caption, kind, buttons, defaultButton});
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case MessageKind::Information:
        icon = QMessageBox::Information;
        break;
    case MessageKind::Warning:
        icon = QMessageBox::Warning;
        break;
    case MessageKind::Error:
        icon = QMessageBox::Critical;
        break;
    case MessageKind::Question:
        icon = QMessageBox::Question;
        break;
    }
    QMessageBox box(icon, caption, text, buttons, QApplication::activeWindow());
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    const auto answer = QMessageBox::StandardButton(box.exec());
    return StopRequested() ? escapeAnswer(buttons) : answer;
}

bool AskYesNo(const QString& text, const QString& title, QMessageBox::StandardButton defaultButton)
{
    // In a stopping program Yes | No is answered No, so the caller gets false.
    return ShowMessage(text, MessageKind::Question, QMessageBox::Yes | QMessageBox::No, title, defaultButton) ==
        QMessageBox::Yes;
}
