// A row an editor read and is about to write back whole: the check, in the
// save's own transaction, that nobody changed or removed it meanwhile.
#include "SecondWorkstation.h"
#include "TestDb.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>

using namespace dbkit;

namespace {

struct RowSnapshots : TwoAttachments {
    Database* editor = mine.get();
    Database* other = &peer.db();

    void SetUp() override
    {
        editor->executeImmediate("create table kit_person (id integer not null primary key, name varchar(30), "
                                 "phone varchar(20), born date, seen timestamp, n integer, note varchar(20))");
        reset();
    }

    void reset()
    {
        editor->executeImmediate("update or insert into kit_person values (1, 'Петров', '111', '1980-05-01', "
                                 "'2024-01-02 03:04:05.678', 7, null) matching (id)");
    }

    // What the editor read, through the statement that filled it.
    RowSnapshot loaded(const QStringList& columns = {"name", "phone", "born", "seen", "n", "note"})
    {
        Transaction tr(*editor, Transaction::ReadCommittedRead);
        Query q(*editor, tr);
        q.setSql("select * from kit_person where id=1");
        q.open();
        return RowSnapshot::taken("kit_person", "id", 1, q, columns);
    }

    // Another workstation's committed statement.
    void elsewhere(const QString& sql)
    {
        Transaction tr(*other, Transaction::ReadCommittedWrite);
        execSql(*other, tr, sql);
        tr.commit();
    }
};

} // namespace

TEST_F(RowSnapshots, AChangeOfAKeptColumnMeanwhileIsRefusedAndNamesTheColumn)
{
    struct Case {
        const char* change; // committed elsewhere between the read and the save
        const char* differs; // the columns named, empty when the save may go on
        bool deleted = false;
    } const cases[] = {
        {"", ""},
        {"update kit_person set phone='222' where id=1", "phone"},
        {"update kit_person set note='новое' where id=1", "note"}, // null to a value
        {"update kit_person set born=null where id=1", "born"},     // a value to null
        {"update kit_person set seen='2024-01-02 03:04:05.679' where id=1", "seen"},
        {"update kit_person set n=8, name='Иванов' where id=1", "name, n"},
        // Written with the same values: nothing of the editor's is at stake.
        {"update kit_person set phone='111', n=7 where id=1", ""},
        {"delete from kit_person where id=1", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        reset();
        const RowSnapshot row = loaded();
        if (*c.change)
            elsewhere(c.change);
        Transaction save(*editor, Transaction::ReadCommittedWrite);
        try {
            row.verify(*editor, save);
            EXPECT_TRUE(QString(c.differs).isEmpty() && !c.deleted) << "passed";
        } catch (const RowChangedError& e) {
            EXPECT_EQ(e.kind(), c.deleted ? RowChangedError::Deleted : RowChangedError::Changed);
            EXPECT_EQ(e.columns().join(", "), c.differs);
            EXPECT_TRUE(e.message().contains(c.deleted ? "удалена на другом рабочем месте"
                                                       : "изменено на другом рабочем месте"))
                << e.message().toStdString();
        }
        save.rollback();
    }
}

TEST_F(RowSnapshots, ColumnsNotKeptMayChangeAndTheKeyAloneAsksForTheRow)
{
    const RowSnapshot row = loaded({"name"});
    elsewhere("update kit_person set phone='999', n=0 where id=1");
    Transaction save(*editor, Transaction::ReadCommittedWrite);
    EXPECT_NO_THROW(row.verify(*editor, save));
    save.rollback();

    RowSnapshot bare("kit_person", "id", 1);
    EXPECT_NO_THROW(bare.verify(*editor, save));
    save.rollback();
    elsewhere("delete from kit_person where id=1");
    EXPECT_THROW(bare.verify(*editor, save), RowChangedError);
    save.rollback();

    // A snapshot that names no row guards nothing.
    EXPECT_NO_THROW(RowSnapshot().verify(*editor, save));
}

TEST_F(RowSnapshots, TheCheckedRowStaysLockedUntilTheSaveEnds)
{
    const RowSnapshot row = loaded();
    Transaction save(*editor, Transaction::ReadCommittedWrite);
    row.verify(*editor, save);
    // Between the check and the write nobody can slip a change in.
    Transaction late(*other, Transaction::ReadCommittedWrite);
    EXPECT_THROW(execSql(*other, late, "update kit_person set phone='333' where id=1"), DbError);
    late.rollback();
    execSql(*editor, save, "update kit_person set phone='444' where id=1");
    save.commit();

    // And a change still being made elsewhere fails the check at once
    // instead of being overwritten after it commits.
    const RowSnapshot again = loaded();
    Transaction busy(*other, Transaction::ReadCommittedWrite);
    execSql(*other, busy, "update kit_person set note='x' where id=1");
    Transaction save2(*editor, Transaction::ReadCommittedWrite);
    ExpectLockConflict([&] { again.verify(*editor, save2); });
    save2.rollback();
    busy.rollback();
}

TEST_F(RowSnapshots, ValuesOfOneColumnCompareByValue)
{
    struct Case {
        QVariant a, b;
        bool same;
    } const cases[] = {
        {QVariant(7), QVariant(qlonglong(7)), true},
        {QVariant(7), QVariant(short(8)), false},
        {QVariant(QString("N")), QVariant(QString("N")), true},
        {QVariant(QString("")), QVariant(QMetaType(QMetaType::QString)), false},
        {QVariant(QMetaType(QMetaType::QDate)), QVariant(QMetaType(QMetaType::QDate)), true},
        {QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678))),
         QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 679))), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.toString().toStdString() + " / " + c.b.toString().toStdString());
        EXPECT_EQ(SameColumnValue(c.a, c.b), c.same);
        EXPECT_EQ(SameColumnValue(c.b, c.a), c.same);
    }
}

