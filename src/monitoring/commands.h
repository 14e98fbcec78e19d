#pragma once

#include "DataGrid.h"
#include "Params.h"
#include "journalkit.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TCheckTree;
class TComboValues;
class TDateField;
class TFormActions;
class TTimeEdit;
class QComboBox;
namespace dbkit {
class DataSet;
}
namespace report {
class Report;
}

// How the journals show a queue row. The hardware server answers in short
// codes; the operator reads words.

// The answer column: "не обслу…" (a line not served) as it is, the known
// answer codes as words, anything else as nothing. Arming and disarming on a
// second channel (152) always reads as its own time-out notice.
QString CommandAnswerText(int commandCode, const QString& responseData);

// The command column: a parameter's write or read (21, 22, 149, 150) names the
// parameter by the first two characters of its data; a loop's write, read
// and state (210, 211, 217) show those two characters in brackets.
QString CommandNameText(int commandCode, const QString& commandName, const QString& commandData);

// The answer column of a command grid in words (CommandAnswerText), and with
// decodeNames the command column too (CommandNameText). The rows give the
// code and the data.
class TCommandAnswerDelegate : public DataGridDelegate {
public:
    explicit TCommandAnswerDelegate(DataGrid* grid, bool decodeNames = false)
        : DataGridDelegate(grid), decodeNames_(decodeNames)
    {
    }

    // The text a cell shows.
    QString displayText(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // Whether the cell is one this delegate words, and its words.
    bool worded(const QModelIndex& index, QString* text) const;
    bool decodeNames_;
};

// The column menu's items for the time and answer columns, named as the
// journals name them.
void RenameAnswerColumnItems(QMenu* menu);

// The journal's filter, as the operator set it.
struct TCommandFilter {
    bool lastOnly = true; // "Последние": the newest `last` rows, no period
    int last = 20;
    QDateTime from, to;   // the period, when lastOnly is off
    bool hostChosen = false;
    QString host;
    QString levelReader = QStringLiteral("A");
    int profId = 0;
    QList<int> operIds;
    QList<int> commandCodes;
    int ctrlId = -1;      // -1: every controller
    QString data;         // part of the command's data; empty: any
    QString state;        // "Y" waiting, "F" failed, empty: all
};

TJournalSql CommandJournalSql(const TCommandFilter& filter);

// Cancels a waiting command: deletes its row, which the database answers by
// marking the rights a rights command carried as not written. A row that
// is no longer waiting (the hardware server took it meanwhile) is left
// alone: false then. Wakes nobody. Commits.
bool CancelWaitingCommand(int commandId);

// Sends a failed command again: the row moves to the end of the queue with
// a new id, waiting, its answer cleared; a rights command (7, 32) also gets
// the token's rewrite everywhere (604, one per token). Wakes the hardware
// server and commits. Returns the new id, or 0 when the row has not failed
// (any more).
int RepeatFailedCommand(int commandId);

// The command journal: every row of the immediate queue with its state and
// answer.
class TfmCommands : public QWidget {
    Q_OBJECT
public:
    explicit TfmCommands(QWidget* parent = nullptr);
    ~TfmCommands() override;

    QToolButton* bbRefresh;
    QToolButton* bbPrint;
    QToolButton* bbAccess;
    QToolButton* bbFilter;
    QToolButton* BtnSetTabs;
    QToolButton* bbClose;
    QGroupBox* paFilter;
    TDateField* bDate;
    TTimeEdit* bTime;
    TDateField* eDate;
    TTimeEdit* eTime;
    QCheckBox* chbLimit;
    QSpinBox* edWork;
    QRadioButton* rbY;
    QRadioButton* rbAll;
    QRadioButton* rbF;
    TCheckTree* tvOper;
    TCheckTree* tvCommands;
    QStringList lbCommands; // the macro flag of each command node
    QCheckBox* CheckBox2;
    QComboBox* cbHost;
    QLineEdit* edData;
    TComboValues* cbCtrl;
    DataGrid* RzDBGrid1;
    QLabel* laCount;
    QMenu* PopupMenu1;
    QMenu* pmColumns;
    QAction* miCancel;
    QAction* miOneMore;
    dbkit::DataSet* quCom;

    // The window's actions bound to the operator's rights for "fmCommands".
    TFormActions* formActions;
    std::unique_ptr<report::Report> frxReport1;

    // The filter as the panel shows it now.
    TCommandFilter Filter() const;

    void bbRefreshClick();
    void bbPrintClick();
    void bbAccessClick();
    void bbFilterClick();
    void BtnSetTabsClick();
    void bbCloseClick();
    void SetVisButtons();
    void miCancelClick();
    void miOneMoreClick();
    // Enables the two menu items by the state of the row the menu is for.
    void PopupMenu1Popup();

public slots:
    void FormActivate();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QString stateText() const;
    int count_ = 0;
};

extern TfmCommands* fmCommands;

void ShowCommandsForm();
