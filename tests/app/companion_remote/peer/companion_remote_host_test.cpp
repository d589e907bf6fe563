/*
 * Runs a real companion host on the loopback address and drives it over sockets through its whole
 * life: start, challenge, proof of a shared secret, encrypted commands, replacement and shutdown.
 * A fixture holds the service, its clients and the events it emitted, and its manual clock lets
 * timeouts and lockouts be stepped to the exact millisecond. Tests use a full client where the
 * handshake matters and plain TCP sockets where they need partial heads, floods or malformed
 * frames. Many end by authenticating a genuine client, which shows that the trouble before left
 * nothing blocked.
 */
#include "app/companion_remote/peer/companion_remote_host.h"
#include "app/companion_remote/peer/companion_remote_peer_service.h"

#include "app/companion_remote/auth/remote_auth_service.h"
#include "tests/app/companion_remote/support/remote_test_client.h"
#include "tests/app/companion_remote/support/test_auth_contexts.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace zorvan;
using namespace zorvan::test;

namespace {

// A complete upgrade head, blank line included, for tests that work on raw sockets. Some cases
// derive a faulty request from it by replacing the path or the name of the key header, so both
// must stay literally present.
const QByteArray kUpgradeRequest =
        "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// Changes one member of a finished message, and QJsonValue::Undefined removes it. The proof
// already in the message is not recomputed, so the edit alone distinguishes it from a valid one.
QByteArray withMember(const QByteArray &json, const QString &name, const QJsonValue &value)
{
    QJsonObject object = QJsonDocument::fromJson(json).object();
    if (value.isUndefined())
        object.remove(name);
    else
        object.insert(name, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A connection from `source` (an address of the loopback network) that sends
// `request` and then stays silent, as the connections of a flood do.
std::unique_ptr<QTcpSocket> silentConnection(quint16 port, const QString &source, const QByteArray &request)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(source));
    socket->connectToHost(QHostAddress::LocalHost, port);
    socket->write(request);
    return socket;
}

// Whether the host has answered the connection or dropped it.
bool answeredOrDropped(const QTcpSocket &socket)
{
    // The tests leave the received bytes unread, so a socket that was answered once keeps
    // satisfying this check while others are still pending.
    return socket.bytesAvailable() > 0 || socket.state() == QAbstractSocket::UnconnectedState;
}

QJsonObject jsonOf(const std::optional<QByteArray> &text)
{
    return text ? QJsonDocument::fromJson(*text).object() : QJsonObject();
}

// A host on 127.0.0.1 (an ephemeral port unless a test asks for another)
// with one auth context, on a manual clock, recording every event.
class HostFixture : public ::testing::Test
{
protected:
    // The log store is shared between tests, so entries from an earlier one could otherwise
    // satisfy a check here.
    HostFixture() { MemoryLogOutput::clearLogs(); }
    ~HostFixture() override
    {
        // Clients go first, then the service is disposed while the fixture is still whole. The
        // recording vectors are declared after the service and so are destroyed before it; a
        // signal emitted later than this would write into a dead vector.
        clients.clear();
        if (service && !service->isDisposed())
            runTask(service->dispose());
    }

    // Reads preferredPort once, so a test that wants a certain port sets it before the first
    // start().
    void makeService()
    {
        CompanionRemotePeerOptions options;
        options.listenAddress = QHostAddress::LocalHost;
        options.preferredPort = preferredPort;
        options.clock = &clock;
        // Reads the fixture's list at the moment of the call, so a test can change the interfaces
        // after the service exists.
        options.networkInterfaces = [this] { return interfaces; };
        service = std::make_unique<CompanionRemotePeerService>(options);
        QObject::connect(service.get(), &CompanionRemotePeerService::commandReceived,
                         [this](const RemoteCommand &command) { commands.push_back(command); });
        QObject::connect(service.get(), &CompanionRemotePeerService::deviceConnected,
                         [this](const RemoteDevice &device) { devices.push_back(device); });
        QObject::connect(service.get(), &CompanionRemotePeerService::deviceDisconnected,
                         [this] { ++deviceDisconnects; });
        QObject::connect(service.get(), &CompanionRemotePeerService::errorOccurred,
                         [this](const PeerError &error) { errors.push_back(error); });
        QObject::connect(service.get(), &CompanionRemotePeerService::connectionStateChanged,
                         [this](RemoteSessionStatus status) { states.push_back(status); });
    }

    HostSessionInfo start(QList<RemoteAuthContext> contexts = {})
    {
        // Reuses an existing service, which lets a test restart the host on the same object after
        // a disconnect.
        if (!service)
            makeService();
        // An empty list stands for the fixture's own context. A test of starting without any
        // context therefore has to call the service directly.
        info = runTask(service->createSessionForContexts(QStringLiteral("Desktop"), QStringLiteral("linux"),
                                                         contexts.isEmpty() ? QList{context} : contexts));
        return info;
    }

    // A client that connected and received its challenge.
    RemoteTestClient *connectClient()
    {
        // The fixture owns the client, so the returned pointer stays valid until teardown. EXPECT
        // is used because the ASSERT macros cannot appear in a function that returns a value.
        clients.push_back(std::make_unique<RemoteTestClient>());
        RemoteTestClient *client = clients.back().get();
        EXPECT_TRUE(client->open(quint16(info.port)));
        EXPECT_TRUE(client->waitForChallenge());
        return client;
    }

    RemoteTestClient *authenticatedClient()
    {
        RemoteTestClient *client = connectClient();
        EXPECT_TRUE(client->authenticate(context));
        // The client may finish its side of the handshake before the host reports the session.
        // When an earlier session is still current this is true at once, so a test of replacement
        // needs another signal to wait for.
        EXPECT_TRUE(spinUntil([this] { return service->isConnected(); }));
        return client;
    }

