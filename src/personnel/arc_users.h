#pragma once

#include "Params.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

class DataGrid;
class QCheckBox;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class TComboValues;
class TDateField;
class TFormActions;
class TMyDBImage;
class TTimeEdit;
namespace dbkit {
class DataSet;
}

// The stored versions of one employee (:user_id), each with the firm,
// department and position as they stood when it was written: their latest
// version written at or before it, so that versions written together meet.
// A version whose firm, department, position, operator or picture cannot be
// found is still listed, with those columns empty. withPeriod adds
// :date_from <= date_record < :date_to.
struct TUserHistoryQuery {
    QString sql;
    dbkit::Params params;
};
TUserHistoryQuery UserHistoryQuery(int userId, bool withPeriod = false, const QDateTime& from = {},
                                   const QDateTime& to = {});

// "История изменений": every stored version of one employee.
class TfmArcUsers : public QWidget {
    Q_OBJECT
public:
    explicit TfmArcUsers(QWidget* parent = nullptr);
    ~TfmArcUsers() override;

    int UserId = 0;

    TComboValues* cbUsers;
    QCheckBox* chbBD;
    TDateField* bDate;
    TTimeEdit* bTime;
    TDateField* eDate;
    TTimeEdit* eTime;
    DataGrid* RzDBGrid2;
    TMyDBImage* MyDBImage1;
    QSplitter* splitter;
    dbkit::DataSet* quHistory;
    QMenu* PopupMenu1;

    QToolBar* toolBar;
    QToolButton* bbRefresh;
    QToolButton* RzToolButton1;
    QToolButton* RzToolButton4;
    QToolButton* RzToolButton2;
    QToolButton* bbAccess;
    QToolButton* BtnSetTabs;
    QToolButton* RzToolButton3;
    QToolButton* RzToolButton5;
    QToolButton* bbClose;
    TFormActions* formActions;

    void RefreshHistory();
    void cbUsersChange();
    void bbRefreshClick();
    void RzToolButton4Click();
    void bbAccessClick();
    void BtnSetTabsClick();
    void bbCloseClick();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    int photoWidth_ = 143;
};

extern TfmArcUsers* fmArcUsers;

// Shows the history of the employee UserId (0: none chosen yet).
void ShowArcUsersForm(int UserId);
