/*
 * Checks how JSON records from the server become media items, libraries and hubs, and how image
 * and stream URLs are built from them. Most tests feed a short record through the map helper and
 * compare fields of the item. Records come in two forms, a decoded body read as JsonValue and a
 * stored Json tree, and several tests require the same result from both. Later tests map whole
 * pages, in parts and from many threads, and check order, errors and how long the texts of a body
 * live.
 */
#include "app/services/jellyfin/jellyfin_mappers.h"

#include "app/services/jellyfin/jellyfin_display_metadata.h"
#include "app/services/playback/file_info_parser.h"
#include "app/utils/errors.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/json/jellyfin_time.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace zorvan {
namespace {

// Uses fixed server data and the jellyfin dialect. Without an absolutizer the image paths stay
// relative to the server.
JellyfinMediaItem map(const char *json, const JellyfinImageAbsolutizer *absolutizer = nullptr)
{
    const JsonValue record = DecodedJson::parse(QByteArray(json));
    auto item = JellyfinMappers::mediaItem(record, absolutizer, MediaBrowserDialect::jellyfin, "srv", "Den");
    // The mapper answers a record without a usable id with an empty optional. Throwing here makes
    // a test that counts on an item fail at this point and not on a read through an empty
    // optional.
    if (!item)
        throw StateError(QStringLiteral("no item"));
    return *item;
}

TEST(JellyfinMappers, KindsComeFromTypeAndFolderFlag)
{
    // Type decides whenever it is present, so a Series flagged as a folder is still a show.
    // IsFolder counts in records without a Type: true gives folder, false gives unknown. An
    // unlisted Type such as TvChannel is unknown, not an error.
    const struct
    {
        const char *json;
        MediaKind kind;
    } cases[] = {
            {R"({"Id":"1","IsFolder":true})", MediaKind::folder},
            {R"({"Id":"1","IsFolder":false})", MediaKind::unknown},
            {R"({"Id":"1","Type":"Series","IsFolder":true})", MediaKind::show},
            {R"({"Id":"1","Type":"BoxSet"})", MediaKind::collection},
            {R"({"Id":"1","Type":"Audio"})", MediaKind::track},
            {R"({"Id":"1","Type":"MusicAlbum"})", MediaKind::album},
            {R"({"Id":"1","Type":"CollectionFolder"})", MediaKind::folder},
            {R"({"Id":"1","Type":"TvChannel"})", MediaKind::unknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(map(c.json).kind, c.kind);
    }
}

TEST(JellyfinMappers, RecordsWithoutIdOrWithWrongTypesGiveNoItem)
{
    // An id that is absent, empty or null means there is no item, which is not an error.
    for (const char *json : {R"({"Name":"x"})", R"({"Id":""})", R"({"Id":null})"}) {
        EXPECT_FALSE(JellyfinMappers::mediaItem(DecodedJson::parse(QByteArray(json)), nullptr,
                                                MediaBrowserDialect::jellyfin, "srv", "Den"));
    }
    // A value of the wrong type under a strict key throws, and that includes an Id given as a
    // number.
    for (const char *json : {R"({"Id":"1","Name":5})", R"({"Id":"1","ProductionYear":"2001"})",
                             R"({"Id":"1","UserData":{"IsFavorite":"yes"}})", R"({"Id":7})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(map(json), TypeError);
    }
    // The record is good here; the server id is blank and is refused as a caller's mistake, with
    // another exception type.
    EXPECT_THROW(JellyfinMappers::mediaItem(DecodedJson::parse(QByteArray(R"({"Id":"1"})")), nullptr,
                                            MediaBrowserDialect::jellyfin, "  ", "Den"),
                 ArgumentError);
    // Lenient keys never fail: a count or rating of another type is simply absent.
    const JellyfinMediaItem lenient = map(R"({"Id":"1","ChildCount":"x","CriticRating":"high","RunTimeTicks":"9"})");
    // "x" is no number, so the count is absent. A numeral sent as text is accepted for ChildCount,
    // as the row with "4" in the watch count test shows.
    EXPECT_EQ(lenient.childCount, std::nullopt);
    EXPECT_EQ(lenient.ratings, std::nullopt);
    // Ticks have to be a JSON number: the text "9" is ignored and not converted.
    EXPECT_EQ(lenient.durationMs, std::nullopt);
}

TEST(JellyfinMappers, EpisodesAndTracksFindTheirParents)
{
    const JellyfinMediaItem episode = map(R"({"Id":"e1","Type":"Episode","SeasonId":"s1","SeasonName":"Season 1",
        "SeriesId":"show","SeriesName":"Show","SeriesPrimaryImageTag":"sp","ParentIndexNumber":1,"IndexNumber":4})");
    EXPECT_EQ(episode.parentId, "s1");
    EXPECT_EQ(episode.parentTitle, "Season 1");
    EXPECT_EQ(episode.grandparentId, "show");
    EXPECT_EQ(episode.grandparentTitle, "Show");
    // The record names no image tag for the season, so the path goes without a tag, while the
    // series' path below carries sp.
    EXPECT_EQ(episode.parentThumbPath, "/Items/s1/Images/Primary");
    EXPECT_EQ(episode.grandparentThumbPath, "/Items/show/Images/Primary?tag=sp");
    // No ParentBackdropItemId: the series' untagged backdrop stands in.
    EXPECT_EQ(episode.grandparentBackdropPaths, QStringList{"/Items/show/Images/Backdrop/0"});
    EXPECT_EQ(episode.grandparentArtPath, "/Items/show/Images/Backdrop/0");
    EXPECT_EQ(episode.parentIndex, 1);
    EXPECT_EQ(episode.index, 4);

    // The album is the track's parent and the album artist its grandparent, whose id is taken from
    // AlbumArtists.
    const JellyfinMediaItem track = map(R"({"Id":"t1","Type":"Audio","AlbumId":"al","Album":"Blue",
        "AlbumPrimaryImageTag":"ap","AlbumArtist":"Joni","AlbumArtists":[{"Id":"A"}],"Artists":["Joni"]})");
    EXPECT_EQ(track.parentId, "al");
    EXPECT_EQ(track.parentTitle, "Blue");
    EXPECT_EQ(track.grandparentId, "A");
    EXPECT_EQ(track.grandparentTitle, "Joni");
    // The track has no image of its own and shows the album's, the same path as its parent's.
    EXPECT_EQ(track.thumbPath, "/Items/al/Images/Primary?tag=ap");
    EXPECT_EQ(track.parentThumbPath, "/Items/al/Images/Primary?tag=ap");
    EXPECT_EQ(track.originalTitle, std::nullopt) << "artists equal to the album artist add nothing";

    // An album hangs under its artist: ParentId, here the library, is not used. The entry "skip"
    // in AlbumArtists is no object, so the id comes from the next one.
    const JellyfinMediaItem album = map(R"({"Id":"al","Type":"MusicAlbum","AlbumArtist":"Joni",
        "AlbumArtists":["skip",{"Id":"A"}],"Artists":["Joni","Crosby"],"ParentId":"lib"})");
    EXPECT_EQ(album.parentId, "A");
    EXPECT_EQ(album.parentTitle, "Joni");
    EXPECT_EQ(album.grandparentId, std::nullopt);
    // The artists differ from the album artist, so they are joined into a text; the track above
    // had nothing to add.
    EXPECT_EQ(album.originalTitle, "Joni, Crosby");
    EXPECT_EQ(album.thumbPath, std::nullopt);
}

