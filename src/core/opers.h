#pragma once

#include "activation.h"
#include "actionbuttons.h"

#include <QWidget>

class DataGrid;
class QPushButton;

namespace dbkit {
class DataSet;
}

// The operator list: the workstation's live operators with their employee,
// position and privilege profile. An MDI child that lives until closed.
class TfmOpers : public QWidget, public TListButtonMembers {
    Q_OBJECT
public:
    explicit TfmOpers(QWidget* parent = nullptr);
    ~TfmOpers() override;

    dbkit::DataSet* quUsers = nullptr;
    DataGrid* RzDBGrid1 = nullptr;

    // The current row's operator, 0 when the list is empty.
    int CurrentOperId() const;

    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void bbRefreshClick();
    void RzDBGrid1DblClick();
    void BtnSetTabsClick();

public slots:
    // Every activation: the buttons follow the operator's function rights.
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void SetVisButtons();
    void OpenList();

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmOpers* fmOpers;

// Creates the list on first use, logs the view, shows it as an MDI child and
// restores it when minimized.
void ShowOpersForm();

// Registers the operator list and the privilege-profile list with the main
// window (menu items, navigator nodes, toolbar buttons, window restore).
void registerOperatorWindows();
