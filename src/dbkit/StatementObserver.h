#pragma once

#include <QString>

#include <functional>

namespace dbkit {

class Database;

// Called with each statement's text and its connection before it runs (a
// select as its cursor opens): what a test counts, or where it makes one
// statement fail as a server would, by throwing a DbError. None by default;
// set and cleared by the thread that runs the statements.
using StatementObserver = std::function<void(Database& db, const QString& sql)>;
void setStatementObserver(StatementObserver observer);

} // namespace dbkit