TEST(JellyfinMappers, BackdropsKeepTheirPositionsAndSkipRepeats)
{
    // Tags sit at the positions the server counts by: t1 at 0, an empty one at 1, a repeat at 2,
    // t2 at 3 and a number at 4. Dropping the unusable ones must not renumber the rest, or t2
    // would be requested as backdrop 1.
    const JellyfinMediaItem item = map(R"({"Id":"m 1","BackdropImageTags":["t1","","t1","t2",5],
        "ParentBackdropItemId":"p","ParentBackdropImageTags":["x"],"SeriesId":"ignored",
        "ImageTags":{"Logo":"l","Primary":""},"ParentLogoItemId":"pl"})");
    EXPECT_EQ(item.backdropPaths,
              QStringList({"/Items/m%201/Images/Backdrop/0?tag=t1", "/Items/m%201/Images/Backdrop/3?tag=t2"}));
    EXPECT_EQ(item.artPath, "/Items/m%201/Images/Backdrop/0?tag=t1");
    // An explicit parent backdrop item wins over the series, whose id is therefore unused here.
    EXPECT_EQ(item.grandparentBackdropPaths, QStringList{"/Items/p/Images/Backdrop/0?tag=x"});
    // The item's own logo comes before the parent's, which is used in the record two checks below.
    EXPECT_EQ(item.clearLogoPath, "/Items/m%201/Images/Logo?tag=l");
    // An empty Primary tag counts as no image.
    EXPECT_EQ(item.thumbPath, std::nullopt);
    EXPECT_EQ(map(R"({"Id":"1","ParentLogoItemId":"pl"})").clearLogoPath, "/Items/pl/Images/Logo");
    // An empty tag list doesn't mean there is no backdrop: the parent's first one is asked for
    // without a tag.
    EXPECT_EQ(map(R"({"Id":"1","ParentBackdropItemId":"p","ParentBackdropImageTags":[]})").grandparentBackdropPaths,
              QStringList{"/Items/p/Images/Backdrop/0"});
}

TEST(JellyfinMappers, WatchCountsAndRatings)
{
    const struct
    {
        const char *json;
        // Played decides first: a played item counts at least one view even with PlayCount 0, and
        // an unplayed one counts none even with PlayCount 3.
        std::optional<int> viewCount;
        // RecursiveItemCount is preferred, but a negative one is passed over: -2 with a ChildCount
        // of 5 gives 5.
        std::optional<int> leafCount;
        // Leaves less the unplayed ones: 10 - 3 = 7, and 10 - 12 is held at 0. It stays empty when
        // the unplayed count is missing, and for a Movie even when both numbers are there.
        std::optional<int> viewedLeafCount;
    } cases[] = {
            {R"({"Id":"1","Type":"Movie","UserData":{"Played":true,"PlayCount":0}})", 1, std::nullopt, std::nullopt},
            {R"({"Id":"1","Type":"Movie","UserData":{"Played":true,"PlayCount":3}})", 3, std::nullopt, std::nullopt},
            {R"({"Id":"1","Type":"Movie","UserData":{"Played":false,"PlayCount":3}})", 0, std::nullopt, std::nullopt},
            {R"({"Id":"1","Type":"Season","RecursiveItemCount":10,"UserData":{"UnplayedItemCount":3}})", 0, 10, 7},
            {R"({"Id":"1","Type":"Season","RecursiveItemCount":10,"UserData":{"UnplayedItemCount":12}})", 0, 10, 0},
            {R"({"Id":"1","Type":"Series","ChildCount":"4","UserData":{"UnplayedItemCount":1}})", 0, 4, 3},
            {R"({"Id":"1","Type":"Season","RecursiveItemCount":-2,"ChildCount":5})", 0, 5, std::nullopt},
            {R"({"Id":"1","Type":"Movie","RecursiveItemCount":10,"UserData":{"UnplayedItemCount":3}})", 0, 10,
             std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const JellyfinMediaItem item = map(c.json);
        EXPECT_EQ(item.viewCount, c.viewCount);
        EXPECT_EQ(item.leafCount, c.leafCount);
        EXPECT_EQ(item.viewedLeafCount, c.viewedLeafCount);
    }

    // The critic rating is on a scale to 100 and is divided by ten to match the other, so 85
    // becomes 8.5.
    const JellyfinMediaItem rated = map(R"({"Id":"1","Type":"Movie","CommunityRating":7.5,"CriticRating":85})");
    ASSERT_TRUE(rated.ratings);
    ASSERT_EQ(rated.ratings->size(), 2);
    EXPECT_EQ(rated.ratings->at(0).source, "audience");
    EXPECT_DOUBLE_EQ(rated.ratings->at(0).value, 7.5);
    EXPECT_EQ(rated.ratings->at(1).source, "rottenTomatoesCritic");
    EXPECT_DOUBLE_EQ(rated.ratings->at(1).value, 8.5);
    const JellyfinMediaItem tooHigh = map(R"({"Id":"1","Type":"Movie","CommunityRating":7.5,"CriticRating":120})");
    // 120 lies beyond the scale and is dropped without taking the community rating with it.
    EXPECT_EQ(tooHigh.ratings->size(), 1);
    const JellyfinMediaItem photo = map(R"({"Id":"1","Type":"Photo","CommunityRating":7.5})");
    // A photo gets no list of rated sources, though the plain rating field is still filled.
    EXPECT_EQ(photo.ratings, std::nullopt);
    EXPECT_EQ(photo.rating, 7.5);
}

TEST(JellyfinMappers, NamesPeopleAndDates)
{
    // Each part of this record tests one leniency: an empty Genres beside filled GenreItems, a
    // number among the tags, a text where a list belongs, and people without a name or with an
    // unusual type.
    const JellyfinMediaItem item =
            map(R"({"Id":"1","Type":"Movie","Genres":[],"GenreItems":[{"Name":"  Drama "},{"Name":" "}],
        "Tags":["a",1],"ProductionLocations":"nowhere","Studios":[{"Name":"Ghibli"}],"Taglines":["Go"],
        "People":[{"Id":"p1","Name":"Ann","Type":"Actor","Role":"Lead","PrimaryImageTag":"pt"},
                  {"Name":"Bob","Type":"GuestStar"},{"Name":"Cy","Type":"Director"},{"Type":"Writer"},
                  {"Name":"Di","Type":"actor"},{"Name":"Ed","Type":"Producer"}],
        "PremiereDate":"2001-07-20T00:00:00.0000000Z","DateCreated":"2024-01-02T03:04:05.1234567Z",
        "ProviderIds":{"Tmdb":"129","IMDB":"tt0245429"},"RunTimeTicks":75000000000,
        "UserData":{"PlaybackPositionTicks":12345678,"LastPlayedDate":"1970-01-01T00:01:00Z"}})");
    // The empty Genres list gives way to GenreItems, whose names are trimmed and left out when
    // blank.
    EXPECT_EQ(item.genres, QStringList{"Drama"});
    EXPECT_EQ(item.labels, QStringList{"a"});
    // A text in place of the list counts as absent and doesn't fail the record.
    EXPECT_EQ(item.countries, std::nullopt);
    EXPECT_EQ(item.studio, "Ghibli");
    EXPECT_EQ(item.tagline, "Go");
    ASSERT_TRUE(item.roles);
    // Actor and GuestStar both give a role. "actor" in lower case does not, so the type is
    // compared with its case.
    ASSERT_EQ(item.roles->size(), 2);
    EXPECT_EQ(item.roles->at(0).tag, "Ann");
    EXPECT_EQ(item.roles->at(0).role, "Lead");
    EXPECT_EQ(item.roles->at(0).thumbPath, "/Items/p1/Images/Primary?tag=pt");
    EXPECT_EQ(item.roles->at(1).thumbPath, std::nullopt);
    EXPECT_EQ(item.directors, QStringList{"Cy"});
    // The one writer has no name, and a list left with nobody in it is absent, not empty.
    EXPECT_EQ(item.writers, std::nullopt);
    EXPECT_EQ(item.producers, QStringList{"Ed"});
    EXPECT_EQ(item.originallyAvailableAt, "2001-07-20");
    // The seconds for 2024-01-02T03:04:05Z; the fraction is cut off.
    EXPECT_EQ(item.addedAt, 1704164645);
    EXPECT_EQ(item.lastViewedAt, 60);
    EXPECT_EQ(item.tmdbId, 129);
    // A millisecond is 10,000 ticks, so 75,000,000,000 ticks give 7,500,000.
    EXPECT_EQ(item.durationMs, 7'500'000);
    // 12,345,678 ticks are 1234.5678 ms, cut down and not rounded.
    EXPECT_EQ(item.viewOffsetMs, 1234);
    // Without the key the genres are absent, while an empty list that nothing replaces stays an
    // empty list. Callers can tell the two apart.
    EXPECT_EQ(map(R"({"Id":"1"})").genres, std::nullopt);
    EXPECT_EQ(map(R"({"Id":"1","Genres":[]})").genres, QStringList());
}

