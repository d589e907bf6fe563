/*
 * Tests beacon sending and listening on a manual clock and an in-memory datagram bus, then the
 * real UDP sockets on this machine. Services made by the fixture share one bus and one clock, so a
 * host and a remote can talk inside a single test. A beacon comes either from a broadcasting
 * service or from a datagram the test builds and delivers to the bus itself. Results are read from
 * hosts(), from the lists the stream delivered and from the memory log. Pending events have to be
 * drained after listening starts and before the stream's lists are counted.
 */
#include "app/companion_remote/discovery/lan_discovery_service.h"

#include "app/companion_remote/auth/remote_auth_service.h"
#include "app/utils/clock.h"
#include "app/utils/http/udp_broadcast_sockets.h"
#include "app/utils/json.h"
#include "tests/app/companion_remote/support/in_memory_datagram_bus.h"
#include "tests/app/companion_remote/support/test_auth_contexts.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <QUdpSocket>

#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace zorvan {
namespace {

using test::InMemoryDatagramBus;
using test::seededAuthContext;

// One above the 48632 that the beacons carry as the host's own port, so mixing up the two ports
// fails a check.
constexpr quint16 kBeaconTestPort = 48633;

// Every list the hosts stream delivered.
struct DiscoveredHostEvents
{
    // Declared before the subscription, so the vector exists when the callback is registered and
    // is destroyed after the subscription.
    std::vector<QList<DiscoveredHost>> lists;
    NotifierSubscription subscription;
    // The callback holds this, so the object has to stay where it was built: deliveries to a copy
    // would still go to the first object's lists.
    explicit DiscoveredHostEvents(BaseNotifier<QList<DiscoveredHost>> &stream)
        : subscription(stream.listen([this](const QList<DiscoveredHost> &hosts) { lists.push_back(hosts); }))
    {}
};

class LanDiscoveryTest : public ::testing::Test
{
protected:
    // The log is shared by all tests in the process; without clearing it, a line from an earlier
    // test could satisfy or break a log check.
    void SetUp() override { MemoryLogOutput::clearLogs(); }

    // Each address given stands for one beacon socket: the default yields one, two addresses yield
    // two, and an empty list leaves the service with no socket to send from. The service keeps a
    // pointer to the fixture's clock, so it must not outlive the test.
    std::unique_ptr<LanDiscoveryService> service(QList<QHostAddress> addresses = {
                                                         QHostAddress(QStringLiteral("10.0.0.5"))})
    {
        return std::make_unique<LanDiscoveryService>(LanDiscoveryOptions{
                .discoveryPort = kBeaconTestPort, .clock = &clock, .transport = bus->transport(addresses)});
    }

    // Moves the clock on and lets the stream's deliveries run.
    void advance(qint64 ms)
    {
        clock.advance(ms);
        test::drainEvents();
    }

    // Builds the datagram without sending it. The homeHash belongs to the time atMs, so a test can
    // make a beacon that is already old when it is delivered.
    QByteArray beacon(const RemoteAuthContext &context, const QString &name, const QStringList &ips, qint64 atMs,
                      int port = 48632)
    {
        return LanDiscoveryService::beaconDatagram(context, name, QStringLiteral("linux"), port, ips, atMs);
    }

