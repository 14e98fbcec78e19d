/*
 * Composes the text of a database error once for what(), as UTF-8, and once for message(), and
 * looks up codes in its list.
 */
#include "Error.h"

#include <algorithm>

namespace dbkit {

namespace {

QString withStatement(const QString& reason, const QString& statement)
{
    // Without a statement the text ends with the reason, with no trailing line break.
    return statement.isEmpty() ? reason : reason + "\n" + statement;
}

} // namespace

DbError::DbError(const QString& message, std::vector<long> codes, bool lostConnection, const QString& statement)
    : std::runtime_error(withStatement(message, statement).toStdString()),
      message_(withStatement(message, statement)), reason_(message), statement_(statement), codes_(std::move(codes)),
      lost_(lostConnection)
{
}

bool DbError::hasCode(long code) const
{
    return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

} // namespace dbkit
