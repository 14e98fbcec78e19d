#pragma once

#include "commands.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QToolButton;
class TCheckTree;
class TDateField;
class TFormActions;
class TTimeEdit;
namespace dbkit {
class DataSet;
}

// The deferred-command journal's filter, as the operator set it.
struct TPlanFilter {
    bool lastOnly = true; // "Последние": the newest `last` rows, no period
    int last = 20;
    QDateTime from, to;   // the period of creation, when lastOnly is off
    bool future = false;  // also the rows whose next run is still ahead
    bool periodicOnly = false;
    bool hostChosen = false;
    QString host;
    QString levelReader = QStringLiteral("A");
    int profId = 0;
    QList<int> operIds;
    QList<int> commandCodes;
    QString data; // part of the command's data; empty: any
};

// The journal's select (newest first) and the count of what it lists, with
// every value bound.
TJournalSql PlanJournalSql(const TPlanFilter& filter);

// Cancels a deferred row that still waits or repeats: deletes it. A row the
// hardware server finished meanwhile (a one-off done or failed) is left
// alone: false then. Commits.
bool CancelPlanCommand(int commandId);

// Sets a failed deferred row waiting again, with its id and its time; false
// when it has not failed (any more). Commits.
bool RepeatPlanCommand(int commandId);

// The journal of deferred and periodic commands.
class TfmPlan : public QWidget {
    Q_OBJECT
public:
    explicit TfmPlan(QWidget* parent = nullptr);
    ~TfmPlan() override;

    QToolButton* bbRefresh;
    QToolButton* bbFilter;
    QToolButton* bbAccess;
    QToolButton* bbAdd;
    QToolButton* BtnSetTabs;
    QToolButton* bbClose;
    QGroupBox* paFilter;
    TDateField* bDate;
    TTimeEdit* bTime;
    TDateField* eDate;
    TTimeEdit* eTime;
    QCheckBox* chbLimit;
    QSpinBox* edWork;
    QCheckBox* chbFuture;
    QCheckBox* chbEx;
    TCheckTree* tvOper;
    TCheckTree* tvCommands;
    QStringList lbCommands; // the macro flag of each command node
    QCheckBox* CheckBox2;
    QComboBox* cbHost;
    QLineEdit* edData;
    DataGrid* RzDBGrid1;
    QLabel* laCount;
    QMenu* PopupMenu1;
    QMenu* pmColumns;
    QAction* miCancel;
    QAction* miOneMore;
    dbkit::DataSet* quCom;

    // The window's actions bound to the operator's rights for "fmPlan".
    TFormActions* formActions;

    // The filter as the panel shows it now.
    TPlanFilter Filter() const;

    void bbRefreshClick();
    void bbFilterClick();
    void bbAccessClick();
    void bbAddClick();
    void BtnSetTabsClick();
    void bbCloseClick();
    void miCancelClick();
    void miOneMoreClick();
    // Enables the two menu items by the state of the row the menu is for.
    void PopupMenu1Popup();

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QString stateText() const;
    bool periodic() const;
};

extern TfmPlan* fmPlan;

void ShowPlanForm();
