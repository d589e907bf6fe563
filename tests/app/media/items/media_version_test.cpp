/*
 * Checks the parts of a media version that other code relies on: its label, its signature, the
 * search for a remembered signature, whether it can be played, and its JSON. The signature written
 * by one method has the same resolution:codec:container form that the search takes apart. Rating
 * records and the conversion from bits to kilobits are checked here too.
 */
#include "app/i18n/locale_settings.h"
#include "app/media/items/media_version.h"
#include "app/utils/errors.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// A null argument leaves its field unset, so a test can build a version with just the facts it
// needs.
MediaVersion version(const char *res, const char *codec, const char *container)
{
    MediaVersion v{.id = QStringLiteral("v")};
    if (res)
        v.videoResolution = QString::fromLatin1(res);
    if (codec)
        v.videoCodec = QString::fromLatin1(codec);
    if (container)
        v.container = QString::fromLatin1(container);
    return v;
}

// Each flag has three states, and nullopt means not known, which isPlayable treats differently
// from false.
MediaPart part(std::optional<bool> accessible, std::optional<bool> exists)
{
    return MediaPart{.id = QStringLiteral("p"), .accessible = accessible, .exists = exists};
}

} // namespace

TEST(MediaVersion, LabelsResolutionCodecContainerAndBitrate)
{
    const i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    MediaVersion v = version("1080", "h264", "mkv");
    // Kept in kilobits per second: 8000 is shown as 8.0 Mbps, while 700 further down stays in
    // kbps.
    v.bitrate = 8000;
    EXPECT_EQ(v.displayLabel(texts), QStringLiteral("1080p H.264 MKV (8.0 Mbps)"));
    v.name = QStringLiteral("Extended");
    EXPECT_EQ(v.displayLabel(texts), QString::fromUtf8("Extended · 1080p H.264 MKV (8.0 Mbps)"));

    // With no facts the label is "Unknown", and a name alone replaces it. Once a bitrate is known,
    // "Unknown" returns as the technical half, after the name.
    MediaVersion bare{.id = QStringLiteral("x")};
    EXPECT_EQ(bare.displayLabel(texts), QStringLiteral("Unknown"));
    bare.name = QStringLiteral("Extra");
    EXPECT_EQ(bare.displayLabel(texts), QStringLiteral("Extra"));
    bare.bitrate = 700;
    EXPECT_EQ(bare.displayLabel(texts), QString::fromUtf8("Extra · Unknown (700 kbps)"));

    // Height 720 stands in for the missing resolution text. The codec hvc1 has no friendly name
    // here and is just upper-cased.
    MediaVersion byHeight{.id = QStringLiteral("h"), .height = 720, .videoCodec = QStringLiteral("hvc1")};
    EXPECT_EQ(byHeight.displayLabel(texts), QStringLiteral("720p HVC1"));
    EXPECT_EQ(version("4k", "hevc", nullptr).displayLabel(texts), QStringLiteral("4K HEVC"));
}

TEST(MediaVersion, SignatureAndResolutionHeight)
{
    EXPECT_EQ(version("4K", "HEVC", "mkv").signature(), QStringLiteral("4k:hevc:mkv"));
    // Missing pieces stay as empty slots, so a signature still has its two colons and splits into
    // three.
    EXPECT_EQ(version(nullptr, nullptr, nullptr).signature(), QStringLiteral("::"));

    MediaVersion v = version("HD ", nullptr, nullptr);
    // A height of 0 counts as unset, so the text decides; "HD " is trimmed and matched without
    // regard to case, giving 720. A real height such as 1608 wins over the text.
    v.height = 0;
    EXPECT_EQ(v.resolutionHeight(), 720);
    v.height = 1608;
    EXPECT_EQ(v.resolutionHeight(), 1608);
    EXPECT_EQ(version("1080", nullptr, nullptr).resolutionHeight(), 1080);
    // Plain digits and names such as 8k are understood, but digits followed by p are not.
    EXPECT_EQ(version("1080p", nullptr, nullptr).resolutionHeight(), std::nullopt);
    EXPECT_EQ(version("8k", nullptr, nullptr).resolutionHeight(), 4320);
    EXPECT_EQ(version("", nullptr, nullptr).resolutionHeight(), std::nullopt);
}

