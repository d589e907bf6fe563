/*
 * Tests a remote joining a companion session over loopback WebSockets, from the challenge through
 * authentication to keepalive and disconnect. Most tests start a join as a background task against
 * a scripted host, spin the event loop until a condition holds, then compare the stored result
 * with the recorded signals and the messages the host saw. Time comes from a manual clock, so a
 * timeout or ping is due only once a test advances it, and the loop must then be spun for the
 * effects to show. One test uses a real hosting service instead, which shows that the two sides
 * understand each other.
 */
#include "app/companion_remote/peer/companion_remote_join.h"
#include "app/companion_remote/peer/companion_remote_peer_service.h"

#include "app/companion_remote/auth/remote_auth_service.h"
#include "tests/app/companion_remote/peer/join_test_support.h"
#include "tests/app/companion_remote/support/test_auth_contexts.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::JoinOutcome;
using test::PeerServiceEvents;
using test::ScriptedJoinHost;

// Owns what must outlive a single join: the clock, the services and the running tasks. A test may
// create several services, and its own locals, such as event recorders and scripted hosts, are
// gone before this fixture is torn down.
class RemoteJoinTest : public ::testing::Test
{
protected:
    // Log output is shared between tests, so it is emptied first; otherwise a log check could pass
    // on a line left by an earlier test.
    RemoteJoinTest() { MemoryLogOutput::clearLogs(); }
    ~RemoteJoinTest() override
    {
        // Disposal is asynchronous, so each service is run to its end here, while the clock and
        // the stored tasks still exist. A service the test has already disposed of is skipped.
        for (auto &service : services)
            if (!service->isDisposed())
                test::runTask(service->dispose());
    }

    CompanionRemotePeerService &newService()
    {
        // The vector holds pointers, so a reference returned earlier stays valid when a later call
        // makes the vector grow. Tests rely on this when they keep a host and a remote side by
        // side.
        services.push_back(std::make_unique<CompanionRemotePeerService>(test::loopbackPeerOptions(clock)));
        return *services.back();
    }

    // Starts a join without waiting for it, so the test can act while it is in progress. The
    // outcome is shared with the recording coroutine, which fills in the error, if there is one,
    // and then sets done.
    std::shared_ptr<JoinOutcome> startJoin(CompanionRemotePeerService &service, const QString &address,
                                           QList<RemoteAuthContext> contexts,
                                           std::optional<QString> authContextId = std::nullopt,
                                           QString expectedHostClientId = QString())
    {
        auto outcome = std::make_shared<JoinOutcome>();
        // The task is kept in the fixture because the caller gets only the outcome and has nothing
        // else that would hold the coroutine.
        running.push_back(test::recordOutcome(
                service.joinSessionWithContexts(QStringLiteral("Pixel 8"), QStringLiteral("android"), address,
                                                std::move(contexts), std::move(authContextId),
                                                std::move(expectedHostClientId)),
                outcome));
        return outcome;
    }

    // True only says that the join has ended, whether it succeeded or failed; the caller still has
    // to look at the outcome's error.
    bool settled(const std::shared_ptr<JoinOutcome> &outcome)
    {
        return test::spinUntil([&] { return outcome->done; });
    }

    // Declared first and so destroyed last: scopedClock is built from it and the services' options
    // hold its address.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    RemoteAuthContext homeA = test::seededAuthContext(QStringLiteral("join-home-a"), QStringLiteral("host-a"));
    RemoteAuthContext homeB = test::seededAuthContext(QStringLiteral("join-home-b"), QStringLiteral("host-b"));
    // This context is never given to a host, which makes it the one that cannot be shared.
    RemoteAuthContext mineOnly = test::seededAuthContext(QStringLiteral("join-mine"), QStringLiteral("phone"));
    std::vector<std::unique_ptr<CompanionRemotePeerService>> services;
    std::vector<QCoro::Task<>> running;
};

