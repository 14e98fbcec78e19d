#pragma once

#include "Database.h"

namespace Firebird {
class ITransaction;
}

namespace dbkit {

class TransactionGuard;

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
        // ReadCommittedWrite without the undo log: a rollback only marks
        // the transaction dead, at once however much it wrote, and its rows
        // are collected as garbage later; for long work that must stop
        // quickly
        ReadCommittedWriteNoUndo,
    };

    Transaction(Database& db, Preset preset);
    ~Transaction() override;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Database& database() const { return db_; }
    Preset preset() const { return preset_; }

    bool isActive() const { return handle_ != nullptr; }
    // Starts the transaction for a caller who then commits or rolls it back
    // himself: a guard opened inside leaves the decision to him.
    void start();
    // Full commit / rollback; both do nothing when not active. A commit of
    // work that a nested guard gave up rolls back and raises DbError.
    void commit();
    void rollback();
    void commitRetaining();

    // The handle, starting the transaction when it is not active.
    Firebird::ITransaction* handle();
    // The database's number of this transaction, and of the oldest one
    // still active when it started; both start it when it is not active.
    qint64 number();
    qint64 oldestActive();

    void releaseHandles(bool alive) override;

private:
    friend class TransactionGuard;
    void begin();
    void ended();
    qint64 info(unsigned char item);

    Database& db_;
    Preset preset_;
    Firebird::ITransaction* handle_ = nullptr;
    TransactionGuard* owner_ = nullptr; // the guard that decides it, if any
    bool byHand_ = false;               // started by start(): its caller decides
    bool givenUp_ = false;              // a nested guard left without commit()
};

// Holds a transaction for one scope, so that a save can never leave half
// its rows behind. The guard that finds the transaction idle starts it and
// owns it: commit() commits, and a scope left without commit() (an exception,
// an early return) rolls back. A transaction that a statement started on
// demand, with nobody deciding it, is taken over the same way: nobody else
// would ever finish it.
//
// A guard opened while another guard owns the transaction, or while a caller
// who started it by start() holds it, is nested: its commit() commits
// nothing and its end rolls nothing back, so a helper that guards its own
// work joins its caller's save and the caller alone decides. A nested guard
// left without commit() has given its work up: the caller's commit then
// rolls the whole save back and raises DbError instead of committing half.
class TransactionGuard {
public:
    explicit TransactionGuard(Transaction& tr);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    void commit();
    // Whether this guard decides the transaction (false: nested).
    bool owns() const { return owns_; }

private:
    Transaction& tr_;
    bool owns_ = false;
    bool done_ = false;
};

} // namespace dbkit
