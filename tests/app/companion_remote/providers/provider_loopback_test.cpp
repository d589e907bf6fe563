// Two companion-remote providers, a host and a remote, over real peer services
// on 127.0.0.1, beacons on an in-memory bus and time on a ManualClock.

#include "app/companion_remote/discovery/lan_discovery_service.h"
#include "app/companion_remote/peer/companion_remote_peer_service.h"
#include "app/companion_remote/providers/companion_remote_provider.h"
#include "tests/app/companion_remote/support/in_memory_datagram_bus.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zorvan;
using zorvan::test::failureOf;
using zorvan::test::logged;
using zorvan::test::runTask;
using zorvan::test::spinUntil;

namespace provider_loopback_test {

// The code both sides begin with: the host shows it and the remote has already typed it.
// Dereferenced unchecked, so the literal must parse.
const PairingCode kCode = *PairingCode::parse(u"7K3QW9XTRM2HBCD4NPVY8GJZ5");
// What the host gets when it asks for a replacement; fixed, so a test can type it on the remote.
const PairingCode kNewCode = *PairingCode::parse(u"8GJZ54NPVY2HBCD9XTRM7K3QW");

// Everything follows from machine and user, so two sides that add the same pair hold equal
// connections and derive matching contexts.
JellyfinConnection mediaServer(const QString &machine, const QString &user)
{
    JellyfinConnectionFields fields;
    fields.id = JellyfinConnection::connectionId(machine, user);
    fields.serverMachineId = machine;
    fields.userId = user;
    fields.accessToken = QStringLiteral("token");
    fields.deviceId = QStringLiteral("device-") + machine;
    fields.dialect = MediaBrowserDialect::jellyfin;
    return JellyfinConnection(fields);
}

ProfileConnection linkTo(const QString &connectionId, const QString &user)
{
    ProfileConnection result;
    result.profileId = QStringLiteral("p1");
    result.connectionId = connectionId;
    result.userIdentifier = user;
    return result;
}

Profile localProfile()
{
    LocalProfile profile;
    profile.id = QStringLiteral("p1");
    profile.displayName = QStringLiteral("Me");
    return Profile(profile);
}

// The value is a parameter so that it lives in the coroutine's frame, not in the lambda that
// returns the task.
template <typename T>
QCoro::Task<T> ready(T value)
{
    co_return value;
}

// Counts exact matches of the text at any level since the last clearLogs(). Both providers write
// to the same log, so a line that each side logs once counts as 2.
int countLogged(const QString &message)
{
    int count = 0;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        count += entry.message == message;
    return count;
}

// One side's profile: its accounts, its pairing codes and the provider over them.
struct Side
{
    std::vector<Connection> connections;
    std::vector<ProfileConnection> links;
    // Unset on the remote side. The hostCode callback dereferences it without a check, so a side
    // must have it set before it hosts.
    std::optional<PairingCode> hostCode;
    // Newest first, the order that addTypedCode keeps.
    QList<PairingCode> typedCodes;
    std::unique_ptr<CompanionRemoteProvider> provider;
    std::vector<RemoteCommand> forwarded;

    // Adds both halves of an identity: a link without its connection, or a connection without a
    // link, yields no context.
    void addJellyfin(const QString &machine, const QString &user)
    {
        const JellyfinConnection server = mediaServer(machine, user);
        connections.push_back(Connection(server));
        links.push_back(linkTo(server.id, user));
    }
};

class ProviderLoopbackTest : public ::testing::Test
{
protected:
    // Gives both sides the same server, user and code, since a join needs a context that the two
    // derive alike. The host holds the code as its own, the remote as a typed one.
    void SetUp() override
    {
        MemoryLogOutput::clearLogs();
        host.addJellyfin(QStringLiteral("machine-1"), QStringLiteral("user-1"));
        host.hostCode = kCode;
        remote.addJellyfin(QStringLiteral("machine-1"), QStringLiteral("user-1"));
        remote.typedCodes = {kCode};
        make(host);
        make(remote);
    }

    // Ends in three steps that must keep this order: dispose the providers, wait until the peers
    // are destroyed, then free the providers. Tests that disposed a side themselves come through
    // here as well, so dispose() has to accept a second call.
    void TearDown() override
    {
        for (Side *side : {&host, &remote}) {
            if (side->provider)
                side->provider->dispose();
        }
        // The peers finish their teardown on this clock before it goes.
        spinUntil([&] {
            // Objects given to deleteLater() are normally destroyed when control returns to their
            // event loop. Delivering those events by hand lets livePeers reach 0 inside this wait.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return livePeers == 0;
        });
        host.provider.reset();
        remote.provider.reset();
    }

