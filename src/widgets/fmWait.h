#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// "Please wait" shown in front of the main window while a long database
// operation keeps the user-interface thread busy. One instance, made on first
// use and kept (hidden between uses) until the program ends.
class TfmWait : public QDialog {
    Q_OBJECT
public:
    explicit TfmWait(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Image1 = nullptr;
    // Shown for work that counts its steps and can be stopped.
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* bbStop = nullptr;

    // What the stop button (and Esc, and the window's close) call while the
    // window shows such work; empty otherwise.
    std::function<void()> onStop;

protected:
    void reject() override;

private:
    void FormCreate();
};

extern TfmWait* fmWait;

// Shows the wait window in front and paints it before returning, so that it
// is on screen before the caller's operation starts. Pair every call with
// HideWaitWindow.
void ShowWaitWindow();
void HideWaitWindow();

// The wait window of long work that keeps the event loop turning: `text`,
// a bar of the work's progress and "Прервать", which calls `stop` (so do Esc
// and the window's close). The other windows take no input meanwhile, so
// that nothing the work stands on is closed under it. HideWaitWindow ends it.
void ShowWaitProgress(const QString& text, const std::function<void()>& stop);
// The text and how far the work is: `done` of `total`.
void SetWaitProgress(const QString& text, qint64 done, qint64 total);

// Every form takes the theme when it is created; the wait window lives below
// the unit that knows the theme, so the program hands the routine in.
using FormThemer = std::function<void(QWidget*)>;
void SetWaitWindowThemer(FormThemer themer);
