#pragma once
#include "RowSnapshot.h"

#include <QDialog>
#include <QString>
#include <QTime>

class QLineEdit;
class QPushButton;
class TTimeEdit;

// A work shift as the editor saves it.
struct TWorkDayData {
    int dayId = 0; // 0 with isNew: a new shift, which gets its id when saved
    bool isNew = true;
    QString name;
    QString notes;
    QTime begin;
    QTime end;
    int dinnerMinutes = 0; // total length of the breaks
    dbkit::RowSnapshot loaded; // the row as the editor read it; none for a new shift
};

// The length of a shift in minutes. A shift whose end is not after its
// start ends on the next day: 22:00-06:00 is 480 minutes, 8:00-8:00 a full
// day.
int ShiftMinutes(const QTime& begin, const QTime& end);

// The breaks as the column keeps them: whole minutes as hours:minutes.
QTime DinnerTime(int minutes);

// The checks of the times and breaks before a save: the message to show and
// the field to correct (an empty message: acceptable). dinnerText is the
// break edit's text (empty: no breaks). The breaks must be shorter than the
// shift itself, or the worked time of the shift would come out as nothing
// or less.
struct TWorkDayCheck {
    QString message;
    enum Field { None, Begin, End, Dinner } field = None;
};
TWorkDayCheck CheckWorkDay(const QString& beginText, const QString& endText, const QString& dinnerText);

// Writes the shift in one transaction of DM->trWrite; a new shift takes its
// id from wday_id_gen, which is put into data.dayId. Commits. Throws
// dbkit::RowChangedError when the shift was changed or removed elsewhere
// since the editor read it.
void SaveWorkDay(TWorkDayData& data);

// "Редактирование интервала": one work shift.
class TfrmEdWorkDay : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEdWorkDay(QWidget* parent = nullptr);
    ~TfrmEdWorkDay() override;

    QLineEdit* edName;
    QLineEdit* edNote;
    TTimeEdit* bTime;
    TTimeEdit* eTime;
    QLineEdit* edDinner; // whole minutes, may be left empty
    QPushButton* bbSave;
    QPushButton* bbCancel;

    bool EditMode = false;
    int DayId = 0;
    bool Saved = false;
    dbkit::RowSnapshot LoadedRow;

    void LoadWorkDay(int dayId);
    void bbSaveClick();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TfrmEdWorkDay* frmEdWorkDay;

// New shift: returns in dayId the id saved, 0 when the operator cancelled.
void ShowNewWorkDayForm(int& dayId);
// Edits shift dayId; true when it was saved.
bool ShowEdWorkDayForm(int dayId);
