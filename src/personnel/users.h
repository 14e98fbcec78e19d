#pragma once

#include "activation.h"
#include "peoplesql.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class DataGrid;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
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

// The employee browser: the employees in the operator's scope, with the
// current one's picture, tokens and last passes below.
class TfmUsers : public QWidget {
    Q_OBJECT
public:
    explicit TfmUsers(QWidget* parent = nullptr);
    ~TfmUsers() override;

    dbkit::DataSet* quUsers;
    dbkit::DataSet* quPhoto;
    dbkit::DataSet* quTokens;
    dbkit::DataSet* quEvents;
    DataGrid* RzDBGrid1;
    DataGrid* gridTokens;
    DataGrid* RzDBGrid2;
    TMyDBImage* MyDBImage1;
    QTabWidget* RzPageControl1;
    QWidget* tshTokens;
    QWidget* tshEvents;
    QWidget* paFilter;
    QWidget* paDetail;
    QSplitter* RzSizePanel1; // the list above, the details below
    QSplitter* detailSplitter; // the picture beside the tabs
    TRuler* ruler;
    QLabel* laCount;

    QLineEdit* edFam;
    QLineEdit* edName;
    QLineEdit* edOtch;
    QLineEdit* edTabnum;
    TComboValues* cbFirm;
    TComboValues* cbDep;
    TComboValues* cbSign;
    TComboValues* cbProf;

    QToolBar* toolBar;
    QToolButton* bbRefresh;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    QToolButton* bbClone;
    QToolButton* RzToolButton9;
    QToolButton* bbFilter;
    QToolButton* RzToolButton3;
    QToolButton* RzToolButton4;
    QToolButton* BtnSetTabs;
    QToolButton* tbMeg;
    QToolButton* bbAccess;
    QToolButton* bbPrint;
    QToolButton* RzToolButton1;
    QToolButton* bbClose;

    QToolBar* tokenBar;
    QToolButton* tbAddToken;
    QToolButton* tbEditToken;
    QToolButton* tbDelToken;
    QToolButton* tbBlockToken;

    QMenu* PopupMenu1;
    QMenu* PopupMenu2;
    QTimer* Timer1;
    std::unique_ptr<report::Report> frUsers;

    // The window's own actions ("fmUsers") and the token tab's ("fmTokens").
    TFormActions* formActions;
    TFormActions* tokenActions;

    // A token was issued or changed here and its writing is awaited.
    bool TokenWritePending = false;

    TUserFilter Filter() const;
    // Rebuilds the list from the filter, staying on the same employee.
    void LoadUsers();
    void UpdateButtons();
    void SetVisButtons();
    int CurrentUserId() const;
    int CurrentTokenId() const;
    // The dispatch's "token_writed": the waited-for token read again.
    void TokenWrited();
    // The dispatch's passes: the pass tab read again while it shows.
    void RefreshEvents();

    void bbRefreshClick();
    void Timer1Timer();
    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void bbCloneClick();
    void RzToolButton9Click();
    void bbFilterClick();
    void RzToolButton3Click();
    void RzToolButton4Click();
    void BtnSetTabsClick();
    void tbMegClick();
    void bbAccessClick();
    void bbPrintClick();
    void RzToolButton1Click();
    void bbCloseClick();
    void tbAddTokenClick();
    void tbEditTokenClick();
    void tbDelTokenClick();
    void tbBlockTokenClick();
    void cbFirmExit();
    void RzPageControl1Change();

public slots:
    void FormActivate();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void LoadViewState();
    void SaveViewState();
    void buildFilterPanel();
    void buildDetail();
    void buildMenus();
    void buildReport();
    void reopenTokens();
    QString FullName() const;
    void CountUsers();
    // The list read again with the same statement, standing on userId
    // (false when he is not in it).
    bool reopenUsers(int userId);
    void openDetails();
    QString countSql_;
    int userCount_ = 0;
    int detailHeight_ = 196;
    int photoWidth_ = 143;
    int filterHeight_ = 121;

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmUsers* fmUsers;

// Creates the browser on first use and shows it.
void ShowUsersForm();