    // Sends a first message and expects the refusal: "authFailed", then the close.
    void expectRefused(RemoteTestClient *client, const QByteArray &first, int code)
    {
        // Text 0 is the challenge, so the refusal is looked for at index 1. Code 4002 means that
        // the first message was of another type, 4003 that the authentication itself failed.
        client->sendText(first);
        ASSERT_TRUE(client->waitForClose());
        EXPECT_EQ(client->closeCode(), code);
        EXPECT_EQ(client->closeReason(),
                  code == 4002 ? QStringLiteral("Authentication required") : QStringLiteral("Authentication failed"));
        EXPECT_EQ(client->texts().value(1), QStringLiteral("{\"type\":\"authFailed\"}"));
    }

    // The clock and the interface list are declared before the service because it uses both by
    // reference; members are destroyed in reverse order, so they outlive it.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    // Port 0 asks the system for a free port, which keeps test runs from colliding.
    quint16 preferredPort = 0;
    QList<RemoteNetworkInterface> interfaces{
            {QStringLiteral("eth0"), false, {QHostAddress(QStringLiteral("192.168.1.4"))}}};
    RemoteAuthContext context = seededAuthContext(QStringLiteral("home"), QStringLiteral("host-device"));
    std::unique_ptr<CompanionRemotePeerService> service;
    HostSessionInfo info;
    std::vector<std::unique_ptr<RemoteTestClient>> clients;
    std::vector<RemoteCommand> commands;
    std::vector<RemoteDevice> devices;
    std::vector<PeerError> errors;
    std::vector<RemoteSessionStatus> states;
    int deviceDisconnects = 0;
};

} // namespace

TEST_F(HostFixture, AClientProvingTheSecretIsAdmittedAndItsCommandsAreAnswered)
{
    start();
    EXPECT_GT(info.port, 0);
    EXPECT_EQ(info.addresses, QStringList{QStringLiteral("192.168.1.4:%1").arg(info.port)});
    EXPECT_TRUE(service->isHostServerBound());
    // The status turns connected as soon as the host listens, before any client arrives. Admitting
    // a client reports connected a second time, so a listener cannot take the first one as proof
    // of a remote.
    EXPECT_EQ(states, std::vector{RemoteSessionStatus::connected});

    RemoteTestClient *client = connectClient();
    const QString challengeText = client->texts().first();
    // Key order is checked on the raw text because a parsed QJsonObject no longer has it. The
    // first key must start at index 1, right after the brace, and a missing key gives -1, which
    // breaks the sorted order.
    const std::vector<qsizetype> keyOrder{challengeText.indexOf(QStringLiteral("\"type\":\"challenge\"")),
                                          challengeText.indexOf(QStringLiteral("\"nonce\"")),
                                          challengeText.indexOf(QStringLiteral("\"hostClientId\"")),
                                          challengeText.indexOf(QStringLiteral("\"authContexts\""))};
    EXPECT_EQ(keyOrder.front(), 1);
    EXPECT_TRUE(std::is_sorted(keyOrder.begin(), keyOrder.end())) << challengeText.toStdString();
    const QJsonObject challenge = QJsonDocument::fromJson(challengeText.toUtf8()).object();
    EXPECT_EQ(QByteArray::fromBase64(challenge.value(QStringLiteral("nonce")).toString().toLatin1()).size(), 32);
    EXPECT_EQ(challenge.value(QStringLiteral("hostClientId")).toString(), QStringLiteral("host-device"));
    EXPECT_EQ(challenge.value(QStringLiteral("authContexts")).toArray(),
              (QJsonArray{QJsonObject{{QStringLiteral("id"), context.authContextId},
                                      {QStringLiteral("hostClientId"), QStringLiteral("host-device")}}}));

    // The host numbers what it seals: authSuccess takes 0 and deviceInfo 1. The three answers
    // below take 2, 3 and 4, which is why the later sends begin at 5.
    ASSERT_TRUE(client->authenticate(context)); // authSuccess under counter 0
    EXPECT_EQ(client->readEncrypted(),
              QByteArray(R"({"t":36,"d":{"id":"host","name":"Desktop","platform":"linux","role":"host"}})"));
    ASSERT_TRUE(spinUntil([this] { return !devices.empty(); }));
    EXPECT_EQ(devices.front().id, QStringLiteral("remote-client"));
    EXPECT_EQ(devices.front().name, QStringLiteral("Pixel 8"));
    EXPECT_EQ(devices.front().platform, QStringLiteral("android"));
    EXPECT_EQ(states, (std::vector{RemoteSessionStatus::connected, RemoteSessionStatus::connected}));
    EXPECT_TRUE(service->isConnected());
    EXPECT_EQ(service->sessionAuthContextId(), context.authContextId);
    EXPECT_EQ(service->sessionHostClientId(), QStringLiteral("host-device"));

    // deviceInfo and ping are not acknowledged: the first answer is the
    // ack of playPause, then the pong, then the ack of syncState.
    client->sendEncrypted(R"({"t":36,"d":{"id":"remote-1","name":"Pixel 8","platform":"android","role":"remote"}})");
    client->sendEncrypted(R"({"t":9,"d":null})");
    client->sendEncrypted(R"({"t":34,"d":null})");
    client->sendEncrypted(R"({"t":39,"d":{"playerActive":true}})");
    EXPECT_EQ(client->readEncrypted(), QByteArray(R"({"t":38,"d":null})"));
    EXPECT_EQ(client->readEncrypted(), QByteArray(R"({"t":35,"d":null})"));
    EXPECT_EQ(client->readEncrypted(), QByteArray(R"({"t":38,"d":null})"));
    // All four commands reach the listener, including the two that get no ack; acknowledgement and
    // delivery are separate decisions.
    ASSERT_TRUE(spinUntil([this] { return commands.size() == 4; }));
    EXPECT_EQ(commands[0].type(), RemoteCommandType::deviceInfo);
    EXPECT_EQ(commands[1], RemoteCommand(RemoteCommandType::playPause));
    EXPECT_EQ(commands[2].type(), RemoteCommandType::ping);
    EXPECT_EQ(commands[3].type(), RemoteCommandType::syncState);

    // Sends keep their order: the client opens them with counters 5, 6, 7.
    service->sendCommand(RemoteCommand(RemoteCommandType::dpadUp));
    service->sendCommand(RemoteCommand(RemoteCommandType::select));
    service->sendCommand(RemoteCommand(RemoteCommandType::back));
    EXPECT_EQ(client->readEncrypted(), QByteArray(R"({"t":0,"d":null})"));
    EXPECT_EQ(client->readEncrypted(), QByteArray(R"({"t":4,"d":null})"));
    EXPECT_EQ(client->readEncrypted(), QByteArray(R"({"t":5,"d":null})"));
    EXPECT_TRUE(errors.empty());

    // The client leaving ends the session once.
    client->close();
    ASSERT_TRUE(spinUntil([this] { return deviceDisconnects == 1; }));
    EXPECT_EQ(states.back(), RemoteSessionStatus::disconnected);
    EXPECT_FALSE(service->isConnected());
    // Losing the client ends the session but not the listening, so a remote can come back without
    // the host being started again.
    EXPECT_TRUE(service->isHostServerBound());
}

