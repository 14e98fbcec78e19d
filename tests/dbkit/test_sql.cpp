/*
 * Checks the helpers that turn values into SQL text or a server database name, in part by
 * comparing strings and in part by asking a database. The number, date and server name tests need
 * no connection. The quoting, character set and id list tests open a TestDb, run the helper's text
 * inside a read transaction and compare the server's answer with the expected one. Cases sit in
 * tables walked by a loop, so a new case is a new row. The number test changes process-wide
 * locales and has to put them back.
 */
#include "TestDb.h"

#include <QLocale>
#include <QRegularExpression>

#include <clocale>

#include <gtest/gtest.h>

TEST(SqlLiterals, NumbersUseAPointWhateverTheLocale)
{
    const QLocale saved;
    // Qt's default locale and the C locale are separate settings, so both are switched. Russian
    // writes 1.5 as 1,5, and in SQL that comma would separate two values.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    std::setlocale(LC_ALL, "ru_RU.UTF-8");
    // Whole numbers carry no ".0", and 1000000 must not turn into 1e+06, as six significant digits
    // would make it.
    struct {
        double v;
        const char* text;
    } cases[] = {{1.5, "1.5"}, {2.0, "2"}, {0.001, "0.001"}, {-3.25, "-3.25"}, {1000000.0, "1000000"}};
    for (const auto& c : cases)
        EXPECT_EQ(Sql::num(c.v), c.text);
    EXPECT_EQ(Sql::literal(QVariant(1.5)), "1.5");
    // The EXPECTs above do not leave the test on a mismatch, so the locales are put back for the
    // tests that follow.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(saved);
}

TEST(SqlLiterals, DatesAndTimestamps)
{
    EXPECT_EQ(Sql::dateTime(QDateTime(QDate(2012, 3, 26), QTime(7, 5, 9))), "'2012-03-26 07:05:09'");
    EXPECT_EQ(Sql::date(QDate(2024, 1, 2)), "'2024-01-02'");
    EXPECT_EQ(Sql::literal(QVariant()), "null");
}

TEST(SqlLiterals, QuotedTextComesBackUnchanged)
{
    TestDb file;
    auto db = file.connect();
    dbkit::Transaction tr(*db, dbkit::Transaction::ReadCommittedRead);
    // The null string is last: QString treats null and empty as equal, so it passes whether the
    // server returns null or ''.
    for (const QString& text : {QString("O'Brien"), QString("''"), QString("'; drop table opers; --"),
                               QString("Кавычки «ёлочки» и 'лапки'"), QString()}) {
        EXPECT_EQ(dbkit::selectValue(*db, tr, "select cast(" + Sql::quote(text) +
                                                  " as varchar(100)) from rdb$database")
                      .toString(),
                  text);
    }
}

// The client takes the host to end at the first colon: an IPv6 address
// must come in brackets.
TEST(ServerDatabaseNames, HostPortAndBaseWithAnIpv6AddressInBrackets)
{
    struct {
        QString host;
        int port;
        QString base;
        QString expected;
    } cases[] = {
        {"localhost", 3050, "skudorvex", "localhost/3050:skudorvex"},
        {" server1 ", 3051, "skudorvex", "server1/3051:skudorvex"},
        {"192.0.2.7", 3050, "/var/lib/firebird/3.0/data/skd_orvex.fdb",
         "192.0.2.7/3050:/var/lib/firebird/3.0/data/skd_orvex.fdb"},
        {"fd00::2", 3050, "skudorvex", "[fd00::2]/3050:skudorvex"},
        {"::1", 3050, "skudorvex", "[::1]/3050:skudorvex"},
        {"fe80::1%eth0", 3050, "skudorvex", "[fe80::1%eth0]/3050:skudorvex"},
        {"[2001:db8::1]", 3050, "skudorvex", "[2001:db8::1]/3050:skudorvex"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dbkit::serverDatabaseName(c.host, c.port, c.base), c.expected) << c.host.toStdString();
}

// What the database's character set holds is asked of the database itself:
// the check and the server agree on every character, and name the ones left
// out each once.
TEST(SqlLiterals, UnstorableCharactersAreThoseTheDatabaseRefuses)
{
    TestDb file;
    auto db = file.connect();
    dbkit::Transaction tr(*db, dbkit::Transaction::ReadCommittedRead);
    // The expected text keeps the order of first appearance: "日本日" gives "日本".
    const struct {
        QString text;
        QString unstorable;
    } cases[] = {
        {"Иванов Ёж ёлка", ""},
        {"№ 5 — «цитата» … €1 ©", ""},
        {"Ґанок, Їжак, Ўзбек, Ђ", ""},
        {QString(QChar(0x00A0)) + QChar(0x2122), ""},
        {"Müller", "ü"},
        {"日本日", "日本"},
        {"мир 😀", "😀"},
        {QString(QChar(0x02DC)), QString(QChar(0x02DC))}, // the one gap of the upper half
        {"Ελλάς", "Ελάς"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Sql::unstorable(c.text), c.unstorable);
        // Walks code points, not UTF-16 units: 😀 is two units, and half of it could not be sent as
        // a character.
        for (const uint ch : c.text.toUcs4()) {
            const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&ch), 1);
            bool stored = true;
            try {
                dbkit::selectValue(*db, tr, "select cast(:t as varchar(4) character set win1251) from rdb$database",
                                   dbkit::Params({{"t", one}}));
            } catch (const dbkit::DbError&) {
                stored = false;
            }
            EXPECT_EQ(stored, !c.unstorable.contains(one)) << one.toStdString();
        }
    }
}

TEST(SqlIdLists, EveryIdIsBoundAndLongListsStayWithinTheServersLimit)
{
    TestDb file;
    auto db = file.connect();
    db->executeImmediate("create table kit_ids (id integer not null primary key)");
    db->executeImmediate("execute block as declare i integer = 1; begin while (i <= 2500) do begin "
                         "insert into kit_ids values (:i); i = i + 1; end end");
    const auto firstIds = [](int n) {
        QList<int> ids;
        for (int i = 1; i <= n; ++i)
            ids << i;
        return ids;
    };
    struct {
        int ids;
        Sql::IfNoIds ifNone;
        int rows;
    } cases[] = {
        {0, Sql::IfNoIds::MatchAll, 2500}, {0, Sql::IfNoIds::MatchNone, 0}, {1, Sql::IfNoIds::MatchNone, 1},
        {1000, Sql::IfNoIds::MatchNone, 1000}, {1001, Sql::IfNoIds::MatchAll, 1001}, {2500, Sql::IfNoIds::MatchNone, 2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ids);
        dbkit::Params params;
        // The condition is appended straight after "1=1", so unless it is empty it must bring its
        // own "and". The call also fills params, which the query below needs.
        const QString cond = Sql::idIn("k.id", firstIds(c.ids), params, "id", c.ifNone);
        // Looks for a free-standing number of two or more digits. A parameter name such as id12
        // does not match, as there is no word boundary between its letters and digits.
        EXPECT_FALSE(cond.contains(QRegularExpression("\\b[0-9]{2,}\\b"))) << "ids are bound, not written";
        dbkit::Transaction tr(*db, dbkit::Transaction::ReadCommittedRead);
        EXPECT_EQ(dbkit::selectValue(*db, tr, "select count(*) from kit_ids k where 1=1" + cond, params).toInt(),
                  c.rows);
    }
}
