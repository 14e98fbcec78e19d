#pragma once

#include <QDialog>

#include <functional>

class QLabel;

// "Please wait" shown in front of the main window while a long database
// operation keeps the user-interface thread busy. One instance, made on first
// use and kept (hidden between uses) until the program ends.
class TfmWait : public QDialog {
    Q_OBJECT
public:
    explicit TfmWait(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Image1 = nullptr;

private:
    void FormCreate();
};

extern TfmWait* fmWait;

// Shows the wait window in front and paints it before returning, so that it
// is on screen before the caller's operation starts. Pair every call with
// HideWaitWindow.
void ShowWaitWindow();
void HideWaitWindow();

// Every form takes the theme when it is created; the wait window lives below
// the unit that knows the theme, so the program hands the routine in.
using FormThemer = std::function<void(QWidget*)>;
void SetWaitWindowThemer(FormThemer themer);