    // Wires a provider to its Side and to the fixture's shared clock and bus. Nearly all the
    // callbacks read live state, so a test can edit the Side or withoutNetwork after SetUp and the
    // next call sees it.
    void make(Side &side)
    {
        CompanionRemoteProviderDependencies deps;
        deps.clock = &clock;
        deps.peerServiceFactory = [this] {
            CompanionRemotePeerOptions options;
            options.listenAddress = QHostAddress::LocalHost;
            // Port 0 leaves the choice to the system, so parallel runs do not collide; the real
            // port is read back through hostPort().
            options.preferredPort = 0;
            options.clock = &clock;
            options.networkInterfaces = [this] {
                if (withoutNetwork)
                    return QList<RemoteNetworkInterface>{};
                return QList<RemoteNetworkInterface>{
                        {QStringLiteral("eth0"), false, {QHostAddress(QStringLiteral("10.0.0.5"))}}};
            };
            ++peersMade;
            ++livePeers;
            auto peer = std::make_unique<CompanionRemotePeerService>(options);
            // The lambda captures the fixture and is not tied to a context object, so a peer
            // destroyed after the fixture would write to freed memory. TearDown waits for
            // livePeers for this reason.
            QObject::connect(peer.get(), &QObject::destroyed, [this] { --livePeers; });
            return peer;
        };
        // Both sides use the same port on the same in-memory bus, so announcements stay inside the
        // test and can be inspected in bus->sent.
        deps.discoveryServiceFactory = [this] {
            return std::make_unique<LanDiscoveryService>(
                    LanDiscoveryOptions{.discoveryPort = 48633, .clock = &clock, .transport = bus->transport()});
        };
        // The callbacks keep this address, so a Side must stay where it is while its provider
        // lives; host and remote are fixture members for that reason.
        Side *at = &side;
        // A coroutine lambda keeps its capture in the closure, not in the frame. That holds here
        // because the body runs to its end without suspending.
        deps.pairingCodes.hostCode = [at]() -> QCoro::Task<PairingCode> { co_return PairingCode(*at->hostCode); };
        // Stores the new code as well as returning it, so that later hostCode calls agree with
        // what the provider was told.
        deps.pairingCodes.replaceHostCode = [at]() -> QCoro::Task<PairingCode> {
            at->hostCode = kNewCode;
            co_return kNewCode;
        };
        deps.pairingCodes.typedCodes = [at] { return ready(at->typedCodes); };
        // Removing before prepending moves a retyped code to the front instead of listing it
        // twice: with A, B stored, typing B gives B, A.
        deps.pairingCodes.addTypedCode = [at](PairingCode code) {
            at->typedCodes.removeAll(code);
            at->typedCodes.prepend(code);
            return ready(at->typedCodes);
        };
        // The lists are read again on each request, which is what lets
        // scheduleAuthContextRefresh() notice an edited Side.
        deps.cryptoInputs = [at](bool) -> QCoro::Task<CompanionRemoteCryptoInputs> {
            CompanionRemoteCryptoInputs inputs;
            inputs.activeProfile = [] { return ready(std::optional<Profile>(localProfile())); };
            inputs.listConnections = [at] { return ready(at->connections); };
            inputs.listProfileLinks = [at](QString) { return ready(at->links); };
            // No side here has a Plex account, so an absent home is enough.
            inputs.loadPlexHome = [](QString) { return ready(std::optional<PlexHome>()); };
            co_return inputs;
        };
        side.provider = std::make_unique<CompanionRemoteProvider>(std::move(deps));
        side.provider->onCommand = [at](const RemoteCommand &command) { at->forwarded.push_back(command); };
    }

    // A failed ASSERT leaves this helper but not the calling test, which then goes on and reports
    // follow-up failures; the first one is the one to read.
    void startHost()
    {
        ASSERT_TRUE(runTask(startCompanionRemoteHost(host.provider.get())));
        ASSERT_TRUE(host.provider->isHostServerRunning());
        ASSERT_GT(host.provider->hostPort(), 0);
    }