    ManualClock clock;
    std::shared_ptr<InMemoryDatagramBus> bus = InMemoryDatagramBus::create();
    RemoteAuthContext homeA = seededAuthContext(QStringLiteral("home-a"), QStringLiteral("host-client-a"));
    RemoteAuthContext homeB = seededAuthContext(QStringLiteral("home-b"), QStringLiteral("host-client-b"));
    RemoteAuthContext elsewhere = seededAuthContext(QStringLiteral("elsewhere"), QStringLiteral("other-client"));
};

// Names come in the order the object holds them, so comparing the result with a list also fixes
// the order of the members in the datagram.
QStringList beaconMemberNames(const Json &object)
{
    QStringList names;
    for (auto it = object.begin(); it != object.end(); ++it)
        names << QString::fromStdString(it.key());
    return names;
}

TEST_F(LanDiscoveryTest, TwoContextsSendTwoBeaconsAtOnceAndEveryThreeSeconds)
{
    auto host = service({QHostAddress(QStringLiteral("10.0.0.5"))});
    const QStringList ips{QStringLiteral("192.168.1.4"), QStringLiteral("10.0.0.5")};
    test::runTask(host->startBroadcastingForContexts({homeA, homeB}, QStringLiteral("Den"), ips,
                                                     QStringLiteral("linux"), 48632));
    EXPECT_TRUE(host->isBroadcasting());
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("LanDiscovery: Broadcasting started on port 48633")));
    // One socket and two contexts give two datagrams per round: 2 at the start, still 2 at 2999
    // ms, 4 at 3000 ms and 6 at 6000 ms.
    ASSERT_EQ(bus->sent.size(), 2);
    advance(2999);
    EXPECT_EQ(bus->sent.size(), 2);
    advance(1);
    EXPECT_EQ(bus->sent.size(), 4);
    advance(3000);
    ASSERT_EQ(bus->sent.size(), 6);

    const RemoteAuthContext contexts[] = {homeA, homeB};
    for (int i = 0; i < bus->sent.size(); ++i) {
        SCOPED_TRACE(i);
        const InMemoryDatagramBus::Sent &sent = bus->sent[i];
        EXPECT_EQ(sent.to, UdpBroadcastSockets::limitedBroadcastAddress());
        EXPECT_EQ(sent.port, kBeaconTestPort);
        // Each round sends in the order the contexts were passed, so even indexes belong to homeA
        // and odd ones to homeB.
        const RemoteAuthContext &context = contexts[i % 2];
        const Json json = parseJson(sent.bytes);
        EXPECT_EQ(beaconMemberNames(json),
                  QStringList({"app", "v", "homeHash", "name", "platform", "clientId", "port", "ips", "hmac"}));
        EXPECT_EQ(json["app"], "tarnwell");
        EXPECT_EQ(json["v"], 1);
        EXPECT_EQ(json["clientId"], toStd(context.clientIdentifier));
        EXPECT_EQ(json["port"], 48632);
        EXPECT_EQ(json["ips"], Json::array({"192.168.1.4", "10.0.0.5"})); // the host's order
        const QString homeHash = fromStd(json["homeHash"].get<std::string>());
        // The clock now stands 6000 ms after the first round, so the earliest tag is matched a
        // little after it was made, as a real listener would do.
        EXPECT_TRUE(RemoteAuthService::matchesDiscoveryTag(homeHash, context.discoveryKey, clock.nowMs()));
        // Recomputed from the values given to the host, which shows that the hmac covers exactly
        // what the datagram carries in those members.
        EXPECT_EQ(fromStd(json["hmac"].get<std::string>()),
                  RemoteAuthService::computeBeaconHmac(context.clientIdentifier, context.discoveryKey, homeHash, ips,
                                                       QStringLiteral("Den"), QStringLiteral("linux"), 48632, 1));
    }
    // Both values are made with the context's own discoveryKey, so two beacons of the same host
    // and the same moment still differ in them.
    EXPECT_NE(parseJson(bus->sent[0].bytes)["homeHash"], parseJson(bus->sent[1].bytes)["homeHash"]);
    EXPECT_NE(parseJson(bus->sent[0].bytes)["hmac"], parseJson(bus->sent[1].bytes)["hmac"]);

    test::runTask(host->stopBroadcasting());
    EXPECT_FALSE(host->isBroadcasting());
    EXPECT_EQ(bus->openBeaconSocketCount(), 0);
    // Time for three more rounds; a timer left running would raise the count above 6.
    advance(9000);
    EXPECT_EQ(bus->sent.size(), 6);
}

