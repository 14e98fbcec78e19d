// The same code on a real Firebird server: host/port:path instead of a file.
#include "Peer.h"
#include "TestDb.h"
#include "Wait.h"

#include <QDir>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

using namespace dbkit;

namespace {

QString sysdbaPassword()
{
    QFile f("/etc/firebird/3.0/SYSDBA.password");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const auto m = QRegularExpression("ISC_PASSWORD=\"?([^\"\\n]*)").match(QString::fromUtf8(f.readAll()));
    return m.hasMatch() ? m.captured(1) : QString();
}

// The server's ServerMode, "Super" when its configuration leaves the default.
QString serverMode()
{
    QFile f("/etc/firebird/3.0/firebird.conf");
    if (!f.open(QIODevice::ReadOnly))
        return "Super";
    const auto m = QRegularExpression("^\\s*ServerMode\\s*=\\s*(\\w+)", QRegularExpression::MultilineOption)
                       .match(QString::fromUtf8(f.readAll()));
    return m.hasMatch() ? m.captured(1) : QString("Super");
}

bool startServer()
{
    if (QProcess::execute("service", {"firebird3.0", "start"}) != 0)
        return false;
    // The listener may take a moment after the script returns.
    for (int i = 0; i < 50; ++i) {
        Database probe;
        probe.setDatabaseName("localhost/3050:employee-does-not-exist");
        try {
            probe.connect();
        } catch (const DbError& e) {
            if (!e.message().contains("Unable to complete network request"))
                return true;
        }
        QThread::msleep(100);
    }
    return false;
}

} // namespace

TEST(RealServer, HostPortPathOpensTheSameDatabaseAndCarriesEvents)
{
    const QString password = sysdbaPassword();
    if (password.isEmpty() || !startServer())
        SKIP_WITHOUT_PEER("no Firebird server here");

    // The server runs as its own user: the file must be its to read and write.
    const QString dir = QDir::tempPath() + "/orvex-srv-" + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                   QFile::WriteOther | QFile::ExeOther);
    const QString path = dir + "/server.fdb";
    ASSERT_TRUE(QFile::copy(testTemplatePath(), path));
    QProcess::execute("chown", {"firebird:firebird", path});

    Database db;
    db.setDatabaseName("localhost/3050:" + path);
    db.setUserName("SYSDBA");
    db.setPassword(password);
    db.setRole("rorvex");
    db.connect();
    // The server's default mode shares one page cache among its attachments;
    // the embedded engine (its classic shared mode) gives each its own.
    const QString mode = serverMode();
    EXPECT_EQ(db.hasOwnPageCache(), mode.compare("Super", Qt::CaseInsensitive) != 0) << mode.toStdString();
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
    other.setDatabaseName("localhost/3050:" + path);
    other.setUserName("SYSDBA");
    other.setPassword(password);
    other.connect();
    other.executeImmediate("execute block as begin post_event 'command_executed'; end");
    EXPECT_TRUE(waitFor([&] { return got > 0; }, 10000)) << "an event crossed the network";

    Database wrong;
    wrong.setDatabaseName("localhost/3050:" + path);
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
    QDir(dir).removeRecursively();
}
