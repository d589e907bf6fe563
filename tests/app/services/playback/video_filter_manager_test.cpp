/*
 * Checks how framing (fit mode, zoom and player size) becomes player properties, by comparing the
 * writes a recording player received. An update pass goes through aspect override, subtitle
 * margins, panscan and zoom in that order, and skips a value it remembers having written. Setters
 * start a pass themselves, and updateVideoFilter() returns a future for tests that need to wait
 * for one. Requests made during a pass are merged into a single further pass, and size changes are
 * debounced on the manual clock. Picture-in-picture and ambient lighting change the outcome: the
 * first parks the framing for a while, the second takes over the aspect override except in stretch
 * mode.
 */
#include "app/services/playback/video_filter_manager.h"

#include "tests/app/services/recording_player.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include "app/services/platform/ambient_lighting_service.h"

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::RecordingPlayer;

namespace {

// A recording player whose property writes wait, while `held`, until release().
class HeldPropertyPlayer : public RecordingPlayer
{
public:
    bool held = false;
    // Number of writes now suspended at the gate, which lets a test confirm that a pass is really
    // under way.
    int waiting = 0;

    QCoro::Task<> setProperty(QString name, QString value) override
    {
        if (held) {
            ++waiting;
            // A local copy of the future, so a suspended write stays tied to the gate it met even
            // after release() has put a new one in place.
            const SharedFuture<void> gate = m_gate.future();
            co_await gate;
            --waiting;
        }
        co_await RecordingPlayer::setProperty(std::move(name), std::move(value));
    }
    void release()
    {
        // Cleared before the gate opens: a resumed pass may go straight on to its next write,
        // which would otherwise wait at the new gate.
        held = false;
        // The fresh promise is in place before the old one is fulfilled, so the player can be held
        // again.
        std::exchange(m_gate, Promise<void>()).setValue();
    }

private:
    Promise<void> m_gate;
};

// Turns a shared future into a task that runTask() can drive. The future is taken by value, so the
// coroutine keeps its own copy while suspended.
QCoro::Task<void> videoFilterAwaitFuture(SharedFuture<void> future)
{
    co_await future;
}

TEST(VideoFilterManagerTest, ZoomArithmetic)
{
    // Scales are capped at 2.0 and rounded to two decimals: 3 gives 2.0, 0.996 gives 1.0 and 1.234
    // gives 1.23.
    EXPECT_DOUBLE_EQ(VideoFilterManager::normalizeZoomScale(3), 2.0);
    EXPECT_EQ(VideoFilterManager::normalizeZoomScale(0.996), 1.0);
    EXPECT_DOUBLE_EQ(VideoFilterManager::normalizeZoomScale(1.234), 1.23);
    // A pinch close to 1.0 snaps to it: 1.03 does, 1.04 is already far enough away to be kept.
    EXPECT_EQ(VideoFilterManager::snapPinchZoomScale(1.03), 1.0);
    EXPECT_DOUBLE_EQ(VideoFilterManager::snapPinchZoomScale(1.04), 1.04);
    EXPECT_DOUBLE_EQ(VideoFilterManager::videoZoomPropertyForScale(2), 1.0);
    EXPECT_DOUBLE_EQ(VideoFilterManager::videoZoomPropertyForScale(0.5), -1.0);
}

TEST(VideoFilterManagerTest, WritesEachModesPropertiesOnce)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    RecordingPlayer player;
    std::vector<int> reported;
    // Mode 2 is stretch, which overrides the aspect with that of the player: 1920 / 800 = 2.4.
    VideoFilterManager manager(player, 2, QSizeF(1920, 800), [&](int mode) { reported.push_back(mode); });
    test::runTask(videoFilterAwaitFuture(manager.updateVideoFilter()));
    // Nothing is remembered before the first pass, so all four properties are written, even those
    // with neutral values. The comparison also pins their order.
    EXPECT_EQ(player.writes,
              (QList<std::pair<QString, QString>>{{"video-aspect-override", "2.4"},
                                                  {"sub-ass-force-margins", "no"},
                                                  {"panscan", "0"},
                                                  {"video-zoom", "0.0"}}));
    player.writes.clear();
    manager.cycleBoxFitMode(); // stretch → contain
    EXPECT_EQ(reported, std::vector<int>{0});
    // Margins, panscan and zoom have the same values in contain as in stretch, so the pass skips
    // them.
    EXPECT_EQ(player.writes, (QList<std::pair<QString, QString>>{{"video-aspect-override", "no"}}));

