#pragma once
#include "RowSnapshot.h"

#include <QDialog>
#include <QString>
#include <QTime>
#include <functional>
#include <memory>

class QLineEdit;
class TTimeEdit;
class QTableWidget;
class QPushButton;

// A time zone as the editor saves it.
struct TScheduleData {
    int scheduleId = 0; // 0: a new zone, which gets its id when saved
    QString name;
    QString notes;
    QString fromText; // "h:nn:ss" as shown
    QString toText;
    int weekday = 0;
    dbkit::RowSnapshot loaded; // the row as the editor read it; none for a new zone
};

// The day mask after a click on a day cell: column 0 is "ВСЕ" (255 <-> 0),
// column K = 1..7 toggles day K as shown and drops bit 7.
int WeekdayAfterClick(int mask, int column);
// '1'/'0' for column 0 ("ВСЕ": the mask is 255) and the days 1..7.
QChar WeekdayCell(int mask, int column);

// The input checks of a save: the message to show and the log text, or an
// empty message when the times are acceptable. focusEnd tells which edit
// the operator must correct.
struct TSchedCheck {
    QString message, logText;
    bool focusEnd = false;
};
TSchedCheck CheckScheduleTimes(const QString& fromText, const QString& toText);

// Writes the zone and queues pr_write_sched once for each controller that
// holds it in any slot, in one transaction of DM->trWrite: a failure leaves
// neither the zone nor any queued command. A new zone gets its id from
// schedule_id_gen. Returns the controllers rewritten. Throws
// dbkit::RowChangedError when the zone was changed or removed elsewhere
// since the editor read it.
QList<int> SaveSchedule(TScheduleData& data);

// The time-zone editor.
class TfmEdShed : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdShed(QWidget* parent = nullptr);
    ~TfmEdShed() override;

    QLineEdit* edName;
    TTimeEdit* bTime;
    TTimeEdit* eTime;
    QLineEdit* edNote;
    QTableWidget* gridAccess;
    QPushButton* bbSave;
    QPushButton* bbClose;

    bool IsNew = true;
    bool Saved = false;
    int SchedId = 0;
    int Weekday = 0;
    dbkit::RowSnapshot LoadedRow;

    void NewSchedule();
    void LoadSchedule(int scheduleId);
    void bbSaveClick();
    void bbCloseClick();
    void gridAccessCellClick(int column);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void drawDays();
};

extern TfmEdShed* fmEdShed;

bool ShowNewSchedForm(int& scheduleId);
bool ShowEdSchedForm(int scheduleId);
