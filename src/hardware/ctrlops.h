#pragma once

#include "savekit.h"

#include "ctrlconfig.h"
#include "doormodes.h"

#include <QList>
#include <QString>

// The operations of the controller list on one controller: the commands they
// queue for the hardware server and the database work that goes with them.
// The builders are plain values; the senders write in the data module's
// write transaction, wake the hardware server and commit, or raise the
// database's error with nothing queued.

// One queued command as the hardware server reads it: code, the queue's
// reader_code_number, data.
struct TCtrlCommand {
    int code = 0;
    int reader = 0;
    QString data;
    bool operator==(const TCtrlCommand&) const = default;
};
using TCtrlCommands = QList<TCtrlCommand>;

// The commands of a channel's menu.
enum class TChannelOp {
    ModeControl,     // "Установить режим контроля"
    ModeBlocking,    // "Установить режим блокировки"
    ModeFreePassage, // "Установить режим свободного прохода"
    Arm,             // "Поставить на охрану"
    Disarm,          // "Снять с охраны"
    OpenLock,        // "Открыть замок"
};

// "Запросить параметры с контроллера": what a controller of this kind is
// asked. currentChannel is the reader_code_number of the channel the
// operator stands on (kind 1), channels those of every channel of the
// controller in the channel list's order (kind 1).
TCtrlCommands ParamRequestCommands(int kind, int currentChannel, const QList<int>& channels);
// "Запрос параметров шлейфа...": loop dev_code_number.
TCtrlCommand LoopRequestCommand(int loopNumber);
// The command of a channel's menu; only kinds 3 and 4 take them.
bool ChannelOpsSupported(int kind);
TCtrlCommand ChannelCommand(TChannelOp op, int kind, int readerCodeNumber);
// Clears the controller's rights memory before all its rights are written
// again; deletes the tokens that have no rights (kind 1 only).
TCtrlCommand ClearMemoryCommand();
TCtrlCommand DeleteUnusedTokensCommand();
bool DeleteUnusedTokensSupported(int kind);

// Queues the commands for the controller in one transaction and wakes the
// hardware server. Commits.
void QueueCtrlCommands(int ctrlId, const TCtrlCommands& commands);

// The rights granted on the controller's channels in use (what the delete
// asks about).
int CtrlGrantedRightsCount(int ctrlId);

// What the controller's delete takes along or empties besides its own rows
// (groups, scopes, access profiles, rooms, reactions, quick buttons), told
// under the delete's first question.
const TDeleteEffects& ControllerDeleteEffects();

// Deletes the controller in one transaction: the database takes its
// channels, loops, live state, time-zone slots, group and scope rows, rights
// and waiting commands along and moves its journal rows to the placeholder
// controller; here the reactions that it raises or that act on it go, and
// quick buttons aimed at it are cleared. The line is told to re-read its
// configuration (command 100). Commits; a failure leaves everything as it
// was. Returns the line the controller was on.
int DeleteController(int ctrlId);

// The controller's live status (state_c.status_id); -1 without a state row.
int CtrlStatus(int ctrlId);
// The state_c status while the controller's configuration is being written:
// no rights rewrite then.
inline constexpr int kStatusWritingConfig = 2;

// "Перезаписать весь доступ для контроллера": clears the controller's rights
// memory (8 with the guard), marks every right granted on its channels in use
// and their tokens for writing, marks the controller, queues the writing of
// all its rights. Commits.
void RewriteCtrlAccess(int ctrlId);

// The settings a factory reset gives loop `number` (1..8) of a controller of
// kind 2, 3 or 4.
TLoopSettings FactoryLoopSettings(int kind, int number);
// Resets the stored configuration of the controller, its two channels and
// (kinds 2-4) its eight loops to the factory values, each loop's dev_str
// packed from the values stored beside it, and queues the writing of the
// controller's parameters. Commits.
void FactoryResetCtrl(int ctrlId, int kind);