TEST_F(HostFixture, FirstMessagesThatDoNotAuthenticateAreRefused)
{
    struct Case
    {
        const char *name;
        std::function<QByteArray(RemoteTestClient &, const RemoteAuthContext &)> message;
        int code;
    };
    // A context with a different secret and id, used to build messages that are well formed but
    // prove the wrong thing.
    const RemoteAuthContext stranger = seededAuthContext(QStringLiteral("other home"), QStringLiteral("x"));
    // A readable object of another type gets 4002. Text that is not a JSON object, or an auth
    // message with a bad field or proof, gets 4003.
    const Case cases[] = {
            {"another type", [](auto &, auto &) { return QByteArray(R"({"type":"hi"})"); }, 4002},
            {"not JSON", [](auto &, auto &) { return QByteArray("auth please"); }, 4003},
            {"a list", [](auto &, auto &) { return QByteArray("[1,2]"); }, 4003},
            {"a wrong tag",
             [&stranger](RemoteTestClient &c, const RemoteAuthContext &ctx) {
                 return c.authMessage(ctx, QStringLiteral("Pixel 8"), QStringLiteral("android"), stranger.secret);
             },
             4003},
            {"a 31-byte nonce",
             [](RemoteTestClient &c, const RemoteAuthContext &ctx) {
                 // One byte short of the 32 that the challenge's own nonce has, so the length
                 // check is tested at its edge.
                 return withMember(c.authMessage(ctx), QStringLiteral("clientNonce"),
                                   QString::fromLatin1(QByteArray(31, 'n').toBase64()));
             },
             4003},
            {"a nonce that is not base64",
             [](RemoteTestClient &c, const RemoteAuthContext &ctx) {
                 return withMember(c.authMessage(ctx), QStringLiteral("clientNonce"), QStringLiteral("*not base64*"));
             },
             4003},
            {"no platform",
             [](RemoteTestClient &c, const RemoteAuthContext &ctx) {
                 return withMember(c.authMessage(ctx), QStringLiteral("platform"), QJsonValue::Undefined);
             },
             4003},
            {"a number for the device name",
             [](RemoteTestClient &c, const RemoteAuthContext &ctx) {
                 return withMember(c.authMessage(ctx), QStringLiteral("deviceName"), 7);
             },
             4003},
            {"an unknown context",
             [&stranger](RemoteTestClient &c, const RemoteAuthContext &ctx) {
                 return withMember(c.authMessage(ctx), QStringLiteral("authContextId"), stranger.authContextId);
             },
             4003},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new service for each case: five failures lock a source out, and nine cases from the
        // same address would run into that on a shared host.
        service.reset();
        start();
        RemoteTestClient *client = connectClient();
        expectRefused(client, c.message(*client, context), c.code);
        EXPECT_TRUE(devices.empty());
        EXPECT_FALSE(service->isConnected());
    }
}

TEST_F(HostFixture, ABinaryFirstMessageOrAUserNotAllowedIsRefused)
{
    // Set before start(), which hands the context to the service. The genuine client below uses
    // the same context.
    context.allowedUserUuids = {QStringLiteral("user-1")};
    start();
    RemoteTestClient *binary = connectClient();
    // The content is a valid auth message, so the refusal rests on the binary frame type alone.
    binary->sendBinary(binary->authMessage(context));
    ASSERT_TRUE(binary->waitForClose());
    EXPECT_EQ(binary->closeCode(), 4003);

    // Shares the secret and the context id and differs in the user alone, so a correct proof is
    // not enough when the list of allowed users excludes its sender.
    RemoteAuthContext otherUser = context;
    otherUser.userUuid = QStringLiteral("user-2");
    RemoteTestClient *refused = connectClient();
    expectRefused(refused, refused->authMessage(otherUser), 4003);

    EXPECT_TRUE(authenticatedClient()->isOpen()); // user-1 is allowed
}

TEST_F(HostFixture, FiveFailuresLockTheSourceOutForThirtySecondsThenItsCountStartsAfresh)
{
    start();
    const RemoteAuthContext stranger = seededAuthContext(QStringLiteral("other home"), QStringLiteral("x"));
    // Each attempt has a wrong secret and still gets its challenge and a 4003. The fifth failure
    // triggers the lockout, so the refusal first shows on the next connection.
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        RemoteTestClient *client = connectClient();
        expectRefused(
                client,
                client->authMessage(context, QStringLiteral("Pixel 8"), QStringLiteral("android"), stranger.secret),
                4003);
    }
    // The log redacts the address.
    EXPECT_TRUE(loggedContaining(LogLevel::warning, QStringLiteral(" locked out for 30s")));
    // A locked-out source is turned away at the HTTP stage, before a WebSocket exists, so there is
    // an HTTP status to read and no close code.
    const QByteArray refused = rawHttpAnswer(quint16(info.port), kUpgradeRequest);
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 429")) << refused.toStdString();
    EXPECT_TRUE(refused.contains("Content-Length: 0\r\n"));
    // One millisecond before the end the source is still refused. The lockout then ends at 30,000
    // ms even though two requests were refused meanwhile, so knocking during the lockout does not
    // prolong it.
    clock.advance(29'999);
    EXPECT_TRUE(rawHttpAnswer(quint16(info.port), kUpgradeRequest).startsWith("HTTP/1.1 429"));

    clock.advance(1);
    RemoteTestClient *afterLockout = connectClient();
    // Had the five old failures been kept, this one would lock the source again and the genuine
    // client after it would get a 429.
    expectRefused(afterLockout, R"({"type":"hi"})", 4002); // one failure: far from a lockout
    EXPECT_TRUE(authenticatedClient()->isOpen());
}