// The host sends for homeA and homeB, the remote knows elsewhere and homeB. Just homeB is on both
// sides, so homeA's beacons are dropped and the host appears once, under homeB's id.
TEST_F(LanDiscoveryTest, AListenerSharingTheSecondContextListsTheHostOnceUnderItsId)
{
    auto host = service();
    auto remote = service();
    // Listening starts before the host does, so the beacons sent at once are heard as well.
    DiscoveredHostEvents events(remote->startListeningForContexts({elsewhere, homeB}));
    test::drainEvents();
    ASSERT_EQ(bus->listenerCount(kBeaconTestPort), 1);
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("LanDiscovery: Listening on port 48633")));

    test::runTask(host->startBroadcastingForContexts({homeA, homeB}, QStringLiteral("Den"),
                                                     {QStringLiteral("192.168.1.4"), QStringLiteral("10.0.0.5")},
                                                     QStringLiteral("linux"), 48632));
    advance(3000);
    advance(3000);

    ASSERT_EQ(remote->hosts().size(), 1);
    const DiscoveredHost &found = remote->hosts().first();
    EXPECT_EQ(found.authContextId, homeB.authContextId);
    EXPECT_EQ(found.clientId, homeB.clientIdentifier);
    EXPECT_EQ(found.name, QStringLiteral("Den"));
    EXPECT_EQ(found.platform, QStringLiteral("linux"));
    EXPECT_EQ(found.port, 48632);
    EXPECT_EQ(found.ips, QStringList({"10.0.0.5", "192.168.1.4"}));
    EXPECT_EQ(found.addresses(), QStringList({"10.0.0.5:48632", "192.168.1.4:48632"}));
    // The third round, 6000 ms after the first, set this time, although no further list was
    // delivered for it.
    EXPECT_EQ(found.lastSeen.toMSecsSinceEpoch(), clock.nowMs());
    // Discovered once; the later beacons only refresh it.
    ASSERT_EQ(events.lists.size(), 1u);
    ASSERT_EQ(events.lists[0].size(), 1);
    EXPECT_EQ(events.lists[0][0].clientId, homeB.clientIdentifier);
    // The log shows addresses masked ("10.x.x.5").
    EXPECT_TRUE(test::loggedContaining(LogLevel::debug,
                                       QStringLiteral("LanDiscovery: Discovered host: Den (linux) at 10.")));
}

TEST_F(LanDiscoveryTest, ReorderedIpsVerifyAndOnlyRefreshTheHost)
{
    auto remote = service();
    DiscoveredHostEvents events(remote->startListeningForContexts({homeA}));
    test::drainEvents();
    bus->deliver(beacon(homeA, "Den", {"10.0.0.9", "10.0.0.10"}, clock.nowMs()), kBeaconTestPort);
    test::drainEvents();
    ASSERT_EQ(remote->hosts().size(), 1);
    EXPECT_EQ(remote->hosts()[0].ips, QStringList({"10.0.0.10", "10.0.0.9"}));

    advance(1000);
    bus->deliver(beacon(homeA, "Den", {"10.0.0.10", "10.0.0.9"}, clock.nowMs()), kBeaconTestPort);
    test::drainEvents();
    ASSERT_EQ(remote->hosts().size(), 1);
    EXPECT_EQ(remote->hosts()[0].lastSeen.toMSecsSinceEpoch(), clock.nowMs());
    // Once sorted, the second beacon's addresses equal the first's. Nothing but lastSeen changed,
    // and that alone brings no event.
    EXPECT_EQ(events.lists.size(), 1u);
}

// A datagram heard by a listener of homeA, and whether it lists a host.
struct BeaconDatagramCase
{
    const char *name;
    // Called just before delivery, so the datagram's age is measured from the clock at that
    // moment.
    std::function<QByteArray(const RemoteAuthContext &homeA, const RemoteAuthContext &elsewhere, qint64 nowMs)> make;
    bool listed;
};

// Changes the parsed beacon and writes it back without signing it again, so the old hmac stays
// unless the edit itself replaces it.
QByteArray editedBeacon(const QByteArray &beacon, const std::function<void(Json &)> &edit)
{
    Json json = parseJson(beacon);
    edit(json);
    return QByteArray::fromStdString(json.dump());
}

