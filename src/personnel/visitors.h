#pragma once

#include "activation.h"
#include "peoplesql.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>

class DataGrid;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class TComboValues;
class TFormActions;
namespace dbkit {
class DataSet;
class Transaction;
}
namespace report {
class Report;
}

// A row's background by its pass: blocked, awaiting writing, failed,
// written with errors; invalid for none.
QColor VisitorRowColor(const QString& flag, const QString& blocked);

// The visitors ("Посетители") with the last passes of the current one.
class TfmVisitors : public QWidget {
    Q_OBJECT
public:
    explicit TfmVisitors(QWidget* parent = nullptr);
    ~TfmVisitors() override;

    std::unique_ptr<dbkit::Transaction> trRead;
    dbkit::DataSet* quUsers;
    dbkit::DataSet* quEvents;
    DataGrid* RzDBGrid1;
    DataGrid* RzDBGrid2;
    QSplitter* RzSizePanel1;
    QWidget* paFilter;
    QWidget* paDetail;
    QLabel* laCount;

    QLineEdit* edFam;
    QLineEdit* edName;
    QLineEdit* edOtch;
    TComboValues* cbFirm;
    TComboValues* cbDep;
    QLineEdit* edPassport;
    QCheckBox* chbVyd;
    QCheckBox* chbZayav;

    QToolBar* toolBar;
    QToolButton* bbRefresh;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbBlock;
    QToolButton* bbDel;
    QToolButton* bbFilter;
    QToolButton* BtnSetTabs;
    QToolButton* RzToolButton3;
    QToolButton* bbAccess;
    QToolButton* bbPrint;
    QToolButton* bbClose;
    QMenu* PopupMenu1;
    QTimer* Timer1;
    std::unique_ptr<report::Report> frUsers;

    TFormActions* formActions;

    int CurrentUserId = 0;
    // A pass was issued or changed here and its writing is awaited.
    bool TokenWritePending = false;
    int DetailHeight = 200;

    TVisitorFilter Filter() const;
    void OpenList();
    void UpdateButtons();
    void SetVisButtons();
    // The dispatch's "token_writed": the awaited row read again.
    void TokenWrited();
    // The dispatch's passes: the pass grid read again.
    void RefreshEvents();

    void bbRefreshClick();
    void bbAddClick();
    void bbEditClick();
    void bbBlockClick();
    void bbDelClick();
    void bbFilterClick();
    void BtnSetTabsClick();
    void RzToolButton3Click();
    void bbAccessClick();
    void bbPrintClick();

public slots:
    void FormActivate();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildFilterPanel();
    void buildReport();
    void selectionChanged();
    void reopenEvents();
    int rowUserId() const;
    bool rowHasPass() const;

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmVisitors* fmVisitors;

void ShowVisitorsForm();
