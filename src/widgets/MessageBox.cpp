#include "MessageBox.h"

#include <QApplication>

namespace {
MessageResponder g_responder;
int g_quiet = 0;
}

TQuietMessages::TQuietMessages() { ++g_quiet; }
TQuietMessages::~TQuietMessages() { --g_quiet; }

MessageResponder SetMessageResponder(MessageResponder responder)
{
    std::swap(g_responder, responder);
    return responder;
}

QMessageBox::StandardButton ShowMessage(const QString& text, MessageKind kind, QMessageBox::StandardButtons buttons,
                                        const QString& title)
{
    if (g_quiet > 0 && kind != MessageKind::Question)
        return QMessageBox::Ok;
    const QString caption = title.isEmpty() ? QApplication::applicationName() : title;
    if (g_responder)
        return g_responder({text, caption, kind, buttons});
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
    return QMessageBox::StandardButton(box.exec());
}

bool AskYesNo(const QString& text, const QString& title)
{
    return ShowMessage(text, MessageKind::Question, QMessageBox::Yes | QMessageBox::No, title) == QMessageBox::Yes;
}