TEST(JellyfinMappers, VersionsAndStreams)
{
    const JellyfinMediaItem item = map(R"({"Id":"1","Type":"Movie","MediaSources":[
        {"Id":"ms1","Name":"4K","Container":"mkv","Path":"/m/a.mkv","Size":"1000","Bitrate":8000500,"RunTimeTicks":600000000,
         "DefaultSubtitleStreamIndex":3,
         "MediaStreams":[{"Type":"Video","Index":0,"Codec":"hevc","Width":3840,"Height":2160,"VideoRangeType":"DOVIWithHDR10",
                          "DvProfile":8,"RealFrameRate":23.976},
                         {"Type":"Audio","Codec":"eac3","Channels":6,"IsDefault":true,"Language":"eng","DisplayLanguage":"English"},
                         {"Type":"Subtitle","Index":2,"IsDefault":true,"IsForced":true},
                         {"Type":"Subtitle","Index":3,"IsExternal":true,"DeliveryUrl":"/Videos/1/sub.srt"},
                         {"Type":"Data"}]},
        {"Id":"ms2","Width":1920,"Height":800,"MediaStreams":[{"Type":"Audio"}]},
        {"Id":""},"skip"]})");
    ASSERT_TRUE(item.mediaVersions);
    // The sources with an empty id and the bare text are left out; two of the four remain.
    ASSERT_EQ(item.mediaVersions->size(), 2);
    const MediaVersion &v = item.mediaVersions->at(0);
    EXPECT_EQ(v.id, "ms1");
    EXPECT_EQ(v.name, "4K");
    EXPECT_EQ(v.width, 3840);
    EXPECT_EQ(v.videoResolution, "4k");
    EXPECT_EQ(v.videoCodec, "hevc");
    // Bits become kilobits with rounding: 8,000,500 / 1000 = 8000.5, which gives 8001.
    EXPECT_EQ(v.bitrate, 8001);
    ASSERT_EQ(v.parts.size(), 1);
    // The path is built from the id of the source, ms1, and not from the item's id.
    EXPECT_EQ(v.parts[0].streamPath, "/Videos/ms1/stream");
    // The size was sent as text, which is accepted for this key.
    EXPECT_EQ(v.parts[0].sizeBytes, 1000);
    EXPECT_EQ(v.parts[0].durationMs, 60'000);
    const QList<MediaStream> &s = v.parts[0].streams;
    // The Data stream is kept with kind unknown, so that later streams don't shift.
    ASSERT_EQ(s.size(), 5);
    EXPECT_TRUE(s[0].isDolbyVision);
    EXPECT_TRUE(s[0].isHdr);
    EXPECT_EQ(s[0].doviProfile, 8);
    EXPECT_EQ(s[1].index, 1) << "no Index: the number of streams mapped before it";
    EXPECT_EQ(s[1].id, "1");
    // The readable name fills language, and the short code goes to languageCode.
    EXPECT_EQ(s[1].language, "English");
    EXPECT_EQ(s[1].languageCode, "eng");
    EXPECT_TRUE(s[1].isDefault);
    EXPECT_FALSE(s[2].isDefault) << "the source names another default subtitle";
    EXPECT_TRUE(s[2].forced);
    // The record of this stream has no IsDefault. It is the default because
    // DefaultSubtitleStreamIndex is 3, which also overrules the flag on stream 2.
    EXPECT_TRUE(s[3].isDefault);
    EXPECT_EQ(s[3].key, "/Videos/1/sub.srt");
    EXPECT_EQ(s[4].kind, MediaStreamKind::unknown);

    const MediaVersion &noVideo = item.mediaVersions->at(1);
    // The source's own 1920 by 800 counts as 1080, so a wide picture isn't classed by its height
    // alone.
    EXPECT_EQ(noVideo.videoResolution, "1080");
    EXPECT_EQ(noVideo.width, std::nullopt) << "dimensions need a parsed video stream";
    EXPECT_EQ(noVideo.height, std::nullopt);
}

