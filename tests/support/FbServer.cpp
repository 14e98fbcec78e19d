#include "FbServer.h"

#include "Database.h"
#include "Error.h"

#include <ibase.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>
#include <QUuid>

namespace {

const char* const kServerProgram = "/usr/sbin/firebird";
constexpr int kPortAttempts = 5;
constexpr qint64 kAnswerWaitMs = 10000;

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

FbServer::~FbServer()
{
    stop();
}

bool FbServer::start(const QString& rootDir, QString* why)
{
    root = rootDir;
    conf = root + "/etc/firebird/3.0";
    const QString system = FB_SYSTEM_ROOT;
    if (!QFileInfo::exists(kServerProgram) || !QFileInfo::exists(system + "/plugins")) {
        *why = "no Firebird server installed";
        return false;
    }
    QDir().mkpath(conf);
    QDir().mkpath(root + "/lock");
    if (QProcess::execute("cp", {"-rL", system + "/plugins", system + "/intl", system + "/plugins.conf",
                                 system + "/firebird.msg", conf}) != 0) {
        *why = "cannot copy the server's files";
        return false;
    }
    const QString security = conf + "/security3.fdb";
    const auto writeConf = [&] {
        writeFile(conf + "/firebird.conf", QString("ServerMode = Super\nRemoteServicePort = %1\nRemoteBindAddress = "
                                                   "localhost\nSecurityDatabase = %2\nUdfAccess = None\n")
                                               .arg(port)
                                               .arg(security)
                                               .toUtf8());
    };
    writeConf();
    writeFile(conf + "/databases.conf", "# the test's server\n");
    // The server notices a changed databases.conf by its time, in whole
    // seconds: an alias written later must not fall into the same second.
    {
        QFile f(conf + "/databases.conf");
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FIREBIRD", conf);
    env.insert("FIREBIRD_LOCK", root + "/lock");
    env.insert("FIREBIRD_TMP", root + "/lock");
    env.remove("ISC_USER");
    env.remove("ISC_PASSWORD");

    // The security database, made through the embedded engine of this very
    // configuration (which names it as its own), holding the administrator
    // alone.
    password = QUuid::createUuid().toString(QUuid::Id128).left(16);
    QProcess isql;
    isql.setProcessEnvironment(env);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start("isql-fb", {"-q", "-user", "SYSDBA"});
    if (!isql.waitForStarted()) {
        *why = "no isql-fb to make the server's security database";
        return false;
    }
    isql.write(QString("create database '%1';\ncreate user SYSDBA password '%2';\ncommit;\nexit;\n")
                   .arg(security, password)
                   .toUtf8());
    isql.closeWriteChannel();
    if (!isql.waitForFinished(60000) || isql.exitCode() != 0 || !QFileInfo::exists(security)) {
        *why = "cannot make the server's security database: " + QString::fromLocal8Bit(isql.readAll());
        return false;
    }
    writeFile(conf + "/SYSDBA.password",
              QString("# the test's server\nISC_USER=sysdba\nISC_PASSWORD=\"%1\"\n").arg(password).toUtf8());

    process.setProcessEnvironment(env);
    process.setStandardOutputFile(root + "/server.log", QIODevice::Append);
    process.setStandardErrorFile(root + "/server.log", QIODevice::Append);
    // A port the system gives is let go before the server takes it, and
    // another program (another test's server) may take it meanwhile: then
    // the next one. The port asked for, if any, is tried first.
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        if (attempt > 0 || port == 0) {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        writeConf();
        if (!launch()) {
            *why = "the server does not start";
            return false;
        }
        if (answers())
            return true;
        stop();
    }
    *why = "the server does not answer";
    return false;
}

bool FbServer::answers()
{
    // Only the server's own answer counts: a connection as its
    // administrator, whose password no other server knows. Refused while it
    // is starting; anything else on the port (another server, another
    // program, or ours gone because the port was taken) is not ours.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kAnswerWaitMs && process.state() != QProcess::NotRunning) {
        dbkit::Database db;
        db.setDatabaseName(host() + ":" + conf + "/security3.fdb");
        db.setUserName("SYSDBA");
        db.setPassword(password);
        db.setConnectTimeout(2);
        try {
            db.connect();
            db.disconnect();
            return true;
        } catch (const dbkit::DbError& e) {
            if (!e.hasCode(isc_network_error))
                return false;
        }
        if (process.waitForFinished(50))
            return false;
    }
    return false;
}

bool FbServer::launch()
{
    process.start(kServerProgram, {});
    return process.waitForStarted();
}

bool FbServer::restart()
{
    stop();
    return launch();
}

void FbServer::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString FbServer::host() const
{
    return QString("localhost/%1").arg(port);
}

QString FbServer::databaseName(const QString& path) const
{
    return host() + ":" + path;
}
