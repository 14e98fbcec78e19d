#pragma once
#include "ctrlgrsave.h"

#include <QList>
#include <QString>
#include <QWidget>

class DataGrid;
class QLabel;
class QToolButton;
class TFormActions;
namespace dbkit {
class DataSet;
}

// The named controller groups with the members of the current one.
class TfmCtrlGr : public QWidget {
    Q_OBJECT
public:
    explicit TfmCtrlGr(QWidget* parent = nullptr);
    ~TfmCtrlGr() override;

    dbkit::DataSet* quGroups;
    dbkit::DataSet* quMembers;
    DataGrid* grGroups;
    DataGrid* grMembers;

    QToolButton* bbRefresh;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    QToolButton* BtnSetTabs;
    QToolButton* bbClose;

    TFormActions* formActions;

    // The group the list stands on (0: none).
    int GroupId = 0;

    void OpenGroups();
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
    void currentChanged();
};

extern TfmCtrlGr* fmCtrlGr;

void ShowCtrlGrForm();
