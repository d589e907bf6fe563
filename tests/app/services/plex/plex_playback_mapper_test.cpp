/*
 * Checks how a metadata record turns into what playback needs: the chosen version and part, the
 * stream address, tracks, chapters, skip markers and file details. The playback tests share one
 * record with three versions, which play() feeds to the parser together with a selection, a base
 * address and a token. Choosing a version comes first and choosing a part inside it second;
 * address and source info follow from that pair. The cache readers use the same record shape but
 * yield neither an address nor a choice by playability. The file info tests cover the stream
 * reader and the walk that numbers the streams.
 */
#include "app/services/playback/file_info_parser.h"
#include "app/services/plex/plex_playback_mapper.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/models/plex/plex_json_trees.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::jsonTree;

namespace {

using zorvan::test::q;

// Three versions; version 0's parts are all missing, version 2 has two parts
// of which the first cannot be reached.
const char *const threeVersions = R"({"Media": [
    {"id": 10, "videoResolution": "4k", "videoCodec": "hevc", "container": "mkv",
     "Part": [{"id": 100, "key": "/library/parts/100/file.mkv", "exists": false}]},
    {"id": 11, "videoResolution": "1080", "videoCodec": "h264", "container": "mp4", "aspectRatio": "1.78",
     "Part": {"id": 110, "key": "/library/parts/110/file.mp4",
              "Stream": [{"streamType": 1, "width": 1920, "height": 1080, "frameRate": 25},
                         {"streamType": 2, "id": 5, "codec": "aac", "selected": 1},
                         {"streamType": 2, "codec": "ac3"},
                         {"streamType": 3, "id": 7, "key": "/library/streams/7", "forced": "1"}]}},
    {"id": 12, "videoResolution": "720", "Part": [{"id": 120, "key": "/p/120", "accessible": false},
                                                   {"id": 121, "key": "/p/121"}]}],
    "Chapter": [{"id": 1, "tag": "Intro", "startTimeOffset": 0, "endTimeOffset": 90000}]})";

// Collects each change of version the parser reports, as a pair of the index it left and the index
// it took.
struct Fallback
{
    QList<std::pair<int, int>> calls;
};

// Takes the selection by value, so filling in the address and the token leaves the caller's table
// row untouched. The callback is installed only when a recorder is given; it holds a bare pointer,
// so the recorder must outlive the call.
PlexVideoPlaybackData play(const char *json, PlexPlaybackSelection selection, Fallback *fallback = nullptr)
{
    selection.serverBaseUrl = q("https://10-0-0-2.abc.plex.direct:32400");
    selection.accessToken = q("T");
    if (fallback)
        selection.onVersionFallback = [fallback](int from, int to) { fallback->calls.append({from, to}); };
    return parsePlexVideoPlaybackDataFromJson(jsonTree<JsonValue>(json), selection);
}

} // namespace

// A source id is tried first, then the signature, then the index. The signature joins resolution,
// codec and container with colons, so "720::" fits version 2, which lists just a resolution. The
// source id is trimmed, so " 11 " finds the version with id 11, and the unknown 99 leaves the
// decision to the signature.
TEST(PlexPlaybackData, ChoosesAPlayableVersionAndPart)
{
    const struct
    {
        const char *name;
        PlexPlaybackSelection selection;
        int mediaIndex;
        int partIndex;
        QList<std::pair<int, int>> fallbacks;
    } cases[] = {
            {"requested version", {.requestedMediaIndex = 1}, 1, 0, {}},
            {"index beyond the list becomes 0, which is unplayable", {.requestedMediaIndex = 7}, 1, 0, {{0, 1}}},
            {"the first part cannot be reached", {.requestedMediaIndex = 2}, 2, 1, {}},
            {"signature match", {.requestedMediaIndex = 1, .preferredVersionSignature = q("720::")}, 2, 1, {}},
            {"source id wins over the signature",
             {.requestedMediaIndex = 2, .preferredVersionSignature = q("720::"), .selectedMediaSourceId = q(" 11 ")},
             1,
             0,
             {}},
            {"unknown source id falls back to the signature",
             {.requestedMediaIndex = 1, .preferredVersionSignature = q("720::"), .selectedMediaSourceId = q("99")},
             2,
             1,
             {}},
    };
    for (const auto &c : cases) {
        // Made anew for each row, so calls from one case cannot appear in the next.
        Fallback fallback;
        const PlexVideoPlaybackData data = play(threeVersions, c.selection, &fallback);
        EXPECT_EQ(data.availableVersions.size(), 3) << c.name;
        EXPECT_EQ(data.mediaIndex, c.mediaIndex) << c.name;
        EXPECT_EQ(data.partIndex, c.partIndex) << c.name;
        // Only a change of version is reported. Index 2 moves from part 0 to part 1 within the
        // same version and records no call, whereas index 7 becomes 0 and then moves on, recording
        // 0 to 1.
        EXPECT_EQ(fallback.calls, c.fallbacks) << c.name;
        EXPECT_TRUE(data.hasValidVideoUrl()) << c.name;
    }
}

