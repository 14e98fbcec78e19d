// The same code on a real Firebird server (one of the test's own):
// host/port:path instead of a file.
#include "FbServer.h"
#include "Peer.h"
#include "TestDb.h"
#include "Wait.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace dbkit;

TEST(RealServer, HostPortPathOpensTheSameDatabaseAndCarriesEvents)
{
    FbServer server;
    QString why;
    if (!server.start(testTempDir() + "/real-server", &why))
        SKIP_WITHOUT_PEER(why.toStdString());

    TestDb file;
    const QString path = file.path();
    Database db;
    db.setDatabaseName(server.databaseName(path));
    db.setUserName("SYSDBA");
    db.setPassword(server.password);
    db.setRole("rorvex");
    db.connect();
    // The server (in its default mode) shares one page cache among its
    // attachments; the embedded engine (its classic shared mode) gives each
    // its own.
    EXPECT_FALSE(db.hasOwnPageCache());
    Database embedded;
    embedded.setDatabaseName(testTemplatePath());
    embedded.connect();
    EXPECT_TRUE(embedded.hasOwnPageCache());
    EXPECT_GT(embedded.pageBuffers(), 0);
    embedded.disconnect();
    db.executeImmediate("create table srv_t (id integer, s varchar(20))");
    Transaction tr(db, Transaction::ReadCommittedWrite);
    execSql(db, tr, "insert into srv_t values (1, 'Сервер')");
    tr.commit();
    EXPECT_EQ(selectValue(db, tr, "select s from srv_t").toString(), "Сервер");
    tr.commit();

    EventAlerter alerter(db);
    alerter.setEvents({"command_executed"});
    alerter.registerEvents();
    int got = 0;
    QObject::connect(&alerter, &EventAlerter::eventAlert, [&](const QString&, int) { ++got; });
    Database other;
    other.setDatabaseName(server.databaseName(path));
    other.setUserName("SYSDBA");
    other.setPassword(server.password);
    other.connect();
    other.executeImmediate("execute block as begin post_event 'command_executed'; end");
    EXPECT_TRUE(waitFor([&] { return got > 0; }, 10000)) << "an event crossed the network";

    Database wrong;
    wrong.setDatabaseName(server.databaseName(path));
    wrong.setUserName("SYSDBA");
    wrong.setPassword("not-the-password");
    try {
        wrong.connect();
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("user name and password")) << e.message().toStdString();
    }

    alerter.unregisterEvents();
    other.disconnect();
    db.disconnect();
}

// Another program holds the port the server would take: the server is
// started on another, and the port it names is its own.
TEST(RealServer, APortAnotherProgramHoldsIsLeftForAnother)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    FbServer server;
    server.port = other.serverPort();
    QString why;
    if (!server.start(testTempDir() + "/taken-port-server", &why))
        SKIP_WITHOUT_PEER(why.toStdString());
    EXPECT_NE(server.port, int(other.serverPort()));

    TestDb file;
    Database db;
    db.setDatabaseName(server.databaseName(file.path()));
    db.setUserName("SYSDBA");
    db.setPassword(server.password);
    EXPECT_NO_THROW(db.connect());
}
