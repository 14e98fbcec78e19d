#pragma once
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

// The condition that limits controllers ("ct") to the operator's hardware
// scope: 'B' the lines of his buildings, 'C' his lines, 'R' his controllers,
// nothing for the whole hardware. Starts with " and" or is empty.
QString CtrlGrScopeSql(const QString& levelReader, int profId);
// The controllers that may join the group: within the scope, not stored as
// its members yet (group 0: a new group).
QString CtrlGrAvailableSql(int groupId, const QString& levelReader, int profId);
// The stored members of the group the operator sees.
QString CtrlGrMembersSql(int groupId, const QString& levelReader, int profId);

// What the group editor writes: the group (id 0: a new one), the members it
// shows and the stored members removed during the edit. Members the
// operator does not see are neither shown nor removed, so they stay.
struct TCtrlGroupData {
    int id = 0;
    QString name;
    QString note;
    QList<int> members;
    QList<int> removed;
};
// Writes the group and its members in one transaction; returns the group's
// id (a new one taken from zone_id_gen). Commits.
int SaveCtrlGroup(const TCtrlGroupData& data);
// Deletes the group with its member rows in one transaction; the
// controllers stay. Commits.
void DeleteCtrlGroup(int groupId);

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
