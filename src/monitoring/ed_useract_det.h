#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QPushButton;
class QSpinBox;
class TComboValues;

// One target action of a reaction, as the reaction editor and the target
// editor hand it to each other.
struct TUserAct {
    int num = 1;          // number of the action within the reaction
    int kind = 0;         // the target controller's kind (state_id)
    int ctrlId = 0;
    QString ctrlName;
    int commandCode = 0;  // dest_command_id
    QString commandName;  // as the list shows it
    QString body;         // dest_body: "00", "01" or empty
    quint8 channel = 0;   // reader code number, or the loop mask on kind 2
};

// The commands the target editor offers (item values 1..7).
enum TUserActItem {
    uaOpen = 1,
    uaBlock = 2,
    uaFreeOn = 3,
    uaFreeOff = 4,
    uaArm = 5,
    uaDisarm = 6,
    uaReset = 7,
};

// Command code and data of item `item` on a controller of `kind`; false when
// the item does not apply to that kind (only kinds 0, 1 and 2 take
// reactions' commands).
bool UserActCommand(int kind, int item, int* code, QString* body);
// The item of a stored command on a controller of `kind`; 0 when none.
int UserActItem(int kind, int code, const QString& body);

// The number a new action is offered: the one after the highest number the
// reaction's actions already hold, 1 for the first.
int NextUserActNum(const QList<int>& taken);

// Loop 1 is the highest bit of the mask, loop 8 the lowest.
int LoopMask(const bool loops[8]);
bool LoopInMask(int mask, int loop);

// The controllers the operator may aim reactions at; the combo value is the
// kind digit followed by the id ("215": kind 2, controller 15). Only kinds
// 0, 1 and 2 when targetsOnly.
void FillUserActCtrlCombo(TComboValues* combo, bool targetsOnly);
// Kind and id of a controller combo value; false for the empty row.
bool SplitCtrlValue(const QString& value, int* kind, int* ctrlId);
// The channels of a controller: its loops for kind 2, else its readers;
// value = the code number.
void FillUserActChannelCombo(TComboValues* combo, int kind, int ctrlId);

// "Добавление программируемой реакции": one target action.
class TfrmEdUserAct1 : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEdUserAct1(QWidget* parent = nullptr);
    ~TfrmEdUserAct1() override;

    QSpinBox* edNum;
    TComboValues* cbCommands;
    TComboValues* cbCtrlD;
    TComboValues* cbReadersD;
    QCheckBox* chbAll1;
    QCheckBox* chbDev[8]; // chb1Dev1 .. chb8Dev1
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    TUserAct Act;
    bool Saved = false;

    void LoadAct(const TUserAct& act);
    void cbCtrlDExit();
    void FillCommandCombo(int kind);
    void BitBtn1Click();
    void BitBtn2Click();
    void chbAll1Click();
};

extern TfrmEdUserAct1* frmEdUserAct1;

// taken: the numbers of the reaction's actions, for the number offered.
bool ShowNewUserActDetForm(TUserAct& act, const QList<int>& taken);
bool ShowEdUserActDetForm(TUserAct& act);
