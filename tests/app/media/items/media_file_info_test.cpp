/*
 * Checks the text shown for a media file's technical details: durations, rates, sizes, names,
 * stream headlines and video range labels. Values that are unknown give nothing rather than a
 * placeholder, and blank strings count as unknown.
 */
#include "app/i18n/locale_settings.h"
#include "app/media/items/media_file_info.h"

#include <gtest/gtest.h>

using namespace zorvan;

TEST(MediaFileInfo, FormatsDurationsRatesAndSizes)
{
    // 3725 seconds are 3600 + 120 + 5. Leading units that are zero are left out, as the next lines
    // show.
    EXPECT_EQ(formatMediaDuration(3'725'000), QStringLiteral("1h 2m 5s"));
    EXPECT_EQ(formatMediaDuration(125'000), QStringLiteral("2m 5s"));
    // Fractions of a second are cut off, not rounded, otherwise this would read as a full minute.
    EXPECT_EQ(formatMediaDuration(59'999), QStringLiteral("59s"));
    EXPECT_EQ(formatMediaDuration(0), QStringLiteral("0s"));
    EXPECT_EQ(formatMediaDuration(std::nullopt), std::nullopt);

    MediaStreamDetails s;
    // Rates keep up to three decimals and lose trailing zeros, so 24.0004 becomes 24.000 and then
    // 24.
    for (const auto &[rate, text] : {std::pair{23.976, "23.976 fps"}, {24.0004, "24 fps"}, {25.0, "25 fps"}}) {
        s.frameRate = rate;
        EXPECT_EQ(s.frameRateFormatted(), QString::fromLatin1(text));
    }
    s.samplingRate = 48000;
    EXPECT_EQ(s.sampleRateFormatted(), QStringLiteral("48 kHz"));
    s.samplingRate = 44100;
    EXPECT_EQ(s.sampleRateFormatted(), QStringLiteral("44.1 kHz"));

    MediaFileVersion v{
            .width = 1920, .height = 1080, .aspectRatio = 1.777, .parts = {MediaFilePart{}, MediaFilePart{}}};
    // Neither part has a size, which is reported as unknown instead of zero.
    EXPECT_EQ(v.totalFileSizeFormatted(), std::nullopt);
    // One known size is enough for a total. The value is 1024 to the third power, so the units are
    // binary.
    v.parts[0].size = 1'073'741'824;
    EXPECT_EQ(v.totalFileSizeFormatted(), QStringLiteral("1.00 GB"));
    EXPECT_EQ(v.resolutionFormatted(), QStringLiteral("1920x1080"));
    EXPECT_EQ(v.aspectRatioFormatted(), QStringLiteral("1.78"));
}

TEST(MediaFileInfo, FileNamesAndHeadlines)
{
    const auto name = [](const char *path) { return MediaFilePart{.file = QString::fromLatin1(path)}.fileName(); };
    // Both kinds of slash separate names, whatever platform the test runs on.
    EXPECT_EQ(name("C:\\Media\\Movies\\Heat.mkv"), QStringLiteral("Heat.mkv"));
    // A trailing slash is skipped, so the last real segment is the name.
    EXPECT_EQ(name("/media/shows/Season 1/"), QStringLiteral("Season 1"));
    // With no segment left, the path itself is returned.
    EXPECT_EQ(name("///"), QStringLiteral("///"));
    EXPECT_EQ(name(""), std::nullopt);

    MediaStreamDetails s{.kind = MediaStreamKind::audio, .ordinal = 3};
    // Each of these is set but blank. The headline must pass over all four and reach the ordinal,
    // and surrounding spaces are trimmed once the codec has text.
    s.title = QStringLiteral("  ");
    s.displayTitle = QStringLiteral(" ");
    s.language = QStringLiteral("\t");
    s.codec = QStringLiteral(" ");
    EXPECT_EQ(s.headline(), QStringLiteral("#3"));
    s.codec = QStringLiteral(" eac3 ");
    EXPECT_EQ(s.headline(), QStringLiteral("eac3"));

    s.audioSpatialFormat = QStringLiteral("DolbyAtmos");
    EXPECT_EQ(s.spatialFormatLabel(), QStringLiteral("Dolby Atmos"));
    // The word None is a set value, yet it must not count as a spatial format.
    s.audioSpatialFormat = QStringLiteral("None");
    EXPECT_FALSE(s.isSpatialAudio());
    s.channels = 6;
    s.audioChannelLayout = QStringLiteral("5.1(side)");
    EXPECT_EQ(s.channelsFormatted(), QStringLiteral("5.1(side) (6 ch)"));
}

TEST(MediaFileInfo, DolbyVisionProfileAndRangeLabels)
{
    const i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    // The compatibility id becomes the part after the dot, 8 and 1 giving 8.1. An id of 0 or a
    // missing one adds no suffix.
    EXPECT_EQ((MediaDolbyVisionInfo{.profile = 8, .level = 6, .blSignalCompatibilityId = 1}).profileFormatted(texts),
              QStringLiteral("Profile 8.1"));
    EXPECT_EQ((MediaDolbyVisionInfo{.profile = 8, .level = 6, .blSignalCompatibilityId = 0}).profileFormatted(texts),
              QStringLiteral("Profile 8"));
    EXPECT_EQ((MediaDolbyVisionInfo{.profile = 8, .level = 6}).profileFormatted(texts), QStringLiteral("Profile 8"));
    // Without a profile number the stream's title is used as it is.
    EXPECT_EQ((MediaDolbyVisionInfo{.title = QStringLiteral("DV")}).profileFormatted(texts), QStringLiteral("DV"));
    EXPECT_EQ(videoRangeLabel(MediaVideoRange::hdr10Plus), QStringLiteral("HDR10+"));
    EXPECT_EQ(videoRangeLabel(MediaVideoRange::unknown), std::nullopt);
}