TEST_F(LanDiscoveryTest, OnlyBeaconsThatVerifyNowAreListed)
{
    // Going back by whole buckets moves the homeHash by exactly that many, wherever in a bucket
    // the clock stands. One bucket back is still accepted, two are not.
    constexpr qint64 slot = RemoteAuthService::kDiscoveryBucketMs;
    const auto make = [](const RemoteAuthContext &c, qint64 atMs, const QString &name = QStringLiteral("Den")) {
        return LanDiscoveryService::beaconDatagram(c, name, QStringLiteral("linux"), 48632, {"10.0.0.5"}, atMs);
    };
    const BeaconDatagramCase cases[] = {
            {"a fresh beacon", [&](auto &a, auto &, qint64 now) { return make(a, now); }, true},
            {"a homeHash of the slot before", [&](auto &a, auto &, qint64 now) { return make(a, now - slot); }, true},
            {"a homeHash two slots old", [&](auto &a, auto &, qint64 now) { return make(a, now - 2 * slot); }, false},
            {"another home's beacon", [&](auto &, auto &e, qint64 now) { return make(e, now); }, false},
            {"a changed port under the old hmac",
             [&](auto &a, auto &, qint64 now) { return editedBeacon(make(a, now), [](Json &j) { j["port"] = 1; }); },
             false},
            {"a forged hmac",
             [&](auto &a, auto &, qint64 now) {
                 return editedBeacon(make(a, now), [](Json &j) { j["hmac"] = std::string(64, '0'); });
             },
             false},
            {"another application word",
             [&](auto &a, auto &, qint64 now) {
                 // The word is not among the arguments of computeBeaconHmac, so the hmac still
                 // fits here and the word needs a check of its own.
                 return editedBeacon(make(a, now), [](Json &j) { j["app"] = "other"; });
             },
             false},
            {"a port of the wrong type",
             [&](auto &a, auto &, qint64 now) {
                 // The digits are the same and just the JSON type differs; the text must not be
                 // converted to a number.
                 return editedBeacon(make(a, now), [](Json &j) { j["port"] = "48632"; });
             },
             false},
            {"ips holding a number",
             [&](auto &a, auto &, qint64 now) {
                 // One bad element drops the whole beacon; the good address beside it is not kept.
                 return editedBeacon(make(a, now), [](Json &j) { j["ips"] = Json::array({"10.0.0.5", 7}); });
             },
             false},
            {"a valid beacon over 2 KiB",
             [&](auto &a, auto &, qint64 now) { return make(a, now, QString(2100, QLatin1Char('n'))); }, false},
            {"a valid beacon just under 2 KiB",
             [&](auto &a, auto &, qint64 now) {
                 // The size with an empty name is the base, and each 'n' adds one byte. The
                 // datagram therefore comes out at exactly kMaxBeaconBytes, which shows that the
                 // limit itself is still accepted.
                 const int base = int(make(a, now, QString()).size());
                 return make(a, now, QString(LanDiscoveryService::kMaxBeaconBytes - base, QLatin1Char('n')));
             },
             true},
            {"bytes that are not UTF-8",
             [&](auto &a, auto &, qint64 now) { return make(a, now).replace("\"Den\"", QByteArray("\"D\xff\xfe\"")); },
             false},
            {"a JSON list", [](auto &, auto &, qint64) { return QByteArray(R"(["tarnwell"])"); }, false},
            {"JSON nested too deep",
             [](auto &, auto &, qint64) {
                 // The brackets balance, so this is well-formed JSON; its depth must lead to a
                 // dropped datagram and not to a failure of the listener.
                 return QByteArray(R"({"app":"tarnwell","x":)") + QByteArray(300, '[') + QByteArray(300, ']') + "}";
             },
             false},
            {"not JSON", [](auto &, auto &, qint64) { return QByteArray("tarnwell"); }, false},
    };
    for (const BeaconDatagramCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that list a host also log its discovery, so the log is cleared for each case or a
        // later dropped one would see that line.
        MemoryLogOutput::clearLogs();
        auto remote = service();
        DiscoveredHostEvents events(remote->startListeningForContexts({homeA}));
        test::drainEvents();
        bus->deliver(c.make(homeA, elsewhere, clock.nowMs()), kBeaconTestPort);
        test::drainEvents();
        EXPECT_EQ(remote->hosts().size(), c.listed ? 1 : 0);
        EXPECT_EQ(events.lists.size(), c.listed ? 1u : 0u);
        if (!c.listed) {
            EXPECT_FALSE(test::loggedContaining(QStringLiteral("LanDiscovery: Discovered")));
        }
        // Ends this case's listening, so the next case's datagram reaches its own service alone.
        remote->stopListening();
    }
}