// Runs both real services in one event loop and follows a session through its whole life. The
// recorders are attached before the session is created or joined, so the earliest signals are
// captured too.
TEST_F(RemoteJoinTest, AJoinToTheHostAuthenticatesSendsDeviceInfoAndKeepsTheSessionAlive)
{
    CompanionRemotePeerService &host = newService();
    PeerServiceEvents hostEvents(host);
    const HostSessionInfo info =
            test::runTask(host.createSessionForContexts(QStringLiteral("Den"), QStringLiteral("linux"), {homeA}));
    CompanionRemotePeerService &remote = newService();
    PeerServiceEvents events(remote);

    // The port comes from the created session because the options ask for port 0, which lets the
    // system pick a free one.
    test::runTask(remote.joinSessionWithContexts(QStringLiteral("Pixel 8"), QStringLiteral("android"),
                                                 QStringLiteral("127.0.0.1:%1").arg(info.port), {homeA}));

    EXPECT_TRUE(remote.isAuthenticated());
    EXPECT_TRUE(remote.isConnected());
    EXPECT_EQ(remote.role(), RemoteSessionRole::remote);
    EXPECT_EQ(remote.sessionAuthContextId(), homeA.authContextId);
    EXPECT_EQ(remote.sessionHostClientId(), homeA.clientIdentifier);
    ASSERT_TRUE(remote.peerId());
    // The peer id is a random-looking suffix after a fixed prefix, so the test checks its form and
    // upper bound rather than an exact value.
    const QRegularExpressionMatch peer = QRegularExpression(QStringLiteral("^remote-(\\d+)$")).match(*remote.peerId());
    ASSERT_TRUE(peer.hasMatch());
    EXPECT_LE(peer.captured(1).toInt(), 99998);
    // The events come before the join's result; the host's deviceInfo may follow at once.
    EXPECT_EQ(events.timeline.mid(0, 3), QStringList({"state:connecting", "device", "state:connected"}))
            << events.timeline.join(QStringLiteral(", ")).toStdString();
    // The join can finish before the host's first command arrives, so the test has to wait before
    // reading commands[0].
    ASSERT_TRUE(test::spinUntil([&] { return !events.commands.empty(); }));
    EXPECT_EQ(events.commands[0].type(), RemoteCommandType::deviceInfo);
    EXPECT_EQ(events.commands[0].data().value_or(QVariantMap()).value("role").toString(), QStringLiteral("host"));
    // The count is taken after deviceInfo has arrived, so that command did not add a second
    // device. The entry holds fixed values, not the "Den" and "linux" that the host's session was
    // created with.
    ASSERT_EQ(events.devices.size(), 1u);
    EXPECT_EQ(events.devices[0].id, QStringLiteral("host"));
    EXPECT_EQ(events.devices[0].name, QStringLiteral("Desktop"));
    EXPECT_EQ(events.devices[0].platform, QStringLiteral("desktop"));
    EXPECT_TRUE(test::logged(LogLevel::debug,
                             QStringLiteral("CompanionRemote: Connecting to ws://127.x.x.1:%1/ws").arg(info.port)));

    // The host learns who joined from the remote's deviceInfo.
    ASSERT_TRUE(test::spinUntil([&] {
        return std::any_of(hostEvents.commands.begin(), hostEvents.commands.end(),
                           [](const RemoteCommand &c) { return c.type() == RemoteCommandType::deviceInfo; });
    }));
    const auto deviceInfo = std::find_if(hostEvents.commands.begin(), hostEvents.commands.end(),
                                         [](const auto &c) { return c.type() == RemoteCommandType::deviceInfo; });
    const QVariantMap data = deviceInfo->data().value_or(QVariantMap());
    EXPECT_EQ(data.value("id").toString(), *remote.peerId());
    EXPECT_EQ(data.value("name").toString(), QStringLiteral("Pixel 8"));
    EXPECT_EQ(data.value("platform").toString(), QStringLiteral("android"));
    EXPECT_EQ(data.value("role").toString(), QStringLiteral("remote"));
    ASSERT_EQ(hostEvents.devices.size(), 1u);
    EXPECT_EQ(hostEvents.devices[0].name, QStringLiteral("Pixel 8"));

    // A command is acknowledged; every 5 s the remote pings and the host answers.
    remote.sendCommand(RemoteCommand(RemoteCommandType::select));
    // Counts matches rather than looking for one, so that a repeated ack, ping or pong would fail
    // the test as well.
    const auto received = [](const PeerServiceEvents &e, RemoteCommandType type) {
        return int(std::count_if(e.commands.begin(), e.commands.end(),
                                 [type](const RemoteCommand &c) { return c.type() == type; }));
    };
    ASSERT_TRUE(test::spinUntil([&] { return received(events, RemoteCommandType::ack) == 1; }));
    EXPECT_EQ(received(hostEvents, RemoteCommandType::select), 1);
    // Checks the interval from both sides: at 4999 ms no ping has reached the host, and one more
    // millisecond brings exactly one. Events are drained in between so that an early ping would
    // have time to arrive.
    clock.advance(4999);
    test::drainEvents();
    EXPECT_EQ(received(hostEvents, RemoteCommandType::ping), 0);
    clock.advance(1);
    // Waiting for the pong at the remote proves the round trip, so the host's ping count can be
    // read right after it without another wait.
    ASSERT_TRUE(test::spinUntil([&] { return received(events, RemoteCommandType::pong) == 1; }));
    EXPECT_EQ(received(hostEvents, RemoteCommandType::ping), 1);

    // The host going away ends the remote's session.
    test::runTask(host.disconnect());
    ASSERT_TRUE(test::spinUntil([&] { return events.deviceDisconnects == 1; }));
    EXPECT_EQ(events.states.back(), RemoteSessionStatus::disconnected);
    EXPECT_FALSE(remote.isConnected());
    EXPECT_FALSE(remote.isAuthenticated());
    EXPECT_FALSE(remote.sessionAuthContextId());
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("CompanionRemote: Connection closed")));
    // 10000 ms covers two ping intervals, so a timer still running would raise the host's count
    // above 1.
    clock.advance(10000);
    test::drainEvents();
    EXPECT_EQ(received(hostEvents, RemoteCommandType::ping), 1); // the keepalive stopped
}

