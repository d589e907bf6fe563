/*
 * Checks the performance figures on their way from raw player properties to the texts shown. The
 * service polls the player at a regular tick, reads a first batch of properties and, if there is a
 * video track, a second one, then publishes a snapshot on its stream; performanceSections() turns
 * a snapshot into titled rows. The player here answers from a table and can be slow or fail, so
 * polls that overlap a tick or outlive the service are played through by advancing the app clock.
 * A failed poll publishes nothing and leaves a warning in the log.
 */
#include "app/video_controls/widgets/performance_stats.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/fake_player.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <QHash>

namespace zorvan {
namespace {

// A player answering property reads from a table, each read taking `readMs`
// on the app clock; it records what was asked.
class PropertyPlayer : public test::FakePlayer
{
public:
    QHash<QString, QString> values;
    QStringList asked;
    qint64 readMs = 0;
    bool failReads = false;

    QCoro::Task<std::optional<QString>> getProperty(QString name) override
    {
        // Noted before the wait, so a poll shows up here once it has started, even if it does not
        // finish.
        asked.append(name);
        // With 0 the read answers without waiting on the clock; otherwise the clock must be
        // advanced for it to go on. name is a copy held by the coroutine, so it is still valid
        // after the wait.
        if (readMs > 0)
            co_await sleepFor(readMs);
        // Thrown after the wait, so a slow failure can be made to arrive when the service is
        // already disposed of.
        if (failReads)
            throw StateError(QStringLiteral("channel closed"));
        // A name missing from the table reads as absent, while one stored with an empty text is
        // answered with that text; the service has to cope with both.
        if (values.contains(name))
            co_return values.value(name);
        co_return std::nullopt;
    }
};

using test::logged;

const PerformanceSection *section(const QList<PerformanceSection> &sections, const QString &title)
{
    // The pointer returned goes into the caller's list, which must stay alive and unchanged while
    // it is used. Null means there is no section with that title.
    for (const PerformanceSection &s : sections) {
        if (s.title == title)
            return &s;
    }
    return nullptr;
}

std::optional<QString> row(const PerformanceSection *s, const QString &label)
{
    // A missing section and a missing row give the same result, so a check that a row is absent
    // does not prove that its section is there.
    if (!s)
        return std::nullopt;
    for (const PerformanceMetric &m : s->rows) {
        if (m.label == label)
            return m.value;
    }
    return std::nullopt;
}

class PerformanceStatsTest : public ::testing::Test
{
protected:
    // The memory log is shared between tests; a warning left by an earlier one could satisfy or
    // spoil a check here.
    void SetUp() override { MemoryLogOutput::clearLogs(); }

    // Polls once and returns the snapshot published.
    std::optional<PerformanceStats> pollOnce(PropertyPlayer &player)
    {
        // The resident memory is fixed at 200 * 1048576 bytes, which the App section shows as
        // 200.0 MB.
        PerformanceStatsService service(player,
                                        {.texts = [this] { return &texts(); },
                                         .window = nullptr,
                                         .residentMemory = [] { return qint64(200) * 1048576; }});
        // Declared before the subscription whose callback writes to it, so it is destroyed after
        // that subscription.
        std::optional<PerformanceStats> got;
        auto sub = service.statsStream().listen([&](const PerformanceStats &s) { got = s; });
        service.startPolling();
        // A failed poll gives no snapshot, so the end of the poll is the second way out of the
        // wait. The drain that follows delivers a snapshot that may still be queued.
        test::spinUntil([&] { return got.has_value() || !service.pollInFlight(); });
        test::drainEvents();
        return got;
    }

    const i18n::Translations &texts() { return locale.currentTranslations(); }

