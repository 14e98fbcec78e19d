#pragma once

#include "activation.h"
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <memory>

class DataGrid;
class TDateField;
class QLabel;
class QLineEdit;
class QSplitter;
class QToolButton;
class TComboValues;
class TDeskReader;
class TFormActions;
class TRightsGrid;
class TTimeEdit;
namespace dbkit {
class DataSet;
}
namespace report {
class Report;
}

// The tokens as they stood at a moment (:moment): each token's latest
// version written at or before it, with its profile, owner and one-time zone
// as they stood when that version was written. byCode adds the filter
// :code, byUser :user_id.
QString ArcTokensSql(bool byCode, bool byUser);
// A token's rights at the moment (:token_id, :moment), zone-row layout.
QString ArcRightsSql();

// "Архив жетонов": the token history at a chosen moment, with each token's
// rights at that moment. It only reads.
class TfmArcTokens : public QWidget {
    Q_OBJECT
public:
    explicit TfmArcTokens(QWidget* parent = nullptr);
    ~TfmArcTokens() override;

    QLineEdit* edToken;
    TComboValues* cbUsers;
    TDateField* bDate;
    TTimeEdit* bTime;
    QLabel* laCount;
    DataGrid* gridTokens;
    QSplitter* splitter;
    TRightsGrid* rights; // gridAccess, rbAccess, rbOhr, rbDop
    dbkit::DataSet* quTokens;
    dbkit::DataSet* quEdProf;
    TDeskReader* reader;

    QToolButton* bbRefresh;
    QToolButton* BtnSetTabs;
    QToolButton* bbExport;
    QToolButton* bbPrint;
    QToolButton* bbClose;

    // Export and print follow the operator's rights for "fmArcTokens".
    TFormActions* formActions;
    // The list's print and spreadsheet template.
    std::unique_ptr<report::Report> frTokens;

    // Whether the date is filled in (the field starts empty).
    bool hasDate() const;
    void setDate(const QDate& date);
    // The moment of the filter; invalid while the date or the time is empty.
    QDateTime moment() const;

    void LoadHistory();
    void LoadRights();
    void SetVisButtons();
    void UpdateButtons();
    void ApplyRightsFilter();

    void bbRefreshClick();
    void BtnSetTabsClick();
    void bbExportClick();
    void bbPrintClick();
    void bbCloseClick();

public slots:
    void FormActivate();
    void FormDeactivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The typed code as a token_code_number (empty: no filter); false, with
    // the operator told, for a code no key can have.
    bool codeFilter(QString* code);
    QDateTime loadedMoment_; // the moment the list was built for

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmArcTokens* fmArcTokens;

// Opens the token history (the code is not used: the list starts empty until
// a moment is chosen).
void ShowArcTokensForm(const QString& Code = {});
