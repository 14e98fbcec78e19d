#include "EventAlerter.h"

#include "Client.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QWaitCondition>

#include <cstring>
#include <unordered_set>

namespace dbkit {

using namespace Firebird;

namespace {
constexpr int kMaxNamesPerRequest = 15;

quint32 readCount(const unsigned char* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
}

// A callback the client library holds by reference: it goes with its last
// holder.
template <class T>
struct CountedCallback : public IEventCallbackImpl<T, CheckStatusWrapper> {
    std::atomic<int> refs{1};

    void addRef() override { ++refs; }
    int release() override
    {
        if (--refs == 0) {
            delete static_cast<T*>(this);
            return 0;
        }
        return 1;
    }
};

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
//
// How long a group must live: until nothing can call it back, which is
// later than its request being let go. The library holds the callback only
// as long as something holds the request (the caller, or over the network
// the slot until it is handed on); the thread that calls back holds
// nothing. The embedded engine's delivery thread takes the callback's
// pointer, deletes the fired request from its shared table and lets the
// table go, and only then calls back; the network client's event thread
// finds the request under its lock and calls back outside it. A cancel in
// that gap finds nothing to cancel and returns at once, letting the
// request go drops the library's last hold, and a reference taken when the
// callback starts comes too late. So a group let go is kept until a
// barrier (below) has come back through the same thread.
struct EventGroup : public CountedCallback<EventGroup> {
    QStringList names;
    std::vector<unsigned char> block;  // counts as last seen
    QMutex mutex;
    QPointer<EventAlerter> owner;
    IEvents* events = nullptr; // the request queued, until it fires
    bool waiting = false;      // a request is queued and has not fired
    bool first = true; // the first delivery only reports the current counts
    std::weak_ptr<EventGroup> self;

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

namespace {

// The version, then each name with its count (zero).
std::vector<unsigned char> eventBlock(const QStringList& names)
{
    std::vector<unsigned char> block{1}; // EPB_version1
    for (const QString& n : names) {
        const QByteArray b = n.toUtf8();
        block.push_back(static_cast<unsigned char>(b.size()));
        block.insert(block.end(), b.begin(), b.end());
        block.insert(block.end(), 4, 0);
    }
    return block;
}

// A request with a count of zero is complete the moment it is queued. The
// engine (or the network client) delivers a connection's requests on one
// thread, one after another, so the barrier's call back says that every
// call back under way when it was queued has returned.
struct EventBarrier : public CountedCallback<EventBarrier> {
    QMutex mutex;
    QWaitCondition called;
    bool done = false;

    // Over the network the client library may keep a barrier's slot, and
    // with it a reference, past the end of the connection: the barriers
    // still held are listed, so that what the library keeps is not lost.
    static QMutex& heldMutex()
    {
        static QMutex m;
        return m;
    }
    static std::unordered_set<EventBarrier*>& held()
    {
        static std::unordered_set<EventBarrier*> s;
        return s;
    }
    EventBarrier()
    {
        QMutexLocker lock(&heldMutex());
        held().insert(this);
    }
    ~EventBarrier() override
    {
        QMutexLocker lock(&heldMutex());
        held().erase(this);
    }

    void eventCallbackFunction(unsigned, const unsigned char*) override
    {
        // The waiter may let us go as soon as it is woken.
        addRef();
        {
            QMutexLocker lock(&mutex);
            done = true;
            called.wakeAll();
        }
        release();
    }
};

constexpr qint64 kBarrierWaitMs = 5000;

// True once a barrier queued on the connection has come back; false when
// it cannot be queued or does not come back in time.
bool passBarrier(IAttachment* attachment, const QString& name)
{
    auto* barrier = new EventBarrier;
    const std::vector<unsigned char> block = eventBlock({name});
    Status st;
    IEvents* ev = attachment->queEvents(&st, barrier, unsigned(block.size()), block.data());
    if (st.failed()) {
        barrier->release();
        return false;
    }
    bool passed = false;
    {
        const QDeadlineTimer deadline(kBarrierWaitMs);
        QMutexLocker lock(&barrier->mutex);
        while (!barrier->done && barrier->called.wait(&barrier->mutex, deadline)) {
        }
        passed = barrier->done;
    }
    if (!passed)
        return false; // still to come, into a barrier that must be there: kept

    // Outside its lock: over the network, letting it go calls it back.
    ev->release();
    barrier->release();
    return true;
}

} // namespace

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
        g->block = eventBlock(g->names);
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
    if (groups_.empty())
        return;
    std::vector<std::shared_ptr<EventGroup>> dropped;
    dropped.swap(groups_);
    for (auto& g : dropped) {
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
    // The groups go once nothing can call them back any more; where that
    // cannot be learnt (the connection lost) they stay for good, a few
    // hundred bytes, rather than be freed under a call back.
    if (alive && db_.isConnected() && passBarrier(db_.attachment(), dropped.front()->names.value(0)))
        return;
    static QMutex keptMutex;
    static std::vector<std::shared_ptr<EventGroup>> kept;
    QMutexLocker lock(&keptMutex);
    kept.insert(kept.end(), dropped.begin(), dropped.end());
}

} // namespace dbkit
