#include "app/services/playback/video_filter_manager.h"

#include "tests/app/services/recording_player.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include "app/services/platform/ambient_lighting_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace zorvan;
using zorvan::test::RecordingPlayer;

namespace {

QCoro::Task<void> videoFilterAwaitFuture(SharedFuture<void> future)
{
    co_await future;
}

TEST(VideoFilterManagerTest, ZoomArithmetic)
{
    EXPECT_DOUBLE_EQ(VideoFilterManager::normalizeZoomScale(3), 2.0);
    EXPECT_EQ(VideoFilterManager::normalizeZoomScale(0.996), 1.0);
    EXPECT_DOUBLE_EQ(VideoFilterManager::normalizeZoomScale(1.234), 1.23);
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
    VideoFilterManager manager(player, 2, QSizeF(1920, 800), [&](int mode) { reported.push_back(mode); });
    test::runTask(videoFilterAwaitFuture(manager.updateVideoFilter()));
    EXPECT_EQ(player.writes,
              (QList<std::pair<QString, QString>>{{"video-aspect-override", "2.4"},
                                                  {"sub-ass-force-margins", "no"},
                                                  {"panscan", "0"},
                                                  {"video-zoom", "0.0"}}));
    player.writes.clear();
    manager.cycleBoxFitMode(); // stretch → contain
    EXPECT_EQ(reported, std::vector<int>{0});
    EXPECT_EQ(player.writes, (QList<std::pair<QString, QString>>{{"video-aspect-override", "no"}}));

    player.writes.clear();
    manager.setBoxFitMode(7); // behaves as stretch
    EXPECT_EQ(manager.boxFitMode(), 2);
    manager.setBoxFitMode(1);
    EXPECT_EQ(player.writesOf("panscan"), QStringList{"1.0"});
    EXPECT_EQ(player.writesOf("sub-ass-force-margins"), QStringList{"yes"});
    EXPECT_TRUE(reported.size() == 1); // setBoxFitMode does not report

    player.writes.clear();
    manager.setBoxFitMode(0);
    EXPECT_DOUBLE_EQ(manager.setZoomScale(1.5), 1.5);
    EXPECT_EQ(player.writesOf("panscan"), QStringList{"0"});
    EXPECT_EQ(player.writesOf("sub-ass-force-margins"), (QStringList{"no", "yes"}));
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
    manager.updatePlayerSize(QSizeF(1000.05, 500)); // jitter: ignored
    EXPECT_TRUE(player.writes.isEmpty());
    manager.updatePlayerSize(QSizeF(1600, 800)); // leading edge: at once
    EXPECT_EQ(player.writesOf("video-aspect-override"), QStringList{"2.0"});
    manager.updatePlayerSize(QSizeF(1800, 600));
    clock.advance(30);
    manager.updatePlayerSize(QSizeF(2400, 600));
    clock.advance(49);
    EXPECT_EQ(player.writesOf("video-aspect-override").size(), 1);
    clock.advance(1); // trailing edge 50 ms after the last
    EXPECT_EQ(player.writesOf("video-aspect-override"), (QStringList{"2.0", "4.0"}));
}

TEST(AmbientLightingServiceTest, EnableWritesTheShaderOnceAndDisableUndoes)
{
    test::TempDataRoot root;
    RecordingPlayer player;
    const QString folder = QDir(root.paths().tempDir()).filePath(QStringLiteral("shaders"));
    AmbientLightingService service(player, folder);
    test::runTask(service.disable()); // never enabled: nothing sent
    service.updateOutputAspect(2.0);
    EXPECT_TRUE(player.writes.isEmpty());
    test::runTask(service.enable(4.0 / 3.0, 16.0 / 9.0));
    ASSERT_TRUE(service.isEnabled());
    const QString path = QDir(folder).filePath(QStringLiteral("ambient_lighting.glsl"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(player.writesOf("video-aspect-override"), QStringList{"1.7777777777777777"});
    EXPECT_EQ(player.commands.last(), (QStringList{"change-list", "glsl-shaders", "append", path}));
    EXPECT_EQ(AmbientLightingService::shaderText().count(QStringLiteral("//!HOOK MAIN")), 9);

    service.updateOutputAspect(2.0);
    EXPECT_EQ(player.writesOf("video-aspect-override").last(), QStringLiteral("2.0"));
    test::runTask(service.disable());
    EXPECT_FALSE(service.isEnabled());
    EXPECT_EQ(player.commands.last(), (QStringList{"change-list", "glsl-shaders", "remove", path}));
    EXPECT_EQ(player.writesOf("video-aspect-override").last(), QStringLiteral("no"));
}

TEST(VideoFilterManagerTest, LeavesTheAspectToAmbientLighting)
{
    test::TempDataRoot root;
    ManualClock clock;
    ScopedClock scoped(clock);
    RecordingPlayer player;
    AmbientLightingService ambient(player, QDir(root.paths().tempDir()).filePath(QStringLiteral("shaders")));
    test::runTask(ambient.enable(1.0, 2.0));
    VideoFilterManager manager(player, 0, std::nullopt, {});
    manager.ambientLightingService = &ambient;
    player.writes.clear();
    test::runTask(videoFilterAwaitFuture(manager.updateVideoFilter()));
    EXPECT_TRUE(player.writesOf("video-aspect-override").isEmpty());
    manager.setZoomScale(1.2);
    manager.enterPipMode();
    EXPECT_EQ(manager.pipDisabledAmbientLighting, true);
}

} // namespace
