#pragma once

#include "DetailRows.h"
#include "RowSnapshot.h"

#include <QDialog>
#include <QList>
#include <QString>

class DataGrid;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TComboValues;
class TFormActions;
struct TUserAct;
namespace dbkit {
class DataSet;
}

// The trigger of a reaction as the editor saves it.
struct TUserActTrigger {
    int actionId = 0;
    QString name;
    int ctrlId = 0;
    int rcn = 0;
    int eventId = 0;
    int tokenId = 0;
    bool turnedOn = true;
};

// "select max(action_id) from user_actions" + 1 (1 for an empty table).
int NextUserActionId();
// The first number that `nums` holds more than once; 0 when none does.
int RepeatedNum(const QList<int>& nums);
// The reaction other than `actionId` that already has this trigger: its id
// (0 when none) and name.
int SameTriggerAction(const TUserActTrigger& t, QString* name);

// "Программируемые действия": one reaction, its trigger and its numbered
// target actions.
class TfmEdUserAct : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdUserAct(QWidget* parent = nullptr);
    ~TfmEdUserAct() override;

    QLineEdit* edName;
    TComboValues* cbCtrlS;
    TComboValues* cbReadersS;
    TComboValues* cbEvents;
    QLineEdit* edToken;
    QCheckBox* chbOn;
    DataGrid* RzDBGrid2;
    dbkit::DataSet* quDest;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    QPushButton* bbOK;
    QPushButton* bbCancel;
    TFormActions* formActions;

    int ActionId = 0;
    bool IsNew = true;
    bool Saved = false;
    // The reaction's row as the editor read it; its save verifies it.
    dbkit::RowSnapshot LoadedRow;
    dbkit::DetailSnapshot LoadedDest;

    void PrepareNew();
    void LoadAction(int id);
    void OpenDest(int id);
    void cbCtrlSExit();
    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void bbOKClick();
    void bbCancelClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void putAct(int row, const TUserAct& act);
    // The numbers the listed actions hold, in list order.
    QList<int> actionNums() const;
};

extern TfmEdUserAct* fmEdUserAct;

bool ShowNewUserActForm(int& actionId);
bool ShowEdUserActForm(int actionId);
