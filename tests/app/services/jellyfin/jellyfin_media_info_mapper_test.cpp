/*
 * Runs small hand-written server records through the Jellyfin mappers and the file info parser,
 * and checks the tracks, chapters, markers, trickplay sets, versions and file details that come
 * out. The typed tests repeat the same input for the tree types in test::BothJsonTrees, so a rule
 * has to hold whichever way the JSON is stored. Three conventions run through the expectations:
 * server ticks become milliseconds by dividing by 10000, list entries of the wrong kind are
 * skipped, and ids made from a position still count the skipped entries. ASSERT guards a size or
 * an optional before the lines that index or dereference it.
 */
#include "app/services/jellyfin/jellyfin_media_info_mapper.h"
#include "app/services/playback/file_info_parser.h"
#include "app/utils/errors.h"
#include "tests/app/models/plex/plex_json_trees.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::jsonTree;

namespace {

// Two audio streams (the second without "Index"), an embedded and an external
// subtitle, and a video stream of 1920x800.
const char *const source = R"({"Id": "ms1", "Container": "mkv", "DefaultAudioStreamIndex": "3",
    "MediaStreams": [
      {"Type": "Video", "Index": 0, "Width": 1920, "Height": 800},
      {"Type": "Audio", "Index": 1, "Codec": "ac3", "Language": "eng", "DisplayLanguage": "English",
       "IsDefault": true, "Channels": 6},
      {"Type": "audio", "Codec": "aac", "Language": "ger"},
      {"Type": "Subtitle", "Index": 3, "Codec": "subrip", "IsDefault": true,
       "DeliveryUrl": "/Videos/x/ms1/Subtitles/3/0/Stream.srt", "DeliveryMethod": "Encode"},
      {"Type": "Subtitle", "Index": 4, "Codec": "ass", "IsExternal": true, "IsForced": true,
       "DeliveryUrl": "/Videos/x/ms1/Subtitles/4/0/Stream.ass", "DeliveryMethod": "External"},
      "not a stream"]})";

// Empty on purpose: the fixture only gives the typed tests a class to hang TypeParam on. Tests
// with a fixed tree type use TEST under other suite names, because GoogleTest does not let one
// suite name mix plain and typed tests.
template <typename V>
class JellyfinMediaInfo : public ::testing::Test
{};
TYPED_TEST_SUITE(JellyfinMediaInfo, test::BothJsonTrees);

// The default audio index 3 in the record belongs to a subtitle stream, so no audio track matches
// it. That makes the case strict: a mapper that fell back to "IsDefault" when the index finds
// nothing would select track 0 and fail here.
TYPED_TEST(JellyfinMediaInfo, TracksFollowTheServersDefaults)
{
    // The two null trees stand for chapters and trickplay, which this case leaves out; the source
    // alone must be enough.
    const MediaSourceInfo info = jellyfinMediaSourceToMediaSourceInfo(jsonTree<TypeParam>(source), Json(), Json());

    // Two tracks also means that "Type" is compared without regard to case, since the second
    // stream says "audio", and that the bare text at the end of the list is passed over.
    ASSERT_EQ(info.audioTracks.size(), 2);
    // The server's default audio index (given as text) decides over the
    // streams' own flags; a stream without "Index" takes its running count.
    EXPECT_EQ(info.audioTracks[0].index, 1);
    EXPECT_EQ(info.audioTracks[0].selected, false);
    // "DisplayLanguage" supplies the readable name, while "Language" stays available separately as
    // the code.
    EXPECT_EQ(info.audioTracks[0].language, QStringLiteral("English"));
    EXPECT_EQ(info.audioTracks[0].languageCode, QStringLiteral("eng"));
    EXPECT_EQ(info.audioTracks[1].index, 2);
    EXPECT_EQ(info.audioTracks[1].selected, false);

    // No server default subtitle: none is selected, whatever the streams say.
    ASSERT_EQ(info.subtitleTracks.size(), 2);
    // This stream has "IsDefault" true. Subtitles differ from audio here: without a server default
    // the flag is not consulted, so subtitles stay off.
    EXPECT_EQ(info.subtitleTracks[0].selected, false);
    // An embedded stream does not carry its delivery URL as a sidecar key.
    EXPECT_EQ(info.subtitleTracks[0].key, std::nullopt);
    EXPECT_FALSE(info.subtitleTracks[0].isExternal());
    EXPECT_EQ(info.subtitleTracks[1].key, QStringLiteral("/Videos/x/ms1/Subtitles/4/0/Stream.ass"));
    EXPECT_TRUE(info.subtitleTracks[1].external);
    EXPECT_TRUE(info.subtitleTracks[1].usesExternalDelivery);
    EXPECT_TRUE(info.subtitleTracks[1].forced);

    EXPECT_EQ(info.mediaSourceId, QStringLiteral("ms1"));
    EXPECT_EQ(info.defaultAudioStreamIndex, 3);
    EXPECT_EQ(info.defaultSubtitleStreamIndex, std::nullopt);
    // 1920 / 800 = 2.4, taken from the video stream's size because the record has no ratio of its
    // own.
    ASSERT_TRUE(info.aspectRatio);
    EXPECT_DOUBLE_EQ(*info.aspectRatio, 2.4);
    EXPECT_TRUE(info.videoUrl.isEmpty());
}

