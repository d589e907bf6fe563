#include "app/services/playback/media_controls_manager.h"

#include "app/utils/clock.h"
#include "engine/method_channel.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zorvan {
namespace {

using namespace std::chrono_literals;
using keelson::Duration;
using test::runTask;

// The native side of the transport controls: records every call.
struct RecordingControls
{
    explicit RecordingControls(const engine::MessengerPair &pair) : methods(keelson::kMethodsChannel, pair.platform())
    {
        methods.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            calls.push_back(call);
            if (failing)
                r->error("E", "refused");
            else
                r->success();
        });
    }
    std::vector<engine::MethodCall> callsOf(const QString &method) const
    {
        std::vector<engine::MethodCall> found;
        for (const engine::MethodCall &call : calls)
            if (call.method == method)
                found.push_back(call);
        return found;
    }

    engine::MethodChannel methods;
    std::vector<engine::MethodCall> calls;
    bool failing = false;
};

class MediaControlsManagerTest : public ::testing::Test
{
protected:
    // Lets the replies of everything sent so far arrive.
    void settle() { test::drainEvents(10); }
    std::vector<engine::MethodCall> states() const { return controls.callsOf("setPlaybackState"); }
    static engine::ValueMap state(const char *name, double seconds)
    {
        return {{"state", name}, {"position", seconds}, {"speed", 1.0}};
    }

    ManualClock clock;
    ScopedClock scopedClock{clock};
    engine::MessengerPair pair;
    RecordingControls controls{pair};
    MediaControlsManager manager{keelson::Keelson::overChannels(pair.app())};
};

TEST_F(MediaControlsManagerTest, tenPositionsWithinHalfASecondSendTheFirstAtOnceAndTheTenthWhenTheSecondEnds)
{
    for (int i = 0; i < 10; ++i) {
        runTask(manager.updatePlaybackState(true, Duration(60s) + Duration(50ms) * i, 1.0));
        clock.advance(50);
    }
    settle();
    ASSERT_EQ(states().size(), 1u);
    EXPECT_EQ(states()[0].arguments, engine::Value(state("playing", 60.0)));

    clock.advance(500); // the second ends
    settle();
    ASSERT_EQ(states().size(), 2u);
    EXPECT_EQ(states()[1].arguments, engine::Value(state("playing", 60.45)));
    clock.advance(5000);
    settle();
    EXPECT_EQ(states().size(), 2u);
}

TEST_F(MediaControlsManagerTest, aForcedStateCancelsThePendingOneAndIsTheLastTheControlsSee)
{
    runTask(manager.updatePlaybackState(true, 10s, 1.0)); // leading edge
    runTask(manager.updatePlaybackState(true, 11s, 1.0)); // waits for the trailing edge
    runTask(manager.updatePlaybackState(false, 11s, 1.0, /*force=*/true));
    clock.advance(3000);
    settle();
    ASSERT_EQ(states().size(), 2u);
    EXPECT_EQ(states().back().arguments, engine::Value(state("paused", 11.0)));

    // After a clear nothing queued before it is sent either.
    runTask(manager.updatePlaybackState(true, 12s, 1.0));
    runTask(manager.updatePlaybackState(true, 13s, 1.0));
    runTask(manager.clear());
    clock.advance(3000);
    settle();
    EXPECT_EQ(states().size(), 3u);
}

TEST_F(MediaControlsManagerTest, buttonsAreSentOnlyWhenTheyChangeAndStopUntilOnceEnabled)
{
    using C = MediaControlsManager::ControlsEnabled;
    struct Step
    {
        const char *what;
        C enabled;
        bool failing;
        std::vector<engine::MethodCall> sent;
    };
    const C initial{.canGoNext = true, .canPlayPause = true, .canSeek = true};
    const std::vector<Step> steps = {
            {"the first call: stop with every true group, every false group disabled",
             initial,
             false,
             {{"enableControls", engine::ValueList{"play", "pause", "next", "seek", "stop"}},
              {"disableControls", engine::ValueList{"previous", "skipForward", "skipBackward", "changeSpeed"}}}},
            {"the same again", initial, false, {}},
            {"only seek changes",
             C{.canGoNext = true, .canPlayPause = true, .canSeek = false},
             false,
             {{"disableControls", engine::ValueList{"seek"}}}},
            {"a refused change",
             C{.canGoNext = true, .canPlayPause = true, .canSeek = false, .canSkip = true},
             true,
             {{"enableControls", engine::ValueList{"skipForward", "skipBackward"}}}},
            {"the refused change is sent again",
             C{.canGoNext = true, .canPlayPause = true, .canSeek = false, .canSkip = true},
             false,
             {{"enableControls", engine::ValueList{"skipForward", "skipBackward"}}}},
    };
    for (const Step &step : steps) {
        controls.calls.clear();
        controls.failing = step.failing;
        runTask(manager.setControlsEnabled(step.enabled));
        EXPECT_EQ(controls.calls, step.sent) << step.what;
    }

    controls.failing = false;
    runTask(manager.clear());
    controls.calls.clear();
    runTask(manager.setControlsEnabled(initial));
    const std::vector<engine::MethodCall> afterClear = {
            {"enableControls", engine::ValueList{"play", "pause", "next", "seek", "stop"}},
            {"disableControls", engine::ValueList{"previous", "skipForward", "skipBackward", "changeSpeed"}}};
    EXPECT_EQ(controls.calls, afterClear) << "after a clear every button is sent again";
}

