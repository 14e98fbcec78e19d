#pragma once
#include "DetailRows.h"
#include "RowSnapshot.h"

#include <QDialog>
#include <QList>

class QLineEdit;
class QListWidget;
class QPushButton;

// The editor of one named controller group.
class TfmEd_ctrlgr : public QDialog {
    Q_OBJECT
public:
    explicit TfmEd_ctrlgr(QWidget* parent = nullptr);
    ~TfmEd_ctrlgr() override;

    QLineEdit* edName;
    QLineEdit* edNotes;
    QListWidget* lbMembers;    // "Контроллеры в составе группы"
    QListWidget* lbAvailable;  // "Доступные контроллеры"
    QPushButton* bbEnterTo;
    QPushButton* bbEnterFrom;
    QPushButton* bbSave;
    QPushButton* bbCancel;

    bool EditMode = false;
    int GroupId = 0;
    bool Saved = false;
    // Ids of the shown members and of the available controllers, row by row.
    QList<int> MemberIds;
    QList<int> AvailableIds;
    // Stored members taken out during this edit.
    QList<int> RemovedIds;
    dbkit::RowSnapshot LoadedRow;
    dbkit::DetailSnapshot LoadedMembers;

    void NewGroup();
    void LoadGroup(int groupId);
    // Re-reads the controllers that may join.
    void ReadAvailable();

    void bbEnterToClick();
    void bbEnterFromClick();
    void bbSaveClick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
};

extern TfmEd_ctrlgr* fmEd_ctrlgr;

bool ShowNewCtrlGrForm(int& groupId);
bool ShowEdCtrlGrForm(int groupId);