TEST_F(HostFixture, ASixthPendingConnectionOfASourceIsRefusedUntilOneEnds)
{
    start();
    std::vector<RemoteTestClient *> pending;
    for (int i = 0; i < 5; ++i)
        pending.push_back(connectClient());
    // The five clients have their challenge but have not authenticated; these waiting connections
    // are what the limit counts, with no failure involved.
    EXPECT_TRUE(rawHttpAnswer(quint16(info.port), kUpgradeRequest).startsWith("HTTP/1.1 429"));

    pending.front()->close();
    ASSERT_TRUE(pending.front()->waitForClose());
    // Polled because the host frees the place when it notices the close, which may come after the
    // client has seen it. Each try sends a complete new upgrade request.
    ASSERT_TRUE(spinUntil([this] { return !rawHttpAnswer(quint16(info.port), kUpgradeRequest).contains(" 429 "); }));
}

// Twenty sources each holding their five connections without authenticating
// cannot keep the genuine remote out: past their budget the oldest of them
// give way, and a later wave never takes the authenticated session's place.
TEST_F(HostFixture, ConnectionsThatNeverAuthenticateCannotLockTheRemoteOut)
{
    start();
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    const auto wave = [&] {
        for (int source = 2; source < 22; ++source)
            for (int i = 0; i < CompanionRemoteHost::maxAdmissionsPerSource; ++i)
                flood.push_back(silentConnection(quint16(info.port), QStringLiteral("127.0.0.%1").arg(source),
                                                 kUpgradeRequest));
        ASSERT_TRUE(spinUntil([&] {
            return std::all_of(flood.begin(), flood.end(),
                               [](const auto &socket) { return answeredOrDropped(*socket); });
        }));
    };
    wave();
    // A socket may have been answered and dropped afterwards. Pending events are handled first so
    // that the count below sees those closes.
    drainEvents();
    const auto open = std::count_if(flood.begin(), flood.end(), [](const auto &socket) {
        return socket->state() == QAbstractSocket::ConnectedState;
    });
    EXPECT_LE(open, CompanionRemoteHost::maxUnauthenticatedAdmissions);
    EXPECT_EQ(flood.front()->state(), QAbstractSocket::UnconnectedState); // the oldest gave way

    // Connects while the flood still holds its places, so admission must make room for a newcomer.
    RemoteTestClient *remote = authenticatedClient();
    ASSERT_TRUE(remote->isOpen());
    // The second wave arrives with a session established. The authenticated client is older than
    // these connections and must not be chosen when the oldest give way.
    wave();
    drainEvents();
    EXPECT_TRUE(remote->isOpen());
    EXPECT_TRUE(service->isConnected());
    EXPECT_EQ(deviceDisconnects, 0);
}

// A remote that has its challenge and is working out its proof while eight
// other sources churn through upgrades that never authenticate, each opened
// again as soon as the host lets it go: the churn gives way among its own
// sources, and the remote's proof still finds its admission.
TEST_F(HostFixture, OtherSourcesChurnCannotEvictARemoteWaitingToProveItself)
{
    start();
    // Connected before the churn, the remote is the oldest waiting admission. Evicting purely by
    // age would take it first.
    RemoteTestClient *remote = connectClient();
    std::vector<std::unique_ptr<QTcpSocket>> churn;
    for (int round = 0; round < 4; ++round) {
        // Eight sources with five connections each try 40 upgrades a round, for four rounds.
        // Sockets the host still holds are kept, so pressure stays up from one round to the next.
        for (int source = 2; source < 10; ++source)
            for (int i = 0; i < CompanionRemoteHost::maxAdmissionsPerSource; ++i)
                churn.push_back(silentConnection(quint16(info.port), QStringLiteral("127.0.0.%1").arg(source),
                                                 kUpgradeRequest));
        ASSERT_TRUE(spinUntil([&] {
            return std::all_of(churn.begin(), churn.end(),
                               [](const auto &socket) { return answeredOrDropped(*socket); });
        }));
        drainEvents();
        // What the host let go is opened again at once.
        std::erase_if(churn, [](const auto &socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
    }
    // Authentication on this same connection must succeed; a reconnect would hide an eviction.
    ASSERT_FALSE(remote->closed());
    EXPECT_TRUE(remote->authenticate(context));
    EXPECT_TRUE(spinUntil([this] { return service->isConnected(); }));
}

// One source holding many connections that never speak cannot drop the
// connection of another source whose request head is on its way.
TEST_F(HostFixture, OneSourcesSilentConnectionsCannotDropAnotherSourcesHeadOnItsWay)
{
    start();
    // An empty request leaves the connection open without a byte sent. It is made first, so it is
    // older than the 40 silent ones and would be the first to go if age alone decided.
    const std::unique_ptr<QTcpSocket> remote = silentConnection(quint16(info.port), QStringLiteral("127.0.0.1"), {});
    ASSERT_TRUE(spinUntil([&] { return remote->state() == QAbstractSocket::ConnectedState; }));
    drainEvents();
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 40; ++i)
        silent.push_back(silentConnection(quint16(info.port), QStringLiteral("127.0.0.2"), {}));
    // These sockets get no answer as long as they stay silent, so answeredOrDropped() could wait
    // in vain. Settled here means connected or already dropped.
    ASSERT_TRUE(spinUntil([&] {
        return std::all_of(silent.begin(), silent.end(), [](const auto &socket) {
            return socket->state() == QAbstractSocket::ConnectedState
                    || socket->state() == QAbstractSocket::UnconnectedState;
        });
    }));
    drainEvents();
    ASSERT_EQ(remote->state(), QAbstractSocket::ConnectedState);
    remote->write(kUpgradeRequest);
    ASSERT_TRUE(spinUntil([&] { return answeredOrDropped(*remote); }));
    // A 101 shows that the upgrade went through on the old connection, not merely that the socket
    // stayed open.
    EXPECT_TRUE(remote->readAll().startsWith("HTTP/1.1 101")) << "the remote's upgrade was dropped";
}

// Connections that never send their request head are held to a budget too:
// past it the oldest is dropped.
TEST_F(HostFixture, ConnectionsThatNeverSendAHeadGiveWayPastTheirBudget)
{
    start();
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    // The <= opens one connection more than the budget. The request line goes out without the
    // blank line that ends a head, so each counts as still pending.
    for (int i = 0; i <= CompanionRemoteHost::maxPendingHeads; ++i)
        silent.push_back(silentConnection(quint16(info.port), QStringLiteral("127.0.0.1"), "GET /ws HTTP/1.1\r\n"));
    ASSERT_TRUE(spinUntil([&] { return silent.front()->state() == QAbstractSocket::UnconnectedState; }));
    drainEvents();
    // The newest survives, so the budget is kept by dropping from the old end and not by refusing
    // arrivals. The genuine client from the same address still gets in.
    EXPECT_EQ(silent.back()->state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(authenticatedClient()->isOpen());
}

TEST_F(HostFixture, ASilentClientIsClosedAfterTenSecondsWithoutCountingAsAFailure)
{
    start();
    // Six rounds, one more than the five failures that cause a lockout: if a timeout counted as a
    // failure, the sixth client would be refused at connecting.
    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE(attempt);
        RemoteTestClient *client = connectClient();
        clock.advance(9'999);
        // Delivers a close that was sent too early, so the check one millisecond before the limit
        // can really fail.
        drainEvents();
        EXPECT_FALSE(client->closed());
        clock.advance(1);
        ASSERT_TRUE(client->waitForClose());
        EXPECT_EQ(client->closeCode(), 4001);
        EXPECT_EQ(client->closeReason(), QStringLiteral("Authentication timeout"));
        EXPECT_EQ(client->texts().size(), 1); // the challenge only
    }
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("CompanionRemote: Authentication timeout")));
    EXPECT_TRUE(authenticatedClient()->isOpen());
}

