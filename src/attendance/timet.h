#pragma once

#include <QDate>
#include <QStringList>
#include <QWidget>

#include <memory>

class DataGrid;
class QCheckBox;
class QFrame;
class QLineEdit;
class QListWidget;
class QMenu;
class QStackedWidget;
class QToolBar;
class QToolButton;
class TCheckTree;
class TDateField;
class TFormActions;
class TUrvNames;
class TRuler;
namespace dbkit {
class DataSet;
}
namespace report {
class Report;
}

// "Учет рабочего времени (расширенный)": the stays of the chosen employees in
// the chosen zones, day by day with a summary per employee, and on demand
// the single passes.
class TfrmTimeT : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTimeT(QWidget* parent = nullptr);
    ~TfrmTimeT() override;

    QFrame* paFilter;
    TDateField* bDate;
    TDateField* eDate;
    QListWidget* clbZone;
    // lbZone: the id of each zone of clbZone, at the same index.
    QStringList lbZone;
    QCheckBox* chbZone;
    TCheckTree* tvUsers;
    QCheckBox* chbUsers;
    QCheckBox* chbUserAlf;
    QCheckBox* chbAll;
    QCheckBox* chbLim;
    QLineEdit* edLim;
    dbkit::DataSet* quTime;
    dbkit::DataSet* quDetail;
    QStackedWidget* grids;
    DataGrid* RzDBGrid1;
    DataGrid* RzDBGrid2;
    QMenu* PopupMenu1;
    QMenu* PopupMenu2;
    TRuler* frxRuler1;
    std::unique_ptr<report::Report> frxReport1;
    std::unique_ptr<report::Report> frxReport2;

    QToolBar* toolBar;
    QToolButton* bbRefresh;
    QToolButton* bbPrint;
    QToolButton* bbFilter;
    QToolButton* BtnSetTabs;
    QToolButton* bbAccess;
    QToolButton* bbRuler;
    QToolButton* bbClose;
    TFormActions* formActions;

    void GetZoneList();
    void bbRefreshClick();
    void bbPrintClick();
    void bbFilterClick();
    void BtnSetTabsClick();
    void bbAccessClick();
    void bbRulerClick();
    void bbCloseClick();
    void chbZoneClick();
    void chbAllClick();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The names the rows of the last run show, by the ids they hold.
    std::unique_ptr<TUrvNames> names_;
    // The period of the last run, for the printed title.
    QDate printedFrom_, printedTo_;
};

extern TfrmTimeT* frmTimeT;

// Opens nothing, with a message, while no zone with entry and exit readers
// is configured.
void ShowTimeTForm();