TEST_F(LanDiscoveryTest, ASilentHostLeavesElevenToThirteenSecondsAfterItsLastBeacon)
{
    // The expiry tick runs every 2 s from the start of listening; try the
    // beacon at every phase of it.
    for (const qint64 phase : {0, 500, 1000, 1500, 1999}) {
        SCOPED_TRACE(phase);
        auto remote = service();
        DiscoveredHostEvents events(remote->startListeningForContexts({homeA}));
        // With phase 0 the clock stays put, but the drain inside still runs the events pending
        // from the start of listening.
        advance(phase);
        bus->deliver(beacon(homeA, "Den", {"10.0.0.5"}, clock.nowMs()), kBeaconTestPort);
        test::drainEvents();
        ASSERT_EQ(remote->hosts().size(), 1);
        const qint64 lastBeacon = clock.nowMs();
        // The cap of 20000 ms turns a host that never leaves into a failed check instead of an
        // endless loop.
        while (!remote->hosts().isEmpty() && clock.nowMs() - lastBeacon < 20000)
            advance(100);
        // Expiry happens on a tick, and the loop sees it in steps of 100 ms. At phase 0 the ticks
        // fall on even seconds, so 12000 is the one value that fits the bounds; at phase 1500 it
        // is 12500. At phase 1999 the tick comes 12001 ms after the beacon and is seen at 12100.
        const qint64 gone = clock.nowMs() - lastBeacon;
        EXPECT_GE(gone, 11000);
        EXPECT_LE(gone, 13000);
        // One list for the discovery and one for the removal.
        ASSERT_EQ(events.lists.size(), 2u);
        EXPECT_TRUE(events.lists[1].isEmpty());
        // Two more ticks over an empty list must not deliver it again.
        advance(4000);
        EXPECT_EQ(events.lists.size(), 2u);
        remote->stopListening();
    }
}

// Entries are matched by clientId, not by the context that verified the beacon. A new name
// replaces the entry at its position and delivers a list, while the authContextId stays as first
// recorded.
TEST_F(LanDiscoveryTest, AHostThatChangesItsNameIsReplacedInPlaceKeepingItsContext)
{
    RemoteAuthContext otherHome = seededAuthContext(QStringLiteral("home-c"), QStringLiteral("host-client-c"));
    RemoteAuthContext sameClientOtherHome = homeA;
    // Takes homeB's home seed with homeA's client id, so homeB verifies this beacon but the listed
    // client is the one homeA's beacon names later.
    sameClientOtherHome = seededAuthContext(QStringLiteral("home-b"), homeA.clientIdentifier);
    auto remote = service();
    DiscoveredHostEvents events(remote->startListeningForContexts({homeA, homeB, otherHome}));
    test::drainEvents();
    bus->deliver(beacon(sameClientOtherHome, "Den", {"10.0.0.5"}, clock.nowMs()), kBeaconTestPort); // under homeB
    bus->deliver(beacon(otherHome, "Attic", {"10.0.0.6"}, clock.nowMs()), kBeaconTestPort);
    test::drainEvents();
    ASSERT_EQ(remote->hosts().size(), 2);

    advance(1000);
    // The same client, now verified by homeA, with a new name.
    bus->deliver(beacon(homeA, "Living room", {"10.0.0.5"}, clock.nowMs()), kBeaconTestPort);
    test::drainEvents();
    ASSERT_EQ(remote->hosts().size(), 2);
    EXPECT_EQ(remote->hosts()[0].name, QStringLiteral("Living room"));
    EXPECT_EQ(remote->hosts()[0].clientId, homeA.clientIdentifier);
    // The second beacon was verified by homeA, yet the id from the first discovery remains.
    EXPECT_EQ(remote->hosts()[0].authContextId, homeB.authContextId);
    EXPECT_EQ(remote->hosts()[0].lastSeen.toMSecsSinceEpoch(), clock.nowMs());
    EXPECT_EQ(remote->hosts()[1].name, QStringLiteral("Attic"));
    // Den alone, then Den with Attic, then the list with the new name.
    ASSERT_EQ(events.lists.size(), 3u);
    EXPECT_EQ(events.lists[2], remote->hosts());
}

