#pragma once

#include "Error.h"

#include <QObject>
#include <QString>

#include <functional>
#include <set>

namespace Firebird {
class IAttachment;
class ITransaction;
}

namespace dbkit {

class Status;

// Something that holds client handles under a connection and must let them go
// before the connection closes or once it is lost.
class Dependent {
public:
    virtual ~Dependent() = default;
    // alive: the link still works, so open work may be rolled back and
    // statements freed on the server; otherwise nothing is sent.
    virtual void releaseHandles(bool alive) = 0;
};

// One attachment to a Firebird database: an embedded file (a plain path, with
// the private engine folder chosen by initClient) or host/port:base on a server.
// The character set on the wire is UTF8 whatever the database's own is, so Qt
// strings convert without loss.
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    void setDatabaseName(const QString& name) { databaseName_ = name; }
    QString databaseName() const { return databaseName_; }
    void setUserName(const QString& user) { user_ = user; }
    QString userName() const { return user_; }
    void setPassword(const QString& password) { password_ = password; }
    void setRole(const QString& role) { role_ = role; }
    QString role() const { return role_; }
    void setCharset(const QString& charset) { charset_ = charset; }
    // How long a server is waited for, in seconds, connecting and waiting
    // for its first answer; 0 for the client's own default (minutes): a
    // program that holds the port but never answers would otherwise hold
    // the caller that long.
    void setConnectTimeout(int seconds) { connectTimeout_ = seconds; }
    // The same file, user, password, role and character set as `other`: for
    // a second attachment of the same session.
    void setSettingsFrom(const Database& other);

    // Attaches; throws DbError with the server's text when it cannot.
    void connect();
    // Rolls back what is still open, lets every handle go and detaches.
    // Never throws.
    void disconnect();
    bool isConnected() const { return attachment_ != nullptr; }
    // True once the connection was found lost; cleared by the next connect().
    bool isLost() const { return lost_; }

    // Asks the engine whether the connection still works, at the cost of
    // one round trip and no statement. A connection found lost is announced
    // (connectionLost) and thrown as any call that finds it gone; throws
    // when not connected.
    void ping();

    // Creates a new database file (or host/port:path on a server).
    static void createDatabase(const QString& name, const QString& user, const QString& password,
                               int pageSize = 16384, const QString& defaultCharset = "WIN1251");

    // gen_id(name, step) in a transaction of its own, as the connection's
    // generator calls do.
    qint64 genId(const QString& generator, int step = 1);

    // Runs one statement in a transaction of its own and commits it.
    void executeImmediate(const QString& sql);

    // Whether this attachment has a page cache of its own (the embedded
    // engine, a server in one of its classic modes) or shares the server's.
    bool hasOwnPageCache();
    // Pages in the attachment's cache, and pages read from the file since it
    // attached (with a shared cache: the database's, by every attachment).
    int pageBuffers();
    qint64 pageReads();

    // For dbkit's own classes.
    Firebird::IAttachment* attachment();
    [[noreturn]] void raise(Status& status, const QString& context = {});
    void check(Status& status, const QString& context = {});
    void addDependent(Dependent* d) { dependents_.insert(d); }
    void removeDependent(Dependent* d) { dependents_.erase(d); }

signals:
    // Emitted once when a call finds the connection gone. By then every
    // handle has been let go and isConnected() is false.
    void connectionLost();

private:
    void dropHandles(bool alive);
    qint64 info(unsigned char item);

    QString databaseName_;
    QString user_ = "SYSDBA";
    QString password_;
    QString role_;
    QString charset_ = "UTF8";
    int connectTimeout_ = 0;
    Firebird::IAttachment* attachment_ = nullptr;
    bool lost_ = false;
    std::set<Dependent*> dependents_;
};

// The name of database base on the server at host and port, as the client
// reads it: "host/port:base". An IPv6 address goes in brackets, since the
// client takes the host to end at its first colon.
QString serverDatabaseName(const QString& host, int port, const QString& base);

} // namespace dbkit
