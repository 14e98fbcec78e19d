#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class DataGrid;
class QListWidget;
class QToolButton;
class TFormActions;
namespace dbkit {
class DataSet;
}
namespace report {
class Report;
}

// The reader condition of the operator's hardware scope for the zone list's
// reader lists and its report (" and ..." on readers r, or empty): a
// building scope sees every zone's readers here.
QString ZoneListScope();

// Deletes a zone with its entry and exit rows in one transaction.
void DeleteZone(int zoneId);

// The zones ("Помещения") with the readers leading into and out of the
// current one. An MDI child that lives until closed.
class TfmZones : public QWidget {
    Q_OBJECT
public:
    explicit TfmZones(QWidget* parent = nullptr);
    ~TfmZones() override;

    dbkit::DataSet* quZone;
    DataGrid* RzDBGrid1;
    QListWidget* lbEnter;
    QListWidget* lbExit;
    QToolButton* bbRefresh;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    QToolButton* BtnSetTabs;
    QToolButton* bbPrint;
    QToolButton* RzToolButton1;
    std::unique_ptr<report::Report> frZones;

    TFormActions* formActions;

    void OpenZones();
    void ShowZoneReaders();
    void SetVisButtons();
    void UpdateButtons();
    int currentZoneId() const;

    void bbRefreshClick();
    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void BtnSetTabsClick();
    void bbPrintClick();

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildReport();
};

extern TfmZones* fmZones;

void ShowZonesForm();
