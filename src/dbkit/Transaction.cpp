#include "Transaction.h"

#include "Client.h"

#include <ibase.h>

namespace dbkit {

using namespace Firebird;

namespace {

QByteArray tpbFor(Transaction::Preset preset)
{
    QByteArray t;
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
        rollback();
    } catch (...) {
    }
    releaseHandles(false);
    db_.removeDependent(this);
}

void Transaction::start()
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
    start();
    return handle_;
}

void Transaction::commit()
{
    if (!handle_)
        return;
    Status st;
    handle_->commit(&st);
    if (!st.failed()) {
        handle_ = nullptr; // commit released it
        return;
    }
    db_.raise(st);
}

void Transaction::rollback()
{
    if (!handle_)
        return;
    Status st;
    handle_->rollback(&st);
    if (!st.failed()) {
        handle_ = nullptr;
        return;
    }
    // A rollback that fails leaves nothing we could still use.
    handle_->release();
    handle_ = nullptr;
    db_.raise(st);
}

void Transaction::commitRetaining()
{
    if (!handle_)
        return;
    Status st;
    handle_->commitRetaining(&st);
    db_.check(st);
}

void Transaction::releaseHandles(bool alive)
{
    if (handle_ && alive) {
        Status st;
        handle_->rollback(&st);
        if (!st.failed())
            handle_ = nullptr;
    }
    if (handle_) {
        handle_->release();
        handle_ = nullptr;
    }
}

} // namespace dbkit
