#pragma once

#include "DataGrid.h"
#include "commandjournal.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QRadioButton;
class TComboValues;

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
struct TCommandFilter : TCommandJournalFilter {
    int ctrlId = -1;      // -1: every controller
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
class TfmCommands : public TCommandJournal {
    Q_OBJECT
public:
    explicit TfmCommands(QWidget* parent = nullptr);
    ~TfmCommands() override;

    QToolButton* bbPrint;
    QRadioButton* rbY;
    QRadioButton* rbAll;
    QRadioButton* rbF;
    TComboValues* cbCtrl;
    std::unique_ptr<report::Report> frxReport1;

    // The filter as the panel shows it now.
    TCommandFilter Filter() const;

    void bbRefreshClick() override;
    void bbPrintClick();
    void SetVisButtons();

public slots:
    void FormActivate() override;

protected:
    void addLeftFields(QGridLayout* left) override;
    void addRightFields(QGridLayout* right) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
};

extern TfmCommands* fmCommands;

void ShowCommandsForm();
