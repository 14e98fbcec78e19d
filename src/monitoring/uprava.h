#pragma once

#include "activation.h"
#include <QList>
#include <QString>
#include <QDialog>
#include <QWidget>

#include <memory>

class DataGrid;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class TComboValues;
class TFormActions;
namespace dbkit {
class DataSet;
class Transaction;
}

// What the remote-control window can ask of an access point.
enum class TUpravaAction { Open, Block, Free, UnFree, Ohr, UnOhr, Fire, UnFire, Tablo };

// One row the window puts into the command queue.
struct TQueuedCommand {
    int code = 0;
    int readerNum = 0;
    QString data;
    bool operator==(const TQueuedCommand&) const = default;
};

// n as two upper-case hexadecimal digits, as command data writes a number.
QString Hex2(int n);

// Whether a controller of that kind (0 universal, 1 access, 2 security,
// 3 one-door, 4 two-door) can carry out the action at all.
bool UpravaActionEnabled(TUpravaAction action, int ctrlKind);

// The rows that carry the action to the channel readerCodeNumber of a
// controller of that kind, in the order they are queued; none when the kind
// cannot do it. glyphs: the display board's codes for Tablo.
QList<TQueuedCommand> UpravaCommands(TUpravaAction action, int ctrlKind, int readerCodeNumber,
                                     const QString& glyphs = {});

// How many characters the display board shows.
constexpr int TabloLength = 3;

// The letters the display board shows of text: those of its first
// TabloLength characters (upper case) that the board has, Latin look-alikes
// as their Cyrillic letters; empty when it would show nothing.
QString TabloShownText(const QString& text);

// The letters the display board has, as the dialog names them.
QString TabloLettersText();

// The display board's codes of TabloShownText(text).
QString TabloGlyphString(const QString& text);

// Asks for the display board's text, saying what the board will show of it;
// a text of which the board shows nothing is refused, the dialog stays open.
class TfmTablo : public QDialog {
public:
    explicit TfmTablo(QWidget* parent = nullptr);
    void accept() override;

    QLineEdit* edText;
    QLabel* laHint;
    QLabel* laShown;

private:
    void showShown();
};

// The operator log's text for an action on a reader.
QString UpravaLogText(TUpravaAction action, const QString& ctrlName, const QString& readerName);

// An access point of the reader list.
struct TUpravaReader {
    int ctrlId = 0;
    QString ctrlName;
    int kind = 0;
    int readerId = 0;
    QString description;
    int readerCodeNumber = 0;
};

// The access point of a row of the reader list (the readers statement's
// columns), for the control windows that act on it.
TUpravaReader UpravaReaderOfRow(const dbkit::DataSet& ds, int row);

// Queues the action's rows for one reader in DM->trWrite (the caller
// commits); returns the new command ids.
QList<int> QueueUpravaCommands(TUpravaAction action, const TUpravaReader& reader, const QString& glyphs = {});

// The reader list: visible readers of running controllers within the
// operator's hardware scope, by controller name and reader id; :build_id
// and :firm_id are bound when byBuild and byFirm.
QString UpravaReadersSql(const QString& levelReader, int profId, bool byBuild, bool byFirm);
// This operator's commands after :start_id, the newest 100 first (:oper_id).
QString UpravaCommandsSql();

// Whether the token of that code belongs to the person of the operator
// logged in.
bool OperatorOwnsToken(const QString& code);

// Before a remote command is sent: with the workstation's switch set, the
// operator confirms his authority by presenting his own token at the
// desktop reader. False (and told why) when he does not.
bool ConfirmRemoteControl();

// Remote control of access points.
class TfmUprava : public QWidget {
    Q_OBJECT
public:
    explicit TfmUprava(QWidget* parent = nullptr);
    ~TfmUprava() override;

    TComboValues* cbRBuild;
    TComboValues* cbRFirm;
    DataGrid* grReaders;
    DataGrid* RzDBGrid1;
    QLabel* laCount;
    QMenu* pmColumns;
    QPushButton* bbOpen;
    QPushButton* bbBlock;
    QPushButton* bbFree;
    QPushButton* bbUnFree;
    QPushButton* bbOhr;
    QPushButton* bbUnOhr;
    QPushButton* bbFire;
    QPushButton* bbUnFire;
    QToolButton* bbRefresh;
    QToolButton* BtnFinish;
    QToolButton* BtnSetTabs;
    QToolButton* bbClose;

    // The window's own read transaction, on the shared connection.
    std::unique_ptr<dbkit::Transaction> trRead;
    dbkit::DataSet* quReaders;
    dbkit::DataSet* quCom;

    // The window's commands bound to the exec right of "fmUprava".
    TFormActions* formActions;

    // The greatest command id when the window was opened: older commands
    // never show in it.
    int StartCommandId = 0;

    void LoadReaders();
    void EnableButtons();
    void bbRefreshClick();
    // The command grid read again (database events).
    void ReReadCommands();

    void bbOpenClick();
    void bbBlockClick();
    void bbFreeClick();
    void bbUnFreeClick();
    void bbOhrClick();
    void bbUnOhrClick();
    void bbFireClick();
    void bbUnFireClick();
    void BtnFinishClick();
    void BtnSetTabsClick();

    // The readers selected in the list, in list order, and the focused one.
    QList<TUpravaReader> SelectedReaders() const;
    bool FocusedReader(TUpravaReader* reader) const;

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void send(TUpravaAction action, const QList<TUpravaReader>& readers);
    void commandsOpened();
    QPushButton* commandButton(const char* name, const QString& caption, const char* icon, TUpravaAction action);
    QList<std::pair<QPushButton*, TUpravaAction>> buttons_;

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmUprava* fmUprava;

void ShowUpravaForm();