    player.writes.clear();
    manager.setBoxFitMode(7); // behaves as stretch
    EXPECT_EQ(manager.boxFitMode(), 2);
    manager.setBoxFitMode(1);
    // Mode 1 is cover: it fills the view through panscan and, like a zoom above 1.0, forces the
    // subtitle margins.
    EXPECT_EQ(player.writesOf("panscan"), QStringList{"1.0"});
    EXPECT_EQ(player.writesOf("sub-ass-force-margins"), QStringList{"yes"});
    EXPECT_TRUE(reported.size() == 1); // setBoxFitMode does not report

    player.writes.clear();
    manager.setBoxFitMode(0);
    EXPECT_DOUBLE_EQ(manager.setZoomScale(1.5), 1.5);
    EXPECT_EQ(player.writesOf("panscan"), QStringList{"0"});
    // Two passes: leaving cover turns the margins off, then the zoom of 1.5 turns them on again.
    EXPECT_EQ(player.writesOf("sub-ass-force-margins"), (QStringList{"no", "yes"}));
    // The property takes the base-two logarithm of the scale: log2(1.5) is about 0.585.
    EXPECT_EQ(player.writesOf("video-zoom"), QStringList{"0.5849625007211562"});
    EXPECT_DOUBLE_EQ(manager.setZoomScale(2.7), 2.0);
}

TEST(VideoFilterManagerTest, AFailedWriteIsRetriedByTheNextPass)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    RecordingPlayer player;
    player.failing.insert(QStringLiteral("panscan"));
    VideoFilterManager manager(player, 0, std::nullopt, {});
    test::runTask(videoFilterAwaitFuture(manager.updateVideoFilter()));
    EXPECT_TRUE(player.writesOf("video-zoom").isEmpty()); // the pass ended at the failure
    player.failing.clear();
    test::runTask(videoFilterAwaitFuture(manager.updateVideoFilter()));
    // A value is remembered once its write has succeeded, so the second pass tries panscan again
    // and gets past it to the zoom.
    EXPECT_EQ(player.writesOf("panscan"), QStringList{"0"});
    EXPECT_EQ(player.writesOf("video-aspect-override"), QStringList{"no"}); // remembered from the first pass
}

TEST(VideoFilterManagerTest, PictureInPictureParksAndRestoresTheFraming)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    RecordingPlayer player;
    VideoFilterManager manager(player, 1, std::nullopt, {});
    manager.setZoomScale(1.5);
    // Entering parks cover and 1.5, then applies contain at 1.0. The parked pair is what
    // exitPipMode() brings back.
    manager.enterPipMode();
    EXPECT_EQ(manager.boxFitMode(), 0);
    EXPECT_EQ(manager.zoomScale(), 1.0);
    EXPECT_EQ(player.writesOf("video-zoom").last(), QStringLiteral("0.0"));
    manager.exitPipMode();
    EXPECT_EQ(manager.boxFitMode(), 1);
    EXPECT_DOUBLE_EQ(manager.zoomScale(), 1.5);
    EXPECT_EQ(player.writesOf("panscan").last(), QStringLiteral("1.0"));
}

TEST(VideoFilterManagerTest, SizeChangesAreDebouncedOnBothEdges)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    RecordingPlayer player;
    VideoFilterManager manager(player, 2, QSizeF(1000, 500), {});
    // A difference of 0.05 in width is too small to count as a resize and starts no pass.
    manager.updatePlayerSize(QSizeF(1000.05, 500)); // jitter: ignored
    EXPECT_TRUE(player.writes.isEmpty());
    manager.updatePlayerSize(QSizeF(1600, 800)); // leading edge: at once
    EXPECT_EQ(player.writesOf("video-aspect-override"), QStringList{"2.0"});
    // This falls inside the 50 ms window and is replaced 30 ms later, so its aspect of 1800 / 600
    // = 3.0 is not written.
    manager.updatePlayerSize(QSizeF(1800, 600));
    clock.advance(30);
    manager.updatePlayerSize(QSizeF(2400, 600));
    // 79 ms after the 1800 size but 49 ms after the 2400 one: each new size restarts the wait, so
    // nothing has been written yet. The next millisecond brings 2400 / 600 = 4.0.
    clock.advance(49);
    EXPECT_EQ(player.writesOf("video-aspect-override").size(), 1);
    clock.advance(1); // trailing edge 50 ms after the last
    EXPECT_EQ(player.writesOf("video-aspect-override"), (QStringList{"2.0", "4.0"}));
}

