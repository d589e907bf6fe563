/*
 * Checks how server records in JSON turn into the app's own items, ratings, ids, versions, hubs,
 * libraries and playlists. Most inputs pass through two steps, first a DTO read from the JSON and
 * then a mapper that turns the DTO into the neutral type; a few tests call readers that take the
 * JSON directly. The inputs mix numbers, numeric text, absent keys and entries of the wrong type,
 * since the same field is accepted in several forms. No state is shared between the tests.
 */
#include "app/i18n/locale_settings.h"
#include "app/media/items/external_ids.h"
#include "app/services/plex/plex_mappers.h"
#include "tests/app/models/plex/plex_json_trees.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::jsonTree;

namespace {

using zorvan::test::q;

// Runs both steps, DTO and then mapper, so a wrong value seen through this helper can come from
// either of them.
PlexMediaItem itemOf(const char *json)
{
    return PlexMappers::mediaItem(PlexMetadataDto::fromJson(test::jsonTree<Json>(json)));
}

// Flattens ratings to text such as "imdb 7.5 12000", that is source, value and, where known,
// votes. An unset list gives "none" but a set, empty list gives an empty string, so the two cannot
// be confused in a comparison.
QString ratingsText(const std::optional<QList<MediaRatingSource>> &ratings)
{
    if (!ratings)
        return q("none");
    QStringList parts;
    for (const MediaRatingSource &r : *ratings)
        parts.append(r.source + QLatin1Char(' ') + json_utils::realText(r.value)
                     + (r.votes ? QLatin1Char(' ') + QString::number(*r.votes) : QString()));
    return parts.join(QStringLiteral(", "));
}

} // namespace

TEST(PlexMappers, RatingsAreNormalisedAndNamedAfterTheirSource)
{
    const struct
    {
        const char *json;
        const char *expected;
    } cases[] = {
            {R"({"rating": 85})", "critic 8.5"},
            {R"({"rating": 101})", "none"},
            {R"({"rating": -1})", "none"},
            {R"({"rating": 10})", "critic 10.0"},
            {R"({"rating": "100"})", "critic 10.0"},
            {R"({})", "none"},
            {R"({"rating": 7.2, "ratingImage": "rottentomatoes://image.rating.ripe", "audienceRating": 8.9,
             "audienceRatingImage": "rottentomatoes://image.rating.upright"})",
             "rottenTomatoesCritic 7.2, rottenTomatoesAudience 8.9"},
            {R"({"rating": 7.5, "ratingImage": "imdb://image.rating", "imdbRatingCount": 12000})", "imdb 7.5 12000"},
            {R"({"rating": 7.5, "ratingImage": "imdb://image.rating", "audienceRating": 7.5,
             "audienceRatingImage": "IMDB://image.rating", "imdbRatingCount": "12000"})",
             "imdb 7.5 12000"},
            {R"({"Rating": [{"image": "themoviedb://image.rating", "type": "audience", "value": 7.4},
                        {"type": " Critic ", "value": "6"}, {"type": "user", "value": 9},
                        {"image": "  ", "value": 9}]})",
             "tmdb 7.4, critic 6.0, audience 9.0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ratingsText(itemOf(c.json).ratings), q(c.expected)) << c.json;
}

