#pragma once

#include "RowSnapshot.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

// What the editor writes for one event kind: its name, description and
// alarm flag. The turnstile and barrier names and the user flag stay.
struct TEventKindEdit {
    int eventCode = 0;
    QString name;
    QString note;
    bool alarm = false;
    dbkit::RowSnapshot loaded; // the row as the editor read it
};

// Writes the kind in DM->trWrite and commits. Raises the database's error (a
// kind deleted meanwhile counts as one), or dbkit::RowChangedError when the
// kind was changed or removed elsewhere since the editor read it; nothing is
// written then.
void SaveEventKind(const TEventKindEdit& kind);

// "Событие - редактирование": the name, description and alarm flag of one
// event kind.
class TfmEdRefevents : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdRefevents(QWidget* parent = nullptr);
    ~TfmEdRefevents() override;

    QLineEdit* edName;
    QLineEdit* edNotes;
    QCheckBox* chbAlarm;
    QPushButton* bbSave;
    QPushButton* RzBitBtn2;

    // The kind edited, and whether it was saved.
    int EventCode = 0;
    bool Saved = false;
    dbkit::RowSnapshot LoadedRow;

    void LoadEventCode();
    void bbSaveClick();
    void RzBitBtn2Click();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TfmEdRefevents* fmEdRefevents;

// Edits the kind modally; true when it was saved.
bool ShowEdRefeventsForm(int eventCode);