    // Reads the port at the time of the call. A restarted host may listen elsewhere, so an address
    // kept from before a restart can be stale.
    QString hostAddress() const { return QStringLiteral("127.0.0.1:%1").arg(host.provider->hostPort()); }

    // Contexts have to be ready before the connect, which otherwise fails at once without
    // dialling.
    void connectRemote()
    {
        ASSERT_TRUE(runTask(remote.provider->ensureCryptoReady(CompanionRemoteCryptoRole::remote)));
        runTask(remote.provider->connectToManualHost(hostAddress()));
        // The remote's join can finish before the host has handled its own events, so the device
        // is awaited on the host side.
        ASSERT_TRUE(spinUntil([&] { return host.provider->hasConnectedDevice(); }));
    }

    bool forwardedTo(const Side &side, RemoteCommandType type) const
    {
        for (const RemoteCommand &command : side.forwarded) {
            if (command.type() == type)
                return true;
        }
        return false;
    }

    // Declared before the two sides: members are destroyed in reverse order, so clock and bus
    // outlive the providers that use them.
    ManualClock clock;
    std::shared_ptr<test::InMemoryDatagramBus> bus = test::InMemoryDatagramBus::create();
    // Only ever grows, and so tells how many peers were requested; livePeers goes down again as
    // they are destroyed.
    int peersMade = 0;
    int livePeers = 0;
    bool withoutNetwork = false; // the peers find no network interface
    Side host;
    Side remote;
};

TEST_F(ProviderLoopbackTest, ManualConnectCarriesCommandsBothWays)
{
    startHost();
    EXPECT_EQ(host.provider->sessionRole(), CompanionRemoteProvider::SessionRole::host);
    // For a host, connected means that it is serving. Whether a remote is there is told by
    // hasConnectedDevice(), still false at this point.
    EXPECT_EQ(host.provider->sessionStatus(), CompanionRemoteProvider::SessionStatus::connected);
    EXPECT_EQ(host.provider->pairingCode(), kCode.grouped());
    EXPECT_FALSE(host.provider->hasConnectedDevice());
    // The host announces itself on the LAN while it serves.
    EXPECT_FALSE(bus->sent.isEmpty());

    connectRemote();
    EXPECT_EQ(remote.provider->sessionRole(), CompanionRemoteProvider::SessionRole::remote);
    EXPECT_EQ(remote.provider->sessionStatus(), CompanionRemoteProvider::SessionStatus::connected);
    // The joined address is remembered, which is what later reconnects dial.
    EXPECT_EQ(remote.provider->lastHostAddresses(), QStringList{hostAddress()});
    EXPECT_TRUE(remote.provider->authContextId().has_value());
    EXPECT_EQ(host.provider->sessionStatus(), CompanionRemoteProvider::SessionStatus::connected);

    remote.provider->sendCommand(QStringLiteral("select"));
    ASSERT_TRUE(spinUntil([&] { return forwardedTo(host, RemoteCommandType::select); }));
    // Only the commands for the screen are forwarded: no acks, pings or device info.
    for (const RemoteCommand &command : host.forwarded)
        EXPECT_EQ(command.type(), RemoteCommandType::select);

    // The player's state travels the other way and is kept, not forwarded.
    host.provider->sendCommand(RemoteCommandType::syncState, QVariantMap{{QStringLiteral("playerActive"), true}});
    // The remote has no direct sign of receipt to wait for, so the state itself is polled.
    ASSERT_TRUE(spinUntil([&] { return remote.provider->playerActive(); }));
    EXPECT_TRUE(remote.forwarded.empty());
}

// The remote plays the reporting side here and the host the receiving one; the rule under test is
// that an unchanged player state stays silent.
TEST_F(ProviderLoopbackTest, SyncStateNotifiesOnlyWhenThePlayerStateChanges)
{
    startHost();
    connectRemote();
    // Both sides' device info has arrived before the player reports.
    ASSERT_TRUE(spinUntil(
            [&] { return countLogged(QStringLiteral("CompanionRemote: Command received: deviceInfo")) == 2; }));
    // Lets notices caused by the device info run out before the spies are attached, so the counts
    // start from zero.
    test::drainEvents(20);
    QSignalSpy changes(host.provider.get(), &CompanionRemoteProvider::changed);
    QSignalSpy activeChanges(host.provider.get(), &CompanionRemoteProvider::playerActiveChanged);
    const QString received = QStringLiteral("CompanionRemote: Command received: syncState");
    // The counts are running totals. The first true notifies (1), a repeated true does not (1), a
    // command without data reads as false and notifies (2), and an empty map reads as false again
    // and stays silent (2).
    const struct
    {
        std::optional<QVariantMap> data;
        bool expected;
        int notifications;
    } steps[] = {
            {QVariantMap{{QStringLiteral("playerActive"), true}}, true, 1},
            {QVariantMap{{QStringLiteral("playerActive"), true}}, true, 1},
            {std::nullopt, false, 2},
            {QVariantMap{}, false, 2},
    };
    int sent = 0;
    for (const auto &step : steps) {
        remote.provider->sendCommand(RemoteCommandType::syncState, step.data);
        ++sent;
        // Waits on the log line because a step that changes nothing gives no signal to wait for.
        // Sending one step at a time keeps the totals attributable.
        ASSERT_TRUE(spinUntil([&] { return countLogged(received) == sent; }));
        EXPECT_EQ(host.provider->playerActive(), step.expected) << "step " << sent;
        EXPECT_EQ(changes.count(), step.notifications) << "step " << sent;
        EXPECT_EQ(activeChanges.count(), step.notifications) << "step " << sent;
    }
}

// Without a typed code there are no contexts, and the connect must fail before a peer is made.
TEST_F(ProviderLoopbackTest, ConnectWithoutAuthContextsFailsAtOnce)
{
    remote.typedCodes.clear();
    EXPECT_FALSE(runTask(remote.provider->ensureCryptoReady(CompanionRemoteCryptoRole::remote)));
    // The address is never dialled, so it does not matter whether something listens there.
    const std::exception_ptr failure = failureOf(remote.provider->connectToManualHost(QStringLiteral("127.0.0.1:1")));
    ASSERT_TRUE(failure);
    QString message;
    // The visitor runs when the failure is a PeerError, and the true result proves that type;
    // another exception would fail the expectation.
    EXPECT_TRUE(visitError<PeerError>(failure, [&](const PeerError &error) {
        EXPECT_EQ(error.type(), PeerErrorType::authFailed);
        message = error.message();
    }));
    EXPECT_EQ(message, QStringLiteral("Couldn't start secure connection. Sign in to Plex first."));
    EXPECT_FALSE(remote.provider->hasSession());
    EXPECT_EQ(peersMade, 0);
}

// Walks through the whole reconnect schedule on the manual clock, so about half a minute of delays
// passes without real waiting.
TEST_F(ProviderLoopbackTest, KilledHostGivesFiveReconnectsThenGivesUp)
{
    startHost();
    connectRemote();
    const QString attempting = QStringLiteral("CompanionRemote: Attempting reconnect...");
    // Taken while the host still runs; its port may not be readable once it is disposed.
    const QString joined = hostAddress();

    // The host goes away without the remote asking.
    host.provider->dispose();
    ASSERT_TRUE(spinUntil(
            [&] { return remote.provider->sessionStatus() == CompanionRemoteProvider::SessionStatus::reconnecting; }));
    for (int attempt = 1; attempt <= 5; ++attempt) {
        // The delay doubles with each attempt: 1000 shifted by 0 to 4 gives 1, 2, 4, 8 and 16
        // seconds.
        const qint64 delayMs = qint64(1000) << (attempt - 1);
        // The counter rises when the wait is scheduled, not when it ends, so it is the signal that
        // the timer is armed and the clock may move.
        ASSERT_TRUE(spinUntil([&] { return remote.provider->reconnectAttempts() == attempt; })) << attempt;
        EXPECT_TRUE(logged(
                QStringLiteral("CompanionRemote: Reconnect attempt %1 in %2s").arg(attempt).arg(delayMs / 1000)));
        // Nothing is dialled before the delay is over, then one attempt.
        clock.advance(delayMs - 1);
        test::drainEvents();
        // One millisecond short of the delay, attempt n has been announced but n - 1 attempts have
        // been made.
        EXPECT_EQ(countLogged(attempting), attempt - 1) << attempt;
        clock.advance(1);
        ASSERT_TRUE(spinUntil([&] { return countLogged(attempting) == attempt; })) << attempt;
        EXPECT_EQ(remote.provider->sessionStatus(), CompanionRemoteProvider::SessionStatus::reconnecting);
    }
    // The fifth failure ends in error without another wait, so the clock is not moved again.
    ASSERT_TRUE(spinUntil(
            [&] { return remote.provider->sessionStatus() == CompanionRemoteProvider::SessionStatus::error; }));
    EXPECT_EQ(remote.provider->errorMessage(), QStringLiteral("Connection lost after 5 attempts"));
    // The counter goes back to zero on giving up, so a later connection starts with the full five
    // attempts.
    EXPECT_EQ(remote.provider->reconnectAttempts(), 0);
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("CompanionRemote: Max reconnect attempts reached")));
    // Every attempt dialled the address that was joined.
    EXPECT_EQ(remote.provider->lastHostAddresses(), QStringList{joined});
}

