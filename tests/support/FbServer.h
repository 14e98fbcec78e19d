#pragma once

#include <QProcess>
#include <QString>

// A Firebird SuperServer of the caller's own on a free loopback port (the
// one in `port` when the caller set it, else one the system gives), run
// from a folder of its own: its configuration in <root>/etc/firebird/3.0
// (where the engine also writes databases.conf and SYSDBA.password), a
// security database made fresh there with an administrator password chosen
// here, and its lock and temporary files in <root>/lock. Nothing of the
// machine's server is read or changed, so a machine where a site was once
// installed (other users, another administrator password) runs it alike.
// Used by tests and benchmarks; stopped when destroyed.
class FbServer {
public:
    FbServer() = default;
    FbServer(const FbServer&) = delete;
    FbServer& operator=(const FbServer&) = delete;
    ~FbServer();

    // False, with the reason, when no server can be started here (no server
    // program, no isql-fb to make its security database).
    bool start(const QString& root, QString* why);
    // Starts the program (again) on the configuration made by start(): the
    // server reads firebird.conf and its aliases anew, as after "service
    // firebird3.0 restart". Where it listens then is the configuration's
    // business; false only when the program does not start.
    bool launch();
    bool restart();
    void stop();

    // "localhost/<port>:<path>", the name a client attaches by.
    QString databaseName(const QString& path) const;
    // "localhost/<port>", what goes before ":<path>".
    QString host() const;

    QProcess process;
    int port = 0;
    QString root;
    QString conf;     // <root>/etc/firebird/3.0
    QString password; // the administrator's (SYSDBA)

private:
    bool answers();
};
