#pragma once

// The frame both command journals share: the journal of the queue the
// hardware server works off at once ("Команды") and that of the deferred
// and periodic commands ("Отложенные команды") are one window over two
// tables, differing in the columns they show, the fields they filter by and
// what cancelling and repeating a row mean.

#include "activation.h"
#include "DataGrid.h"
#include "journalkit.h"

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class TFormActions;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolBar;

// What both journals' filters ask for, as the operator set it.
struct TCommandJournalFilter {
    bool lastOnly = true; // "Последние": the newest `last` rows, no period
    int last = 20;
    QDateTime from, to;   // the period, when lastOnly is off
    bool hostChosen = false;
    QString host;
    QString levelReader = QStringLiteral("A");
    int profId = 0;
    QList<int> operIds;
    QList<int> commandCodes;
    QString data; // part of the command's data; empty: any
};

// A queue as its journal lists it.
struct TCommandQueueList {
    QString from;    // the tables and the conditions every row meets
    QString columns; // what a row shows
    QString order;   // newest first
};

// The conditions both journals take from the filter (host, the operator's
// hardware, period, operators, commands, data), every value bound in `p`.
QString CommandFilterWhere(const TCommandJournalFilter& f, dbkit::Params& p);

// The list's select and the count of what it lists, over `where` with the
// values `p` binds; "Последние" takes the newest rows only.
TJournalSql CommandQueueSql(const TCommandQueueList& list, const TCommandJournalFilter& f, const QString& where,
                            const dbkit::Params& p);

// A command journal: the toolbar each journal fills, the filter panel with
// the period, the number of rows, the operators, commands, host and data,
// the list in its "Журнал" box with its count, the column menu and the row
// menu that cancels and repeats. A journal's constructor fills the toolbar,
// calls buildJournal() and adds what is its own.
class TCommandJournal : public QWidget, public TLastOrPeriodFields {
    Q_OBJECT
public:
    ~TCommandJournal() override;

    QToolButton* bbRefresh;
    QToolButton* bbFilter;
    QToolButton* bbAccess;
    QToolButton* BtnSetTabs;
    QToolButton* bbClose;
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

    // The window's actions bound to the operator's rights for its form.
    TFormActions* formActions;

    virtual void bbRefreshClick() = 0;
    void bbFilterClick();
    void bbAccessClick();
    void BtnSetTabsClick();
    void bbCloseClick();
    // Cancels the row the list stands on, where it may be cancelled.
    void miCancelClick();
    // Sends the failed row the list stands on again.
    void miOneMoreClick();
    // Enables the two menu items by the state of the row the menu is for.
    void PopupMenu1Popup();

public slots:
    virtual void FormActivate() = 0;

protected:
    // What tells one journal from the other.
    struct TQueueLook {
        const char* name;          // the form's name, also for its rights
        const char* caption;
        const char* table;         // the queue's table
        const char* gridSection;   // where the grid's layout is kept
        const char* fetchFailure;  // the headline when the list fails to read on
        const char* hostsSql;      // the hosts the host field offers
        QSize size;
        // Rows of these commands are never cancelled.
        QList<int> uncancellable;
        // Periodic rows are cancelled whatever their state; the operator
        // is asked first.
        bool periodicRows;
        const char* notCancellable;  // why a row in another state is not
        const char* repeatedAlready; // what a row repeated meanwhile says
        // Cancel or repeat a row by its id in a transaction of their own;
        // false for a row no longer in the state for it.
        bool (*cancel)(int commandId);
        bool (*repeat)(int commandId);
    };
    TCommandJournal(const TQueueLook& look, QWidget* parent);

    // Lays out the filter panel and the list with the grid's columns (their
    // fields stamped with dates as stamps). Called from the journal's
    // constructor once the toolbar is filled, so that the hooks below are
    // its own.
    void buildJournal(const QList<GridColumn>& columns, const QStringList& stampFields);
    // Places "Последние" N and what the journal adds under the period.
    virtual void addLeftFields(QGridLayout* left) = 0;
    // What the journal adds under the host and data fields.
    virtual void addRightFields(QGridLayout* right) = 0;

    // The fields of the panel both journals have.
    void readFilter(TCommandJournalFilter& f) const;
    // Reads the list afresh; returns how many rows it lists.
    int openList(const TJournalSql& sql);
    // The state the row the list stands on shows ("ожидание", "ошибка" …),
    // empty with no row.
    QString stateText() const;
    // Whether the row the list stands on repeats.
    bool periodic() const;
    // Whether a row stands under the list's cursor.
    bool onRow() const;

    void closeEvent(QCloseEvent* e) override;

    QToolBar* toolBar;

private:
    void buildFilterPanel();
    const TQueueLook look_;

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

