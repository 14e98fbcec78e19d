// A detail list an editor read and saves as the operator's changes: the
// check, in the save's own transaction, that the list stored is still the
// one read, and the writes of a membership's changes.
#include "SecondWorkstation.h"
#include "TestDb.h"

#include "DetailRows.h"

#include <gtest/gtest.h>

using namespace dbkit;

namespace {

// Master 1 holds members 1..4 with a value each; the operator sees only the
// members listed in kit_seen (not 4), so 4 is none of his business.
struct DetailLists : TwoAttachments {
    const DetailColumns Members{"kit_member", "master", "k", {"v"}};
    const QString Seen = "k in (select s.k from kit_seen s)";

    void SetUp() override
    {
        mine->executeImmediate("create table kit_member (master integer not null, k integer not null, "
                               "v varchar(10), primary key (master, k))");
        mine->executeImmediate("create table kit_seen (k integer not null primary key)");
        Transaction tr(*mine, Transaction::ReadCommittedWrite);
        for (const char* sql : {"insert into kit_member values (1, 1, 'a')", "insert into kit_member values (1, 2, 'b')",
                                "insert into kit_member values (1, 3, null)", "insert into kit_member values (1, 4, 'd')",
                                "insert into kit_member values (2, 1, 'z')", "insert into kit_seen values (1)",
                                "insert into kit_seen values (2)", "insert into kit_seen values (3)",
                                "insert into kit_seen values (5)"})
            execSql(*mine, tr, sql);
        tr.commit();
    }

    // The list as the editor read it.
    DetailSnapshot loaded()
    {
        DetailSnapshot s(Members, 1, Seen);
        s.add(1, {"a"});
        s.add(2, {"b"});
        s.add(3, {QVariant()});
        return s;
    }

    QString list(int master)
    {
        return peer.value("select list(k||'='||coalesce(v, '-'), ',') from (select k, v from kit_member where "
                          "master=" + QString::number(master) + " order by k)")
            .toString();
    }
};

} // namespace

TEST_F(DetailLists, AListChangedMeanwhileWithinTheOperatorsViewIsRefusedAndNamesTheRows)
{
    struct Case {
        const char* change; // committed elsewhere between the read and the save
        const char* named;  // what the refusal names; empty when the save may go on
    } const cases[] = {
        {"delete from kit_member where master=1 and k=2", "удалены k=2"},
        {"update kit_member set v='x' where master=1 and k=3", "изменены k=3"},
        {"update kit_member set v=null where master=1 and k=1", "изменены k=1"},
        {"insert into kit_member values (1, 5, 'e')", "добавлены k=5"},
        {"update kit_member set master=2 where master=1 and k=2", "удалены k=2"},
        // Outside what he was shown, or another master's: none of his.
        {"update kit_member set v='x' where master=1 and k=4", ""},
        {"insert into kit_member values (1, 6, 'f')", ""},
        {"update kit_member set v='y' where master=2 and k=1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const DetailSnapshot read = loaded();
        peer.commit({c.change});
        Transaction save(*mine, Transaction::ReadCommittedWrite);
        try {
            read.verify(*mine, save);
            EXPECT_STREQ(c.named, "");
        } catch (const RowChangedError& e) {
            EXPECT_EQ(e.kind(), RowChangedError::Changed);
            EXPECT_EQ(e.table(), "kit_member");
            EXPECT_TRUE(QString(c.named).size() > 0 && e.message().contains(c.named)) << e.message().toStdString();
        }
        save.rollback();
        peer.commit({"delete from kit_member", "insert into kit_member values (1, 1, 'a')",
                     "insert into kit_member values (1, 2, 'b')", "insert into kit_member values (1, 3, null)",
                     "insert into kit_member values (1, 4, 'd')", "insert into kit_member values (2, 1, 'z')"});
    }
    // A list never read guards nothing.
    Transaction save(*mine, Transaction::ReadCommittedWrite);
    EXPECT_NO_THROW(DetailSnapshot().verify(*mine, save));
    save.rollback();
}

TEST_F(DetailLists, TheCheckedRowsStayLockedUntilTheSaveEnds)
{
    const DetailSnapshot read = loaded();
    Transaction save(*mine, Transaction::ReadCommittedWrite);
    read.verify(*mine, save);
    // Between the check and the writes nobody can change a row read.
    Transaction late(peer.db(), Transaction::ReadCommittedWrite);
    EXPECT_THROW(execSql(peer.db(), late, "delete from kit_member where master=1 and k=2"), DbError);
    late.rollback();
    save.commit();

    // A change still being made elsewhere fails the check at once.
    peer.hold({"update kit_member set v='q' where master=1 and k=1"});
    Transaction save2(*mine, Transaction::ReadCommittedWrite);
    ExpectLockConflict([&] { read.verify(*mine, save2); });
    save2.rollback();
    peer.release();
}

TEST_F(DetailLists, AMembershipIsWrittenAsTheOperatorsChanges)
{
    const DetailSnapshot read = loaded();
    // 2 taken out, 5 put in, 1 taken out and put back, 3 left alone.
    const QList<int> shown = {3, 1, 5};
    EXPECT_EQ(read.added(shown), QList<int>({5}));
    EXPECT_EQ(read.removed(shown), QList<int>({2}));
    EXPECT_TRUE(read.holds(1, {"a"}));
    EXPECT_TRUE(read.holds(3, {QVariant()}));
    EXPECT_FALSE(read.holds(3, {""}));
    EXPECT_FALSE(read.holds(4, {"d"}));

    Transaction save(*mine, Transaction::ReadCommittedWrite);
    Members.saveMembers(*mine, save, 1, read.added(shown), read.removed(shown), {"v='new'"});
    save.commit();
    EXPECT_EQ(list(1), "1=a,3=-,4=d,5=new");
    EXPECT_EQ(list(2), "1=z");

    // A member to take out that is gone already: refused, nothing written.
    Transaction again(*mine, Transaction::ReadCommittedWrite);
    EXPECT_THROW(Members.saveMembers(*mine, again, 1, {6}, {2, 3}), RowChangedError);
    again.rollback();
    EXPECT_EQ(list(1), "1=a,3=-,4=d,5=new");
}
