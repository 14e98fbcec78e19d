#include "EventAlerter.h"

#include "Client.h"

#include <QMetaObject>
#include <QMutex>
#include <QPointer>

#include <cstring>

namespace dbkit {

using namespace Firebird;

namespace {
constexpr int kMaxNamesPerRequest = 15;

quint32 readCount(const unsigned char* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
}

// The requests of one block of names: its parameter block and the callback
// the client library calls. The callback may run after the alerter is gone,
// so it only reaches the alerter through a guarded pointer, under a lock.
//
// A request fires once, and is let go as soon as it has: over the network
// the client library keeps a request in a slot that it hands to the next
// request queued on the connection once this one has fired, and letting go
// of a request cancels whatever holds its slot by then - so a fired request
// kept until the next is queued cancels that one (or another group's), and
// answers with an empty call back besides. Neither an empty call back nor
// anything after a request fired is an event, and neither starts a request.
struct EventGroup : public IEventCallbackImpl<EventGroup, CheckStatusWrapper> {
    QStringList names;
    std::vector<unsigned char> block;  // counts as last seen
    QMutex mutex;
    QPointer<EventAlerter> owner;
    IEvents* events = nullptr; // the request queued, until it fires
    bool waiting = false;      // a request is queued and has not fired
    bool first = true; // the first delivery only reports the current counts
    std::atomic<int> refs{1};
    std::weak_ptr<EventGroup> self;

    void addRef() override { ++refs; }
    int release() override
    {
        if (--refs == 0) {
            delete this;
            return 0;
        }
        return 1;
    }

    void eventCallbackFunction(unsigned length, const unsigned char* data) override
    {
        // Letting the request go below may drop the library's hold on us.
        addRef();
        IEvents* fired = nullptr;
        {
            QMutexLocker lock(&mutex);
            EventAlerter* alerter = owner.data();
            if (alerter)
                ++alerter->callbacks_;
            std::shared_ptr<EventGroup> keep = self.lock();
            if (alerter && keep && length > 0 && data && waiting) {
                waiting = false;
                std::swap(fired, events);
                ++alerter->deliveries_;
                std::vector<unsigned char> result(data, data + length);
                QMetaObject::invokeMethod(
                    alerter, [alerter, keep, result]() { alerter->deliver(keep.get(), result); },
                    Qt::QueuedConnection);
            }
        }
        // Outside the lock: the library calls back (empty) from in here.
        if (fired)
            fired->release();
        release();
    }
};

EventAlerter::EventAlerter(Database& db, QObject* parent) : QObject(parent), db_(db)
{
    db_.addDependent(this);
}

EventAlerter::~EventAlerter()
{
    unregisterEvents();
    db_.removeDependent(this);
}

void EventAlerter::registerEvents()
{
    unregisterEvents();
    for (int start = 0; start < names_.size(); start += kMaxNamesPerRequest) {
        auto g = std::shared_ptr<EventGroup>(new EventGroup, [](EventGroup* p) { p->release(); });
        g->self = g;
        g->owner = this;
        g->names = names_.mid(start, kMaxNamesPerRequest);
        g->block.push_back(1); // EPB_version1
        for (const QString& n : g->names) {
            const QByteArray b = n.toUtf8();
            g->block.push_back(static_cast<unsigned char>(b.size()));
            g->block.insert(g->block.end(), b.begin(), b.end());
            g->block.insert(g->block.end(), 4, 0);
        }
        groups_.push_back(g);
        queue(g.get());
    }
}

void EventAlerter::queue(EventGroup* g)
{
    {
        QMutexLocker lock(&g->mutex);
        // Before the request exists: it may fire before queEvents returns.
        g->waiting = true;
    }
    Status st;
    ++requests_;
    // Never call into the client library under the lock: it may call the
    // callback on this thread.
    IEvents* ev = db_.attachment()->queEvents(&st, g, unsigned(g->block.size()), g->block.data());
    IEvents* fired = nullptr;
    {
        QMutexLocker lock(&g->mutex);
        if (st.failed())
            g->waiting = false;
        else if (g->waiting)
            g->events = ev;
        else
            fired = ev; // fired already, before the callback could let it go
    }
    if (fired)
        fired->release();
    if (st.failed())
        db_.raise(st);
}

void EventAlerter::deliver(EventGroup* g, const std::vector<unsigned char>& result)
{
    // The group may have been dropped while the delivery waited in the queue.
    bool live = false;
    for (const auto& p : groups_)
        live = live || p.get() == g;
    if (!live || !db_.isConnected())
        return;
    QList<QPair<QString, int>> fired;
    size_t pos = 1;
    for (const QString& name : g->names) {
        const size_t len = g->block[pos];
        const size_t countAt = pos + 1 + len;
        if (countAt + 4 > result.size() || countAt + 4 > g->block.size())
            break;
        const quint32 before = readCount(g->block.data() + countAt);
        const quint32 after = readCount(result.data() + countAt);
        if (after > before && !g->first)
            fired.append({name, int(after - before)});
        std::memcpy(g->block.data() + countAt, result.data() + countAt, 4);
        pos = countAt + 4;
    }
    g->first = false;
    try {
        queue(g);
    } catch (const DbError&) {
        // A lost connection is announced by the database; nothing to re-queue.
    }
    for (const auto& [name, count] : fired)
        emit eventAlert(name, count);
}

void EventAlerter::unregisterEvents()
{
    dropGroups(db_.isConnected());
}

void EventAlerter::releaseHandles(bool alive)
{
    dropGroups(alive);
}

void EventAlerter::dropGroups(bool alive)
{
    for (auto& g : groups_) {
        IEvents* ev = nullptr;
        {
            QMutexLocker lock(&g->mutex);
            g->owner = nullptr;
            std::swap(ev, g->events);
        }
        // Outside the lock: cancelling calls the callback on this thread.
        if (ev) {
            Status st;
            if (alive)
                ev->cancel(&st);
            ev->release();
        }
    }
    groups_.clear();
}

} // namespace dbkit
