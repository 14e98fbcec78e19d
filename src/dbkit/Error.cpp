#include "Error.h"

#include <algorithm>

namespace dbkit {

DbError::DbError(const QString& message, std::vector<long> codes, bool lostConnection)
    : std::runtime_error(message.toStdString()), message_(message), codes_(std::move(codes)),
      lost_(lostConnection)
{
}

bool DbError::hasCode(long code) const
{
    return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

} // namespace dbkit
