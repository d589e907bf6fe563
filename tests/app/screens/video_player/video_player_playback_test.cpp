// An on-demand item from a server played through the screen: the source is
// resolved during the start-up, opened on the player with its tuning, the
// first frame marks the screen ready, progress is reported, and the exit
// reports the stop at the position before its pause.

#include "tests/app/screens/video_player/video_player_fixture.h"

#include "app/services/platform/keelson.h"
#include "app/services/playback/playback_progress_tracker.h"
#include "app/utils/async/task_helpers.h"
#include "engine/event_channel.h"

namespace zorvan {
namespace {

using test::runTask;
using test::VideoPlayerScreenFixture;

const QString kServer = QStringLiteral("srv");
const QString kUrl = QStringLiteral("http://127.0.0.1:1/videos/ep1/stream.mkv");

VideoPlayerRouteArgs episodeArgs()
{
    const MediaItem item =
            MediaItem::create(MediaBackend::jellyfin, QStringLiteral("ep1"), MediaKind::episode,
                              {.title = QStringLiteral("Pilot"), .durationMs = 40'000, .serverId = kServer});
    VideoPlayerRouteArgs args{.metadata = item};
    args.identity = VideoPlayerLaunchIdentity::make(item.globalKey(), 0, std::nullopt, std::nullopt, false);
    return args;
}

class VideoPlayerPlaybackTest : public VideoPlayerScreenFixture
{
protected:
    VideoPlayerScreenState &play()
    {
        server = addPlayingServer(kServer, kUrl);
        VideoPlayerScreenState &s = mount(episodeArgs());
        EXPECT_TRUE(waitUntil([&] { return s.playerInitialization().isReady(); }));
        settle();
        return s;
    }
    // The player reports frames: the playback restarts at `position`.
    void firstFrame(PlayerDuration position)
    {
        test::RecordingScreenPlayer &p = *lastPlayer();
        p.setPosition(position);
        p.setDuration(std::chrono::seconds(40));
        p.setPlaying(true);
        p.playerStreams.playing.notify(true);
        p.playerStreams.playbackRestart.notify(PlayerSignal{});
        settle();
    }

    std::shared_ptr<test::PlayingJellyfinClient> server;
};

// The native end of the transport controls' event channel: the stream the
// program listens to (its sink) and how often the program cancelled it.
struct NativeControls
{
    explicit NativeControls(engine::BinaryMessenger platform) : channel(keelson::kEventsChannel, std::move(platform))
    {
        channel.setStreamHandler(std::make_unique<engine::StreamHandlerFunctions>(
                [this](const engine::Value &, std::unique_ptr<engine::EventSink> sink) {
                    keys = std::move(sink);
                    return std::optional<engine::MethodError>();
                },
                [this](const engine::Value &) {
                    ++cancels;
                    return std::optional<engine::MethodError>();
                }));
    }
    NativeControls(const NativeControls &) = delete;
    NativeControls &operator=(const NativeControls &) = delete;

    engine::EventChannel channel;
    std::unique_ptr<engine::EventSink> keys;
    int cancels = 0;
};

TEST_F(VideoPlayerPlaybackTest, OpensTheResolvedStreamWithItsTuningAndReportsTheStart)
{
    VideoPlayerScreenState &s = play();
    ASSERT_EQ(s.face(), VideoPlayerScreenState::Face::Player);
    EXPECT_TRUE(server->calls.contains(QStringLiteral("getPlaybackInitialization")));
    test::RecordingScreenPlayer &p = *lastPlayer();
    ASSERT_EQ(p.opens.size(), 1u);
    EXPECT_EQ(p.opens.front().uri, kUrl);
    EXPECT_TRUE(p.openOptions.front().play);
    EXPECT_FALSE(p.openOptions.front().timelineDuration); // direct play: the stream's own duration
    EXPECT_EQ(p.property(QStringLiteral("network-timeout")), QStringLiteral("60"));
    EXPECT_EQ(p.property(QStringLiteral("stream-buffer-size")), QStringLiteral("131072"));
    EXPECT_TRUE(p.property(QStringLiteral("stream-lavf-o"))->contains(QStringLiteral("reconnect_on_http_error=503")));
    ASSERT_TRUE(s.playbackSession());
    EXPECT_FALSE(s.hasFirstFrame());
    EXPECT_FALSE(s.videoReady());

    firstFrame(std::chrono::seconds(0));
    EXPECT_TRUE(s.hasFirstFrame());
    EXPECT_TRUE(s.videoReady());
    EXPECT_TRUE(waitUntil([&] { return server->reports.contains(QStringLiteral("started 0")); }));
}

// The desktop's media keys over a film: the events of the transport
// controls' stream reach the player while the film plays (the screen keeps
// the stream it listens to), and stop reaching it once it has gone.
TEST_F(VideoPlayerPlaybackTest, TheDesktopsMediaKeysReachTheFilm)
{
    NativeControls native(messengers.platform());
    std::unique_ptr<engine::EventSink> &keys = native.keys;
    const int &cancels = native.cancels;
    play();
    firstFrame(std::chrono::seconds(5));
    ASSERT_TRUE(waitUntil([&] { return keys && keys->isActive(); }));
    test::RecordingScreenPlayer &p = *lastPlayer();

    keys->success(engine::ValueMap{{"type", "pause"}});
    EXPECT_TRUE(waitUntil([&] { return p.calls.contains(QStringLiteral("pause")); }))
            << p.calls.join(u',').toStdString();
    keys->success(engine::ValueMap{{"type", "seek"}, {"position", 20.0}});
    EXPECT_TRUE(waitUntil([&] { return p.calls.contains(QStringLiteral("seek 20000")); }))
            << p.calls.join(u',').toStdString();
    EXPECT_EQ(cancels, 0);

    state.reset();
    settle();
    EXPECT_TRUE(waitUntil([&] { return cancels == 1; }));
}

// Music and a film share the run's transport controls: music's keys reach
// music before the film, the film's reach the film while it plays, and when
// music plays again before the film's screen has gone (its exit still
// reporting), the screen's going leaves music listening: the controls'
// event channel has one stream, which a listener of its own would end for
// every other.
TEST_F(VideoPlayerPlaybackTest, MusicKeepsTheMediaKeysAfterAFilmHasPlayed)
{
    NativeControls native(messengers.platform());
    std::unique_ptr<engine::EventSink> &keys = native.keys;
    const int &cancels = native.cancels;
    QStringList musicHeard;
    const auto musicListens = [&] {
        return transportControls.listenControlEvents(
                [&musicHeard](const keelson::MediaControlEvent &event) { musicHeard << event.toString(); });
    };

    NotifierSubscription music = musicListens();
    ASSERT_TRUE(waitUntil([&] { return keys && keys->isActive(); }));
    keys->success(engine::ValueMap{{"type", "pause"}});
    ASSERT_TRUE(waitUntil([&] { return musicHeard == QStringList{QStringLiteral("PauseEvent()")}; }));
    music.cancel(); // a film stops the music
    ASSERT_TRUE(waitUntil([&] { return cancels == 1; }));

    play();
    firstFrame(std::chrono::seconds(5));
    ASSERT_TRUE(waitUntil([&] { return keys && keys->isActive(); }));
    test::RecordingScreenPlayer &p = *lastPlayer();
    keys->success(engine::ValueMap{{"type", "seek"}, {"position", 20.0}});
    EXPECT_TRUE(waitUntil([&] { return p.calls.contains(QStringLiteral("seek 20000")); }))
            << p.calls.join(u',').toStdString();

    music = musicListens(); // music plays again while the film's screen goes
    state.reset();
    settle();
    keys->success(engine::ValueMap{{"type", "play"}});
    EXPECT_TRUE(waitUntil([&] { return musicHeard.contains(QStringLiteral("PlayEvent()")); }))
            << musicHeard.join(u',').toStdString();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(keys->isActive());
    music.cancel();
    EXPECT_TRUE(waitUntil([&] { return cancels == 2; }));
}

TEST_F(VideoPlayerPlaybackTest, TheTimelineGetsThePreviewFramesTheServerOffers)
{
    server = addPlayingServer(kServer, kUrl);
    server->result.mediaInfo = MediaSourceInfo{};
    server->scrubPreview = std::make_shared<JellyfinTrickplayService>(
            TrickplayInfo{.width = 320,
                          .height = 180,
                          .tileWidth = 10,
                          .tileHeight = 10,
                          .thumbnailCount = 40,
                          .interval = 1000},
            [](int sheet) { return QStringLiteral("http://127.0.0.1:1/tiles/%1.jpg").arg(sheet); });
    VideoPlayerScreenState &s = mount(episodeArgs());
    ASSERT_TRUE(waitUntil([&] { return session().getThumbnailData(std::chrono::seconds(12)).has_value(); }));
    const auto tile = std::get<SheetScrubFrame>(*session().getThumbnailData(std::chrono::seconds(12)));
    EXPECT_EQ(tile.image->url(), QStringLiteral("http://127.0.0.1:1/tiles/0.jpg"));
    EXPECT_EQ(tile.column, 2);
    EXPECT_EQ(tile.row, 1);
}

TEST_F(VideoPlayerPlaybackTest, TheSecondDistinctPositionAlsoMarksTheFirstFrame)
{
    VideoPlayerScreenState &s = play();
    test::RecordingScreenPlayer &p = *lastPlayer();
    p.playerStreams.position.notify(PlayerDuration(0));
    settle();
    EXPECT_FALSE(s.hasFirstFrame());
    p.playerStreams.position.notify(PlayerDuration(250));
    settle();
    EXPECT_TRUE(s.hasFirstFrame());
}

TEST_F(VideoPlayerPlaybackTest, BackReportsTheStopAtThePositionBeforeThePause)
{
    VideoPlayerScreenState &s = play();
    firstFrame(std::chrono::milliseconds(12'345));
    ASSERT_TRUE(waitUntil([&] { return !server->reports.isEmpty(); }));
    VideoPlayerScreenTestAccess a = access();
    runTask(a.back());
    EXPECT_TRUE(waitUntil([&] { return server->reports.contains(QStringLiteral("stopped 12345")); }))
            << server->reports.join(u',').toStdString();
    EXPECT_EQ(hooks.pops, std::vector<bool>{true});
    EXPECT_TRUE(lastPlayer()->calls.contains(QStringLiteral("pause")));
    Q_UNUSED(s);
}

TEST_F(VideoPlayerPlaybackTest, BackPastTheThresholdWithNoReportSinceMarksTheItemOnce)
{
    play();
    server->backendValue = MediaBackend::plex; // a server that learns nothing from a stop report
    ASSERT_FALSE(server->marksWatchedOnStop());
    firstFrame(std::chrono::seconds(12));
    ASSERT_TRUE(waitUntil([&] { return !server->reports.isEmpty(); }));
    lastPlayer()->setPosition(std::chrono::milliseconds(38'000)); // 95 %, no report since
    VideoPlayerScreenTestAccess a = access();
    runTask(a.back());
    EXPECT_TRUE(waitUntil([&] { return server->calls.contains(QStringLiteral("markWatched")); }))
            << server->reports.join(u',').toStdString();
    settle();
    EXPECT_TRUE(server->reports.contains(QStringLiteral("stopped 38000")));
    EXPECT_EQ(server->calls.count(QStringLiteral("markWatched")), 1);
}

TEST_F(VideoPlayerPlaybackTest, ADetachedApplicationSendsTheStoppedReportOnce)
{
    VideoPlayerScreenState &s = play();
    firstFrame(std::chrono::seconds(7));
    ASSERT_TRUE(waitUntil([&] { return !server->reports.isEmpty(); }));
    access().lifecycle().didChangeAppLifecycleState(AppLifecycleState::detached);
    settle();
    state.reset();
    settle();
    EXPECT_TRUE(waitUntil([&] { return server->reports.count(QStringLiteral("stopped 7000")) == 1; }));
    settle();
    EXPECT_EQ(server->reports.filter(QStringLiteral("stopped")).size(), 1);
}

TEST_F(VideoPlayerPlaybackTest, ThreeEarlyEndsGiveTwoReloadsAndThenPark)
{
    VideoPlayerScreenState &s = play();
    firstFrame(std::chrono::seconds(20));
    test::RecordingScreenPlayer &p = *lastPlayer();
    for (int i = 0; i < 3; ++i) {
        p.setPosition(std::chrono::seconds(25));
        p.playerStreams.completed.notify(true);
        settle();
        // Each recovery reloads in place; the next end comes once it is done.
        waitUntil([&] { return s.playbackTransition() == PlaybackTransition::idle; });
        settle();
    }
    EXPECT_TRUE(logged(QStringLiteral("Spurious EOF at 25000ms (playerDuration=40000ms, metadataDuration=40000ms")));
    EXPECT_TRUE(logged(QStringLiteral("recovery attempt 3/2")));
    EXPECT_TRUE(access().streamRecoveryParked());
    EXPECT_TRUE(
            hooks.messages.contains(QStringLiteral("error: The stream was interrupted. Press play or seek to retry.")));
    Q_UNUSED(s);
}

TEST_F(VideoPlayerPlaybackTest, AnEndWithinTheLastTenSecondsIsAGenuineEnd)
{
    play();
    firstFrame(std::chrono::seconds(20));
    test::RecordingScreenPlayer &p = *lastPlayer();
    p.setPosition(std::chrono::seconds(35));
    p.playerStreams.completed.notify(true);
    settle();
    EXPECT_FALSE(logged(QStringLiteral("Spurious EOF at 35000ms")));
    EXPECT_FALSE(access().streamRecoveryParked());
}

} // namespace
} // namespace zorvan