TEST(VideoFilterManagerTest, LeavesTheAspectToAmbientLighting)
{
    test::TempDataRoot root;
    ManualClock clock;
    ScopedClock scoped(clock);
    RecordingPlayer player;
    AmbientLightingService ambient(player, root.paths());
    test::runTask(ambient.enable(1.0, 2.0));
    VideoFilterManager manager(player, 0, std::nullopt, {});
    manager.ambientLightingService = &ambient;
    // Drops what enabling ambient lighting wrote to the same player, so that the writes below are
    // the manager's own.
    player.writes.clear();
    test::runTask(videoFilterAwaitFuture(manager.updateVideoFilter()));
    EXPECT_TRUE(player.writesOf("video-aspect-override").isEmpty());
    manager.setZoomScale(1.2);
    manager.enterPipMode();
    // The manager records that it was picture-in-picture that turned ambient lighting off. The
    // value stays empty when the lighting was off already.
    EXPECT_EQ(manager.pipDisabledAmbientLighting, true);
}

TEST(VideoFilterManagerTest, ZoomWritesTheBaseTwoLogarithm)
{
    // Margins are forced for scales above 1.0 alone; 0.5 and 1.0 both give "no".
    const struct
    {
        double zoom;
        const char *videoZoom;
        const char *margins;
    } cases[] = {
            {2.0, "1.0", "yes"},
            {0.5, "-1.0", "no"},
            {1.5, "0.5849625007211562", "yes"},
            {1.2, "0.2630344058337938", "yes"},
            {1.0, "0.0", "no"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zoom);
        ManualClock clock;
        ScopedClock scoped(clock);
        RecordingPlayer player;
        VideoFilterManager manager(player, 0, std::nullopt, {});
        manager.setZoomScale(c.zoom);
        // Needed for the 1.0 row, where the scale does not change. In the other rows it finds
        // values already written and adds no second write.
        test::runTask(videoFilterAwaitFuture(manager.updateVideoFilter()));
        EXPECT_EQ(player.writesOf("video-zoom"), QStringList{QString::fromLatin1(c.videoZoom)});
        EXPECT_EQ(player.writesOf("sub-ass-force-margins"), QStringList{QString::fromLatin1(c.margins)});
        EXPECT_EQ(player.writesOf("panscan"), QStringList{"0"});
    }
}

TEST(VideoFilterManagerTest, RequestsDuringAPassFoldIntoOneMorePass)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    HeldPropertyPlayer player;
    player.held = true;
    VideoFilterManager manager(player, 0, std::nullopt, {});
    const SharedFuture<void> first = manager.updateVideoFilter();
    // The pass runs up to its first write inside the call itself, so the requests below surely
    // arrive while it is under way.
    ASSERT_EQ(player.waiting, 1); // the first pass waits on its first write
    std::vector<SharedFuture<void>> later;
    for (int i = 1; i <= 10; ++i) {
        // Scales go from 1.1 to 2.0 in ten steps, and none of the steps before the last may reach
        // the player.
        manager.setZoomScale(1.0 + i / 10.0); // each one a request of its own
        later.push_back(manager.updateVideoFilter());
    }
    player.release();
    test::runTask(videoFilterAwaitFuture(first));
    for (const SharedFuture<void> &f : later)
        test::runTask(videoFilterAwaitFuture(f));
    // The first pass read zoom 1.0; the one more pass the last zoom, 2.0.
    EXPECT_EQ(player.writesOf("video-zoom"), (QStringList{"0.0", "1.0"}));
    EXPECT_EQ(player.writesOf("sub-ass-force-margins"), (QStringList{"no", "yes"}));
    EXPECT_EQ(player.writesOf("video-aspect-override"), QStringList{"no"});
}

