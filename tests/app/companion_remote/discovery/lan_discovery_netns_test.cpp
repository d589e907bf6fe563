/*
 * Sends real beacons from one process and receives them in another, each in its own network
 * namespace. The role variable picks the test that does its work, and the other one skips in that
 * process. Both sides build the same auth context from fixed seeds, so the listener can verify
 * what the broadcaster signs. The broadcaster keeps sending for 13 s while the listener times the
 * gaps and then checks its host list.
 */
#include "app/companion_remote/discovery/lan_discovery_service.h"

#include "tests/app/companion_remote/support/test_auth_contexts.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// Real broadcasts, run only by tests/netns_beacons.sh inside the two network
// namespaces it makes: ZORVAN_NETNS_ROLE says which side this process plays.
// Anywhere else these cases skip, and nothing is sent.

namespace zorvan {
namespace {

QString netnsRole()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("ZORVAN_NETNS_ROLE"));
}

// Both processes must use the same two seeds, since nothing but the beacons passes between them
// and the listener needs a matching context to list the host.
RemoteAuthContext netnsContext()
{
    return test::seededAuthContext(QStringLiteral("netns-home"), QStringLiteral("netns-host"));
}

TEST(LanDiscoveryNetns, BroadcasterSendsBeaconsForItsContext)
{
    if (netnsRole() != QStringLiteral("broadcaster"))
        GTEST_SKIP() << "runs inside the namespaces of tests/netns_beacons.sh";
    const QStringList ips = QProcessEnvironment::systemEnvironment()
                                    .value(QStringLiteral("ZORVAN_NETNS_IPS"))
                                    .split(QLatin1Char(','), Qt::SkipEmptyParts);
    LanDiscoveryService host;
    test::runTask(host.startBroadcastingForContexts({netnsContext()}, QStringLiteral("Netns host"), ips,
                                                    QStringLiteral("linux"), 48632));
    ASSERT_TRUE(host.isBroadcasting());
    // Five beacons: at once and at 3, 6, 9 and 12 s.
    test::spinUntil([] { return false; }, 13000);
    test::runTask(host.stopBroadcasting());
}

TEST(LanDiscoveryNetns, ListenerHearsBeaconsThreeSecondsApartAndListsTheHost)
{
    if (netnsRole() != QStringLiteral("listener"))
        GTEST_SKIP() << "runs inside the namespaces of tests/netns_beacons.sh";
    // A plain socket on the beacon port beside the service's (address reuse)
    // times each beacon as it arrives.
    const std::shared_ptr<LanDiscoveryTransport> transport = makeUdpLanDiscoveryTransport();
    const std::shared_ptr<LanBeaconListenerSocket> timing =
            test::runTask(transport->bindListener(LanDiscoveryService::kDefaultDiscoveryPort));
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> arrivals;
    timing->listen([&](const QByteArray &) { arrivals.push_back(clock.elapsed()); }, QStringLiteral("netns timing"));

    LanDiscoveryService remote;
    remote.startListeningForContexts({netnsContext()});
    // Four of the five beacons are enough, so a listener that comes up late may miss the first.
    // Four arrivals span about 9 s, and 20 s leaves room for a broadcaster that starts later.
    ASSERT_TRUE(test::spinUntil([&] { return arrivals.size() >= 4; }, 20000)) << arrivals.size() << " beacons";
    for (size_t i = 1; i < arrivals.size(); ++i) {
        SCOPED_TRACE(i);
        const qint64 gap = arrivals[i] - arrivals[i - 1];
        // The period is 3000 ms, and 200 ms either way allows for timer and scheduling delay.
        EXPECT_GE(gap, 2800);
        EXPECT_LE(gap, 3200);
    }
    // Four or more beacons must leave a single entry, because a repeat refreshes the listed host.
    ASSERT_EQ(remote.hosts().size(), 1);
    EXPECT_EQ(remote.hosts()[0].clientId, QStringLiteral("netns-host"));
    EXPECT_EQ(remote.hosts()[0].authContextId, netnsContext().authContextId);
    EXPECT_EQ(remote.hosts()[0].name, QStringLiteral("Netns host"));
    std::printf("beacon gaps (ms):");
    for (size_t i = 1; i < arrivals.size(); ++i)
        std::printf(" %lld", static_cast<long long>(arrivals[i] - arrivals[i - 1]));
    std::printf("\n");
    remote.stopListening();
    timing->close();
}

} // namespace
} // namespace zorvan