TEST(PlexPlaybackData, BuildsTheTokenisedUrlAndTheSourceInfo)
{
    Fallback fallback;
    // The empty selection asks for version 0, whose only part does not exist, so everything
    // checked below comes from version 1.
    const PlexVideoPlaybackData data = play(threeVersions, {}, &fallback);
    EXPECT_EQ(fallback.calls, (QList<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(data.videoUrl, q("https://10-0-0-2.abc.plex.direct:32400/library/parts/110/file.mp4?X-Plex-Token=T"));
    ASSERT_TRUE(data.mediaInfo);
    const MediaSourceInfo &info = *data.mediaInfo;
    EXPECT_EQ(info.videoUrl, *data.videoUrl);
    EXPECT_EQ(info.partId, 110);
    // Names the version, as text, while partId above is the number of the part inside it.
    EXPECT_EQ(info.mediaSourceId, q("11"));
    EXPECT_EQ(info.aspectRatio, 1.78);
    ASSERT_EQ(info.audioTracks.size(), 1); // the audio stream without an id is skipped
    EXPECT_EQ(info.audioTracks[0].id, 5);
    EXPECT_EQ(info.audioTracks[0].selected, true);
    ASSERT_EQ(info.subtitleTracks.size(), 1);
    EXPECT_EQ(info.subtitleTracks[0].key, q("/library/streams/7"));
    EXPECT_TRUE(info.subtitleTracks[0].forced);
    ASSERT_TRUE(info.displayCriteria);
    EXPECT_EQ(info.displayCriteria->fps, 25.0);
    // The video stream names no transfer function, so this is the default and not a value read
    // from the record.
    EXPECT_EQ(info.displayCriteria->transfer, q("bt709"));
    // Chapters sit beside Media at the top of the record and so do not depend on which version was
    // chosen.
    ASSERT_EQ(info.chapters.size(), 1);
    EXPECT_EQ(info.chapters[0].title, q("Intro"));

    // Nothing playable: the first choice stays and its first part is used.
    const PlexVideoPlaybackData stuck = play(R"({"Media": [{"id": 1, "Part": [{"key": "/a", "exists": false}]},
        {"id": 2, "Part": [{"key": "/b", "accessible": false}]}]})",
                                             {.requestedMediaIndex = 1}, &fallback);
    EXPECT_EQ(stuck.mediaIndex, 1);
    // An address is still built from the second version's unreachable part, so a valid address
    // does not prove that the file can be reached.
    EXPECT_EQ(stuck.videoUrl, q("https://10-0-0-2.abc.plex.direct:32400/b?X-Plex-Token=T"));

    // A part without a key cannot yield an address, and then there is no source info either. The
    // version is still listed, so it can be shown.
    const PlexVideoPlaybackData keyless = play(R"({"Media": [{"id": 1, "Part": [{"id": 3}]}]})", {});
    EXPECT_FALSE(keyless.hasValidVideoUrl());
    EXPECT_FALSE(keyless.mediaInfo);
    EXPECT_EQ(keyless.availableVersions.size(), 1);

    const PlexVideoPlaybackData none = play(R"({"title": "x"})", {});
    EXPECT_TRUE(none.availableVersions.isEmpty());
    EXPECT_FALSE(none.videoUrl);
    // A null record gives an empty result and does not throw.
    EXPECT_FALSE(parsePlexVideoPlaybackDataFromJson(Json(), PlexPlaybackSelection{}).videoUrl);
}

