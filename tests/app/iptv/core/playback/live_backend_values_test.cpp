/*
 * Checks the small values behind live playback: the memory budget of the buffer, the badges of a
 * stream format, the format read from mpv's property answers, and the text forms. The first three
 * tests walk a table of inputs and expected results and print the row with a mismatch, so one
 * wrong row does not hide the others. The property test replaces the player with a lookup
 * function. The tests share no state, so their order does not matter.
 */
#include "app/iptv/core/playback/live_backend.h"
#include "app/iptv/core/playback/live_buffer.h"
#include "app/iptv/core/playback/stream_format.h"

#include <QHash>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Bytes in one MiB, 1024 * 1024. The 64-bit type matters: 8192 of these are 8,589,934,592 bytes,
// more than 32 bits can hold.
constexpr qint64 kBudgetMiB = 1'048'576;

// The budget is a third of the available memory, held between 64 MiB and 1024 MiB: a third of 1536
// MiB is 512 MiB, a third of 150 MiB would be 50 and is raised to 64, and a third of 8192 MiB is
// cut to 1024. The two spare bytes over 300 MiB vanish in whole-number division. Zero, a negative
// number and no answer count as unknown and give a fixed 256 MiB, not the lower bound.
TEST(LiveBuffer, ABoundedThirdOfTheAvailableMemory)
{
    struct Case
    {
        const char *name;
        std::optional<qint64> available;
        qint64 budget;
    };
    const Case cases[] = {
            {"8 GiB", 8192 * kBudgetMiB, 1024 * kBudgetMiB},
            {"1.5 GiB", 1536 * kBudgetMiB, 512 * kBudgetMiB},
            {"150 MiB", 150 * kBudgetMiB, 64 * kBudgetMiB},
            {"a whole-number third", 3 * 100 * kBudgetMiB + 2, 100 * kBudgetMiB},
            {"nothing free", 0, 256 * kBudgetMiB},
            {"a negative answer", -1, 256 * kBudgetMiB},
            {"a failed query", std::nullopt, 256 * kBudgetMiB},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LiveBuffer::budgetBytes(c.available), c.budget) << c.name;
}

