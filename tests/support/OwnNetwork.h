#pragma once

// A test that needs an address other than loopback runs again in a network
// namespace of its own: loopback and one veth pair carrying documentation
// addresses, nothing that leads off this machine. The servers the test
// starts are its children and stay inside with it.
//
//     TEST_F(Fixture, Name)
//     {
//         RUN_ON_OWN_NETWORK();
//         ... // inside: OwnNetwork::Ipv4 and OwnNetwork::Ipv6 are this machine's
//     }
//
// Outside, the macro runs the test program again under unshare with only
// this test selected, reports what the inner run said, and returns.

#include "Peer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

namespace OwnNetwork {

inline const QString Ipv4 = QStringLiteral("192.0.2.1");
inline const QString Ipv6 = QStringLiteral("2001:db8::1");
inline constexpr const char* Marker = "ORVEX_TEST_OWN_NETWORK";

inline bool Inside() { return qEnvironmentVariableIsSet(Marker); }

// Inside: loopback up, and the addresses on one end of a veth pair (the
// kernel here need not have the dummy interface). Empty, or what failed.
inline QString BringUp()
{
    const QStringList commands[] = {
        {"link", "set", "lo", "up"},
        {"link", "add", "orvex0", "type", "veth", "peer", "name", "orvex1"},
        {"addr", "add", Ipv4 + "/24", "dev", "orvex0"},
        // No duplicate detection: the address is usable at once.
        {"-6", "addr", "add", Ipv6 + "/64", "dev", "orvex0", "nodad"},
        {"link", "set", "orvex0", "up"},
        {"link", "set", "orvex1", "up"},
    };
    for (const QStringList& args : commands) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("ip", args);
        if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return "ip " + args.join(' ') + ": " + QString::fromLocal8Bit(p.readAll()) + p.errorString();
    }
    return {};
}

// Outside: the current test once more, in a new network namespace.
inline void RunCurrentTestInside()
{
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString("%1.%2").arg(t->test_suite_name(), t->name());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(Marker, "1");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Root makes the namespace itself; anyone else in a user namespace of
    // his own, where he may configure it.
    QStringList args{::geteuid() == 0 ? "-n" : "-rn", "--", QCoreApplication::applicationFilePath(),
                     "--gtest_filter=" + name};
    p.start("unshare", args);
    const bool ended = p.waitForFinished(10 * 60 * 1000);
    if (!ended)
        p.kill();
    p.waitForFinished();
    const QString said = QString::fromLocal8Bit(p.readAll());
    const bool ran = said.contains("[ RUN      ] " + name);
    if (ended && p.exitCode() == 0 && ran && said.contains("[  SKIPPED ] " + name) && !PeersRequired())
        GTEST_SKIP() << said.toStdString();
    EXPECT_TRUE(ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && ran &&
                said.contains("[       OK ] " + name))
        << "unshare " << args.join(' ').toStdString() << " " << p.errorString().toStdString() << "\n"
        << said.toStdString();
}

} // namespace OwnNetwork

#define RUN_ON_OWN_NETWORK()                                                                                           \
    do {                                                                                                               \
        if (!OwnNetwork::Inside()) {                                                                                   \
            OwnNetwork::RunCurrentTestInside();                                                                        \
            return;                                                                                                    \
        }                                                                                                              \
    } while (0)
