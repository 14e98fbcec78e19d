#pragma once

#include "activation.h"
#include "journalkit.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class TComboValues;
class TFormActions;

// The kinds of error the hardware server records in error_log, with the
// words the journal shows for each, in type order (1 to 7).
QList<std::pair<int, QString>> ErrorTypes();

// The system messages' filter, as the operator set it.
struct TErrorFilter {
    bool lastOnly = true; // "Последние": the newest `last` rows, no period
    int last = 100;
    QDateTime from, to;
    QList<int> types; // error types; empty: every type
    int ctrlId = -1;  // -1: every controller
    QString levelReader = QStringLiteral("A");
    int profId = 0;
};

// The messages' select, newest first, with every value bound.
TJournalSql ErrorJournalSql(const TErrorFilter& filter);

// The controllers the operator may see, as the controller choice lists them.
QString ErrorCtrlListSql(const QString& levelReader, int profId);

// The journal of the communication lines' errors.
class TfmErrors : public QWidget, public TLastOrPeriodFields {
    Q_OBJECT
public:
    explicit TfmErrors(QWidget* parent = nullptr);
    ~TfmErrors() override;

    QToolButton* bbRefresh;
    QToolButton* bbFilter;
    QToolButton* BtnSetTabs;
    QToolButton* bbPrint;
    TFormActions* formActions; // the print, under the window's rights
    QToolButton* bbClose;
    TComboValues* cbCtrl;
    TCheckTree* tvType;
    DataGrid* RzDBGrid2;
    dbkit::DataSet* quErrors;
    std::unique_ptr<report::Report> frxReport1;

    TErrorFilter Filter() const;

    void LoadCtrlList();
    void bbRefreshClick();
    void bbFilterClick();
    void BtnSetTabsClick();
    void bbPrintClick();
    void bbCloseClick();

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmErrors* fmErrors;

void ShowErrorsForm();