// Ids arrive as numbers or as text and are kept as text, except the playlist item id, which
// becomes an integer. Some fields depend on the kind: the track takes its year from parentYear,
// but the movie with the same key gets none.
TEST(PlexMappers, MapsTheRecordIntoAPlexItem)
{
    const PlexMediaItem track = itemOf(R"({"ratingKey": 9, "type": "track", "parentYear": 1999, "viewedLeafCount": 3,
        "librarySectionID": 7, "parentRatingKey": 8, "grandparentRatingKey": "6", "key": "/library/metadata/9",
        "playlistItemID": "44", "primaryExtraKey": "/library/metadata/10", "clearLogo": "/logo",
        "Role": [{"id": 2, "tag": "Ann", "thumb": "/ann"}], "Genre": ["Rock"]})");
    EXPECT_EQ(track.id, q("9"));
    EXPECT_EQ(track.kind, MediaKind::track);
    EXPECT_EQ(track.year, 1999);
    // The track's count of 3 is dropped, whereas the season further down keeps the same value.
    EXPECT_EQ(track.viewedLeafCount, std::nullopt);
    EXPECT_EQ(track.libraryId, q("7"));
    EXPECT_EQ(track.parentId, q("8"));
    EXPECT_EQ(track.grandparentId, q("6"));
    EXPECT_EQ(track.playlistItemId, 44);
    EXPECT_EQ(track.trailerKey, q("/library/metadata/10"));
    EXPECT_EQ(track.clearLogoPath, q("/logo"));
    EXPECT_EQ(track.genres, QStringList{q("Rock")});
    // Roles are optional, so they must be known to be set before at(0) reads through them; the
    // ASSERT stops the test otherwise.
    ASSERT_TRUE(track.roles);
    EXPECT_EQ(track.roles->at(0).id, q("2"));
    EXPECT_EQ(track.roles->at(0).thumbPath, q("/ann"));
    // An absent Media key leaves the list unset. That differs from the movie's empty Role array
    // below, which gives a list that is set and empty.
    EXPECT_FALSE(track.mediaVersions);
    ASSERT_TRUE(track.raw);
    // The raw part does not repeat the whole record. Of all the keys given here only "key" remains
    // in it.
    EXPECT_EQ(track.raw->get().dump(), R"({"key":"/library/metadata/9"})");

    const PlexMediaItem movie = itemOf(R"({"ratingKey": 1, "type": "movie", "parentYear": 1999, "Role": [],
        "skipChildren": "1", "flattenSeasons": 2})");
    EXPECT_EQ(movie.year, std::nullopt);
    ASSERT_TRUE(movie.roles);
    EXPECT_TRUE(movie.roles->isEmpty());
    // The text "1" is stored as a real boolean, while flattenSeasons keeps its number 2.
    EXPECT_EQ(movie.raw->get().dump(), R"({"skipChildren":true,"flattenSeasons":2})");
    // With none of the retained keys in the record, raw is unset and not an empty object.
    EXPECT_FALSE(itemOf(R"({"ratingKey": 1, "type": "movie"})").raw);

    const PlexMediaItem season = itemOf(R"({"ratingKey": 2, "type": "season", "viewedLeafCount": 3})");
    EXPECT_EQ(season.viewedLeafCount, 3);
    EXPECT_EQ(itemOf(R"({"type": "mystery"})").kind, MediaKind::unknown);
}

