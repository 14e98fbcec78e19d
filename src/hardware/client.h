#pragma once
#include "activation.h"
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class DataGrid;
class QAction;
class QMenu;
class QToolButton;
class TFormActions;
namespace dbkit {
class DataSet;
}
namespace report {
class Report;
}

// The list statement of the communication lines, limited to the lines the
// operator's hardware scope holds.
QString ClientsSql(const QString& levelReader, int profId);

// Turns one yes/no column of a line ("log_on" or "com_on") over: a line shown
// 'вкл' gets 'N', any other 'Y'. Commits.
void ToggleClientFlag(int clientId, const QString& column, const QString& shown);
// Sets the line's error protocol on or off. Commits.
void SetClientLogging(int clientId, bool on);
// Asks the hardware server of the host to re-read its configuration. Commits.
void ReloadHardwareServer(const QString& clientIp);

// Why a line cannot be deleted, or an empty text when it can.
QString ClientDeleteRefusal(int clientId);
// Deletes the line and its live state in one transaction, with the reload
// of its host queued first and the hardware server woken. Commits.
void DeleteClient(int clientId, const QString& clientIp);

// The communication lines with their live state.
class TfmClient : public QWidget {
    Q_OBJECT
public:
    explicit TfmClient(QWidget* parent = nullptr);
    ~TfmClient() override;

    dbkit::DataSet* quClients;
    DataGrid* RzDBGrid1;
    QMenu* PopupMenu1;  // the grid's context menu
    QAction* miLog;     // "Выключить логгирование" / "Включить логгирование"
    QAction* miReload;
    QMenu* pmColumns;   // "Видимость полей"

    QToolButton* bbRefresh;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    QToolButton* bbFind;
    QToolButton* bbColumns;
    QToolButton* BtnSetTabs;
    QToolButton* bbPrint;
    QToolButton* bbClose;

    // The window's actions bound to the operator's rights for "fmClient".
    TFormActions* formActions;
    std::unique_ptr<report::Report> frxReport1;

    // The line the list stands on (0: none).
    int ClientId = 0;

    void RefreshClients();
    // The list read again in full, on the line it stood on: the live state
    // written by the hardware server.
    void ReReadClients();
    void SetVisButtons();

    void bbRefreshClick();
    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void bbFindClick();
    void bbColumnsClick();
    void BtnSetTabsClick();
    void bbPrintClick();
    void bbCloseClick();
    void miLogClick();
    void miReloadClick();
    // A click on a cell of the "Опрос" or "Лог" column.
    void RzDBGrid1CellClick(int column);
    // Turns over the flag of the cell being clicked (clickedField_).
    void toggleClickedFlag();
    QString clickedField_;

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void setLogCaption();
    void currentChanged();
    bool closedByButton_ = false;

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmClient* fmClient;

void ShowClientForm();

// The controller search on a line (com_number, client_id, client_ip), set by
// the window that does it; the search button does nothing without it.
using TFindCtrlProc = std::function<void(int comNumber, int clientId, const QString& clientIp)>;
void SetFindCtrlProc(TFindCtrlProc proc);
