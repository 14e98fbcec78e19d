#pragma once

#include "Params.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class DataGrid;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QToolBar;
class QToolButton;
class TCheckTree;
class TComboValues;
class TDateField;
class TFormActions;
class TRuler;
class TTimeEdit;
namespace dbkit {
class DataSet;
}
namespace report {
class Report;
}

// What the journal's filter panel asks for, every value as the operator gave
// it; the ids come from the check trees.
struct TEventsFilter {
    bool last = true;     // the newest lastCount events, whatever their time
    int lastCount = 20;
    QDateTime begin, end; // the period, when not `last`
    bool dbTime = false;  // the period applies to the time the row was written
    QList<int> eventCodes;
    QList<int> userIds;
    // A condition on the joined people ("u") that limits a restricted
    // operator who ticked nobody to his scope; empty otherwise.
    QString peopleScope;
    bool tokenFilter = false; // a token code was given: only its tokens
    QList<int> tokenIds;      // every token that ever had the code (none: nothing)
    QList<int> ctrlIds;
    QList<int> readerIds;     // 0 among them keeps the events of no reader
    QList<int> devIds;        // 0 among them keeps the events of no loop
};

// A statement of the journal with every value bound.
struct TEventsQuery {
    QString sql;
    dbkit::Params params;
};

// The journal's list: the newest events or those of the period, with the
// filters, newest first, reading the event table through the indexes its
// plan names.
TEventsQuery EventsQuery(const TEventsFilter& filter);
// The same list's events newer than lastLogId (by the key of event_log),
// newest first, at most filter.lastCount of them: what the live list adds at
// its top when passes arrive.
TEventsQuery NewEventsQuery(const TEventsFilter& filter, qint64 lastLogId);
// Every token that ever had this code (its versions), so that the journal
// finds the events of a code that has since passed to another token.
QList<int> TokenIdsOfCode(const QString& code);
// The newest key of event_log, 0 when the journal is empty.
qint64 LastEventLogId();

// The live event journal "События".
class TfmEvents : public QWidget {
    Q_OBJECT
public:
    explicit TfmEvents(QWidget* parent = nullptr);
    ~TfmEvents() override;

    QToolBar* RzToolbar1;
    QToolButton* bbRefresh;
    QToolButton* bbFilter;
    QToolButton* bbAccess;
    QToolButton* BtnSetTabs;
    QToolButton* tbMeg;
    QToolButton* bbPrint;
    QToolButton* bbClose;
    TFormActions* formActions;

    QWidget* paFilter;
    TDateField* bDate;
    TTimeEdit* bTime;
    TDateField* eDate;
    TTimeEdit* eTime;
    QCheckBox* chbBD;
    QCheckBox* chbLimit;
    QLineEdit* edWork;
    QLineEdit* edToken;
    QGroupBox* gbUsers;
    TCheckTree* tvUsers;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox1;
    QGroupBox* gbEvents;
    TComboValues* cbUsersEvent;
    TCheckTree* tvEvent;
    QCheckBox* CheckBox2;
    QGroupBox* gbReaders;
    TCheckTree* tvReaders;
    QCheckBox* chbAllCtrl;
    QCheckBox* CheckBox3;

    dbkit::DataSet* quEvents;
    DataGrid* RzDBGrid1;
    TRuler* frxRuler1;
    QLabel* laCount;
    QMenu* PopupMenu1;
    QMenu* PopupMenu3;
    QAction* MenuItem7;
    QAction* N1;
    std::unique_ptr<report::Report> frxReport1;

    // The filter of the last refresh: the live list repeats it.
    const TEventsFilter& shownFilter() const { return shown_; }
    // Statements the live list ran since the last full refresh, and rows
    // they brought (for the tests and the benchmark).
    int liveReads = 0;
    int liveRows = 0;

    void SetVisButtons();
    // Builds the statement from the filter panel and opens the list.
    void bbRefreshClick();
    // Passes, refusals or alarms arrived: in "Последние" the list takes in
    // the events newer than its newest, without reading the rest again.
    void RefreshNewEvents();
    void bbFilterClick();
    void bbAccessClick();
    void BtnSetTabsClick();
    void tbMegClick();
    void bbPrintClick();
    void bbCloseClick();
    void cbUsersEventChange();
    void CheckBox4Click();
    void chbLimitClick();
    void MenuItem7Click();
    void N1Click();

    // The filter as the panel reads now; false (with the operator told why)
    // when a field holds what cannot be used.
    bool ReadFilter(TEventsFilter& f);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildFilterPanel();
    void buildReport();
    void openQuery(const TEventsFilter& f);
    void showCount();
    void updateGridMenu();

    TEventsFilter shown_;
    qint64 newestLogId_ = 0;
    QString storedWork_ = "20";
    bool refreshing_ = false;
};

extern TfmEvents* fmEvents;

// Creates the journal on first use, logs the opening, re-reads it and shows
// it.
void ShowEventsForm();
// The journal's window and its live refresh, for the registry.
void RegisterEventsWindow();
