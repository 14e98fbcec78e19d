#pragma once

#include "dbkit.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

class TMyDBImage;
struct TAlarmPopups;

// An alarm pop-up is open: a second ShowAlarms must not stack another.
extern bool AlarmShowing;

// The pending alarms, oldest first, and the one alarm a pop-up shows. Every
// row of event_alarm is listed: a reference whose row is gone shows a
// fallback text instead of hiding the alarm for good.
QString PendingAlarmsSql();
QString AlarmRowSql(qint64 logId);

// The alarm pop-up: stays on top, no title-bar buttons, one alarm at a time.
class TfmAlarm : public QDialog {
    Q_OBJECT
public:
    explicit TfmAlarm(QWidget* parent = nullptr);
    ~TfmAlarm() override;

    // Shows the alarm logId modally until it is acknowledged.
    void ShowAlarm(qint64 logId);
    qint64 shownLogId() const;

    dbkit::DataSet quPH;
    QLabel* lbTitle = nullptr;
    QLabel* lbReader = nullptr;
    QLabel* lbEvent = nullptr;
    QLabel* lbDate = nullptr;
    QLabel* lbUser = nullptr;
    TMyDBImage* MyDBImage1 = nullptr;
    QPushButton* RzBitBtn1 = nullptr;

    // Acknowledges the alarm shown: its event_alarm row goes.
    void RzBitBtn1Click();

protected:
    void reject() override {} // only the button closes it

private:
    void fillLabels();
    QTimer blink_;
    bool blinkOn_ = false;
};

extern TfmAlarm* fmAlarm;

// Shows one pop-up per pending alarm, oldest first, each until acknowledged.
// True when at least one was shown; false at once while a pop-up is open.
bool ShowAlarms();

// The pop-ups as the event dispatch opens and waits for them.
TAlarmPopups AlarmPopups();
