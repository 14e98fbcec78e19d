#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace dbkit {

class Database;

// A script in isql syntax split into statements: ";" ends a statement unless
// "SET TERM" chose another terminator; literals, quoted names and comments
// are never split.
struct ScriptStatement {
    QString text; // without its terminator
    int line = 0; // 1-based line where it starts
};
std::vector<ScriptStatement> splitScript(const QString& script);

// Runs a script on a connection: DDL is committed statement by statement,
// other statements at COMMIT or at the end. "SET TERM" and the isql session
// settings are taken as isql takes them; "SET GENERATOR" runs. Throws DbError
// with the label and line of the failing statement; what it had not yet
// committed is rolled back.
void runScript(Database& db, const QString& script, const QString& label);

} // namespace dbkit