TEST(JellyfinMappers, DisplayMetadataOfVideoStreams)
{
    const struct
    {
        const char *stream;
        bool dolbyVision;
        bool hdr;
        // Whether display criteria can be built at all. Dolby Vision without a profile gives none
        // even with a size, and an HDR mark alone is too little, while a frame rate is enough for
        // an SDR stream.
        bool criteria;
    } cases[] = {
            {R"({"VideoRangeType":"dovi","DvProfile":8,"Width":1920,"Height":1080})", true, true, true},
            {R"({"VideoRangeType":"dovi","Width":1920,"Height":1080})", true, true, false},
            {R"({"VideoRange":"HDR"})", false, true, false},
            {R"({"ColorTransfer":"arib-std-b67","Width":3840,"Height":2160})", false, true, true},
            {R"({"DvVersionMinor":1})", true, true, false},
            {R"({"VideoRange":"SDR","RealFrameRate":25})", false, false, true},
            {R"({"Codec":"h264"})", false, false, false},
    };
    // An empty source offers nothing to fall back on, so the rows depend on the stream alone.
    const JsonValue source = DecodedJson::parse(QByteArray("{}"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stream);
        const JsonValue stream = DecodedJson::parse(QByteArray(c.stream));
        EXPECT_EQ(jellyfinVideoStreamIsDolbyVision(stream), c.dolbyVision);
        EXPECT_EQ(jellyfinVideoStreamIsHdr(source, stream), c.hdr);
        EXPECT_EQ(jellyfinDisplayCriteriaFromStream(source, &stream).has_value(), c.criteria);
    }
    // Here the size is on the source and not on the stream, and the criteria combine the two.
    const JsonValue sized = DecodedJson::parse(QByteArray(R"({"Width":1920,"Height":1080})"));
    const JsonValue hlg = DecodedJson::parse(QByteArray(R"({"ColorTransfer":"arib-std-b67","RealFrameRate":50})"));
    const auto criteria = jellyfinDisplayCriteriaFromStream(sized, &hlg);
    ASSERT_TRUE(criteria);
    EXPECT_EQ(criteria->width, 1920);
    // The record names neither matrix nor primaries; both follow from its transfer function.
    EXPECT_EQ(criteria->matrix, "bt2020nc");
    EXPECT_EQ(criteria->primaries, "bt2020");
    // The type is spelled out because it can't be deduced from nullptr.
    EXPECT_EQ(jellyfinDisplayCriteriaFromStream<JsonValue>(sized, nullptr), std::nullopt);
}

// The range texts are read without case, also across their keys and in any
// script, and a stream record's repeated member counts once, its first, in
// the decoded body and the stored copy alike.
TEST(JellyfinMappers, StreamRangeTextsInAnyCaseOrScript)
{
    const struct
    {
        // Dolby and Vision split over two keys still count as one name. An accented Í is not an I,
        // so DOVÍ doesn't match, and neither does "h d r" with its blanks. A number under
        // VideoRange is passed over, and of two VideoRange members the first, SDR, decides.
        const char *stream;
        bool dolbyVision;
        bool hdr;
    } cases[] = {
            {R"({"VideoRange":"HdR"})", false, true},
            {R"({"VideoRangeType":"Dolby","VideoRange":"Vision"})", true, true},
            {R"({"VideoDoViTitle":"DolbyVision Profile 8"})", true, true},
            {R"({"VideoRange":"Ünbekannt HLG"})", false, true},
            {R"({"VideoRangeType":"DOVÍ","VideoRange":"SDR"})", false, false},
            {R"({"VideoRangeType":"Ärger dovi"})", true, true},
            {R"({"VideoRange":"SDR","VideoRange":"HDR"})", false, false},
            {R"({"VideoRange":7,"VideoRangeType":"h d r"})", false, false},
    };
    const JsonValue decodedSource = DecodedJson::parse(QByteArray("{}"));
    const Json storedSource = Json::object();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stream);
        const JsonValue decoded = DecodedJson::parse(QByteArray(c.stream));
        EXPECT_EQ(jellyfinVideoStreamIsDolbyVision(decoded), c.dolbyVision);
        EXPECT_EQ(jellyfinVideoStreamIsHdr(decodedSource, decoded), c.hdr);
        // A third way to read the stream, with its known members gathered beforehand. It has to
        // answer exactly as looking them up in the decoded record does.
        const JellyfinStreamSlots<JsonValue> members(decoded, kJellyfinStreamMembers);
        EXPECT_EQ(jellyfinVideoStreamIsDolbyVision(members), c.dolbyVision);
        EXPECT_EQ(jellyfinVideoStreamIsHdr(decodedSource, members), c.hdr);
        // The closing quote in the pattern keeps VideoRangeType from being counted as VideoRange.
        if (QByteArray(c.stream).count("VideoRange\"") < 2) { // the stored copy keeps one of repeated members
            const Json stored = parseJson(std::string_view(c.stream));
            EXPECT_EQ(jellyfinVideoStreamIsDolbyVision(stored), c.dolbyVision);
            EXPECT_EQ(jellyfinVideoStreamIsHdr(storedSource, stored), c.hdr);
        }
    }

    // The rule for repeated members holds through the full mapping too: hevc and HDR come first in
    // their pairs and win.
    const JellyfinMediaItem item = map(R"({"Id":"1","MediaSources":[{"Id":"ms","MediaStreams":[
        {"Type":"Video","Codec":"hevc","Codec":"h264","Index":4,"VideoRange":"HDR","VideoRange":"SDR"}]}]})");
    const MediaStream &video = item.mediaVersions->at(0).parts.at(0).streams.at(0);
    EXPECT_EQ(video.codec, "hevc");
    EXPECT_EQ(video.index, 4);
    EXPECT_TRUE(video.isHdr);
}

// Provider names match without case (the last of one name wins); ids and
// tags that stand for themselves in a URI are kept, others encoded.
TEST(JellyfinMappers, ProviderNamesAndImageIdsAsTheServerWritesThem)
{
    // A later empty value doesn't wipe out an earlier id, so "3" followed by "" stays 3. The ḃ in
    // one key is not folded to b, and a number instead of a text is ignored.
    const struct
    {
        const char *providerIds;
        std::optional<int> tmdb;
    } providers[] = {
            {R"({"TMDB":"12"})", 12},         {R"({"Tmdb":"1","tmdb":"2"})", 2},
            {R"({"Tmdb":"3","tmdb":""})", 3}, {R"({"Tmdḃ":"4"})", std::nullopt},
            {R"({"Tmdb":5})", std::nullopt},  {R"({"Imdb":"tt1","Tvdb":"9"})", std::nullopt},
    };
    for (const auto &c : providers) {
        SCOPED_TRACE(c.providerIds);
        const QByteArray record = QByteArray(R"({"Id":"1","ProviderIds":)") + c.providerIds + "}";
        EXPECT_EQ(map(record.constData()).tmdbId, c.tmdb);
    }

    // A slash or question mark inside an id has to be encoded, or it would split the path or start
    // the query. An empty tag adds no query at all.
    const struct
    {
        const char *id;
        const char *tag;
        const char *path;
    } images[] = {
            {"a(b)!*'~._-Z9", "t.1", "/Items/a(b)!*'~._-Z9/Images/Primary?tag=t.1"},
            {"é/?", "x y", "/Items/%C3%A9%2F%3F/Images/Primary?tag=x%20y"},
            {"1", "", "/Items/1/Images/Primary"},
    };
    const JellyfinImageAbsolutizer absolutizer("http://h/", "t");
    for (const auto &c : images) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(jellyfinImagePath(c.id, "Primary", std::nullopt, QString(c.tag)), c.path);
        // The token joins an existing query with "&" and starts one with "?" when the path has no
        // tag. The slash that ends the base URL must not be doubled.
        EXPECT_EQ(absolutizer.absolutize(QString(c.path)),
                  "http://h" + QString(c.path) + (*c.tag ? "&" : "?") + "api_key=t");
    }
}