// The Guid list is read first and the single legacy guid is the fallback for when the list yields
// no number. A trailing path spoils the legacy form, so "603/1" gives no id. Entries without a
// text id are passed over: of the row with " 42 ", a tag, a bare string and the number 5, just the
// padded 42 counts. Negative numbers are accepted.
TEST(PlexMappers, TmdbIdFromGuidsThenTheLegacyAgent)
{
    const struct
    {
        const char *json;
        std::optional<int> tmdb;
    } cases[] = {
            {R"({"Guid": [{"id": "imdb://tt0133093"}, {"id": "tmdb://603"}]})", 603},
            {R"({"Guid": [{"id": "tmdb://1"}, {"id": "tmdb://2"}]})", 2},
            {R"({"Guid": [{"id": "tmdb://x"}], "guid": "com.plexapp.agents.themoviedb://603?lang=en"})", 603},
            {R"({"guid": "com.plexapp.agents.themoviedb://603?lang=en"})", 603},
            {R"({"guid": "com.plexapp.agents.themoviedb://603/1?lang=en"})", std::nullopt},
            {R"({"guid": "plex://movie/5d776825880197001ec967c4"})", std::nullopt},
            // The last TMDB entry decides, even when it is not a number.
            {R"({"Guid": [{"id": "tmdb://1"}, {"id": "tmdb://x"}], "guid": "com.plexapp.agents.themoviedb://9"})", 9},
            {R"({"Guid": [{"id": "tmdb://1"}, {"id": "tmdb://x"}]})", std::nullopt},
            // An id beyond an int is none, not the legacy agent's.
            {R"({"Guid": [{"id": "tmdb://4294967296"}], "guid": "com.plexapp.agents.themoviedb://9"})", std::nullopt},
            {R"({"Guid": [{"id": "tmdb:// 42 "}, {"tag": "tmdb://7"}, "tmdb://8", {"id": 5}]})", 42},
            {R"({"Guid": [{"id": "tmdb://-3"}]})", -3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(itemOf(c.json).tmdbId, c.tmdb) << c.json;
}

// The agent name selects the id field and the query after "?" is ignored. The hama agent carries
// its source in a prefix instead, so "tvdb3-81189" fills tvdb and "tsdb-12" fills tmdb. An imdb
// number gains its "tt" under hama, but under the imdb agent a number without "tt" is refused. Ids
// with an extra path or a trailing letter give an empty result.
TEST(ExternalIds, ReadsLegacyAgentGuids)
{
    const auto legacy = [](const char *guid) { return ExternalIds::fromLegacyPlexGuid(q(guid)); };
    EXPECT_EQ(legacy("com.plexapp.agents.imdb://tt0111161?lang=en"), ExternalIds{.imdb = q("tt0111161")});
    EXPECT_EQ(legacy("com.plexapp.agents.imdb://0111161"), ExternalIds{});
    EXPECT_EQ(legacy("com.plexapp.agents.thetvdb://81189?lang=en"), ExternalIds{.tvdb = q("81189")});
    EXPECT_EQ(legacy("com.plexapp.agents.thetvdb://81189/1/1?lang=en"), ExternalIds{});
    EXPECT_EQ(legacy("com.plexapp.agents.hama://anidb-1234?lang=en"), ExternalIds{.anidb = q("1234")});
    EXPECT_EQ(legacy("com.plexapp.agents.hama://tvdb3-81189"), ExternalIds{.tvdb = q("81189")});
    EXPECT_EQ(legacy("com.plexapp.agents.hama://imdb-0111161"), ExternalIds{.imdb = q("tt0111161")});
    EXPECT_EQ(legacy("com.plexapp.agents.hama://tsdb-12"), ExternalIds{.tmdb = q("12")});
    EXPECT_EQ(legacy("com.plexapp.agents.hama://anidb-12a"), ExternalIds{});
    EXPECT_EQ(legacy("com.plexapp.agents.none://1"), ExternalIds{});
    EXPECT_FALSE(ExternalIds::fromLegacyPlexGuid(std::nullopt).hasAny());

    // Filling never replaces an id that is already set: imdb stays tt1 and only the empty tvdb
    // takes the other side's 3.
    const ExternalIds filled = ExternalIds{.imdb = q("tt1")}.fillFrom(ExternalIds{.imdb = q("tt2"), .tvdb = q("3")});
    EXPECT_EQ(filled, (ExternalIds{.imdb = q("tt1"), .tvdb = q("3")}));
    // The number 5 as an id and the bare string "x" are skipped without spoiling the valid entries
    // around them.
    EXPECT_EQ(ExternalIds::fromGuids(
                      test::jsonTree<Json>(R"([{"id": "imdb://tt9"}, {"id": 5}, "x", {"id": "tvdb://7"}])")),
              (ExternalIds{.imdb = q("tt9"), .tvdb = q("7")}));
}

TEST(PlexMappers, VersionsKeepTheirPartsOrGetAPlaceholder)
{
    const PlexMediaItem item = itemOf(R"({"Media": [
        {"id": 3, "width": 1920, "container": "mkv", "Part": [{"id": 31, "key": "/p/31"}]},
        {"id": 4, "container": "mp4", "Part": []}]})");
    ASSERT_TRUE(item.mediaVersions);
    const MediaVersion &withParts = item.mediaVersions->at(0);
    EXPECT_EQ(withParts.id, q("3"));
    EXPECT_EQ(withParts.width, 1920);
    ASSERT_EQ(withParts.parts.size(), 1);
    EXPECT_EQ(withParts.parts[0].id, q("31"));
    const MediaVersion &placeholder = item.mediaVersions->at(1);
    ASSERT_EQ(placeholder.parts.size(), 1);
    EXPECT_EQ(placeholder.parts[0].id, q("4"));
    // An empty path is what marks this part as having nothing to play.
    EXPECT_EQ(placeholder.parts[0].streamPath, QString());
    EXPECT_EQ(placeholder.parts[0].container, q("mp4"));
    EXPECT_TRUE(placeholder.parts[0].streams.isEmpty());

    // Read straight from the map, parts without an id are numbered from the integer id.
    const MediaVersion fromJson = PlexMappers::mediaVersionFromJson(
            jsonTree<JsonValue>(R"({"container": "mkv", "Part": [{"key": "/a"}, {"key": "/b"}]})"));
    // This version has no id, which counts as 0. The first part takes that number as it is, "0",
    // and the second adds its index, "0:1", so the two stay distinct.
    ASSERT_EQ(fromJson.parts.size(), 2);
    EXPECT_EQ(fromJson.parts[0].id, q("0"));
    EXPECT_EQ(fromJson.parts[1].id, q("0:1"));
    // The part names no container of its own and inherits the version's.
    EXPECT_EQ(fromJson.parts[1].container, q("mkv"));
}

// Format is decided before Subformat, so a live single is filed under singles. Within Subformat,
// live wins over compilation when both are listed. Bare strings and lower case are accepted, and
// whatever matches nothing, even an empty record, is an album.
TEST(PlexMappers, DiscographyKindFromFormatThenSubformat)
{
    const struct
    {
        const char *json;
        DiscographyGroupKind kind;
    } cases[] = {
            {R"({"Format": [{"tag": "Single"}], "Subformat": [{"tag": "Live"}]})", DiscographyGroupKind::singlesAndEps},
            {R"({"Format": [{"tag": "EP"}]})", DiscographyGroupKind::singlesAndEps},
            {R"({"Subformat": [{"tag": "Live"}, {"tag": "Compilation"}]})", DiscographyGroupKind::live},
            {R"({"Subformat": ["compilation"]})", DiscographyGroupKind::compilations},
            {R"({"Format": [{"tag": "Album"}]})", DiscographyGroupKind::albums},
            {R"({})", DiscographyGroupKind::albums},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlexMappers::discographyKind(PlexMetadataDto::fromJson(test::jsonTree<Json>(c.json))), c.kind)
                << c.json;
}

// The logo comes from the entry of type clearLogo in the Image list. The server id is an argument
// because the record does not hold it, and the name stays unset since none is passed.
TEST(PlexMappers, CachedItemsReadImagesAndCarryTheServerIdAlone)
{
    // The reader has one overload for decoded values and one for Json; both must give the same
    // item.
    for (const bool decoded : {true, false}) {
        const char *json = R"({"ratingKey": "5", "type": "episode", "Image": [{"type": "clearLogo", "url": "/l"}]})";
        const PlexMediaItem item = decoded ? PlexMappers::mediaItemFromCacheJson(jsonTree<JsonValue>(json), q("srv"))
                                           : PlexMappers::mediaItemFromCacheJson(jsonTree<Json>(json), q("srv"));
        EXPECT_EQ(item.id, q("5"));
        EXPECT_EQ(item.clearLogoPath, q("/l"));
        EXPECT_EQ(item.serverId, q("srv"));
        EXPECT_EQ(item.serverName, std::nullopt);
    }
}

TEST(PlexMappers, HubsLibrariesAndPlaylists)
{
    const i18n::LocaleSettings locale;
    const PlexHubDto hub =
            PlexHubDto::fromJson(jsonTree<JsonValue>(R"({"key": "/hubs/1", "hubIdentifier": "home.ondeck",
        "more": "1", "Metadata": [{"ratingKey": 1, "type": "movie"}]})"),
                                 q("srv"), q("Den"), locale.currentTranslations());
    const MediaHub mapped = PlexMappers::mediaHub(hub);
    EXPECT_EQ(mapped.hubKey, q("/hubs/1"));
    EXPECT_EQ(mapped.hubIdentifier, q("home.ondeck"));
    EXPECT_TRUE(mapped.more);
    // The hub JSON states no size, so the 1 comes from its single Metadata entry.
    EXPECT_EQ(mapped.size, 1);
    ASSERT_EQ(mapped.items.size(), 1);
    // The name given to the hub reader is passed down to the hub's items, whose own records have
    // none.
    EXPECT_EQ(mapped.items[0].serverName(), q("Den"));
    EXPECT_FALSE(mapped.isRanked);

    // The library record knows neither its server nor whether it is shared. Both are added to the
    // DTO by copyWith before mapping, and the id 3 and the flag "1" are converted to text and
    // boolean on the way.
    const MediaLibrary library = PlexMappers::mediaLibrary(
            PlexLibraryDto::fromJson(
                    test::jsonTree<Json>(R"({"key": 3, "title": "Films", "type": "movie", "hidden": "1"})"))
                    .copyWith(q("srv"), std::nullopt, true));
    EXPECT_EQ(library.id, q("3"));
    EXPECT_EQ(library.kind, MediaKind::movie);
    EXPECT_TRUE(library.hidden);
    EXPECT_TRUE(library.isShared);
    EXPECT_EQ(library.serverId, q("srv"));

    // The duration of 600 is taken over as milliseconds without scaling, and leafCount becomes the
    // child count.
    const MediaPlaylist playlist = PlexMappers::mediaPlaylist(PlexPlaylistDto::fromJson(test::jsonTree<Json>(
            R"({"ratingKey": 12, "title": "Mix", "smart": true, "playlistType": "audio", "leafCount": 4, "duration": 600})")));
    EXPECT_EQ(playlist.id, q("12"));
    EXPECT_TRUE(playlist.smart);
    EXPECT_EQ(playlist.mediaType, q("audio"));
    EXPECT_EQ(playlist.childCount, 4);
    EXPECT_EQ(playlist.durationMs, 600);
}