TEST(PlexPlaybackData, LogsThePartChoiceOnlyForSeveralParts)
{
    // The level is set before playing so that the selection line is recorded. The log buffer is
    // static and outlives a single test, hence the clearing before the first count.
    setLoggerLevel(true);
    MemoryLogOutput::clearLogs();
    play(R"({"Media": [{"id": 1, "Part": [{"id": 3, "key": "/a"}]}]})", {});
    // Reads the log afresh at each call and filters by prefix, so unrelated messages do not
    // disturb the counts.
    const auto selectionLines = [] {
        QStringList lines;
        for (const LogEntry &entry : MemoryLogOutput::getLogs())
            if (entry.message.startsWith(QLatin1String("Plex playback part selection: ")))
                lines.append(entry.message);
        return lines;
    };
    EXPECT_TRUE(selectionLines().isEmpty());
    play(R"({"Media": [{"id": 1, "Part": [{"id": 3, "key": "/a", "exists": false}, {"id": 4, "key": "/b"}]}]})", {});
    // The first play added no such line, so this single one belongs to the second play.
    ASSERT_EQ(selectionLines().size(), 1);
    // Flags that the record leaves out are printed as null and count as playable; an explicit
    // false rules a part out, which is why the choice is the second part.
    EXPECT_EQ(
            selectionLines().first(),
            q("Plex playback part selection: Media[0].Part[0] id=3 key=/a exists=false accessible=null playable=false; "
              "Media[0].Part[1] id=4 key=/b exists=null accessible=null playable=true selected"));
}

TEST(PlexPlaybackData, CachedSourceInfoAndExtras)
{
    const Json cached = test::jsonTree<Json>(threeVersions);
    // An index outside the list, on either side, is read as version 0. Nothing here moves on to a
    // playable version, even though that version's part is marked as not existing.
    for (const int index : {-1, 7}) {
        const std::optional<MediaSourceInfo> info = plexMediaSourceInfoFromCacheJson(cached, index);
        ASSERT_TRUE(info) << index;
        EXPECT_TRUE(info->videoUrl.isEmpty());
        EXPECT_TRUE(info->audioTracks.isEmpty()) << index; // version 0's first part lists no streams
    }
    // Tracks are read for the requested version, but chapters and part id stay empty although the
    // record has both; chapters have a reader of their own.
    const std::optional<MediaSourceInfo> second = plexMediaSourceInfoFromCacheJson(cached, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->audioTracks.size(), 1);
    EXPECT_TRUE(second->chapters.isEmpty());
    EXPECT_FALSE(second->partId);
    EXPECT_FALSE(plexMediaSourceInfoFromCacheJson(test::jsonTree<Json>(R"({"Media": []})"), 0));
    // A version without any part gives no result, just like a record without versions.
    EXPECT_FALSE(plexMediaSourceInfoFromCacheJson(test::jsonTree<Json>(R"({"Media": [{"id": 1}]})"), 0));

    const Json withMarkers = test::jsonTree<Json>(R"({"Chapter": [{"id": 1, "tag": "Opening", "startTimeOffset": "0"},
        {"id": 2, "title": "Part 1", "startTimeOffset": 60000}, {"tag": "no id"},
        {"id": 3, "tag": "Ending", "startTimeOffset": 1200000, "endTimeOffset": 1260000}],
        "Marker": [{"id": 9, "type": "intro", "startTimeOffset": 1000, "endTimeOffset": 50000},
                   {"id": 10, "type": "credits", "startTimeOffset": 1250000}]})");
    // The chapter without an id is left out, so 3 of the 4 remain. Of the two markers, the credits
    // one has no end and is dropped.
    EXPECT_EQ(plexChaptersFromCacheJson(withMarkers).size(), 3);
    EXPECT_EQ(plexMarkersFromCacheJson(withMarkers).size(), 1);
    // Server markers come first and chapters fill the gaps. The intro is the server's, 1000 to
    // 50000, not the "Opening" chapter. The credits marker is unusable without an end, so the
    // "Ending" chapter supplies 1200000 to 1260000.
    const PlaybackExtras serverFirst = plexPlaybackExtrasFromCacheJson(withMarkers, {});
    QStringList markers;
    for (const MediaMarker &m : serverFirst.markers)
        markers.append(QStringLiteral("%1 %2-%3").arg(m.type).arg(m.startTimeOffset).arg(m.endTimeOffset));
    EXPECT_EQ(markers, (QStringList{q("intro 1000-50000"), q("credits 1200000-1260000")}));
    // With the fallback forced, the intro is taken from the "Opening" chapter even though the
    // server has a usable marker.
    const PlaybackExtras chaptersFirst = plexPlaybackExtrasFromCacheJson(withMarkers, {.forceChapterFallback = true});
    ASSERT_EQ(chaptersFirst.markers.size(), 2);
    EXPECT_EQ(chaptersFirst.markers[0].startTimeOffset, 0);
    EXPECT_EQ(chaptersFirst.markers[0].endTimeOffset, 60000); // to the next chapter's start
    // A field of the wrong type is an error for the caller, unlike a chapter without an id, which
    // is skipped.
    EXPECT_THROW(plexChaptersFromCacheJson(test::jsonTree<Json>(R"({"Chapter": [{"id": 1, "thumb": 3}]})")), TypeError);
}