TEST(JellyfinMappers, AbsolutizerGivesTheTokenOnlyToTheServersOwnOrigin)
{
    // The list holds further addresses of the same server. withApiKey compares a URL's origin with
    // them, written here with capitals on purpose.
    const JellyfinImageAbsolutizer a("https://jf.example:8920/base/", "tok en",
                                     {"https://jf.example:8920/base", "http://LAN.local:8096"});
    // Relative paths get the base and the token, and an old api_key is replaced, not repeated. An
    // absolute URL comes back unchanged from absolutize, even on the server's own origin.
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
            {"/Items/1/Images/Primary?tag=x",
             "https://jf.example:8920/base/Items/1/Images/Primary?tag=x&api_key=tok%20en"},
            {"Items/1?api_key=old&b=2", "https://jf.example:8920/base/Items/1?b=2&api_key=tok%20en"},
            {"https://elsewhere.example/i.jpg", "https://elsewhere.example/i.jpg"},
            {"HTTPS://jf.example:8920/i.jpg", "HTTPS://jf.example:8920/i.jpg"},
            {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(a.absolutize(c.in), c.out);
    }
    EXPECT_EQ(a.absolutize(std::optional<QString>()), std::nullopt);

    const struct
    {
        QString in;
        bool tokened;
    } origins[] = {
            {"HTTPS://JF.example:8920/Videos/1/sub.srt", true},
            {"http://lan.local:8096/Videos/1/sub.srt", true},
            {"http://lan.local/Videos/1/sub.srt", false},
            {"https://jf.example/Videos/1/sub.srt", false},
            {"http://jf.example:8920/Videos/1/sub.srt", false},
            {"https://evil.example/?u=https://jf.example:8920", false},
    };
    for (const auto &c : origins) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(a.withApiKey(c.in).contains("api_key="), c.tokened);
    }
    // The default port written out equals the one left out, and the URL keeps the form it came in.
    const JellyfinImageAbsolutizer defaults("https://h", "t", {"https://h:443"});
    EXPECT_EQ(defaults.withApiKey("https://h:443/x"), "https://h:443/x?api_key=t");
    // The token goes before the fragment; after it, the token would not be sent to the server.
    EXPECT_EQ(defaults.withApiKey("https://h/x#f"), "https://h/x?api_key=t#f");
}

// A server names network resources only: a "file:" (or any other scheme's)
// URL in an image, stream or subtitle path is dropped, never opened locally.
TEST(JellyfinMappers, UrlsOfOtherSchemesThanHttpAreDropped)
{
    const JellyfinImageAbsolutizer a("http://h:8096", "t");
    // The scheme is recognised in any case, and with or without the double slash.
    for (const char *url : {"file:///etc/passwd", "FILE:/home/u/.ssh/id_rsa", "smb://nas/x.mkv", "data:,x"}) {
        SCOPED_TRACE(url);
        // The text overloads give an empty text, while the optional overload gives nothing.
        // QString() also equals an empty but non-null text here.
        EXPECT_EQ(a.absolutize(QString::fromLatin1(url)), QString());
        EXPECT_EQ(a.absolutize(std::optional<QString>(QString::fromLatin1(url))), std::nullopt);
        EXPECT_EQ(a.withApiKey(QString::fromLatin1(url)), QString());
    }
    const JellyfinMediaItem item = map(R"({"Id": "1", "Type": "Movie", "Name": "M",
        "BackdropImageTags": ["b"]})",
                                       &a);
    // The paths are set by hand because the mapper builds image paths from ids and tags, and would
    // not produce such a value from this record.
    JellyfinMediaItem hostile = item;
    hostile.thumbPath = QStringLiteral("file:///etc/passwd");
    hostile.backdropPaths =
            QStringList{QStringLiteral("file:///etc/passwd"), QStringLiteral("/Items/1/Images/Backdrop/0")};
    const JellyfinMediaItem applied = a.applyTo(hostile);
    EXPECT_EQ(applied.thumbPath, std::nullopt);
    ASSERT_TRUE(applied.backdropPaths);
    // The bad entry is removed from the list and the good one after it is still made absolute.
    EXPECT_EQ(*applied.backdropPaths, QStringList{QStringLiteral("http://h:8096/Items/1/Images/Backdrop/0?api_key=t")});
}

// Image paths made absolute as a record is mapped are what absolutizing the
// mapped item's paths afterwards gives, on a plain base URL and on one whose
// own query or fragment takes the general road, for ids and tags that need
// encoding; a decoded body (its texts shared) and the system's tree agree.
TEST(JellyfinMappers, ImagePathsMadeAbsoluteAsMappedMatchAbsolutizingAfterwards)
{
    // Ids and tags hold blanks, "&", "/" and "?", which have to be encoded. The backdrop tag pt is
    // repeated, and one actor has no image tag.
    const Json record = {{"Id", "a b&c"},
                         {"ImageTags", {{"Primary", "t/1&2"}, {"Logo", "L"}}},
                         {"BackdropImageTags", {"x y", "z"}},
                         {"SeasonId", "s 1"},
                         {"SeasonPrimaryImageTag", "q?"},
                         {"SeriesId", "se"},
                         {"SeriesPrimaryImageTag", "p"},
                         {"ParentBackdropItemId", "pb"},
                         {"ParentBackdropImageTags", {"pt", "pt", "pu"}},
                         {"People",
                          {{{"Name", "An Actor"}, {"Id", "p 1"}, {"Type", "Actor"}, {"PrimaryImageTag", "r"}},
                           {{"Name", "No Tag"}, {"Id", "p2"}, {"Type", "GuestStar"}}}}};
    // The record is wrapped in an array because mediaItems maps a list of rows.
    const QByteArray text = QByteArray::fromStdString(Json::array({record}).dump());
    // The first two bases are plain, one with a prefix and a trailing slash; the others carry a
    // query and a fragment.
    for (const char *base :
         {"https://jf.example", "https://jf.example/jf/", "https://jf.example/jf?x=1", "https://jf.example/jf#top"}) {
        SCOPED_TRACE(base);
        const JellyfinImageAbsolutizer absolutizer(QString::fromLatin1(base), QStringLiteral("to ken"));
        const std::optional<JellyfinMediaItem> relative =
                JellyfinMappers::mediaItem(record, nullptr, MediaBrowserDialect::jellyfin, "s", "Den");
        ASSERT_TRUE(relative);
        // This is the reference: map with relative paths, then absolutize. Comparing the printed
        // items covers more than the image fields a test would list by hand.
        const QString expected = MediaItem(absolutizer.applyTo(*relative)).toString();
        const std::optional<JellyfinMediaItem> fromTree =
                JellyfinMappers::mediaItem(record, &absolutizer, MediaBrowserDialect::jellyfin, "s", "Den");
        ASSERT_TRUE(fromTree);
        EXPECT_EQ(MediaItem(*fromTree).toString(), expected);
        const JsonValue body = DecodedJson::parse(text);
        const QList<MediaItem> fromBody =
                JellyfinMappers::mediaItems(body, &absolutizer, MediaBrowserDialect::jellyfin, "s", "Den");
        ASSERT_EQ(fromBody.size(), 1);
        EXPECT_EQ(fromBody.at(0).toString(), expected);
    }
}

