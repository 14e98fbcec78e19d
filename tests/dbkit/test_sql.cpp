#include "TestDb.h"

#include <QLocale>

#include <clocale>

#include <gtest/gtest.h>

TEST(SqlLiterals, NumbersUseAPointWhateverTheLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    std::setlocale(LC_ALL, "ru_RU.UTF-8");
    struct {
        double v;
        const char* text;
    } cases[] = {{1.5, "1.5"}, {2.0, "2"}, {0.001, "0.001"}, {-3.25, "-3.25"}, {1000000.0, "1000000"}};
    for (const auto& c : cases)
        EXPECT_EQ(Sql::num(c.v), c.text);
    EXPECT_EQ(Sql::literal(QVariant(1.5)), "1.5");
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
