#pragma once

#include <QString>
#include <stdexcept>
#include <vector>

namespace dbkit {

// A database error. The message keeps the server's own text: callers tell
// errors apart by substrings of it ("lock conflict", "deadlo", "user name and
// password" ...), so it is never reworded.
class DbError : public std::runtime_error {
public:
    // statement: the SQL that failed, kept apart from the reason so that an
    // operator is shown the reason and the log gets both.
    DbError(const QString& message, std::vector<long> codes = {}, bool lostConnection = false,
            const QString& statement = {});

    // The reason followed by the statement on a line of its own, if any.
    QString message() const { return message_; }
    // The reason alone.
    QString reason() const { return reason_; }
    QString statement() const { return statement_; }
    const std::vector<long>& codes() const { return codes_; }
    bool hasCode(long code) const;
    // The connection is gone; the database object has already announced it.
    bool isLostConnection() const { return lost_; }

private:
    QString message_;
    QString reason_;
    QString statement_;
    std::vector<long> codes_;
    bool lost_;
};

} // namespace dbkit
