#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// The one way a window shows a message box. Tests install a responder that
// answers instead of a person and read what was asked.
enum class MessageKind { Information, Warning, Error, Question };

struct MessageRequest {
    QString text;
    QString title;
    MessageKind kind;
    QMessageBox::StandardButtons buttons;
    // What Enter presses; NoButton leaves it to Qt.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Returns the button pressed; once the program is stopping
// (StopRequested), the one Escape would press, without showing the box.
QMessageBox::StandardButton ShowMessage(const QString& text, MessageKind kind = MessageKind::Information,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        const QString& title = {},
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// Yes/No question; true for Yes. A question whose Yes is hard to undo has
// No as defaultButton, so that an Enter meant for the page does not agree.
bool AskYesNo(const QString& text, const QString& title = {},
              QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// While one lives, a message that only tells (information, warning, error)
// is not shown, and ShowMessage returns Ok: a window's own work, such as the
// refresh its activation runs, says nothing by itself. Closing a box
// activates the window again, so a refusal told there would come back with
// every activation and hold the window's own buttons. A question is still
// asked. Nested ones keep it quiet until the outermost ends.
class TQuietMessages {
public:
    TQuietMessages();
    ~TQuietMessages();
    TQuietMessages(const TQuietMessages&) = delete;
    TQuietMessages& operator=(const TQuietMessages&) = delete;
};

using MessageResponder = std::function<QMessageBox::StandardButton(const MessageRequest&)>;
// Replaces the dialogs (nullptr restores them); returns the previous one.
MessageResponder SetMessageResponder(MessageResponder responder);
