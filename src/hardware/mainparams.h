#pragma once
#include <QDialog>

class QPushButton;
class QRadioButton;
class QSpinBox;
class TFormActions;

// The switches the hardware server reads for the whole installation, and the
// execution timeout of its long operations.
struct TMainParams {
    bool apb = false;     // global anti-passback
    bool userAct = false; // programmable reactions
    bool tok = true;      // ignore tokens of unsupported protocols
    int timeExec = 2000;  // ms, commands 7, 8, 9 and 20 alike
};

// The parameters as stored; a parameter without a row (or a timeout without
// its command row) keeps the value `shown` has.
TMainParams LoadMainParams(const TMainParams& shown);

// Writes the three switches and the timeout and queues a reload of the
// hardware server of every computer that serves a line, all in one
// transaction. The servers pick the reload up at their next read of the
// queue; they are not woken. Commits; raises the database's error after
// rolling back.
void SaveMainParams(const TMainParams& params);

// The modal dialog of the global parameters. One instance is kept and
// re-reads the database each time it is shown.
class TfmMainParams : public QDialog {
    Q_OBJECT
public:
    explicit TfmMainParams(QWidget* parent = nullptr);
    ~TfmMainParams() override;

    QRadioButton* rbApbOn;
    QRadioButton* rbApbOff;
    QRadioButton* rbPrOn;
    QRadioButton* rbPrOff;
    QRadioButton* rbTokOn;
    QRadioButton* rbTokOff;
    QSpinBox* edTime1;
    QPushButton* bbSave;
    QPushButton* bbCancel;
    TFormActions* formActions;

    void LoadParams();
    void bbSaveClick();

    TMainParams shown() const;
    void show(const TMainParams& params);
};

extern TfmMainParams* fmMainParams;

void ShowMainParamsForm();
