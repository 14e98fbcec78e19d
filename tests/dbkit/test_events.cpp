// Database events as a workstation has them: over a server of the test's own
// (TCP, as at a site) and through the embedded engine. An idle alerter costs
// nothing, a post is one delivery, a post that falls between a delivery and
// the next request is not lost, and letting requests go while the engine
// delivers leaves nothing for it to call back into.
#include "FbServer.h"
#include "Peer.h"
#include "TestDb.h"
#include "Wait.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <atomic>

#include <sched.h>

#include <gtest/gtest.h>

using namespace dbkit;

namespace {

// The names a workstation registers for an installation of 20 controllers:
// four requests' worth.
QStringList workstationNames()
{
    QStringList names;
    for (int id = 1; id <= 20; ++id)
        names << QString("ctrl%1").arg(id) << QString("dev%1").arg(id);
    names << "command_executed" << "event_no_pass" << "event_alarm" << "event_pass" << "errftdi" << "addr_finished"
          << "token_writed" << "devpoll_closed";
    return names;
}

enum class Way { Embedded, Server };

// Lets the event loop run for a while, longer in a slow build: the waits
// below leave room for answers that must (or must not) come meanwhile.
void pause(int ms)
{
    QTest::qWait(ms * SlowBuildFactor);
}

struct Alerts : testing::TestWithParam<Way> {
    // One server for the suite's cases over TCP, stopped after them.
    static inline FbServer* sharedServer = nullptr;
    static inline QString noServer;
    static void TearDownTestSuite()
    {
        delete sharedServer;
        sharedServer = nullptr;
    }

    TestDb file;
    FbServer* server = nullptr;
    std::unique_ptr<Database> workstation, other;
    QList<QPair<QString, int>> got;

    void SetUp() override
    {
        if (GetParam() == Way::Server) {
            if (!sharedServer && noServer.isEmpty()) {
                auto s = std::make_unique<FbServer>();
                if (s->start(testTempDir() + "/events-server", &noServer))
                    sharedServer = s.release();
            }
            server = sharedServer;
            if (!server)
                SKIP_WITHOUT_PEER(noServer.toStdString());
        }
        workstation = attach();
        other = attach();
    }
    void TearDown() override
    {
        for (auto* db : {workstation.get(), other.get()})
            if (db && db->isConnected())
                db->disconnect();
    }
    std::unique_ptr<Database> attach() const
    {
        auto db = std::make_unique<Database>();
        db->setDatabaseName(server ? server->databaseName(file.path()) : file.path());
        db->setUserName("SYSDBA");
        if (server)
            db->setPassword(server->password);
        db->connect();
        return db;
    }
    void post(const QString& name)
    {
        Transaction tr(*other, Transaction::ReadCommittedWrite);
        execSql(*other, tr, QString("execute block as begin post_event '%1'; end").arg(name));
        tr.commit();
    }
    void listen(EventAlerter& alerter)
    {
        QObject::connect(&alerter, &EventAlerter::eventAlert, [this](const QString& n, int c) { got.append({n, c}); });
        alerter.setEvents(workstationNames());
        alerter.registerEvents();
        // The first answer of each request, the current counts, and the
        // request that follows it.
        pause(1000);
    }
};

} // namespace

namespace dbkit {

bool operator==(const EventAlerter::Traffic& a, const EventAlerter::Traffic& b)
{
    return a.requests == b.requests && a.callbacks == b.callbacks && a.deliveries == b.deliveries;
}

std::ostream& operator<<(std::ostream& os, const EventAlerter::Traffic& t)
{
    return os << "requests " << t.requests << ", callbacks " << t.callbacks << ", deliveries " << t.deliveries;
}

} // namespace dbkit

TEST_P(Alerts, AnIdleWorkstationAsksNothingAndOnePostIsOneDelivery)
{
    EventAlerter alerter(*workstation);
    listen(alerter);
    const EventAlerter::Traffic settled = alerter.traffic();
    EXPECT_EQ(settled.requests, 2 * 4) << settled << ": one request per block of names, then one after its answer";
    pause(3000);
    EXPECT_EQ(alerter.traffic(), settled) << "idle, nothing goes over the connection";
    EXPECT_TRUE(got.isEmpty());

    post("event_pass");
    ASSERT_TRUE(waitFor([&] { return !got.isEmpty(); }, 10000)) << alerter.traffic();
    pause(1000);
    EXPECT_EQ(got, (QList<QPair<QString, int>>{{"event_pass", 1}}));
    const EventAlerter::Traffic after = alerter.traffic();
    EXPECT_EQ(after.deliveries, settled.deliveries + 1) << after;
    EXPECT_EQ(after.requests, settled.requests + 1) << after;
    pause(2000);
    EXPECT_EQ(alerter.traffic(), after) << "idle again after the event";
}

