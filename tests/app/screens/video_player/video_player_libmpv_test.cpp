// The screen over real libmpv: the runner's player plug-ins in-process with
// their outputs off (vo=null, ao=null), playing the generated test file that
// a server's client hands out.

#include "tests/app/screens/video_player/video_player_fixture.h"

#include "app/services/playback/playback_source_resolver.h"
#include "tests/runner/player/player_harness.h"

namespace zorvan {
namespace {

using test::VideoPlayerScreenFixture;

using runner::test::readingTestMedia;

// Mounts the player screen on a player built by the real plug-ins, then follows one file from
// start-up through its first frame to the screen's removal. realEnvironment() swaps only the
// messenger and the player factory in the fixture's environment, so the test still reads the
// outcome from the server's recorded reports.
class VideoPlayerLibmpvTest : public VideoPlayerScreenFixture
{
protected:
    VideoPlayerScreenEnvironment realEnvironment()
    {
        VideoPlayerScreenEnvironment env = environment();
        env.messenger = harness.messengers.app();
        env.createPlayer = [this]() -> std::shared_ptr<Player> {
            return std::shared_ptr<Player>(context->createVideoPlayer(
                    harness.messengers.app(),
                    PlayerUriPolicy{.allowedFolders = {QStringLiteral(ZORVAN_TEST_MEDIA_DIR)}}));
        };
        return env;
    }

    // Members of this class are destroyed before those of the base fixture, so a screen still
    // mounted at that point would outlive the harness its player came from. The test resets state
    // itself before it ends.
    runner::test::PlayerHarness harness{readingTestMedia()};
};

TEST_F(VideoPlayerLibmpvTest, PlaysTheServersFileToItsFirstFrameAndReportsTheStart)
{
    auto server = addPlayingServer(QStringLiteral("srv"), formatVideoUrl(runner::test::kTestFile));
    const MediaItem item = MediaItem::create(
            MediaBackend::jellyfin, QStringLiteral("ep1"), MediaKind::episode,
            {.title = QStringLiteral("Pilot"), .durationMs = 10'000, .serverId = QStringLiteral("srv")});
    VideoPlayerRouteArgs args{.metadata = item};
    VideoPlayerScreenState &s = mount(std::move(args), realEnvironment());
    ASSERT_TRUE(waitUntil([&] { return s.playerInitialization().isReady(); }, 15000));
    ASSERT_EQ(s.face(), VideoPlayerScreenState::Face::Player) << s.initializationError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return s.hasFirstFrame(); }, 15000));
    EXPECT_TRUE(s.videoReady());
    // Only the prefix is matched, because the position a real player reports at its start is not
    // fixed.
    EXPECT_TRUE(waitUntil([&] { return !server->reports.filter(QStringLiteral("started ")).isEmpty(); }, 5000))
            << server->reports.join(u',').toStdString();
    // This libmpv (0.35) has no aspect override for ASS subtitles: skipped, not fatal.
    EXPECT_TRUE(logged(QStringLiteral("Player has no sub-ass-video-aspect-override; skipped")));
    // Removing the screen brings on the stop report, which may arrive later. The reference s
    // dangles from here on, so the wait looks at server alone.
    state.reset();
    EXPECT_TRUE(waitUntil([&] { return !server->reports.filter(QStringLiteral("stopped")).isEmpty(); }, 5000));
    settle();
}

} // namespace
} // namespace zorvan