// How a challenge lists the host's contexts, what the remote holds and asks
// for, and which of its contexts the join then uses.
struct ContextChoiceCase
{
    const char *name;
    QList<int> listed; // indexes into the host's contexts {homeA, homeB}; empty: none listed
    QList<int> remoteContexts; // indexes into {homeA, homeB, mineOnly}
    // An index into {homeA, homeB, mineOnly}, not a position in remoteContexts. With
    // remoteContexts {1, 0} and askedFor 0, the join asks for homeA, the second context it holds.
    std::optional<int> askedFor;
    QString expectedHostClientId;
    std::optional<int> usedContext; // none: the join is refused with authFailed
    // Read only when the join is refused, so the successful cases can leave it null.
    const char *warning;
};

// Goes through the choice of a context as a table. With nothing listed, the remote takes the one
// asked for or else its first; with a list, only a listed context will do. For example, a host
// listing {homeB} and a remote holding {homeA, homeB} settle on homeB, although homeA comes first.
TEST_F(RemoteJoinTest, TheJoinUsesTheContextTheHostSharesOrRefusesWith4003)
{
    const ContextChoiceCase cases[] = {
            {"host lists none: the first context", {}, {1, 0}, std::nullopt, {}, 1, nullptr},
            {"host lists none, one asked for", {}, {1, 0}, 0, {}, 0, nullptr},
            {"the asked one is listed", {0, 1}, {0, 1}, 1, {}, 1, nullptr},
            {"the first of mine the host lists", {1}, {0, 1}, std::nullopt, {}, 1, nullptr},
            {"the expected host id matches", {0}, {0}, std::nullopt, QStringLiteral("host-a"), 0, nullptr},
            {"the asked one is not listed",
             {1},
             {0, 1},
             0,
             {},
             std::nullopt,
             "CompanionRemote: No shared auth context with host"},
            {"none of mine is listed",
             {0, 1},
             {2},
             std::nullopt,
             {},
             std::nullopt,
             "CompanionRemote: No shared auth context with host"},
            {"another host id than expected",
             {0},
             {0},
             std::nullopt,
             QStringLiteral("host-z"),
             std::nullopt,
             "CompanionRemote: Host client ID mismatch"},
    };
    // The host knows the secrets of both contexts in every case; only the list in its challenge
    // changes. A refusal therefore comes from the remote's choice and not from a failed proof at
    // the host.
    const QList<RemoteAuthContext> hostContexts{homeA, homeB};
    const QList<RemoteAuthContext> known{homeA, homeB, mineOnly};
    for (const ContextChoiceCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases expect the same warning text, so the log is emptied for each; a line from
        // the case before would otherwise satisfy the check.
        MemoryLogOutput::clearLogs();
        ScriptedJoinHost host(hostContexts);
        QList<RemoteAuthContext> listed;
        for (int i : c.listed)
            listed << hostContexts[i];
        // "host-top" is the challenge's top-level host id and differs from the id of each context,
        // so the later check can tell which of the two the remote took.
        host.challenge = [&](const QByteArray &nonce) {
            return host.challengeListing(listed, nonce, QStringLiteral("host-top"));
        };
        QList<RemoteAuthContext> mine;
        for (int i : c.remoteContexts)
            mine << known[i];
        CompanionRemotePeerService &remote = newService();
        PeerServiceEvents events(remote);
        const auto outcome =
                startJoin(remote, host.address(), mine,
                          c.askedFor ? std::optional<QString>(known[*c.askedFor].authContextId) : std::nullopt,
                          c.expectedHostClientId);
        ASSERT_TRUE(settled(outcome));
        // This tests whether an index is present, not its value, so index 0 (homeA) still counts
        // as a successful case.
        if (c.usedContext) {
            EXPECT_FALSE(outcome->error) << errorText(outcome->error).toStdString();
            const RemoteAuthContext &used = known[*c.usedContext];
            EXPECT_EQ(remote.sessionAuthContextId(), used.authContextId);
            // A listed context brings its own host id, which wins over the top-level one. With an
            // empty list there is no such entry and "host-top" is used.
            EXPECT_EQ(remote.sessionHostClientId(),
                      c.listed.isEmpty() ? QStringLiteral("host-top") : used.clientIdentifier);
            ASSERT_EQ(host.connections.size(), 1u);
            // The first text the host received is the auth message. It must name the same context,
            // user and client as the session the remote reports.
            const QJsonObject auth = QJsonDocument::fromJson(host.connections[0]->texts.value(0).toUtf8()).object();
            EXPECT_EQ(auth.value("authContextId").toString(), used.authContextId);
            EXPECT_EQ(auth.value("userUUID").toString(), used.userUuid);
            EXPECT_EQ(auth.value("clientIdentifier").toString(), used.clientIdentifier);
        } else {
            const std::optional<PeerError> error = test::peerErrorOf(outcome->error);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->type(), PeerErrorType::authFailed);
            EXPECT_EQ(error->message(), QStringLiteral("Authentication failed"));
            EXPECT_TRUE(test::logged(LogLevel::warning, QString::fromUtf8(c.warning)));
            ASSERT_EQ(host.connections.size(), 1u);
            // The join's failure can be known before the close has reached the host, so the code
            // is read only once the host has seen its socket end.
            ASSERT_TRUE(test::spinUntil([&] { return host.connections[0]->closed; }));
            EXPECT_EQ(host.connections[0]->closeCode, 4003);
            EXPECT_TRUE(host.connections[0]->texts.isEmpty()); // no auth message was sent
        }
    }
}