TEST_F(LanDiscoveryTest, BroadcastingNeedsContextsAndASocket)
{
    // No addresses means that no beacon socket can be opened, so the start has to end without a
    // timer or a log line.
    auto noSockets = service({});
    test::runTask(noSockets->startBroadcastingForContexts({homeA}, "Den", {"10.0.0.5"}, "linux", 48632));
    auto noContexts = service();
    test::runTask(noContexts->startBroadcastingForContexts({}, "Den", {"10.0.0.5"}, "linux", 48632));
    // Two full periods, so a timer started by mistake would show up in the checks below.
    advance(6000);
    EXPECT_FALSE(noSockets->isBroadcasting());
    EXPECT_FALSE(noContexts->isBroadcasting());
    EXPECT_TRUE(bus->sent.isEmpty());
    EXPECT_EQ(bus->openBeaconSocketCount(), 0);
    EXPECT_FALSE(test::loggedContaining(QStringLiteral("Broadcasting started")));

    // A new start replaces the running one: one set of sockets, one timer.
    auto host = service({QHostAddress(QStringLiteral("10.0.0.5")), QHostAddress(QStringLiteral("192.168.1.4"))});
    test::runTask(host->startBroadcastingForContexts({homeA}, "Den", {"10.0.0.5"}, "linux", 48632));
    test::runTask(host->startBroadcastingForContexts({homeA, homeB}, "Den", {"10.0.0.5"}, "linux", 48632));
    // Two addresses give two sockets; had the first start kept its own, there would be four.
    EXPECT_EQ(bus->openBeaconSocketCount(), 2);
    // Drops what both starts sent at once, so the count below covers a single timer round. If the
    // first start's timer still ran, its two beacons would make that count 6.
    bus->sent.clear();
    advance(3000);
    // Two contexts from each of two sockets.
    EXPECT_EQ(bus->sent.size(), 4);
}

TEST_F(LanDiscoveryTest, StoppingOrRestartingListeningEmptiesTheList)
{
    auto remote = service();
    DiscoveredHostEvents events(remote->startListeningForContexts({homeA}));
    test::drainEvents();
    bus->deliver(beacon(homeA, "Den", {"10.0.0.5"}, clock.nowMs()), kBeaconTestPort);
    test::drainEvents();
    ASSERT_EQ(events.lists.size(), 1u);

    // A restart empties the list without an event, and listens anew.
    remote->startListeningForContexts({homeA});
    test::drainEvents();
    EXPECT_TRUE(remote->hosts().isEmpty());
    EXPECT_EQ(events.lists.size(), 1u);
    EXPECT_EQ(bus->listenerCount(kBeaconTestPort), 1);

    // Each stop delivers an empty list, even the second one with nothing left to stop. With the
    // discovery this makes three lists.
    remote->stopListening();
    remote->stopListening();
    test::drainEvents();
    EXPECT_EQ(bus->listenerCount(kBeaconTestPort), 0);
    EXPECT_FALSE(remote->isListening());
    ASSERT_EQ(events.lists.size(), 3u);
    EXPECT_TRUE(events.lists[1].isEmpty());
    EXPECT_TRUE(events.lists[2].isEmpty());
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("LanDiscovery: Listening stopped")));
    // No expiry tick is left running.
    bus->deliver(beacon(homeA, "Den", {"10.0.0.5"}, clock.nowMs()), kBeaconTestPort);
    // Longer than the 13 s within which a listed host leaves, so a beacon still heard or a tick
    // still running would have had time to deliver a list.
    advance(20000);
    EXPECT_EQ(events.lists.size(), 3u);
}

