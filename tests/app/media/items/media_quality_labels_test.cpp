/*
 * Checks the badges shown for a media item's resolution, dynamic range and sound, and the sorting
 * of subtitle codecs. Small builders assemble streams into a version and versions into an item,
 * and each table row then runs through three label functions that must agree on the same input.
 * The remaining two tests feed plain dimensions and codec names to the lower-level helpers.
 */
#include "app/i18n/locale_settings.h"
#include "app/media/items/codec_utils.h"
#include "app/media/items/media_quality_labels.h"
#include "app/media/items/media_version.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

using zorvan::test::optionalText;

// With all defaults this is a plain stream, which the video labels call "SDR". The profile matters
// only beside the Dolby Vision flag: 5 gives "DV P5", while 0 gives just "DV".
MediaStream video(bool hdr = false, bool dv = false, std::optional<int> profile = std::nullopt)
{
    return MediaStream{.kind = MediaStreamKind::video, .isHdr = hdr, .isDolbyVision = dv, .doviProfile = profile};
}

MediaStream audioStreamOf(const char *codec, std::optional<int> channels, const char *title = nullptr,
                          bool isDefault = false)
{
    return MediaStream{.kind = MediaStreamKind::audio,
                       .codec = optionalText(codec),
                       .title = optionalText(title),
                       .isDefault = isDefault,
                       .channels = channels};
}

// std::nullopt builds an item without a version list, for which both badge lists are empty and
// there is no audio label.
MediaItem itemWith(std::optional<QList<MediaVersion>> versions)
{
    return MediaItem::create(MediaBackend::plex, QStringLiteral("1"), MediaKind::movie, {.mediaVersions = versions});
}

// All streams go into one part. A missing resolution word leaves the label to the dimensions, as
// in the 1920x800 row that reads "HD".
MediaVersion versionWithStreams(const char *resolution, std::optional<int> width, std::optional<int> height,
                                QList<MediaStream> streams)
{
    MediaVersion v{.width = width, .height = height, .videoResolution = optionalText(resolution)};
    v.parts = {MediaPart{.streams = std::move(streams)}};
    return v;
}

} // namespace

TEST(MediaQualityLabels, BadgesOfTheFirstVersion)
{
    // Kept as a named local so that it outlives texts, which is used until the end of the loop.
    const i18n::LocaleSettings locale;
    const auto &texts = locale.currentTranslations();
    const struct
    {
        const char *name;
        std::optional<QList<MediaVersion>> versions;
        // Resolution, dynamic range and sound together. Plain range is left out here: the 1920x800
        // row gives "HD" and "AC3 5.1" without "SDR".
        QStringList quality;
        // Here "SDR" is spelled out, but only when there is a video stream. The row with two audio
        // streams has none and shows just "HD".
        QStringList video;
        // Longer wording than the badge: "EAC3 Atmos" becomes "Dolby Digital+ Atmos". Atmos, found
        // in the stream title, takes the place of the channel text, so six channels do not add
        // "5.1". A stream marked default wins over an earlier one, so TrueHD is named and not AAC.
        std::optional<const char *> audio;
    } cases[] = {
            {"no versions", std::nullopt, {}, {}, std::nullopt},
            {"4K Dolby Vision P5 with Atmos",
             QList<MediaVersion>{versionWithStreams(
                     "4k", 3840, 2160, {video(true, true, 5), audioStreamOf("eac3", 6, "English (EAC3 Atmos)")})},
             {"4K", "DV P5", "EAC3 Atmos"},
             {"4K", "DV P5"},
             "Dolby Digital+ Atmos"},
            {"1920x800 reads HD",
             QList<MediaVersion>{versionWithStreams(nullptr, 1920, 800, {video(), audioStreamOf("ac3", 6)})},
             {"HD", "AC3 5.1"},
             {"HD", "SDR"},
             "Dolby Digital 5.1"},
            {"720x300 reads SD",
             QList<MediaVersion>{versionWithStreams(nullptr, 720, 300, {video(false, true, 0)})},
             {"SD", "DV"},
             {"SD", "DV"},
             std::nullopt},
            {"the default audio stream",
             QList<MediaVersion>{
                     versionWithStreams("1080", std::nullopt, std::nullopt,
                                        {audioStreamOf("aac", 2), audioStreamOf("truehd", 8, nullptr, true)})},
             {"HD", "TrueHD 7.1"},
             {"HD"},
             "Dolby TrueHD 7.1"},
            {"HDR, a word resolution",
             QList<MediaVersion>{versionWithStreams("8k", std::nullopt, std::nullopt, {video(true)})},
             {"8K", "HDR"},
             {"8K", "HDR"},
             std::nullopt},
    };
    for (const auto &c : cases) {
        const MediaItem item = itemWith(c.versions);
        EXPECT_EQ(buildMediaQualityLabels(texts, item), c.quality) << c.name;
        EXPECT_EQ(buildMediaVideoLabels(texts, item), c.video) << c.name;
        EXPECT_EQ(buildMediaAudioLabel(texts, item), c.audio ? optionalText(*c.audio) : std::nullopt) << c.name;
    }
}

TEST(MediaQualityLabels, ResolutionLabels)
{
    const std::optional<int> none;
    // Width can decide alone, as 3840 does, and wins over a cropped height: 1920x800 is "1080",
    // not "800". At 720x300 the height itself becomes the label, while a height of 576 without a
    // width gives "480". A width of 640 alone gives no label.
    const struct
    {
        std::optional<int> width, height;
        std::optional<const char *> label;
    } cases[] = {
            {3840, none, "4k"}, {1920, 800, "1080"}, {1280, 536, "720"},         {854, 356, "480"},
            {720, 300, "300"},  {none, 576, "480"},  {none, none, std::nullopt}, {640, none, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolutionLabelFromDimensions(c.width, c.height), c.label ? optionalText(*c.label) : std::nullopt)
                << c.width.value_or(-1) << "x" << c.height.value_or(-1);
}

TEST(CodecUtils, SubtitleClasses)
{
    // Names match regardless of case, as "SubRip" shows. The codec eia_608 belongs to neither
    // class and still gets the extension "srt".
    const struct
    {
        const char *codec;
        bool text, image;
        const char *extension;
    } cases[] = {
            {"SubRip", true, false, "srt"},
            {"mov_text", true, false, "srt"},
            {"hdmv_pgs_subtitle", false, true, "sup"},
            {"dvbsub", false, true, "srt"},
            {"dvb_subtitle", false, true, "sub"},
            {"eia_608", false, false, "srt"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CodecUtils::isTextSubtitleCodec(optionalText(c.codec)), c.text) << c.codec;
        EXPECT_EQ(CodecUtils::isImageSubtitleCodec(optionalText(c.codec)), c.image) << c.codec;
        // Transcodable means exactly text or image, so a codec added to either class has to count
        // here as well.
        EXPECT_EQ(CodecUtils::isTranscodableSubtitleCodec(optionalText(c.codec)), c.text || c.image) << c.codec;
        EXPECT_EQ(CodecUtils::getSubtitleExtension(optionalText(c.codec)), QString::fromUtf8(c.extension)) << c.codec;
    }
    // A missing codec name is not transcodable.
    EXPECT_FALSE(CodecUtils::isTranscodableSubtitleCodec(std::nullopt));
}
