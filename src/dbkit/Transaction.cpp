/*
 * Starts, commits and rolls back Firebird transactions, and lets nested scopes share one. A
 * Transaction gets its handle on first use through begin(); ended() returns it to idle, ready to
 * start again. TransactionGuard works on the private flags: owner_ and byHand_ tell a new guard
 * whether someone else already decides the outcome, and givenUp_ carries a nested guard's failure
 * to the next commit().
 */
#include "Transaction.h"

#include "Client.h"
#include "Error.h"

#include <ibase.h>

namespace dbkit {

using namespace Firebird;

namespace {

QByteArray tpbFor(Transaction::Preset preset)
{
    QByteArray t;
    // The version byte has to come first in a parameter block; the options follow it.
    t.append(char(isc_tpb_version3));
    switch (preset) {
    case Transaction::ReadCommittedRead:
        t.append(char(isc_tpb_read_committed)).append(char(isc_tpb_read)).append(char(isc_tpb_rec_version))
            .append(char(isc_tpb_nowait));
        break;
    case Transaction::ReadCommittedWrite:
        t.append(char(isc_tpb_read_committed)).append(char(isc_tpb_write)).append(char(isc_tpb_rec_version))
            .append(char(isc_tpb_nowait));
        break;
    case Transaction::ReadCommittedWriteWait:
        t.append(char(isc_tpb_read_committed)).append(char(isc_tpb_write)).append(char(isc_tpb_no_rec_version))
            .append(char(isc_tpb_wait));
        break;
    case Transaction::Snapshot:
        t.append(char(isc_tpb_concurrency)).append(char(isc_tpb_write)).append(char(isc_tpb_wait));
        break;
    case Transaction::ReadCommittedWriteNoUndo:
        t.append(char(isc_tpb_read_committed)).append(char(isc_tpb_write)).append(char(isc_tpb_rec_version))
            .append(char(isc_tpb_nowait)).append(char(isc_tpb_no_auto_undo));
        break;
    }
    return t;
}

} // namespace

Transaction::Transaction(Database& db, Preset preset) : db_(db), preset_(preset)
{
    db_.addDependent(this);
}

Transaction::~Transaction()
{
    try {
        // A destructor must not let an exception out, so a failed rollback is swallowed here.
        rollback();
    } catch (...) {
    }
    releaseHandles(false);
    db_.removeDependent(this);
}

void Transaction::start()
{
    // A transaction already started on demand is left as it is and does not become the caller's:
    // byHand_ stays false, and a guard may still take it over.
    if (handle_)
        return;
    begin();
    byHand_ = true;
}

void Transaction::begin()
{
    if (handle_)
        return;
    const QByteArray tpb = tpbFor(preset_);
    Status st;
    ITransaction* t = db_.attachment()->startTransaction(&st, unsigned(tpb.size()),
                                                         reinterpret_cast<const unsigned char*>(tpb.constData()));
    db_.check(st);
    handle_ = t;
}

ITransaction* Transaction::handle()
{
    begin();
    return handle_;
}

qint64 Transaction::info(unsigned char item)
{
    return AskInfoInteger(db_, handle(), item, "транзакции");
}

qint64 Transaction::number()
{
    return info(isc_info_tra_id);
}

qint64 Transaction::oldestActive()
{
    return info(isc_info_tra_oldest_active);
}

// owner_ is not reset here: a guard stays the owner until its scope ends, even after it has
// committed.
void Transaction::ended()
{
    handle_ = nullptr;
    byHand_ = false;
    givenUp_ = false;
}

void Transaction::commit()
{
    if (!handle_)
        return;
    if (givenUp_) {
        // The rollback comes first and clears givenUp_, so the object is idle and reusable when
        // the error reaches the caller.
        rollback();
        throw DbError(QStringLiteral("Операция прервана: изменения не сохранены."));
    }
    Status st;
    handle_->commit(&st);
    if (!st.failed()) {
        ended(); // commit released it
        return;
    }
    // After a failed commit the handle is kept, so the caller or the owning guard can still roll
    // back.
    db_.raise(st);
}

void Transaction::rollback()
{
    if (!handle_)
        return;
    Status st;
    handle_->rollback(&st);
    if (!st.failed()) {
        ended();
        return;
    }
    // A rollback that fails leaves nothing we could still use.
    handle_->release();
    ended();
    db_.raise(st);
}

void Transaction::commitRetaining()
{
    if (!handle_)
        return;
    Status st;
    handle_->commitRetaining(&st);
    // The transaction goes on under the same handle, so ended() is not called and the flags stay
    // as they were.
    db_.check(st);
}

void Transaction::releaseHandles(bool alive)
{
    // Unlike rollback(), this reports no error: if the connection is gone or the rollback fails,
    // the handle is just dropped.
    if (handle_ && alive) {
        Status st;
        handle_->rollback(&st);
        if (!st.failed())
            ended();
    }
    if (handle_) {
        handle_->release();
        ended();
    }
}

TransactionGuard::TransactionGuard(Transaction& tr) : tr_(tr)
{
    if (tr_.owner_ || (tr_.isActive() && tr_.byHand_))
        return;
    tr_.begin();
    // Set after begin(): if starting throws, the destructor of this unfinished guard never runs,
    // and owner_ would keep pointing to it.
    tr_.owner_ = this;
    owns_ = true;
}

TransactionGuard::~TransactionGuard()
{
    if (!owns_) {
        // Marks only a running transaction; if it has already ended, the flag would spoil the next
        // one.
        if (!done_ && tr_.isActive())
            tr_.givenUp_ = true;
        return;
    }
    tr_.owner_ = nullptr;
    if (!done_) {
        try {
            tr_.rollback();
        } catch (...) {
        }
    }
}

void TransactionGuard::commit()
{
    if (owns_)
        tr_.commit();
    // Reached only when the commit did not throw; otherwise done_ stays false and the destructor
    // of the owning guard rolls back whatever is still active.
    done_ = true;
}

} // namespace dbkit