// A bind can complete after the call that asked for it has been overtaken by a stop or a new
// start. Its result, socket or failure, counts only if it belongs to the latest start.
TEST_F(LanDiscoveryTest, ABindThatCompletesAfterAStopClosesItsSocket)
{
    // Holds the binds back, so that the stop and the second start come before the first bind
    // completes.
    bus->holdListenerBinds = true;
    auto remote = service();
    remote->startListeningForContexts({homeA});
    remote->stopListening();
    remote->startListeningForContexts({homeB});
    // The current bind completes first; the stale one after it must not take its place.
    bus->releaseListenerBinds(true);
    test::drainEvents();
    // The first bind's socket is closed at once; the second one listens, for homeB only.
    EXPECT_EQ(bus->listenerCount(kBeaconTestPort), 1);
    // homeA was named by the overtaken start alone, so its beacon must no longer be listed.
    bus->deliver(beacon(homeA, "Den", {"10.0.0.5"}, clock.nowMs()), kBeaconTestPort);
    EXPECT_TRUE(remote->hosts().isEmpty());
    bus->deliver(beacon(homeB, "Den", {"10.0.0.5"}, clock.nowMs()), kBeaconTestPort);
    // Read without draining: hosts() changes during the delivery itself, unlike the lists that
    // come through the stream.
    EXPECT_EQ(remote->hosts().size(), 1);

    // A failed bind is logged only while its generation is current.
    MemoryLogOutput::clearLogs();
    bus->refuseListenerBinds = true;
    // Has to be set again because a release ends the hold; for the same reason the last start
    // below fails without one.
    bus->holdListenerBinds = true;
    remote->startListeningForContexts({homeA});
    remote->stopListening();
    bus->releaseListenerBinds();
    test::drainEvents();
    // The stop came before the refusal, so the error belongs to a start that nobody waits for any
    // more.
    EXPECT_FALSE(test::loggedContaining(QStringLiteral("Failed to bind listener")));
    remote->startListeningForContexts({homeA});
    test::drainEvents();
    EXPECT_TRUE(test::logged(LogLevel::error, QStringLiteral("LanDiscovery: Failed to bind listener")));
    EXPECT_FALSE(remote->isListening());
}

TEST_F(LanDiscoveryTest, DisposeStopsBothHalvesAndClosesTheStream)
{
    auto host = service();
    test::runTask(host->startBroadcastingForContexts({homeA}, "Den", {"10.0.0.5"}, "linux", 48632));
    // Listening begins after the beacon sent at once, and the clock never moves, so the host does
    // not hear itself and the one list counted below comes from dispose.
    DiscoveredHostEvents events(host->startListeningForContexts({homeA}));
    test::drainEvents();
    host->dispose();
    test::drainEvents();
    EXPECT_FALSE(host->isBroadcasting());
    EXPECT_EQ(bus->openBeaconSocketCount(), 0);
    EXPECT_EQ(bus->listenerCount(kBeaconTestPort), 0);
    ASSERT_EQ(events.lists.size(), 1u); // the final empty list
    EXPECT_TRUE(events.lists[0].isEmpty());
    // The stream is closed by now, so this stop delivers nothing, while a repeated stop before
    // dispose still delivers an empty list.
    host->stopListening();
    test::drainEvents();
    EXPECT_EQ(events.lists.size(), 1u);
}

