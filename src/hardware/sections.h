#pragma once
#include "reflist.h"
#include "sectionsave.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class DataGrid;
class QListWidget;
class QToolButton;
class TFormActions;
namespace dbkit {
class DataSet;
class Transaction;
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
class TfmTSections : public QWidget {
    Q_OBJECT
public:
    explicit TfmTSections(QWidget* parent = nullptr);
    ~TfmTSections() override;

    std::unique_ptr<dbkit::Transaction> trOwnRead;
    dbkit::DataSet* quTSections;
    dbkit::DataSet* quSections;
    DataGrid* grTSections;
    DataGrid* grSections;
    QListWidget* lbLoops; // "Каналы в составе раздела"

    QToolButton* bbRefresh;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    QToolButton* BtnSetTabs;
    QToolButton* bbClose;
    QToolButton* bbAddSection;
    QToolButton* bbEditSection;
    QToolButton* bbDelSection;

    // The sector's actions follow the rights of this window, the section's
    // those of the sections window: a section is the same thing wherever it
    // is edited.
    TFormActions* formActions;
    TFormActions* sectionActions;

    int TSectionId = 0;
    int SectionId = 0;

    void OpenList();
    void SetVisButtons();
    void UpdateButtons();
    void FillLoopList();

    void bbRefreshClick();
    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void BtnSetTabsClick();
    void bbCloseClick();
    void bbAddSectionClick();
    void bbEditSectionClick();
    void bbDelSectionClick();

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void tsectionChanged();
    void sectionChanged();
    void reopenSections(int locateId);
};

extern TfmSections* fmSections;
extern TfmTSections* fmTSections;

void ShowSectionsForm();
void ShowTSectionsForm();