TEST(PlexFileInfo, ReadsVersionsPartsAndNumberedStreams)
{
    const std::optional<MediaFileInfo> info = parsePlexFileInfoFromJson(jsonTree<JsonValue>(R"({"Media": [
        {"id": 1, "proxyType": 42, "deletedAt": 0, "bitrate": "8000", "Part": [{"id": 2, "size": 100,
         "Stream": [{"streamType": 2, "id": 20}, {"streamType": 3, "id": 30, "key": "/s"},
                    {"streamType": 2, "id": 21}, {"streamType": 1, "DOVIPresent": true, "DOVIProfile": 8,
                     "DOVIBLCompatID": 4, "colorTrc": "smpte2084"}]}]},
        {"id": 3, "proxyType": 0}, {"id": 4}]})"));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->versions.size(), 3);
    const MediaFileVersion &v = info->versions[0];
    // Three states are kept apart: 42 means optimized, 0 means not, and an absent proxyType stays
    // unset.
    EXPECT_EQ(v.isOptimizedVersion, true);
    EXPECT_EQ(info->versions[1].isOptimizedVersion, false);
    EXPECT_EQ(info->versions[2].isOptimizedVersion, std::nullopt);
    // Zero is a real time, the start of the epoch, and must not be taken for an absent value.
    EXPECT_EQ(v.deletedAt, QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime));
    EXPECT_EQ(v.bitrate, 8000);
    ASSERT_EQ(v.parts.size(), 1);
    const QList<MediaStreamDetails> &streams = v.parts[0].streams;
    ASSERT_EQ(streams.size(), 4);
    // Ordinals count from 1 within each stream type. The subtitle between the two audio streams
    // has its own 1, and the second audio stream is 2.
    EXPECT_EQ(streams[0].ordinal, 1);
    EXPECT_EQ(streams[1].ordinal, 1);
    // A subtitle stream that has a key of its own counts as external.
    EXPECT_EQ(streams[1].external, true);
    EXPECT_EQ(streams[2].ordinal, 2);
    // The base layer's compatibility id decides: 4 means HLG, even though the stream's colorTrc
    // names the HDR10 curve.
    EXPECT_EQ(streams[3].videoRange, MediaVideoRange::dolbyVisionHlg);

    EXPECT_FALSE(parsePlexFileInfoFromJson(jsonTree<JsonValue>(R"({"Media": []})")));
    EXPECT_THROW(parsePlexFileInfoFromJson(jsonTree<JsonValue>(R"({"Media": [{"videoCodec": 7}]})")), TypeError);
}

