#pragma once

// The one place that touches the Firebird client library's entry points.
// Nothing outside dbkit includes this header.

#include <firebird/Interface.h>
#include <ibase.h>

#include <QString>

namespace dbkit {

class DbError;

// Points the client library at the private engine folder that sits beside the
// program (or one level up, as in the build tree) before anything loads the
// library, so that a local database file opens through the embedded engine in
// SuperClassic mode. Called once by every program before its first database
// call; later calls do nothing. A FIREBIRD already set by the caller wins.
void initClient(const QString& programDir);
// The folder chosen by initClient (empty when none was found).
QString clientRoot();

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

// A status vector that converts into a DbError.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &wrapper_; }
    bool failed() const { return (wrapper_.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    QString text() const;
    std::vector<long> codes() const;
    void clear() { wrapper_.init(); }

private:
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
};

bool isLostConnectionCode(long code);

// The value of one integer item of an information answer (the item, a
// two-byte length, then the value, both little-endian); a DbError naming
// `whose` when the answer holds no such item.
qint64 InfoInteger(const unsigned char* answer, unsigned char item, const QString& whose);

// Asks an attachment or a transaction for one integer item, a failed call
// reported through `db`'s check.
template <class Db, class Handle>
qint64 AskInfoInteger(Db& db, Handle* handle, unsigned char item, const QString& whose)
{
    const unsigned char items[] = {item, isc_info_end};
    unsigned char answer[64] = {};
    Status st;
    handle->getInfo(&st, sizeof items, items, sizeof answer, answer);
    db.check(st);
    return InfoInteger(answer, item, whose);
}

} // namespace dbkit