TEST_F(HostFixture, RequestsOtherThanAWebSocketUpgradeOnTheSocketPathGetAnHttpError)
{
    start();
    struct Case
    {
        const char *name;
        QByteArray request;
        QByteArray status;
    };
    // The path is judged before the upgrade: a proper upgrade on /wss is a 404, while /ws without
    // a valid upgrade is a 400. The 9000 padding bytes exceed the 8192 allowed for a head. The
    // last request has no line end at all, so its answer has to come from the size alone.
    const Case cases[] = {
            {"root", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 404 Not Found"},
            {"another path with a query", "GET /status?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
             "HTTP/1.1 404 Not Found"},
            {"an upgrade on another path", QByteArray(kUpgradeRequest).replace("/ws", "/wss"),
             "HTTP/1.1 404 Not Found"},
            {"a plain GET of /ws", "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
            {"an upgrade without a key", QByteArray(kUpgradeRequest).replace("Sec-WebSocket-Key", "X-Key"),
             "HTTP/1.1 400 Bad Request"},
            {"a head over 8 KiB", "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + QByteArray(9000, 'p') + "\r\n\r\n",
             "HTTP/1.1 400 Bad Request"},
            {"an endless first line", "GET /" + QByteArray(9000, 'p'), "HTTP/1.1 400 Bad Request"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray answer = rawHttpAnswer(quint16(info.port), c.request);
        EXPECT_EQ(answer.left(answer.indexOf("\r\n")), c.status);
    }
    EXPECT_EQ(service->isConnected(), false);
    EXPECT_TRUE(authenticatedClient()->isOpen()); // none of them counted or stayed pending
}

TEST_F(HostFixture, AConnectionThatNeverCompletesItsHeadIsDroppedAfterTenSeconds)
{
    start();
    QTcpSocket slow;
    slow.connectToHost(QStringLiteral("127.0.0.1"), quint16(info.port));
    ASSERT_TRUE(spinUntil([&slow] { return slow.state() == QAbstractSocket::ConnectedState; }));
    // The blank line is missing, so the head stays incomplete and the ten-second limit applies.
    slow.write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    clock.advance(9'999);
    drainEvents();
    EXPECT_EQ(slow.state(), QAbstractSocket::ConnectedState);
    clock.advance(1);
    ASSERT_TRUE(spinUntil([&slow] { return slow.state() == QAbstractSocket::UnconnectedState; }));
    // The drop is silent. Malformed or oversized requests get an HTTP status, but a head that
    // never ends in time gets no bytes at all.
    EXPECT_TRUE(slow.readAll().isEmpty());
    EXPECT_TRUE(authenticatedClient()->isOpen());
}

TEST_F(HostFixture, AFirstMessageOverTheSizeLimitClosesTheSocketUnread)
{
    start();
    RemoteTestClient *client = connectClient();
    // One MiB of letters is not JSON either, so a host that read it would answer "authFailed" and
    // 4003. The absence of both shows that the size limit acted first.
    client->sendText(QByteArray(1024 * 1024, 'a'));
    ASSERT_TRUE(client->waitForClose());
    EXPECT_EQ(client->texts().size(), 1); // no "authFailed": it was never read
    EXPECT_NE(client->closeCode(), 4003);
    EXPECT_TRUE(authenticatedClient()->isOpen());
}

TEST_F(HostFixture, AClientFrameThatIsNotMaskedFailsTheConnection)
{
    start();
    // A masked ping ("\x89\x80" and its key), then an unmasked text frame.
    const QByteArray maskedPing("\x89\x80\x01\x02\x03\x04", 6);
    // 0x81 is a final text frame and 0x05 a length of five with the mask bit unset. The hex escape
    // ends at the "h" because that is no hex digit; a word starting with a to f would be swallowed
    // into the escape.
    const QByteArray unmaskedText = "\x81\x05hello";
    struct Case
    {
        const char *name;
        QList<QByteArray> writes; // after the upgrade's answer
    };
    // The sliced case breaks the ping inside its mask key, then sends the rest of the key with the
    // first byte of the text frame. The length byte that reveals the missing mask comes in the
    // third write.
    const Case cases[] = {
            {"an unmasked first frame", {unmaskedText}},
            {"an unmasked frame after a masked ping, sliced",
             {maskedPing.left(3), maskedPing.mid(3) + "\x81", "\x05hello"}},
    };
    // Three rounds: more connections than a source may hold at once, so one
    // left admitted would keep the genuine client below out.
    for (int round = 0; round < 3; ++round)
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            MemoryLogOutput::clearLogs();
            QTcpSocket raw;
            raw.connectToHost(QStringLiteral("127.0.0.1"), quint16(info.port));
            ASSERT_TRUE(spinUntil([&raw] { return raw.state() == QAbstractSocket::ConnectedState; }));
            raw.write(kUpgradeRequest);
            QByteArray received;
            // The answer to the upgrade, then the challenge (a text frame).
            ASSERT_TRUE(spinUntil([&] {
                received += raw.readAll();
                // The blank line takes 4 bytes, so a size beyond its index plus 6 means at least
                // three bytes of the challenge frame have arrived.
                return received.contains("\r\n\r\n") && received.size() > received.indexOf("\r\n\r\n") + 6;
            }));
            EXPECT_TRUE(received.startsWith("HTTP/1.1 101"));
            received.clear();
            for (const QByteArray &bytes : c.writes) {
                // Flushing and handling events after each piece lets the host see them as separate
                // reads; written together they could arrive as one.
                raw.write(bytes);
                raw.flush();
                drainEvents();
            }
            ASSERT_TRUE(spinUntil([&] {
                received += raw.readAll();
                return raw.state() == QAbstractSocket::UnconnectedState;
            }));
            received += raw.readAll();
            // A close frame with a two-byte payload: 0x03ea is 1002, the WebSocket code for a
            // protocol error.
            EXPECT_TRUE(received.endsWith(QByteArray("\x88\x02\x03\xea", 4))) << received.toHex().toStdString();
            EXPECT_FALSE(received.contains("authFailed")); // the frame never reached the host
            EXPECT_TRUE(
                    loggedContaining(LogLevel::warning, QStringLiteral("CompanionRemote: Closed the connection from")));
        }
    // A misbehaving client is logged as a warning but does not reach the service's error signal.
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(authenticatedClient()->isOpen()); // masked frames still go through
}

TEST_F(HostFixture, AReplayedAuthMessageIsRefusedAndTheSessionStays)
{
    start();
    RemoteTestClient *first = connectClient();
    // Kept so that the very same bytes can be sent on a second connection. They were accepted on
    // the first, so a wrong secret cannot explain the refusal.
    const QByteArray auth = first->authMessage(context);
    first->sendText(auth);
    ASSERT_TRUE(first->readEncrypted());
    ASSERT_TRUE(spinUntil([this] { return devices.size() == 1; }));

    RemoteTestClient *replay = connectClient();
    expectRefused(replay, auth, 4003);
    drainEvents();
    // The failed attempt neither announces a device nor replaces the current session; replacement
    // takes a successful authentication.
    EXPECT_EQ(devices.size(), 1u);
    EXPECT_TRUE(first->isOpen());
    EXPECT_TRUE(service->isConnected());
}

TEST_F(HostFixture, ANewClientReplacesTheCurrentOneWithoutADisconnect)
{
    start();
    RemoteTestClient *first = authenticatedClient();
    // The service is already connected through the first client, so the wait inside returns at
    // once. The second deviceConnected, awaited below, is the reliable sign of the handover.
    RemoteTestClient *second = authenticatedClient();
    ASSERT_TRUE(first->waitForClose());
    EXPECT_EQ(first->closeCode(), 4004);
    EXPECT_EQ(first->closeReason(), QStringLiteral("Replaced by new connection"));
    ASSERT_TRUE(spinUntil([this] { return devices.size() == 2; }));
    drainEvents();
    // The old socket's close must not be mistaken for the end of the session: listeners see a
    // second device arrive and no disconnect between the two.
    EXPECT_EQ(deviceDisconnects, 0);
    EXPECT_EQ(std::count(states.begin(), states.end(), RemoteSessionStatus::disconnected), 0);

    // The first eight bytes, {"t":36, are enough to recognise deviceInfo. It shows that the new
    // client gets the same greeting as the first.
    EXPECT_EQ(second->readEncrypted().value_or(QByteArray()).left(8), QByteArray(R"({"t":36,)"));
    second->sendEncrypted(R"({"t":4,"d":null})");
    ASSERT_TRUE(spinUntil([this] { return commands.size() == 1; }));
    EXPECT_EQ(commands.front().type(), RemoteCommandType::select);
    EXPECT_EQ(second->readEncrypted(), QByteArray(R"({"t":38,"d":null})"));
}

TEST_F(HostFixture, WithTwoContextsTheClientMustNameOne)
{
    const RemoteAuthContext second = seededAuthContext(QStringLiteral("second"), QStringLiteral("host-device-2"));
    start({context, second});
    RemoteTestClient *unnamed = connectClient();
    // The proof is made for a context the host knows, and it is refused just for not naming it:
    // the host does not try its contexts one after another. An empty name counts as no name.
    expectRefused(unnamed,
                  withMember(unnamed->authMessage(second), QStringLiteral("authContextId"), QJsonValue::Undefined),
                  4003);
    RemoteTestClient *empty = connectClient();
    expectRefused(empty, withMember(empty->authMessage(second), QStringLiteral("authContextId"), QString()), 4003);

    RemoteTestClient *named = connectClient();
    ASSERT_TRUE(named->authenticate(second));
    // The session takes its ids from the context that the client proved, not from the first in the
    // list.
    EXPECT_EQ(service->sessionAuthContextId(), second.authContextId);
    EXPECT_EQ(service->sessionHostClientId(), QStringLiteral("host-device-2"));
}

TEST_F(HostFixture, WithOneContextAnUnnamedContextIsTheDefault)
{
    start();
    RemoteTestClient *client = connectClient();
    // With a single context there is no ambiguity, so the same omission that fails with two
    // contexts succeeds here.
    client->sendText(withMember(client->authMessage(context), QStringLiteral("authContextId"), QJsonValue::Undefined));
    const std::optional<QByteArray> success = client->readEncrypted();
    EXPECT_EQ(jsonOf(success).value(QStringLiteral("type")).toString(), QStringLiteral("authSuccess"));
}

TEST_F(HostFixture, FramesThatDoNotOpenAreDroppedAndTheSessionGoesOn)
{
    start();
    RemoteTestClient *client = authenticatedClient();
    ASSERT_TRUE(client->readEncrypted()); // deviceInfo
    // Sealed once and sent twice. Sealing again would use the next counter and give a valid second
    // frame.
    const QByteArray select = client->seal(R"({"t":4,"d":null})");
    client->sendBinary(select);
    client->sendBinary(select); // re-sent: counter 1 expected, the frame is 0's
    client->sendText("{\"t\":4,\"d\":null}"); // plain text after the handshake
    ASSERT_TRUE(spinUntil([] { return loggedContaining(QStringLiteral("Decryption failed")); }));
    drainEvents();
    EXPECT_TRUE(loggedContaining(LogLevel::error, QStringLiteral("CompanionRemote: Decryption failed (counter=")));
    // One command from three messages: the repeated frame and the plain text are both dropped
    // without closing the connection.
    EXPECT_EQ(commands.size(), 1u);

    // The host expects counter 1 after one good frame. Had a failed frame advanced its count, this
    // and all later frames would fail to open.
    client->sendEncrypted(R"({"t":9,"d":null})"); // counter 1: still in step
    EXPECT_EQ(client->readEncrypted(), QByteArray(R"({"t":38,"d":null})")); // select's ack
    EXPECT_EQ(client->readEncrypted(), QByteArray(R"({"t":38,"d":null})")); // playPause's
    ASSERT_TRUE(spinUntil([this] { return commands.size() == 2; }));
    EXPECT_EQ(commands.back().type(), RemoteCommandType::playPause);

    // A frame that opens but holds no command fails its handling only.
    client->sendEncrypted("[1]");
    client->sendEncrypted(R"({"t":10,"d":null})");
    ASSERT_TRUE(spinUntil([this] { return commands.size() == 3; }));
    EXPECT_TRUE(logged(LogLevel::error, QStringLiteral("CompanionRemote: Failed to process encrypted message")));
    EXPECT_TRUE(client->isOpen());
}

// A paired remote that sends frames by the hundred that do not open, or open
// to no command, costs a handful of log lines: the first of each fault in
// full, then counts, and the total when the connection ends.
TEST_F(HostFixture, ARepeatedFrameFaultIsLoggedOncePerConnectionWithACount)
{
    start();
    RemoteTestClient *client = authenticatedClient();
    ASSERT_TRUE(client->readEncrypted()); // deviceInfo
    // Cleared after the handshake so that the counts below concern the repeated faults alone.
    MemoryLogOutput::clearLogs();
    // Forty arbitrary bytes do not open under the session key. They leave the expected counter as
    // it was, so the sealed frames that follow can still be read.
    for (int i = 0; i < 200; ++i)
        client->sendBinary(QByteArray(40, char(i)));
    for (int i = 0; i < 30; ++i)
        client->sendEncrypted("[1]");
    // A good command sent last serves as a marker: frames are handled in order, so once it arrives
    // the 230 before it have been dealt with.
    client->sendEncrypted(R"({"t":10,"d":null})");
    ASSERT_TRUE(spinUntil([this] { return commands.size() == 1; }));
    EXPECT_TRUE(loggedContaining(LogLevel::error, QStringLiteral("CompanionRemote: Decryption failed (counter=")));
    EXPECT_TRUE(logged(LogLevel::error,
                       QStringLiteral("CompanionRemote: Decryption failed for 100 frames of the connection")));
    EXPECT_TRUE(logged(LogLevel::error, QStringLiteral("CompanionRemote: Failed to process encrypted message")));
    EXPECT_TRUE(logged(LogLevel::error,
                       QStringLiteral("CompanionRemote: Failed to process 10 encrypted messages of the connection")));
    const auto errorLines = [] {
        const QList<LogEntry> logs = MemoryLogOutput::getLogs();
        return std::count_if(logs.begin(), logs.end(), [](const LogEntry &entry) {
            return entry.message.startsWith(u"CompanionRemote: Decryption failed")
                    || entry.message.startsWith(u"CompanionRemote: Failed to process");
        });
    };
    // Lines appear at the 1st, 10th and 100th fault of a kind: 200 give three lines and 30 give
    // two.
    EXPECT_EQ(errorLines(), 5); // 1, 10 and 100 undecryptable; 1 and 10 unprocessable

    client->close();
    ASSERT_TRUE(spinUntil([this] { return deviceDisconnects == 1; }));
    // Closing adds one total for each kind, 200 and 30, which brings the five lines to seven.
    // Without them the faults after the last logged step would go uncounted.
    EXPECT_TRUE(logged(LogLevel::error,
                       QStringLiteral("CompanionRemote: Decryption failed for 200 frames of the connection")));
    EXPECT_TRUE(logged(LogLevel::error,
                       QStringLiteral("CompanionRemote: Failed to process 30 encrypted messages of the connection")));
    EXPECT_EQ(errorLines(), 7);
}

TEST_F(HostFixture, SendingWithoutASessionOnlyWarns)
{
    start();
    // Sending without a remote is an ordinary situation for a host that waits: it leaves a
    // warning, does not throw and raises no error signal.
    service->sendCommand(RemoteCommand(RemoteCommandType::select));
    service->sendDeviceInfo(QStringLiteral("Desktop"), QStringLiteral("linux"));
    drainEvents();
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("CompanionRemote: No connection to send command")));
    EXPECT_TRUE(errors.empty());
}

TEST_F(HostFixture, DisconnectClosesEverythingAndReportsOneDisconnected)
{
    start();
    RemoteTestClient *current = authenticatedClient();
    // Still at the challenge stage, so the test covers connections that wait as well as the one
    // that is authenticated.
    RemoteTestClient *waiting = connectClient();
    states.clear();

    QCoro::Task<> first = service->disconnect();
    // Started before the first call is awaited. Both tasks must complete, yet the shutdown is
    // reported once.
    QCoro::Task<> second = service->disconnect();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(states, std::vector{RemoteSessionStatus::disconnected});
    // Ending the session from the host's own side does not count as the device leaving, so
    // deviceDisconnected stays silent.
    EXPECT_EQ(deviceDisconnects, 0);
    EXPECT_FALSE(service->isHostServerBound());
    EXPECT_FALSE(service->isConnected());
    EXPECT_FALSE(service->role());
    EXPECT_FALSE(service->sessionAuthContextId());
    EXPECT_TRUE(current->waitForClose());
    EXPECT_TRUE(waiting->waitForClose());
    EXPECT_FALSE(rawHttpAnswer(quint16(info.port), kUpgradeRequest).startsWith("HTTP/1.1 101"));

    runTask(service->disconnect()); // a later call runs again
    // The overlapping calls shared one report, but a call after they finished reports again even
    // though nothing was open.
    EXPECT_EQ(states.size(), 2u);

    // The host starts again on the same service.
    start();
    EXPECT_TRUE(authenticatedClient()->isOpen());

    runTask(service->dispose());
    // After dispose the service stays quiet: disconnect still completes, but it emits no status.
    states.clear();
    runTask(service->disconnect());
    EXPECT_TRUE(states.empty());
    // Written as try and catch because the message is checked too. ADD_FAILURE catches the case
    // where nothing is thrown.
    try {
        runTask(service->createSessionForContexts(QStringLiteral("Desktop"), QStringLiteral("linux"), {context}));
        ADD_FAILURE() << "a disposed service started a host";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("CompanionRemotePeerService is disposed"));
    }
}