// Checks the auth message as sent, since the order of its keys is part of what is tested, and then
// verifies its proof with the host's nonce and the shared secret.
TEST_F(RemoteJoinTest, TheAuthMessageCarriesItsKeysInOrderAndAProofOfTheSecret)
{
    ScriptedJoinHost host({homeA});
    QJsonObject auth;
    QByteArray hostNonce;
    // Replaces the default handler, which would have confirmed by itself, so it has to call
    // confirm after taking its copies or the join would not complete.
    host.onAuth = [&](ScriptedJoinHost::Connection &connection, const QJsonObject &message) {
        auth = message;
        hostNonce = connection.hostNonce;
        host.confirm(connection, message);
    };
    CompanionRemotePeerService &remote = newService();
    const auto outcome = startJoin(remote, host.address(), {homeA});
    ASSERT_TRUE(settled(outcome));
    ASSERT_FALSE(outcome->error);
    const QByteArray text = host.connections[0]->texts[0].toUtf8();
    // QJsonObject sorts its keys: read the order from the text itself.
    QStringList order;
    QRegularExpression key(QStringLiteral("\"(\\w+)\":"));
    for (auto it = key.globalMatch(QString::fromUtf8(text)); it.hasNext();)
        order << it.next().captured(1);
    EXPECT_EQ(order,
              QStringList({"type", "authContextId", "clientNonce", "userUUID", "clientIdentifier", "deviceName",
                           "platform", "authTag"}));
    EXPECT_EQ(auth.value("type").toString(), QStringLiteral("auth"));
    EXPECT_EQ(auth.value("deviceName").toString(), QStringLiteral("Pixel 8"));
    EXPECT_EQ(auth.value("platform").toString(), QStringLiteral("android"));
    // The strict option makes a character outside the base64 alphabet an error; the default
    // decoder would skip it and hide a malformed nonce.
    const QByteArray::FromBase64Result clientNonce = QByteArray::fromBase64Encoding(
            auth.value("clientNonce").toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(clientNonce);
    EXPECT_EQ(clientNonce.decoded.size(), 32);
    // The client identifier appears twice because the two roles share it here: first as the
    // remote's own id, then as the host id, which the default challenge takes from the same
    // context.
    EXPECT_TRUE(RemoteAuthService::verifyAuthTag(
            auth.value("authTag").toString(), homeA.clientIdentifier, clientNonce.decoded, QStringLiteral("Pixel 8"),
            homeA.secret, homeA.clientIdentifier, hostNonce, QStringLiteral("android"), homeA.userUuid));
}

// A host's odd answer and what the join's result and events then are.
struct HostAnswerCase
{
    const char *name;
    std::function<void(ScriptedJoinHost &)> script;
    PeerErrorType failure;
    QString message;
    QStringList timeline;
    const char *logLine;
};

// Shows that the way a host refuses decides the result. A readable authFailed before the key
// exists gives authFailed and an error event; a connection that ends after the auth message gives
// connectionFailed and only the disconnect events.
TEST_F(RemoteJoinTest, AHostThatRefusesOrClosesFailsTheJoin)
{
    const HostAnswerCase cases[] = {
            {"refused before the key",
             [](ScriptedJoinHost &host) {
                 host.challenge = [](const QByteArray &) { return QByteArray(R"({"type":"authFailed"})"); };
             },
             PeerErrorType::authFailed,
             QStringLiteral("Authentication failed"),
             {"state:connecting", "error:authFailed", "state:error"},
             "CompanionRemote: Authentication failed"},
            {"closed after the challenge",
             [](ScriptedJoinHost &host) {
                 host.onAuth = [](ScriptedJoinHost::Connection &connection, const QJsonObject &) {
                     connection.socket->close();
                 };
             },
             PeerErrorType::connectionFailed,
             QStringLiteral("Failed to connect: The connection closed before authentication"),
             {"state:connecting", "deviceDisconnected", "state:disconnected"},
             "CompanionRemote: Connection closed"},
            {"refused in plain text once the key is set",
             [](ScriptedJoinHost &host) {
                 // The remote has its session key once it has sent the auth message, so this plain
                 // text is treated as something to decrypt and fails. The refusal is not
                 // understood, and the join ends through the close that follows.
                 host.onAuth = [](ScriptedJoinHost::Connection &connection, const QJsonObject &) {
                     connection.socket->sendTextMessage(QStringLiteral(R"({"type":"authFailed"})"));
                     connection.socket->close(QWebSocketProtocol::CloseCode(4003),
                                              QStringLiteral("Authentication failed"));
                 };
             },
             PeerErrorType::connectionFailed,
             QStringLiteral("Failed to connect: The connection closed before authentication"),
             {"state:connecting", "deviceDisconnected", "state:disconnected"},
             "CompanionRemote: Decryption failed (counter=0)"},
    };
    for (const HostAnswerCase &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryLogOutput::clearLogs();
        ScriptedJoinHost host({homeA});
        c.script(host);
        CompanionRemotePeerService &remote = newService();
        PeerServiceEvents events(remote);
        const auto outcome = startJoin(remote, host.address(), {homeA});
        ASSERT_TRUE(settled(outcome));
        const std::optional<PeerError> error = test::peerErrorOf(outcome->error);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->type(), c.failure);
        EXPECT_EQ(error->message(), c.message);
        // The result can arrive before the last events, so this waits until enough have been
        // recorded. Its return value is ignored because the comparison below fails with the real
        // timeline if some are missing.
        test::spinUntil([&] { return events.timeline.size() >= c.timeline.size(); }, 2000);
        EXPECT_EQ(events.timeline, c.timeline);
        EXPECT_TRUE(test::loggedContaining(QString::fromUtf8(c.logLine)));
        EXPECT_FALSE(remote.isAuthenticated());
    }
}

