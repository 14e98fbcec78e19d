#pragma once

#include "Params.h"
#include "RowSnapshot.h"
#include "ctrlconfig.h"
#include "picturedata.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>
#include <functional>

// Writing one controller: the values the controller editor collects from its
// pages, what was loaded when an existing controller was opened, and the two
// saves that write the rows and queue the commands that bring the hardware
// server and the device up to date. Each save is one transaction: it either
// writes everything (rows, picture, commands, configuration procedures) and
// logs it, or nothing, and says why in Russian.

// One time-zone slot combination (sched_mask) of a kind-0 controller as the
// editor's grid holds it.
struct TSchedMaskEdit {
    int schedmaskId = 0; // 0 for a row added in this editing
    QString maskName;
    int scheduleFlag = 0; // slot k is bit k-1
    bool deleted = false; // a stored row the operator removed
    bool changed = false; // a stored row whose name or slots changed
};

// Everything the editor's pages hold, as numbers and texts (never display
// text with separators).
struct TCtrlEditValues {
    TCtrlKind kind = ckUniversal;
    // Line, name, number (address or serial number, already read as hex),
    // door mode (-1 when the empty first row is selected), polling boxes,
    // priority (-1 when none), notes, anti-passback, security functions,
    // indication profile (-1 when none), "не генерировать взломы".
    TCtrlSettings ctrl;
    bool setAddr = false;     // "установить"
    bool doorSensors = true;  // "используются датчики положения двери"
    std::array<TChannelSettings, 2> channels;
    // Loops 1 to 8 of kinds 2-4 (number, type, times, boxes, zone) and their
    // names; ignored for kinds 0-1.
    std::array<TLoopSettings, kLoopCount> loops;
    std::array<QString, kLoopCount> loopNames;
    // Kind 0: the seven slot lists (0 never, 255 always, else schedule_id)
    // and the slot combinations.
    std::array<int, kSchedSlotCount> schedSlots{}; // not "slots": Qt keeps that word for itself
    QVector<TSchedMaskEdit> masks;
    // The picture as the editor leaves it: `picture` holds the new image's
    // bytes when it is New.
    TPictureChange pictureChange = TPictureChange::Unchanged;
    QByteArray picture;
};

// The values an existing controller had when the editor opened it; the save
// compares with them to decide which commands to queue.
struct TCtrlLoaded {
    int ctrlId = 0;
    int clientId = 0;
    int modeId = 0;
    QString invisible;  // the stored letter
    int number = 0;     // addr for kinds 0-1, ser_num for kinds 2-4
    int serNum = 0;
    int ledId = 0;
    int photoId = 0;
    std::array<int, 2> channelIds{-1, -1}; // reader_id of channels 1 and 2, -1 none
    // The controllers row and the channel rows as read: the save writes them
    // back whole and refuses when another workstation changed them meanwhile.
    dbkit::RowSnapshot row;
    std::array<dbkit::RowSnapshot, 2> channelRows;
};

// The columns of the controllers row that the save writes back, besides the
// number (read as code_number) and the stamp every save and the factory
// reset write (date_record): together they tell whether the controller's
// configuration was saved elsewhere since it was read.
extern const QStringList CtrlEditorColumns;
// The columns of a channel row (readers) that the save writes back.
extern const QStringList ChannelEditorColumns;

// Where the editor brings the operator when a save is refused.
enum class TCtrlSaveFocus { None, Name, Mode, Priority };

struct TCtrlSaveResult {
    bool saved = false;
    QString message;                // Russian, shown when not saved
    TCtrlSaveFocus focus = TCtrlSaveFocus::None;
    // Not saved because another workstation changed the controller since it
    // was read: the editor offers to read it again.
    bool rowChanged = false;
    int ctrlId = 0;                 // the controller written (new id after an insert)
    int addrCommandId = 0;          // command 600 to wait for in the address dialog, 0 none
    // After a save: the picture the controller refers to now, and the id of
    // each row of values.masks (0 for a row deleted), so that a further save
    // of the same editor updates these rows instead of adding them again.
    int photoId = 0;
    QVector<int> schedMaskIds;
};

// Neither save shows anything: the caller shows `message` when `saved` is
// false and brings `focus` forward. Both write the operator log themselves
// (the error, or the change after its commit); the caller logs nothing more.
//
// A new controller: controllers, channels, loops, state, sched_flags and
// masks, picture, the commands 100, 600, 17 or 21 and the configuration
// procedures, committed together and logged (type 7) only after the commit.
TCtrlSaveResult InsertCtrl(const TCtrlEditValues& values);
// The address dialog of an existing controller's save, given the id of the
// address command: true when the save goes on after it.
using TCtrlAddrWait = std::function<bool(int addrCommandId)>;

// An existing controller: the same for a later save (commands 100 for the old
// and new line, 600 or 601, the procedures, holding or releasing its queue),
// logged (type 8) only after the commit. With waitAddr and the address set
// on a kind 0-1 controller, the rows and commands are committed first, then
// waitAddr runs, and only when it lets the save go on do the time-zone
// slots, the procedures and the holding or releasing of the queue follow
// in a second transaction (a failure of that one leaves the first).
TCtrlSaveResult UpdateCtrl(const TCtrlEditValues& values, const TCtrlLoaded& loaded,
                           const TCtrlAddrWait& waitAddr = {});

// The parameters of a loop row (devices) for its insert or update: every
// setting of `loop` by its column's name, :dev_code_number the loop's number,
// and :oper_id the operator.
dbkit::Params LoopParams(int ctrlId, const QString& name, const TLoopSettings& loop, const QString& devStr);
