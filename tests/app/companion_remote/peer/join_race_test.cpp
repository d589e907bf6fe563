/*
 * Races a joining remote over several addresses and checks which one wins, when the losing probes
 * end and which error comes out when none can win. Hosts, remotes and silent listeners share one
 * event loop, and a manual clock drives the timeouts, so ten seconds pass without waiting.
 * startRace only sets the join going; a test must spin until the outcome is done before reading
 * it. In traced remotes, the probes and the connection state handler append to one list, which
 * gives a single order of events across both.
 */
#include "app/companion_remote/peer/companion_remote_join.h"
#include "app/companion_remote/peer/companion_remote_peer_service.h"

#include "tests/app/companion_remote/peer/join_test_support.h"
#include "tests/app/companion_remote/support/test_auth_contexts.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::JoinOutcome;
using test::PeerServiceEvents;

// A race probe that records when it opens, closes and ends.
class TracedRaceProbe final : public RemoteRaceProbe
{
public:
    // The inner probe is already open when it is handed in, so construction is the moment to
    // record it. The trace is borrowed and must outlive the probe and its callbacks.
    TracedRaceProbe(std::shared_ptr<RemoteRaceProbe> inner, QString url, QStringList *trace)
        : m_inner(std::move(inner)), m_url(std::move(url)), m_trace(trace)
    {
        *m_trace << QStringLiteral("open ") + m_url;
    }
    void listen(Handlers handlers) override
    {
        // The original callback is moved out first because the replacement has to call it. The
        // replacement copies the url and the trace pointer instead of capturing this, so it
        // doesn't depend on the wrapper staying alive.
        auto terminated = std::move(handlers.terminated);
        // The line is written before the call is passed on, so anything the race does in response,
        // such as starting the join, lands after it in the trace.
        handlers.terminated = [terminated, url = m_url, trace = m_trace] {
            *trace << QStringLiteral("ended ") + url;
            if (terminated)
                terminated();
        };
        m_inner->listen(std::move(handlers));
    }
    // Neither this nor close writes to the trace; an "ended" line comes only from the terminated
    // callback.
    void cancelListening() override { m_inner->cancelListening(); }
    void close() override { m_inner->close(); }

private:
    std::shared_ptr<RemoteRaceProbe> m_inner;
    QString m_url;
    QStringList *m_trace;
};

class RemoteRaceTest : public ::testing::Test
{
protected:
    // The log is shared by the whole process, so lines left by an earlier test could satisfy or
    // break the log checks here.
    RemoteRaceTest() { MemoryLogOutput::clearLogs(); }
    // Disposal runs in the destructor body, while the clock, the trace and the event handlers'
    // targets still exist. Services a test has already disposed are passed over.
    ~RemoteRaceTest() override
    {
        for (auto &service : services)
            if (!service->isDisposed())
                test::runTask(service->dispose());
    }

    // The returned reference stays valid when later services are added, because the vector moves
    // only the owning pointers.
    CompanionRemotePeerService &newService(CompanionRemotePeerOptions options)
    {
        services.push_back(std::make_unique<CompanionRemotePeerService>(std::move(options)));
        return *services.back();
    }
    CompanionRemotePeerService &newService() { return newService(test::loopbackPeerOptions(clock)); }

    // A remote whose probes are real WebSockets, traced into `trace`.
    CompanionRemotePeerService &tracedRemote()
    {
        CompanionRemotePeerOptions options = test::loopbackPeerOptions(clock);
        options.openRaceProbe = [this](const QString &url) {
            return std::make_shared<TracedRaceProbe>(openWebSocketRaceProbe(url, clock), url, &trace);
        };
        CompanionRemotePeerService &remote = newService(std::move(options));
        // Other states are left out, so a winning race over three addresses gives exactly seven
        // lines: three opens, three ends and this one.
        QObject::connect(&remote, &CompanionRemotePeerService::connectionStateChanged,
                         [this](RemoteSessionStatus status) {
                             if (status == RemoteSessionStatus::connecting)
                                 trace << QStringLiteral("join connecting");
                         });
        return remote;
    }

