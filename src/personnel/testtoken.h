#pragma once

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
class TComboValues;
class TDeskReader;
class TFormActions;
namespace dbkit {
class DataSet;
}

// What the database holds for a token on a reader set against what the
// controller reported, without a window.

// The comparison: one row per visible reader, the database's rights beside
// the controller's read-back (:token_id).
QString TestTokenAccessSql();

// The cells of one comparison row: "1"/"0" per right and time-zone slot on
// both sides, and whether the two sides agree.
struct TTestTokenCells {
    QString r[3];  // access, arm, disarm (database)
    QString m[8];  // m[0]: always (255); m[1..7]: slots 1..7 (database)
    QString rr[3]; // the same as the controller reported them
    QString rm[8];
    // 1 when the controller reported nothing for the reader or both sides
    // are equal, 0 when they disagree.
    int sign = 1;
};
// Throws DbError for a stored flag outside 0..255.
TTestTokenCells CalcTestTokenCells(int accessFlag, int scheduleFlag, const QVariant& rAccessFlag,
                                   const QVariant& rScheduleFlag);
// The value of a calculated field ("r1".."r3", "m0".."m7", "rr1".."rr3",
// "rm0".."rm7", "sign"), or an invalid QVariant for any other field.
QVariant TestTokenCellValue(const TTestTokenCells& cells, const QString& field);

// Asks each controller for the tokens it holds, in DM->trWrite without
// committing: the token's read-back rows on those controllers go first (rows
// of other tokens and other controllers stay: another workstation may be
// waiting for them), then one read command per controller is queued and the
// hardware server woken. Returns the queued command ids.
QList<int> QueueTokenRead(int tokenId, const QList<int>& ctrlIds);

// How far the queued read commands are.
struct TReadState {
    bool answered = false;    // none is waiting any longer (or none is known)
    bool anyDone = false;     // at least one answered 'X'
    QList<int> failedCtrls;   // controllers whose command failed
    bool known = false;       // every command row was found
};
TReadState ReadCommandsState(const QList<int>& commandIds);

// "Запрограммировать контроллер": every rights row of the token is marked for
// writing and the token queued for its controllers, in DM->trWrite without
// committing.
void RewriteTokenRights(int tokenId);

// "Обновить доступ в базе данных": the token's rights rows take the values
// that the controllers reported for it, as already written ('N'), in
// DM->trWrite without committing. Readers without a rights row get one.
void TakeOverReadRights(int tokenId, int operId);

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

    // The repairs are bound to the update right of the token windows.
    TFormActions* formActions;

    // Set by ShowTestTokenForm.
    int TokenId = 0;
    int CtrlId = -1;
    // The read commands of the request that is waiting for its answer.
    QList<int> PendingCommands;
    // The token the two repairs act on: the compared one.
    int RepairTokenId = 0;

    // The answer of a request arrived ("command_executed").
    void CheckCommandState();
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
