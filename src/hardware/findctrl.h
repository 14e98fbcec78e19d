#pragma once

#include "ctrlconfig.h"

#include <QDialog>
#include <QString>
#include <QVector>

class DataGrid;
class QLabel;
class QPushButton;
class QTimer;
class TFormActions;
namespace dbkit {
class DataSet;
}

// The search for controllers on a communication line: the hardware server
// scans the line (command 603) and writes what answers into find_ctrl; the
// operator then transfers the controllers found into the configuration.

// The kind a found controller is created as, from the first two characters
// of its hardware version: "02" an access controller, "03" a security
// controller, anything else a universal one. A search never creates the
// kinds 3 and 4.
TCtrlKind FoundCtrlKind(const QString& hardVersion);

// The rows of one scan: those the hardware server wrote for this line
// (:com_port, :client_id) after the scan was queued (find_id above
// :find_from), with the model from the hardware version and the name of the
// controller already configured with that serial number and address.
QString FindCtrlSql();

// How a queued scan stands, from its command's flag (empty when the row is
// gone).
enum class TScanState { Running, Finished, Failed };
TScanState ScanStateOfFlag(const QString& flag);

// One found controller as the transfer needs it.
struct TFoundCtrl {
    int clientId = 0;
    int buildId = 0;
    int serNum = 0;
    int addr = 0;
    QString softVersion;
    QString hardVersion;
};

struct TTransferredCtrl {
    int ctrlId = 0;
    bool created = false; // false: it was configured already and is kept as it is
    // Not transferred: the database's refusal in Russian (empty when the
    // controller is in place) and its own text for the operator log.
    QString error;
    QString logText;
};

// The name a controller gets when a search creates it.
inline const char* const kFoundCtrlName = "(найден на линии)";

// Creates each found controller that is not configured yet on its line
// (same serial number, address and kind) with its live state, channels,
// loops and time-zone slots; one already there keeps its id and rows. Each
// controller is its own transaction in DM->trWrite: one that fails leaves
// nothing of itself, carries its error in its result, and the others are
// transferred all the same. One result per found row, in their order.
QVector<TTransferredCtrl> TransferFoundCtrls(const QVector<TFoundCtrl>& found);

// "Поиск контроллеров в линии": scans the line and transfers what it found.
class TfmFindCtrl : public QDialog {
    Q_OBJECT
public:
    explicit TfmFindCtrl(QWidget* parent = nullptr);
    ~TfmFindCtrl() override;

    // The line given by the opener.
    int ComNumber = 0;
    int ClientId = 0;
    QString ClientIp;
    // The scan under way or last run (0: none yet), and the last find_id
    // written before it was queued.
    int CommandId = 0;
    int FindFrom = 0;

    QLabel* Label1;
    DataGrid* RzDBGrid1;
    QLabel* lbStatus;
    QPushButton* bbFind;
    QPushButton* bbTransfer;
    QPushButton* bbClose;
    QTimer* Timer1;
    dbkit::DataSet* quFind;
    dbkit::DataSet* quState;
    // The transfer creates controllers: it is bound to the controller
    // list's right to add them.
    TFormActions* formActions;
    // The scan queues a command on the line: the line list's exec right.
    TFormActions* scanActions;

    // A new opening for another (or the same) line: nothing of the last
    // scan is shown.
    void Prepare(int comNumber, int clientId, const QString& clientIp);

    void bbFindClick();
    void Timer1Timer();
    void bbTransferClick();

protected:
    void hideEvent(QHideEvent* e) override;

private:
    void stopScan();
    void setTransferEnabled(bool on);
    bool scanFinished_ = false;
};

extern TfmFindCtrl* fmFindCtrl;

// Opens the search for the line modally; the window is kept for the next
// call.
void ShowFindCtrlForm(int comNumber, int clientId, const QString& clientIp);