// Restarts are measured by how often the start line is logged, since the host is up both before
// and after.
TEST_F(ProviderLoopbackTest, AddedJellyfinLinkRestartsTheHostWithBothContexts)
{
    startHost();
    ASSERT_EQ(host.provider->authContexts().size(), 1);
    const QString starting = QStringLiteral("CompanionRemote: Starting host server");
    ASSERT_EQ(countLogged(starting), 1);

    host.addJellyfin(QStringLiteral("machine-2"), QStringLiteral("user-9"));
    // A burst of change notices gives one refresh.
    host.provider->scheduleAuthContextRefresh();
    host.provider->scheduleAuthContextRefresh();
    // Both conditions are needed: the longer list alone could be seen while the server is still
    // down between stop and start.
    ASSERT_TRUE(spinUntil(
            [&] { return host.provider->authContexts().size() == 2 && host.provider->isHostServerRunning(); }));
    // Gives a second, unwanted refresh the time to show itself before the count is read.
    test::drainEvents(20);
    // The original start plus one restart, although the refresh was asked for twice.
    EXPECT_EQ(countLogged(starting), 2);
    EXPECT_EQ(host.provider->sessionStatus(), CompanionRemoteProvider::SessionStatus::connected);

    // Unchanged accounts leave the running host alone.
    host.provider->scheduleAuthContextRefresh();
    test::drainEvents(20);
    EXPECT_EQ(countLogged(starting), 2);

    // A remote of the new server's user is served.
    remote.connections.clear();
    remote.links.clear();
    remote.addJellyfin(QStringLiteral("machine-2"), QStringLiteral("user-9"));
    // The remote now holds nothing but the second identity, so this join works only if the
    // restarted host also accepts the added context.
    connectRemote();
}

