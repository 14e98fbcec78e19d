#pragma once

#include "Database.h"

namespace Firebird {
class ITransaction;
}

namespace dbkit {

// A transaction started on demand by the objects that use it.
class Transaction : public Dependent {
public:
    enum Preset {
        // read_committed, read, rec_version, nowait: browsing (trRead)
        ReadCommittedRead,
        // read_committed, write, rec_version, nowait: changes (trWrite);
        // a lock conflict fails at once
        ReadCommittedWrite,
        // read_committed, write, no_rec_version, wait: a row held while it
        // is edited (trPhoto)
        ReadCommittedWriteWait,
        // concurrency, write, wait: the database tool's scripts
        Snapshot,
    };

    Transaction(Database& db, Preset preset);
    ~Transaction() override;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Database& database() const { return db_; }
    Preset preset() const { return preset_; }

    bool isActive() const { return handle_ != nullptr; }
    void start();
    // Full commit / rollback; both do nothing when not active.
    void commit();
    void rollback();
    void commitRetaining();

    // The handle, starting the transaction when it is not active.
    Firebird::ITransaction* handle();

    void releaseHandles(bool alive) override;

private:
    Database& db_;
    Preset preset_;
    Firebird::ITransaction* handle_ = nullptr;
};

// Commits at the end of a scope that completed, rolls back when the scope is
// left by an exception: a save can never leave half its rows behind.
class TransactionGuard {
public:
    explicit TransactionGuard(Transaction& tr) : tr_(tr)
    {
        if (!tr_.isActive())
            tr_.start();
    }
    ~TransactionGuard()
    {
        if (!done_) {
            try {
                tr_.rollback();
            } catch (...) {
            }
        }
    }
    void commit()
    {
        tr_.commit();
        done_ = true;
    }

private:
    Transaction& tr_;
    bool done_ = false;
};

} // namespace dbkit
