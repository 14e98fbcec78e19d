#pragma once

#include "activation.h"
#include "Params.h"
#include "ctrlops.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DataGrid;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class TComboValues;
class TFormActions;
class TMyDBImage;
class TRuler;
namespace dbkit {
class DataSet;
}
namespace report {
class Report;
}

// The filter of the controller list: ids -1 (or a status of 0) for "any".
struct TCtrlFilter {
    int buildId = -1;
    int clientId = -1;
    QString name;
    int statusId = 0;        // "(все)"
    bool onlyServiced = true; // "только обслуживаемые"
    int groupId = -1;
};

// The list statement with the filter's values bound, limited to the
// controllers of the operator's hardware scope: 'B' the lines of his
// buildings, 'C' his lines, 'R' his controllers.
struct TCtrlListQuery {
    QString sql;
    dbkit::Params params;
};
TCtrlListQuery CtrlListQuery(const TCtrlFilter& filter, const QString& levelReader, int profId);
// One controller of the list by :ctrl_id, as the list shows it.
QString CtrlRowRefreshSql();
// The last 30 events of :mas_ctrl_id, limited to the people of the
// operator's scope.
QString CtrlEventsSql(const QString& levelDep, int profId);
// The loops and the channels of :mas_ctrl_id with their live state in words.
QString CtrlLoopsSql();
QString CtrlChannelsSql();

// How one cell of the controller list, or of the loop list, looks: its own
// text where the value alone does not say it, and its colours.
struct TCellLook {
    std::optional<QString> text;
    QColor foreground;
    QColor background;
};
using TRowValue = std::function<QVariant(const QString& field)>;
TCellLook CtrlCellLook(const QString& field, const TRowValue& row);
TCellLook LoopCellLook(const QString& field, const TRowValue& row);

// The controllers of the installation with their live state, and below the
// current one's last events, time zones, alarm loops and channels.
class TfmCtrl : public QWidget {
    Q_OBJECT
public:
    explicit TfmCtrl(QWidget* parent = nullptr);
    ~TfmCtrl() override;

    dbkit::DataSet* quCtrl;
    dbkit::DataSet* quEvents;
    dbkit::DataSet* quSched;
    dbkit::DataSet* quShl;
    dbkit::DataSet* quRead;
    dbkit::DataSet* quPhoto; // the current controller's picture

    DataGrid* RzDBGrid1; // the list
    DataGrid* grEvents;
    DataGrid* grSched;
    DataGrid* grShl;
    DataGrid* grRead;
    QTabWidget* RzPageControl1;
    QWidget* tshEvents;
    QWidget* tshSched;
    QWidget* tshShl1;
    QWidget* tshReaders;
    TMyDBImage* imPhoto;
    TRuler* ruler;
    QLabel* laCount;
    QSplitter* RzSizePanel1;   // the list above, the details below
    QSplitter* detailSplitter; // the tabs beside the picture

    QGroupBox* paFilter;
    TComboValues* cbBuild;
    TComboValues* cbClient;
    QLineEdit* edName;
    TComboValues* cbGr;
    TComboValues* cbStatus;
    QCheckBox* chbInvis;

    QToolButton* bbRefresh;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    QToolButton* bbRequest;
    QToolButton* bbReadToken; // "Уточнить права доступа с контроллера"
    QToolButton* bbFilter;
    QToolButton* bbDetail;
    QToolButton* bbColumns;
    QToolButton* bbPhoto;
    QToolButton* bbRuler;
    QToolButton* BtnSetTabs;
    QToolButton* bbPrint;
    QToolButton* bbExport;
    QToolButton* bbImport;
    QToolButton* bbClose;

    QMenu* pmColumns;
    QMenu* PopupMenu1; // the list's menu
    QAction* miRewrite;
    QAction* miDelUnused;
    QAction* miFactory;
    QMenu* pmShl;
    QAction* miShlParams;
    QMenu* pmRead;
    QAction* miModeControl;
    QAction* miModeBlock;
    QAction* miModeFree;
    QAction* miArm;
    QAction* miDisarm;
    QAction* miOpen;
    QMenu* pmEvents;
    QAction* miCopyDS;
    QAction* miCopyCard;

    TFormActions* formActions;
    std::unique_ptr<report::Report> frxReport1;

    // Set at the end of creation; refreshing does nothing before.
    bool Created = false;

    // The filter as the panel shows it.
    TCtrlFilter Filter() const;

    void RefreshCtrls();
    // A controller's live state changed (the "ctrl" event of ctrlId; 0: any):
    // only that controller's row is read again, the current row and the
    // scroll position stay, and the shown details follow when it is the
    // current controller.
    void CtrlChanged(int ctrlId);
    // The hardware server stopped: the whole list, on the same controller.
    void ReReadCtrls();
    // New passes or alarms: the last events again.
    void ReReadEvents();
    void SetVisButtons();
    void UpdateButtons();

    // The controller the list stands on (0: none) and its kind.
    int CtrlId() const;
    int CtrlKind() const;

    void bbRefreshClick();
    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void bbRequestClick();
    void bbReadTokenClick();
    void bbFilterClick();
    void bbDetailClick();
    void bbColumnsClick();
    void bbPhotoClick();
    void bbRulerClick();
    void BtnSetTabsClick();
    void bbPrintClick();
    void bbExportClick();
    void bbImportClick();
    void bbCloseClick();
    void miRewriteClick();
    void miDelUnusedClick();
    void miFactoryClick();
    void miShlParamsClick();
    void ChannelCommandClick(TChannelOp op);
    void miCopyDSClick();
    void miCopyCardClick();

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The parts of the window, in the order the constructor builds them.
    void buildToolbar(QVBoxLayout* lay);
    void buildDataSets();
    void buildFilter();
    // The splitter with the filter and the list above the details.
    void buildList();
    // The detail pages of the current controller and its picture.
    void buildDetails();
    // The column menu and the menus of the list, the loops, the channels
    // and the events.
    void buildMenus();
    void buildReport();
    // Theme, the view and the grid layouts as the operator left them, the
    // filters filled and wired.
    void restoreView();
    void currentChanged();
    void tabChanged();
    void linkDetails();
    // The shown detail of the current controller read again, on the same row.
    void reReadDetails();
    void showStatus(const QString& text);
    void fillCombos();
    QList<int> channelNumbers(int* current);
    // Queues the commands for the current controller; says so when nothing
    // was queued.
    bool queue(const TCtrlCommands& commands);
    int filterHeight_ = 103;
    int detailHeight_ = 196;
    int photoWidth_ = 201;
    int shownCtrl_ = -1;

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmCtrl* fmCtrl;

void ShowCtrlForm();
