/*
 * Tests the decisions TrackControlsState and TrackFilterHelper make about subtitles, without a
 * player or any widgets. Pseudo tracks are filtered out first. A subtitle column is then justified
 * by a real player track, by a possible subtitle search, or by source subtitles that a switching
 * callback can reach. Direct play and transcoding reach the source subtitles by different ways,
 * and the tests switch the flags one after another to show which way is open.
 */
#include "app/video_controls/track_controls_state.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

TrackControlsState stateFor(MediaBackend backend)
{
    return TrackControlsState{.metadata = MediaItem::create(backend, QStringLiteral("42"), MediaKind::movie)};
}

// A source stream needs just its id here, as sidecars are matched to streams by that number.
MediaSubtitleTrack stream(int id)
{
    MediaSubtitleTrack t;
    t.id = id;
    return t;
}

TEST(TrackFilterHelper, DropsThePlayersPseudoTracks)
{
    // The pseudo entries stand between the real ones, so the result also shows that filtering
    // keeps the order: 2 before 1.
    const QList<SubtitleTrack> tracks = {SubtitleTrack{.id = QStringLiteral("auto")}, SubtitleTrack{.id = "2"},
                                         SubtitleTrack::off(), SubtitleTrack{.id = "1"}};
    QStringList ids;
    for (const SubtitleTrack &t : TrackFilterHelper::filterTracks(tracks))
        ids << t.id;
    EXPECT_EQ(ids, (QStringList{"2", "1"}));
    EXPECT_FALSE(TrackFilterHelper::hasTracks(QList<AudioTrack>{AudioTrack{.id = QStringLiteral("no")}}));
    // Having no track information yet gives an empty list, and the extractor has nothing to read.
    EXPECT_TRUE(
            TrackFilterHelper::extractAndFilterTracks(std::nullopt, [](const Tracks &t) { return t.audio; }).isEmpty());
}

TEST(TrackControlsState, SubtitleSearchNeedsAPlexItemWithItsIdAndServer)
{
    struct Case
    {
        const char *name;
        QString ratingKey;
        std::optional<QString> serverId;
        bool plexBacked;
        bool canSearch;
    };
    // The first row meets all conditions and each later row breaks one of them. An empty rating
    // key and a null server string count as missing, just like an absent optional.
    const Case cases[] = {
            {"Plex item", "42", QStringLiteral("s1"), true, true},
            {"Jellyfin item", "42", QStringLiteral("s1"), false, false},
            {"no rating key", "", QStringLiteral("s1"), true, false},
            {"no server", "42", std::nullopt, true, false},
            {"blank server", "42", QString(), true, false},
    };
    for (const Case &c : cases) {
        TrackControlsState state = stateFor(MediaBackend::plex);
        state.ratingKey = c.ratingKey;
        state.serverId = c.serverId;
        state.isPlexBacked = c.plexBacked;
        EXPECT_EQ(state.canSearchSubtitles(), c.canSearch) << c.name;
        // Without any subtitle track the column exists only for the search.
        EXPECT_EQ(state.hasSubtitleControls(std::nullopt), c.canSearch) << c.name;
    }
}

TEST(TrackControlsState, SourceSubtitlesCountWhereThePlayerCanReachThem)
{
    TrackControlsState state = stateFor(MediaBackend::jellyfin);
    state.sourceSubtitleTracks = {stream(3), stream(4), stream(5)};
    // Stream 4 has no sidecar, and the sidecars are listed in the reverse of the stream order, so
    // the result below shows both the matching and the ordering.
    state.subtitleSidecars = {PlaybackSubtitleSidecar{.streamId = 5}, PlaybackSubtitleSidecar{.streamId = 3}};
    // No switching action: neither the stream nor the sidecars can be chosen.
    EXPECT_FALSE(state.canUseSourceSubtitles());
    EXPECT_TRUE(state.directPlaySourceSidecars().isEmpty());
    EXPECT_FALSE(state.hasSubtitleControls(Tracks{}));

    // The callback's presence is what counts; it is never awaited here.
    state.onSourceSubtitleSelected = [](PlaybackSourceSubtitleChoice) -> QCoro::Task<void> { co_return; };
    QList<int> sidecarIds;
    for (const MediaSubtitleTrack &t : state.directPlaySourceSidecars())
        sidecarIds << t.id;
    EXPECT_EQ(sidecarIds, (QList<int>{3, 5})); // in the source's order
    // In direct play the streams themselves stay out of reach, so the two sidecars alone justify
    // the column.
    EXPECT_FALSE(state.canUseSourceSubtitles());
    EXPECT_TRUE(state.hasSubtitleControls(std::nullopt));

    // Transcoding swaps the two ways: the sidecar list empties and the source streams become
    // selectable.
    state.isTranscoding = true;
    EXPECT_TRUE(state.directPlaySourceSidecars().isEmpty());
    EXPECT_TRUE(state.canUseSourceSubtitles());

    // A live item reaches its source subtitles without the transcoding flag.
    TrackControlsState live = stateFor(MediaBackend::plex);
    live.isLive = true;
    live.sourceSubtitleTracks = {stream(1)};
    live.onSourceSubtitleSelected = [](PlaybackSourceSubtitleChoice) -> QCoro::Task<void> { co_return; };
    EXPECT_TRUE(live.canUseSourceSubtitles());
}

TEST(TrackControlsState, RealPlayerSubtitlesAloneAreEnough)
{
    const TrackControlsState state = stateFor(MediaBackend::jellyfin);
    // The off entry is no real track, so a list holding nothing else gives no column.
    EXPECT_FALSE(state.hasSubtitleControls(Tracks{.audio = {}, .subtitle = {SubtitleTrack::off()}}));
    EXPECT_TRUE(state.hasSubtitleControls(Tracks{.audio = {}, .subtitle = {SubtitleTrack{.id = QStringLiteral("1")}}}));
}

} // namespace
