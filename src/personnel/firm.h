#pragma once
#include "activation.h"
#include <QString>
#include <QWidget>
#include <memory>

class DataGrid;
class TFormActions;
class QMenu;
class QPushButton;
class QToolButton;
namespace dbkit {
class DataSet;
}
namespace report {
class Report;
}

// The firms an operator with people scope `levelDep` sees, with their
// number of people and their building (placeholder firm 0 never).
QString FirmsSql(const QString& levelDep, int profId);
// The same columns for one firm (":firm_id").
QString FirmRefreshSql();
// The departments of firm ":firm_id" within the operator's people scope,
// with their number of people.
QString DepartmentsSql();

// The firms and their departments: the browser (an MDI child that lives
// until closed) or, with a choose button shown, the modal picker of a firm or
// a department. A picker is always a separate instance in a dialog of its
// own, so an open browser is never taken over by it.
class TfmFirm : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Browser, ChooseFirm, ChooseDepartment };
    explicit TfmFirm(Mode mode = Mode::Browser, QWidget* parent = nullptr);
    ~TfmFirm() override;

    dbkit::DataSet* quFirm;
    dbkit::DataSet* quDep;
    DataGrid* RzDBGrid1; // firms
    DataGrid* RzDBGrid2; // departments
    QPushButton* bbChooseFirm;
    QPushButton* bbChooseDep;

    QToolButton* bbRefresh;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDelToken; // deletes the firm
    QToolButton* BtnSetTabs;
    QToolButton* bbPrint;
    QToolButton* bbClose;

    QToolButton* bbDepRefresh;
    QToolButton* bbDepAdd;
    QToolButton* bbDepEdit;
    QToolButton* bbDepDel;
    QMenu* pmDep; // the departments grid's pop-up menu

    // The firms' actions bound to the rights of "fmFirm", the departments'
    // to those of "fmDep".
    TFormActions* formActions;
    TFormActions* depActions;

    std::unique_ptr<report::Report> frxReport1;

    // Picker state.
    bool Chosen = false;
    int ChosenFirmId = 0;
    QString ChosenFirmName;
    int ChosenDepId = 0;
    QString ChosenDepName;

    Mode mode() const { return mode_; }
    int currentFirmId() const;
    int currentDepId() const;

    void LoadFirms();
    void LoadDepartments();
    void UpdateButtons();
    void SetVisButtons();

    void bbRefreshClick();
    void bbAddClick();
    void bbEditClick();
    void bbDelTokenClick();
    void BtnSetTabsClick();
    void bbPrintClick();
    void bbCloseClick();
    void bbDepAddClick();
    void bbDepEditClick();
    void bbDepDelClick();
    void bbChooseFirmClick();
    void bbChooseDepClick();
    void RzDBGrid1DblClick();
    void RzDBGrid2DblClick();

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void FirmChanged();
    void finishPicker(bool chosen);
    Mode mode_;

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmFirm* fmFirm;

void ShowFirmForm();
// The modal pickers of the employee editor: true and the chosen firm or
// department when the operator chose one.
bool ChooseFirm(int& firmId, QString& firmName);
bool ChooseDepartment(int& depId, QString& depName);