// Dolby Vision is looked at before the transfer curve. Compatibility id 1 gives an HDR10 base and
// 0 gives none, while profile 7 counts as HDR10 without any id. The text "0" for DOVIPresent means
// false, so that row falls through to its curve, matched in any case. An audio stream has no
// range, whatever curve it names.
TEST(PlexFileInfo, VideoRangeAndDolbyVisionOfAStream)
{
    const struct
    {
        const char *stream;
        MediaVideoRange range;
        bool dolbyVision;
    } cases[] = {
            {R"({"streamType": 1, "DOVIPresent": true, "DOVIProfile": 8, "DOVIBLCompatID": 1})",
             MediaVideoRange::dolbyVisionHdr10, true},
            {R"({"streamType": 1, "DOVIPresent": true, "DOVIProfile": 5, "DOVIBLCompatID": 0})",
             MediaVideoRange::dolbyVision, true},
            {R"({"streamType": 1, "DOVIPresent": true, "DOVIProfile": 7})", MediaVideoRange::dolbyVisionHdr10, true},
            {R"({"streamType": 1, "DOVIPresent": "0", "DOVIProfile": 8, "colorTrc": "SMPTE2084"})",
             MediaVideoRange::hdr10, false},
            {R"({"streamType": 1})", MediaVideoRange::unknown, false},
            {R"({"streamType": 1, "colorTrc": "bt709"})", MediaVideoRange::sdr, false},
            {R"({"streamType": 2, "colorTrc": "smpte2084"})", MediaVideoRange::unknown, false},
    };
    for (const auto &c : cases) {
        const MediaStreamDetails d = plexStreamDetails(test::jsonTree<Json>(c.stream), 1);
        EXPECT_EQ(d.videoRange, c.range) << c.stream;
        EXPECT_EQ(d.dolbyVision.has_value(), c.dolbyVision) << c.stream;
    }
}

TEST(PlexFileInfo, StreamWalkSkipsRejectedTracksButKeepsTheirNumbers)
{
    QList<std::pair<int, int>> seen;
    // Wraps the real reader to record type and ordinal of each track it is asked to build. The
    // walk takes any type with these three methods, so no base class is needed.
    struct CountingReader
    {
        // A pointer, because the reading methods are const and must still be able to add to the
        // list.
        QList<std::pair<int, int>> *seen;
        std::optional<FileInfoStreamType> typeOf(const Json &s) const { return PlexFileInfoStreamReader::typeOf(s); }
        MediaAudioTrack toAudioTrack(const Json &s, int ordinal) const
        {
            // Recorded before the real reader runs, since that throws for a track without an id
            // and the attempt would otherwise leave no trace.
            seen->append({2, ordinal});
            return PlexFileInfoStreamReader::toAudioTrack(s, ordinal);
        }
        MediaSubtitleTrack toSubtitleTrack(const Json &s, int ordinal) const
        {
            seen->append({3, ordinal});
            return PlexFileInfoStreamReader::toSubtitleTrack(s, ordinal);
        }
    };
    const Json streams =
            test::jsonTree<Json>(R"([{"streamType": 2}, "x", {"streamType": 2, "id": 8}, {"streamType": 3, "id": "9"},
        {"streamType": 1, "id": 1}, {"streamType": 1, "id": 2}])");
    int malformed = 0;
    // Having a callback makes the walk go on after a rejected track; the exception is handed over
    // and counted here.
    const MalformedStreamCallback<Json> count = [&](std::exception_ptr, const Json &) { ++malformed; };
    const FileInfoStreams<Json> walked = walkStreams(streams, CountingReader{&seen}, count);
    // Just the audio stream without an id counts as malformed. The bare "x" is passed over without
    // a report.
    EXPECT_EQ(malformed, 1);
    // The rejected audio stream used up number 1, so the accepted one is 2. Giving 1 to the
    // accepted track would shift it against the numbering of the streams in the file.
    EXPECT_EQ(seen, (QList<std::pair<int, int>>{{2, 1}, {2, 2}, {3, 1}}));
    ASSERT_EQ(walked.audioTracks.size(), 1);
    EXPECT_EQ(walked.audioTracks[0].id, 8);
    EXPECT_EQ(walked.subtitleTracks[0].id, 9);
    ASSERT_TRUE(walked.videoStream);
    // With two video streams in the list, the first one is kept.
    EXPECT_EQ((*walked.videoStream)["id"], 1);
    // Without a callback the first rejected track ends the walk and its exception reaches the
    // caller.
    EXPECT_THROW(walkStreams(streams, PlexFileInfoStreamReader{}), FormatException);
}