// Counterpart of the case above: with no "DefaultAudioStreamIndex" the "IsDefault" flags decide
// for audio, while a given subtitle default selects by stream index. Index 2 is the first subtitle
// track, so the match is on "Index" and not on the place in the subtitle list.
TYPED_TEST(JellyfinMediaInfo, WithoutAServerDefaultAudioTracksKeepTheirOwnFlags)
{
    const auto s = jsonTree<TypeParam>(R"({"DefaultSubtitleStreamIndex": 2, "MediaStreams": [
        {"Type": "Audio", "Index": 0, "IsDefault": false}, {"Type": "Audio", "Index": 1, "IsDefault": true},
        {"Type": "Subtitle", "Index": 2}, {"Type": "Subtitle", "Index": 5}]})");
    const MediaSourceInfo info = jellyfinMediaSourceToMediaSourceInfo(s, Json(), Json());
    ASSERT_EQ(info.audioTracks.size(), 2);
    EXPECT_EQ(info.audioTracks[0].selected, false);
    EXPECT_EQ(info.audioTracks[1].selected, true);
    ASSERT_EQ(info.subtitleTracks.size(), 2);
    EXPECT_EQ(info.subtitleTracks[0].selected, true);
    EXPECT_EQ(info.subtitleTracks[1].selected, false);
    // No video stream, no aspect ratio; a height of 0 gives none either.
    EXPECT_EQ(info.aspectRatio, std::nullopt);
    // Width 10 with height 0 would be a division by zero; the result must be absent rather than
    // infinite.
    const MediaSourceInfo flat = jellyfinMediaSourceToMediaSourceInfo(
            jsonTree<TypeParam>(R"({"MediaStreams": [{"Type": "Video", "Width": 10, "Height": 0}]})"), Json(), Json());
    EXPECT_EQ(flat.aspectRatio, std::nullopt);
}

// Chapters are read in list order and each one borrows its end from the next entry that is kept.
// The ids are places in the server's list, so dropping "broken" at position 1 leaves the ids 0, 2
// and 3.
TEST(JellyfinMediaInfoChapters, ChaptersKeepTheServersPositionsAndEndAtTheNextStart)
{
    const Json chapters = jsonTree<Json>(R"([
        {"StartPositionTicks": 0, "Name": "Opening"}, "broken",
        {"StartPositionTicks": 6000000000, "Name": 7}, {"Name": "No start"}])");
    const MediaSourceInfo info = jellyfinMediaSourceToMediaSourceInfo(Json::object(), chapters, Json());
    ASSERT_EQ(info.chapters.size(), 3);
    EXPECT_EQ(info.chapters[0].id, 0);
    // The following map starts at 6000000000 ticks, and 6000000000 / 10000 = 600000 ms. The broken
    // entry in between does not cut the chain.
    EXPECT_EQ(info.chapters[0].endTimeOffset, 600000);
    EXPECT_EQ(info.chapters[1].id, 2);
    EXPECT_EQ(info.chapters[1].startTimeOffset, 600000);
    EXPECT_EQ(info.chapters[1].title, std::nullopt); // not a text
    // The next chapter has no start and therefore counts as starting at 0, which becomes this
    // chapter's end although it begins at 600000. The mapper neither sorts nor clamps, so users of
    // these offsets cannot rely on end being after start.
    EXPECT_EQ(info.chapters[1].endTimeOffset, 0);
    EXPECT_EQ(info.chapters[2].id, 3);
    EXPECT_EQ(info.chapters[2].startTimeOffset, 0);
    EXPECT_EQ(info.chapters[2].endTimeOffset, std::nullopt); // no runtime here
}