TEST(JellyfinMappers, ApplyToAbsolutizesEveryImage)
{
    const JellyfinImageAbsolutizer a("http://h/", "t");
    // The episode names its series but no image tags for it, and the actor has none either, so
    // both forms of joining the token appear below.
    const JellyfinMediaItem item = map(R"({"Id":"1","Type":"Episode","ImageTags":{"Primary":"p"},"SeriesId":"s",
        "BackdropImageTags":["b"],"People":[{"Id":"p1","Name":"Ann","Type":"Actor"}]})",
                                       &a);
    EXPECT_EQ(item.thumbPath, "http://h/Items/1/Images/Primary?tag=p&api_key=t");
    EXPECT_EQ(item.artPath, "http://h/Items/1/Images/Backdrop/0?tag=b&api_key=t");
    // Without a tag the token starts the query, whereas the thumb above appends it after the tag.
    EXPECT_EQ(item.grandparentArtPath, "http://h/Items/s/Images/Backdrop/0?api_key=t");
    EXPECT_EQ(item.grandparentThumbPath, "http://h/Items/s/Images/Primary?api_key=t");
    EXPECT_EQ(item.roles->at(0).thumbPath, "http://h/Items/p1/Images/Primary?api_key=t");
    EXPECT_TRUE(item.raw.has_value());
}

TEST(JellyfinMappers, StoredAndDecodedRecordsMapAlike)
{
    const QByteArray text = R"({"Id":"1","Type":"Episode","Name":"Pilot","SeasonId":"s","RunTimeTicks":1e10,
        "UserData":{"Played":true},"MediaSources":[{"Id":"ms","MediaStreams":[{"Type":"Video","Width":640}]}]})";
    const auto decoded =
            JellyfinMappers::mediaItem(DecodedJson::parse(text), nullptr, MediaBrowserDialect::emby, "s", "n");
    const auto stored = JellyfinMappers::mediaItem(parseJson(text), nullptr, MediaBrowserDialect::emby, "s", "n");
    ASSERT_TRUE(decoded && stored);
    EXPECT_EQ(MediaItem(*decoded).toJson(), MediaItem(*stored).toJson());
    // The run time is written as 1e10: an exponent is accepted as a whole number, and
    // 10,000,000,000 ticks make 1,000,000 ms.
    EXPECT_EQ(decoded->durationMs, 1'000'000);
    EXPECT_EQ(decoded->dialect, MediaBrowserDialect::emby);
}

// The version's dimensions and codec fall back to the first stream record of
// type video, even one left out of the streams as malformed, and not to the
// first video stream that was mapped.
TEST(JellyfinMappers, AVersionFallsBackToTheFirstVideoRecord)
{
    // The second stream has its type in capitals and its height as text, both of which are
    // accepted. Its IsDefault is a text too, and that is what makes the stream malformed.
    const QByteArray text = R"({"Id":"1","Type":"Movie","MediaSources":[{"Id":"ms","MediaStreams":[
        {"Type":"Audio","Codec":"aac"},
        {"Type":"VIDEO","Width":1280,"Height":"720","Codec":"h264","IsDefault":"yes"},
        {"Type":"Video","Width":3840,"Height":2160}]}]})";
    const auto decoded =
            JellyfinMappers::mediaItem(DecodedJson::parse(text), nullptr, MediaBrowserDialect::jellyfin, "s", "n");
    const auto stored = JellyfinMappers::mediaItem(parseJson(text), nullptr, MediaBrowserDialect::jellyfin, "s", "n");
    ASSERT_TRUE(decoded && stored);
    for (const JellyfinMediaItem &item : {*decoded, *stored}) {
        ASSERT_TRUE(item.mediaVersions && item.mediaVersions->size() == 1);
        const MediaVersion &version = item.mediaVersions->first();
        ASSERT_EQ(version.parts.first().streams.size(), 2) << "the malformed stream is left out";
        // Taken from the malformed record. Falling back to the mapped video stream would give 3840
        // by 2160.
        EXPECT_EQ(version.width, 1280);
        EXPECT_EQ(version.height, 720);
        EXPECT_EQ(version.videoCodec, "h264") << "the mapped video stream names no codec";
    }
}

TEST(JellyfinMappers, ADecodedRecordIsKeptWholeAfterItsBodyIsGone)
{
    // Big is the largest unsigned 64-bit number, which neither a signed integer nor a double can
    // hold exactly.
    const QByteArray text = R"({"Id":"1","Type":"Movie","Name":"Heat","Big":18446744073709551615,
        "UserData":{"Played":false},"Tags":["a","b"]})";
    // Declared outside the block so that it outlives the parsed body.
    std::optional<JellyfinMediaItem> item;
    {
        const JsonValue body = DecodedJson::parse(text);
        item = JellyfinMappers::mediaItem(body, nullptr, MediaBrowserDialect::jellyfin, "s", "n");
    }
    ASSERT_TRUE(item && item->raw);
    const JellyfinMediaItem copy = *item;
    EXPECT_TRUE(copy.raw->sameAs(*item->raw));
    EXPECT_EQ(item->raw->get(), parseJson(text)) << "the record as sent, its order and numbers kept";
    // The same address on both sides: copies of an item share one record and don't each build
    // their own.
    EXPECT_EQ(&copy.raw->get(), &item->raw->get());
}

