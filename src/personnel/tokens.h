#pragma once

#include "activation.h"
#include "Params.h"
#include "tokendata.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class DataGrid;
class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class TComboValues;
class TDeskReader;
class TFormActions;
class TRightsGrid;
namespace dbkit {
class DataSet;
}
namespace report {
class Report;
}

// What the filter panel of the token browser asks for.
struct TTokenFilter {
    bool old = false;        // not seen in the system since oldDate
    QDate oldDate;
    QString code;            // a token_code_number, or empty for any
    int profileId = -1;      // -1: any profile
    bool notWritten = false; // a rights row failed ('F')
    bool waiting = false;    // a rights row waits to be written ('Y')
    bool blocked = false;
    bool foreign = false;    // legal 'N'
    bool autonomous = false; // legal 'A'
    bool oneTime = false;
    bool temporary = false;
    bool permanent = false;
    bool issued = true;      // held by a person
    bool given = false;      // issued between givenFrom and givenTo (both days included)
    QDate givenFrom, givenTo;
};

// The list's statement with every filter value as a parameter, and the
// values. The people scope of the operator logged in is part of it. The
// tokens come in their people's name order.
struct TTokenListQuery {
    QString sql;
    QString countSql; // how many rows the list holds (same parameters)
    dbkit::Params params;
};
// nameIndex: the database has the people's name index (i_users_names) to
// walk; a database made before it sorts instead.
TTokenListQuery TokenListQuery(const TTokenFilter& filter, bool nameIndex = true);
// Whether the database of the data module has the people's name index.
bool HasPeopleNameIndex();
// Re-reads one row of the list by :token_id; its write state reads as the
// controllers' answers go ("синхронизация" while they are awaited).
QString TokenRowRefreshSql();

// The token browser: every token, issued or free, with the rights of the
// current one below.
class TfmTokens : public QWidget {
    Q_OBJECT
public:
    explicit TfmTokens(QWidget* parent = nullptr);
    ~TfmTokens() override;

    dbkit::DataSet* quTokens;
    dbkit::DataSet* quEdProf;
    DataGrid* gridTokens;
    TRightsGrid* gridAccess;
    QWidget* paFilter;
    QWidget* RzSizePanel2;
    QSplitter* splitter;
    QLabel* laCount;

    QCheckBox* chbOld;
    QDateEdit* dOld;
    QLineEdit* edToken;
    TComboValues* cbProf;
    QCheckBox* chbF;
    QCheckBox* chbY;
    QCheckBox* chbBlocked;
    QCheckBox* chbStor;
    QCheckBox* chbOneTime;
    QCheckBox* chbTIme;
    QCheckBox* chbPost;
    QCheckBox* chbReserv;
    QCheckBox* chbAuto;
    QCheckBox* chbGive;
    QDateEdit* gDate;
    QDateEdit* eDate;

    QToolBar* toolBar;
    QToolButton* bbRefresh;
    QToolButton* bbEdit;
    QToolButton* tbBlock;
    QToolButton* bbDel;
    QToolButton* bbFilter;
    QToolButton* RzToolButton3;
    QToolButton* bbAccess;
    QToolButton* BtnSetTabs;
    QToolButton* bbTest;
    QToolButton* bbPrint;
    QToolButton* bbClose;
    QToolButton* RzToolButton1;

    QMenu* PopupMenu3;
    QAction* MenuItem7;
    QAction* N1;
    QAction* N4;
    QMenu* PopupMenu1;

    QTimer* Timer1;
    TDeskReader* ApdComPort1;
    std::unique_ptr<report::Report> frxReport1;

    // The window's actions bound to the operator's rights for "fmTokens".
    TFormActions* formActions;

    TTokenFilter Filter() const;
    void LoadTokens();
    void UpdateButtons();
    void SetVisButtons();
    // The current row read again (after an editor, a block, "token_writed").
    void RefreshCurrentRow();
    // The event dispatch's "token_writed".
    void TokenWrited();

    void bbRefreshClick();
    // The refresh button's second of rest is over.
    void Timer1Timer();
    void bbEditClick();
    void tbBlockClick();
    void bbDelClick();
    void bbFilterClick();
    void RzToolButton3Click();
    void bbAccessClick();
    void BtnSetTabsClick();
    void bbTestClick();
    void bbPrintClick();
    void bbCloseClick();
    void RzToolButton1Click();
    void PopupMenu3Popup();
    void MenuItem7Click();
    void N1Click();
    void N4Click();
    void ApdComPort1CodeRead(const QString& code);

    // The tokens the list holds, read or not yet read.
    int TokenCount() const { return tokenCount_; }
    // The token of the list's current row; 0 when there is none.
    int CurrentTokenId() const;
    // The controller of the rights grid's current row; 0 when there is none.
    int CurrentRightsCtrl() const;
    // The tokens of the selected rows, or the current one when at most one
    // row is selected.
    QList<int> SelectedTokenIds() const;

public slots:
    void FormActivate();
    void FormDeactivate();
    // The MDI frame around the window lost or gained the activation.

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void buildFilterPanel();
    void buildMenus();
    void buildReport();
    void openReader();
    void closeReader();
    int detailHeight_ = 0;
    int tokenCount_ = 0; // the rows of the list, read or not

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmTokens* fmTokens;

// Creates the browser on first use, builds the list and shows it.
void ShowTokensForm();