// A manifest comes in two shapes: sets keyed directly by width, or one more level keyed by media
// source id. The cases cover how the shape and the optional id together decide which sets are
// returned.
TYPED_TEST(JellyfinMediaInfo, TrickplayManifests)
{
    const char *const set = R"({"Width": 320, "Height": 180, "TileWidth": 10, "TileHeight": 10,
                                "ThumbnailCount": 500, "Interval": 10000, "Bandwidth": 1})";
    // The same set is used bare and then wrapped in a source id, so the flat and nested cases
    // differ only in their nesting.
    const QString flat = QStringLiteral(R"({"320": %1})").arg(QString::fromUtf8(set));
    const QString nested = QStringLiteral(R"({"ms1": %1, "ms2": {"160": {"Width": 160, "Height": 90,
        "TileWidth": 10, "TileHeight": 10, "ThumbnailCount": 5, "Interval": 1000}}})")
                                   .arg(flat);
    const auto manifest = [](const QString &text, std::optional<QString> id) {
        // The array needs a name of its own: a string_view does not own its bytes, and they have
        // to stay alive until the parser has read them.
        const QByteArray utf8 = text.toUtf8();
        return jellyfinTrickplayManifest(jsonTree<TypeParam>(std::string_view(utf8.constData(), size_t(utf8.size()))),
                                         id);
    };

    const auto fromFlat = manifest(flat, std::nullopt);
    ASSERT_TRUE(fromFlat);
    ASSERT_EQ(fromFlat->keys(), QList<int>{320});
    EXPECT_EQ(fromFlat->value(320).thumbnailCount, 500);
    EXPECT_EQ(fromFlat->value(320).interval, 10000);

    // Keyed by two source ids: none without an id, that source's sets with one.
    EXPECT_EQ(manifest(nested, std::nullopt), std::nullopt);
    ASSERT_TRUE(manifest(nested, QStringLiteral("ms2")));
    EXPECT_EQ(manifest(nested, QStringLiteral("ms2"))->keys(), QList<int>{160});
    // An id that is not in the manifest gives nothing; another source's thumbnails are not used in
    // its place.
    EXPECT_EQ(manifest(nested, QStringLiteral("ms3")), std::nullopt);
    // One source id and none given: the only map is used.
    EXPECT_EQ(manifest(QStringLiteral(R"({"ms1": %1, "x": 3})").arg(flat), std::nullopt)->keys(), QList<int>{320});

    // A set with "Interval" 0 is dropped; a manifest with nothing left is none.
    EXPECT_EQ(manifest(QStringLiteral(R"({"320": {"Width": 320, "Height": 180, "TileWidth": 10, "TileHeight": 10,
        "ThumbnailCount": 500, "Interval": 0}})"),
                       std::nullopt),
              std::nullopt);
    EXPECT_EQ(manifest(QStringLiteral("{}"), std::nullopt), std::nullopt);
    // A list where a map is expected counts as no manifest and raises no error.
    EXPECT_EQ(manifest(QStringLiteral("[]"), std::nullopt), std::nullopt);
}

