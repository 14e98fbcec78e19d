#pragma once

#include "Params.h"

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

// The visitor list's filter panel. Texts match as case-insensitive
// substrings; an id of -1 means "any".
struct TVisitorFilter {
    QString fam, name, otch;
    int firmId = -1;
    QString firmText;
    int depId = -1;
    QString depText;
    QString passport;
    bool issued = false;   // only visitors holding a pass
    bool requests = false; // only pass requests
};

// The list's statement (the first 200 by surname) with every filter value
// bound and the operator's people scope appended.
struct TVisitorListQuery {
    QString sql;
    dbkit::Params params;
};
TVisitorListQuery VisitorsListQuery(const TVisitorFilter& filter);
// Re-reads one visitor by :user_id.
QString VisitorRowRefreshSql();
// The last 20 events of a visitor (:user_id) within the operator's reader
// scope.
QString VisitorEventsSql();

// A row's background by its pass: blocked, awaiting writing, failed,
// written with errors; invalid for none.
QColor VisitorRowColor(const QString& flag, const QString& blocked);

// Deletes a visitor in DM->trWrite and commits: his pass loses its rights on
// the controllers and stays as a free token without dates, then his row goes.
void DeleteVisitor(int userId);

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
};

extern TfmVisitors* fmVisitors;

void ShowVisitorsForm();