// A post committed after a request fired and before the next is queued (the
// delivery still waiting for the alerter's thread) arrives all the same.
TEST_P(Alerts, APostBetweenADeliveryAndTheNextRequestIsNotLost)
{
    EventAlerter alerter(*workstation);
    listen(alerter);
    const int delivered = alerter.traffic().deliveries;
    post("ctrl3");
    // The client library's thread has the delivery; this thread has not
    // taken it yet.
    QElapsedTimer t;
    t.start();
    while (alerter.traffic().deliveries == delivered && t.elapsed() < 10000 * SlowBuildFactor)
        QThread::msleep(5);
    ASSERT_GT(alerter.traffic().deliveries, delivered);
    post("ctrl4");
    post("ctrl3");
    ASSERT_TRUE(waitFor([&] { return got.size() >= 3; }, 10000)) << alerter.traffic();
    pause(500);
    EXPECT_EQ(got, (QList<QPair<QString, int>>{{"ctrl3", 1}, {"ctrl3", 1}, {"ctrl4", 1}}));
}

// Unregistered, or the alerter gone, a post reaches nobody and nothing
// crashes; registered again, the alerter hears the next one.
TEST_P(Alerts, UnregisteredHearsNothingAndRegisteredAgainHearsTheNext)
{
    {
        EventAlerter alerter(*workstation);
        listen(alerter);
        alerter.unregisterEvents();
        const int requests = alerter.traffic().requests;
        post("event_alarm");
        pause(500);
        EXPECT_TRUE(got.isEmpty());
        EXPECT_EQ(alerter.traffic().requests, requests) << "a cancelled request is not asked again";
        alerter.registerEvents();
        pause(500);
        post("event_alarm");
        ASSERT_TRUE(waitFor([&] { return !got.isEmpty(); }, 10000)) << alerter.traffic();
        EXPECT_EQ(got.value(0).first, "event_alarm");
    }
    post("event_alarm");
    pause(500);
    EXPECT_EQ(got.size(), 1);
}

// Registered and let go again and again while another attachment posts the
// names without pause: many requests are let go while the engine is
// delivering them, and not one call back reaches a group that is gone.
// Heard again at the end, a post arrives as ever.
TEST_P(Alerts, RequestsLetGoWhileTheEngineDeliversLeaveNothingToCallBack)
{
    // On one processor, the engine's delivery thread letting its table go
    // wakes this thread (waiting for the table to cancel) in its place,
    // before it calls back: the gap between taking a fired request off the
    // table and calling back opens wide. Threads started from here on (the
    // poster, the engine's delivery thread of this test's database) inherit
    // it.
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    sched_setaffinity(0, sizeof one, &one);
    const auto restore = qScopeGuard([&] { sched_setaffinity(0, sizeof all, &all); });

    std::atomic<bool> stop{false};
    std::atomic<int> posts{0};
    const QString name = server ? server->databaseName(file.path()) : file.path();
    const QString password = server ? server->password : QString();
    std::unique_ptr<QThread> poster(QThread::create([&] {
        Database db;
        db.setDatabaseName(name);
        db.setUserName("SYSDBA");
        db.setPassword(password);
        db.connect();
        while (!stop) {
            Transaction tr(db, Transaction::ReadCommittedWrite);
            execSql(db, tr,
                    "execute block as begin post_event 'ctrl1'; post_event 'dev7'; post_event 'event_pass'; "
                    "post_event 'devpoll_closed'; end");
            tr.commit();
            ++posts;
        }
        db.disconnect();
    }));
    poster->start();
    ASSERT_TRUE(waitFor([&] { return posts > 0; }, 10000));

    EventAlerter alerter(*workstation);
    QObject::connect(&alerter, &EventAlerter::eventAlert, [this](const QString& n, int c) { got.append({n, c}); });
    alerter.setEvents(workstationNames());
    QElapsedTimer t;
    t.start();
    int rounds = 0;
    for (; rounds < 400 && t.elapsed() < 20000 * SlowBuildFactor; ++rounds) {
        alerter.registerEvents();
        // Now and then a delivery taken in and its next request queued.
        if (rounds % 8 == 0)
            QCoreApplication::processEvents();
        alerter.unregisterEvents();
    }
    stop = true;
    poster->wait();
    pause(500);
    EXPECT_GT(rounds, 20);

    got.clear();
    alerter.registerEvents();
    pause(1000);
    post("event_alarm");
    ASSERT_TRUE(waitFor([&] { return got.contains({"event_alarm", 1}); }, 10000)) << alerter.traffic();
}

INSTANTIATE_TEST_SUITE_P(Ways, Alerts, testing::Values(Way::Embedded, Way::Server),
                         [](const testing::TestParamInfo<Way>& i) {
                             return i.param == Way::Server ? std::string("OverTheServer") : std::string("Embedded");
                         });