// When no connection is made, the caller gets the socket's error while listeners get a PeerError
// with a "Failed to connect: " message. No state follows the error event, so the timeline ends
// there.
TEST_F(RemoteJoinTest, ARefusedConnectionFailsWithItsErrorAndReportsIt)
{
    CompanionRemotePeerService &remote = newService();
    PeerServiceEvents events(remote);
    const auto outcome = startJoin(remote, test::closedLoopbackAddress(), {homeA});
    ASSERT_TRUE(settled(outcome));
    ASSERT_TRUE(outcome->error);
    EXPECT_FALSE(test::peerErrorOf(outcome->error)); // the connection's own error
    ASSERT_EQ(events.errors.size(), 1u);
    EXPECT_EQ(events.errors[0].type(), PeerErrorType::connectionFailed);
    EXPECT_TRUE(events.errors[0].message().startsWith(QStringLiteral("Failed to connect: ")));
    EXPECT_TRUE(test::logged(LogLevel::error, QStringLiteral("CompanionRemote: Failed to connect")));
    EXPECT_EQ(events.timeline, QStringList({"state:connecting", "error:connectionFailed"}));
}

// Checks the join's time limit at its edge: still pending after 14999 ms, failed with a timeout at
// 15000. An unusable challenge does not fail the join early; it is logged and the wait goes on.
TEST_F(RemoteJoinTest, WithoutConfirmationTheJoinTimesOutAfterFifteenSeconds)
{
    // One host stays silent after the auth message; another sends a nonce of 31 bytes.
    for (const bool shortNonce : {false, true}) {
        SCOPED_TRACE(shortNonce ? "a 31-byte nonce" : "no answer");
        MemoryLogOutput::clearLogs();
        ScriptedJoinHost host({homeA});
        host.onAuth = [](ScriptedJoinHost::Connection &, const QJsonObject &) {};
        if (shortNonce)
            host.challenge = [&host](const QByteArray &nonce) {
                return host.challengeListing({}, nonce.left(31), QStringLiteral("host-a"));
            };
        CompanionRemotePeerService &remote = newService();
        PeerServiceEvents events(remote);
        const auto outcome = startJoin(remote, host.address(), {homeA});
        ASSERT_TRUE(test::spinUntil([&] { return !host.connections.empty(); }));
        // The clock may move only after the remote has dealt with the challenge. The sign of that
        // differs: a parse error in the log for the short nonce, an auth message at the host
        // otherwise.
        if (shortNonce)
            ASSERT_TRUE(test::spinUntil([] {
                return test::logged(LogLevel::error, QStringLiteral("CompanionRemote: Failed to parse message"));
            }));
        else
            ASSERT_TRUE(test::spinUntil([&] { return !host.connections[0]->texts.isEmpty(); }));
        clock.advance(14999);
        test::drainEvents();
        EXPECT_FALSE(outcome->done);
        clock.advance(1);
        ASSERT_TRUE(settled(outcome));
        const std::optional<PeerError> error = test::peerErrorOf(outcome->error);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->type(), PeerErrorType::timeout);
        EXPECT_EQ(error->message(), QStringLiteral("Timed out joining session"));
        EXPECT_TRUE(test::spinUntil([&] { return host.connections[0]->closed; }));
        EXPECT_FALSE(remote.isConnected());
        // With the short nonce the remote never answers, so the host has no text; in the other run
        // it has just the auth message.
        EXPECT_TRUE(host.connections[0]->texts.size() == (shortNonce ? 0 : 1));
    }
}

