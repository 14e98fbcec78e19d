#pragma once
#include "activation.h"
#include "peoplereport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QBoxLayout;

class DataGrid;
class QCheckBox;
class QLabel;
class QListWidget;
class QTabWidget;
class TCheckTree;
namespace dbkit {
class DataSet;
class Params;
}
namespace report {
class Report;
}

// A stay of `seconds` as "D дн HH:MM:SS" (93909 -> "1 дн 02:05:09").
QString StayText(qint64 seconds);

// The chosen people who are inside: one row per person, with the latest
// entry among his tokens whose last pass was an entry into one of the zones
// (any zone when zoneIds is empty) at or before now.
QString PresentQuery(const QList<int>& userIds, const QList<int>& zoneIds, dbkit::Params& params);
// The chosen people, in their order, who are not among the present.
QList<int> AbsentIds(const QList<int>& chosen, const QList<int>& present);
// The people of ids by name (none when ids is empty).
QString AbsentQuery(const QList<int>& ids, dbkit::Params& params);

// Fills a check list with the zones by name and ids with their ids, line i
// for item i; the first zone becomes the current one.
void FillZoneList(QListWidget* list, QStringList& ids);
// The rooms' group of a filter panel: "Помещения:" over a check list
// `clbZone` and "Отметить/снять все" `chbZone`, which ticks or clears them
// all; added to `row` with `stretch`.
void AddZoneChoice(QWidget* panel, QBoxLayout* row, int stretch, QListWidget*& clbZone, QCheckBox*& chbZone);
// Every zone of the check list ticked or cleared.
void TickAllZones(QListWidget* list, bool ticked);

// "Присутствующие и отсутствующие": who of the chosen employees is inside
// the chosen rooms now, since when, and who is not.
class TfmPlace : public TPeopleReportForm {
    Q_OBJECT
public:
    explicit TfmPlace(QWidget* parent = nullptr);
    ~TfmPlace() override;

    TCheckTree* tvUsers;
    QCheckBox* chbUsers;
    QListWidget* clbZone;
    QStringList lbZone;
    QCheckBox* chbZone;
    QTabWidget* pcMain;
    QWidget* tsPresent;
    QWidget* tsAbsent;
    dbkit::DataSet* quTime;
    dbkit::DataSet* quTime2;
    DataGrid* RzDBGrid2;
    DataGrid* RzDBGrid1;
    QLabel* laCount;
    QLabel* laCount2;
    std::unique_ptr<report::Report> frxReport1;
    std::unique_ptr<report::Report> frxReport2;


    // The ids of the chosen employees and zones of the last run.
    QList<int> UserIds;
    QList<int> ZoneIds;

    void GetZoneList();
    // The ids of the ticked zones; empty when none is ticked.
    QList<int> ZoneListIn() const;
    void RunReport();

    void bbRefreshClick() override;
    void bbPrintClick() override;
    void BtnSetTabsClick() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildFilterPanel();

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmPlace* fmPlace;

void ShowPlaceForm();