TEST_F(RowSnapshots, OneColumnListGuardsWhatItsUpdateWrites)
{
    const RowColumns person("kit_person", "id", {"name", "phone"}, {"seen"});
    EXPECT_EQ(person.updateSql("seen=current_timestamp"),
              "update kit_person set name=:name, phone=:phone, seen=current_timestamp where id=:id");

    // The snapshot keeps the written columns and the stamp, nothing else.
    RowSnapshot row;
    {
        Transaction tr(*editor, Transaction::ReadCommittedRead);
        Query q(*editor, tr);
        q.setSql("select * from kit_person where id=1");
        q.open();
        row = person.taken(1, q);
    }
    EXPECT_EQ(row.columns(), QStringList({"name", "phone", "seen"}));
    elsewhere("update kit_person set n=8 where id=1");
    {
        Transaction save(*editor, Transaction::ReadCommittedWrite);
        EXPECT_NO_THROW(row.verify(*editor, save)) << "a column the editor does not write may change";
        EXPECT_EQ(person.update(*editor, save, 1, Params({{"name", "Иванов"}, {"phone", "333"}}),
                                "seen=current_timestamp"),
                  1);
        save.commit();
    }
    EXPECT_EQ(peer.value("select name || ' ' || phone || ' ' || n from kit_person where id=1").toString(),
              "Иванов 333 8");
    EXPECT_EQ(peer.value("select count(*) from kit_person where seen > '2024-01-02 03:04:06'").toInt(), 1);

    // Another save that only rewrote what is kept beside the row shows
    // through the stamp it set.
    {
        Transaction tr(*editor, Transaction::ReadCommittedRead);
        Query q(*editor, tr);
        q.setSql("select * from kit_person where id=1");
        q.open();
        row = person.taken(1, q);
    }
    elsewhere("update kit_person set seen='2030-01-01 00:00:00' where id=1");
    {
        Transaction save(*editor, Transaction::ReadCommittedWrite);
        try {
            row.verify(*editor, save);
            ADD_FAILURE() << "the stamp's change passed";
        } catch (const RowChangedError& e) {
            EXPECT_EQ(e.columns(), QStringList{"seen"});
        }
        save.rollback();
    }

    // A column left without a value is refused before anything is written,
    // instead of becoming null.
    Transaction save(*editor, Transaction::ReadCommittedWrite);
    EXPECT_THROW(person.update(*editor, save, 1, Params({{"name", "Сидоров"}})), DbError);
    save.rollback();
    EXPECT_EQ(peer.value("select name || ' ' || phone from kit_person where id=1").toString(), "Иванов 333");
}
