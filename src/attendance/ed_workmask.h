#pragma once
#include "DetailRows.h"
#include "RowSnapshot.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QTime>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TComboValues;
namespace dbkit {
class Transaction;
}

// The most schedules the controllers can hold: numbers 1..253 (0 and 255
// mean "never" and "round the clock" in the rights).
constexpr int MaxExecId = 253;
constexpr int MaxMaskDays = 15;

// A shift schedule as the editor saves it.
struct TWorkMaskData {
    int execId = 0; // with isNew: taken when saved
    bool isNew = true;
    QString name;
    QString notes;
    int dopuskMinutes = 30;
    QList<int> days; // the shift of each day of the period, day 1 first
    dbkit::RowSnapshot loaded; // the schedule's row as the editor read it; none for a new one
    dbkit::DetailSnapshot loadedDays; // its days as the editor read them
};

// The smallest schedule number not in use, read in transaction tr; 0 when
// 1..253 are all taken.
int FreeExecId(dbkit::Transaction& tr);
// The schedules' tolerance as the column keeps it.
QTime DopuskTime(int minutes);

// The gap check of the database for the days of a period: 0 when the
// sequence is allowed, else the day k after which the rest before day k+1
// is under six hours. The days beyond the period go as 0 (day off).
int CheckWorkDays(const QList<int>& days);
// The refusal of check k in the operator's words.
QString GapMessage(int k);

// How many employees have schedule execId.
int WorkMaskUserCount(int execId);

// Writes the schedule with its days and queues it into every controller of
// kind 1 or more (pr_write_exec), in one transaction of DM->trWrite; the
// hardware server is woken when it commits. A new schedule gets the
// smallest free number. Returns the controllers queued. Commits. Throws
// dbkit::RowChangedError when the schedule was saved or removed elsewhere
// since the editor read it.
QList<int> SaveWorkMask(TWorkMaskData& data);

// The schedule editor.
class TfrmEdWorkMask : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEdWorkMask(QWidget* parent = nullptr);
    ~TfrmEdWorkMask() override;

    QLineEdit* edName;
    QLineEdit* edNote;
    QSpinBox* edCount;    // days in the period, 1..15
    QLineEdit* edDopusk;  // whole minutes
    TComboValues* DayCombos[MaxMaskDays]; // RzComboBox1 .. RzComboBox15
    QLabel* DayLabels[MaxMaskDays];
    QPushButton* bbSave;
    QPushButton* bbCancel;

    bool EditMode = false;
    int ExecId = 0;
    bool Saved = false;
    dbkit::RowSnapshot LoadedRow;
    dbkit::DetailSnapshot LoadedDays;

    // Fills every day selector with the shifts, the day off included.
    void GetDaysLists();
    void LoadWorkMask(int execId);
    // Shows the selectors of the period's days.
    void edCountChange();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void refuse(QWidget* field, const QString& message);
};

extern TfrmEdWorkMask* frmEdWorkMask;

// New schedule: true when saved, its number in execId (0 when cancelled).
bool ShowNewWorkMaskForm(int& execId);
bool ShowEdWorkMaskForm(int execId);
