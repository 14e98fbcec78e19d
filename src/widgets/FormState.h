#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class IniFile;
class QWidget;

// Remembers a window's place in settings.ini: in its own section the keys
// "Saved", "Maximized", "Left", "Top", "Right" and "Bottom", written when the
// window closes and read when it opens. Windows that share a section share
// one remembered place. An MDI child is kept by its frame (QMdiSubWindow).
class TFormState : public QObject {
    Q_OBJECT
public:
    // Restores at once when the section holds a saved place, and saves again
    // whenever the window closes.
    TFormState(QWidget* form, IniFile* ini, const QString& section);

    void RestoreState();
    void SaveState();
    QString section() const { return section_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> form_;
    IniFile* ini_;
    QString section_;
};
