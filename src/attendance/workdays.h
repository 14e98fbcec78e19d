#pragma once
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class DataGrid;
class QToolButton;
class TFormActions;
namespace dbkit {
class DataSet;
class Transaction;
}

// The shift schedules that use shift dayId on any of their days, by name.
QStringList WorkDayUsers(int dayId);
// Why shift dayId cannot be deleted now, in the operator's words; empty when
// it can be.
QString WorkDayDeleteRefusal(int dayId);
// Deletes the shift in one transaction of DM->trWrite. Commits.
void DeleteWorkDay(int dayId);

// "Рабочие смены": the list of work shifts. It has no right of its own and
// takes those of the shift schedules ("fmWorkMask").
class TfmWorkDays : public QWidget {
    Q_OBJECT
public:
    explicit TfmWorkDays(QWidget* parent = nullptr);
    ~TfmWorkDays() override;

    std::unique_ptr<dbkit::Transaction> trRead;
    dbkit::DataSet* quExec;
    DataGrid* RzDBGrid1;

    QToolButton* bbRefresh;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    QToolButton* BtnSetTabs;
    QToolButton* bbClose;

    TFormActions* formActions;

    // Re-reads the list and stands on dayId (or on the row it stood on).
    void OpenList(int dayId = -1);
    void SetVisButtons();

    void bbRefreshClick();
    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void BtnSetTabsClick();
    void bbCloseClick();

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // Runs a read of the list; a failure is shown and logged.
};

extern TfmWorkDays* fmWorkDays;

void ShowWorkDaysForm();
