#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class DataGrid;
class QLabel;
class QProgressBar;
class QPushButton;
class TComboValues;
class TFormActions;
namespace dbkit {
class DataSet;
}

// Reading back the tokens and rights a controller holds (command 29: the
// hardware server fills real_access_rights and sets the command's flag) and
// taking them over into the database.

// Empties the read-back rows of this controller only — another
// workstation may be waiting for the rows of another one — queues the read
// for it and wakes the hardware server, in one transaction of trWrite.
// Returns the command's id; raises the database's error with nothing done.
int StartReadTokens(int ctrlId);

// The comparison of :ctrl_id: every token and channel the controller
// reported, beside the database's right for the same pair (missing: 0).
// Besides the rows' values it gives the bits as columns of 0 and 1: r1-r3
// the access bits and m1-m7 the time-zone bits of the database's right, m0
// when its time-zone value is 255 (always); rr1-rr3, rm0-rm7 the same of
// the controller's.
QString ReadTokenAccessSql();

// The number of different tokens among the comparison's rows.
int DistinctTokenCount(const dbkit::DataSet& ds);

// One right as the controller reported it.
struct TReadRight {
    int tokenId = 0; // 0: known by its code only
    QString tokenCode;
    int readerId = 0;
    int accessFlag = 0;
    int scheduleFlag = 0;
};
// The rights of the comparison's rows, in their order.
QList<TReadRight> ReadRights(const dbkit::DataSet& ds);

// Makes the database hold the controller's rights: a foreign token becomes
// autonomous, a token the database does not know is added, and each
// (reader, token) right takes the controller's access and time-zone values.
// One transaction of trWrite; the first failing statement raises its error
// and nothing is kept.
void SaveReadRights(const QList<TReadRight>& rights);

// "Синхронизация прав доступа": modal, opened by the controller list on its
// current controller.
class TfmReadToken : public QDialog {
    Q_OBJECT
public:
    explicit TfmReadToken(QWidget* parent = nullptr);
    ~TfmReadToken() override;

    TComboValues* cbCtrl;
    QProgressBar* Animate1; // busy while the controller is read
    QPushButton* bbProt;    // "Считать права доступа"
    QPushButton* bbBD;      // "Сохранить права доступа в БД"
    QWidget* paSides; // "База данных" and "Контроллер" over their columns
    QLabel* laBase;
    QLabel* laCtrl;
    DataGrid* RzDBGrid1;
    QLabel* laCount;
    dbkit::DataSet* quAccess;
    TFormActions* formActions;

    // The controller chosen when the window opens.
    int CtrlId = 0;
    // The read waiting for its answer (0: none) and its controller.
    int CommandId = 0;
    int ReadCtrlId = 0;

    // After "command_executed": shows the comparison when the pending read
    // is done, says so when the controller did not answer; any other state
    // (or another command's answer) leaves the window waiting.
    void CheckCommandState();

    void bbProtClick();
    void bbBDClick();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void placeSides();
    void setBusy(bool busy);
    void showStatus(const QString& text);
    void showComparison();
    bool filled_ = false;
};

extern TfmReadToken* fmReadToken;

// Opens the window modally on the controller; it is freed when closed.
void ShowReadTokenForm(int CtrlId);