TEST_F(HostFixture, StartFailuresAreReported)
{
    makeService();
    try {
        // Called directly because start() would replace the empty list with the fixture's context.
        // The exception is the whole report here; the error signal stays silent.
        runTask(service->createSessionForContexts(QStringLiteral("Desktop"), QStringLiteral("linux"), {}));
        ADD_FAILURE() << "no contexts started a host";
    } catch (const PeerError &error) {
        EXPECT_EQ(error.type(), PeerErrorType::authFailed);
        EXPECT_EQ(error.message(), QStringLiteral("Authentication failed"));
    }
    EXPECT_TRUE(errors.empty());

    // The service already exists, so this relies on its asking for the interfaces at each start. A
    // loopback interface offers no address that another device could reach.
    interfaces = {{QStringLiteral("lo"), true, {QHostAddress(QStringLiteral("127.0.0.1"))}}};
    try {
        start();
        ADD_FAILURE() << "a host without an address started";
    } catch (const PeerError &error) {
        EXPECT_EQ(error.type(), PeerErrorType::networkError);
        EXPECT_EQ(error.message(),
                  QStringLiteral("No network connection found. Connect this computer to your network and try again."));
    }
    ASSERT_EQ(errors.size(), 1u);
    // The caller receives the original networkError, while the signal carries a serverError whose
    // message wraps the text of the first. Code that listens to both sees two types for one
    // failure.
    EXPECT_EQ(errors.front().type(), PeerErrorType::serverError);
    EXPECT_EQ(errors.front().message(),
              QStringLiteral("Failed to start remote server: PeerError(PeerErrorType.networkError): No network "
                             "connection found. Connect this computer to your network and try again."));
    EXPECT_FALSE(service->isHostServerBound());
    // A failed start must not report connected at any point, and the port must not stay bound.
    EXPECT_TRUE(states.empty());
}