TEST_F(MediaControlsManagerTest, metadataCarriesTheArtistLineAlbumDurationAndArtwork)
{
    struct Case
    {
        const char *what;
        MediaItem item;
        engine::ValueMap sent;
    };
    const auto episode = [](MediaItem::Changes fields) {
        fields.title = QStringLiteral("Pilot");
        fields.grandparentTitle = QStringLiteral("The Show");
        return MediaItem::create(MediaBackend::plex, "e", MediaKind::episode, fields);
    };
    const std::vector<Case> cases = {
            {"an episode with indices",
             episode({.parentIndex = 2, .index = 5}),
             {{"title", "Pilot"}, {"artist", "The Show • S2 E5"}, {"duration", 1.5}}},
            {"an episode without indices",
             episode({.parentTitle = QStringLiteral("Specials")}),
             {{"title", "Pilot"}, {"artist", "The Show • Specials"}, {"duration", 1.5}}},
            {"a movie with artwork",
             MediaItem::create(MediaBackend::plex, "m", MediaKind::movie,
                               {.title = QStringLiteral("Heat"), .year = 1995, .thumbPath = QStringLiteral("/t/1")}),
             {{"title", "Heat"}, {"artist", "1995"}, {"duration", 1.5}, {"artworkUrl", "http://127.0.0.1/t/1"}}},
            {"a track",
             MediaItem::create(MediaBackend::plex, "t", MediaKind::track,
                               {.title = QStringLiteral("Song"),
                                .parentTitle = QStringLiteral("Record"),
                                .grandparentTitle = QStringLiteral("Band")}),
             {{"title", "Song"}, {"artist", "Band"}, {"album", "Record"}, {"duration", 1.5}}},
            {"a clip without title",
             MediaItem::create(MediaBackend::plex, "c", MediaKind::clip),
             {{"title", ""}, {"artist", ""}, {"duration", 1.5}}},
    };
    test::FakeMediaServerClient client;
    for (const Case &c : cases) {
        controls.calls.clear();
        runTask(manager.updateMetadata(&client, Duration(1500ms), c.item));
        ASSERT_EQ(controls.calls.size(), 1u) << c.what;
        EXPECT_EQ(controls.calls[0], (engine::MethodCall{"setMetadata", c.sent})) << c.what;
    }
}

TEST(MediaControlRouter, eachCommandAsksItsGateAtTheMomentAndCountsAsHandled)
{
    bool mayControl = true;
    bool mayNavigate = true;
    QStringList called;
    MediaControlRouter router({
            .canControlPlayback = [&] { return mayControl; },
            .canNavigateTracks = [&] { return mayNavigate; },
            .onPlay = [&] { called << "play"; },
            .onPause = [&] { called << "pause"; },
            .onTogglePlayPause = [&] { called << "toggle"; },
            .onStop = [&] { called << "stop"; },
            .onNext = [&] { called << "next"; },
            .onPrevious = [&] { called << "previous"; },
            .onSeek = [&](Duration d) { called << QStringLiteral("seek %1").arg(d.count()); },
            .onSkipForward =
                    [&](std::optional<Duration> d) { called << QStringLiteral("forward %1").arg(d ? d->count() : -1); },
            .onSkipBackward =
                    [&](std::optional<Duration> d) { called << QStringLiteral("back %1").arg(d ? d->count() : -1); },
            .onSetSpeed = [&](double s) { called << QStringLiteral("speed %1").arg(s); },
    });
    using namespace keelson;
    struct Case
    {
        MediaControlEvent event;
        bool control;
        bool navigate;
        bool handled;
        QStringList calls;
    };
    const std::vector<Case> cases = {
            {PlayEvent{}, true, true, true, {"play"}},
            {PauseEvent{}, false, true, true, {}}, // a guest's pause is dropped, still handled
            {StopEvent{}, false, false, true, {"stop"}},
            {TogglePlayPauseEvent{}, true, false, true, {"toggle"}},
            {NextTrackEvent{}, true, false, true, {}},
            {PreviousTrackEvent{}, false, true, true, {"previous"}},
            {SeekEvent{12500ms}, true, false, true, {"seek 12500000"}},
            {SeekEvent{12500ms}, false, true, true, {}},
            {SkipForwardEvent{}, true, false, true, {"forward -1"}},
            {SkipBackwardEvent{10s}, true, false, true, {"back 10000000"}},
            {SetSpeedEvent{1.5}, true, false, true, {"speed 1.5"}},
            {AudioInterruptionBeganEvent{}, true, true, false, {}},
            {AudioRouteNewDeviceAvailableEvent{}, true, true, false, {}},
    };
    for (const Case &c : cases) {
        called.clear();
        mayControl = c.control;
        mayNavigate = c.navigate;
        EXPECT_EQ(router.route(c.event), c.handled) << c.event.toString().toStdString();
        EXPECT_EQ(called, c.calls) << c.event.toString().toStdString();
    }
}

} // namespace
} // namespace zorvan