// A version name is useful only if it separates the entries. Three times "Main" says nothing, so
// all three names are dropped, whereas "4K" and "1080p" are kept.
TYPED_TEST(JellyfinMediaInfo, VersionsAreNamedOnlyWhenTheNamesTellThemApart)
{
    // Collects the names as optionals, so that a dropped name can be told from one that is merely
    // blank.
    const auto titles = [](const char *json) {
        QList<std::optional<QString>> out;
        for (const MediaVersion &v : jellyfinSourcesToVersions(jsonTree<TypeParam>(json)))
            out.append(v.name);
        return out;
    };
    using Titles = QList<std::optional<QString>>;
    EXPECT_EQ(titles(R"([{"Id": "a", "Name": "Main"}, {"Id": "b", "Name": "Main"}, {"Id": "c", "Name": "Main"}])"),
              Titles(3, std::nullopt));
    EXPECT_EQ(titles(R"([{"Id": "a", "Name": "4K"}, {"Id": "b", "Name": "1080p"}])"),
              (Titles{QStringLiteral("4K"), QStringLiteral("1080p")}));

    // The number 5 is skipped but still takes position 1, which is why the entry after it gets "2"
    // as its id.
    const QList<MediaVersion> ids =
            jellyfinSourcesToVersions(jsonTree<TypeParam>(R"([{"Id": "a"}, 5, {"Container": "mkv"}])"));
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(ids[0].id, QStringLiteral("a"));
    EXPECT_EQ(ids[1].id, QStringLiteral("2")); // third in the list, without "Id"
    // Stricter than chapter titles, where a number simply leaves the title empty: a version name
    // that is not text raises an error the caller has to expect.
    EXPECT_THROW(jellyfinSourcesToVersions(jsonTree<TypeParam>(R"([{"Id": "a", "Name": 4}])")), TypeError);
}

// Only segment types that mean intro or credits survive. "OUTRO" is matched without regard to case
// and reported as "credits"; "Recap" and "Commercial" have no marker type and are left out.
TYPED_TEST(JellyfinMediaInfo, MediaSegmentsBecomeIntroAndCreditsMarkers)
{
    const auto markers = jellyfinMediaSegmentsToMarkers(jsonTree<TypeParam>(R"({"Items": [
        {"Type": "Intro", "StartTicks": 10000000, "EndTicks": 900000000},
        {"Type": "Recap", "StartTicks": 0, "EndTicks": 10},
        {"Type": "OUTRO", "StartTicks": 50000000000, "EndTicks": 51000000000},
        "x",
        {"Type": "Credits", "StartTicks": 70000, "EndTicks": 70000},
        {"Type": "credits", "StartTicks": "1", "EndTicks": 90000},
        {"Type": "Commercial", "StartTicks": 1, "EndTicks": 2}]})"));
    // Seven entries give two markers. Besides the foreign types and the bare "x", the "Credits"
    // segment goes because it ends where it starts (70000 to 70000), and the next one because its
    // start is text, not a number.
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers[0].id, 0);
    EXPECT_EQ(markers[0].type, QStringLiteral("intro"));
    EXPECT_EQ(markers[0].startTimeOffset, 1000);
    EXPECT_EQ(markers[0].endTimeOffset, 90000);
    // The position among all items, with the dropped "Recap" counted, not the position among the
    // markers.
    EXPECT_EQ(markers[1].id, 2);
    EXPECT_EQ(markers[1].type, QStringLiteral("credits"));
    EXPECT_EQ(markers[1].startTimeOffset, 5000000);

    // A bare list is accepted as well as a map with "Items". The segment of 10000 ticks is just 1
    // ms long and still counts.
    EXPECT_EQ(jellyfinMediaSegmentsToMarkers(jsonTree<TypeParam>(R"([{"Type": "Intro", "StartTicks": 0,
        "EndTicks": 10000}])"))
                      .size(),
              1);
    EXPECT_TRUE(jellyfinMediaSegmentsToMarkers(jsonTree<TypeParam>(R"({"Items": 3})")).isEmpty());
}

