#pragma once

#include <QString>

// Message types of oper_log (5 and 6 are never written).
enum TOperLogType {
    olStart = 0,     // "Старт" at login
    olStop = 1,      // "Стоп" when the main window closes
    olAction = 2,    // a window opened, a command sent, a report viewed
    olError = 3,     // a caught error: sender or form name, a blank, the message
    olOperError = 4, // a rejected input: "Ввод параметров: ..."
    olAdded = 7,
    olChanged = 8,
    olDeleted = 9,
};

// The longest message kept; the rest is cut off.
constexpr int OperLogMaxMessage = 1000;

// Writes one oper_log row for the current operator and session, in a short
// transaction of its own: the caller's open work in trWrite is neither
// committed nor rolled back by it. Does nothing while the data module is not
// connected and never raises; every caller passes WorkstationName as task.
void AddOperLog(int msgType, const QString& msg, const QString& task);

// Routes the start-up frame's log (exception handler, shutdown) into
// AddOperLog with WorkstationName as task.
void InstallOperLog();
