#pragma once

#include <QDate>
#include <QWidget>

#include <memory>

class DataGrid;
class QCheckBox;
class QFrame;
class QMenu;
class QToolBar;
class QToolButton;
class TCheckTree;
class TDateField;
class TFormActions;
class TRuler;
namespace dbkit {
class DataSet;
}
namespace report {
class Report;
}

// "Учет рабочего времени (базовый)": the first entry and the last exit of
// each day of the chosen employees, with the shift's figures.
class TfrmTimeTSimple : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTimeTSimple(QWidget* parent = nullptr);
    ~TfrmTimeTSimple() override;

    QFrame* paFilter;
    TDateField* bDate;
    TDateField* eDate;
    TCheckTree* tvUsers;
    QCheckBox* chbUsers;
    QCheckBox* chbUserAlf;
    QCheckBox* chbHalfTime;
    dbkit::DataSet* quTime;
    DataGrid* RzDBGrid1;
    QMenu* PopupMenu1;
    TRuler* frxRuler1;
    std::unique_ptr<report::Report> frxReport2;

    QToolBar* toolBar;
    QToolButton* bbRefresh;
    QToolButton* bbPrint;
    QToolButton* bbFilter;
    QToolButton* bbAccess;
    QToolButton* BtnSetTabs;
    QToolButton* bbRuler;
    QToolButton* bbClose;
    TFormActions* formActions;

    void bbRefreshClick();
    void bbPrintClick();
    void bbFilterClick();
    void bbAccessClick();
    void BtnSetTabsClick();
    void bbRulerClick();
    void bbCloseClick();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The period of the last run, for the printed title.
    QDate printedFrom_, printedTo_;
};

extern TfrmTimeTSimple* frmTimeTSimple;

void ShowTimeTSimpleForm();