TEST(MediaVersion, FindsTheBestMatchPassByPass)
{
    // The list holds 1080 at index 0 and 4k at index 1. Resolution has to agree: "720:h264:mkv"
    // shares codec and container with the first version and still finds nothing.
    const QList<MediaVersion> versions = {version("1080", "h264", "mkv"), version("4k", "hevc", "mkv")};
    const struct
    {
        // Ordered by preference: when two entries both match a version, the earlier entry decides,
        // so swapping them changes the answer from 0 to 1. A malformed entry is skipped and the
        // next one is tried.
        QStringList remembered;
        std::optional<int> expected;
    } cases[] = {
            {{"4k:hevc:mp4"}, 1}, // resolution and codec
            {{"4k:av1:mp4"}, 1}, // resolution alone
            {{"720:h264:mkv"}, std::nullopt},
            {{"a:b"}, std::nullopt}, // not three pieces
            {{"1080:h264:mkv", "4k:hevc:mkv"}, 0},
            {{"4k:hevc:mkv", "1080:h264:mkv"}, 1},
            {{"a:b", "1080:h264:mkv"}, 0},
            {{}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MediaVersion::findMatchingIndex(versions, c.remembered), c.expected)
                << c.remembered.join(',').toStdString();
    EXPECT_EQ(MediaVersion::findMatchingIndex({}, {"1080:h264:mkv"}), std::nullopt);
}

TEST(MediaVersion, PlayableUnlessEveryPartIsUnavailable)
{
    // A version without parts counts as playable, since nothing says it is unavailable.
    EXPECT_TRUE(MediaVersion{.id = QStringLiteral("v")}.isPlayable());
    EXPECT_FALSE((MediaVersion{.id = QStringLiteral("v"), .parts = {part(std::nullopt, false)}}).isPlayable());
    // The first part is inaccessible, but the second has no flags set, and one such part is
    // enough.
    EXPECT_TRUE((MediaVersion{.id = QStringLiteral("v"),
                              .parts = {part(false, std::nullopt), part(std::nullopt, std::nullopt)}})
                        .isPlayable());
}

TEST(MediaVersion, JsonOfVersionPartRoleAndRating)
{
    MediaVersion v{.id = QStringLiteral("v1"), .height = 1080, .bitrate = 8000};
    // The part is given a stream to show that streams are not written to the JSON; unset flags are
    // left out as well.
    v.parts = {MediaPart{.id = QStringLiteral("p1"),
                         .file = QStringLiteral("/m/a.mkv"),
                         .exists = true,
                         .streams = {MediaStream{.id = QStringLiteral("s")}}}};
    EXPECT_EQ(v.toJson().dump(),
              R"({"id":"v1","height":1080,"bitrate":8000,"parts":[{"id":"p1","file":"/m/a.mkv","exists":true}]})");
    // The parts array is written even when it is empty, unlike the unset optional fields.
    EXPECT_EQ((MediaVersion{.id = QStringLiteral("v2")}).toJson().dump(), R"({"id":"v2","parts":[]})");
    EXPECT_EQ((MediaRole{.tag = QStringLiteral("Al"), .role = QStringLiteral("Neil")}).toJson().dump(),
              R"({"tag":"Al","role":"Neil"})");
    EXPECT_EQ((MediaRatingSource{QStringLiteral("imdb"), 8, std::nullopt}).toJson().dump(),
              R"({"source":"imdb","value":8.0})");
}

TEST(MediaRatingSource, ReadsRecordsAndRefusesWrongTypes)
{
    // An integer value is accepted and widened to a double, so 7 reads as 7.0.
    const auto full = MediaRatingSource::fromJson(Json{{"source", "imdb"}, {"value", 7}, {"votes", 12}});
    ASSERT_TRUE(full);
    EXPECT_DOUBLE_EQ(full->value, 7.0);
    EXPECT_EQ(full->votes, 12);
    // A missing source or value gives no record, while missing votes just stay unset. Wrong types
    // throw instead: text "1" is not parsed as a number, and 1.5 votes are not cut to 1.
    EXPECT_FALSE(MediaRatingSource::fromJson(Json{{"source", "imdb"}}));
    EXPECT_FALSE(MediaRatingSource::fromJson(Json{{"value", 1.5}}));
    EXPECT_FALSE(MediaRatingSource::fromJson(Json{{"source", "imdb"}, {"value", 1.5}})->votes);
    EXPECT_THROW(MediaRatingSource::fromJson(Json{{"source", 3}, {"value", 1}}), TypeError);
    EXPECT_THROW(MediaRatingSource::fromJson(Json{{"source", "a"}, {"value", "1"}}), TypeError);
    EXPECT_THROW(MediaRatingSource::fromJson(Json{{"source", "a"}, {"value", 1}, {"votes", 1.5}}), TypeError);
}

TEST(MediaVersion, BitsPerSecondToKilobits)
{
    // Rounds to the nearest kilobit: 1500 is 1.5 and becomes 2, 1499 becomes 1. Zero and negative
    // rates count as unknown.
    EXPECT_EQ(bitrateKbpsFromBps(1500), 2);
    EXPECT_EQ(bitrateKbpsFromBps(1499), 1);
    EXPECT_EQ(bitrateKbpsFromBps(0), std::nullopt);
    EXPECT_EQ(bitrateKbpsFromBps(-5), std::nullopt);
    EXPECT_EQ(bitrateKbpsFromBps(std::nullopt), std::nullopt);
}
