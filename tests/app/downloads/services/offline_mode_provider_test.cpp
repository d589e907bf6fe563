/*
 * Checks how OfflineModeProvider turns network readings and server health into an offline flag, a
 * reason and change signals. A scripted monitor supplies the network side, and fake Jellyfin
 * clients behind a real MultiServerManager supply the health side. The fixture builds manager,
 * server provider and mode provider in that order, but each test calls initialize() itself so that
 * it can script the monitor first. Time comes from a manual clock, so the timeout of the
 * connectivity check passes only when a test advances it.
 */
#include "app/downloads/services/offline_mode_provider.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/services/servers/server_registry.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_managed_clients.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zorvan;
using namespace Qt::StringLiterals;

namespace {

// The platform monitor as a test scripts it: the one-shot check answers
// `checked` (or fails, or waits for `release`), listening fails when
// `refuseListening` is set, and the test pushes changes and failures.
class ScriptedConnectivityMonitor final : public ConnectivityMonitor
{
public:
    QStringList checked{connectivity::wifi};
    bool failCheck = false;
    bool holdCheck = false;
    bool refuseListening = false;
    // Completes a held check. The test sets it after the timeout to play an answer that comes too
    // late.
    Promise<QStringList> release;

    QCoro::Task<QStringList> checkConnectivity() override
    {
        // Tested before holdCheck, so a monitor with both flags set fails at once. Since this is a
        // coroutine, the exception reaches the caller when the task is awaited.
        if (failCheck)
            throw StateError(u"no connectivity plug-in"_s);
        if (holdCheck)
            co_return co_await release.future();
        co_return QStringList(checked);
    }
    void listen(std::function<void(const QStringList &)> changed, std::function<void()> failed) override
    {
        // This is a plain function, so the exception leaves the call directly, before any callback
        // has been stored.
        if (refuseListening)
            throw StateError(u"no change stream"_s);
        m_changed = std::move(changed);
        m_failed = std::move(failed);
    }
    void stopListening() override
    {
        // With both callbacks empty, a later push() or fail() does nothing.
        m_changed = {};
        m_failed = {};
    }
    void push(const QStringList &kinds)
    {
        if (m_changed)
            m_changed(kinds);
    }
    void fail()
    {
        if (m_failed)
            m_failed();
    }

private:
    std::function<void(const QStringList &)> m_changed;
    std::function<void()> m_failed;
};

class OfflineModeProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ServerClientFactories::MediaBrowser jellyfin;
        jellyfin.client = [this](JellyfinConnection c,
                                 std::function<void()>) -> QCoro::Task<std::shared_ptr<ManagedJellyfinClient>> {
            // Each fake is also kept under its server id, so that a test can change the health of
            // the very object the manager uses.
            auto client = std::make_shared<test::FakeJellyfinClient>(std::move(c));
            clients.insert(client->record.serverMachineId, client);
            co_return client;
        };
        factories.registerMediaBrowser(MediaBackend::jellyfin, std::move(jellyfin));
        manager = std::make_unique<MultiServerManager>(MultiServerManagerOptions{.clientFactories = &factories});
        servers = std::make_unique<MultiServerProvider>(*manager);
        mode = std::make_unique<OfflineModeProvider>(manager.get(), servers.get());
        // The monitor is a fixture member that is not rebuilt here, so its flags survive a
        // TearDown() and SetUp() pair inside a test.
        mode->setConnectivityMonitor(&monitor);
    }
    void TearDown() override
    {
        // The mode provider goes first because it was given raw pointers to the other two. The
        // server provider is disposed before the manager shuts down, and pending events are
        // drained while both objects still exist.
        mode.reset();
        servers->dispose();
        test::runTask(manager->shutdown());
        test::drainEvents();
        servers.reset();
        manager.reset();
    }
    // Registers the servers, each online at first, then gives each its health.
    void serversWith(const QList<std::pair<QString, HealthStatus>> &healths)
    {
        for (const auto &[id, health] : healths)
            ASSERT_TRUE(test::runTask(manager->addJellyfinConnection(
                    test::jellyfinUser(id, u"u"_s, u"t"_s, {u"http://127.0.0.1:1/"_s + id}))));
        // A second loop, because the factory fills clients only while a connection is being added.
        // Before that, value(id) would return a null pointer.
        for (const auto &[id, health] : healths)
            clients.value(id)->health = health;
        // The new health values take effect only through a check; draining then lets the resulting
        // notifications arrive before the caller looks at the provider.
        test::runTask(manager->checkServerHealth());
        test::drainEvents(20);
    }

    ManualClock clock;
    // Declared right after the clock and before everything that may read the time, so it is
    // destroyed after those objects and before the clock itself.
    ScopedClock scoped{clock};
    ServerClientFactories factories;
    QHash<QString, std::shared_ptr<test::FakeJellyfinClient>> clients;
    std::unique_ptr<MultiServerManager> manager;
    std::unique_ptr<MultiServerProvider> servers;
    ScriptedConnectivityMonitor monitor;
    std::unique_ptr<OfflineModeProvider> mode;
};

