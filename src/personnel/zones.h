#pragma once

#include "reflist.h"

#include <QString>

#include <memory>

class QListWidget;

// The reader condition of the operator's hardware scope for the zone list's
// reader lists and its report (" and ..." on readers r, or empty): a
// building scope sees every zone's readers here.
QString ZoneListScope();

// Deletes a zone with its entry and exit rows in one transaction.
void DeleteZone(int zoneId);

// The zones ("Помещения") with the readers leading into and out of the
// current one. An MDI child that lives until closed.
class TfmZones : public TRefListForm {
    Q_OBJECT
public:
    explicit TfmZones(QWidget* parent = nullptr);
    ~TfmZones() override;

    dbkit::DataSet* quZone = quExec;
    QListWidget* lbEnter;
    QListWidget* lbExit;
    QToolButton* RzToolButton1; // close
    std::unique_ptr<report::Report> frZones;

    void OpenZones() { OpenList(); }
    void ShowZoneReaders();
    int currentZoneId() const;

    // The zones with the readers of each side, in the operator's scope.
    void bbPrintClick() override;

private:
    void buildReport();
};

extern TfmZones* fmZones;

void ShowZonesForm();
