/*
 * Runs the app's own side and the plug-in together against a real D-Bus daemon and a real client
 * program. Metadata and playback states go from the controls manager through the channel client
 * and the messenger to the plug-in and on to the bus, where playerctl reads them; a pause from
 * playerctl comes back the same way to the router. The channel client is wrapped to count the
 * playback states sent, which shows how far the manager thins out frequent position updates. Bus
 * steps are polled for in real time, while the thinning runs on a clock moved by hand.
 */
#include "app/services/playback/media_controls_manager.h"
#include "app/utils/clock.h"
#include "keelson_plugin/keelson_plugin.h"
#include "tests/keelson_plugin/private_session_bus.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/media_items.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace zorvan {
namespace {

using namespace std::chrono_literals;
using keelson::KeelsonPlatform;
using keelson::MethodChannelKeelson;
using ::keelson::test::PrivateSessionBus;

// The app's channel client, counting the playback states it sends.
class CountingPlatform final : public KeelsonPlatform
{
public:
    explicit CountingPlatform(engine::BinaryMessenger messenger) : m_inner(std::move(messenger)) {}

    QCoro::Task<void> setMetadata(keelson::MediaMetadata metadata) override
    {
        return m_inner.setMetadata(std::move(metadata));
    }
    QCoro::Task<void> setPlaybackState(keelson::MediaPlaybackState state) override
    {
        // Counts what the manager sends, at the moment it sends it, whatever comes of the call
        // afterwards.
        ++playbackStates;
        return m_inner.setPlaybackState(std::move(state));
    }
    QCoro::Task<void> enableControls(QList<keelson::MediaControl> controls) override
    {
        return m_inner.enableControls(std::move(controls));
    }
    QCoro::Task<void> disableControls(QList<keelson::MediaControl> controls) override
    {
        return m_inner.disableControls(std::move(controls));
    }
    QCoro::Task<void> setBackgroundMode(bool enabled) override { return m_inner.setBackgroundMode(enabled); }
    QCoro::Task<void> setQueueInfo(keelson::MediaQueueInfo info) override { return m_inner.setQueueInfo(info); }
    QCoro::Task<void> clear() override { return m_inner.clear(); }
    NotifierSubscription listenControlEvents(keelson::ControlEventCallback onEvent,
                                             keelson::ControlErrorCallback onError = {}) override
    {
        return m_inner.listenControlEvents(std::move(onEvent), std::move(onError));
    }

    int playbackStates = 0;

private:
    MethodChannelKeelson m_inner;
};

// The program's whole path to the desktop's media controls: the plug-in
// registered as the runner registers it, on a private session bus, and the
// app's controls manager and router over the messenger, with playerctl as the
// desktop's client.
TEST(MediaControlsEndToEnd, WhatPlaysShowsInPlayerctlAndItsPauseReachesThePlayer)
{
    // Started before the plug-in is registered, because the plug-in's controls look for a session
    // bus as they initialise.
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon is needed (scripts/install-deps.sh)";
    const QString playerctl = QStandardPaths::findExecutable(QStringLiteral("playerctl"));
    ASSERT_FALSE(playerctl.isEmpty()) << "playerctl is needed (scripts/install-deps.sh)";
    // The player option keeps playerctl to this one player on the bus.
    const auto ask = [&](const QStringList &arguments) {
        return bus.run(playerctl, QStringList{QStringLiteral("-p"), QStringLiteral("zorvan")} + arguments).output;
    };

    // Moves only when advanced, so a minute of playback takes no real minute and the number of
    // updates sent doesn't depend on the machine's speed.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    engine::MessengerPair pair;
    {
        engine::PluginRegistrar registrar(QStringLiteral("KeelsonPluginCApi"), pair.platform());
        KeelsonPluginCApiRegisterWithRegistrar(registrar);

        auto platform = std::make_shared<CountingPlatform>(pair.app());
        const keelson::Keelson keelson(platform);
        MediaControlsManager manager(keelson);
        int pauses = 0;
        // Both permissions are granted so that the router does not hold the pause back; of the
        // callbacks, just the one for pause leaves a trace.
        const MediaControlRouter router({
                .canControlPlayback = [] { return true; },
                .canNavigateTracks = [] { return true; },
                .onPlay = [] {},
                .onPause = [&pauses] { ++pauses; },
                .onTogglePlayPause = [] {},
                .onStop = [] {},
                .onNext = [] {},
                .onPrevious = [] {},
                .onSeek = [](MediaControlRouter::Duration) {},
                .onSkipForward = [](std::optional<MediaControlRouter::Duration>) {},
                .onSkipBackward = [](std::optional<MediaControlRouter::Duration>) {},
                .onSetSpeed = [](double) {},
        });
        // Has to be listening before playerctl sends its pause, as events without a listener are
        // not kept. It refers to the router, which is declared earlier and so outlives it.
        const NotifierSubscription events = keelson.listenControlEvents(
                [&router](const keelson::MediaControlEvent &event) { router.route(event); });

        const MediaItem track = test::plexItem(MediaKind::track, {.title = QStringLiteral("A")});
        test::runTask(manager.updateMetadata(nullptr, MediaControlsManager::Duration(300s), track));
        test::runTask(manager.setControlsEnabled({.canPlayPause = true, .canSeek = true}));
        test::runTask(manager.updatePlaybackState(true, MediaControlsManager::Duration(0s), 1.0, true));

        // The finished calls above mean that the plug-in has answered, not that the bus already
        // shows the result, so the title is asked for until it appears or 30 seconds have gone.
        ASSERT_TRUE(test::spinUntil(
                [&] {
                    return ask({QStringLiteral("metadata"), QStringLiteral("title")}) == "A";
                },
                30'000));
        EXPECT_EQ(ask({QStringLiteral("status")}), QStringLiteral("Playing"));

        bus.run(playerctl, {QStringLiteral("-p"), QStringLiteral("zorvan"), QStringLiteral("pause")});
        // The pause only asks the application. The callback counts it and sends no new state, so
        // the updates below go on as playing.
        EXPECT_TRUE(test::spinUntil([&] { return pauses == 1; }, 30'000));

        // A minute of positions at 4 Hz goes out at most once a second.
        const int before = platform->playbackStates;
        // 240 steps of 250 ms make 60 seconds. Sending each step would give 240 states; one a
        // second gives about 60, and the bounds of 59 and 61 leave room for one at either edge.
        for (int quarter = 1; quarter <= 240; ++quarter) {
            clock.advance(250);
            test::runTask(manager.updatePlaybackState(true, MediaControlsManager::Duration(quarter * 250ms), 1.0));
        }
        // One more second and a run of the loop let an update that is still held back go out
        // before the count is read.
        clock.advance(1000);
        test::drainEvents();
        EXPECT_LE(platform->playbackStates - before, 61);
        EXPECT_GE(platform->playbackStates - before, 59);
        // Disposed of while the platform and the plug-in are still there to take whatever it sends
        // last.
        manager.dispose();
    }
    // Runs what is still queued while the messenger pair is alive.
    test::drainEvents();
}

} // namespace
} // namespace zorvan
