/*
 * Checks how a PlaybackSession settles the quality and media source in effect from the playback
 * context and the caller's wishes, and that changing the subtitle selection yields a new session
 * and leaves the old one as it was.
 */
#include "app/services/playback/playback_session.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

PlaybackContext contextWith(PlaybackInitializationResult result)
{
    return PlaybackContext{.metadata =
                                   MediaItem::create(MediaBackend::jellyfin, QStringLiteral("42"), MediaKind::movie),
                           .result = std::move(result)};
}

MediaVersion versionWithId(const char *id)
{
    MediaVersion v;
    v.id = QString::fromLatin1(id);
    return v;
}

} // namespace

// The source id in the result comes first, then the id of the selected version, then the caller's
// own id. With versions v1 and v2, index 1 gives v2, while 2 and -1 lie outside and give
// "previous". A fallback to direct play also turns the requested 4 Mbps preset into original.
TEST(PlaybackSession, QualityAndSourceInEffect)
{
    struct Case
    {
        const char *name;
        std::optional<TranscodeFallbackReason> fallback;
        std::optional<QString> resultSourceId;
        int selectedIndex;
        TranscodeQualityPreset expectedQuality;
        std::optional<QString> expectedSource;
    };
    const Case cases[] = {
            {"a 4 Mbps transcode that fell back to direct play", TranscodeFallbackReason::directPlayOnly, "ms-9", 0,
             TranscodeQualityPreset::original, "ms-9"},
            {"the second of two versions", std::nullopt, std::nullopt, 1, TranscodeQualityPreset::p720_4mbps, "v2"},
            {"an index past the versions: the caller's id", std::nullopt, std::nullopt, 2,
             TranscodeQualityPreset::p720_4mbps, "previous"},
            {"a negative index", std::nullopt, std::nullopt, -1, TranscodeQualityPreset::p720_4mbps, "previous"},
    };
    for (const Case &c : cases) {
        PlaybackInitializationResult result;
        result.availableVersions = {versionWithId("v1"), versionWithId("v2")};
        result.transcodeFallbackReason = c.fallback;
        result.mediaSourceId = c.resultSourceId;
        result.selectedMediaIndex = c.selectedIndex;
        const PlaybackSession session = PlaybackSession::fromContext(contextWith(result), QStringLiteral("previous"),
                                                                     TranscodeQualityPreset::p720_4mbps, std::nullopt);
        EXPECT_EQ(session.qualityPreset, c.expectedQuality) << c.name;
        EXPECT_EQ(session.selectedMediaSourceId, c.expectedSource) << c.name;
    }

    const PlaybackSession session =
            PlaybackSession::fromContext(contextWith({}), std::nullopt, TranscodeQualityPreset::original, std::nullopt);
    // Off is a selection of its own: the copy holds a value that says off, whereas the source
    // session still has no selection at all.
    const PlaybackSession withOff = session.withSubtitleSelection(PlaybackSubtitleSelection::empty());
    ASSERT_TRUE(withOff.subtitleSelection.has_value());
    EXPECT_TRUE(withOff.subtitleSelection->isOff());
    EXPECT_EQ(withOff.qualityPreset, session.qualityPreset);
    EXPECT_FALSE(session.subtitleSelection.has_value());
}