// Covers a connection lost without a close handshake after a successful join. Unlike a host that
// disconnects properly, this also reports a connectionFailed error, but the session data is
// cleared in the same way.
TEST_F(RemoteJoinTest, AHostThatDropsAnAuthenticatedSessionWithoutACloseEndsIt)
{
    ScriptedJoinHost host({homeA});
    CompanionRemotePeerService &remote = newService();
    PeerServiceEvents events(remote);
    const auto outcome = startJoin(remote, host.address(), {homeA});
    ASSERT_TRUE(settled(outcome));
    ASSERT_FALSE(outcome->error);
    ASSERT_TRUE(remote.isAuthenticated());
    // The host's process goes away: its socket ends without a close frame.
    host.connections[0]->socket->abort();
    ASSERT_TRUE(test::spinUntil([&] { return events.deviceDisconnects == 1; }));
    EXPECT_FALSE(remote.isConnected());
    EXPECT_FALSE(remote.isAuthenticated());
    EXPECT_FALSE(remote.sessionAuthContextId());
    ASSERT_FALSE(events.errors.empty());
    EXPECT_EQ(events.errors.back().type(), PeerErrorType::connectionFailed);
    // The keepalive stopped with the session.
    clock.advance(10000);
    test::drainEvents();
    EXPECT_EQ(events.deviceDisconnects, 1);
}

