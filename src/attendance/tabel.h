#pragma once

#include "tabellogic.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class DataGrid;
class TCheckTree;
class TFormActions;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QToolBar;
class QToolButton;
class QVBoxLayout;
namespace dbkit {
class DataSet;
class Transaction;
}
namespace report {
class Report;
}

// What the two monthly timesheets have in common: the month and the
// employees chosen in the filter, a grid of coded day cells decoded in one of
// four views, the run through the work tables and the hand-built print.
class TTabelForm : public QWidget {
    Q_OBJECT
public:
    ~TTabelForm() override;

    QToolBar* bar;
    QToolButton* bbRefresh;
    QToolButton* bbPrint;
    QToolButton* bbFilter;
    QToolButton* BtnSetTabs;
    QToolButton* bbClose;
    TFormActions* formActions;

    QWidget* paFilter;
    QComboBox* cbMonth;
    QLineEdit* edYear;
    TCheckTree* tvUsers;
    QCheckBox* chbUsers;
    QCheckBox* chbUserAlf;
    QRadioButton* rbUrv;
    QRadioButton* rbOpozd;
    QRadioButton* rbUhod;
    QRadioButton* rbPere;

    DataGrid* RzDBGrid1;
    dbkit::DataSet* quTime;
    std::unique_ptr<report::Report> frxReport1;

    // Days of the chosen month (0 while the year is empty).
    int DaysInMonth = 0;

    TTabelView view() const;
    int month() const;
    int year() const;

    void cbMonthChange();
    void bbRefreshClick();
    void bbPrintClick();
    void bbFilterClick();
    virtual void BtnSetTabsClick();
    void bbCloseClick();

protected:
    TTabelForm(const QString& formName, const QString& caption, const QString& usersTitle, QWidget* parent);
    // The window's part of the filter, the grid's columns and its
    // transaction; called once by the derived window's constructor.
    void finishCreate(dbkit::Transaction& tr, const QString& totalField, const QString& userField,
                      const QString& depField);

    QVBoxLayout* filterExtra;  // the right part of the filter panel
    QVBoxLayout* body;         // below the grid

    virtual QString statement(int runId) const = 0;
    virtual void fillWorkSets(int runId) = 0;
    virtual void deleteWorkRows(int runId) = 0;

    void closeEvent(QCloseEvent* e) override;
    // Every activation shows the buttons the operator's rights allow.
    bool event(QEvent* e) override;

private:
    void buildReport();
    // The grid's visible columns in the order shown.
    QList<int> shownColumns() const;
    int runId_ = 0;
    QString printedPeriod_; // the month of the report shown
};

// The extended timesheet: the employees' passes through the rooms chosen.
class TfmTabel : public TTabelForm {
    Q_OBJECT
public:
    explicit TfmTabel(QWidget* parent = nullptr);
    ~TfmTabel() override;

    QListWidget* clbZone;
    // The zone ids, at the index of their names in clbZone.
    QStringList lbZone;
    QCheckBox* chbZone;

    void GetZoneList();
    void chbZoneClick();
    void BtnSetTabsClick() override;

protected:
    QString statement(int runId) const override;
    void fillWorkSets(int runId) override;
    void deleteWorkRows(int runId) override;
};

extern TfmTabel* fmTabel;

void ShowTabelForm();
