// The companion remote over loopback: a host peer service on 127.0.0.1 and a
// remote joined to it, next to a raw QWebSocket echo server, timed in turn.
//
// BM_SelectAckRoundTrip: one `select` command from the remote's sendCommand
// (encrypted, sent, decrypted and acknowledged by the host) to the remote's
// receipt of the encrypted `ack`, next to a raw binary message of the same
// size echoed back by a bare QWebSocket server. 1,000 commands. Target: our
// median within 2x + 0.5 ms of the raw echo's.
//
// BM_ConnectToAuthenticated: a new remote from joinSessionWithContexts to the
// host's confirmation (connect, challenge, auth tag, key derivation,
// encrypted authSuccess), next to a raw WebSocket connect and one echo.
// Target: our median within 3x of the raw one's.
#include "app/companion_remote/auth/remote_auth_context.h"
#include "app/companion_remote/auth/remote_auth_service.h"
#include "app/companion_remote/models/remote_command.h"
#include "app/companion_remote/peer/companion_remote_peer_service.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

using namespace zorvan;

namespace {

using bench::spinUntil;

RemoteAuthContext benchContext()
{
    RemoteAuthContext context;
    context.secret = QCryptographicHash::hash("bench-home", QCryptographicHash::Sha256);
    context.discoveryKey = RemoteAuthService::deriveDiscoveryKey(context.secret);
    context.authContextId = RemoteAuthService::computeAuthContextId(context.secret);
    context.backend = QStringLiteral("jellyfin");
    context.clientIdentifier = QStringLiteral("bench-host");
    context.userUuid = QStringLiteral("bench-user");
    return context;
}

CompanionRemotePeerOptions loopbackOptions()
{
    CompanionRemotePeerOptions options;
    options.listenAddress = QHostAddress::LocalHost;
    options.preferredPort = 0;
    options.networkInterfaces = [] {
        return QList<RemoteNetworkInterface>{
                RemoteNetworkInterface{QStringLiteral("eth0"), false, {QHostAddress(QStringLiteral("10.0.0.5"))}}};
    };
    return options;
}

// Runs a task to its end on the event loop; false when it failed or hung.
bool finish(QCoro::Task<> task)
{
    bool done = false;
    bool failed = false;
    auto run = [](QCoro::Task<> inner, bool *done, bool *failed) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            *failed = true;
        }
        *done = true;
    };
    QCoro::Task<> running = run(std::move(task), &done, &failed);
    return spinUntil([&] { return done; }) && !failed;
}

// A bare WebSocket server on 127.0.0.1 that sends every binary message back.
class EchoServer
{
public:
    EchoServer() : m_server(QStringLiteral("echo"), QWebSocketServer::NonSecureMode)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(&m_server);
                QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                                 [socket](const QByteArray &data) { socket->sendBinaryMessage(data); });
                QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort())); }

private:
    QWebSocketServer m_server;
};

// A raw client of the echo server counting the echoes.
struct EchoClient
{
    QWebSocket socket;
    int echoes = 0;
    EchoClient()
    {
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray &) { ++echoes; });
    }
    bool open(const QUrl &url)
    {
        socket.open(url);
        return spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
};

struct HostAndRemote
{
    CompanionRemotePeerService host{loopbackOptions()};
    CompanionRemotePeerService remote{loopbackOptions()};
    QString address;
    int acks = 0;

    bool start()
    {
        std::optional<HostSessionInfo> info;
        auto create = [](CompanionRemotePeerService *host, std::optional<HostSessionInfo> *info) -> QCoro::Task<> {
            const QList<RemoteAuthContext> contexts{benchContext()};
            const QString name = QStringLiteral("Bench host");
            const QString platform = QStringLiteral("linux");
            *info = co_await host->createSessionForContexts(name, platform, contexts);
        };
        if (!finish(create(&host, &info)) || !info)
            return false;
        address = QStringLiteral("127.0.0.1:%1").arg(info->port);
        QObject::connect(&remote, &CompanionRemotePeerService::commandReceived, [this](const RemoteCommand &c) {
            if (c.type() == RemoteCommandType::ack)
                ++acks;
        });
        return true;
    }
    bool join(CompanionRemotePeerService &service)
    {
        return finish(service.joinSessionWithContexts(QStringLiteral("Bench phone"), QStringLiteral("android"), address,
                                                      {benchContext()}));
    }
    void stop()
    {
        finish(remote.dispose());
        finish(host.dispose());
    }
};

void BM_SelectAckRoundTrip(benchmark::State &state)
{
    HostAndRemote pair;
    if (!pair.start() || !pair.join(pair.remote)) {
        state.SkipWithError("the remote did not join the host");
        return;
    }
    EchoServer echo;
    EchoClient raw;
    if (!raw.open(echo.url())) {
        state.SkipWithError("the echo server did not answer");
        return;
    }
    // The encrypted frame of `select` is its JSON and the 16-byte tag.
    const QByteArray rawMessage(RemoteCommand(RemoteCommandType::select).encode().size() + 16, 'x');
    bench::SideBySide figures("remote", "ms", 1e3);
    QElapsedTimer timer;
    for (auto _ : state) {
        const int acks = pair.acks;
        timer.start();
        pair.remote.sendCommand(RemoteCommand(RemoteCommandType::select));
        if (!spinUntil([&] { return pair.acks > acks; })) {
            state.SkipWithError("no ack");
            break;
        }
        figures.ours(double(timer.nsecsElapsed()) / 1e9);

        const int echoes = raw.echoes;
        timer.start();
        raw.socket.sendBinaryMessage(rawMessage);
        if (!spinUntil([&] { return raw.echoes > echoes; })) {
            state.SkipWithError("no echo");
            break;
        }
        figures.peer(double(timer.nsecsElapsed()) / 1e9);
    }
    figures.report(state);
    raw.socket.close();
    pair.stop();
}
BENCHMARK(BM_SelectAckRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(1000);

void BM_ConnectToAuthenticated(benchmark::State &state)
{
    HostAndRemote pair;
    if (!pair.start()) {
        state.SkipWithError("the host did not start");
        return;
    }
    EchoServer echo;
    const QByteArray rawMessage(64, 'x');
    bench::SideBySide figures("join", "ms", 1e3);
    QElapsedTimer timer;
    for (auto _ : state) {
        {
            CompanionRemotePeerService remote(loopbackOptions());
            timer.start();
            const bool joined = pair.join(remote);
            figures.ours(double(timer.nsecsElapsed()) / 1e9);
            finish(remote.dispose());
            if (!joined) {
                state.SkipWithError("the remote did not join the host");
                break;
            }
        }
        {
            EchoClient raw;
            timer.start();
            if (!raw.open(echo.url())) {
                state.SkipWithError("the echo server did not answer");
                break;
            }
            raw.socket.sendBinaryMessage(rawMessage);
            if (!spinUntil([&] { return raw.echoes == 1; })) {
                state.SkipWithError("no echo");
                break;
            }
            figures.peer(double(timer.nsecsElapsed()) / 1e9);
            raw.socket.close();
            spinUntil([&] { return raw.socket.state() == QAbstractSocket::UnconnectedState; }, 1000);
        }
    }
    figures.report(state);
    pair.stop();
}
BENCHMARK(BM_ConnectToAuthenticated)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    return bench::runQuietQtBenchmarks(argc, argv);
}
