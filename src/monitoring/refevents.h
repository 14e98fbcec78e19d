#pragma once

#include "activation.h"
#include <QString>
#include <QWidget>

class DataGrid;
class IniFile;
class QCheckBox;
class QToolButton;
class TFormActions;
namespace dbkit {
class DataSet;
}

// The alarm pop-up switch of the workstation as settings.ini keeps it.
bool ReadNeedAlarm(const IniFile& ini);
// Writes the switch; false when the file cannot be written.
bool WriteNeedAlarm(IniFile& ini, bool on);
// Whether any event kind is marked as an alarm.
bool AnyAlarmKind();

// "События": the event kinds the controllers report, their names and alarm
// flags, and the workstation's switch for the alarm pop-ups.
class TfmRefEvents : public QWidget {
    Q_OBJECT
public:
    explicit TfmRefEvents(QWidget* parent = nullptr);
    ~TfmRefEvents() override;

    dbkit::DataSet* quRef;
    DataGrid* RzDBGrid2;
    QToolButton* bbRefresh;
    QToolButton* bbEdit;
    QToolButton* RzToolButton1;
    QCheckBox* chbAlarm;

    // The window's actions bound to the operator's rights for "fmRefEvents".
    TFormActions* formActions;

    void OpenRef();
    void SetVisButtons();

    void bbRefreshClick();
    void bbEditClick();
    void RzToolButton1Click();
    void chbAlarmClick();

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmRefEvents* fmRefEvents;

void ShowRefEventsForm();
