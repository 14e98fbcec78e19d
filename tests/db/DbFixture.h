#pragma once

#include "TestDb.h"
#include "Wait.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Row = QVariantMap;
using Rows = std::vector<Row>;

// A fresh database with a small installation built by each test: lines,
// controllers of the five kinds, their channels, tokens and rights. All work
// runs in one write transaction, as a workstation's save does; commit() ends
// it where a test needs another connection to see the rows.
struct DbFixture : ::testing::Test {
    TestDb file;
    std::unique_ptr<dbkit::Database> db = file.connect();
    dbkit::Transaction tr{*db, dbkit::Transaction::ReadCommittedWrite};

    // Statements with :named values, given in order as name, value pairs.
    qint64 exec(const QString& sql, const dbkit::Params& params = {});
    QVariant value(const QString& sql, const dbkit::Params& params = {});
    int count(const QString& sql, const dbkit::Params& params = {}) { return value(sql, params).toInt(); }
    Rows rows(const QString& sql, const dbkit::Params& params = {});
    void commit() { tr.commit(); }

    // The installation. Ids are chosen by the test; a channel's id is
    // ctrl_id * 10 + its number, as the controller editor makes it.
    void addLine(int clientId, const QString& host = "hw-host");
    void addController(int ctrlId, int clientId, int kind, const QString& invisible = "N");
    int addReader(int ctrlId, int channel, const QString& invisible = "N");
    void addDevice(int devId, int ctrlId, int number);
    void addToken(int tokenId, const QString& code, int userId = 0);
    // A token code as a reader delivers it, for the token a fixture adds.
    static inline const QString kTokenCode = QStringLiteral("0000000012345601");
    void addUser(int userId, const QString& surname);
    // A right granting access (and the given zone bits), marked as given.
    void addRight(int readerId, int tokenId, const QString& flag = "Y", int access = 1, int ohr = 0);

    // The hardware server's answer to every waiting command matching the
    // condition: flag 'X' with answer "0", or 'F' with "timeout".
    void answer(const QString& where, bool ok = true);
};

dbkit::Params P(std::initializer_list<std::pair<const char*, QVariant>> values);

// Listens on a connection of its own, as a workstation does, and keeps what
// arrived. Ready once its registration is known to be live, so that nothing
// posted afterwards can be missed.
class EventRecorder {
public:
    EventRecorder(const TestDb& file, const QStringList& names);
    ~EventRecorder();

    // Lets the event loop run until the event arrived (true) or a generous
    // time-out passed (false).
    bool waitFor(const QString& name);
    // Proves that nothing more is on its way: posts a marker from another
    // connection and waits for it, then reports whether `name` came since
    // the last clear().
    bool arrivedBeforeMarker(const QString& name);
    int deliveries(const QString& name) const { return deliveries_.value(name); }
    int total(const QString& name) const { return totals_.value(name); }
    void clear();

private:
    void postMarker();

    const TestDb& file_;
    std::unique_ptr<dbkit::Database> conn_;
    std::unique_ptr<dbkit::EventAlerter> alerter_;
    QHash<QString, int> deliveries_;
    QHash<QString, int> totals_;
};