// A page of rows that repeat their parents' texts, with rows that map to
// none (no id, not an object) in the middle and a malformed stream that only
// its row leaves out.
QByteArray largePage(int rows)
{
    Json items = Json::array();
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        // Adds two rows that map to nothing, so the page holds rows + 2 entries but yields as many
        // items as asked for.
        if (i == rows / 2) {
            items.push_back({{"Name", "no id"}});
            items.push_back(7);
        }
        // In every third row the subtitle's Index is the text "two", so that stream is dropped
        // while the row itself still maps.
        Json streams = Json::array({{{"Type", "Video"}, {"Codec", "hevc"}, {"Width", 1920}, {"VideoRange", "HDR"}},
                                    {{"Type", "Audio"}, {"Index", 1}, {"Language", "eng"}},
                                    {{"Type", "Subtitle"}, {"Index", i % 3 == 0 ? Json("two") : Json(2)}}});
        // Parents' and people's images repeat from row to row, the same ids
        // with other tags among them, and a series' id names both its primary
        // image and, where a row has no parent backdrop, its backdrop.
        Json person = {{"Name", "Actor " + std::to_string(i % 9)}, {"Id", "p"}, {"Type", "Actor"}};
        // The person's id is the same in all rows but the tag varies, and one row in four has
        // none. Reusing an image path by id alone would therefore give wrong results.
        if (i % 4)
            person["PrimaryImageTag"] = "r" + std::to_string(i % 3);
        Json item = {{"Id", "e" + n},
                     {"Type", i % 5 == 0 ? "Movie" : "Episode"},
                     {"Name", "Episode " + n},
                     {"SeriesId", "show" + std::to_string(i % 4)},
                     {"SeriesName", "Show " + std::to_string(i % 4)},
                     {"SeriesPrimaryImageTag", "sp" + std::to_string(i % 3)},
                     {"SeasonId", "season" + std::to_string(i % 7)},
                     {"Genres", {"Drama", i % 2 ? "Mystery" : "Crime"}},
                     {"People", {std::move(person)}},
                     {"ImageTags", {{"Primary", "t" + n}}},
                     {"BackdropImageTags", {"b", "b", "c"}},
                     {"UserData", {{"Played", i % 2 == 0}, {"PlayCount", i}}},
                     {"MediaSources", {{{"Id", "ms" + n}, {"Container", "mkv"}, {"MediaStreams", streams}}}}};
        // Every sixth row goes without a parent backdrop and falls back to the series' one.
        if (i % 6) {
            item["ParentBackdropItemId"] = "show" + std::to_string(i % 4);
            item["ParentBackdropImageTags"] = {"pb" + std::to_string(i % 2), "pc"};
        }
        items.push_back(std::move(item));
    }
    const std::string text = Json({{"Items", items}}).dump();
    // Copies the bytes, since text ends with this function.
    return QByteArray(text.data(), qsizetype(text.size()));
}

// A page large enough to be mapped in parts gives what mapping its rows one
// by one gives, in order, and the items keep their records past the body.
TEST(JellyfinMappers, APageMapsAsItsRowsOneByOne)
{
    const QByteArray text = largePage(400);
    const JellyfinImageAbsolutizer absolutizer(QStringLiteral("https://jf.example"), QStringLiteral("tok"));
    // The reference list, made row by row. Rows that give no item add nothing to it.
    QStringList expected;
    {
        const JsonValue body = DecodedJson::parse(text);
        body.member("Items").forEachElement([&](const JsonValue &row) {
            if (auto item = JellyfinMappers::mediaItem(row, &absolutizer, MediaBrowserDialect::jellyfin, "s", "Den"))
                expected << MediaItem(*item).toString();
        });
    }
    // The page has 402 entries, two of which map to no item.
    ASSERT_EQ(expected.size(), 400);
    QList<MediaItem> fromList;
    QList<MediaItem> fromRows;
    {
        const JsonValue body = DecodedJson::parse(text);
        // One call passes the list value, the next its rows as separate values; both must give the
        // same page.
        fromList = JellyfinMappers::mediaItems(body.member("Items"), &absolutizer, MediaBrowserDialect::jellyfin, "s",
                                               "Den");
        fromRows = JellyfinMappers::mediaItems(body.member("Items").list(), &absolutizer, MediaBrowserDialect::jellyfin,
                                               "s", "Den");
    }
    // The bodies are gone by now, so these reads also show that the items hold on to their own
    // texts.
    for (const QList<MediaItem> *items : {&fromList, &fromRows}) {
        ASSERT_EQ(items->size(), expected.size());
        for (qsizetype i = 0; i < items->size(); ++i)
            ASSERT_EQ(items->at(i).toString(), expected.at(i)) << "row " << i;
    }
    EXPECT_EQ(fromList.at(0).asJellyfin()->raw->get().at("Id"), "e0");
    // A value that isn't a list gives an empty page, not an error.
    EXPECT_TRUE(JellyfinMappers::mediaItems(DecodedJson::parse(QByteArray("{}")), &absolutizer,
                                            MediaBrowserDialect::jellyfin, "s", "Den")
                        .isEmpty());
}

// Pages mapped on several threads at once share nothing but their readers'
// tables: every page still maps whole (a shared write would show here under
// the sanitizers).
TEST(JellyfinMappers, PagesMapSideBySideWhileTheWorkersAreBusy)
{
    const QByteArray text = largePage(200);
    // Three callers per core, and six at the least, so that the mapping competes for threads.
    const int callers = 3 * std::max(2, QThread::idealThreadCount());
    // Sized before the threads start. A thread adds to its own element alone, so no lock is needed
    // and the vector never moves its storage.
    std::vector<qsizetype> mapped(std::size_t(callers), 0);
    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, c] {
            for (int round = 0; round < 3; ++round) {
                // Parsed anew in each round, so the threads don't share a body.
                const JsonValue body = DecodedJson::parse(text);
                mapped[std::size_t(c)] += JellyfinMappers::mediaItems(body.member("Items"), nullptr,
                                                                      MediaBrowserDialect::jellyfin, "s", "Den")
                                                  .size();
            }
        });
    }
    // The counts may be read once all threads have ended; three rounds of 200 items make 600.
    for (std::thread &thread : threads)
        thread.join();
    for (const qsizetype count : mapped)
        EXPECT_EQ(count, 600);
}

// A page with failing rows fails as its first failing row does.
TEST(JellyfinMappers, APageFailsWithItsFirstFailingRow)
{
    Json page = parseJson(largePage(300).toStdString()).at("Items");
    // The three bad rows are set out of order, and the lowest index, 120, has to be the one
    // reported. With parts mapped side by side, a later row may fail earlier in time.
    page[250]["Name"] = 5;
    page[120]["ProductionYear"] = "2001";
    page[280]["Id"] = 9;
    const JsonValue rows = DecodedJson::parse(QByteArray::fromStdString(page.dump()));
    try {
        JellyfinMappers::mediaItems(rows, nullptr, MediaBrowserDialect::jellyfin, "s", "Den");
        ADD_FAILURE() << "the page mapped";
    } catch (const TypeError &error) {
        // The message names ProductionYear, the key spoilt in row 120; the other two rows would
        // name other keys.
        EXPECT_EQ(error.message(), "Jellyfin item key ProductionYear is not an integer");
    }
    // The blank server id is refused before any row is looked at, otherwise the bad rows would
    // raise TypeError here too.
    EXPECT_THROW(JellyfinMappers::mediaItems(rows, nullptr, MediaBrowserDialect::jellyfin, " ", "Den"), ArgumentError);
}