int socketTimeToLive(const QUdpSocket &socket)
{
    // Stays -1 if getsockopt fails, so a failed call cannot pass for the expected time-to-live.
    int ttl = -1;
    socklen_t size = sizeof ttl;
#ifdef Q_OS_WIN
    ::getsockopt(SOCKET(socket.socketDescriptor()), IPPROTO_IP, IP_TTL, reinterpret_cast<char *>(&ttl), &size);
#else
    ::getsockopt(int(socket.socketDescriptor()), IPPROTO_IP, IP_TTL, &ttl, &size);
#endif
    return ttl;
}

TEST(LanDiscoveryUdp, TheRealListenerSharesItsPortHasTtlOneAndHearsEveryDatagram)
{
    // A free port, then two listeners on it (address reuse lets the second bind).
    quint16 port = 0;
    {
        // Port 0 lets the system choose. The probe goes out of scope with this block, which frees
        // the port before the listeners bind it.
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        port = probe.localPort();
    }
    const std::shared_ptr<LanDiscoveryTransport> transport = makeUdpLanDiscoveryTransport();
    const std::shared_ptr<LanBeaconListenerSocket> first = test::runTask(transport->bindListener(port));
    const std::shared_ptr<LanBeaconListenerSocket> second = test::runTask(transport->bindListener(port));
    QList<QByteArray> heard;
    first->listen([&](const QByteArray &bytes) { heard << bytes; }, QStringLiteral("test listener"));

    // Bound on the any-address with a time-to-live of 1.
    const auto *udp = dynamic_cast<const UdpBeaconListenerSocket *>(first.get());
    ASSERT_NE(udp, nullptr);
    EXPECT_EQ(udp->socket().localAddress(), QHostAddress(QHostAddress::AnyIPv4));
    EXPECT_EQ(socketTimeToLive(udp->socket()), 1);

    // A unicast datagram reaches only one of the sockets sharing a port.
    second->close();
    QUdpSocket sender;
    for (const QByteArray &bytes : {QByteArray("one"), QByteArray("two"), QByteArray("three")})
        sender.writeDatagram(bytes, QHostAddress::LocalHost, port);
    ASSERT_TRUE(test::spinUntil([&] { return heard.size() >= 3; }));
    EXPECT_EQ(heard, QList<QByteArray>({"one", "two", "three"}));

    // The socket stays open and bound until close(), so "four" can still arrive at the port but
    // must no longer reach the callback.
    first->cancelListening();
    sender.writeDatagram("four", QHostAddress::LocalHost, port);
    // The condition is never true, so this runs the event loop for the full 200 ms and gives an
    // unwanted delivery time to appear.
    test::spinUntil([] { return false; }, 200);
    EXPECT_EQ(heard.size(), 3);
    first->close();
}

TEST(LanDiscoveryUdp, BindFallsBackToTheAnyAddressWhenNoInterfaceAddressBinds)
{
    // This test does not use the fixture, so it has to clear the shared log itself before looking
    // for the warning.
    MemoryLogOutput::clearLogs();
    // A documentation address is on no interface of this machine; only the bind is tried.
    const auto sockets = UdpBroadcastSockets::bind(QList<QHostAddress>{QHostAddress(QStringLiteral("192.0.2.1"))});
    // The failed address leaves no socket of its own; the single one here is the any-address
    // fallback.
    ASSERT_EQ(sockets->size(), 1);
    EXPECT_EQ(sockets->localAddresses(), QList<QHostAddress>{QHostAddress(QHostAddress::AnyIPv4)});
    EXPECT_TRUE(sockets->setTimeToLive(1)); // as beacon sockets are set
    EXPECT_TRUE(test::loggedContaining(LogLevel::warning, QStringLiteral("Failed to bind UDP broadcast socket on ")));
    sockets->close();
}

} // namespace
} // namespace zorvan
