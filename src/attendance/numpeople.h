#pragma once
#include "absence.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class DataGrid;
class QChart;
class QChartView;
class QCheckBox;
class QGroupBox;
class QListWidget;
class QToolButton;
class TCheckTree;
class TDateField;
class TFormActions;
namespace dbkit {
class DataSet;
}

struct TNumPeopleFilter {
    QDate from;
    QDate to;
    TPeopleFilter people;
    // The rooms whose entry readers count; no limit while `limited` is false.
    bool zonesLimited = false;
    QList<int> zoneIds;
};

struct TNumPeopleQuery {
    QString sql;
    dbkit::Params params;
};

// One row per day of the period, both ends included: the day (a_date) and
// how many different people (co) produced an event that day, at the entry
// readers of the chosen rooms when rooms are chosen.
TNumPeopleQuery NumPeopleQuery(const TNumPeopleFilter& f);

// "Число посетителей на объекте": people per day as a table and a bar chart.
class TfmNumPeople : public QWidget {
    Q_OBJECT
public:
    explicit TfmNumPeople(QWidget* parent = nullptr);
    ~TfmNumPeople() override;

    QGroupBox* paFilter;
    TDateField* bDate;
    TDateField* eDate;
    QListWidget* clbZone;
    QStringList lbZone;
    QCheckBox* chbZone;
    TCheckTree* tvUsers;
    QCheckBox* chbUsers;
    QCheckBox* chbAlf;
    dbkit::DataSet* quTime;
    DataGrid* RzDBGrid1;
    QChartView* DBChart1;

    QToolButton* bbRefresh;
    QToolButton* bbFilter;
    QToolButton* bbClose;

    TFormActions* formActions;

    void GetZoneList();
    // The filter as set; false (and said why) when the period is incomplete
    // or reversed.
    bool ReadFilter(TNumPeopleFilter& f);
    void bbRefreshClick();
    void bbFilterClick();
    void bbCloseClick();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildFilterPanel();
    // Draws the bars of the current result.
    void fillChart();
};

extern TfmNumPeople* fmNumPeople;

void ShowNumPeopleForm();