// With no identity left there is nothing to authenticate a remote against, so the host must go
// down and stay down.
TEST_F(ProviderLoopbackTest, RemovedLastIdentityStopsTheHostForGood)
{
    startHost();
    host.connections.clear();
    host.links.clear();
    host.provider->scheduleAuthContextRefresh();
    ASSERT_TRUE(spinUntil([&] { return !host.provider->isHostServerRunning(); }));
    // The state is checked again after this drain, to catch a restart that follows the stop.
    test::drainEvents(20);
    EXPECT_FALSE(host.provider->isCryptoReady());
    EXPECT_FALSE(host.provider->hasSession());
    EXPECT_FALSE(host.provider->isHostServerRunning());
}

// Changing the code takes effect at once: the host restarts under the new one and the connected
// remote is dropped.
TEST_F(ProviderLoopbackTest, NewCodeRefusesTheOldRemote)
{
    startHost();
    connectRemote();
    runTask(host.provider->newPairingCode());
    EXPECT_EQ(host.provider->pairingCode(), kNewCode.grouped());
    // Checked straight after the call, so newPairingCode() may not finish before the server is up
    // again.
    ASSERT_TRUE(host.provider->isHostServerRunning());
    EXPECT_FALSE(host.provider->hasConnectedDevice());

    // A remote that only knows the old code cannot join again.
    runTask(remote.provider->leaveSession());
    // The remote still derives its contexts from the old code alone, which no longer match any of
    // the host's.
    const std::exception_ptr failure = failureOf(remote.provider->connectToManualHost(hostAddress()));
    EXPECT_TRUE(failure);
    EXPECT_EQ(remote.provider->sessionStatus(), CompanionRemoteProvider::SessionStatus::error);
    EXPECT_FALSE(remote.provider->errorMessage().isEmpty());
    EXPECT_FALSE(host.provider->hasConnectedDevice());

    // Once its user types the new code, it joins.
    EXPECT_EQ(runTask(remote.provider->addPairingCode(QStringLiteral("8gjz5-4npvy-2hbcd-9xtrm-7k3qw"))), std::nullopt);
    // Lower case and dashes were accepted as the same code. The helper prepares the contexts anew,
    // this time from both typed codes with the new one in front.
    connectRemote();
    EXPECT_EQ(remote.provider->sessionStatus(), CompanionRemoteProvider::SessionStatus::connected);
}

