#pragma once
#include "reflist.h"
#include "sectionsave.h"

#include <QList>
#include <QString>
#include <QWidget>

class DataGrid;
class QListWidget;
class QToolButton;
class TFormActions;
namespace dbkit {
class DataSet;
}

// The list of security sections with the loops of the current one.
class TfmSections : public TRefListForm {
    Q_OBJECT
public:
    explicit TfmSections(QWidget* parent = nullptr);
    ~TfmSections() override;

    dbkit::DataSet* quZone = quExec;
    DataGrid* grSections = RzDBGrid1;
    QListWidget* lbLoops; // "Каналы в составе раздела"

    // The section the list stands on (0: none).
    int SectionId = 0;

    void FillLoopList();

protected:
    void listOpened() override;

private:
    void currentChanged();
};

// The sectors with the sections of the current sector and the loops of the
// current section; reads in a transaction of its own.
class TfmTSections : public TRefListForm {
    Q_OBJECT
public:
    explicit TfmTSections(QWidget* parent = nullptr);
    ~TfmTSections() override;

    dbkit::DataSet* quTSections = quExec;
    dbkit::DataSet* quSections;
    DataGrid* grTSections = RzDBGrid1;
    DataGrid* grSections;
    QListWidget* lbLoops; // "Каналы в составе раздела"

    QToolButton* bbAddSection;
    QToolButton* bbEditSection;
    QToolButton* bbDelSection;

    // The sector's actions follow the rights of this window, the section's
    // those of the sections window: a section is the same thing wherever it
    // is edited.
    TFormActions* sectionActions;

    int TSectionId = 0;
    int SectionId = 0;

    void SetVisButtons() override;
    void UpdateButtons();
    void FillLoopList();

    void bbAddSectionClick();
    void bbEditSectionClick();
    void bbDelSectionClick();

protected:
    void listOpened() override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void tsectionChanged();
    void sectionChanged();
    void reopenSections(int locateId);

    // The sections of the sector being deleted, as its delete read them.
    int sectorSections_ = 0;
};

extern TfmSections* fmSections;
extern TfmTSections* fmTSections;

void ShowSectionsForm();
void ShowTSectionsForm();