// Builds chapters from the whole item and derives markers from chapter names where the server sent
// none. The runtime matters here: it closes the last chapter and thereby the credits marker.
TEST(JellyfinPlaybackExtras, ChapterImagesAndMarkersFromTheItem)
{
    const Json raw = jsonTree<Json>(R"({"RunTimeTicks": 36000000000, "Chapters": [
        {"StartPositionTicks": 0, "Name": "Intro", "ImageTag": "t/1"},
        "not a chapter",
        {"StartPositionTicks": 900000000, "Name": "Main"},
        {"StartPositionTicks": 30000000000, "Name": "Credits", "ImageTag": ""}]})");
    const PlaybackExtras extras = jellyfinPlaybackExtrasFromRaw(raw, QStringLiteral("a b"), {}, {});
    ASSERT_EQ(extras.chapters.size(), 3);
    // The item id and the image tag are both percent-encoded: the blank becomes %20 and the slash
    // %2F, so neither can break the path or the query.
    EXPECT_EQ(extras.chapters[0].thumb, QStringLiteral("/Items/a%20b/Images/Chapter/0?tag=t%2F1"));
    // The entry that is not a map still uses up position 1.
    EXPECT_EQ(extras.chapters[1].id, 2);
    EXPECT_EQ(extras.chapters[2].thumb, std::nullopt);
    // The last chapter ends at the runtime.
    EXPECT_EQ(extras.chapters[2].endTimeOffset, 3600000);
    // The chapter "Intro" runs until "Main" starts at 900000000 ticks, hence 90000 ms. "Credits"
    // runs to 36000000000 ticks, hence 3600000 ms.
    ASSERT_EQ(extras.markers.size(), 2);
    EXPECT_EQ(extras.markers[0].type, QStringLiteral("intro"));
    EXPECT_EQ(extras.markers[0].endTimeOffset, 90000);
    EXPECT_EQ(extras.markers[1].type, QStringLiteral("credits"));
    EXPECT_EQ(extras.markers[1].endTimeOffset, 3600000);

    // A server intro marker wins over the chapters' intro.
    const PlaybackExtras withServer = jellyfinPlaybackExtrasFromRaw(
            raw, QStringLiteral("a"), {}, {MediaMarker{0, QStringLiteral("intro"), 5000, 60000}});
    // Still two markers: the server's intro replaces the one from the chapters and is not added
    // beside it, and the chapters' credits are kept. The choice is thus made per marker type.
    ASSERT_EQ(withServer.markers.size(), 2);
    EXPECT_EQ(withServer.markers[0].startTimeOffset, 5000);

    EXPECT_TRUE(jellyfinPlaybackExtrasFromRaw(Json(), QStringLiteral("a"), {}, {}).chapters.isEmpty());
}

} // namespace

namespace {

// Mixes well-formed values with odd ones: numbers as text, a flag as "TRUE" or 0, a numeric codec,
// a numeric "Type", a ratio with a zero divisor and a source that is no map.
const char *const fileRecord = R"({"MediaSources": [
    {"Id": "ms1", "Name": " Main ", "Container": "mkv", "Bitrate": 8000499, "RunTimeTicks": 72000000000,
     "Path": "/m/a.mkv", "Size": "1000", "IsRemote": "TRUE", "SupportsDirectPlay": 0, "Protocol": "File",
     "DefaultAudioStreamIndex": 1,
     "MediaStreams": [
        {"Type": "Video", "Index": 0, "Codec": "hevc", "Width": 1920, "Height": 817, "AspectRatio": "2.35:1",
         "RealFrameRate": 23.976, "Profile": "Main 10"},
        {"Type": "Audio", "Index": 1, "Codec": "eac3", "Channels": 6, "BitRate": 640000},
        {"Type": "Audio", "Index": 2, "Codec": 7},
        {"Type": "Audio", "Index": 3, "Codec": "aac"},
        {"Type": "Subtitle", "Index": 4, "Codec": "subrip", "IsExternal": true},
        {"Type": 3, "Index": 9}],
     "MediaAttachments": [{"Index": 5, "FileName": "f.ttf", "CodecTag": "ttf"}]},
    {"Id": "ms2", "MediaStreams": [{"Type": "Video", "Width": 1280, "Height": 720, "AspectRatio": "16:0"}]},
    "broken"]})";

} // namespace

