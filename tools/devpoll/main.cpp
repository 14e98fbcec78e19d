// orvex-devpoll: the hardware server's stand-in.
//
//   orvex-devpoll --db DATABASE [--host NAME] [--scenario FILE] [--answer RULES]
//                 [--poll-ms N] [--user U] [--password P]
//
// Everything it is told is checked before it touches the database: a bad
// option, scenario line or answer rule stops it with a message and exit code
// 2, and nothing is written. A database that refuses it at the start (not a
// database, the password) ends it with exit code 1.

#include "devpoll.h"
#include "stopsignals.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>
#include <QTextStream>

namespace {

int usage(const QString& error)
{
    QTextStream err(stderr);
    if (!error.isEmpty())
        err << "orvex-devpoll: " << error << '\n';
    err << "usage: orvex-devpoll --db DATABASE [--host NAME] [--scenario FILE] [--answer RULES]\n"
           "                     [--poll-ms N] [--user U] [--password P]\n";
    return 2;
}

// A plain path is a local file opened through the embedded engine;
// "host:path" and "host/port:path" name a server.
bool isLocalFile(const QString& name)
{
    return !name.contains(':');
}

} // namespace

int main(int argc, char** argv)
{
    // SIGTERM and Ctrl-C are blocked in every thread (they are made after
    // this) and read in the event loop instead: a signal landing in one of
    // the embedded engine's threads leaves the engine unable to detach, and
    // the stop must be reported to the database from ordinary code.
    BlockStopSignals();

    QCoreApplication app(argc, argv);
    devpoll::Options opt;
    opt.host = QSysInfo::machineHostName();
    opt.password = qEnvironmentVariable("ISC_PASSWORD");
    QString scenarioFile;
    QStringList rules;

    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        if (a == "--help" || a == "-h")
            return usage({}) - 2;
        const QStringList withValue = {"--db", "--host", "--scenario", "--answer", "--poll-ms", "--user", "--password"};
        if (!withValue.contains(a))
            return usage(QString("unknown argument \"%1\"").arg(a));
        if (i + 1 >= args.size())
            return usage(QString("%1 needs a value").arg(a));
        const QString v = args[++i];
        if (a == "--db")
            opt.database = v;
        else if (a == "--host")
            opt.host = v;
        else if (a == "--scenario")
            scenarioFile = v;
        else if (a == "--answer")
            rules << v;
        else if (a == "--user")
            opt.user = v;
        else if (a == "--password")
            opt.password = v;
        else if (a == "--poll-ms") {
            bool ok = false;
            opt.pollMs = v.toInt(&ok);
            if (!ok || opt.pollMs < 10)
                return usage(QString("--poll-ms must be a number of milliseconds from 10 on, not \"%1\"").arg(v));
        }
    }
    if (opt.database.isEmpty())
        return usage("--db is required");
    if (opt.host.trimmed().isEmpty())
        return usage("--host must not be empty");
    try {
        opt.rules = devpoll::parseAnswerRules(rules.join(';'));
        if (!scenarioFile.isEmpty())
            opt.scenario = devpoll::loadScenario(scenarioFile);
    } catch (const std::exception& e) {
        QTextStream(stderr) << "orvex-devpoll: " << e.what() << '\n';
        return 2;
    }
    if (isLocalFile(opt.database) && !QFileInfo::exists(opt.database)) {
        QTextStream(stderr) << "orvex-devpoll: the database file " << opt.database << " does not exist\n";
        return 2;
    }

    // Before the first call into the client library: a local file opens
    // through the private engine folder, shared with the workstation.
    dbkit::initClient(QCoreApplication::applicationDirPath());

    TStopSignals stopSignals;
    if (!stopSignals.isValid())
        return 1;
    devpoll::DevPoll poll(opt);
    QObject::connect(&stopSignals, &TStopSignals::received, &poll, [&] { poll.stop(); });
    QObject::connect(
        &poll, &devpoll::DevPoll::stopped, &app, [&] { QCoreApplication::exit(poll.exitCode()); },
        Qt::QueuedConnection);
    poll.start();
    return app.exec();
}
