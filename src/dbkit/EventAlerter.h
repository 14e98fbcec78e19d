#pragma once

#include "Database.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

namespace dbkit {

struct EventGroup;

// Listens for Firebird events on a database connection. The client library
// delivers them on a thread of its own; the alerter hands each delivery to
// the thread it lives in (the user-interface thread), which lets the fired
// request go and queues the next one with the counts just delivered, so a
// post that falls between the two fires the next request at once and none
// is lost. Several posts of one event that arrive together come as one
// signal with their count: treat an event as "something changed", never
// count on it.
class EventAlerter : public QObject, public Dependent {
    Q_OBJECT
public:
    explicit EventAlerter(Database& db, QObject* parent = nullptr);
    ~EventAlerter() override;

    void setEvents(const QStringList& names) { names_ = names; }
    QStringList events() const { return names_; }
    // Registers the names (in groups of 15, the server's limit for one
    // request). Throws DbError when the server refuses.
    void registerEvents();
    // Lets the requests go and waits until the client library can no longer
    // call back into them (one round trip over the network).
    void unregisterEvents();
    bool isRegistered() const { return !groups_.empty(); }

    void releaseHandles(bool alive) override;

    // What went over the connection since the alerter was made: requests
    // queued, calls of the client library back (empty ones included) and
    // those taken as a delivery. Lets tests and benchmarks see that an idle
    // alerter stays idle.
    struct Traffic {
        int requests = 0;
        int callbacks = 0;
        int deliveries = 0;
    };
    Traffic traffic() const { return {requests_.load(), callbacks_.load(), deliveries_.load()}; }

signals:
    void eventAlert(const QString& name, int count);

private:
    friend struct EventGroup;
    void deliver(EventGroup* group, const std::vector<unsigned char>& result);
    void queue(EventGroup* group);
    void dropGroups(bool alive);

    Database& db_;
    QStringList names_;
    std::vector<std::shared_ptr<EventGroup>> groups_;
    std::atomic<int> requests_{0};
    std::atomic<int> callbacks_{0};
    std::atomic<int> deliveries_{0};
};

} // namespace dbkit
