// Display matching from the screen: at the first frame in full screen the
// video's frame rate and dynamic range are handed to the runner's display
// methods as the settings allow; leaving full screen puts the display back.

#include "tests/app/screens/video_player/video_player_fixture.h"

#include "app/services/platform/fullscreen_state_manager.h"

namespace zorvan {
namespace {

using test::runTask;
using test::VideoPlayerScreenFixture;

// Builds one display mode as the channel would deliver it. The size is fixed, so mode(60) and
// mode(24) differ in refresh rate alone.
engine::Value mode(int refreshRate)
{
    engine::ValueMap m;
    m.insert(QStringLiteral("width"), engine::Value(1920));
    m.insert(QStringLiteral("height"), engine::Value(1080));
    m.insert(QStringLiteral("refreshRate"), engine::Value(refreshRate));
    return engine::Value(std::move(m));
}

class VideoPlayerDisplayMatchingTest : public VideoPlayerScreenFixture
{
protected:
    // The answers are installed in the constructor, before a test can mount a screen, so the first
    // query a screen sends already finds them.
    VideoPlayerDisplayMatchingTest()
    {
        // A 1080p60 monitor that also offers 24 Hz and HDR (off).
        const auto answer = [](engine::Value v) {
            // The value is captured by copy because the handler stays in displayChannel.answers
            // long after this constructor has returned.
            return [v](const engine::MethodCall &) { return engine::MethodResponse::success(v); };
        };
        displayChannel.answers[QStringLiteral("getCurrentDisplayMode")] = answer(mode(60));
        engine::ValueList modes;
        modes.append(mode(60));
        modes.append(mode(24));
        displayChannel.answers[QStringLiteral("getDisplayModes")] = answer(engine::Value(modes));
        for (const char *accepted :
             {"setDisplayMode", "isHDRSupported", "setSystemHDR", "restoreSystemHDR", "restoreDisplayMode"})
            displayChannel.answers[QString::fromLatin1(accepted)] = answer(engine::Value(true));
        // With HDR supported but reported as off, an HDR video has something to switch on, which
        // switches() then shows as "hdr on".
        displayChannel.answers[QStringLiteral("isHDREnabled")] = answer(engine::Value(false));
    }
    // Runs before the base destructor, so the context and a screen that is still mounted exist
    // while full screen is left.
    ~VideoPlayerDisplayMatchingTest() override { context->fullscreen().setFullscreen(false); }

