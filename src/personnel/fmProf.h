#pragma once
#include "activation.h"
#include <QWidget>
#include <memory>

class DataGrid;
class TFormActions;
class QSplitter;
class QToolButton;
class TRightsGrid;
namespace dbkit {
class DataSet;
class Transaction;
}
namespace report {
class Report;
}

// The access-profile list with a read-only view of the current profile's
// rights.
class TfrmProf : public QWidget {
    Q_OBJECT
public:
    explicit TfrmProf(QWidget* parent = nullptr);
    ~TfrmProf() override;

    std::unique_ptr<dbkit::Transaction> trProf;
    dbkit::DataSet* quProf;
    dbkit::DataSet* quAccess;
    DataGrid* RzDBGrid1;
    QWidget* RzSizePanel2;
    QSplitter* splitter;
    TRightsGrid* rights;

    QToolButton* bbRefresh;
    QToolButton* bbAdd;
    QToolButton* tbClone;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    QToolButton* BtnSetTabs;
    QToolButton* bbPrint;
    QToolButton* bbClose;

    // The window's actions bound to the operator's rights for "frmProf".
    TFormActions* formActions;

    void SetVisButtons();
    void ReloadRights();

    void bbRefreshClick();
    void bbAddClick();
    void tbCloneClick();
    void bbEditClick();
    void bbDelClick();
    void BtnSetTabsClick();
    void bbPrintClick();
    void bbCloseClick();

    // The print template (its rows: the shown rights rows).
    std::unique_ptr<report::Report> frxReport2;

public slots:
    // Every activation: the function rights read again, the layouts restored.
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void restoreLayouts();
    int currentProfileId() const;
    bool editProfile(bool (*show)(dbkit::DataSet*, QWidget*, int&), int id);

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfrmProf* frmProf;

void ShowProfForm();
