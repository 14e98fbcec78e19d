#pragma once
#include "rightsgrid.h"

#include "RowSnapshot.h"
#include "tokensave.h"

#include <QDateTime>
#include <QDialog>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TComboValues;
class TDateField;
class TDeskReader;
class TTimeEdit;
namespace dbkit {
class DataSet;
}

// The validity period of a token is kept within this many days of today.
constexpr int MaxValidityDays = 3650;
// A date farther than MaxValidityDays from today, either way, becomes
// today + MaxValidityDays.
QDate ClampValidityDate(const QDate& date, const QDate& today);

// Removes the blank row of id 0 that a filled list holds beside its own
// blank first row (statuses and profiles have such a database row).
void DropBlankZeroRow(TComboValues* combo);

// What both token editors share: the token's code, status, note and validity
// period, the rights grid hosted in its layout, the desktop reader, and the
// save that writes the token and delivers its rights in one transaction.
class TfrmEdTokenBase : public QDialog {
    Q_OBJECT
public:
    ~TfrmEdTokenBase() override;

    QLabel* RzLabel9;
    QLabel* RzLabel7;
    QLineEdit* edToken;
    TComboValues* cbStatus;
    QLineEdit* edNotes;
    QRadioButton* rbAllTime;
    QRadioButton* rbTime;
    TDateField* bDate;
    TTimeEdit* bTime;
    TDateField* eDate;
    TTimeEdit* eTime;
    QLineEdit* edDays;
    TRightsGrid* rights;
    QCheckBox* chbAllCtrl;
    QPushButton* bbSave;
    QPushButton* bbCancel;
    TDeskReader* ApdComPort1;
    std::unique_ptr<dbkit::DataSet> quAccess;

    int TokenId = 0;
    int UserId = 0;
    QString UserName;
    int ProfileId = 0;
    // The code is a card not in tokens yet: the save adds it as TokenId.
    bool NewToken = false;
    // Who held the token when it was last read.
    TTokenOwner LoadedHolder;
    bool EditMode = false;
    bool Saved = false;
    TRightsGrid::TShift DefaultShift;
    // The token's validity as loaded, to see whether the save changes it.
    QDateTime LoadedBegin, LoadedEnd;
    // The token's row as loaded: its owner, profile, period, status and note.
    dbkit::RowSnapshot LoadedRow;
    // The token's rights as stored when its grid was read (none for a new card).
    dbkit::DetailSnapshot LoadedRights;
    // Which of the end date and the day count the operator is editing.
    enum class TFocusState { Days, EndDate, Neither };
    TFocusState FocusState = TFocusState::Days;

    // Loads the token of `code` (what edToken holds, read as a code): the
    // stored token, or a new card that the save adds to tokens.
    void LoadToken(const QString& code);
    // Loads an existing token by its id; false when there is none.
    bool LoadTokenById(int tokenId);
    // Reads the token and its rights again after a refused save: the stored
    // values replace the operator's input.
    void ReloadToken();
    void ApplyDepartmentProfile();
    void LoadUserShift();
    void LoadValidityTimes();
    void SaveValidityTimes();

    // Opening as the show procedures do: the owner and the edit mode with
    // the token loaded and its code locked. False when the token is missing.
    bool OpenForEdit(int tokenId, int userId, const QString& userName);

    void FormActivate();
    void bbSaveClick();
    void bbCancelClick();
    void rbAllTimeClick();
    void rbTimeClick();

    // Closing by Esc cancels.
    void reject() override;
    void done(int result) override;

protected:
    TfrmEdTokenBase(TRightsLayout layout, QWidget* parent);
    // The token's own flag at save: 'Y' when something waits for the
    // controllers.
    virtual QString tokenFlag(bool temporary) const;
    // The editor edits the token for whoever holds it (the token list's),
    // rather than for one person (the employee's).
    virtual bool ownerFollowsToken() const { return false; }
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool loadRow(int tokenId);
    void showRow(int tokenId, const TStoredToken& token);
    // A token without rights gets the default rows and the profile chosen
    // for it (`chosenProfile`) or else its department's.
    void loadRights(const QString& code, bool chosenProfile = false);
    void setPeriodEnabled(bool on);
    void clearPeriod();
    void edDaysChange();
    void periodChange();
    // A code the operator finished typing, or the reader gave: its token is
    // loaded, or a new card's rights are opened.
    void edTokenChange(const QString& code);
    void readerCode(const QString& code);
    // The status chosen (0 none) and the profile (-1 individual rights, 0
    // none).
    int chosenStatus() const;
    int chosenProfile() const;
    // The input checks of the save; false (with the message shown) when one fails.
    bool checkInput(QString& code);
    void FormClose();

    TRightsLayout layout_;
    QString loadedCode_;
    // The code in the field came from the desktop reader, not the keyboard.
    bool codeFromReader_ = false;
    bool syncing_ = false;
    bool activated_ = false;
    bool closed_ = false;
};

// The token editor of the token list (zone-column rights grid), for an
// existing token only.
class TfrmEdTokenNEw : public TfrmEdTokenBase {
    Q_OBJECT
public:
    explicit TfrmEdTokenNEw(QWidget* parent = nullptr);
    ~TfrmEdTokenNEw() override;

protected:
    bool ownerFollowsToken() const override;
};

extern TfrmEdTokenNEw* frmEdTokenNEw;

bool ShowEdTokenForm(int TokenId, int UserId, const QString& UserName);