// The reason is the first rule that applies: no network, no server status
// yet, no servers expected, every expected server refusing sign-in, then
// whether any visible server is online. Only the first and the last two
// make the application offline.
TEST_F(OfflineModeProviderTest, TheReasonFollowsTheNetworkAndTheServers)
{
    struct Case
    {
        const char *name;
        QStringList kinds;
        QList<std::pair<QString, HealthStatus>> servers;
        // Sets the visible servers to an empty set, which tells "this profile has no servers"
        // apart from "nothing is known yet". The first two cases differ only in this flag.
        bool explicitEmptyFilter;
        OfflineModeReason reason;
        bool offline;
    };
    // The cases follow the order of the rules. With A refusing sign-in and B unreachable, not
    // every server refuses, so that rule is passed over; none is online either, which leaves
    // noServerConnection and offline. In the last case A is online, but the missing network is
    // looked at first and wins.
    const Case cases[] = {
            {"network, before any server status",
             {connectivity::wifi},
             {},
             false,
             OfflineModeReason::waitingForServerStatus,
             false},
            {"a profile without servers",
             {connectivity::wifi},
             {},
             true,
             OfflineModeReason::noKnownVisibleServers,
             false},
            {"both servers refuse sign-in",
             {connectivity::ethernet},
             {{u"A"_s, HealthStatus::authError}, {u"B"_s, HealthStatus::authError}},
             false,
             OfflineModeReason::onlyAuthErrorServers,
             false},
            {"one refuses sign-in, one unreachable",
             {connectivity::ethernet},
             {{u"A"_s, HealthStatus::authError}, {u"B"_s, HealthStatus::offline}},
             false,
             OfflineModeReason::noServerConnection,
             true},
            {"one of two online",
             {connectivity::mobile},
             {{u"A"_s, HealthStatus::offline}, {u"B"_s, HealthStatus::online}},
             false,
             OfflineModeReason::online,
             false},
            {"airplane mode with a server online",
             {connectivity::none},
             {{u"A"_s, HealthStatus::online}},
             false,
             OfflineModeReason::noNetworkConnection,
             true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp() once, so each case first takes that state down.
        // The ids A and B are used again, hence the clearing of the old fakes.
        TearDown();
        clients.clear();
        SetUp();
        monitor.checked = c.kinds;
        test::runTask(mode->initialize());
        if (c.explicitEmptyFilter)
            servers->setVisibleServerIds({});
        serversWith(c.servers);
        EXPECT_EQ(offlineModeReasonText(mode->offlineReason()), offlineModeReasonText(c.reason));
        EXPECT_EQ(mode->isOffline(), c.offline);
    }
}

// Listeners hear of a change of the offline flag, the network flag or the
// Wi-Fi/Ethernet flag only, and once when the provider starts.
TEST_F(OfflineModeProviderTest, ListenersHearOnlyWhatChangesTheirAnswers)
{
    monitor.checked = {connectivity::mobile};
    // Connected before initialize(), as the signal sent at the start would otherwise be missed.
    QSignalSpy heard(mode.get(), &OfflineModeProvider::changed);
    test::runTask(mode->initialize());
    test::runTask(mode->initialize()); // the second start does nothing
    EXPECT_EQ(heard.size(), 1);
    EXPECT_FALSE(mode->hasWifiOrEthernet());

    struct Step
    {
        QStringList kinds;
        bool heard;
        bool wifiOrEthernet;
        bool offline;
    };
    // The order matters, since each step is measured against the one before, starting from mobile
    // data. From Wi-Fi to Ethernet the flags stay at online, network and Wi-Fi/Ethernet, so
    // nothing is heard. From none to other the network returns while the Wi-Fi/Ethernet flag stays
    // false. No server is registered yet, which by itself does not count as offline.
    const Step steps[] = {
            {{connectivity::wifi}, true, true, false}, // mobile data to Wi-Fi
            {{connectivity::ethernet}, false, true, false}, // Wi-Fi to Ethernet changes no answer
            {{connectivity::none}, true, false, true},
            {{connectivity::none}, false, false, true}, // the same reading again
            {{connectivity::other}, true, false, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.kinds.join(u","_s).toStdString());
        // Cleared for each step, so that only signals caused by this push are counted.
        heard.clear();
        monitor.push(step.kinds);
        EXPECT_EQ(!heard.isEmpty(), step.heard);
        EXPECT_EQ(mode->hasWifiOrEthernet(), step.wifiOrEthernet);
        EXPECT_EQ(mode->isOffline(), step.offline);
    }

    // A server coming online settles the status: listeners hear it only when
    // the offline flag moves.
    heard.clear();
    // The last step left the network present, so the unreachable server alone moves the offline
    // flag from false to true. The check below moves it back.
    serversWith({{u"A"_s, HealthStatus::offline}});
    EXPECT_EQ(mode->offlineReason(), OfflineModeReason::noServerConnection);
    EXPECT_FALSE(heard.isEmpty());
    heard.clear();
    clients.value(u"A"_s)->health = HealthStatus::online;
    test::runTask(manager->checkServerHealth());
    test::drainEvents(20);
    EXPECT_EQ(mode->offlineReason(), OfflineModeReason::online);
    EXPECT_FALSE(heard.isEmpty());

    mode->dispose();
    heard.clear();
    // This reading would change the network flag on a running provider; after dispose() it must
    // stay silent.
    mode->applyConnectivityResults({connectivity::none});
    EXPECT_TRUE(heard.isEmpty());
}

// A check that fails, or that does not answer within 3 s, and a change
// stream that cannot start or fails, never make the application offline.
TEST_F(OfflineModeProviderTest, AFailingOrHangingMonitorCountsAsNetwork)
{
    {
        SCOPED_TRACE("the check hangs");
        monitor.holdCheck = true;
        QSignalSpy heard(mode.get(), &OfflineModeProvider::changed);
        // Started but not awaited yet: the check is held and the clock stands still, so waiting
        // here would never end. The task is finished below, once the time has passed.
        QCoro::Task<void> starting = mode->initialize();
        clock.advance(OfflineModeProvider::kConnectivityCheckTimeoutMs - 1);
        test::drainEvents();
        EXPECT_TRUE(heard.isEmpty());
        // Completes the timeout exactly: one millisecond earlier nothing had been heard, and now
        // the start is announced.
        clock.advance(1);
        test::runTask(std::move(starting));
        EXPECT_EQ(heard.size(), 1);
        EXPECT_TRUE(mode->hasNetwork());
        EXPECT_FALSE(mode->hasWifiOrEthernet());
        // A check without an answer is recorded as the kind other, which counts as network but not
        // as Wi-Fi or Ethernet.
        EXPECT_EQ(mode->connectivity(), QStringList{connectivity::other});
        // The late answer changes nothing.
        monitor.release.setValue(QStringList{connectivity::none});
        // Gives the held check the chance to resume, so that the next line tests the state after
        // the late answer and not before it.
        test::drainEvents();
        EXPECT_TRUE(mode->hasNetwork());
    }
    {
        SCOPED_TRACE("the check fails, the stream cannot start");
        TearDown();
        SetUp();
        // The flag is still set from the block above, because the monitor outlives the rebuilt
        // provider.
        monitor.holdCheck = false;
        monitor.failCheck = true;
        monitor.refuseListening = true;
        test::runTask(mode->initialize());
        EXPECT_TRUE(mode->hasNetwork());
        EXPECT_FALSE(mode->isOffline());
    }
    {
        SCOPED_TRACE("the stream fails after a reading without network");
        TearDown();
        SetUp();
        monitor.failCheck = false;
        monitor.refuseListening = false;
        monitor.checked = {connectivity::none};
        test::runTask(mode->initialize());
        EXPECT_EQ(mode->offlineReason(), OfflineModeReason::noNetworkConnection);
        // No new reading is pushed. The failure alone replaces the earlier reading of no network,
        // so a dead stream cannot keep the application offline.
        monitor.fail();
        EXPECT_TRUE(mode->hasNetwork());
    }
}

} // namespace