TEST_F(HostFixture, ATakenPreferredPortGivesAnEphemeralOne)
{
    QTcpServer other;
    // Occupies the port for the length of the test. If something else on the machine already has
    // it, the test is skipped, since the setup cannot be made.
    if (!other.listen(QHostAddress::LocalHost, 48632))
        GTEST_SKIP() << "port 48632 is in use on 127.0.0.1";
    preferredPort = 48632;
    start();
    EXPECT_NE(info.port, 48632);
    EXPECT_GT(info.port, 0);
    // The advertised address carries the port actually bound; announcing the preferred one would
    // send remotes to the other server.
    EXPECT_EQ(info.addresses, QStringList{QStringLiteral("192.168.1.4:%1").arg(info.port)});
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("CompanionRemote: Port 48632 occupied, using random port")));
    EXPECT_TRUE(authenticatedClient()->isOpen());
}

TEST(CompanionRemoteHostAddressesTest, InterfacesAreTakenByTheirLoopbackFlagAndWiredOrWirelessNamesComeFirst)
{
    const QList<RemoteNetworkInterface> interfaces{
            {QStringLiteral("lo"), true, {QHostAddress(QStringLiteral("127.0.0.1"))}},
            {QStringLiteral("wlo1"),
             false,
             {QHostAddress(QStringLiteral("10.0.0.5")), QHostAddress(QStringLiteral("fe80::1"))}},
            {QStringLiteral("docker0"), false, {QHostAddress(QStringLiteral("172.17.0.1"))}},
            {QStringLiteral("eth0"),
             false,
             {QHostAddress(QStringLiteral("169.254.7.7")), QHostAddress(QStringLiteral("192.168.1.4")),
              QHostAddress(QStringLiteral("127.0.0.2"))}},
    };
    // wlo1 and eth0 keep their listed order, and docker0 moves behind them although it was listed
    // before eth0. A remote that tries addresses in turn thus meets the likely reachable ones
    // first.
    EXPECT_EQ(CompanionRemoteHost::orderedLocalAddresses(interfaces),
              (QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("192.168.1.4"), QStringLiteral("172.17.0.1")}));
}