TEST(VideoFilterManagerTest, PictureInPictureWritesContainAtOneAndRestoresBoth)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    RecordingPlayer player;
    VideoFilterManager manager(player, 1, std::nullopt, {});
    manager.setZoomScale(1.5);
    test::runTask(videoFilterAwaitFuture(manager.updateVideoFilter()));
    ASSERT_EQ(player.writesOf("panscan"), QStringList{"1.0"});
    player.writes.clear();

    manager.enterPipMode();
    test::runTask(videoFilterAwaitFuture(manager.updateVideoFilter()));
    // The aspect override is missing because cover and contain both write "no", which is
    // remembered from before.
    EXPECT_EQ(player.writes,
              (QList<std::pair<QString, QString>>{
                      {"sub-ass-force-margins", "no"}, {"panscan", "0"}, {"video-zoom", "0.0"}}));
    EXPECT_FALSE(manager.pipDisabledAmbientLighting.has_value()); // ambient lighting was off
    player.writes.clear();

    manager.exitPipMode();
    test::runTask(videoFilterAwaitFuture(manager.updateVideoFilter()));
    EXPECT_EQ(manager.boxFitMode(), 1);
    EXPECT_DOUBLE_EQ(manager.zoomScale(), 1.5);
    EXPECT_EQ(player.writes,
              (QList<std::pair<QString, QString>>{
                      {"sub-ass-force-margins", "yes"}, {"panscan", "1.0"}, {"video-zoom", "0.5849625007211562"}}));

    // Nothing parked: entering and leaving write nothing.
    player.writes.clear();
    // Brings the framing to contain at 1.0, the same state picture-in-picture would apply. The
    // writes are cleared again afterwards, since these two calls produce some.
    manager.setBoxFitMode(0);
    manager.setZoomScale(1.0);
    player.writes.clear();
    manager.enterPipMode();
    manager.exitPipMode();
    EXPECT_TRUE(player.writes.isEmpty());
}

TEST(VideoFilterManagerTest, WithAmbientLightingOnlyStretchWritesTheAspectOverride)
{
    test::TempDataRoot root;
    ManualClock clock;
    ScopedClock scoped(clock);
    RecordingPlayer player;
    AmbientLightingService ambient(player, root.paths());
    VideoFilterManager manager(player, 0, QSizeF(1920, 800), {});
    manager.ambientLightingService = &ambient;
    test::runTask(videoFilterAwaitFuture(manager.updateVideoFilter()));
    ASSERT_EQ(player.writesOf("video-aspect-override"), QStringList{"no"}); // off: the filter owns it

    test::runTask(ambient.enable(4.0 / 3.0, 2.4));
    player.writes.clear();
    // Cover comes first because the manager is already in contain; this way both steps change
    // panscan and leave a write to compare.
    for (int mode : {1, 0}) {
        manager.setBoxFitMode(mode);
        test::runTask(videoFilterAwaitFuture(manager.updateVideoFilter()));
    }
    EXPECT_TRUE(player.writesOf("video-aspect-override").isEmpty()) << "contain and cover leave it to ambient";
    EXPECT_EQ(player.writesOf("panscan"), (QStringList{"1.0", "0"}));

    manager.setBoxFitMode(2); // runs a pass of its own
    // Stretch needs the override to distort the picture, so it writes 1920 / 800 = 2.4 even while
    // ambient lighting is on.
    EXPECT_EQ(player.writesOf("video-aspect-override"), QStringList{"2.4"});
    // While ambient lighting is on the value is not remembered: stretch writes it on every pass.
    test::runTask(videoFilterAwaitFuture(manager.updateVideoFilter()));
    EXPECT_EQ(player.writesOf("video-aspect-override"), (QStringList{"2.4", "2.4"}));

    // Ambient lighting off: the next pass writes "no" again.
    test::runTask(ambient.disable());
    player.writes.clear();
    manager.setBoxFitMode(0);
    test::runTask(videoFilterAwaitFuture(manager.updateVideoFilter()));
    // The same "no" went out at the start of the test, but that memory must not suppress this
    // write, since other values have been written in between.
    EXPECT_EQ(player.writesOf("video-aspect-override"), QStringList{"no"});
}

} // namespace
