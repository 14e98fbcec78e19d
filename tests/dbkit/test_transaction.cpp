// Who decides a transaction: the guard that started it commits or rolls
// back; a guard opened inside somebody else's work leaves the decision to
// him, and cannot let half of that work be committed.
#include "TestDb.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace dbkit;

namespace {

struct GuardTest : ::testing::Test {
    TestDb file;
    std::unique_ptr<Database> db = file.connect();
    Transaction trWrite{*db, Transaction::ReadCommittedWrite};

    void SetUp() override
    {
        db->executeImmediate("create table kit_row (name varchar(20) not null primary key)");
    }

    void insert(const char* name)
    {
        execSql(*db, trWrite, "insert into kit_row (name) values (:name)", Params({{"name", name}}));
    }

    // The rows another attachment sees: committed ones only.
    std::string committed()
    {
        auto other = file.connect();
        Transaction t(*other, Transaction::ReadCommittedRead);
        QString rows;
        Query q(*other, t);
        q.setSql("select name from kit_row order by name");
        for (q.open(); !q.eof(); q.next())
            rows += (rows.isEmpty() ? "" : " ") + q.value(0).toString();
        return rows.toStdString();
    }
};

// How trWrite stands when the guard is opened.
enum class Before { Idle, OnDemand, ByHand, Guarded };
// How the guarded scope is left.
enum class Ends { Committed, Thrown, Returned };

} // namespace

TEST_F(GuardTest, OnlyTheOneWhoStartedTheWorkDecidesIt)
{
    const struct {
        Before before;
        Ends ends;
        bool owns;               // the guard decides the transaction
        const char* afterScope;  // committed when the guard's scope is left
        bool activeAfterScope;   // trWrite still open then
        const char* afterCaller; // committed once the caller commits (when he holds it)
        bool callerRefused;      // the caller's commit is refused
    } cases[] = {
        {Before::Idle, Ends::Committed, true, "inner", false, "inner", false},
        {Before::Idle, Ends::Thrown, true, "", false, "", false},
        {Before::Idle, Ends::Returned, true, "", false, "", false},
        // A statement opened it and nobody holds it: the guard finishes it.
        {Before::OnDemand, Ends::Committed, true, "before inner", false, "before inner", false},
        {Before::OnDemand, Ends::Thrown, true, "", false, "", false},
        // The caller started it himself, or an outer guard holds it: the inner
        // guard neither commits nor rolls back, and what it gave up is never
        // committed half.
        {Before::ByHand, Ends::Committed, false, "", true, "before inner", false},
        {Before::ByHand, Ends::Thrown, false, "", true, "", true},
        {Before::ByHand, Ends::Returned, false, "", true, "", true},
        {Before::Guarded, Ends::Committed, false, "", true, "before inner", false},
        {Before::Guarded, Ends::Thrown, false, "", true, "", true},
        {Before::Guarded, Ends::Returned, false, "", true, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "before " << int(c.before) << ", ends " << int(c.ends));
        execSql(*db, trWrite, "delete from kit_row");
        trWrite.commit();

        std::unique_ptr<TransactionGuard> outer;
        if (c.before == Before::ByHand)
            trWrite.start();
        if (c.before == Before::Guarded)
            outer = std::make_unique<TransactionGuard>(trWrite);
        if (c.before != Before::Idle)
            insert("before");

        bool owns = false;
        try {
            TransactionGuard guard(trWrite);
            owns = guard.owns();
            insert("inner");
            if (c.ends == Ends::Thrown)
                throw std::runtime_error("the scope failed");
            if (c.ends == Ends::Committed)
                guard.commit();
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(owns, c.owns);
        EXPECT_EQ(committed(), c.afterScope);
        EXPECT_EQ(trWrite.isActive(), c.activeAfterScope);

        bool refused = false;
        try {
            if (outer)
                outer->commit();
            else
                trWrite.commit();
        } catch (const DbError& e) {
            refused = true;
            EXPECT_FALSE(e.message().isEmpty());
        }
        outer.reset();
        EXPECT_EQ(refused, c.callerRefused);
        EXPECT_EQ(committed(), c.afterCaller);
        EXPECT_FALSE(trWrite.isActive());
    }
}

TEST_F(GuardTest, AnOuterGuardLeftByAnExceptionRollsBackWhatTheInnerOneCommitted)
{
    try {
        TransactionGuard outer(trWrite);
        insert("before");
        {
            TransactionGuard inner(trWrite);
            insert("inner");
            inner.commit();
        }
        throw std::runtime_error("the save failed after its helper");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(trWrite.isActive());
    EXPECT_EQ(committed(), "");

    // The transaction is free again: the next guard owns it.
    TransactionGuard next(trWrite);
    EXPECT_TRUE(next.owns());
    insert("next");
    next.commit();
    EXPECT_EQ(committed(), "next");
}