TEST_F(ProviderLoopbackTest, MalformedTypedCodeIsRefusedWithTheHint)
{
    // The last sample has the right length and differs from kCode in its final letter alone, so it
    // is refused for its characters and not for its size.
    for (const QString &typed :
         {QStringLiteral(""), QStringLiteral("ABCDE"), QStringLiteral("7K3QW9XTRM2HBCD4NPVY8GJZU")}) {
        // The returned text is the hint for the user; an accepted code gives an empty optional
        // instead.
        EXPECT_EQ(runTask(remote.provider->addPairingCode(typed)),
                  std::optional<QString>(QStringLiteral("Enter the 25-character code shown on the host")))
                << typed.toStdString();
    }
    // A refused code must not reach the store, where it would be used for deriving contexts.
    EXPECT_EQ(remote.typedCodes, QList<PairingCode>{kCode});
}

// A host that cannot start gives up the peer made for it at once (it was
// kept for the provider's disposal, which at exit is left to a loop that has
// ended, and leaked), and tells its failure once. The setting stays on after
// a failed start, so the next start tries again: each try does the same.
TEST_F(ProviderLoopbackTest, AHostThatCannotStartKeepsNoPeerAndTellsItOnce)
{
    // Read by the peer's interface callback at the time of the start, so it works although the
    // providers were made in SetUp.
    withoutNetwork = true;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // Cleared per attempt, so the error list below covers one start and not the sum of both.
        MemoryLogOutput::clearLogs();
        EXPECT_FALSE(runTask(startCompanionRemoteHost(host.provider.get())));
        EXPECT_FALSE(host.provider->isHostServerRunning());
        EXPECT_EQ(host.provider->activePeer(), nullptr);
        // Each try makes a new peer instead of reusing the failed one.
        EXPECT_EQ(peersMade, attempt);
        // The peer is released through a deferred delete, so its end has to be pumped here before
        // it can be seen. The provider itself is still alive, which shows that it did not hold on
        // to the peer.
        EXPECT_TRUE(spinUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return livePeers == 0;
        }));
        // The failed start leaves a session behind that carries the error, although its peer is
        // gone; asserted before it is dereferenced.
        ASSERT_TRUE(host.provider->session());
        EXPECT_EQ(host.provider->session()->status, RemoteSessionStatus::error);
        QStringList errors;
        for (const LogEntry &entry : MemoryLogOutput::getLogs())
            if (entry.level >= LogLevel::error)
                errors << entry.message;
        // Comparing the whole list catches a second report as well as a missing one.
        EXPECT_EQ(errors, QStringList{QStringLiteral("CompanionRemote: Failed to start host server")})
                << errors.join(u'\n').toStdString();
    }
}

// Overlapping starts must end in one server. The second finds the first one's result and makes no
// peer of its own.
TEST_F(ProviderLoopbackTest, TwoStartsMakeOneServer)
{
    ASSERT_TRUE(runTask(host.provider->ensureCryptoReady(CompanionRemoteCryptoRole::host)));
    // QCoro tasks begin to run when they are called, so both starts are under way before either is
    // awaited.
    QCoro::Task<void> first = host.provider->startHostServer();
    QCoro::Task<void> second = host.provider->startHostServer();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_TRUE(host.provider->isHostServerRunning());
    EXPECT_EQ(peersMade, 1);
    EXPECT_EQ(countLogged(QStringLiteral("CompanionRemote: Starting host server")), 1);
}

// Calls that overlap take effect in the order they were made, so the stop wins although the start
// is not finished when it is issued.
TEST_F(ProviderLoopbackTest, StopQueuedBehindStartLeavesNothingRunning)
{
    ASSERT_TRUE(runTask(host.provider->ensureCryptoReady(CompanionRemoteCryptoRole::host)));
    QCoro::Task<void> start = host.provider->startHostServer();
    QCoro::Task<void> stop = host.provider->stopHostServer();
    runTask(std::move(start));
    runTask(std::move(stop));
    EXPECT_FALSE(host.provider->isHostServerRunning());
    EXPECT_FALSE(host.provider->hasSession());
    // One start line proves that the start really ran and was then undone, not skipped.
    EXPECT_EQ(countLogged(QStringLiteral("CompanionRemote: Starting host server")), 1);
}

