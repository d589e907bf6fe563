// Two watch-together controllers in step on real libmpv players (no video or
// sound out) over the loopback test relay, which delays every frame it sends
// by 20 ms plus 80 +- 30 ms; the guest's wall clock runs 3.7 s ahead of the
// host's. Figures, without a target: a group start on the host's press of play
// with both players paused at the same position before it (the time from the
// press until the guest plays, and the start skew: the guest's position less
// the host's once both play) beside two players unpaused back to back, the
// drift's 95th percentile over a minute of playing, and the error of a clock
// sync's estimate of the host's clock on the guest's side. The media is a
// ten-minute file made with ffmpeg.
#include "app/mpv/player.h"
#include "app/utils/clock.h"
#include "app/watch_together/models/sync_message.h"
#include "app/watch_together/models/watch_session.h"
#include "app/watch_together/services/clock_sync.h"
#include "app/watch_together/services/watch_together_controller.h"
#include "app/watch_together/services/watch_together_peer_service.h"

#include "bench/app_player_side.h"
#include "bench/bench_support.h"
#include "tests/app/watch_together/support/wt_relay_process.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

using namespace zorvan;

namespace {

using SteadyClock = std::chrono::steady_clock;

QString g_folder;
QString g_media;

constexpr qint64 kGuestAheadMs = 3700;

// The system clock with the wall time moved; monotonic time and timers as the
// system's (a second machine whose clock is set ahead).
class OffsetClock final : public Clock
{
public:
    OffsetClock(Clock &base, qint64 offsetMs) : m_base(base), m_offset(offsetMs) {}
    qint64 nowMs() const override { return m_base.nowMs() + m_offset; }
    qint64 steadyMs() const override { return m_base.steadyMs(); }
    TimerId schedule(qint64 delayMs, std::function<void()> callback) override
    {
        return m_base.schedule(delayMs, std::move(callback));
    }
    void cancel(TimerId id) override { m_base.cancel(id); }

private:
    Clock &m_base;
    qint64 m_offset;
};

using bench::spinUntil;
// The players and peers are asked every 5 ms.
constexpr int pollMs = 5;

void spinFor(int ms)
{
    spinUntil([] { return false; }, ms, pollMs);
}

double timePosMs(Player &player)
{
    const std::optional<QString> text = QCoro::waitFor(player.getProperty(QStringLiteral("time-pos")));
    return text ? text->toDouble() * 1000.0 : std::nan("");
}

// The guest's position less the host's at one instant: both are read in turn
// and the time between the two reads is taken off (both play at rate ~1).
double skewMs(Player &host, Player &guest)
{
    const auto t0 = SteadyClock::now();
    const double h = timePosMs(host);
    const auto t1 = SteadyClock::now();
    const double g = timePosMs(guest);
    const auto t2 = SteadyClock::now();
    const double between = std::chrono::duration<double, std::milli>((t2 - t1) + (t1 - t0)).count() / 2.0;
    return g - h - between;
}

bool openPaused(Player &player)
{
    bool restarted = false;
    auto sub = player.streams().playbackRestart.listen([&](PlayerSignal) { restarted = true; });
    QCoro::waitFor(player.open({.uri = g_media}, {.play = false}));
    return spinUntil([&] { return restarted; }, 20000, pollMs);
}

QCoro::Task<void> seekOn(Player *player, std::chrono::milliseconds position)
{
    co_await player->seek(std::chrono::duration_cast<PlayerDuration>(position));
}

double medianAbs(std::vector<double> values)
{
    for (double &v : values)
        v = std::abs(v);
    return bench::percentile(values, 0.5);
}

// Two players of the file, paused at its start, unpaused back to back.
double backToBackSkewMs(bench::AppPlayerSide &a, bench::AppPlayerSide &b)
{
    if (!openPaused(*a.player) || !openPaused(*b.player))
        return std::nan("");
    QCoro::waitFor(a.player->play());
    QCoro::waitFor(b.player->play());
    spinFor(500);
    std::vector<double> skews;
    for (int i = 0; i < 10; ++i) {
        skews.push_back(skewMs(*a.player, *b.player));
        spinFor(100);
    }
    QCoro::waitFor(a.player->stop());
    QCoro::waitFor(b.player->stop());
    return medianAbs(skews);
}

void BM_TwoControllersOnLibmpv(benchmark::State &state)
{
    test::WtRelayProcess relay({QStringLiteral("--latency-ms"), QStringLiteral("20"),
                                QStringLiteral("--jitter-mean-ms"), QStringLiteral("80"),
                                QStringLiteral("--jitter-spread-ms"), QStringLiteral("30"), QStringLiteral("--seed"),
                                QStringLiteral("7")});
    if (!relay.started()) {
        state.SkipWithError(relay.error().toStdString().c_str());
        return;
    }
    Clock &hostClock = appClock();
    OffsetClock guestClock(appClock(), kGuestAheadMs);
    bench::AppPlayerSide hostSide(g_folder);
    bench::AppPlayerSide guestSide(g_folder);
    Player &hostPlayer = *hostSide.player;
    Player &guestPlayer = *guestSide.player;

    for (auto _ : state) {
        const double baseline = backToBackSkewMs(hostSide, guestSide);

        WatchTogetherPeerService host(relay.endpoint(), webSocketRelayChannels(), hostClock);
        WatchTogetherPeerService guest(relay.endpoint(), webSocketRelayChannels(), guestClock);
        const QString code = QCoro::waitFor(host.createSession());
        QCoro::waitFor(guest.joinSession(code));
        const QString hostId = *host.peerId();
        const QString guestId = *guest.peerId();

        WatchSession hostSession = WatchSession::createAsHost(code, ControlMode::anyone, hostId);
        hostSession.state = SessionState::connected;
        WatchSession guestSession = WatchSession::joinAsGuest(code);
        guestSession.state = SessionState::connected;
        guestSession.controlMode = ControlMode::anyone;
        guestSession.hostPeerId = hostId;
        WatchTogetherController hostController(host, hostSession, hostClock);
        WatchTogetherController guestController(guest, guestSession, guestClock);
        // Both know the other before the item starts, as a guest that joined
        // the room earlier does.
        bool hostHeardGuest = false, guestHeardHost = false;
        auto hostJoins = host.onMessageReceived.listen([&](const SyncMessage &m) {
            hostHeardGuest = hostHeardGuest || (m.type == SyncMessageType::join && m.peerId == guestId);
        });
        auto guestJoins = guest.onMessageReceived.listen([&](const SyncMessage &m) {
            guestHeardHost = guestHeardHost || (m.type == SyncMessageType::join && m.peerId == hostId);
        });
        hostController.announceJoin(QStringLiteral("Host"));
        guestController.announceJoin(QStringLiteral("Guest"));
        if (!spinUntil([&] { return hostHeardGuest && guestHeardHost; }, 10000, pollMs)) {
            state.SkipWithError("the peers did not hear each other's join");
            break;
        }

        // A clock sync of the bench's own over the guest's connection: the
        // host's controller answers its pings as it answers the engine's.
        ClockSync probe(
                [&](qint64 pingId) { guest.sendTo(hostId, SyncMessage::pingMessage(pingId, guestId, guestClock)); },
                guestClock);
        auto pongs = guest.onMessageReceived.listen([&](const SyncMessage &m) {
            if (m.type == SyncMessageType::pong && m.ping && m.peerId == hostId)
                probe.onPong(*m.ping, m.timestamp);
        });
        probe.start();

        if (!openPaused(hostPlayer) || !openPaused(guestPlayer)) {
            state.SkipWithError("the players did not open the file");
            break;
        }
        const QString ratingKey = QStringLiteral("42"), serverId = QStringLiteral("s1");
        hostController.setCurrentMedia(QStringLiteral("Ten minutes"), ratingKey, serverId);
        hostController.attachPlayer(
                hostPlayer, true, QStringLiteral("Ten minutes"), ratingKey,
                [p = &hostPlayer](std::chrono::milliseconds at) { return seekOn(p, at); }, serverId);
        guestController.attachPlayer(
                guestPlayer, true, QStringLiteral("Ten minutes"), ratingKey,
                [p = &guestPlayer](std::chrono::milliseconds at) { return seekOn(p, at); }, serverId);

        // A new item starts the group by itself once the guest is ready; the
        // host's user then pauses and seeks to 20 s, and the guest follows.
        if (!spinUntil([&] { return hostPlayer.state().playing && guestPlayer.state().playing; }, 20000, pollMs)) {
            state.SkipWithError("the pair did not start the item");
            break;
        }
        spinFor(1000);
        QCoro::waitFor(hostPlayer.pause());
        constexpr std::chrono::milliseconds kPausedAt{20000};
        QCoro::waitFor(seekOn(&hostPlayer, kPausedAt));
        hostController.onLocalSeek(kPausedAt.count());
        const auto pausedAt = [&](Player &player) {
            return !player.state().playing && std::abs(timePosMs(player) - double(kPausedAt.count())) < 50.0;
        };
        if (!spinUntil([&] { return pausedAt(hostPlayer) && pausedAt(guestPlayer); }, 20000, pollMs)) {
            state.SkipWithError("the pair did not pause at the same position");
            break;
        }
        spinFor(2000); // the guest's status and the clock sync settle
        const double pausedSkew = skewMs(hostPlayer, guestPlayer);
        if (guestPlayer.state().playing || hostPlayer.state().playing) {
            state.SkipWithError("a player left the pause before the press");
            break;
        }

        // The host's user presses play; the group starts together.
        const auto pressed = SteadyClock::now();
        QCoro::waitFor(hostPlayer.play());
        if (!spinUntil([&] { return guestPlayer.state().playing; }, 20000, pollMs)) {
            state.SkipWithError("the guest did not start playing");
            break;
        }
        const double startMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - pressed).count();
        spinFor(300);
        if (!hostPlayer.state().playing) {
            state.SkipWithError("the host did not start playing");
            break;
        }
        std::vector<double> start;
        for (int i = 0; i < 10; ++i) {
            start.push_back(skewMs(hostPlayer, guestPlayer));
            spinFor(100);
        }

        // A minute of playing after five seconds to settle.
        spinFor(5000);
        std::vector<double> drift, offsetError;
        const auto until = SteadyClock::now() + std::chrono::seconds(60);
        while (SteadyClock::now() < until) {
            drift.push_back(std::abs(skewMs(hostPlayer, guestPlayer)));
            offsetError.push_back(double(probe.hostNowMs() - hostClock.nowMs()));
            spinFor(250);
        }

        state.counters["start_skew_ms"] = medianAbs(start);
        state.counters["back_to_back_skew_ms"] = baseline;
        state.counters["start_after_press_ms"] = startMs;
        state.counters["paused_skew_ms"] = std::abs(pausedSkew);
        state.counters["drift_p50_ms"] = bench::percentile(drift, 0.5);
        state.counters["drift_p95_ms"] = bench::percentile(drift, 0.95);
        state.counters["offset_error_p50_ms"] = medianAbs(offsetError);
        std::vector<double> absError = offsetError;
        for (double &v : absError)
            v = std::abs(v);
        state.counters["offset_error_p95_ms"] = bench::percentile(absError, 0.95);
        if (probe.minRttMs())
            state.counters["min_rtt_ms"] = double(*probe.minRttMs());

        probe.stop();
        guestController.detachPlayer(true);
        hostController.detachPlayer(true);
        QCoro::waitFor(hostPlayer.stop());
        QCoro::waitFor(guestPlayer.stop());
        guestController.dispose();
        hostController.dispose();
        QCoro::waitFor(guest.disconnect());
        QCoro::waitFor(host.disconnect());
        guest.dispose();
        host.dispose();
    }
}
BENCHMARK(BM_TwoControllersOnLibmpv)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("zorvan.*.debug=false\nzorvan.*.info=false"));
    QTemporaryDir media;
    g_folder = media.path();
    g_media = media.filePath(QStringLiteral("ten_minutes.mkv"));
    // Ten minutes of ffmpeg's test pattern and a tone, small enough to make quickly.
    const int made = QProcess::execute(QStringLiteral("ffmpeg"),
                                       {QStringLiteral("-v"),
                                        QStringLiteral("error"),
                                        QStringLiteral("-y"),
                                        QStringLiteral("-f"),
                                        QStringLiteral("lavfi"),
                                        QStringLiteral("-i"),
                                        QStringLiteral("testsrc2=size=320x240:rate=24"),
                                        QStringLiteral("-f"),
                                        QStringLiteral("lavfi"),
                                        QStringLiteral("-i"),
                                        QStringLiteral("sine=frequency=440:sample_rate=48000"),
                                        QStringLiteral("-t"),
                                        QStringLiteral("600"),
                                        QStringLiteral("-c:v"),
                                        QStringLiteral("libx264"),
                                        QStringLiteral("-preset"),
                                        QStringLiteral("ultrafast"),
                                        QStringLiteral("-g"),
                                        QStringLiteral("48"),
                                        QStringLiteral("-c:a"),
                                        QStringLiteral("aac"),
                                        QStringLiteral("-shortest"),
                                        g_media});
    if (made != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The players' libmpv instances end on threads of their own (the header
    // of the app-side player brings the runner's instance in).
    zorvan::runner::MpvInstance::waitForTeardowns(std::chrono::seconds(10));
    return 0;
}
