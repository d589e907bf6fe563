// The statistics panel over real libmpv (the runner's player plug-in
// in-process, outputs off) on a 1280x720 24 fps H.264 clip with AC-3 audio.

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/mpv/player.h"
#include "app/mpv/player_native.h"
#include "app/video_controls/widgets/performance_stats.h"
#include "tests/runner/player/player_harness.h"
#include "tests/support/event_loop.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Looks up a value by section title and label. A missing section or label gives nullopt, which is
// unequal to any expected text, so an absent row fails the check instead of passing as an empty
// value.
std::optional<QString> row(const QList<PerformanceSection> &sections, const QString &title, const QString &label)
{
    for (const PerformanceSection &s : sections) {
        if (s.title != title)
            continue;
        for (const PerformanceMetric &m : s.rows) {
            if (m.label == label)
                return m.value;
        }
    }
    return std::nullopt;
}

TEST(PerformanceOverlayLibmpv, FiguresOfA720pClipTwiceASecond)
{
    // The folder is deleted when this object goes out of scope. Being declared first, it outlasts
    // the harness and the player that read the clip.
    QTemporaryDir folder;
    const QString clip = folder.path() + QStringLiteral("/overlay_720p.mkv");
    // Generates the clip on the spot: 4 s at 24 fps, or 96 frames, with a sine tone as sound. The
    // call blocks and returns the exit code, or a negative number if ffmpeg cannot be started or
    // crashes, so the check for 0 covers these cases too.
    const int made = QProcess::execute(QStringLiteral("ffmpeg"),
                                       {QStringLiteral("-hide_banner"),
                                        QStringLiteral("-loglevel"),
                                        QStringLiteral("error"),
                                        QStringLiteral("-nostdin"),
                                        QStringLiteral("-y"),
                                        QStringLiteral("-f"),
                                        QStringLiteral("lavfi"),
                                        QStringLiteral("-i"),
                                        QStringLiteral("testsrc2=size=1280x720:rate=24:duration=4"),
                                        QStringLiteral("-f"),
                                        QStringLiteral("lavfi"),
                                        QStringLiteral("-i"),
                                        QStringLiteral("sine=frequency=440:duration=4"),
                                        QStringLiteral("-c:v"),
                                        QStringLiteral("libx264"),
                                        QStringLiteral("-preset"),
                                        QStringLiteral("ultrafast"),
                                        QStringLiteral("-pix_fmt"),
                                        QStringLiteral("yuv420p"),
                                        QStringLiteral("-c:a"),
                                        QStringLiteral("ac3"),
                                        clip});
    ASSERT_EQ(made, 0);

    zorvan::runner::PlayerPluginOptions options = runner::test::PlayerHarness::nullOutputs();
    // Keeps mpv from loading configuration files, so settings on the machine cannot change the
    // figures.
    options.overrides.push_back({"config", "no"});
    const std::string allowed = folder.path().toStdString();
    // The lambda holds its own copy of the path. The folder is allowed twice, here for the
    // runner's plug-in and below in the app's uriPolicy.
    options.folders = [allowed] { return std::vector<std::string>{allowed}; };
    runner::test::PlayerHarness harness(options);
    PlayerChannelOwners owners;
    std::unique_ptr<PlayerNative> player = createVideoPlayer({.messenger = harness.messengers.app(),
                                                              .owners = &owners,
                                                              .uriPolicy = {.allowedFolders = {folder.path()}}});
    bool restarted = false;
    // Subscribed before the open, since the signal may arrive while the open is still being
    // awaited. The returned subscription is kept in a local for the length of the test.
    auto restart = player->streams().playbackRestart.listen([&](PlayerSignal) { restarted = true; });
    QCoro::waitFor(player->open({.uri = clip}, {.play = false}));
    ASSERT_TRUE(test::spinUntil([&] { return restarted; }, 15000));

    i18n::LocaleSettings locale;
    // The service refers to the player and the locale, both declared earlier and thus destroyed
    // later.
    PerformanceStatsService service(
            *player,
            {.texts = [&locale] { return &locale.currentTranslations(); }, .window = nullptr, .residentMemory = {}});
    std::vector<PerformanceStats> snapshots;
    // Listening starts before polling does, so the first snapshot is not missed.
    auto sub = service.statsStream().listen([&](const PerformanceStats &s) { snapshots.push_back(s); });
    service.startPolling();
    // The first snapshot, then the polls of the next 1.5 s (ticks at 0.5, 1.0 and 1.5 s).
    ASSERT_TRUE(test::spinUntil([&] { return !snapshots.empty(); }, 5000));
    // Whatever has arrived so far is the baseline, and just the snapshots after it are counted.
    const std::size_t first = snapshots.size();
    QElapsedTimer elapsed;
    elapsed.start();
    // The 50 ms beyond 1.5 s give the third tick room to arrive. The result is not needed, as the
    // wait serves to let time pass while events are handled.
    test::spinUntil([&] { return elapsed.elapsed() >= 1550; }, 1600);
    const std::size_t later = snapshots.size() - first;
    // Three ticks are expected. One fewer or one more is accepted, because real timers may fall on
    // either side of the window.
    EXPECT_GE(later, 2u);
    EXPECT_LE(later, 4u);
    // Polling ends before the player it queries is disposed below.
    service.dispose();

    // The latest snapshot is used. The list cannot be empty here, since the wait for the first
    // snapshot was asserted.
    const QList<PerformanceSection> sections = performanceSections(locale.currentTranslations(), snapshots.back());
    EXPECT_EQ(row(sections, QStringLiteral("Video"), QStringLiteral("Codec")), QStringLiteral("H.264"));
    EXPECT_EQ(row(sections, QStringLiteral("Video"), QStringLiteral("Resolution")), QStringLiteral("1280x720"));
    // The rate is shown with two decimals even when it is a whole number.
    EXPECT_EQ(row(sections, QStringLiteral("Video"), QStringLiteral("FPS")), QStringLiteral("24.00"));
    EXPECT_EQ(row(sections, QStringLiteral("Video"), QStringLiteral("Decoder")), QStringLiteral("Software"));
    EXPECT_EQ(row(sections, QStringLiteral("App"), QStringLiteral("Player")), QStringLiteral("MPV"));
    EXPECT_EQ(row(sections, QStringLiteral("Audio"), QStringLiteral("Codec")), QStringLiteral("AC3"));
    // vo=null has no display rate, and this libmpv no HDR figures.
    EXPECT_EQ(row(sections, QStringLiteral("Performance"), QStringLiteral("Display FPS")), QStringLiteral("N/A"));
    for (const PerformanceSection &s : sections)
        EXPECT_NE(s.title, QStringLiteral("HDR"));
    // Waits for the disposal to finish while the harness is still there to answer it.
    QCoro::waitFor(player->dispose());
}

} // namespace
} // namespace zorvan
