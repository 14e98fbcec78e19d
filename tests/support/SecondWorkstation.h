#pragma once

#include "RowSnapshot.h"
#include "TestDb.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// Another workstation on the same test database: an attachment of its own,
// whose statements either commit at once or stay in a transaction left open,
// so that the rows they touched stay locked as a workstation in the middle
// of its save holds them.
class SecondWorkstation {
public:
    explicit SecondWorkstation(const TestDb& file) : db_(file.connect()) {}

    dbkit::Database& db() { return *db_; }

    // Runs the statements and commits them.
    void commit(const QStringList& sql)
    {
        dbkit::Transaction tr(*db_, dbkit::Transaction::ReadCommittedWrite);
        for (const QString& s : sql)
            dbkit::execSql(*db_, tr, s);
        tr.commit();
    }

    // Runs the statements in a transaction that stays open (a further hold
    // joins it) until release() or the end of this workstation.
    void hold(const QStringList& sql)
    {
        if (!held_)
            held_ = std::make_unique<dbkit::Transaction>(*db_, dbkit::Transaction::ReadCommittedWrite);
        for (const QString& s : sql)
            dbkit::execSql(*db_, *held_, s);
    }
    // Lets go of what hold() locked; nothing of it is kept.
    void release()
    {
        if (held_ && held_->isActive())
            held_->rollback();
        held_.reset();
    }

    // One value as this workstation reads it now.
    QVariant value(const QString& sql)
    {
        dbkit::Transaction tr(*db_, dbkit::Transaction::ReadCommittedRead);
        return dbkit::selectValue(*db_, tr, sql);
    }

    ~SecondWorkstation() { release(); }

private:
    std::unique_ptr<dbkit::Database> db_;
    std::unique_ptr<dbkit::Transaction> held_;
};

// Two attachments to one fresh test database: this workstation's (`mine`)
// and another's (`peer`), for what one of them sees of the other's work.
struct TwoAttachments : ::testing::Test {
    TestDb file;
    std::unique_ptr<dbkit::Database> mine = file.connect();
    SecondWorkstation peer{file};
};

// A check that meets rows held by another workstation's unfinished change
// fails at once as a lock conflict, not as a row changed.
inline void ExpectLockConflict(const std::function<void()>& check)
{
    try {
        check();
        ADD_FAILURE() << "a row held elsewhere passed";
    } catch (const dbkit::RowChangedError&) {
        ADD_FAILURE() << "held is not changed";
    } catch (const dbkit::DbError& e) {
        EXPECT_TRUE(e.message().contains("lock conflict") || e.message().contains("deadlock"))
            << e.message().toStdString();
    }
}
