#pragma once
#include <QDateTime>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TDateField;
class TTimeEdit;

// A token's block as the dialog saves it.
struct TTokenBlock {
    int tokenId = 0;
    QString cause;
    QDateTime begin, end;
};
// Blocks the token for the period, marks its granting rights for delivery,
// queues its commands and wakes the hardware server, all in one commit of
// DM->trWrite; on an error it is rolled back and the error raised.
void BlockToken(const TTokenBlock& block);

// Blocks one token for a period with a stated cause.
class TfrmBlockToken : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBlockToken(QWidget* parent = nullptr);
    ~TfrmBlockToken() override;

    QLabel* laToken;
    QLabel* laName;
    TDateField* bDate;
    TTimeEdit* bTime;
    TDateField* eDate;
    TTimeEdit* eTime;
    QLineEdit* edDays;
    QLineEdit* edNotes;
    QPushButton* bbSave;
    QPushButton* bbCancel;

    int TokenId = 0;
    QString CodeText;
    bool Result = false;

    void bbSaveClick();
    void bbCancelClick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void edDaysChange();
    void datesLeft();
};

extern TfrmBlockToken* frmBlockToken;

bool ShowBlockTokenForm(int TokenId, const QString& CodeText, const QString& UserName);