// Badges come in a fixed order: resolution, dynamic range, frame rate, audio. One large dimension
// is enough for a resolution badge, so 3200x100 is 4K and a width of 1100 without a height is HD.
// Rates are rounded, 29.97 to 30 and 23.976 to 24; 1 and 240 still get a badge while 0.5 and 300
// get none. A channel count without a name of its own is written out, as in 3 CH, and zero
// channels add nothing.
TEST(StreamBadges, ResolutionRangeRateAndAudio)
{
    struct Case
    {
        StreamFormat format;
        QStringList badges;
    };
    const Case cases[] = {
            {{.width = 1920, .height = 1080, .fps = 25, .channels = 6}, {"FHD", "25 FPS", "5.1"}},
            {{.width = 1280, .height = 720}, {"HD"}},
            {{.width = 1024, .height = 576}, {"SD"}},
            {{.width = 3840, .height = 2160, .dynamicRange = DynamicRange::hdr}, {"4K", "HDR"}},
            {{.width = 3200, .height = 100}, {"4K"}},
            {{.height = 1080}, {"FHD"}},
            {{.width = 1100}, {"HD"}},
            {{.height = 649}, {"SD"}},
            {{.fps = 29.97, .dynamicRange = DynamicRange::hlg, .channels = 2}, {"HLG", "30 FPS", "STEREO"}},
            {{.fps = 23.976, .channels = 1}, {"24 FPS", "MONO"}},
            {{.fps = 0.5, .channels = 8}, {"7.1"}},
            {{.fps = 300, .channels = 3}, {"3 CH"}},
            {{.fps = 240, .channels = 0}, {"240 FPS"}},
            {{.fps = 1}, {"1 FPS"}},
            {{}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StreamBadges::of(c.format), c.badges) << c.format.toString().toStdString();
}

// Answers arrive as text, and the better source wins when it is usable: the container's 25 fps
// over the estimated 24.9, the 6 demuxed channels over the 2 of the audio output. A "0" counts as
// no answer and lets the second source in. Spaces around a number are accepted, but "1920.0" is
// not a width. When no number is usable the result is nullopt, even though the "pq" transfer is
// known.
TEST(MpvStreamFormat, ReadFromPropertyAnswers)
{
    using Answers = QHash<QString, QString>;
    struct Case
    {
        const char *name;
        Answers answers;
        std::optional<StreamFormat> format;
    };
    const Case cases[] = {
            {"a full answer",
             {{"video-params/w", "1920"},
              {"video-params/h", " 1080 "},
              {"container-fps", "25.000000"},
              {"estimated-vf-fps", "24.9"},
              {"video-params/gamma", "bt.1886"},
              {"current-tracks/audio/demux-channel-count", "6"},
              {"audio-params/channel-count", "2"}},
             StreamFormat{.width = 1920, .height = 1080, .fps = 25, .channels = 6}},
            {"the fall-backs",
             {{"container-fps", "0"},
              {"estimated-vf-fps", "50.0"},
              {"current-tracks/audio/demux-channel-count", "0"},
              {"audio-params/channel-count", "2"}},
             StreamFormat{.fps = 50, .channels = 2}},
            {"perceptual quantiser",
             {{"video-params/h", "2160"}, {"video-params/gamma", "pq"}},
             StreamFormat{.height = 2160, .dynamicRange = DynamicRange::hdr}},
            {"hybrid log-gamma",
             {{"video-params/h", "2160"}, {"video-params/gamma", "hlg"}},
             StreamFormat{.height = 2160, .dynamicRange = DynamicRange::hlg}},
            {"the transfer compared exactly",
             {{"video-params/h", "2160"}, {"video-params/gamma", "PQ"}},
             StreamFormat{.height = 2160}},
            {"unusable numbers",
             {{"video-params/w", "1920.0"},
              {"video-params/h", "-1080"},
              {"container-fps", "nan"},
              {"estimated-vf-fps", "inf"},
              {"current-tracks/audio/demux-channel-count", "six"},
              {"video-params/gamma", "pq"}},
             std::nullopt},
            {"nothing yet", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        const Answers answers = c.answers;
        // A name the row does not list answers nullopt, so a row holds just the properties the
        // player knows.
        const auto answer = [&answers](const QString &name) -> std::optional<QString> {
            const auto found = answers.constFind(name);
            return found == answers.cend() ? std::nullopt : std::optional(*found);
        };
        EXPECT_EQ(MpvStreamFormat::read(answer), c.format) << c.name;
    }
    // A read that throws counts as unknown.
    const auto throwing = [](const QString &name) -> std::optional<QString> {
        // Height is the one property that answers; the expected format still has its 720, so a
        // failing read must not discard what other reads gave.
        if (name == u"video-params/h")
            return QStringLiteral("720");
        throw std::runtime_error("channel closed");
    };
    EXPECT_EQ(MpvStreamFormat::read(throwing), (StreamFormat{.height = 720}));
}

TEST(LiveBackendValues, TextForms)
{
    EXPECT_EQ(toString(LiveBackendEvent::firstFrame), u"LiveFirstFrame");
    EXPECT_EQ(toString(LiveBackendEvent::streamError), u"LiveStreamError");
    EXPECT_EQ(toString(LiveBackendEvent::streamEnded), u"LiveStreamEnded(0)");
    // The end of 100000 makes sure large values are printed in full and not with an exponent;
    // whole numbers keep one decimal.
    const BufferReading reading{.position = 12.5, .start = 0, .end = 100000, .reading = false};
    EXPECT_EQ(reading.toString(), u"BufferReading(12.5 in 0.0…100000.0, not reading)");
    EXPECT_EQ((PlayerReading{.buffer = reading, .captionsSeen = true}).toString(),
              u"PlayerReading(BufferReading(12.5 in 0.0…100000.0, not reading), captions seen: true)");
    // An absent buffer prints as null, which keeps it apart from a reading full of zeros.
    EXPECT_EQ(PlayerReading{}.toString(), u"PlayerReading(null, captions seen: false)");
    EXPECT_EQ((StreamFormat{.width = 1920, .height = 1080, .fps = 25, .channels = 6}).toString(),
              u"StreamFormat(1920x1080, 25.0 fps, sdr, 6 ch)");
    // Unknown dimensions and channels print as question marks, and the rate keeps its decimals
    // here, unlike the rounded badge.
    EXPECT_EQ((StreamFormat{.fps = 29.97, .dynamicRange = DynamicRange::hlg}).toString(),
              u"StreamFormat(?x?, 29.97 fps, hlg, ? ch)");
}

} // namespace
} // namespace zorvan
