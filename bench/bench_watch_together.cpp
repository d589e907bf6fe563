// Watch together over the loopback test relay (tests/support/wt_relay.py).
//
// BM_StateHostToGuestEngine: one host playback state from the host's send
// (the peer service's broadcast, as the host's controller sends it) to the
// guest's engine (its controller's reconciler reporting the state), next to a
// raw QWebSocket broadcast frame of the same bytes between two bare sockets of
// another room of the same relay, timed in turn. Target: our median within
// 1.5x of the raw frame's.
#include "app/utils/clock.h"
#include "app/watch_together/models/playback_state.h"
#include "app/watch_together/models/sync_message.h"
#include "app/watch_together/models/watch_session.h"
#include "app/watch_together/services/relay_envelope.h"
#include "app/watch_together/services/watch_together_controller.h"
#include "app/watch_together/services/watch_together_peer_service.h"

#include "bench/bench_support.h"
#include "tests/app/watch_together/support/wt_relay_process.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <QWebSocket>

#include <chrono>
#include <functional>
#include <memory>

using namespace zorvan;

namespace {

using SteadyClock = std::chrono::steady_clock;

using bench::spinUntil;

// A bare socket of the raw room: counts the message frames it receives.
struct RawSocket
{
    QWebSocket socket;
    int messages = 0;
    int answers = 0;

    explicit RawSocket(const QUrl &uri)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            if (text.contains(QLatin1String("\"type\":\"message\"")))
                ++messages;
            else
                ++answers;
        });
        socket.open(uri);
    }
    bool waitOpen()
    {
        return spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    bool announce(const QString &type, const QString &code, const QString &peerId)
    {
        const int before = answers;
        socket.sendTextMessage(QString::fromUtf8(
                RelayEnvelope::announceFrame(type, code, peerId, RelayEnvelope::mintReconnectToken())));
        return spinUntil([&] { return answers > before; });
    }
};

PlaybackState benchState(qint64 seq)
{
    PlaybackState state;
    state.seq = seq;
    // A new item each time, so the guest's engine reports every state.
    state.ratingKey = QString::number(100000 + seq);
    state.serverId = QStringLiteral("bench-server-0123456789abcdef");
    state.title = QStringLiteral("Colour Bars");
    state.phase = PlaybackPhase::playing;
    state.anchorPositionMs = 61'250;
    state.anchorAtMs = appClock().nowMs();
    state.rate = 1.0;
    state.controlMode = ControlMode::anyone;
    return state;
}

void BM_StateHostToGuestEngine(benchmark::State &state)
{
    test::WtRelayProcess relay;
    if (!relay.started()) {
        state.SkipWithError(relay.error().toStdString().c_str());
        return;
    }
    WatchTogetherPeerService host(relay.endpoint());
    const QString code = QCoro::waitFor(host.createSession());
    WatchTogetherPeerService guest(relay.endpoint());
    QCoro::waitFor(guest.joinSession(code));
    const QString hostId = *host.peerId();

    // The host's controller answers the guest's clock pings; the guest's
    // engine reports each new state.
    WatchTogetherController hostController(host, WatchSession::createAsHost(code, ControlMode::anyone, hostId));
    WatchSession guestSession = WatchSession::joinAsGuest(code);
    guestSession.state = SessionState::connected;
    guestSession.controlMode = ControlMode::anyone;
    guestSession.hostPeerId = hostId;
    WatchTogetherController guestController(guest, guestSession);
    int reported = 0;
    guestController.callbacks.onMediaStateReceived = [&](const QString &, const QString &,
                                                         const std::optional<QString> &) { ++reported; };

    RawSocket rawHost(relay.endpoint().webSocketUri());
    RawSocket rawGuest(relay.endpoint().webSocketUri());
    if (!rawHost.waitOpen() || !rawGuest.waitOpen()
        || !rawHost.announce(QStringLiteral("create"), QStringLiteral("RAW01"), QStringLiteral("raw-host"))
        || !rawGuest.announce(QStringLiteral("join"), QStringLiteral("RAW01"), QStringLiteral("raw-guest"))) {
        state.SkipWithError("the raw sockets could not enter their room");
        return;
    }
    // The guest's first clock pings go by before timing.
    spinUntil([] { return false; }, 1200);

    bench::SideBySide figures("engine", "us", 1e6);
    qint64 seq = 0;
    for (auto _ : state) {
        ++seq;
        const SyncMessage message = SyncMessage::stateMessage(benchState(seq), hostId);

        const int before = reported;
        const auto t0 = SteadyClock::now();
        host.broadcast(message);
        if (!spinUntil([&] { return reported > before; })) {
            state.SkipWithError("the guest's engine did not report the state");
            break;
        }
        figures.ours(std::chrono::duration<double>(SteadyClock::now() - t0).count());

        const QString frame = QString::fromUtf8(RelayEnvelope::broadcastFrame(message.toJson()));
        const int rawBefore = rawGuest.messages;
        const auto t1 = SteadyClock::now();
        rawHost.socket.sendTextMessage(frame);
        if (!spinUntil([&] { return rawGuest.messages > rawBefore; })) {
            state.SkipWithError("the raw frame did not arrive");
            break;
        }
        figures.peer(std::chrono::duration<double>(SteadyClock::now() - t1).count());
    }
    figures.report(state);
    guestController.dispose();
    hostController.dispose();
    QCoro::waitFor(guest.disconnect());
    QCoro::waitFor(host.disconnect());
    guest.dispose();
    host.dispose();
}
BENCHMARK(BM_StateHostToGuestEngine)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

} // namespace

int main(int argc, char **argv)
{
    return bench::runQuietQtBenchmarks(argc, argv);
}