// Rows of two bodies mapped as one page share texts only within their own
// body: the first body's pool never keeps a text of the second, which is
// freed before it (the pool reads every text it holds again as it grows).
TEST(JellyfinMappers, RowsOfTwoBodiesShareTextsOnlyWithinTheirBody)
{
    // The parsed root is a temporary, so the member has to keep the body alive by itself.
    const JsonValue first = DecodedJson::parse(largePage(40)).member("Items");
    {
        const JsonValue second = DecodedJson::parse(largePage(3)).member("Items");
        // Two rows from the first body, then the five entries of the second, of which three map: 2
        // + 3 = 5 items.
        const QList<JsonValue> rows = first.list().mid(0, 2) + second.list();
        EXPECT_EQ(JellyfinMappers::mediaItems(rows, nullptr, MediaBrowserDialect::jellyfin, "s", "Den").size(), 5);
    }
    // Mapping the whole first body makes its pool grow after the second body has been freed, which
    // is when a text kept from the second would be read.
    const QList<MediaItem> items =
            JellyfinMappers::mediaItems(first, nullptr, MediaBrowserDialect::jellyfin, "s", "Den");
    ASSERT_EQ(items.size(), 40);
    // Row 39 belongs to series 39 % 4 = 3. The two entries without an item sit in the middle of
    // the page and don't shift the names.
    EXPECT_EQ(items.at(39).grandparentTitle(), "Show 3");
}

TEST(JellyfinMappers, LibrariesAndHubs)
{
    // CollectionType is trimmed and read without case. A type without a matching kind gives
    // unknown, while a library that states none is a folder to be browsed for both movies and
    // shows.
    const struct
    {
        const char *json;
        MediaKind kind;
        QList<MediaKind> browse;
    } cases[] = {
            {R"({"Id":"l","CollectionType":" TvShows "})", MediaKind::show, {}},
            {R"({"Id":"l","CollectionType":"music"})", MediaKind::artist, {}},
            {R"({"Id":"l","CollectionType":"homevideos"})", MediaKind::clip, {}},
            {R"({"Id":"l","CollectionType":"livetv"})", MediaKind::unknown, {}},
            {R"({"Id":"l","Type":"CollectionFolder"})", MediaKind::folder, {MediaKind::movie, MediaKind::show}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const auto library = JellyfinMappers::library(DecodedJson::parse(QByteArray(c.json)), MediaBrowserDialect::emby,
                                                      "srv", "Den");
        ASSERT_TRUE(library);
        EXPECT_EQ(library->kind, c.kind);
        EXPECT_EQ(library->browseKinds, c.browse);
        EXPECT_EQ(library->backend, MediaBackend::emby);
        EXPECT_EQ(library->name, "Library");
    }
    EXPECT_FALSE(JellyfinMappers::library(DecodedJson::parse(QByteArray("{}")), MediaBrowserDialect::emby, "s", "n"));

    // The middle row has no id and gives no item, so three rows make two items.
    const QList<JsonValue> rows = DecodedJson::parse(QByteArray(R"([{"Id":"a"},{"x":1},{"Id":"b"}])")).list();
    const std::function<std::optional<MediaItem>(const JsonValue &)> mapRow = [](const JsonValue &row) {
        auto item = JellyfinMappers::mediaItem(row, nullptr, MediaBrowserDialect::jellyfin, "srv", "Den");
        return item ? std::optional<MediaItem>(MediaItem(*item)) : std::nullopt;
    };
    const MediaHub full = JellyfinMappers::syntheticHub(QStringLiteral("jellyfin.latest"), rows, mapRow, "srv", "Den",
                                                        "Latest", "mixed", 3);
    EXPECT_EQ(full.size, 2);
    EXPECT_TRUE(full.more) << "three rows reached the preview limit, mapped or not";
    EXPECT_EQ(full.hubIdentifier, "jellyfin.latest");
    // With a limit of 4 the three rows fall short, so there is nothing more to fetch.
    EXPECT_FALSE(JellyfinMappers::syntheticHub(QStringLiteral("k"), rows, mapRow, "srv", "Den", "t", "mixed", 4).more);
    // Without a limit, a hub never claims to have more.
    EXPECT_FALSE(JellyfinMappers::syntheticHub(QStringLiteral("k"), rows, mapRow, "srv", "Den", "t", "mixed").more);
}

TEST(JellyfinMappers, UserImageAndTimes)
{
    EXPECT_EQ(jellyfinUserImageUrl("http://h/", QString("t 1"), "u1"), "http://h/UserImage?userId=u1&tag=t%201");
    // The other dialect uses a path with the user id inside it and asks for a bounded size.
    EXPECT_EQ(jellyfinUserImageUrl("http://h/", QString("t 1"), "u1", MediaBrowserDialect::emby),
              "http://h/Users/u1/Images/Primary?tag=t%201&maxWidth=480&maxHeight=480");
    // With an empty or absent tag, or an empty base URL, no address is given.
    EXPECT_EQ(jellyfinUserImageUrl("http://h", QString(""), "u1"), std::nullopt);
    EXPECT_EQ(jellyfinUserImageUrl("http://h", std::nullopt, "u1"), std::nullopt);
    EXPECT_EQ(jellyfinUserImageUrl("", QString("t"), "u1"), std::nullopt);

    EXPECT_EQ(jellyfinIsoToYmd(QString("2020-05-06T01:02:03Z")), "2020-05-06");
    // There is no date before the T, so the text is returned as it came.
    EXPECT_EQ(jellyfinIsoToYmd(QString("T12")), "T12");
    EXPECT_EQ(jellyfinIsoToYmd(QString("")), std::nullopt);
    // The offset is applied: one o'clock at +01:00 is midnight UTC.
    EXPECT_EQ(jellyfinIsoToEpochSeconds(QString("1970-01-01T01:00:00+01:00")), 0);
    EXPECT_EQ(jellyfinIsoToEpochSeconds(QString("not a date")), std::nullopt);
    // 25,000 ticks are 2.5 ms, cut down to 2. The same number sent as text is not read at all.
    EXPECT_EQ(jellyfinTicksToMs(parseJson(std::string_view("25000"))), 2);
    EXPECT_EQ(jellyfinTicksToMs(parseJson(std::string_view("\"25000\""))), std::nullopt);
}

} // namespace
} // namespace zorvan
