#pragma once

#include <QString>

#include <optional>
#include <vector>

// Arming, disarming and resetting the alarm of security loops from the
// security monitor. A request names an action and a target (one loop, a
// controller, a line, a section or a sector); it becomes one command per
// controller and zone in the form each controller kind understands, queued
// in one transaction and woken up together.

enum class TSecAction { Arm, Disarm, Reset };
enum class TSecTarget { Loop, Ctrl, Client, Section, TSection };

// The request's words as the monitor's menus pass them: "ohr", "nohr",
// "rohr"; "dev", "ctrl", "client", "sect", "tsect".
QString SecActionText(TSecAction action);
std::optional<TSecAction> SecActionFromText(const QString& text);
QString SecTargetText(TSecTarget target);
std::optional<TSecTarget> SecTargetFromText(const QString& text);

// One controller zone that a target covers: a row of the target statement.
struct TSecZone {
    int ctrlId = 0;
    int zone = 0;
    int kind = 0; // controllers.state_id
    int clientId = 0;
};

// One command to queue.
struct TSecCommand {
    int code = 0;
    int ctrlId = 0;
    int readerNum = 0;
    QString data;
    bool operator==(const TSecCommand&) const = default;
};

// The zones of the loops the target covers that can be commanded: on a
// controller in service, on a polled line, in use; each controller kind
// numbers its zones its own way. The target's id is the parameter :id; a
// non-empty `scope` (a condition on the controller "c") limits the rows to
// the operator's hardware. Ordered by controller and zone.
QString SecurityTargetSql(TSecTarget target, const QString& scope = {});

// The commands for the zones, which come ordered by controller and zone.
// The kind-2 controller takes one zone mask per controller (a mask without
// a zone of 1 to 8 is not sent); the universal controller has no reset; the
// access controller has no zones at all.
std::vector<TSecCommand> SecurityCommands(TSecAction action, const std::vector<TSecZone>& zones);

// Reads the zones of a target through the data module (with the operator's
// scope when `scoped`).
std::vector<TSecZone> SecurityTargetZones(TSecTarget target, int id, bool scoped);

// What a request came to.
enum class TSecResult {
    Queued,     // the commands are queued and the hardware server woken
    Nothing,    // the target holds no loop that takes this command
    OutOfScope, // part of the target lies outside the operator's hardware
};

// Queues the request's commands in one write transaction, wakes the
// hardware server and commits; on an error everything is rolled back and the
// error reaches the caller. A target that reaches past the operator's
// hardware queues nothing: arming a section means arming all of it, and he
// may not command the part he does not see. `queued` receives how many
// commands went out.
TSecResult SendSecurityRequest(TSecAction action, TSecTarget target, int id, int* queued = nullptr);

// The operator's words for a request that queued nothing.
QString SecResultMessage(TSecResult result);