    // Returns before the join finishes. The outcome is shared between the running task and the
    // test, and the task is kept in `running` for the rest of the test.
    std::shared_ptr<JoinOutcome> startRace(CompanionRemotePeerService &remote, QStringList addresses,
                                           QList<RemoteAuthContext> contexts)
    {
        auto outcome = std::make_shared<JoinOutcome>();
        running.push_back(test::recordOutcome(
                remote.joinSessionRacingWithContexts(QStringLiteral("Pixel 8"), QStringLiteral("android"),
                                                     std::move(addresses), std::move(contexts)),
                outcome));
        return outcome;
    }

    // Declared before the services, and so destroyed after them, since their options refer to it.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    // Host and remote are given this same context, which is what lets the remote authenticate.
    RemoteAuthContext home = test::seededAuthContext(QStringLiteral("race-home"), QStringLiteral("race-host"));
    std::vector<std::unique_ptr<CompanionRemotePeerService>> services;
    std::vector<QCoro::Task<>> running;
    QStringList trace;
};

TEST_F(RemoteRaceTest, OfThreeAddressesOnlyTheSecondAnswersAndIsJoinedAfterEveryProbeClosed)
{
    CompanionRemotePeerService &host = newService();
    PeerServiceEvents hostEvents(host);
    const HostSessionInfo info = test::runTask(host.createSessionForContexts("Den", "linux", {home}));
    // The three addresses behave differently: this one refuses the connection, the second is a
    // real host, and the third accepts but never answers the upgrade.
    const QString refused = test::closedLoopbackAddress();
    const QString up = QStringLiteral("127.0.0.1:%1").arg(info.port);
    test::SilentTcpListener silent;
    CompanionRemotePeerService &remote = tracedRemote();

    const auto outcome = startRace(remote, {refused, up, silent.address()}, {home});
    ASSERT_TRUE(test::spinUntil([&] { return outcome->done; }));
    ASSERT_FALSE(outcome->error) << errorText(outcome->error).toStdString();
    EXPECT_EQ(outcome->address, up);
    EXPECT_TRUE(remote.isAuthenticated());
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("CompanionRemote: Racing connections to 3 addresses")));
    // Logged addresses are masked ("127.x.x.1:<port>").
    EXPECT_TRUE(test::loggedContaining(LogLevel::debug, QStringLiteral("CompanionRemote: Race winner: 127.")));
    EXPECT_TRUE(test::loggedContaining(LogLevel::debug, QStringLiteral("CompanionRemote: race candidate 127.")));

    // Every probe opened at once and ended before the join's own connection.
    const QString url = QStringLiteral("ws://%1/ws");
    ASSERT_EQ(trace.size(), 7) << trace.join(" | ").toStdString();
    // Opening order must follow the address list exactly, while the ends depend on socket timing
    // and are sorted before they are compared.
    EXPECT_EQ(trace.mid(0, 3),
              QStringList({QStringLiteral("open ") + url.arg(refused), QStringLiteral("open ") + url.arg(up),
                           QStringLiteral("open ") + url.arg(silent.address())}));
    QStringList ended = trace.mid(3, 3);
    ended.sort();
    QStringList expectedEnded{QStringLiteral("ended ") + url.arg(refused), QStringLiteral("ended ") + url.arg(up),
                              QStringLiteral("ended ") + url.arg(silent.address())};
    expectedEnded.sort();
    EXPECT_EQ(ended, expectedEnded);
    EXPECT_EQ(trace.last(), QStringLiteral("join connecting"));
    // One accepted connection is the probe itself; a second would mean the join had also tried
    // this address.
    EXPECT_EQ(silent.acceptedCount(), 1);

    // The host saw the probe come and go without a session, then one client.
    ASSERT_TRUE(test::spinUntil([&] { return hostEvents.devices.size() == 1; }));
    EXPECT_EQ(hostEvents.devices[0].name, QStringLiteral("Pixel 8"));
    EXPECT_EQ(hostEvents.deviceDisconnects, 0);
}