// The parser is lenient: it converts what it can read and leaves out what it cannot, so one odd
// value does not cost the rest of the record.
TYPED_TEST(JellyfinMediaInfo, FileInformation)
{
    const std::optional<MediaFileInfo> info = parseJellyfinFileInfoFromJson(jsonTree<TypeParam>(fileRecord));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->versions.size(), 2);
    const MediaFileVersion &v = info->versions[0];
    EXPECT_EQ(v.title, QStringLiteral("Main"));
    // Bits per second become kilobits: 8000499 gives 8000. The stream bitrate below follows the
    // same rule, 640000 giving 640.
    EXPECT_EQ(v.bitrate, 8000);
    EXPECT_EQ(v.durationMs, 7200000);
    // The picture is only 817 lines high, yet a cropped 1920 wide film must be listed as 1080.
    EXPECT_EQ(v.videoResolution, QStringLiteral("1080"));
    EXPECT_EQ(v.videoCodec, QStringLiteral("hevc"));
    EXPECT_EQ(v.videoProfile, QStringLiteral("Main 10"));
    EXPECT_EQ(v.videoFrameRate, QStringLiteral("23.976 fps"));
    EXPECT_EQ(v.audioCodec, QStringLiteral("eac3"));
    EXPECT_EQ(v.audioChannels, 6);
    ASSERT_TRUE(v.aspectRatio);
    // The text "2.35:1" goes before the stored size; 1920 / 817 is about 2.35006 and would fail
    // this comparison.
    EXPECT_DOUBLE_EQ(*v.aspectRatio, 2.35);
    EXPECT_EQ(v.isRemote, true);
    // The number 0 is read as false, while a flag missing from the record stays unset, as the next
    // line shows. Callers can therefore tell "no" from "not stated".
    EXPECT_EQ(v.supportsDirectPlay, false);
    EXPECT_EQ(v.supportsTranscoding, std::nullopt);
    EXPECT_EQ(v.defaultAudioStreamIndex, 1);
    ASSERT_EQ(v.parts.size(), 1);
    EXPECT_EQ(v.parts[0].durationMs, 7200000);
    EXPECT_EQ(v.parts[0].size, 1000);
    EXPECT_EQ(v.parts[0].file, QStringLiteral("/m/a.mkv"));

    // A value of an unexpected kind is read by its text form; a stream whose
    // "Type" is no text is malformed and left out.
    const QList<MediaStreamDetails> &streams = v.parts[0].streams;
    ASSERT_EQ(streams.size(), 5);
    EXPECT_EQ(streams[1].kind, MediaStreamKind::audio);
    // Ordinals start at 1 and count within a kind, so the subtitle after three audio streams
    // starts again at 1. They are separate from the server's "Index".
    EXPECT_EQ(streams[1].ordinal, 1);
    EXPECT_EQ(streams[1].bitrate, 640);
    EXPECT_EQ(streams[2].codec, QStringLiteral("7"));
    EXPECT_EQ(streams[2].ordinal, 2);
    EXPECT_EQ(streams[3].codec, QStringLiteral("aac"));
    EXPECT_EQ(streams[3].ordinal, 3);
    EXPECT_EQ(streams[4].kind, MediaStreamKind::subtitle);
    EXPECT_EQ(streams[4].ordinal, 1);
    EXPECT_EQ(streams[4].external, true);
    ASSERT_EQ(v.attachments.size(), 1);
    EXPECT_EQ(v.attachments[0].codec, QStringLiteral("ttf"));
    EXPECT_EQ(v.attachments[0].index, 5);

    // "16:0" falls back to width / height.
    ASSERT_TRUE(info->versions[1].aspectRatio);
    EXPECT_DOUBLE_EQ(*info->versions[1].aspectRatio, 1280.0 / 720.0);

    // An empty source list and a record without one both give no result at all, rather than an
    // object with zero versions.
    EXPECT_EQ(parseJellyfinFileInfoFromJson(jsonTree<TypeParam>(R"({"MediaSources": []})")), std::nullopt);
    EXPECT_EQ(parseJellyfinFileInfoFromJson(jsonTree<TypeParam>(R"({"Id": "x"})")), std::nullopt);
}

// A usable "a:b" text wins, even without a size. If it does not parse or its divisor is 0, width /
// height is used, so 1000 x 500 gives 2.0; if a side is missing or the height is 0, there is no
// ratio.
TEST(JellyfinFileInfoAspectRatio, Rules)
{
    struct Case
    {
        std::optional<QString> text;
        std::optional<int> width;
        std::optional<int> height;
        std::optional<double> expected;
    } const cases[] = {
            {QStringLiteral("2.35:1"), 1920, 817, 2.35},
            {QStringLiteral("16:9"), std::nullopt, std::nullopt, 16.0 / 9.0},
            {QStringLiteral("16:0"), 1000, 500, 2.0},
            {QStringLiteral("x:y"), 1000, 500, 2.0},
            {std::nullopt, 1000, std::nullopt, std::nullopt},
            {std::nullopt, 1000, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<double> ratio = jellyfinAspectRatio(c.text, c.width, c.height);
        // Presence is compared first, so that when the ratio exists the expected value exists too
        // and both can be dereferenced.
        ASSERT_EQ(ratio.has_value(), c.expected.has_value()) << c.text.value_or(QString()).toStdString();
        if (ratio) {
            EXPECT_DOUBLE_EQ(*ratio, *c.expected);
        }
    }
}
