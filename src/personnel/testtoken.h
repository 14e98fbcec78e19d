#pragma once

#include "testtokenops.h"

#include <functional>

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>

class DataGrid;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TComboValues;
class TDeskReader;
class TFormActions;
namespace dbkit {
class DataSet;
}

// "Диагностика прав доступа": the database's rights of one token against
// those the controllers report, with the two repairs.
class TfmTestToken : public QDialog {
    Q_OBJECT
public:
    explicit TfmTestToken(QWidget* parent = nullptr);
    ~TfmTestToken() override;

    QLabel* Label1;          // the compared token's id (hidden)
    QLineEdit* edToken;
    TComboValues* cbCtrl;
    QCheckBox* chbLimit;
    QProgressBar* Animate1;  // runs while a request waits
    QWidget* panGroups;      // "База данных" / "Контроллер" over their columns
    QLabel* laBase;
    QLabel* laCtrl;
    DataGrid* gridAccess;
    QPushButton* bbProt;
    QPushButton* bbCtrl;
    QPushButton* bbBD;
    dbkit::DataSet* quAccess;
    TDeskReader* reader;
    QTimer* tmAnswer;        // runs while a request waits for its answer

    // The repairs are bound to the update right of the token windows.
    TFormActions* formActions;

    // Set by ShowTestTokenForm.
    int TokenId = 0;
    int CtrlId = -1;
    // The read commands of the request that is waiting for its answer.
    QList<int> PendingCommands;
    // The token the two repairs act on: the compared one.
    int RepairTokenId = 0;
    // How long a request waits for the hardware server's answer before the
    // operator is told that none came and may ask again.
    int AnswerWaitMs = 120000;

    // The answer of a request arrived ("command_executed").
    void CheckCommandState();
    // The request's time is up: unless its answer is there after all, the
    // wait ends and the operator is told.
    void AnswerOverdue();
    // The compared token's rows, again.
    void LoadAccess();
    // The calculated cells of a dataset row.
    TTestTokenCells cellsOf(int row) const;
    int rowSign(int row) const;
    bool waiting() const { return !PendingCommands.isEmpty(); }
    // The token the grid compares and the repairs act on (Label1).
    int comparedTokenId() const;

    void FormActivate();
    void chbLimitClick();
    void bbProtClick();
    void bbCtrlClick();
    void bbBDClick();
    void DataSource1DataChange();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // A repair of the compared token in one transaction, then the comparison
    // read again; false when it did not run or failed (the operator was told).
    bool runRepair(const std::function<void(int token)>& work, const QString& headline);
    void setWaiting(bool on);
    void placeGroupHeaders();
    bool canUpdate_ = false;
    int requestTokenId_ = 0; // the token of the waiting request
};

extern TfmTestToken* fmTestToken;

// Opens the comparison of a token (TokenId, its code) against the controller
// CtrlId (-1: all controllers), modally. The window stays after it is closed.
void ShowTestTokenForm(int TokenId, int CtrlId, const QString& Code);
