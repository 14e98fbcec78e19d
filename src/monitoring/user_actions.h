#pragma once

#include "activation.h"
#include <QWidget>

#include <memory>

class DataGrid;
class QToolButton;
class TFormActions;
namespace dbkit {
class DataSet;
class Transaction;
}

// Removes a reaction with its actions in one transaction; throws on a
// database error (rolled back by the caller's RunSave).
void DeleteUserAction(int actionId);

// "Программируемые реакции": the reactions (upper list) and the actions of
// the current one (lower list).
class TfmUserAct : public QWidget {
    Q_OBJECT
public:
    explicit TfmUserAct(QWidget* parent = nullptr);
    ~TfmUserAct() override;

    std::unique_ptr<dbkit::Transaction> trRead;
    dbkit::DataSet* quZone;
    dbkit::DataSet* quDest;
    DataGrid* RzDBGrid1;
    DataGrid* RzDBGrid2;
    QToolButton* bbRefresh;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDelToken;
    QToolButton* BtnSetTabs;
    QToolButton* bbClose;
    TFormActions* formActions;

    void OpenLists(const QVariant& keepId = {});
    void SetVisButtons();
    void UpdateButtons();

    void bbRefreshClick();
    void bbAddClick();
    void bbEditClick();
    void bbDelTokenClick();
    void BtnSetTabsClick();

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmUserAct* fmUserAct;

void ShowUserActForm();