TEST_F(RemoteRaceTest, ListenersThatNeverUpgradeTimeOutAfterTenSeconds)
{
    test::SilentTcpListener first;
    test::SilentTcpListener second;
    CompanionRemotePeerService &remote = newService();
    PeerServiceEvents events(remote);
    const auto outcome = startRace(remote, {first.address(), second.address()}, {home});
    // Both connections must be accepted before time moves, so that each probe is stuck waiting for
    // the upgrade and not still connecting.
    ASSERT_TRUE(test::spinUntil([&] { return first.acceptedCount() == 1 && second.acceptedCount() == 1; }));
    // The probes give up connecting at 5 s and the race waits on to its 10 s.
    clock.advance(5000);
    test::drainEvents();
    EXPECT_TRUE(test::loggedContaining(QStringLiteral("failed to connect")));
    // 5000 + 4999 leaves the clock at 9999 ms, one short of the limit, so the race must still be
    // open. The single millisecond after that ends it.
    clock.advance(4999);
    test::drainEvents();
    EXPECT_FALSE(outcome->done);
    clock.advance(1);
    ASSERT_TRUE(test::spinUntil([&] { return outcome->done; }));
    const std::optional<PeerError> error = test::peerErrorOf(outcome->error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), PeerErrorType::timeout);
    EXPECT_EQ(error->message(), QStringLiteral("Timed out joining session"));
    EXPECT_TRUE(events.timeline.isEmpty()); // no join was started
}

TEST_F(RemoteRaceTest, ARaceOfOneAddressJoinsItWithoutProbing)
{
    CompanionRemotePeerService &host = newService();
    const HostSessionInfo info = test::runTask(host.createSessionForContexts("Den", "linux", {home}));
    CompanionRemotePeerService &remote = tracedRemote();
    const QString only = QStringLiteral("127.0.0.1:%1").arg(info.port);
    const auto outcome = startRace(remote, {only}, {home});
    ASSERT_TRUE(test::spinUntil([&] { return outcome->done; }));
    ASSERT_FALSE(outcome->error);
    EXPECT_EQ(outcome->address, only);
    // No "open" line means the probe factory was never called; the only address went straight to
    // the join.
    EXPECT_EQ(trace, QStringList({"join connecting"}));
    EXPECT_FALSE(test::loggedContaining(QStringLiteral("Racing connections")));
}

TEST_F(RemoteRaceTest, ARaceWithNothingToProbeFailsAtOnce)
{
    CompanionRemotePeerOptions options = test::loopbackPeerOptions(clock);
    // The return type is spelled out because the body only throws; without it the lambda would
    // return void and not fit the option.
    options.openRaceProbe = [](const QString &) -> std::shared_ptr<RemoteRaceProbe> {
        throw Error(QStringLiteral("no route"));
    };
    CompanionRemotePeerService &remote = newService(std::move(options));

    // The clock is never advanced in this test, so the failure can't come from the ten second
    // timeout.
    const auto refusedAll = startRace(remote, {"10.0.0.5:48632", "192.168.1.4:48632"}, {home});
    ASSERT_TRUE(test::spinUntil([&] { return refusedAll->done; }));
    std::optional<PeerError> error = test::peerErrorOf(refusedAll->error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), PeerErrorType::connectionFailed);
    EXPECT_EQ(error->message(), QStringLiteral("Failed to connect to any address"));
    EXPECT_TRUE(test::loggedContaining(
            LogLevel::debug, QStringLiteral("CompanionRemote: Race candidate 10.x.x.5:48632 failed to start: ")));
    EXPECT_TRUE(test::loggedContaining(LogLevel::debug, QStringLiteral("no route")));

    // Same remote, addresses and throwing factory as before; only the contexts are gone. The error
    // changes from connectionFailed to authFailed, so having no contexts decides the result.
    const auto noContexts = startRace(remote, {"10.0.0.5:48632", "192.168.1.4:48632"}, {});
    ASSERT_TRUE(test::spinUntil([&] { return noContexts->done; }));
    error = test::peerErrorOf(noContexts->error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), PeerErrorType::authFailed);
}

} // namespace
} // namespace zorvan