// An empty context list is rejected before the service changes state or opens a socket, so the
// host sees no connection and listeners not even "state:connecting".
TEST_F(RemoteJoinTest, NoContextsFailAtOnceWithoutAConnection)
{
    ScriptedJoinHost host({homeA});
    CompanionRemotePeerService &remote = newService();
    PeerServiceEvents events(remote);
    const auto outcome = startJoin(remote, host.address(), {});
    ASSERT_TRUE(settled(outcome));
    const std::optional<PeerError> error = test::peerErrorOf(outcome->error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->type(), PeerErrorType::authFailed);
    test::drainEvents();
    EXPECT_TRUE(host.connections.empty());
    EXPECT_TRUE(events.timeline.isEmpty());
}

// A disconnect must be the last thing listeners hear of a join. The test stops the join between
// its auth message and the host's answer, then releases the answer and lets the time limit pass.
TEST_F(RemoteJoinTest, ADisconnectDuringTheJoinLeavesNoEventOfItAfterTheFinalDisconnected)
{
    ScriptedJoinHost host({homeA});
    // The host answers only after the disconnect, as a late message would arrive.
    std::function<void()> answerLate;
    host.onAuth = [&](ScriptedJoinHost::Connection &connection, const QJsonObject &auth) {
        // The connection can be captured by reference because the host owns it through a pointer
        // that does not move. Its socket may be gone by the time this runs, hence the check.
        answerLate = [&host, &connection, auth] {
            if (connection.socket)
                host.confirm(connection, auth);
        };
    };
    CompanionRemotePeerService &remote = newService();
    PeerServiceEvents events(remote);
    const auto outcome = startJoin(remote, host.address(), {homeA});
    ASSERT_TRUE(test::spinUntil([&] { return bool(answerLate); }));
    test::runTask(remote.disconnect());
    // A copy of the timeline at this moment; the later comparison fails if even one more event is
    // added.
    const QStringList atDisconnect = events.timeline;
    EXPECT_EQ(atDisconnect.back(), QStringLiteral("state:disconnected"));
    answerLate();
    // The condition is never true, so the loop runs for the whole limit and gives a late answer
    // time to arrive. There is no event to wait for, since the expected result is that nothing
    // happens.
    test::spinUntil([] { return false; }, 200);
    // Moves past the join's 15 s limit, so a timer left armed by the disconnect would fire now and
    // show up in the timeline.
    clock.advance(15000);
    ASSERT_TRUE(settled(outcome));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(events.timeline, atDisconnect);
    EXPECT_FALSE(remote.isAuthenticated());
}

} // namespace
} // namespace zorvan