    // Plays a stream whose player reads `fps` and `peak` until its first frame.
    VideoPlayerScreenState &playToFirstFrame(const QString &fps, const QString &peak)
    {
        addPlayingServer(QStringLiteral("srv"), QStringLiteral("http://127.0.0.1:1/v.mkv"));
        const MediaItem item = MediaItem::create(
                MediaBackend::jellyfin, QStringLiteral("m1"), MediaKind::movie,
                {.title = QStringLiteral("Film"), .durationMs = 40'000, .serverId = QStringLiteral("srv")});
        VideoPlayerRouteArgs args{.metadata = item};
        args.identity = VideoPlayerLaunchIdentity::make(item.globalKey(), 0, std::nullopt, std::nullopt, false);
        VideoPlayerScreenState &s = mount(std::move(args));
        // The player is created during start-up, and lastPlayer() is null until then, so readiness
        // is awaited before it is dereferenced.
        EXPECT_TRUE(waitUntil([&] { return s.playerInitialization().isReady(); }));
        settle();
        test::RecordingScreenPlayer &p = *lastPlayer();
        // Both properties must be readable before the restart signal below, because the first
        // frame is the moment at which the screen matches the display.
        p.readable[QStringLiteral("container-fps")] = fps;
        p.readable[QStringLiteral("video-params/sig-peak")] = peak;
        p.setDuration(std::chrono::seconds(40));
        p.playerStreams.playbackRestart.notify(PlayerSignal{});
        settle();
        return s;
    }
    // Reduces the recorded channel calls to the switches, in call order. Queries and restore calls
    // are left out, so an empty list means that the display was not changed.
    QStringList switches() const
    {
        QStringList out;
        for (const auto &call : displayChannel.calls) {
            if (call.method == u"setDisplayMode")
                out << QStringLiteral("refresh %1").arg(call.arguments[u"refreshRate"].toInt64());
            else if (call.method == u"setSystemHDR")
                out << QStringLiteral("hdr on");
        }
        return out;
    }
};

TEST_F(VideoPlayerDisplayMatchingTest, TheFirstFrameSwitchesWhatTheSettingsAndTheVideoAsk)
{
    struct Case
    {
        const char *name;
        bool fullscreen;
        bool matchRate;
        bool matchRange;
        const char *fps;
        const char *peak;
        QStringList expected;
    };
    // The monitor runs at 60 Hz and offers 24. A 23.976 fps film therefore asks for 24, while
    // 59.94 already fits 60 and leaves only the HDR switch. A peak of 1 asks for no HDR, a peak of
    // 10 does.
    const Case cases[] = {
            {"film at 24p", true, true, true, "23.976", "1", {QStringLiteral("refresh 24")}},
            {"HDR at the monitor's rate", true, true, true, "59.94", "10", {QStringLiteral("hdr on")}},
            {"HDR film, range only", true, false, true, "23.976", "10", {QStringLiteral("hdr on")}},
            {"matching off", true, false, false, "23.976", "10", {}},
            {"windowed", false, true, true, "23.976", "10", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The channel is shared by the rows, so calls from the previous row, including those made
        // while its screen closed, are dropped first.
        displayChannel.calls.clear();
        runTask(settings().write(SettingsService::matchRefreshRate, c.matchRate));
        runTask(settings().write(SettingsService::matchDynamicRange, c.matchRange));
        // Settings and full screen are set before the screen is mounted, and written for each row,
        // so the windowed row does not inherit full screen from the rows above it.
        context->fullscreen().setFullscreen(c.fullscreen);
        VideoPlayerScreenState &s = playToFirstFrame(QString::fromLatin1(c.fps), QString::fromLatin1(c.peak));
        EXPECT_TRUE(s.hasFirstFrame());
        EXPECT_EQ(switches(), c.expected);
        // Closes this row's screen and lets its remaining work run before the next row changes the
        // settings.
        state.reset();
        settle();
    }
}

TEST_F(VideoPlayerDisplayMatchingTest, LeavingFullScreenPutsTheDisplayBackAfterTheColourHint)
{
    runTask(settings().write(SettingsService::matchRefreshRate, true));
    runTask(settings().write(SettingsService::matchDynamicRange, true));
    // The setting is in seconds: 2 here corresponds to the 2000 ms the clock is moved on below.
    runTask(settings().write(SettingsService::displaySwitchDelay, qint64(2)));
    context->fullscreen().setFullscreen(true);
    playToFirstFrame(QStringLiteral("23.976"), QStringLiteral("10"));
    // The list comparison also fixes the order: the refresh rate is switched before HDR.
    EXPECT_EQ(switches(), (QStringList{QStringLiteral("refresh 24"), QStringLiteral("hdr on")}));
    advance(2000); // the switch delay
    context->fullscreen().setFullscreen(false);
    settle();
    EXPECT_EQ(lastPlayer()->property(QStringLiteral("target-colorspace-hint")), QStringLiteral("no"));
    EXPECT_EQ(displayChannel.count(QStringLiteral("restoreSystemHDR")), 0); // the hint settles first
    // Moves the manual clock past the wait that follows the hint. The restore calls are then
    // awaited in real time, since waitUntil does not advance that clock.
    advance(200);
    EXPECT_TRUE(waitUntil([&] { return displayChannel.count(QStringLiteral("restoreDisplayMode")) == 1; }));
    EXPECT_EQ(displayChannel.count(QStringLiteral("restoreSystemHDR")), 1);
    // Entering full screen again matches again.
    displayChannel.calls.clear();
    // The player sends no new restart signal here; entering full screen has to be enough to bring
    // back both the refresh and the HDR switch.
    context->fullscreen().setFullscreen(true);
    settle();
    EXPECT_TRUE(waitUntil([&] { return switches().size() == 2; })) << switches().join(u',').toStdString();
}

} // namespace
} // namespace zorvan