// Unlike a stop by the user, a remote that goes away leaves the server running and ready for it to
// return.
TEST_F(ProviderLoopbackTest, HostWaitsForItsRemoteAfterAnUnrequestedDrop)
{
    startHost();
    connectRemote();
    // The remote leaves on its side: for the host that is not a requested disconnect.
    runTask(remote.provider->leaveSession());
    EXPECT_FALSE(remote.provider->hasSession());
    ASSERT_TRUE(
            spinUntil([&] { return logged(QStringLiteral("CompanionRemote: Host waiting for client to reconnect")); }));
    EXPECT_TRUE(host.provider->isHostServerRunning());
    EXPECT_FALSE(host.provider->hasConnectedDevice());
    // The peer's own report of the drop follows and ends in disconnected.
    ASSERT_TRUE(spinUntil([&] {
        return host.provider->sessionStatus() == CompanionRemoteProvider::SessionStatus::disconnected
                || host.provider->sessionStatus() == CompanionRemoteProvider::SessionStatus::reconnecting;
    }));
    test::drainEvents(20);
    // Either of the two states above is accepted, as they can follow each other; what matters is
    // that the host does not claim to be connected.
    EXPECT_NE(host.provider->sessionStatus(), CompanionRemoteProvider::SessionStatus::connected);

    // The next authentication brings the host back to connected with the device.
    connectRemote();
    EXPECT_EQ(host.provider->sessionStatus(), CompanionRemoteProvider::SessionStatus::connected);
    EXPECT_TRUE(host.provider->hasConnectedDevice());
}

// The counterpart of the previous test: the drop is the host's own doing, so it must not wait for
// anyone.
TEST_F(ProviderLoopbackTest, StoppingTheHostEndsItsSessionAsRequested)
{
    startHost();
    connectRemote();
    runTask(host.provider->stopHostServer());
    EXPECT_FALSE(host.provider->hasSession());
    EXPECT_FALSE(host.provider->isHostServerRunning());
    EXPECT_FALSE(host.provider->playerActive());
    test::drainEvents(20);
    // No late event of the stopped peer brings a session back.
    EXPECT_FALSE(host.provider->hasSession());
    // This line marks an unrequested drop; if it appeared, the stop would have been taken for one.
    EXPECT_FALSE(logged(QStringLiteral("CompanionRemote: Host waiting for client to reconnect")));
}

// No contexts were built and no session exists, so the reset has nothing to wait for. runTask()
// returning shows that it does not hang on a peer that never was.
TEST_F(ProviderLoopbackTest, ResetForLogoutOnAnIdleProviderCompletes)
{
    runTask(remote.provider->resetForLogout());
    EXPECT_FALSE(remote.provider->hasSession());
    EXPECT_TRUE(remote.provider->authContexts().isEmpty());
    EXPECT_FALSE(remote.provider->isCryptoReady());
}

// Logout goes further than stopping the host: the contexts go too, so nothing derived from the old
// account stays usable.
TEST_F(ProviderLoopbackTest, ResetForLogoutEndsHostingAndForgetsTheContexts)
{
    startHost();
    connectRemote();
    runTask(host.provider->resetForLogout());
    EXPECT_FALSE(host.provider->hasSession());
    EXPECT_FALSE(host.provider->isHostServerRunning());
    EXPECT_FALSE(host.provider->isCryptoReady());
}

TEST_F(ProviderLoopbackTest, NothingFiresAfterDispose)
{
    startHost();
    connectRemote();
    host.provider->dispose();
    // Waits until the first reconnect delay is pending, so that dispose() meets an armed timer.
    ASSERT_TRUE(spinUntil([&] { return remote.provider->reconnectAttempts() == 1; }));
    QSignalSpy changes(remote.provider.get(), &CompanionRemoteProvider::changed);
    remote.provider->dispose();
    // Far beyond the 1 second of the pending attempt, and beyond the 31 seconds that all five
    // delays add up to.
    clock.advance(60'000);
    test::drainEvents(20);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(logged(QStringLiteral("CompanionRemote: Attempting reconnect...")));
    // Commands of a disposed provider go nowhere.
    remote.provider->sendCommand(RemoteCommandType::select);
    EXPECT_EQ(changes.count(), 0);
}

} // namespace provider_loopback_test
