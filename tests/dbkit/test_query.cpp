/*
 * Exercises parameters, result values and errors of Query against a Firebird database made for
 * each test. Values are written through one Query and read back through another on the same
 * transaction, so the checks see rows that are not yet committed. The last test stands apart from
 * the fixture and covers connections that must not open. Failures are expected as DbError, and the
 * tests that look at its message match a fragment of it.
 */
#include "TestDb.h"

#include <QDateTime>
#include <QFile>

#include <limits>

#include <gtest/gtest.h>

using namespace dbkit;

namespace {

// Member order matters: db connects to file and tr works on db, so they are built in that order
// and destroyed in reverse, the transaction first and the database file last.
struct QueryTest : ::testing::Test {
    TestDb file;
    std::unique_ptr<Database> db = file.connect();
    Transaction tr{*db, Transaction::ReadCommittedWrite};

    void SetUp() override
    {
        // The table is made through the connection, not through tr; tr is read committed and so
        // sees it once that work is committed. All columns but the key accept null, which lets a
        // test insert only the ones it needs.
        db->executeImmediate("create table kit_types (id integer not null primary key, s varchar(40), "
                             "c char(3), big bigint, n numeric(15,2), d double precision, ts timestamp, "
                             "dt date, tm time, tb blob sub_type 1, bb blob sub_type 0, b boolean)");
    }
};

} // namespace

TEST_F(QueryTest, ValuesOfEveryKindRoundTripThroughParameters)
{
    const QDateTime ts(QDate(2012, 3, 26), QTime(8, 30, 15));
    // The literal is split because a hex escape takes every hex digit after it, so the B would be
    // read as part of \x42. The explicit length 6 keeps the leading zero byte from ending the
    // array at once.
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
    // The parameter is written :ID but set as "id", and columns are asked for as both "S" and "c",
    // so names must match in any case.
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
    // Upper-casing Cyrillic works only if the server knows the blob's character set, so this
    // catches text that merely came back as the same bytes.
    EXPECT_EQ(selectValue(*db, tr, "select upper(tb) from kit_types where id = 1").toString(), "ПРОПУСК РАЗРЕШЁН");
}

// One prepared statement executed again and again with values of whatever
// Qt type the caller has: a number, moment or date travels as such, anything
// else as text the server converts, and a parameter that was given one kind
// takes the other on a later execution.
TEST_F(QueryTest, AParameterTakesAValueOfAnyTypeExecutionAfterExecution)
{
    const QDateTime ms(QDate(2026, 1, 1), QTime(23, 59, 59, 987));
    // The plain fields are what goes in, the Was fields what must come out. s and d have no Was
    // field: they are compared with the input's own conversion, so 17 is expected back as "17" and
    // a null string passes as an empty one.
    const struct {
        const char* what;
        QVariant id, s, big, n, d, ts, dt;
        qlonglong bigWas;
        double nWas;
        QDateTime tsWas;
        QDate dtWas;
    } cases[] = {
        {"as their kinds", 1, "a", qlonglong(1) << 40, 2, 0.5, ms, QDate(2000, 2, 29), qlonglong(1) << 40, 2.0, ms,
         QDate(2000, 2, 29)},
        {"as texts", "2", 17, "-9223372036854775808", "3.25", "0.25", "2012-03-26 08:30:15", "2012-03-26",
         std::numeric_limits<qlonglong>::min(), 3.25, QDateTime(QDate(2012, 3, 26), QTime(8, 30, 15)),
         QDate(2012, 3, 26)},
        {"as kinds again", 3, QString(), std::numeric_limits<qlonglong>::max(), 7, 1.0 / 3,
         QDateTime(QDate(1900, 1, 1), QTime(0, 0)), QDate(9999, 12, 31), std::numeric_limits<qlonglong>::max(), 7.0,
         QDateTime(QDate(1900, 1, 1), QTime(0, 0)), QDate(9999, 12, 31)},
        {"a date for a moment, a float for a whole number, a Russian date", qulonglong(4), "b", 5.0, qint16(9), float(0.75),
         QDate(2026, 12, 13), "13.12.2026", 5, 9.0,
         QDateTime(QDate(2026, 12, 13), QTime(0, 0)), QDate(2026, 12, 13)},
    };
    // Prepared once outside the loop on purpose: big, for instance, is given a number, then a
    // text, then a number, then a double by the same statement.
    Query ins(*db, tr);
    ins.setSql("insert into kit_types (id, s, big, n, d, ts, dt) values (:id, :s, :big, :n, :d, :ts, :dt)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ins.setParam("id", c.id);
        ins.setParam("s", c.s);
        ins.setParam("big", c.big);
        ins.setParam("n", c.n);
        ins.setParam("d", c.d);
        ins.setParam("ts", c.ts);
        ins.setParam("dt", c.dt);
        ins.exec();
        Query q(*db, tr);
        q.setSql("select * from kit_types where id = ?");
        // An unnamed ? is addressed by position, counted from 0. The id keeps the case's own type
        // here too, so the second case looks its row up with the text "2".
        q.setParam(0, c.id);
        q.open();
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(q.value("s").toString(), c.s.toString());
        EXPECT_EQ(q.value("big").toLongLong(), c.bigWas);
        EXPECT_DOUBLE_EQ(q.value("n").toDouble(), c.nWas);
        EXPECT_DOUBLE_EQ(q.value("d").toDouble(), c.d.toDouble());
        EXPECT_EQ(q.value("ts").toDateTime(), c.tsWas);
        EXPECT_EQ(q.value("dt").toDate(), c.dtWas);
    }
    // A whole number too large for its column is the server's error, as its
    // text would be.
    ins.setParam("id", qlonglong(1) << 40);
    EXPECT_THROW(ins.exec(), DbError);
    // The failed insert undoes only itself: the four uncommitted rows of the loop are still there
    // and the transaction still answers.
    EXPECT_EQ(selectValue(*db, tr, "select count(*) from kit_types").toInt(), 4);
}

// One setParam must fill every place its name appears in: id 7 gives both the key and n = 7 * 2 =
// 14. A colon inside a quoted literal must stay text, or the select would wait for a parameter
// nobody sets.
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

// Statements that return a single row run through exec(), without open(), and their values are
// read straight after. The same Query then takes a different statement.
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
    // The insert drew 1 from the new generator, so the next value is 2; a step of 0 then reads it
    // without advancing, which is why the second call also gives 2.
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

// Covers a path that does not exist, a file that is no database, and a host/port target that
// cannot be reached. After each failed connect() the object must report itself unconnected.
TEST(DatabaseOpen, BadTargetsGiveTheServersTextAndNoConnection)
{
    const QString notFirebird = testTempDir() + "/not-a-database.fdb";
    {
        // The inner scope closes the file, so all 40000 bytes are on disk before the engine tries
        // to open it.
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
            // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining targets are
            // still tried.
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
