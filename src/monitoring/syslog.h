#pragma once

#include "activation.h"
#include "Params.h"
#include "journalkit.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

class DataGrid;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolBar;
class QToolButton;
class TCheckTree;
class TDateField;
class TFormActions;
class TTimeEdit;
namespace dbkit {
class DataSet;
}

// What the system journal's filter panel asks for.
struct TSysLogFilter {
    QDateTime begin, end;
    // The four sources of the "События:" tree; none ticked takes them all.
    bool actions = false;  // "Действия операторов"
    bool ctrlEvents = false; // "События контроллеров"
    bool commands = false; // "Команды контроллеров"
    bool errors = false;   // "Ошибки"
    QList<int> operIds;    // none: every operator
    QString text;          // "Контекстно:", empty: no condition
};

// The journal's union, newest first, and the count of what it lists, with
// every value bound.
using TSysLogSql = TJournalSql;
TSysLogSql SysLogSql(const TSysLogFilter& filter);

// The journal shows every person and every device: only an operator whose
// people and hardware scopes are both "all" may open it.
bool SysLogAllowed();

// "Системный журнал": the queued and deferred commands, the line events and
// the operator log in one time-ordered list.
class TfmSysLog : public QWidget {
    Q_OBJECT
public:
    explicit TfmSysLog(QWidget* parent = nullptr);
    ~TfmSysLog() override;

    QToolBar* RzToolbar1;
    QToolButton* bbRefresh;
    QToolButton* bbFilter;
    QToolButton* BtnSetTabs;
    QToolButton* bbClose;
    TFormActions* formActions;

    QGroupBox* paFilter;
    TDateField* bDate;
    TTimeEdit* bTime;
    TDateField* eDate;
    TTimeEdit* eTime;
    TCheckTree* tvOper;
    TCheckTree* tvEvent;
    QLineEdit* edMsg;
    DataGrid* RzDBGrid2;
    dbkit::DataSet* quErrors;
    QLabel* laCount;

    // The filter as the panel reads now; false (with the operator told why)
    // when the period cannot be used.
    bool ReadFilter(TSysLogFilter& f);
    void bbRefreshClick();
    void bbFilterClick();
    void BtnSetTabsClick();
    void bbCloseClick();

public slots:
    // The journal is read again whenever its window becomes active.
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    int count_ = 0;
    bool skipActivation_ = false;

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmSysLog* fmSysLog;

// Opens the journal for an operator allowed to see it; tells the others why
// not.
void ShowSysLogForm();