    // The clock stands before the scope that refers to it, and both outlive the services, which
    // are locals.
    ManualClock clock;
    ScopedClock scoped{clock};
    i18n::LocaleSettings locale;
};

TEST_F(PerformanceStatsTest, DisplayTextsOfTheFigures)
{
    const auto &t = texts();
    struct Case
    {
        const char *what;
        PerformanceStats stats;
        std::function<QString(const PerformanceStats &)> text;
        QString expected;
    };
    // Starts from empty figures and sets one field, so the other fields cannot lend a case its
    // text.
    const auto with = [](auto set) {
        PerformanceStats s;
        set(s);
        return s;
    };
    // Rounding, worked through: 0.0004 s is 0.4 ms and gives 0 without a sign, 0.0125 s is 12.5 ms
    // and goes up to +13. 150000000 / 1048576 = 143.05 shows as 143.1, so MB here counts units of
    // 1048576 bytes, while bit rates divide by powers of ten: 5250000 gives 5.25, shown as 5.3. A
    // cache limit or a rotation of 0 reads N/A, as a missing value does.
    const std::vector<Case> cases = {
            {"avsync below half a ms", with([](auto &s) { s.avsync = 0.0004; }),
             [&](const auto &s) { return s.avsyncFormatted(t); }, "0ms"},
            {"avsync half away from zero", with([](auto &s) { s.avsync = 0.0125; }),
             [&](const auto &s) { return s.avsyncFormatted(t); }, "+13ms"},
            {"avsync negative", with([](auto &s) { s.avsync = -0.007; }),
             [&](const auto &s) { return s.avsyncFormatted(t); }, "-7ms"},
            {"avsync absent", {}, [&](const auto &s) { return s.avsyncFormatted(t); }, "N/A"},
            {"cache limit 0", with([](auto &s) { s.cacheLimit = 0; }),
             [&](const auto &s) { return s.cacheLimitFormatted(t); }, "N/A"},
            {"cache limit in MiB", with([](auto &s) { s.cacheLimit = 150000000; }),
             [&](const auto &s) { return s.cacheLimitFormatted(t); }, "143.1 MB"},
            {"dropped with absent decoder drops", with([](auto &s) { s.droppedFrames = 3; }),
             [](const auto &s) { return s.droppedFramesFormatted(); }, "3"},
            {"dropped both absent", {}, [](const auto &s) { return s.droppedFramesFormatted(); }, "0"},
            {"hwdec no", with([](auto &s) { s.hwdec = QStringLiteral("no"); }),
             [&](const auto &s) { return s.hwdecFormatted(t); }, "Software"},
            {"hwdec named", with([](auto &s) { s.hwdec = QStringLiteral("d3d11va"); }),
             [&](const auto &s) { return s.hwdecFormatted(t); }, "d3d11va"},
            {"video bitrate", with([](auto &s) { s.videoBitrate = 5250000; }),
             [&](const auto &s) { return s.videoBitrateFormatted(t); }, "5.3 Mbps"},
            {"audio bitrate", with([](auto &s) { s.audioBitrate = 640000; }),
             [&](const auto &s) { return s.audioBitrateFormatted(t); }, "640 kbps"},
            {"sample rate", with([](auto &s) { s.sampleRate = 48000; }),
             [&](const auto &s) { return s.sampleRateFormatted(t); }, "48.0 kHz"},
            {"rotation 0", with([](auto &s) { s.rotate = 0; }), [&](const auto &s) { return s.rotateFormatted(t); },
             "N/A"},
            {"rotation", with([](auto &s) { s.rotate = 90; }), [&](const auto &s) { return s.rotateFormatted(t); },
             "90°"},
            {"min luma four decimals", with([](auto &s) { s.minLuma = 0.005; }),
             [&](const auto &s) { return s.minLumaFormatted(t); }, "0.0050 cd/m²"},
            {"passthrough codec", with([](auto &s) { s.audioPassthrough = QStringLiteral("spdif-eac3"); }),
             [&](const auto &s) { return s.audioPassthroughFormatted(t); }, "E-AC3"},
            {"player type any case", with([](auto &s) { s.playerType = QStringLiteral("MpV"); }),
             [](const auto &s) { return s.playerTypeFormatted(); }, "MPV"},
            {"player type unknown", {}, [](const auto &s) { return s.playerTypeFormatted(); }, "unknown"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.text(c.stats), c.expected) << c.what;

    // hevc and hev1 share one display name; a codec without one, such as mpeg2video, is passed
    // through unchanged.
    const std::vector<std::pair<QString, std::optional<QString>>> codecs = {
            {QStringLiteral("h264"), QStringLiteral("H.264")},
            {QStringLiteral("hevc"), QStringLiteral("HEVC")},
            {QStringLiteral("hev1"), QStringLiteral("HEVC")},
            {QStringLiteral("av1"), QStringLiteral("AV1")},
            {QStringLiteral("vp9"), QStringLiteral("VP9")},
            {QStringLiteral("mpeg2video"), QStringLiteral("mpeg2video")},
            {QString(), std::nullopt},
    };
    for (const auto &[in, out] : codecs)
        EXPECT_EQ(normalizePerformanceVideoCodec(in), out) << in.toStdString();
}

TEST_F(PerformanceStatsTest, PlaceholderShowsTunnelingAndAnUnknownPlayer)
{
    // Empty figures carry no player type. The colour section and the A/V row are then left out and
    // tunneling is shown, the reverse of what the polled player in the next test gets.
    const QList<PerformanceSection> sections = performanceSections(texts(), PerformanceStats());
    EXPECT_EQ(row(section(sections, QStringLiteral("Video")), QStringLiteral("Tunneling")), QStringLiteral("Off"));
    EXPECT_EQ(row(section(sections, QStringLiteral("App")), QStringLiteral("Player")), QStringLiteral("unknown"));
    // The engine rows and the colour section are the player's own.
    EXPECT_EQ(section(sections, QStringLiteral("Color")), nullptr);
    EXPECT_FALSE(row(section(sections, QStringLiteral("Performance")), QStringLiteral("A/V Sync")));
    EXPECT_EQ(row(section(sections, QStringLiteral("Performance")), QStringLiteral("Dropped")), QStringLiteral("0"));
}

TEST_F(PerformanceStatsTest, VideoPollReadsBothBatchesAndFillsTheSections)
{
    PropertyPlayer player;
    // The values are texts, as a player gives them, so the poll's parsing is covered too:
    // 24.000000 ends up as 24.00 and 0.0125 as +13ms.
    player.values = {
            {QStringLiteral("video-codec"), QStringLiteral("h264")},
            {QStringLiteral("video-params/w"), QStringLiteral("1280")},
            {QStringLiteral("video-params/h"), QStringLiteral("720")},
            {QStringLiteral("container-fps"), QStringLiteral("24.000000")},
            {QStringLiteral("hwdec-current"), QStringLiteral("no")},
            {QStringLiteral("audio-codec-name"), QStringLiteral("ac3")},
            {QStringLiteral("audio-params/format"), QStringLiteral("floatp")},
            {QStringLiteral("audio-params/samplerate"), QStringLiteral("48000")},
            {QStringLiteral("audio-params/hr-channels"), QStringLiteral("5.1")},
            {QStringLiteral("total-avsync-change"), QStringLiteral("0.0125")},
            {QStringLiteral("demuxer-max-bytes"), QStringLiteral("150000000")},
            {QStringLiteral("video-params/pixelformat"), QStringLiteral("yuv420p")},
            {QStringLiteral("video-params/hw-pixelformat"), QStringLiteral("yuv420p")},
            {QStringLiteral("video-params/max-cll"), QStringLiteral("1000")},
            // The runner answers an empty text for no value: absent, not a failure.
            {QStringLiteral("display-fps"), QString()},
    };
    const std::optional<PerformanceStats> stats = pollOnce(player);
    ASSERT_TRUE(stats);
    // The first 21 names must be the first batch and all the rest the video batch, in the order of
    // those lists; a repeated or extra read would break one of the two comparisons.
    EXPECT_EQ(player.asked.mid(0, 21), performanceFirstBatch());
    EXPECT_EQ(player.asked.mid(21), performanceVideoBatch());

    const QList<PerformanceSection> sections = performanceSections(texts(), *stats);
    const PerformanceSection *video = section(sections, QStringLiteral("Video"));
    EXPECT_EQ(row(video, QStringLiteral("Codec")), QStringLiteral("H.264"));
    EXPECT_EQ(row(video, QStringLiteral("Resolution")), QStringLiteral("1280x720"));
    EXPECT_EQ(row(video, QStringLiteral("FPS")), QStringLiteral("24.00"));
    EXPECT_EQ(row(video, QStringLiteral("Decoder")), QStringLiteral("Software"));
    EXPECT_FALSE(row(video, QStringLiteral("Tunneling")));
    const PerformanceSection *audio = section(sections, QStringLiteral("Audio"));
    EXPECT_EQ(row(audio, QStringLiteral("Codec")), QStringLiteral("AC3"));
    EXPECT_EQ(row(audio, QStringLiteral("Channels")), QStringLiteral("5.1"));
    // floatp is not one of the spdif formats, so there is no passthrough row.
    EXPECT_FALSE(row(audio, QStringLiteral("Passthrough")));
    const PerformanceSection *color = section(sections, QStringLiteral("Color"));
    EXPECT_EQ(row(color, QStringLiteral("Pixel Fmt")), QStringLiteral("yuv420p"));
    EXPECT_FALSE(row(color, QStringLiteral("HW Fmt"))) << "the same as the pixel format";
    // An absent colour value keeps its row and reads N/A, unlike the hardware format, whose row
    // goes away when it repeats the pixel format.
    EXPECT_EQ(row(color, QStringLiteral("Matrix")), QStringLiteral("N/A"));
    const PerformanceSection *performance = section(sections, QStringLiteral("Performance"));
    EXPECT_EQ(row(performance, QStringLiteral("A/V Sync")), QStringLiteral("+13ms"));
    EXPECT_EQ(row(performance, QStringLiteral("Display FPS")), QStringLiteral("N/A"));
    // Only MaxCLL is known: the HDR section holds it alone.
    const PerformanceSection *hdr = section(sections, QStringLiteral("HDR"));
    ASSERT_TRUE(hdr);
    ASSERT_EQ(hdr->rows.size(), 1);
    // The outer parentheses keep the macro from splitting the braced value at its comma.
    EXPECT_EQ(hdr->rows[0], (PerformanceMetric{QStringLiteral("MaxCLL"), QStringLiteral("1000 cd/m²")}));
    EXPECT_EQ(row(section(sections, QStringLiteral("Buffer")), QStringLiteral("Cache Limit")),
              QStringLiteral("143.1 MB"));
    const PerformanceSection *app = section(sections, QStringLiteral("App"));
    EXPECT_EQ(row(app, QStringLiteral("Player")), QStringLiteral("MPV"));
    EXPECT_EQ(row(app, QStringLiteral("Memory")), QStringLiteral("200.0 MB"));
}

TEST_F(PerformanceStatsTest, AudioOnlyAndBitstreamAudio)
{
    // No video track: the second batch is not asked for.
    PropertyPlayer audioOnly;
    // Two rates are given: 192000 for the output format and 48000 for the track itself. For
    // bitstream audio the track's figures are shown, so the rows read 48.0 kHz, and its 6 channels
    // read 5.1.
    audioOnly.values = {
            {QStringLiteral("audio-codec-name"), QStringLiteral("eac3")},
            {QStringLiteral("audio-params/format"), QStringLiteral("spdif-eac3")},
            {QStringLiteral("audio-params/samplerate"), QStringLiteral("192000")},
            {QStringLiteral("current-tracks/audio/demux-samplerate"), QStringLiteral("48000")},
            {QStringLiteral("current-tracks/audio/demux-channel-count"), QStringLiteral("6")},
    };
    const std::optional<PerformanceStats> stats = pollOnce(audioOnly);
    ASSERT_TRUE(stats);
    EXPECT_EQ(audioOnly.asked, performanceFirstBatch());
    const QList<PerformanceSection> sections = performanceSections(texts(), *stats);
    const PerformanceSection *video = section(sections, QStringLiteral("Video"));
    EXPECT_EQ(row(video, QStringLiteral("Codec")), QStringLiteral("N/A"));
    EXPECT_EQ(row(video, QStringLiteral("Resolution")), QStringLiteral("N/A"));
    // The colour section stays, filled with N/A, while the HDR section is left out when none of
    // its values is known.
    EXPECT_EQ(row(section(sections, QStringLiteral("Color")), QStringLiteral("Transfer")), QStringLiteral("N/A"));
    EXPECT_EQ(section(sections, QStringLiteral("HDR")), nullptr);
    const PerformanceSection *audio = section(sections, QStringLiteral("Audio"));
    EXPECT_EQ(row(audio, QStringLiteral("Passthrough")), QStringLiteral("E-AC3"));
    EXPECT_EQ(row(audio, QStringLiteral("Channels")), QStringLiteral("5.1"));
    EXPECT_EQ(row(audio, QStringLiteral("Sample Rate")), QStringLiteral("48.0 kHz"));
}

TEST_F(PerformanceStatsTest, AFailedReadOrAnUnparsableRealEndsThePollWithAWarning)
{
    PropertyPlayer unparsable;
    // A text that is not a number is not treated as absent: it ends the whole poll, so there is no
    // snapshot at all, not one with a gap.
    unparsable.values = {{QStringLiteral("container-fps"), QStringLiteral("fast")}};
    EXPECT_FALSE(pollOnce(unparsable));
    EXPECT_TRUE(logged(QStringLiteral("Failed to fetch performance stats")));

    // Without this the warning of the first poll would satisfy the second check.
    MemoryLogOutput::clearLogs();
    PropertyPlayer failing;
    failing.failReads = true;
    EXPECT_FALSE(pollOnce(failing));
    EXPECT_TRUE(logged(QStringLiteral("Failed to fetch performance stats")));
}

TEST_F(PerformanceStatsTest, TicksDuringASlowPollAreSkippedNotQueued)
{
    struct Case
    {
        qint64 readMs;
        int pollsIn2s;
    };
    // A poll of a player slow by 700 ms per batch (1.4 s with a video track)
    // starts at 0 and 1.5 s; a quick player is polled at every tick.
    for (const Case c : {Case{0, 5}, Case{700, 2}}) {
        PropertyPlayer player;
        player.readMs = c.readMs;
        // A width makes this a video track, so both batches are read and a slow poll lasts 2 * 700
        // = 1400 ms.
        player.values = {{QStringLiteral("video-params/w"), QStringLiteral("640")}};
        PerformanceStatsService service(player, {});
        int published = 0;
        auto sub = service.statsStream().listen([&](const PerformanceStats &) { ++published; });
        service.startPolling();
        // 40 steps of 50 ms. The quick player is polled at 0, 500, 1000, 1500 and 2000, five
        // times. The slow one is busy at 500 and 1000, starts again at 1500 and is busy at 2000,
        // which makes two.
        for (int ms = 0; ms < 2000; ms += 50) {
            // Events run before the clock moves, so that the reads have begun their wait;
            // otherwise they would count their 700 ms from a later time.
            test::drainEvents();
            clock.advance(50);
        }
        test::drainEvents();
        // The name is asked for once in a poll, so its count is the number of polls begun,
        // finished or not.
        EXPECT_EQ(player.asked.count(QStringLiteral("video-codec")), c.pollsIn2s) << c.readMs;
        // The last poll may still be under way, so one snapshot fewer is allowed: the slow
        // player's second poll would end at 1500 + 1400 = 2900.
        EXPECT_GE(published, c.pollsIn2s - 1) << c.readMs;
        // Suspended reads still use the local player, so they are run to their end before this
        // round of the loop destroys it.
        service.dispose();
        clock.advance(2000); // the reads still running end
        test::drainEvents();
    }
}

TEST_F(PerformanceStatsTest, APollRunningAtDisposalPublishesAndLogsNothing)
{
    PropertyPlayer player;
    player.readMs = 300;
    player.failReads = true;
    PerformanceStatsService service(player, {});
    int published = 0;
    auto sub = service.statsStream().listen([&](const PerformanceStats &) { ++published; });
    service.startPolling();
    // Lets the poll get as far as its waiting reads, so that disposal falls in the middle of it.
    // The reads then fail at 300 ms, within the 1000 ms added below.
    test::drainEvents();
    service.dispose();
    clock.advance(1000);
    test::drainEvents();
    EXPECT_EQ(published, 0);
    EXPECT_FALSE(logged(QStringLiteral("Failed to fetch performance stats")));
    EXPECT_FALSE(service.isPolling());
}

TEST_F(PerformanceStatsTest, UiFrameRateOverWindowsOfASecond)
{
    PropertyPlayer player;
    PerformanceStatsService service(player, {});
    service.startPolling();
    // 60 frames over 1.2 s: 50 frames a second once the first window closes.
    for (int i = 0; i < 60; ++i) {
        // 60 * 20 ms = 1200 ms. The first window closes at 1000 ms with 50 frames; the last ten
        // fall into a window that is still open and do not change the figure.
        clock.advance(20);
        service.countFrame();
    }
    ASSERT_TRUE(service.uiFps());
    EXPECT_NEAR(*service.uiFps(), 50.0, 0.01);
    // Stopping clears the figure instead of leaving the last rate standing.
    service.stopPolling();
    EXPECT_FALSE(service.uiFps());
}

} // namespace
} // namespace zorvan
