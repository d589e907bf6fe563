// The staged start-up: what the player is configured with, the custom mpv
// text, a failing stage and the rollback of its player.

#include "tests/app/screens/video_player/video_player_fixture.h"

#include "app/screens/video_player/custom_mpv_properties.h"

namespace zorvan {
namespace {

using test::runTask;
using test::VideoPlayerScreenFixture;

MediaItem offlineMovie()
{
    return MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::movie,
                             {.title = QStringLiteral("Clip"), .serverId = QStringLiteral("srv")});
}

VideoPlayerRouteArgs offlineArgs()
{
    return VideoPlayerRouteArgs{.metadata = offlineMovie(), .isOffline = true};
}

// Every test here drives the screen's own start-up attempt against a recording player and reads
// the result from that player, the log or the screen's face.
class VideoPlayerStartupTest : public VideoPlayerScreenFixture
{
protected:
    // Starts a screen and waits until its start-up attempt ended.
    VideoPlayerScreenState &start()
    {
        // The returned reference is to the screen the fixture holds, so it dangles after
        // `state.reset()`.
        VideoPlayerScreenState &s = mount(offlineArgs());
        // Ready means the attempt has ended, not that it succeeded: the failing-stage test below
        // also gets past this wait and then finds the error face. EXPECT is used because ASSERT
        // macros return void and cannot stand in a function that returns a reference.
        EXPECT_TRUE(waitUntil([&] { return s.playerInitialization().isReady(); }));
        settle();
        return s;
    }
};

TEST_F(VideoPlayerStartupTest, ConfiguresThePlayerFromTheSettings)
{
    // The settings are written before the screen is mounted because the start-up reads them while
    // it configures the player.
    runTask(settings().write(SettingsService::bufferSize, qint64(64)));
    runTask(settings().write(SettingsService::subtitleTextColor, QStringLiteral("ff00aa")));
    runTask(settings().write(SettingsService::subtitleBorderColor, QStringLiteral("red")));
    runTask(settings().write(SettingsService::subtitleBackgroundOpacity, qint64(50)));
    start();
    // A null player must end the test here, since the next line dereferences it.
    ASSERT_NE(lastPlayer(), nullptr);
    const test::RecordingScreenPlayer &p = *lastPlayer();
    // The setting counts MiB and mpv takes bytes: 64 * 1024 * 1024 = 67108864. The back buffer
    // gets a quarter of that, 16 MiB = 16777216.
    EXPECT_EQ(p.property(QStringLiteral("demuxer-max-bytes")), QStringLiteral("67108864"));
    EXPECT_EQ(p.property(QStringLiteral("demuxer-max-back-bytes")), QStringLiteral("16777216"));
    // The stored colour has no leading `#` and is in lower case; the player gets both corrected.
    EXPECT_EQ(p.property(QStringLiteral("sub-color")), QStringLiteral("#FF00AA"));
    // A colour name is not a hex value, so "red" gives way to the border's fallback, black.
    EXPECT_EQ(p.property(QStringLiteral("sub-border-color")), QStringLiteral("#000000"));
    // The alpha byte comes first: 50 % of 255 is 127.5, cut to 127 = 7F, in front of black.
    EXPECT_EQ(p.property(QStringLiteral("sub-back-color")), QStringLiteral("#7F000000"));
    EXPECT_EQ(p.property(QStringLiteral("sub-border-style")), QStringLiteral("background-box"));
    EXPECT_EQ(p.property(QStringLiteral("hdr-enabled")), QStringLiteral("yes"));
    EXPECT_EQ(p.property(QStringLiteral("hwdec")), QStringLiteral("auto"));
}

TEST_F(VideoPlayerStartupTest, AutomaticBufferAndNoBackgroundLeaveTheirPropertiesAlone)
{
    start();
    ASSERT_NE(lastPlayer(), nullptr);
    const test::RecordingScreenPlayer &p = *lastPlayer();
    // A property that was not set reads as empty, so this tells "left alone" apart from "set to
    // some value".
    EXPECT_FALSE(p.property(QStringLiteral("demuxer-max-bytes")));
    // With no background the colour is still written, fully transparent (alpha 00); only the
    // border style is left out.
    EXPECT_EQ(p.property(QStringLiteral("sub-back-color")), QStringLiteral("#00000000"));
    EXPECT_FALSE(p.property(QStringLiteral("sub-border-style")));
}

TEST_F(VideoPlayerStartupTest, AWaitForTheProfileSettingsEndsAfterTwoSecondsOrWhenTheScreenCloses)
{
    // An offline start without the profile's settings waits for them, at most 2 s.
    for (const bool closeScreen : {false, true}) {
        SCOPED_TRACE(closeScreen ? "closed" : "timed out");
        // The regular start-up runs to its end first. The wait is then called directly through the
        // test access, so its two ways of ending can be timed on their own.
        VideoPlayerScreenState &s = start();
        // The flag is shared because the detached coroutine may still hold it after this pass has
        // ended.
        auto done = std::make_shared<bool>(false);
        // The lambda captures nothing and takes its values as parameters: parameters are kept in
        // the coroutine frame, while captures would die with the temporary lambda at the first
        // suspension.
        runDetached(
                [](VideoPlayerScreenTestAccess access, std::shared_ptr<bool> done) -> QCoro::Task<void> {
                    co_await access.waitForProfileSettings();
                    *done = true;
                }(access(), done),
                QStringLiteral("wait failed"));
        // 1900 ms is just under the 2 s limit, so the wait must still be pending in both passes.
        advance(1900);
        EXPECT_FALSE(*done);
        if (closeScreen) {
            // Closing ends the wait at 1900 ms, without any further time passing.
            s.close();
            settle();
        } else {
            // 1900 + 200 = 2100 ms, just past the limit.
            advance(200);
        }
        EXPECT_TRUE(*done);
        // The screen is destroyed before the next pass mounts another one.
        state.reset();
        settle();
    }
}

TEST_F(VideoPlayerStartupTest, CustomMpvTextSkipsWhatTheAppOwnsAndWhatIsUnsafe)
{
    // Each line takes its own path: a property the app owns, the video output, an unsafe name, an
    // unsafe name with dashes and capitals, and last a plain property that must get through.
    runTask(settings().write(SettingsService::mpvConfigText,
                             QStringLiteral("hdr-tone-mapping=clip\nvo=null\ninput-ipc-server=ipc.sock\n"
                                            "--Script-Opts-Append=x=1\ndeband=yes")));
    start();
    ASSERT_NE(lastPlayer(), nullptr);
    const test::RecordingScreenPlayer &p = *lastPlayer();
    EXPECT_TRUE(logged(QStringLiteral("Skipped custom MPV property hdr-tone-mapping=clip: the app owns it, set it in "
                                      "the player HDR settings instead")));
    // The embedded player always renders through its own output: a vo line
    // is said to be skipped, not applied.
    EXPECT_TRUE(logged(QStringLiteral("Skipped custom MPV property vo=null: embedded video always renders through "
                                      "the player's own output")));
    EXPECT_FALSE(logged(QStringLiteral("Applied custom MPV property: vo=null")));
    EXPECT_FALSE(p.property(QStringLiteral("vo")));
    // As the last line of the text, it shows that skipped lines do not stop the ones after them.
    EXPECT_EQ(p.property(QStringLiteral("deband")), QStringLiteral("yes"));
    EXPECT_FALSE(p.property(QStringLiteral("input-ipc-server")));
    EXPECT_FALSE(p.property(QStringLiteral("--Script-Opts-Append")));
    EXPECT_FALSE(p.property(QStringLiteral("hdr-tone-mapping")));
    EXPECT_TRUE(logged(QStringLiteral("Skipped custom MPV property input-ipc-server=ipc.sock")));
}

TEST(CustomMpvPropertiesTest, NamesAreComparedAsTheRunnerComparesThem)
{
    struct Case
    {
        const char *name;
        bool unsafe;
        bool owned;
    };
    // The rows cover the spellings that must not slip past the check: leading dashes, capitals,
    // and the `options/` and `file-local-options/` prefixes. `vo` is neither unsafe nor owned, so
    // its skip in the test above does not come from these two functions.
    const Case cases[] = {{"input-ipc-server", true, false},
                          {"--INPUT-IPC-SERVER", true, false},
                          {"options/scripts-append", true, false},
                          {"no-config", true, false},
                          {"file-local-options/log-file", true, false},
                          {"watch-later-directory", true, false},
                          {"vo", false, false},
                          {"hdr-enabled", false, true},
                          {"--hdr-tone-mapping", false, true},
                          {"deband", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isUnsafeMpvProperty(QString::fromLatin1(c.name)), c.unsafe);
        EXPECT_EQ(isAppOwnedMpvProperty(QString::fromLatin1(c.name)), c.owned);
    }
    // Eight digits are accepted and kept whole, only raised to upper case; anything that is no hex
    // colour returns the second argument.
    EXPECT_EQ(sanitizedSubtitleColor(QStringLiteral("#ff00aa80"), QStringLiteral("#FFFFFF")),
              QStringLiteral("#FF00AA80"));
    EXPECT_EQ(sanitizedSubtitleColor(QStringLiteral("red"), QStringLiteral("#FFFFFF")), QStringLiteral("#FFFFFF"));
}

TEST_F(VideoPlayerStartupTest, AFailingHdrSettingShowsTheErrorViewAndDisposesThePlayer)
{
    // The recording player refuses this property, which makes the configuring stage fail after the
    // player has been created.
    failingProperties.insert(QStringLiteral("hdr-enabled"));
    VideoPlayerScreenState &s = start();
    EXPECT_TRUE(logged(QStringLiteral("Failed to initialize player during configuring player")));
    EXPECT_EQ(s.face(), VideoPlayerScreenState::Face::Error);
    EXPECT_FALSE(s.initializationError().isEmpty());
    ASSERT_NE(lastPlayer(), nullptr);
    // Exactly one dispose: the rollback must neither leak the player nor release it twice.
    EXPECT_EQ(lastPlayer()->disposes, 1);
    EXPECT_FALSE(lastPlayer()->lastDisposePreservedDisplay);
    // The screen has let go of its player, while the fixture keeps the recorded one for the checks
    // above.
    EXPECT_EQ(s.player(), nullptr);
}

TEST_F(VideoPlayerStartupTest, ARefusedAspectOverrideIsSkipped)
{
    // Unlike `hdr-enabled`, this property is optional: its refusal is logged and the start-up goes
    // on to the player view.
    failingProperties.insert(QStringLiteral("sub-ass-video-aspect-override"));
    VideoPlayerScreenState &s = start();
    EXPECT_EQ(s.face(), VideoPlayerScreenState::Face::Player);
    EXPECT_TRUE(logged(QStringLiteral("sub-ass-video-aspect-override")));
}

TEST_F(VideoPlayerStartupTest, RetryAfterAFailureDisposesTheOldPlayerFirstAndJoinsARunningAttempt)
{
    failingProperties.insert(QStringLiteral("hdr-enabled"));
    VideoPlayerScreenState &s = start();
    ASSERT_EQ(players.size(), 1u);
    // Without this the second attempt would fail in the same stage as the first.
    failingProperties.clear();
    s.retry();
    s.retry(); // joins the attempt in flight
    // Ready alone would also hold after another failed attempt, so the player face is awaited too.
    EXPECT_TRUE(waitUntil(
            [&] { return s.playerInitialization().isReady() && s.face() == VideoPlayerScreenState::Face::Player; }));
    // One player from the failed attempt and one for both retries; a third would mean that the
    // second call had started an attempt of its own.
    EXPECT_EQ(players.size(), 2u);
    // The rollback already disposed this player, and the retry must not dispose it again.
    EXPECT_EQ(players.front()->disposes, 1);
}

TEST_F(VideoPlayerStartupTest, LeavingWhileTheStartUpRunsDisposesTheCreatedPlayer)
{
    // `mount()` is used instead of `start()`, which would wait for the attempt to end.
    mount(offlineArgs());
    // The attempt waits for the settings and the display channel; leave before it ends.
    waitUntil([&] { return !players.empty(); }, 2000);
    // Destroying the screen in the middle of the attempt must release a player that was created
    // but not yet shown.
    state.reset();
    settle();
    // The fixture's list outlives the screen, so the dispose counts can still be read.
    for (const auto &p : players)
        EXPECT_EQ(p->disposes, 1);
}

} // namespace
} // namespace zorvan
