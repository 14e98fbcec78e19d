#pragma once

#include "uprava.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

class DataGrid;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TDateField;
class TFormActions;
class TTimeEdit;
namespace dbkit {
class DataSet;
}

// What a deferred command can do at an access point.
enum class TPlanAction { Open, Free, UnFree, Ohr, UnOhr };

// The remote control's action that a deferred action queues: one encoding of
// the door and guard commands for every kind of controller.
TUpravaAction PlanUpravaAction(TPlanAction action);

// How often a deferred command runs.
enum class TPlanPeriod { Day, Week, Every };

// repeat_flag and delta_time (minutes) of a deferred row: "N" and 0 unless
// repeated; a day, a week, or `every` hours or minutes.
struct TPlanRepeat {
    QString flag;
    double minutes = 0;
    bool operator==(const TPlanRepeat&) const = default;
};
TPlanRepeat PlanRepeat(bool repeat, TPlanPeriod period, int every, bool hours);

// The dialog's reader list: every visible reader of the controllers in the
// operator's hardware scope (levelReader, profId), whatever their live state,
// by controller name and reader id. With oneReader the list is narrowed to
// the reader bound as :reader_id.
QString PlanReadersSql(const QString& levelReader, int profId, bool oneReader = false);

// The rows a deferred action queues for a reader of a controller of that
// kind. A security controller (kind 2) arms and disarms each of `loops`, the
// numbers of its alarm loops, by the loop's number; every other action and
// kind is queued as the remote control queues it.
QList<TQueuedCommand> PlanCommands(TPlanAction action, int ctrlKind, int readerCodeNumber, const QList<int>& loops);

// Whether the action arms or disarms, which a security controller does loop
// by loop.
bool PlanActionByLoops(TPlanAction action, int ctrlKind);

// The numbers of the controller's alarm loops in use, in order, read in
// DM->trWrite.
QList<int> PlanLoops(int ctrlId);

// Queues the action for one reader as deferred rows in DM->trWrite (the
// caller commits); returns the new ids, none when the controller's kind
// cannot carry the action out or a security controller has no loop in use.
QList<int> QueuePlanCommands(TPlanAction action, const TUpravaReader& reader, const QDateTime& firstRun,
                             const TPlanRepeat& repeat);

// Adds a deferred or periodic command for one reader.
class TfmExPlan : public QDialog {
    Q_OBJECT
public:
    explicit TfmExPlan(QWidget* parent = nullptr);
    ~TfmExPlan() override;

    DataGrid* grReaders;
    dbkit::DataSet* quReaders;
    QRadioButton* rbOpen;
    QRadioButton* rbFree;
    QRadioButton* rbUnfree;
    QRadioButton* rbOhr;
    QRadioButton* rbUnOhr;
    TDateField* bDate;
    TTimeEdit* bTime;
    QCheckBox* chbRepeat;
    QRadioButton* rbDay;
    QRadioButton* rbWeek;
    QRadioButton* rbHM;
    QSpinBox* edSCol;
    QRadioButton* rbHour;
    QRadioButton* rbMinute;
    QPushButton* bbSave;
    QPushButton* bbCancel;

    // The add action, bound to the insert right of the journal ("fmPlan").
    TFormActions* formActions;

    // Whether a command was queued.
    bool Added = false;

    void LoadReaders();
    void bbSaveClick();
    void bbCancelClick();

    // The chosen action and the reader the list stands on.
    TPlanAction ChosenAction() const;
    bool FocusedReader(TUpravaReader* reader) const;
    // Offers only the actions the focused reader's controller can carry out.
    void EnableActions();
};

extern TfmExPlan* fmExPlan;

// Shows the dialog modally; true when a command was queued.
bool ShowExPlanDialog();
