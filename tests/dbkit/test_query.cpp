#include "TestDb.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using namespace dbkit;

namespace {

struct QueryTest : ::testing::Test {
    TestDb file;
    std::unique_ptr<Database> db = file.connect();
    Transaction tr{*db, Transaction::ReadCommittedWrite};

    void SetUp() override
    {
        db->executeImmediate("create table kit_types (id integer not null primary key, s varchar(40), "
                             "c char(3), big bigint, n numeric(15,2), d double precision, ts timestamp, "
                             "dt date, tm time, tb blob sub_type 1, bb blob sub_type 0, b boolean)");
    }
};

} // namespace

TEST_F(QueryTest, ValuesOfEveryKindRoundTripThroughParameters)
{
    const QDateTime ts(QDate(2012, 3, 26), QTime(8, 30, 15));
    const QByteArray binary("\x00\x01\xff\x42" "BM", 6);
    Query ins(*db, tr);
    ins.setSql("insert into kit_types (id, s, c, big, n, d, ts, dt, tm, tb, bb, b) "
               "values (:id, :s, :c, :big, :n, :d, :ts, :dt, :tm, :tb, :bb, :b)");
    ins.setParam("id", 1);
    ins.setParam("s", QString("Иванов 'Иван' \"И.\""));
    ins.setParam("c", "Y");
    ins.setParam("big", qlonglong(1) << 40);
    ins.setParam("n", 1234.5);
    ins.setParam("d", 0.125);
    ins.setParam("ts", ts);
    ins.setParam("dt", QDate(1999, 12, 31));
    ins.setParam("tm", QTime(23, 59, 58));
    ins.setParam("tb", QString("Пропуск разрешён"));
    ins.setParam("bb", binary);
    ins.setParam("b", true);
    ins.exec();
    EXPECT_EQ(ins.rowsAffected(), 1);
    tr.commit();

    Query q(*db, tr);
    q.setSql("select * from kit_types where id = :ID");
    q.setParam("id", 1);
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.value("S").toString(), "Иванов 'Иван' \"И.\"");
    EXPECT_EQ(q.value("c").toString(), "Y") << "CHAR values come without their padding";
    EXPECT_EQ(q.value("big").toLongLong(), qlonglong(1) << 40);
    EXPECT_DOUBLE_EQ(q.value("n").toDouble(), 1234.5);
    EXPECT_DOUBLE_EQ(q.value("d").toDouble(), 0.125);
    EXPECT_EQ(q.value("ts").toDateTime(), ts);
    EXPECT_EQ(q.value("dt").toDate(), QDate(1999, 12, 31));
    EXPECT_EQ(q.value("tm").toTime(), QTime(23, 59, 58));
    EXPECT_EQ(q.value("tb").toString(), "Пропуск разрешён");
    EXPECT_EQ(q.value("bb").toByteArray(), binary);
    EXPECT_TRUE(q.value("b").toBool());
    EXPECT_FALSE(q.next());
    EXPECT_THROW(q.value("no_such_column"), DbError);

    // The database keeps its own character set; the text arrives intact in
    // the server's view too.
    EXPECT_EQ(selectValue(*db, tr, "select char_length(s) from kit_types where id = 1").toInt(), 18);
    EXPECT_EQ(selectValue(*db, tr, "select upper(tb) from kit_types where id = 1").toString(), "ПРОПУСК РАЗРЕШЁН");
}

TEST_F(QueryTest, NullsAndRepeatedNamedParameters)
{
    Query ins(*db, tr);
    ins.setSql("insert into kit_types (id, s, n) values (:id, :s, :id * 2)");
    ins.setParam("id", 7);
    ins.setParam("s", QVariant());
    ins.exec();
    Query q(*db, tr);
    q.setSql("select s, n, ts from kit_types where id = :id and (:id = 7 or s = ':not_a_param')");
    q.setParam("id", 7);
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_TRUE(q.value("s").isNull());
    EXPECT_DOUBLE_EQ(q.value("n").toDouble(), 14.0);
    EXPECT_TRUE(q.value("ts").isNull());
}

TEST_F(QueryTest, ReturningExecuteProcedureAndGenerators)
{
    db->executeImmediate("create generator kit_id_gen");
    db->executeImmediate("create procedure kit_sum (a integer, b integer) returns (s integer) as "
                         "begin s = a + b; end");
    Query q(*db, tr);
    q.setSql("insert into kit_types (id, s) values (gen_id(kit_id_gen, 1), 'x') returning id");
    q.exec();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.value("id").toInt(), 1);
    q.setSql("execute procedure kit_sum(:a, :b)");
    q.setParam("a", 2);
    q.setParam("b", 40);
    q.exec();
    EXPECT_EQ(q.value("s").toInt(), 42);
    tr.commit();
    EXPECT_EQ(db->genId("KIT_ID_GEN"), 2);
    EXPECT_EQ(db->genId("kit_id_gen", 0), 2) << "unquoted names resolve in any case";
}

TEST_F(QueryTest, ATextLongerThanItsColumnFailsWithTheServersMessage)
{
    Query q(*db, tr);
    q.setSql("insert into kit_types (id, c) values (1, :c)");
    q.setParam("c", "ABCD");
    try {
        q.exec();
        FAIL() << "a four-letter value went into char(3)";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("truncation")) << e.message().toStdString();
    }
    tr.rollback();
}

TEST(DatabaseOpen, BadTargetsGiveTheServersTextAndNoConnection)
{
    const QString notFirebird = testTempDir() + "/not-a-database.fdb";
    {
        QFile f(notFirebird);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(40000, 'x'));
    }
    struct Case {
        QString name;
        QString mustContain;
    } cases[] = {
        {testTempDir() + "/missing/none.fdb", "No such file"},
        {notFirebird, "not a valid database"},
        {"127.0.0.1/1:" + testTempDir() + "/x.fdb", "Unable to complete network request"},
    };
    for (const Case& c : cases) {
        Database db;
        db.setDatabaseName(c.name);
        try {
            db.connect();
            ADD_FAILURE() << "connected to " << c.name.toStdString();
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains(c.mustContain, Qt::CaseInsensitive))
                << c.name.toStdString() << ": " << e.message().toStdString();
        }
        EXPECT_FALSE(db.isConnected());
    }
    EXPECT_FALSE(QFile::exists(testTempDir() + "/missing/none.fdb"));
    QFile f(notFirebird);
    EXPECT_EQ(f.size(), 40000) << "a failed open writes nothing";
}
