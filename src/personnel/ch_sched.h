#pragma once
#include "activation.h"
#include <QWidget>
#include <memory>

class DataGrid;
class TFormActions;
class QToolButton;
namespace dbkit {
class DataSet;
}
namespace report {
class Report;
}

// Deletes a time zone. The database empties the controller slots that held
// it and queues their rewrite.
void DeleteSchedule(int scheduleId);

// The time-zone list.
class TfmChoiceSched : public QWidget {
    Q_OBJECT
public:
    explicit TfmChoiceSched(QWidget* parent = nullptr);
    ~TfmChoiceSched() override;

    dbkit::DataSet* quSched;
    DataGrid* RzDBGrid1;
    QToolButton* bbRefresh;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    QToolButton* bbPrint;
    QToolButton* RzToolButton1;

    void bbRefreshClick();
    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void bbPrintClick();
    void RzToolButton1Click();

    // The window's actions bound to the operator's rights for "fmChoiceSched".
    TFormActions* formActions;

    // The print template (its rows: quSched).
    std::unique_ptr<report::Report> frUsers;

public slots:
    // Every activation: the buttons follow the operator's function rights.
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmChoiceSched* fmChoiceSched;

void ShowChoiceSchedForm();
